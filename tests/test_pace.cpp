// test_pace.cpp: the frame loop's pace: its schedule on scripted times, the browser's animation frames, and the real sleep.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdint>
#include <ctime>
#include <thread>
#include <vector>

#include <pthread.h>

#include <gtest/gtest.h>

#include "framepace.h"

namespace {

constexpr std::int64_t MILLISECOND = 1000000;
constexpr std::int64_t SECOND = 1000 * MILLISECOND;
constexpr std::int64_t P = FRAME_PACE_PERIOD;
// Any time well after the clocks' start.
constexpr std::int64_t START = 5000 * SECOND;

// ---- the frame loop's schedule (no tolerance)

TEST(FramePace, TheFirstFrameIsDueAtOnceAndOnTimeFramesKeepTheirRate)
{
    frame_pace_init(P, 0);
    EXPECT_LE(frame_pace.next, START);
    frame_pace_frame_begin(START);
    // Started at their due times, however often: the schedule does not drift.
    for (int frame = 1; frame <= 600; ++frame) {
        ASSERT_EQ(frame_pace.next, START + frame * P) << "frame " << frame;
        frame_pace_frame_begin(frame_pace.next);
    }
}

TEST(FramePace, ALateFrameStartsTheScheduleAfreshWithoutCatchingUp)
{
    frame_pace_init(P, 0);
    frame_pace_frame_begin(START);
    const std::int64_t late = START + P + 30 * MILLISECOND;  // the second frame, two frames' time late
    frame_pace_frame_begin(late);
    EXPECT_EQ(frame_pace.next, late + P) << "the next frame comes a whole period after the late one";
    // Late by a single nanosecond is late too: the flip of a display a little slower
    // than 60 Hz sets the pace.
    const std::int64_t just_late = frame_pace.next + 1;
    frame_pace_frame_begin(just_late);
    EXPECT_EQ(frame_pace.next, just_late + P);
}

TEST(FramePace, WithoutAPeriodEveryFrameIsDueAtOnce)
{
    frame_pace_init(0, 0);
    for (std::int64_t now = START; now < START + 10 * MILLISECOND; now += MILLISECOND / 3) {
        frame_pace_frame_begin(now);
        ASSERT_LE(frame_pace.next, now);
    }
}

// ---- the sleep before a frame

struct sleep_case {
    const char *what;
    std::int64_t due_in;       // the next frame's due time less now
    std::int64_t sleep;        // how long the loop sleeps
    bool restarted;            // whether the schedule starts again from now
};

constexpr sleep_case sleep_cases[] = {
    {"late: no sleep", -5 * MILLISECOND, 0, false},
    {"due now", 0, 0, false},
    {"due soon: the rest of the period", MILLISECOND, MILLISECOND, false},
    {"due a whole period on: one period", P, P, false},
    {"a nanosecond more than a period on: the clock stepped back", P + 1, 0, true},
    {"20 s on: the clock stepped back 20 s", 20 * SECOND, 0, true},
};

TEST(FramePaceSleep, NeverLongerThanAPeriodAndAClockSteppedBackRestartsTheSchedule)
{
    for (const sleep_case &c : sleep_cases) {
        SCOPED_TRACE(c.what);
        frame_pace_init(P, 0);
        frame_pace.next = START + c.due_in;
        EXPECT_EQ(frame_pace_sleep_get(START), c.sleep);
        EXPECT_EQ(frame_pace.next, c.restarted ? START : START + c.due_in) << "the next frame's due time";
        if (c.restarted) {
            frame_pace_frame_begin(START);
            EXPECT_EQ(frame_pace.next, START + P) << "the schedule goes on from now";
        }
    }
}

// ---- the browser's animation frames

struct display_case {
    const char *what;
    double hertz;
    std::int64_t jitter;   // each animation frame's time moved by this much, alternately later and earlier
    int frames_per_ten_seconds;
    int most_animation_frames_per_frame;  // between two frames' animation frames
};

constexpr display_case display_cases[] = {
    {"60 Hz: every animation frame", 60, 0, 600, 1},
    {"60 Hz with times wandering by 1 ms", 60, MILLISECOND, 600, 1},
    {"59.94 Hz: every one, a little slower", 59.94, 0, 599, 1},
    {"75 Hz", 75, 0, 600, 2},
    {"90 Hz", 90, 0, 600, 2},
    {"120 Hz: every frame shown twice", 120, 0, 600, 2},
    {"120 Hz with times wandering by 1 ms", 120, MILLISECOND, 600, 2},
    {"144 Hz: shown two and three times, alternately", 144, 0, 600, 3},
    {"240 Hz: four times", 240, 0, 600, 4},
    {"50 Hz: every animation frame, no catching up", 50, 0, 500, 1},
    {"30 Hz", 30, 0, 300, 1},
};

// Ten seconds of a display's animation frames; the animation frame numbers that ran a frame.
std::vector<int> animation_frames_run(const display_case &c)
{
    frame_pace_init(P, P);
    std::vector<int> ran;
    const int count = static_cast<int>(c.hertz * 10 + 0.5);
    for (int k = 0; k < count; ++k) {
        const std::int64_t time = START + static_cast<std::int64_t>(k * (SECOND / c.hertz)) + (k % 2 ? c.jitter : -c.jitter);
        if (frame_pace_animation_frame_begin(time)) {
            ran.push_back(k);
        }
    }
    return ran;
}

TEST(FramePaceAnimationFrames, SixtyFramesASecondOnEveryDisplayFastEnough)
{
    for (const display_case &c : display_cases) {
        SCOPED_TRACE(c.what);
        const std::vector<int> ran = animation_frames_run(c);
        EXPECT_NEAR(static_cast<int>(ran.size()), c.frames_per_ten_seconds, 1);
        ASSERT_FALSE(ran.empty());
        EXPECT_EQ(ran.front(), 0) << "the first frame runs on the first animation frame";
        int fewest = 1000, most = 0;
        for (std::size_t i = 1; i < ran.size(); ++i) {
            fewest = std::min(fewest, ran[i] - ran[i - 1]);
            most = std::max(most, ran[i] - ran[i - 1]);
        }
        EXPECT_EQ(most, c.most_animation_frames_per_frame) << "the longest a frame stays shown, in refreshes";
        if (c.hertz >= 120) {
            EXPECT_GE(fewest, static_cast<int>(c.hertz / 60)) << "a frame shown for fewer refreshes than 60 Hz gives";
        }
    }
}

TEST(FramePaceAnimationFrames, AfterAPauseTheNextFrameRunsAndNoBurstFollows)
{
    // A page in a background tab gets no animation frames; back in view at 120 Hz, the
    // lost time is not made up.
    frame_pace_init(P, P);
    const std::int64_t refresh = SECOND / 120;
    for (int k = 0; k < 10; ++k) {
        frame_pace_animation_frame_begin(START + k * refresh);
    }
    const std::int64_t back = START + 3 * SECOND;
    EXPECT_TRUE(frame_pace_animation_frame_begin(back));
    EXPECT_FALSE(frame_pace_animation_frame_begin(back + refresh));
    EXPECT_TRUE(frame_pace_animation_frame_begin(back + 2 * refresh));
    EXPECT_FALSE(frame_pace_animation_frame_begin(back + 3 * refresh));
}

// ---- the real wait

// The processor time the process has used.
std::int64_t process_cpu_time()
{
    return static_cast<std::int64_t>(std::clock()) * (SECOND / CLOCKS_PER_SEC);
}

TEST(FramePaceWait, SleepsUntilEachFrameIsDueAndSpinsNot)
{
    constexpr int FRAMES = 30;
    frame_pace_init(P, 0);
    const std::int64_t cpu_before = process_cpu_time();
    frame_pace_wait();  // the first frame: at once
    const std::int64_t first = frame_pace_clock_get();
    const std::int64_t second_due = frame_pace.next;
    for (int frame = 2; frame <= FRAMES; ++frame) {
        frame_pace_wait();
        ASSERT_GE(frame_pace_clock_get(), second_due + (frame - 2) * P) << "frame " << frame << " came early";
    }
    const std::int64_t elapsed = frame_pace_clock_get() - first;
    const std::int64_t cpu = process_cpu_time() - cpu_before;
#if defined(__EMSCRIPTEN__)
    // Without threads WebAssembly's sleep waits by spinning; the page's frame loop never
    // sleeps: the browser's animation frames pace it (frame-callback.cpp).
    static_cast<void>(cpu);
    static_cast<void>(elapsed);
#else
    EXPECT_LT(cpu, elapsed / 4) << "the wait keeps a processor busy";
#endif
}

// A clock that stepped back leaves the due time far ahead: the frame comes within a
// period, not after the step.
TEST(FramePaceWait, ADueTimeFarAheadIsNotSleptOut)
{
    frame_pace_init(P, 0);
    const std::int64_t before = frame_pace_clock_get();
    frame_pace.next = before + 20 * SECOND;
    frame_pace_wait();
    const std::int64_t after = frame_pace_clock_get();
    EXPECT_LT(after - before, SECOND) << "the wait slept out the step";
    EXPECT_GE(frame_pace.next, before + P);
    EXPECT_LE(frame_pace.next, after + P);
}

#if !defined(__EMSCRIPTEN__)
void pace_signal_handle(int) {}

// A signal whose handler runs while the loop sleeps ends the sleep: the handlers the
// game installs are those of the signals that end it, and the frame that follows
// reads their quit. The signal comes again until the wait has returned, so that one
// sent before the sleep began does not count.
TEST(FramePaceWait, ASignalEndsTheSleep)
{
    struct sigaction handled = {};
    handled.sa_handler = pace_signal_handle;
    sigemptyset(&handled.sa_mask);
    struct sigaction kept = {};
    ASSERT_EQ(sigaction(SIGUSR1, &handled, &kept), 0);
    frame_pace_init(SECOND, 0);
    frame_pace_wait();  // the first frame, at once; the next is due a second later
    const std::int64_t start = frame_pace_clock_get();
    const pthread_t sleeper = pthread_self();
    std::atomic<bool> woken = false;
    std::thread signaller([sleeper, &woken] {
        while (!woken) {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            pthread_kill(sleeper, SIGUSR1);
        }
    });
    frame_pace_wait();
    woken = true;
    const std::int64_t slept = frame_pace_clock_get() - start;
    signaller.join();
    sigaction(SIGUSR1, &kept, nullptr);
    EXPECT_LT(slept, SECOND / 2) << "the sleep went on after the signal";
}
#endif

TEST(FramePaceWait, ALateFrameBeginsAtOnce)
{
    frame_pace_init(P, 0);
    const std::int64_t before = frame_pace_clock_get();
    frame_pace.next = before - 5 * MILLISECOND;
    frame_pace_wait();
    const std::int64_t after = frame_pace_clock_get();
    EXPECT_GE(frame_pace.next, before + P);
    EXPECT_LE(frame_pace.next, after + P);
}

}  // namespace
