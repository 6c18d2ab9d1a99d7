// probability.h: integer chances tested against single draws of the random source.
#pragma once
#include <cassert>
#include <cstdint>

#include "random.h"

#ifdef NDEBUG
#error "assertions are part of Grittle's behaviour; build without NDEBUG"
#endif

// A prob p passes against a draw r when r < p, so it stands for the chance p / 2^31.
// 0 never passes; PROB_CERTAIN passes without a draw (a plain comparison would
// fail for the draw 0x7fffffff itself).
using prob = std::uint32_t;

constexpr prob PROB_CERTAIN = 0x7fffffffu;

// floor(numerator * 0x7fffffff / denominator), the product in 64 bits.
constexpr prob prob_cons(std::uint32_t numerator, std::uint32_t denominator)
{
    assert(numerator <= denominator);
    if (numerator == 0) {
        return 0;
    }
    return static_cast<prob>(static_cast<std::uint64_t>(numerator) * PROB_CERTAIN / denominator);
}

// Both of two independent chances. The divisor is 2^31, so certainty composed with
// certainty gives 0x7ffffffe.
constexpr prob prob_compose(prob a, prob b)
{
    return static_cast<prob>((static_cast<std::uint64_t>(a) * b) >> 31);
}

// Draws unless p is certain; 0 still makes its draw.
inline bool prob_boolean(prob p)
{
    if (p == PROB_CERTAIN) {
        return true;
    }
    return random_draw() < p;
}

// prob_boolean on a source of draws of the per-cell loops (random_state_run).
template <class State>
inline bool prob_state_boolean(State &state, prob p)
{
    if (p == PROB_CERTAIN) {
        return true;
    }
    return random_state_draw(state) < p;
}
