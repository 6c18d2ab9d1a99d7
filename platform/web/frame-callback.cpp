// frame-callback.cpp: the browser's entry point: start-up, then one frame each time the browser draws one.
//
// The browser owns the loop: the page stays responsive only if every frame returns
// to it. The frame loop's own body runs from the browser's frame callback, and the
// flip only presents; see the README for what the other way, the program's own loop
// suspended at each flip, costs.
#include <emscripten.h>

#include "main.h"
#include "web.h"

namespace {

std::uint32_t frame_number = 1;

EM_JS(void, web_game_ended, (), {
    if (Module.grittleEnded) Module.grittleEnded();
});

// The frame loop of the window, one pass per call: the done test, then the frame.
void web_frame_run()
{
    if (done_flag) {
        emscripten_cancel_main_loop();
        cleanup();
        web_game_ended();
        return;
    }
    main_frame_run(frame_number++);
}

}  // namespace

int main()
{
    init();
    // A rate of 0 is the browser's own frame rate, the display's refresh.
    emscripten_set_main_loop(web_frame_run, 0, true);
    return 0;
}
