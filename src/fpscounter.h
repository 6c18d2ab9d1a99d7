// fpscounter.h: the frame rate over the last 20 frames.
#pragma once
#include <cstdint>

constexpr std::int32_t FPS_COUNTER_LENGTH = 20;

struct fps_counter_record {
    std::int32_t index;            // the slot the next duration goes to
    std::int32_t last_timestamp;   // milliseconds of the last accepted timestamp
    std::int32_t length;           // slots in use, always FPS_COUNTER_LENGTH
    std::int32_t durations[FPS_COUNTER_LENGTH];  // milliseconds
};

extern fps_counter_record fps_counter;

void fps_counter_init(std::int32_t timestamp);
// A timestamp earlier than the last accepted one is dropped; earlier by the time
// elapsed between them, so the counter works across the tick count's wrap.
void fps_counter_frame_timestamp_push(std::int32_t timestamp);
std::int32_t fps_counter_framerate_get();
