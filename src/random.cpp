// random.cpp: seeding and scripting of the program's random source.
#include "random.h"

#include <cassert>

// Seeding keeps to states that are not zero and whose carry is below a - 1: every one
// of them lies on one of the generator's two cycles, of about 2^63 states each, away
// from its two fixed points (0, and the carry a - 1 with x all ones). This one holds
// until the first seeding.
constexpr std::uint64_t RANDOM_STATE_START = 0x243f6a88'9e3779b9u;
static_assert(RANDOM_STATE_START != 0 && (RANDOM_STATE_START >> 32) < RANDOM_MULTIPLIER - 1);

random_source random_generator = {RANDOM_STATE_START, false, nullptr, 0, 0};

// splitmix32 spreads one seed word over x and the carry, so that nearby seeds
// (consecutive clock seconds) start far apart.
static std::uint32_t splitmix32_next(std::uint32_t *seed)
{
    std::uint32_t z = (*seed += 0x9e3779b9u);
    z = (z ^ (z >> 16)) * 0x85ebca6bu;
    z = (z ^ (z >> 13)) * 0xc2b2ae35u;
    return z ^ (z >> 16);
}

void random_seed(std::uint32_t seed)
{
    std::uint64_t x = splitmix32_next(&seed);
    const std::uint64_t carry = splitmix32_next(&seed) % (RANDOM_MULTIPLIER - 1);
    if (x == 0 && carry == 0) {
        x = 1;
    }
    random_generator.state = carry << 32 | x;
}

void random_script_set(const std::uint32_t *draws, std::size_t count)
{
    assert(draws != 0 || count == 0);
    random_generator.scripted = true;
    random_generator.script = draws;
    random_generator.script_length = count;
    random_generator.script_position = 0;
}

void random_script_clear()
{
    random_generator.scripted = false;
    random_generator.script = nullptr;
    random_generator.script_length = 0;
    random_generator.script_position = 0;
}

std::size_t random_script_remaining()
{
    return random_generator.script_length - random_generator.script_position;
}

std::uint32_t random_script_draw()
{
    assert(random_generator.script_position < random_generator.script_length && "drew past the scripted draws");
    const std::uint32_t draw = random_generator.script[random_generator.script_position++];
    assert(draw <= RANDOM_MAX && "a scripted draw lies outside 0..0x7fffffff");
    return draw;
}
