// framepace.h: the frame loop's pace: one frame every 1/60 s of a monotonic clock.
#pragma once
#include <cstdint>

// Nanoseconds from one frame's start to the next: 60 frames a second, the handheld's
// display rate, which every pace of the game (fall, flow, fire) was tuned for.
constexpr std::int64_t FRAME_PACE_PERIOD = 16666667;
// How early an animation frame may come and still run the frame that is due: the
// browser's frame times wander by a fraction of a millisecond around the display's
// refresh, and a 60 Hz display must not skip every other refresh because of it.
// Less than half the interval of the fastest displays (240 Hz and more), so that an
// animation frame one refresh early never runs it.
constexpr std::int64_t FRAME_PACE_EARLY = 2000000;

struct frame_pace_record {
    std::int64_t next;       // when the next frame is due, nanoseconds of the clock used
    std::int64_t period;     // between two frames' starts; 0: each frame as soon as the last is done
    std::int64_t tolerance;  // how late a frame may start and keep its place in the schedule
};

extern frame_pace_record frame_pace;

// A schedule whose first frame is due at once.
void frame_pace_init(std::int64_t period, std::int64_t tolerance);
// The frame due starts at now. The next one is due a period after this one was, so
// that the frames keep their rate; a frame that starts more than the tolerance late
// instead puts the next a period after now: the time lost is not caught up with a
// burst of frames.
void frame_pace_frame_begin(std::int64_t now);
// The steady clock (CLOCK_MONOTONIC) in nanoseconds: the program's own clock, finer
// than SDL's millisecond ticks, so that the rate holds exactly.
std::int64_t frame_pace_clock_get();
// How long the frame loop sleeps at now before the next frame is due: nothing once it
// is due, and never more than a period. A due time more than a period away comes
// only from a clock that stepped back (a broken clock source, a virtual machine
// suspended and resumed): the schedule starts again from now, its frame due at once,
// rather than sleep out the step.
std::int64_t frame_pace_sleep_get(std::int64_t now);
// The frame loop's wait: sleeps until the next frame is due, then begins it. A
// frame that is late begins at once, and so does one whose sleep a signal's handler
// cuts short: the signals the game handles end it, and the frame that follows reads
// their quit.
void frame_pace_wait();
// The browser's animation frame at time now: begins the frame and returns true when
// it is due by then, or within FRAME_PACE_EARLY after.
bool frame_pace_animation_frame_begin(std::int64_t now);
