// scenes.h: the fixed, seeded scenes that the benchmark, the instruction counter and the golden test run.
#pragma once
#include <cstdint>

// A scene starts from the field as the program starts it, paints its own set-up,
// runs its warm-up frames, and is then measured over its measured frames.
struct scene {
    const char *name;
    void (*paint)();              // the scene's own particles and emitter settings, after start-up
    void (*input)();              // the player's input at the start of every frame; null for none
    std::int32_t warm_up_frames;
    std::int32_t measured_frames;
};

constexpr int SCENES_MAX = 7;
// idle, pour, flood, burn, full, sweep120, sweep60.
extern const scene scenes[SCENES_MAX];

// Every scene is seeded with this before its first frame.
constexpr std::uint32_t SCENE_SEED = 20240611u;

// Null for a name that is no scene.
const scene *scene_find(const char *name);

// SDL's windowless driver with the program's 320 x 240 16-bit video surface; false
// (with SDL's error on standard error) when it cannot be had. Safe to call again.
bool scene_video_open();
// The program's start-up (main_modules_init) on the open video surface, the
// neighbour orders of the transformations (the game's and the reference step's) put
// back to their order at load, the
// scene's painting, fresh sectors and the seed.
void scene_start(const scene &scene_ref);

// One frame is scene_step_run, scene_draw_run, then scene_flip_run. The step is
// the started scene's input (scene_input_run), then the frame loop's own
// main_step_run: the stick, the pen, the four emitters and the simulation step.
// The instruction counter toggles its counting on the first two names, so they
// stay functions of their own.
void scene_input_run();
void scene_step_run();
void scene_draw_run();
void scene_flip_run();
void scene_frames_run(std::int32_t count);

// FNV-1a over every field cell, in row order, and over every pixel of the surface,
// row by row; each cell and pixel is hashed as its value, least significant byte
// first, so that the hashes do not depend on the machine's byte order.
std::uint64_t scene_field_hash();
std::uint64_t scene_surface_hash();
