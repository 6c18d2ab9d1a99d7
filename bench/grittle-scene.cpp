// grittle-scene.cpp: runs one scene for the instruction counter, instrumenting only its measured frames.
#include <cstdio>

#include <valgrind/callgrind.h>

#include "particle-counter.h"
#include "scene-count.h"

// scripts/bench-instructions starts this under callgrind with instrumentation off,
// so the warm-up runs at full speed, and counts only inside scene_step_run and
// scene_draw_run; or under qemu with the counting plugin, which counts between the
// markers, around the same two calls. Outside valgrind the client requests do nothing.
int main(int argc, char **argv)
{
    const scene *const scene_ptr = argc == 2 ? scene_find(argv[1]) : nullptr;
    if (scene_ptr == nullptr) {
        std::fprintf(stderr, "usage: grittle-scene SCENE, where SCENE is one of:");
        for (const scene &candidate : scenes) {
            std::fprintf(stderr, " %s", candidate.name);
        }
        std::fprintf(stderr, "\n");
        return 2;
    }
    if (!scene_video_open()) {
        return 1;
    }
    scene_start(*scene_ptr);
    scene_frames_run(scene_ptr->warm_up_frames);
    std::int64_t particles_total = 0;
    CALLGRIND_START_INSTRUMENTATION;
    for (std::int32_t frame = 0; frame < scene_ptr->measured_frames; ++frame) {
        grittle_count_on();
        scene_step_run();
        scene_draw_run();
        grittle_count_off();
        scene_flip_run();
        particles_total += sandbox_particles_count();
    }
    CALLGRIND_STOP_INSTRUMENTATION;
    scene_count_report(*scene_ptr, particles_total);
    return 0;
}
