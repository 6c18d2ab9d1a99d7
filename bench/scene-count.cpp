// scene-count.cpp: the instruction counter's markers and report line, for both of its drivers.
#include "scene-count.h"

#include <cinttypes>
#include <cstdio>

extern "C" __attribute__((noinline)) void grittle_count_on()
{
    asm volatile("" ::: "memory");
}

extern "C" __attribute__((noinline)) void grittle_count_off()
{
    asm volatile("" ::: "memory");
}

void scene_count_report(const scene &scene_run, std::int64_t particles_total)
{
    std::printf("scene %s frames %" PRId32 " particles %" PRId64 " field %016" PRIx64 " surface %016" PRIx64 "\n",
                scene_run.name, scene_run.measured_frames, particles_total / scene_run.measured_frames,
                scene_field_hash(), scene_surface_hash());
}
