// test_fpscounter.cpp: the ring of frame durations and the whole frames-per-second figure made from it.
#include <cstdint>
#include <initializer_list>

#include <gtest/gtest.h>

#include "fpscounter.h"

namespace {

// Pushes count frames of the given duration each, from the last accepted timestamp on.
void frames_push(int count, std::int32_t duration)
{
    for (int i = 0; i < count; ++i) {
        fps_counter_frame_timestamp_push(fps_counter.last_timestamp + duration);
    }
}

bool records_equal(const fps_counter_record &a, const fps_counter_record &b)
{
    if (a.index != b.index || a.last_timestamp != b.last_timestamp || a.length != b.length) {
        return false;
    }
    for (int i = 0; i < FPS_COUNTER_LENGTH; ++i) {
        if (a.durations[i] != b.durations[i]) {
            return false;
        }
    }
    return true;
}

// ---- The ring

TEST(FpsCounterRing, InitStartsAnEmptyRingAtTheGivenTime)
{
    fps_counter_init(0);
    frames_push(7, 33);
    fps_counter_init(5000);
    EXPECT_EQ(fps_counter.index, 0);
    EXPECT_EQ(fps_counter.last_timestamp, 5000);
    EXPECT_EQ(fps_counter.length, FPS_COUNTER_LENGTH);
    for (int i = 0; i < FPS_COUNTER_LENGTH; ++i) {
        EXPECT_EQ(fps_counter.durations[i], 0) << "slot " << i;
    }
}

TEST(FpsCounterRing, AnEqualTimestampStoresZeroAndAdvances)
{
    fps_counter_init(1000);
    frames_push(FPS_COUNTER_LENGTH, 10);
    ASSERT_EQ(fps_counter.index, 0);
    fps_counter_frame_timestamp_push(1200);
    EXPECT_EQ(fps_counter.durations[0], 0);
    EXPECT_EQ(fps_counter.index, 1);
    EXPECT_EQ(fps_counter.last_timestamp, 1200);
}

TEST(FpsCounterRing, AnEarlierTimestampChangesNothingAndTheNextMeasuresFromTheLastAccepted)
{
    fps_counter_init(1000);
    frames_push(3, 16);
    const fps_counter_record before = fps_counter;
    fps_counter_frame_timestamp_push(before.last_timestamp - 1);
    EXPECT_TRUE(records_equal(fps_counter, before));

    fps_counter_frame_timestamp_push(before.last_timestamp + 5);
    EXPECT_EQ(fps_counter.durations[3], 5);
    EXPECT_EQ(fps_counter.index, 4);
}

TEST(FpsCounterRing, TheTwentyFirstPushOverwritesSlotZero)
{
    fps_counter_init(0);
    for (int i = 0; i < FPS_COUNTER_LENGTH; ++i) {
        frames_push(1, i + 1);  // slot i holds i + 1
    }
    EXPECT_EQ(fps_counter.index, 0);
    frames_push(1, 99);
    EXPECT_EQ(fps_counter.index, 1);
    EXPECT_EQ(fps_counter.durations[0], 99);
    for (int i = 1; i < FPS_COUNTER_LENGTH; ++i) {
        EXPECT_EQ(fps_counter.durations[i], i + 1) << "slot " << i;
    }
}

// SDL's tick count is unsigned and passes 2^31 ms after 24.8 days and 2^32 after
// 49.7; held as signed 32-bit it jumps from the largest value to the smallest and then
// from -1 to 0. Durations are elapsed times, so both jumps must measure like any other.
struct wrap_case {
    const char *what;
    std::uint32_t start_ticks;
};

constexpr wrap_case wrap_cases[] = {
    {"across 2^31 ms, where the signed value turns negative", 0x80000000u - 40},
    {"across 2^32 ms, where the tick count starts again at 0", 0xffffffffu - 40},
};

TEST(FpsCounterRing, FramesAcrossTheTickWrapMeasureTheirDurations)
{
    for (const wrap_case &c : wrap_cases) {
        SCOPED_TRACE(c.what);
        fps_counter_init(static_cast<std::int32_t>(c.start_ticks));
        std::uint32_t ticks = c.start_ticks;
        for (int i = 0; i < FPS_COUNTER_LENGTH; ++i) {
            ticks += 17;
            fps_counter_frame_timestamp_push(static_cast<std::int32_t>(ticks));
        }
        EXPECT_EQ(fps_counter.index, 0);
        EXPECT_EQ(fps_counter.last_timestamp, static_cast<std::int32_t>(ticks));
        for (int i = 0; i < FPS_COUNTER_LENGTH; ++i) {
            EXPECT_EQ(fps_counter.durations[i], 17) << "slot " << i;
        }
        EXPECT_EQ(fps_counter_framerate_get(), 58);

        // Past the wrap, a timestamp 1 ms before the last is still an earlier one.
        const fps_counter_record before = fps_counter;
        fps_counter_frame_timestamp_push(static_cast<std::int32_t>(ticks - 1));
        EXPECT_TRUE(records_equal(fps_counter, before));
    }
}

// ---- The frame rate

// Pushes after a fresh init: count frames of one duration, then count frames of another.
struct rate_case {
    const char *what;
    int first_count;
    std::int32_t first_duration;
    int second_count;
    std::int32_t second_duration;
    std::int32_t expected;
};

constexpr rate_case rate_cases[] = {
    {"twenty frames of 17 ms: 340 / 20 = 17, 1000 / 17 = 58", 20, 17, 0, 0, 58},
    {"ten of 16 ms and ten of 17 ms: 330 / 20 = 16, 1000 / 16 = 62", 10, 16, 10, 17, 62},
    {"slots still at 0 count: ten of 40 ms average 20 ms", 10, 40, 0, 0, 50},
    {"only the last twenty frames count", 20, 100, 20, 20, 50},
    {"an average of 500 ms", 20, 500, 0, 0, 2},
    {"an average of 501 ms", 20, 501, 0, 0, 1},
    {"an average of 1000 ms", 20, 1000, 0, 0, 1},
    {"1000.5 ms truncates to 1000", 10, 1000, 10, 1001, 1},
    {"an average of 1001 ms", 20, 1001, 0, 0, 0},
    {"an average of 60 s", 20, 60000, 0, 0, 0},
    {"an average of 1 ms", 20, 1, 0, 0, 1000},
    // An average of 0 ms leaves no quotient; the counter reports 1000, the rate of
    // one millisecond per frame, rather than divide by zero.
    {"a fresh ring: all twenty durations 0", 0, 0, 0, 0, 1000},
    {"nineteen of 1 ms and one of 0: 19 / 20 = 0", 19, 1, 1, 0, 1000},
};

TEST(FpsCounterRate, WholeFramesPerSecondFromTheTruncatedAverage)
{
    for (const rate_case &c : rate_cases) {
        SCOPED_TRACE(c.what);
        fps_counter_init(1000);
        frames_push(c.first_count, c.first_duration);
        frames_push(c.second_count, c.second_duration);
        EXPECT_EQ(fps_counter_framerate_get(), c.expected);
    }
}

}  // namespace
