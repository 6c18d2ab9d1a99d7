// utils.h: clamping to an interval and the random boolean.
#pragma once
#include <cstdint>

#include "random.h"

// The low bound is tested first: value <= low gives low, else value > high gives high.
std::int32_t clip_to_interval(std::int32_t low, std::int32_t high, std::int32_t value);
// As above, but value >= high gives high.
float clip_to_intervalf(float low, float high, float value);

// The lowest bit of one draw.
inline int random_boolean()
{
    return static_cast<int>(random_draw() & 1u);
}

// random_boolean on a source of draws of the per-cell loops (random_state_run).
template <class State>
inline int random_state_boolean(State &state)
{
    return static_cast<int>(random_state_draw(state) & 1u);
}
