// random.cpp: seeding and scripting of the program's random source.
#include "random.h"

#include <cassert>

// Zero state is the one state xoshiro cannot leave; any seed below avoids it.
random_source random_generator = {{0x9e3779b9u, 0x243f6a88u, 0xb7e15162u, 0x6a09e667u}, false, nullptr, 0, 0};

// splitmix32 spreads one seed word over the four state words, so that nearby
// seeds (consecutive clock seconds) start far apart.
static std::uint32_t splitmix32_next(std::uint32_t *seed)
{
    std::uint32_t z = (*seed += 0x9e3779b9u);
    z = (z ^ (z >> 16)) * 0x85ebca6bu;
    z = (z ^ (z >> 13)) * 0xc2b2ae35u;
    return z ^ (z >> 16);
}

void random_seed(std::uint32_t seed)
{
    for (std::uint32_t &word : random_generator.state) {
        word = splitmix32_next(&seed);
    }
    if ((random_generator.state[0] | random_generator.state[1] | random_generator.state[2] |
         random_generator.state[3]) == 0) {
        random_generator.state[0] = 1;
    }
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
