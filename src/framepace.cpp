// framepace.cpp: the frame loop's pace: one frame every 1/60 s of a monotonic clock.
#include "framepace.h"

#include <chrono>
#include <ctime>

frame_pace_record frame_pace = {0, FRAME_PACE_PERIOD, 0};

namespace {

using pace_clock = std::chrono::steady_clock;

constexpr std::int64_t NANOSECONDS_PER_SECOND = 1000000000;

}  // namespace

void frame_pace_init(std::int64_t period, std::int64_t tolerance)
{
    // The monotonic clock counts from the machine's start, the browser's animation
    // frames from the page's: both long before the first frame, which is due at once.
    frame_pace = {0, period, tolerance};
}

void frame_pace_frame_begin(std::int64_t now)
{
    const std::int64_t late = now - frame_pace.next;
    frame_pace.next = (late > frame_pace.tolerance ? now : frame_pace.next) + frame_pace.period;
}

std::int64_t frame_pace_clock_get()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(pace_clock::now().time_since_epoch()).count();
}

std::int64_t frame_pace_sleep_get(std::int64_t now)
{
    const std::int64_t left = frame_pace.next - now;
    if (left > frame_pace.period) {
        frame_pace.next = now;
    }
    return left > 0 && left <= frame_pace.period ? left : 0;
}

void frame_pace_wait()
{
    const std::int64_t now = frame_pace_clock_get();
    const std::int64_t sleep = frame_pace_sleep_get(now);
    if (sleep == 0) {
        frame_pace_frame_begin(now);
        return;
    }
    const std::int64_t due = frame_pace.next;
    // One sleep, not resumed where a signal cuts it short.
    const timespec length = {static_cast<std::time_t>(sleep / NANOSECONDS_PER_SECOND),
                             static_cast<long>(sleep % NANOSECONDS_PER_SECOND)};
    if (nanosleep(&length, nullptr) != 0) {
        frame_pace_frame_begin(frame_pace_clock_get());
        return;
    }
    // The frame is on time: it starts at its due time whatever the sleep overran by,
    // so that the overruns do not add up and slow the rate.
    frame_pace_frame_begin(due);
}

bool frame_pace_animation_frame_begin(std::int64_t now)
{
    if (now + FRAME_PACE_EARLY < frame_pace.next) {
        return false;
    }
    frame_pace_frame_begin(now);
    return true;
}
