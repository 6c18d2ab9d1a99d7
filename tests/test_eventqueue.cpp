// test_eventqueue.cpp: bursts of real input, longer than SDL's own queue, lose no release and no quit.
#include <cstdint>
#include <vector>

#include <SDL.h>
#include <gtest/gtest.h>

#include "eventhandler.h"
#include "eventqueue.h"
#include "invariants.h"
#include "main.h"
#include "pen.h"
#include "sdl2_input.h"

namespace {

// SDL 1.2's queue holds 128 events; a burst of this many motions overflows it and
// the program's own queue too.
constexpr int BURST_MOTIONS = 400;
constexpr std::int32_t KEY_D = 'd';             // the B button, which draws while held
constexpr std::int32_t SCANCODE_D = 7;
constexpr std::uint8_t POINTER_LEFT = 1;

class EventBurst : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_EQ(SDL_Init(SDL_INIT_VIDEO | SDL_INIT_JOYSTICK), 0) << SDL_GetError();
        ASSERT_NE(SDL_SetVideoMode(320, 240, 16, SDL_HWSURFACE), nullptr) << SDL_GetError();
        ASSERT_TRUE(sdl2_input_available()) << "not on the SDL 1.2 compatibility layer";
        program_state_reset(1);
    }
    void TearDown() override { SDL_Quit(); }
};

// A stroke that zigzags across the field's middle; the last one ends at (motions % 200, 120).
void motions_post(int motions)
{
    for (int i = 0; i < motions; ++i) {
        ASSERT_TRUE(sdl2_input_pointer_motion_post(10 + i % 200, 100 + i % 40, 1));
    }
}

enum class held_input { pointer_button, key };

void input_post(held_input input, bool down)
{
    if (input == held_input::pointer_button) {
        ASSERT_TRUE(sdl2_input_pointer_button_post(down, POINTER_LEFT, 10, 100));
    } else {
        ASSERT_TRUE(sdl2_input_key_post(down, KEY_D, SCANCODE_D));
    }
}

struct stroke_case {
    const char *what;
    held_input input;
    int motions;
};

TEST_F(EventBurst, TheReleaseThatEndsAStrokeIsNeverLost)
{
    const stroke_case cases[] = {
        {"pointer, short stroke", held_input::pointer_button, 20},
        {"pointer, burst", held_input::pointer_button, BURST_MOTIONS},
        {"B key, short stroke", held_input::key, 20},
        {"B key, burst", held_input::key, BURST_MOTIONS},
    };
    for (const stroke_case &c : cases) {
        SCOPED_TRACE(c.what);
        program_state_reset(1);
        input_post(c.input, true);
        motions_post(c.motions);
        input_post(c.input, false);
        eventhandler_process_events();
        EXPECT_EQ(pen.draw_flag, 0) << "the pen still draws with nothing held";
        // The stroke ends where the pointer last was, even if its path was shortened.
        EXPECT_EQ(pen.x, 10 + (c.motions - 1) % 200);
        EXPECT_EQ(pen.y, 100 + (c.motions - 1) % 40);
    }
}

TEST_F(EventBurst, AQuitAfterABurstEndsTheGame)
{
    motions_post(BURST_MOTIONS);
    ASSERT_TRUE(sdl2_input_quit_post());
    eventhandler_process_events();
    EXPECT_TRUE(done_flag);
}

// Released and pressed again, both once the queue is full: the input is held.
TEST_F(EventBurst, APressAfterAReleaseInTheSameOverflowKeepsTheInputHeld)
{
    for (const held_input input : {held_input::pointer_button, held_input::key}) {
        SCOPED_TRACE(input == held_input::pointer_button ? "pointer" : "B key");
        program_state_reset(1);
        input_post(input, true);
        motions_post(BURST_MOTIONS);
        input_post(input, false);
        input_post(input, true);
        eventhandler_process_events();
        EXPECT_EQ(pen.draw_flag, 1);
    }
}

// Everything after the first overflowing event goes to the summary, so a release
// that arrives while the summary is being taken is taken too.
TEST_F(EventBurst, EventsArrivingWhileTheSummaryIsTakenAreTaken)
{
    motions_post(BURST_MOTIONS);
    ASSERT_TRUE(event_queue.overflowed);
    SDL_Event event;
    while (event_queue.count > 0) {
        ASSERT_TRUE(event_queue_take(&event));
    }
    ASSERT_TRUE(event_queue_take(&event));
    EXPECT_EQ(event.type, SDL_MOUSEMOTION);
    input_post(held_input::pointer_button, false);
    ASSERT_TRUE(event_queue_take(&event));
    EXPECT_EQ(event.type, SDL_MOUSEBUTTONUP);
    EXPECT_EQ(event.button.button, POINTER_LEFT);
    EXPECT_FALSE(event_queue_take(&event));
    EXPECT_FALSE(event_queue.overflowed);
}

}  // namespace

namespace {

// A stick and the window's focus are held states: after an overflow each comes out
// once, with its last value.
TEST_F(EventBurst, AnOverflowKeepsTheLastValueOfEachAxisAndActivity)
{
    event_queue_init();
    SDL_Event event = {};
    event.motion.type = SDL_MOUSEMOTION;
    for (int i = 0; i <= EVENT_QUEUE_CAPACITY; ++i) {
        ASSERT_EQ(event_queue_filter(&event), 0);
    }
    ASSERT_TRUE(event_queue.overflowed);
    for (const std::int16_t value : {30000, -20000, 0}) {
        SDL_Event axis = {};
        axis.jaxis.type = SDL_JOYAXISMOTION;
        axis.jaxis.axis = 1;
        axis.jaxis.value = value;
        event_queue_filter(&axis);
    }
    SDL_Event focus = {};
    focus.active.type = SDL_ACTIVEEVENT;
    focus.active.state = SDL_APPINPUTFOCUS | SDL_APPMOUSEFOCUS;
    focus.active.gain = 1;
    event_queue_filter(&focus);
    focus.active.gain = 0;
    event_queue_filter(&focus);

    for (int i = 0; i < EVENT_QUEUE_CAPACITY; ++i) {
        ASSERT_TRUE(event_queue_take(&event));
    }
    std::vector<SDL_Event> summary;
    while (event_queue_take(&event)) {
        summary.push_back(event);
    }
    ASSERT_EQ(summary.size(), 4u);
    EXPECT_EQ(summary[0].type, SDL_JOYAXISMOTION);
    EXPECT_EQ(summary[0].jaxis.axis, 1);
    EXPECT_EQ(summary[0].jaxis.value, 0);
    EXPECT_EQ(summary[1].type, SDL_MOUSEMOTION);
    for (int i = 2; i < 4; ++i) {
        EXPECT_EQ(summary[i].type, SDL_ACTIVEEVENT);
        EXPECT_EQ(summary[i].active.gain, 0);
    }
    EXPECT_EQ(summary[2].active.state, SDL_APPMOUSEFOCUS);
    EXPECT_EQ(summary[3].active.state, SDL_APPINPUTFOCUS);
}

}  // namespace
