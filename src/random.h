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

// One draw, uniform over 0..RANDOM_MAX.
inline std::uint32_t random_draw()
{
    if (random_generator.scripted) [[unlikely]] {
        return random_script_draw();
    }
    std::uint32_t *const s = random_generator.state;
    const std::uint32_t result = std::rotl(s[1] * 5u, 7) * 9u;
    const std::uint32_t t = s[1] << 9;
    s[2] ^= s[0];
    s[3] ^= s[1];
    s[1] ^= s[2];
    s[0] ^= s[3];
    s[2] ^= t;
    s[3] = std::rotl(s[3], 11);
    return result >> 1;
}
