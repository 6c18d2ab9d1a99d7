// scenes.cpp: the fixed, seeded scenes that the benchmark, the instruction counter and the golden test run.
#include "scenes.h"

#include <cassert>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>

#include <SDL.h>

#include "display.h"
#include "emitter.h"
#include "main.h"
#include "pen.h"
#include "random.h"
#include "reference-step.h"
#include "sandbox.h"

namespace {

// Start-up leaves the four emitters pouring; the scenes that measure the field alone
// switch them off, as the player's button does.
void emitters_stop()
{
    for (emitter *e : {&emitter_sand, &emitter_water, &emitter_oil, &emitter_salt}) {
        assert(e->enabled && "start-up leaves every emitter on");
        emitter_enabled_toggle(e);
    }
}

// Both corners inclusive.
void rectangle_paint(std::int32_t x0, std::int32_t y0, std::int32_t x1, std::int32_t y1, const element *element_ptr)
{
    for (std::int32_t y = y0; y <= y1; ++y) {
        for (std::int32_t x = x0; x <= x1; ++x) {
            sandbox_particle_init(x, y, element_ptr);
        }
    }
}

void rows_paint(std::int32_t y0, std::int32_t y1, const element *element_ptr)
{
    rectangle_paint(0, y0, FIELD_WIDTH - 1, y1, element_ptr);
}

// The fixed cost of a frame: nothing in the field and nothing poured.
void idle_paint()
{
    emitters_stop();
}

// The start-up emitters pour into a wall basin: falling streams, and piles and pools
// that keep settling and reacting (salt in water) while the pour goes on.
void pour_paint()
{
    rectangle_paint(20, 200, 299, 203, element_wall_ptr);
    rectangle_paint(20, 120, 23, 203, element_wall_ptr);
    rectangle_paint(296, 120, 299, 203, element_wall_ptr);
}

// Full layers in order of weight over a wall floor: nearly every cell of the lower
// half takes a turn each frame though few can move, and the layers slowly drain out
// through the open sides of the field.
void flood_paint()
{
    emitters_stop();
    rows_paint(120, 139, element_oil_ptr);
    rows_paint(140, 199, element_water_ptr);
    rows_paint(200, 235, element_sand_ptr);
    rows_paint(236, 239, element_wall_ptr);
}

// A plant jungle with pockets of oil, lit along the bottom row: the fire climbs
// through the plant and flares in the oil.
void burn_paint()
{
    emitters_stop();
    const element *const plant = &elements[ELEMENT_PLANT];
    const element *const oil = element_oil_ptr;
    for (std::int32_t y = 100; y < FIELD_HEIGHT; ++y) {
        for (std::int32_t x = 0; x < FIELD_WIDTH; ++x) {
            sandbox_particle_init(x, y, (x / 20 + y / 20) % 5 == 0 ? oil : plant);
        }
    }
    rows_paint(FIELD_HEIGHT - 1, FIELD_HEIGHT - 1, &elements[ELEMENT_FIRE]);
}

// Every cell full and mixed: no sector is uniform or still, so every cell takes a
// turn and every pixel is drawn.
void full_paint()
{
    emitters_stop();
    for (std::int32_t y = 0; y < FIELD_HEIGHT; ++y) {
        for (std::int32_t x = 0; x < FIELD_WIDTH; ++x) {
            sandbox_particle_init(x, y, (x + y) % 2 == 0 ? element_sand_ptr : element_water_ptr);
        }
    }
}

// The pen held down and swept across the whole width of the field and back, one
// pointer motion a frame, through the middle row: each stroke covers a band of the
// pen's diameter (at 120 the whole field) with wall, the pen's largest work.
constexpr std::int32_t SWEEP_ROW = FIELD_HEIGHT / 2;

void sweep_paint()
{
    emitters_stop();
    pen_warp(0, SWEEP_ROW);
    while (pen.radius < PEN_RADIUS_MAX) {
        pen_radius_double();
    }
    pen_draw_flag_set(1);
}

void sweep120_paint()
{
    sweep_paint();
}

void sweep60_paint()
{
    sweep_paint();
    pen_radius_halve();
}

void sweep_input()
{
    pen_warp(pen.x == 0 ? FIELD_WIDTH - 1 : 0, SWEEP_ROW);
}

// The scene that scene_start started last, whose input the frames run.
const scene *scene_started = nullptr;

constexpr std::uint64_t FNV_OFFSET_BASIS = 0xcbf29ce484222325u;
constexpr std::uint64_t FNV_PRIME = 0x100000001b3u;

// FNV-1a over words of width bytes each, every word least significant byte first:
// the value of a word, not its layout in memory, so that machines of either byte
// order record the same hashes.
std::uint64_t fnv1a_words(std::uint64_t hash, const void *words, std::size_t count, std::size_t width)
{
    assert(width <= sizeof(std::uint32_t));
    const unsigned char *const data = static_cast<const unsigned char *>(words);
    for (std::size_t i = 0; i < count; ++i) {
        std::uint32_t word = 0;
        if (width == sizeof(std::uint32_t)) {
            std::memcpy(&word, data + i * width, sizeof word);
        } else if (width == sizeof(std::uint16_t)) {
            std::uint16_t half = 0;
            std::memcpy(&half, data + i * width, sizeof half);
            word = half;
        } else {
            word = data[i * width];
        }
        for (std::size_t byte = 0; byte < width; ++byte) {
            hash = (hash ^ ((word >> (8 * byte)) & 0xffu)) * FNV_PRIME;
        }
    }
    return hash;
}

}  // namespace

// name, paint, input, warm-up frames, measured frames
const scene scenes[SCENES_MAX] = {
    {"idle", idle_paint, nullptr, 0, 300},
    {"pour", pour_paint, nullptr, 3000, 300},
    {"flood", flood_paint, nullptr, 200, 300},
    {"burn", burn_paint, nullptr, 0, 300},
    {"full", full_paint, nullptr, 0, 50},
    {"sweep120", sweep120_paint, sweep_input, 0, 20},
    {"sweep60", sweep60_paint, sweep_input, 0, 20},
};

const scene *scene_find(const char *name)
{
    for (const scene &candidate : scenes) {
        if (std::strcmp(candidate.name, name) == 0) {
            return &candidate;
        }
    }
    return nullptr;
}

bool scene_video_open()
{
    if (SDL_GetVideoSurface() != nullptr) {
        return true;
    }
    // Always the windowless driver: the scenes measure the program, not a display.
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    if (SDL_Init(SDL_INIT_VIDEO) < 0) {
        std::fprintf(stderr, "scenes: SDL_Init failed: %s\n", SDL_GetError());
        return false;
    }
    if (SDL_SetVideoMode(FIELD_WIDTH, FIELD_HEIGHT, 16, SDL_HWSURFACE) == nullptr) {
        std::fprintf(stderr, "scenes: SDL_SetVideoMode failed: %s\n", SDL_GetError());
        return false;
    }
    return true;
}

void scene_start(const scene &scene_ref)
{
    main_modules_init(SDL_GetVideoSurface());
    sandbox_neighbour_orders_reset();
    reference_step_orders_reset();
    scene_ref.paint();
    // The painted field as a frame would leave it: border clear, every sector fresh.
    sandbox_edges_clear();
    sandbox_sectors_update();
    random_seed(SCENE_SEED);
    scene_started = &scene_ref;
}

void scene_input_run()
{
    if (scene_started != nullptr && scene_started->input != nullptr) {
        scene_started->input();
    }
}

void scene_step_run()
{
    scene_input_run();
    main_step_run();
}

void scene_draw_run()
{
    sandbox_display_update();
}

void scene_flip_run()
{
    SDL_Flip(screen);
}

void scene_frames_run(std::int32_t count)
{
    for (std::int32_t frame = 0; frame < count; ++frame) {
        scene_step_run();
        scene_draw_run();
        scene_flip_run();
    }
}

std::uint64_t scene_field_hash()
{
    std::uint64_t hash = FNV_OFFSET_BASIS;
    for (std::int32_t y = 0; y < FIELD_HEIGHT; ++y) {
        hash = fnv1a_words(hash, sandbox_cell_get(0, y), FIELD_WIDTH, sizeof(particle));
    }
    return hash;
}

std::uint64_t scene_surface_hash()
{
    std::uint64_t hash = FNV_OFFSET_BASIS;
    if (SDL_MUSTLOCK(screen) && SDL_LockSurface(screen) < 0) {
        return 0;
    }
    const std::uint8_t *const pixels = static_cast<const std::uint8_t *>(screen->pixels);
    for (std::int32_t y = 0; y < FIELD_HEIGHT; ++y) {
        hash = fnv1a_words(hash, pixels + y * screen->pitch, FIELD_WIDTH, screen->format->BytesPerPixel);
    }
    if (SDL_MUSTLOCK(screen)) {
        SDL_UnlockSurface(screen);
    }
    return hash;
}
