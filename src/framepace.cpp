// framepace.cpp: the frame loop's pace: one frame every 1/60 s of a monotonic clock.
#include "framepace.h"

#include <chrono>
#include <thread>

frame_pace_record frame_pace = {0, FRAME_PACE_PERIOD, 0};

namespace {

using pace_clock = std::chrono::steady_clock;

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

void frame_pace_wait()
{
    const std::int64_t now = frame_pace_clock_get();
    const std::int64_t due = frame_pace.next;
    if (now >= due) {
        frame_pace_frame_begin(now);
        return;
    }
    // A signal's handler that cuts the sleep short leaves the rest of it to sleep:
    // the standard library resumes it.
    std::this_thread::sleep_until(pace_clock::time_point(std::chrono::nanoseconds(due)));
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
