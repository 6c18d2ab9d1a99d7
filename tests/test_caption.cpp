// test_caption.cpp: the window's caption, set at start-up and then once for each change of what the pen holds.
#include "support.h"

#include <string>
#include <vector>

#include <dlfcn.h>

#include <SDL.h>

#include "main.h"

// ---- The caption's SDL call, observed
//
// This definition in the test program takes the place of the library's: the linker
// binds the program's own calls to it. It records each caption and passes it on.
namespace observed {

std::vector<std::string> captions;

}  // namespace observed

extern "C" void SDL_WM_SetCaption(const char *title, const char *icon)
{
    using function = void (*)(const char *, const char *);
    static const function library = reinterpret_cast<function>(dlsym(RTLD_NEXT, "SDL_WM_SetCaption"));
    observed::captions.push_back(title != nullptr ? title : "(null)");
    library(title, icon);
}

namespace {

void frame_with_key_run(SDLKey key, std::uint32_t frame_number)
{
    push_key(key, true);
    push_key(key, false);
    main_frame_run(frame_number);
}

}  // namespace

class CaptionTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        observed::captions.clear();
        program_start();
    }
};

TEST_F(CaptionTest, IsTheGamesNameAtStartUpThenNamesThePen)
{
    EXPECT_EQ(observed::captions, std::vector<std::string>{"Grittle"});
    char *title = nullptr;
    SDL_WM_GetCaption(&title, nullptr);
    ASSERT_NE(title, nullptr);
    EXPECT_STREQ(title, "Grittle");
    main_frame_run(1);
    EXPECT_EQ(observed::captions.back(), "Grittle: wall, radius 2, no emitter");
}

// Each step that changes what the pen holds sets the caption once; a frame without
// one, or a step that changes nothing (the emitter keys for an element without an
// emitter, the flow at its top), sets nothing.
TEST_F(CaptionTest, IsSetOnceForEachChangeAndNeverForNone)
{
    struct step { SDLKey key; const char *caption; };
    constexpr step steps[] = {
        {SDLK_UNKNOWN,     "Grittle: wall, radius 2, no emitter"},
        {SDLK_UNKNOWN,     nullptr},
        {SDLK_s,           nullptr},
        {SDLK_KP_PLUS,     nullptr},
        {SDLK_w,           "Grittle: sand, radius 2, emitter on at 30 %"},
        {SDLK_e,           "Grittle: sand, radius 4, emitter on at 30 %"},
        {SDLK_s,           "Grittle: sand, radius 4, emitter off at 30 %"},
        {SDLK_KP_PLUS,     "Grittle: sand, radius 4, emitter off at 35 %"},
        {SDLK_KP_MINUS,    "Grittle: sand, radius 4, emitter off at 30 %"},
        {SDLK_w,           "Grittle: water, radius 4, emitter on at 30 %"},
        {SDLK_w,           "Grittle: oil, radius 4, emitter on at 30 %"},
        {SDLK_w,           "Grittle: salt, radius 4, emitter on at 30 %"},
        {SDLK_w,           "Grittle: salt water, radius 4, no emitter"},
        {SDLK_a,           "Grittle: salt, radius 4, emitter on at 30 %"},
        {SDLK_q,           "Grittle: salt, radius 2, emitter on at 30 %"},
        {SDLK_UNKNOWN,     nullptr},
    };
    std::uint32_t frame_number = 1;
    for (const step &s : steps) {
        const std::size_t before = observed::captions.size();
        if (s.key == SDLK_UNKNOWN) {
            main_frame_run(frame_number++);
        } else {
            frame_with_key_run(s.key, frame_number++);
        }
        const std::vector<std::string> set(observed::captions.begin() + static_cast<std::ptrdiff_t>(before),
                                           observed::captions.end());
        EXPECT_EQ(set, s.caption != nullptr ? std::vector<std::string>{s.caption} : std::vector<std::string>{})
            << "step " << frame_number - 1;
    }
    // The flow at its top: more presses change nothing.
    for (int i = 0; i < 14; ++i) {
        frame_with_key_run(SDLK_KP_PLUS, frame_number++);
    }
    EXPECT_EQ(observed::captions.back(), "Grittle: salt, radius 2, emitter on at 100 %");
    const std::size_t at_top = observed::captions.size();
    frame_with_key_run(SDLK_KP_PLUS, frame_number++);
    EXPECT_EQ(observed::captions.size(), at_top);
}
