// test_web_sdl.cpp: the browser build's SDL 1.2 subset: its queue, the page's input and the surface.
#include <SDL.h>

#include <algorithm>
#include <vector>

#include <gtest/gtest.h>

#include "web.h"

namespace {

// Drives SDL's event queue, the page's input calls and the video surface straight from tests,
// without starting the program. The fixture gives each test a freshly initialised SDL. Input tests
// post keys, motion and buttons through the web_ calls, or push events with SDL_PushEvent, then
// drain the queue and check the order and fields of what comes out. Surface tests set a video mode
// and check the pixel format, the mapped colours and the filled pixels.
class WebSdlTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A test elsewhere in the same process may have left SDL running, with queued events or a
        // filter; quitting first drops that state.
        SDL_Quit();
        ASSERT_EQ(SDL_Init(SDL_INIT_VIDEO), 0);
    }
    void TearDown() override { SDL_Quit(); }

    // Polls until the queue is empty, so a second call in a test returns only what was posted
    // after the first.
    static std::vector<SDL_Event> drain()
    {
        std::vector<SDL_Event> drained;
        SDL_Event event;
        while (SDL_PollEvent(&event)) {
            drained.push_back(event);
        }
        return drained;
    }
};

TEST_F(WebSdlTest, TheQueueHoldsSdlsHundredAndTwentyEightEventsInOrder)
{
    for (int i = 0; i < 128; ++i) {
        SDL_Event event = {};
        // The button field serves as a sequence number: 0 to 127 fits in a Uint8, and the loop
        // below reads it back to prove the order.
        event.jbutton.type = SDL_JOYBUTTONDOWN;
        event.jbutton.button = static_cast<Uint8>(i);
        ASSERT_EQ(SDL_PushEvent(&event), 0) << i;
    }
    SDL_Event extra = {};
    extra.type = SDL_QUIT;
    EXPECT_EQ(SDL_PushEvent(&extra), -1) << "a full queue refuses the event";
    const std::vector<SDL_Event> drained = drain();
    // Fatal, because the loop below indexes 128 elements.
    ASSERT_EQ(drained.size(), 128u);
    for (int i = 0; i < 128; ++i) {
        EXPECT_EQ(drained[i].jbutton.button, i);
    }
}

TEST_F(WebSdlTest, KeysArriveAsSdl12KeySymbols)
{
    web_key_post(SDLK_KP8, 1);
    web_key_post(SDLK_KP8, 0);
    const std::vector<SDL_Event> drained = drain();
    ASSERT_EQ(drained.size(), 2u);
    EXPECT_EQ(drained[0].type, SDL_KEYDOWN);
    EXPECT_EQ(drained[0].key.state, SDL_PRESSED);
    EXPECT_EQ(drained[0].key.keysym.sym, SDLK_KP8);
    EXPECT_EQ(drained[1].type, SDL_KEYUP);
    EXPECT_EQ(drained[1].key.state, SDL_RELEASED);
}

// The program's event queue takes the page's input through the filter; what the program
// pushes itself bypasses it, as in SDL 1.2.
std::vector<SDL_Event> filtered_events;

// Returning 1 lets an event into the queue and 0 drops it. Keys are recorded and dropped, so a key
// in the drained events must have come round the filter.
int filter_keys_take(const SDL_Event *event)
{
    if (event->type != SDL_KEYDOWN && event->type != SDL_KEYUP) {
        return 1;
    }
    filtered_events.push_back(*event);
    return 0;
}

TEST_F(WebSdlTest, TheFilterSeesThePagesInputAndNotWhatIsPushed)
{
    // The vector is global and outlives a test, so a repeated run would otherwise start with old
    // entries.
    filtered_events.clear();
    SDL_SetEventFilter(filter_keys_take);
    web_key_post(SDLK_d, 1);
    // The pointer is not yet at 10,20, so this one call queues two events, a motion and a press,
    // and the filter passes both.
    web_pointer_button_post(SDL_BUTTON_LEFT, 1, 10, 20);
    SDL_Event pushed = {};
    pushed.key.type = SDL_KEYUP;
    pushed.key.keysym.sym = SDLK_d;
    ASSERT_EQ(SDL_PushEvent(&pushed), 0);
    const std::vector<SDL_Event> drained = drain();
    ASSERT_EQ(filtered_events.size(), 1u);
    EXPECT_EQ(filtered_events[0].type, SDL_KEYDOWN);
    EXPECT_EQ(filtered_events[0].key.keysym.sym, SDLK_d);
    ASSERT_EQ(drained.size(), 3u) << "the motion, the press and the pushed release";
    EXPECT_EQ(drained[0].type, SDL_MOUSEMOTION);
    EXPECT_EQ(drained[1].type, SDL_MOUSEBUTTONDOWN);
    EXPECT_EQ(drained[2].type, SDL_KEYUP);
    SDL_Quit();
    web_key_post(SDLK_d, 0);
    EXPECT_EQ(filtered_events.size(), 1u) << "SDL_Quit takes the filter away";
}

// A drag: a press where the pointer is not yet, motion with the button held, a release.
TEST_F(WebSdlTest, APressMovesThePointerFirstAndMotionCarriesTheHeldButtons)
{
    web_pointer_button_post(SDL_BUTTON_LEFT, 1, 10, 20);
    web_pointer_motion_post(10, 20);    // no move: nothing posted
    web_pointer_motion_post(13, 16);
    web_pointer_button_post(SDL_BUTTON_LEFT, 0, 13, 16);
    web_pointer_motion_post(14, 16);
    const std::vector<SDL_Event> drained = drain();
    // The five calls give 2 + 0 + 1 + 1 + 1 events: the first adds a motion before its press, and
    // the second moves nothing.
    ASSERT_EQ(drained.size(), 5u);
    EXPECT_EQ(drained[0].type, SDL_MOUSEMOTION);
    EXPECT_EQ(drained[0].motion.x, 10);
    EXPECT_EQ(drained[0].motion.y, 20);
    // The motion comes before the press, so no button is held yet.
    EXPECT_EQ(drained[0].motion.state, 0);
    EXPECT_EQ(drained[1].type, SDL_MOUSEBUTTONDOWN);
    EXPECT_EQ(drained[1].button.button, SDL_BUTTON_LEFT);
    EXPECT_EQ(drained[2].type, SDL_MOUSEMOTION);
    EXPECT_EQ(drained[2].motion.xrel, 3);
    EXPECT_EQ(drained[2].motion.yrel, -4);
    EXPECT_EQ(drained[2].motion.state, 1) << "the left button is held";
    EXPECT_EQ(drained[3].type, SDL_MOUSEBUTTONUP);
    EXPECT_EQ(drained[4].motion.state, 0) << "released";
}

TEST_F(WebSdlTest, ButtonsOutsideSdlsNumbersAreIgnored)
{
    // Two numbers below the range and two above it. The empty queue also shows that a refused
    // button posts no motion to 5,5.
    for (int button : {0, -1, 9, 40}) {
        web_pointer_button_post(button, 1, 5, 5);
    }
    EXPECT_TRUE(drain().empty());
}

// A burst of motion in one frame must not crowd out the release that follows it, or the
// pen would go on drawing with no button held.
TEST_F(WebSdlTest, MotionLeavesRoomForPressesAndReleases)
{
    web_pointer_button_post(SDL_BUTTON_LEFT, 1, 0, 0);
    // Up to 300, x is i and y stays 1, so every post is a real move and the burst far exceeds the
    // 128 places.
    for (int i = 1; i <= 300; ++i) {
        web_pointer_motion_post(i % 320, i / 320 + 1);
    }
    for (int i = 0; i < 20; ++i) {
        web_key_post(SDLK_d, i % 2 == 0);
    }
    web_pointer_button_post(SDL_BUTTON_LEFT, 0, 300, 1);
    const std::vector<SDL_Event> drained = drain();
    ASSERT_FALSE(drained.empty());
    // The press, 20 keys and the release need 22 places, which leaves at most 106 for motion.
    EXPECT_LE(drained.size(), 128u);
    EXPECT_EQ(drained.back().type, SDL_MOUSEBUTTONUP) << "the release is delivered";
    int keys = 0;
    for (const SDL_Event &event : drained) {
        keys += event.type == SDL_KEYDOWN || event.type == SDL_KEYUP;
    }
    EXPECT_EQ(keys, 20);
    // The motion after the dropped ones reports its move from the last one delivered.
    web_pointer_motion_post(5, 5);
    const std::vector<SDL_Event> next = drain();
    ASSERT_EQ(next.size(), 1u);
    // Searching from the back finds the newest motion delivered. Had that been at x = 100, the
    // move to 5 must read -95, whatever was dropped after it.
    const SDL_Event &last_motion = *std::find_if(drained.rbegin(), drained.rend(), [](const SDL_Event &event) {
        return event.type == SDL_MOUSEMOTION;
    });
    EXPECT_EQ(next[0].motion.xrel, 5 - last_motion.motion.x);
}

TEST_F(WebSdlTest, TheVideoSurfaceIsRgb565OfTheFieldsSize)
{
    EXPECT_EQ(SDL_SetVideoMode(320, 240, 32, SDL_HWSURFACE), nullptr) << "only 16 bits";
    EXPECT_EQ(SDL_SetVideoMode(640, 480, 16, SDL_HWSURFACE), nullptr) << "never larger than the field";
    SDL_Surface *const surface = SDL_SetVideoMode(320, 240, 16, SDL_HWSURFACE);
    ASSERT_NE(surface, nullptr);
    EXPECT_EQ(SDL_GetVideoSurface(), surface);
    EXPECT_EQ(surface->pitch, 640);
    EXPECT_FALSE(SDL_MUSTLOCK(surface)) << "memory needs no lock";
    struct colour_case { Uint8 r, g, b; Uint32 expected; };
    constexpr colour_case colours[] = {
        {0, 0, 0, 0x0000},
        {255, 255, 255, 0xffff},
        {255, 228, 120, 0xff2f},    // 31, 57, 15: each channel's low bits dropped
        {7, 51, 250, 0x019f},       // 0, 12, 31
    };
    for (const colour_case &c : colours) {
        EXPECT_EQ(SDL_MapRGB(surface->format, c.r, c.g, c.b), c.expected) << int(c.r) << "," << int(c.g) << "," << int(c.b);
    }
}

TEST_F(WebSdlTest, AFillIsClippedToTheSurfaceAndHandsBackTheClippedRectangle)
{
    SDL_Surface *const surface = SDL_SetVideoMode(320, 240, 16, SDL_HWSURFACE);
    ASSERT_NE(surface, nullptr);
    // Reaches past both far edges: 310 + 40 is cut at 320 and 230 + 40 at 240, leaving 10 by 10.
    SDL_Rect rectangle = {310, 230, 40, 40};
    ASSERT_EQ(SDL_FillRect(surface, &rectangle, 0x1234), 0);
    EXPECT_EQ(rectangle.x, 310);
    EXPECT_EQ(rectangle.y, 230);
    EXPECT_EQ(rectangle.w, 10);
    EXPECT_EQ(rectangle.h, 10);
    // The pitch of 640 bytes is 320 Uint16s, so the pixel at x, y is at y * 320 + x.
    const auto *const pixels = static_cast<const Uint16 *>(surface->pixels);
    EXPECT_EQ(pixels[239 * 320 + 319], 0x1234);
    EXPECT_EQ(pixels[230 * 320 + 310], 0x1234);
    // This and the next check rely on a new surface starting zeroed.
    EXPECT_EQ(pixels[229 * 320 + 310], 0) << "above the rectangle";
    EXPECT_EQ(pixels[230 * 320 + 309], 0) << "left of it";
}

}  // namespace
