// random.h: the program's one random source; every draw of the program goes through it.
#pragma once
#include <bit>
#include <cstddef>
#include <cstdint>

// The generator is xoshiro128** (Blackman and Vigna): four 32-bit words of state,
// a handful of shifts, rotations and one multiply per draw, so it costs less than
// a call of the C library's rand, which takes a lock, and it needs no 64-bit
// arithmetic on the handheld's 32-bit core. Its top 31 bits are the draw, uniform
// over 0..0x7fffffff like rand's values, and every bit of them is of full quality,
// the lowest one (random_boolean) included.
//
// A test can script the draws: while a script is set, each draw takes the next
// scripted value instead, and drawing past its end fails an assertion, so a test
// states exactly which draws a behaviour makes.
struct random_source {
    std::uint32_t state[4];
    bool scripted;
    const std::uint32_t *script;
    std::size_t script_length;
    std::size_t script_position;
};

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
// stores (a store to a cell could alias the global's words), and store it back when
// they are done: the draws and their order are the same as through random_draw.
struct random_state {
    std::uint32_t s0, s1, s2, s3;
};

inline random_state random_state_load()
{
    const std::uint32_t *const s = random_generator.state;
    return {s[0], s[1], s[2], s[3]};
}

inline void random_state_store(const random_state &state)
{
    std::uint32_t *const s = random_generator.state;
    s[0] = state.s0;
    s[1] = state.s1;
    s[2] = state.s2;
    s[3] = state.s3;
}

// One draw of the generator from state.
inline std::uint32_t random_state_draw(random_state &state)
{
    const std::uint32_t result = std::rotl(state.s1 * 5u, 7) * 9u;
    const std::uint32_t t = state.s1 << 9;
    state.s2 ^= state.s0;
    state.s3 ^= state.s1;
    state.s1 ^= state.s2;
    state.s0 ^= state.s3;
    state.s2 ^= t;
    state.s3 = std::rotl(state.s3, 11);
    return result >> 1;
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
// has its address taken, so the compiler keeps its four words in registers.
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
