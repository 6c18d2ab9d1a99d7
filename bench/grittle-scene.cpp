// grittle-scene.cpp: runs one scene for the instruction counter, instrumenting only its measured frames.
#include <cinttypes>
#include <cstdio>

#include <valgrind/callgrind.h>

#include "particle-counter.h"
#include "scenes.h"

// Under qemu, the counting plugin (bench/qemu-count.cpp) counts what runs between a
// call of grittle_count_on and the next of grittle_count_off: the plugin finds them
// by their symbols, so they are C names and are never inlined or merged away.
extern "C" __attribute__((noinline)) void grittle_count_on()
{
    asm volatile("" ::: "memory");
}

extern "C" __attribute__((noinline)) void grittle_count_off()
{
    asm volatile("" ::: "memory");
}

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
    std::printf("scene %s frames %" PRId32 " particles %" PRId64 " field %016" PRIx64 " surface %016" PRIx64 "\n",
                scene_ptr->name, scene_ptr->measured_frames, particles_total / scene_ptr->measured_frames,
                scene_field_hash(), scene_surface_hash());
    return 0;
}
