// scene-count.h: what the two drivers of the instruction counter share (grittle-scene, which
// runs a scene's step and drawing, and grittle-core-scene, which runs it through the libretro
// core): the markers around each counted frame, and the line that reports the run.
#pragma once
#include <cstdint>

#include "scenes.h"

// Under qemu, the counting plugin (bench/qemu-count.cpp) counts what runs between a call of
// grittle_count_on and the next of grittle_count_off: the plugin finds them by their
// symbols, so they are C names and are never inlined or merged away.
extern "C" void grittle_count_on();
extern "C" void grittle_count_off();

// "scene NAME frames N particles P field HASH surface HASH" on standard output, which
// scripts/bench-instructions reads: the particles a measured frame on average, and the
// field's and the surface's hashes after the run, the same whichever driver ran it.
void scene_count_report(const scene &scene_run, std::int64_t particles_total);
