// grittle-core-scene.cpp: runs one scene through the libretro core's retro_run, for the instruction counter.
//
// The core is linked in whole (its objects, over the SDL 1.2 stand-in) beside a frontend
// of this file's own that hands it a RetroPad at rest and takes its frames. A scene
// without input of its own is painted as grittle-scene paints it, and each measured frame
// is one retro_run: the frontend's input read and translated, the program's frame
// (events, stick, pen, emitters, step, drawing), the frame handed over with the pen's
// circle on it, a frame's silence and the messages' check. It ends as grittle-scene
// does, with the field's and the surface's hashes, which must be the scene's own.
#include <cstdio>

#include <libretro.h>
#include <valgrind/callgrind.h>

#include "libretro/pad-frontend.h"
#include "particle-counter.h"
#include "scene-count.h"

namespace {

bool environment(unsigned command, void *data)
{
    switch (command) {
    case RETRO_ENVIRONMENT_GET_VARIABLE:
        // Every option as the core sets it by default.
        static_cast<retro_variable *>(data)->value = nullptr;
        return false;
    case RETRO_ENVIRONMENT_SET_SUPPORT_NO_GAME:
    case RETRO_ENVIRONMENT_SET_VARIABLES:
    case RETRO_ENVIRONMENT_SET_PIXEL_FORMAT:
    case RETRO_ENVIRONMENT_SET_INPUT_DESCRIPTORS:
    case RETRO_ENVIRONMENT_SET_MESSAGE:
        return true;
    default:
        return false;
    }
}

std::int16_t input_state(unsigned, unsigned, unsigned, unsigned)
{
    return 0;
}

}  // namespace

int main(int argc, char **argv)
{
    const scene *const scene_ptr = argc == 2 ? scene_find(argv[1]) : nullptr;
    if (scene_ptr == nullptr || scene_ptr->input != nullptr) {
        std::fprintf(stderr, "usage: grittle-core-scene SCENE, where SCENE is a scene without input of its own:");
        for (const scene &candidate : scenes) {
            if (candidate.input == nullptr) {
                std::fprintf(stderr, " %s", candidate.name);
            }
        }
        std::fprintf(stderr, "\n");
        return 2;
    }
    retro_set_environment(environment);
    retro_set_video_refresh(pad_frontend_video_ignore);
    retro_set_audio_sample_batch(pad_frontend_audio_ignore);
    retro_set_input_poll(pad_frontend_poll_ignore);
    retro_set_input_state(input_state);
    retro_init();
    if (!retro_load_game(nullptr)) {
        std::fprintf(stderr, "grittle-core-scene: the core did not load\n");
        return 1;
    }
    // The first frame reads where the pointer rests: a frame of its own, before the scene.
    retro_run();
    scene_start(*scene_ptr);
    for (std::int32_t frame = 0; frame < scene_ptr->warm_up_frames; ++frame) {
        retro_run();
    }
    std::int64_t particles_total = 0;
    CALLGRIND_START_INSTRUMENTATION;
    for (std::int32_t frame = 0; frame < scene_ptr->measured_frames; ++frame) {
        grittle_count_on();
        retro_run();
        grittle_count_off();
        particles_total += sandbox_particles_count();
    }
    CALLGRIND_STOP_INSTRUMENTATION;
    scene_count_report(*scene_ptr, particles_total);
    retro_unload_game();
    retro_deinit();
    return 0;
}
