// fpscounter.cpp: the frame rate over the last 20 frames.
#include "fpscounter.h"

fps_counter_record fps_counter = {0, 0, FPS_COUNTER_LENGTH, {}};

void fps_counter_init(std::int32_t timestamp)
{
    fps_counter = {0, timestamp, FPS_COUNTER_LENGTH, {}};
}

void fps_counter_frame_timestamp_push(std::int32_t timestamp)
{
    // The tick count wraps (its signed value at 2^31 ms, after 24.8 days; the count
    // itself at 2^32), so timestamps are compared by the time elapsed between them,
    // taken modulo 2^32: a timestamp is earlier when that time is negative.
    const std::int32_t elapsed = static_cast<std::int32_t>(
        static_cast<std::uint32_t>(timestamp) - static_cast<std::uint32_t>(fps_counter.last_timestamp));
    if (elapsed < 0) {
        return;
    }
    fps_counter.durations[fps_counter.index] = elapsed;
    fps_counter.last_timestamp = timestamp;
    fps_counter.index = (fps_counter.index + 1) % fps_counter.length;
}

// Both divisions truncate, so the figure is coarse: twenty frames of 17 ms give 58.
std::int32_t fps_counter_framerate_get()
{
    std::int64_t sum = 0;
    for (std::int32_t i = 0; i < fps_counter.length; ++i) {
        sum += fps_counter.durations[i];
    }
    const std::int64_t average = sum / fps_counter.length;
    // Under 20 ms for 20 frames leaves an average of 0 ms and no quotient. Report
    // 1000, the rate of one millisecond per frame: the finest that millisecond
    // ticks can tell apart.
    if (average <= 0) {
        return 1000;
    }
    return static_cast<std::int32_t>(1000 / average);
}
