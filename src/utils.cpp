// utils.cpp: clamping to an interval.
#include "utils.h"

// Limits a value to an interval by two comparisons, with no check that low lies below high.
std::int32_t clip_to_interval(std::int32_t low, std::int32_t high, std::int32_t value)
{
    if (value <= low) {
        return low;
    }
    if (value > high) {
        return high;
    }
    return value;
}

float clip_to_intervalf(float low, float high, float value)
{
    // A NaN fails both tests and is returned unchanged.
    if (value <= low) {
        return low;
    }
    if (value >= high) {
        return high;
    }
    return value;
}
