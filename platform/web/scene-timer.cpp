// scene-timer.cpp: times the frames of the benchmark scenes, natively or as WebAssembly under node.
//
// grittle-scene-timer SCENE [REPEATS [callback]] prints the scene's name and the
// milliseconds per measured frame (step, drawing and flip), the least of REPEATS runs.
// The frames run in one loop; under node, "callback" instead returns to node's event
// loop after every frame and is called again from it, as the page is by the browser.
// Built with frame-asyncify.cpp (grittle-scene-timer-asyncify), the one loop is
// suspended at every flip until the event loop's next turn: the page's other choice.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "scenes.h"

#ifdef __EMSCRIPTEN__
#include <emscripten.h>

#include "web.h"
#endif

namespace {

using timer_clock = std::chrono::steady_clock;

struct timer_run {
    const scene *scene_ptr;
    std::int32_t repeats_left;
    std::int32_t frames_left;
    timer_clock::time_point start;
    double best;
};

timer_run run;

void timer_run_start()
{
    scene_start(*run.scene_ptr);
    scene_frames_run(run.scene_ptr->warm_up_frames);
    run.frames_left = run.scene_ptr->measured_frames;
    run.start = timer_clock::now();
}

// Ends one run; true while more are to come.
bool timer_run_finish()
{
    const std::chrono::duration<double, std::milli> elapsed = timer_clock::now() - run.start;
    const double milliseconds = elapsed.count() / run.scene_ptr->measured_frames;
    run.best = run.best == 0 || milliseconds < run.best ? milliseconds : run.best;
    return --run.repeats_left > 0;
}

void timer_report()
{
    std::printf("%s %.4f\n", run.scene_ptr->name, run.best);
    std::fflush(stdout);
}

#ifdef __EMSCRIPTEN__
void timer_frame_callback()
{
    scene_frames_run(1);
    if (--run.frames_left > 0) {
        return;
    }
    if (timer_run_finish()) {
        timer_run_start();
        return;
    }
    timer_report();
    emscripten_cancel_main_loop();
    emscripten_force_exit(0);
}
#endif

}  // namespace

int main(int argc, char **argv)
{
    run.scene_ptr = argc > 1 ? scene_find(argv[1]) : nullptr;
    run.repeats_left = argc > 2 ? std::atoi(argv[2]) : 5;
    const bool callback = argc > 3 && std::strcmp(argv[3], "callback") == 0;
    if (run.scene_ptr == nullptr || run.repeats_left < 1) {
        std::fprintf(stderr, "usage: grittle-scene-timer idle|pour|flood|burn|full [REPEATS [callback]]\n");
        return 2;
    }
    if (!scene_video_open()) {
        return 1;
    }
#ifdef SCENE_TIMER_ASYNCIFY
    web_flip_wait = web_flip_wait_asyncify;
#endif
    if (callback) {
#ifdef __EMSCRIPTEN__
        timer_run_start();
        emscripten_set_main_loop(timer_frame_callback, 0, false);
        emscripten_set_main_loop_timing(EM_TIMING_SETIMMEDIATE, 0);
        emscripten_exit_with_live_runtime();
#else
        std::fprintf(stderr, "grittle-scene-timer: callback runs only under node\n");
        return 2;
#endif
    }
    do {
        timer_run_start();
        scene_frames_run(run.frames_left);
    } while (timer_run_finish());
    timer_report();
    return 0;
}
