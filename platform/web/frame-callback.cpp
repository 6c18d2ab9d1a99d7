// frame-callback.cpp: the browser's entry point: start-up, then the frame each time its animation frame comes.
//
// The browser owns the loop: the page stays responsive only if every frame returns
// to it. The frame loop's own body runs from the browser's animation-frame callback,
// and the flip only presents; docs/browser.md tells what the other way, the program's
// own loop suspended at each flip, costs.
//
// The browser calls back at the display's refresh, which may be 60, 120 or 144 Hz or
// anything else; the game keeps its own 60 frames a second (framepace.h). A frame
// runs on the first animation frame at or after its time, so a 120 Hz display shows
// each frame twice and a 144 Hz one alternately two and three times. Animation frames
// come once a refresh at best: being late by less than a frame's period is their
// coarseness, not a late frame, and keeps the schedule.
#include <emscripten.h>
#include <emscripten/html5.h>

#include "framepace.h"
#include "main.h"
#include "web.h"

namespace {

constexpr std::int64_t NANOSECONDS_PER_MILLISECOND = 1000000;

std::uint32_t frame_number = 1;

EM_JS(void, web_game_ended, (), {
    if (Module.grittleEnded) Module.grittleEnded();
});

// One pass of the window's frame loop when the frame's time has come: the done test,
// then the frame. The time is the animation frame's, in milliseconds.
EM_BOOL web_animation_frame_function(double time, void *)
{
    if (done_flag) {
        cleanup();
        web_game_ended();
        return EM_FALSE;
    }
    if (frame_pace_animation_frame_begin(static_cast<std::int64_t>(time * NANOSECONDS_PER_MILLISECOND))) {
        main_frame_run(frame_number++);
    }
    return EM_TRUE;
}

}  // namespace

int main()
{
    init();
    frame_pace_init(FRAME_PACE_PERIOD, FRAME_PACE_PERIOD);
    emscripten_request_animation_frame_loop(web_animation_frame_function, nullptr);
    // The runtime lives on after main returns: the animation frames call into it.
    return 0;
}
