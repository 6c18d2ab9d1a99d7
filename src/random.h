// random.h: the program's one random source; every draw of the program goes through it.
#pragma once
#include <cstddef>
#include <cstdint>

// The generator is MWC64X (David Thomas): a multiply-with-carry generator whose 64-bit
// state is a 32-bit value x and a carry c, stepped as a * x + c with a = 4294883355,
// and whose output is x ^ c. It passes TestU01's BigCrush, and its period is about
// 2^63. A draw is one 32 x 32 -> 64-bit multiplication and a 64-bit addition, which
// the handheld's 32-bit core does with one long multiply and an add with carry, and
// the state, x and the carry, is one 64-bit word, so the per-cell loops keep it in
// registers with room to spare. The top 31 bits of the output are the draw, uniform
// over 0..0x7fffffff like rand's values; the lowest of them is the coin
// (random_boolean).
//
// A test can script the draws: while a script is set, each draw takes the next
// scripted value instead, and drawing past its end fails an assertion, so a test
// states exactly which draws a behaviour makes.
struct random_source {
    std::uint64_t state;  // the carry in the high half, x in the low half
    bool scripted;
    const std::uint32_t *script;
    std::size_t script_length;
    std::size_t script_position;
};

constexpr std::uint64_t RANDOM_MULTIPLIER = 4294883355u;

constexpr std::uint32_t RANDOM_MAX = 0x7fffffffu;

extern random_source random_generator;

// Seeds the generator; the same seed gives the same sequence of draws.
void random_seed(std::uint32_t seed);

// Scripted draws for tests: the next draws are draws[0], draws[1], ... up to count.
void random_script_set(const std::uint32_t *draws, std::size_t count);
// Back to the generator.
void random_script_clear();
// How many scripted draws are left unused.
std::size_t random_script_remaining();
std::uint32_t random_script_draw();

// The generator's state as a value of its own. The per-cell loops of the simulation
// step copy it into a local, which the compiler keeps in registers across the cells'
// stores (a store to a cell could alias the global), and store it back when they are
// done: the draws and their order are the same as through random_draw.
struct random_state {
    std::uint64_t s;
};

inline random_state random_state_load()
{
    return {random_generator.state};
}

inline void random_state_store(const random_state &state)
{
    random_generator.state = state.s;
}

// One draw of the generator from state.
inline std::uint32_t random_state_draw(random_state &state)
{
    const std::uint32_t x = static_cast<std::uint32_t>(state.s);
    const std::uint32_t c = static_cast<std::uint32_t>(state.s >> 32);
    state.s = x * RANDOM_MULTIPLIER + c;
    return (x ^ c) >> 1;
}

// The script as a source of draws of the same shape as random_state. The per-cell
// loops are compiled once for each of the two, so that a draw of the generator
// there carries no test for a script.
struct random_script_state {};

inline std::uint32_t random_state_draw(random_script_state &)
{
    return random_script_draw();
}

// Runs body with the source of draws in use, the script while one is set, else a
// copy of the generator's state. body takes the source by value and returns it, and
// the generator's state it returns is stored back. Passed by value, the state never
// has its address taken, so the compiler keeps it in registers.
template <class Body>
inline void random_state_run(Body &&body)
{
    if (random_generator.scripted) [[unlikely]] {
        body(random_script_state{});
        return;
    }
    random_state_store(body(random_state_load()));
}

// One draw, uniform over 0..RANDOM_MAX.
inline std::uint32_t random_draw()
{
    if (random_generator.scripted) [[unlikely]] {
        return random_script_draw();
    }
    random_state state = random_state_load();
    const std::uint32_t draw = random_state_draw(state);
    random_state_store(state);
    return draw;
}
