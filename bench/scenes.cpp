// scenes.cpp: the fixed, seeded scenes that the benchmark, the instruction counter and the golden test run.
#include "scenes.h"

#include <cassert>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <utility>

#include <SDL.h>

#include "controls.h"
#include "display.h"
#include "emitter.h"
#include "eventhandler.h"
#include "main.h"
#include "pen.h"
#include "random.h"
#include "sandbox.h"

namespace {

// The emitters as start-up sets them.
constexpr float EMITTER_FLOW = 0.3f;
constexpr int EMITTER_WIDTH = 5;

void emitters_set(bool enabled)
{
    emitter_init(&emitter_sand, element_sand_ptr, EMITTER_FLOW, 64, EMITTER_WIDTH, enabled);
    emitter_init(&emitter_water, element_water_ptr, EMITTER_FLOW, 128, EMITTER_WIDTH, enabled);
    emitter_init(&emitter_oil, element_oil_ptr, EMITTER_FLOW, 192, EMITTER_WIDTH, enabled);
    emitter_init(&emitter_salt, element_salt_ptr, EMITTER_FLOW, 256, EMITTER_WIDTH, enabled);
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
    emitters_set(false);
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
    emitters_set(false);
    rows_paint(120, 139, element_oil_ptr);
    rows_paint(140, 199, element_water_ptr);
    rows_paint(200, 235, element_sand_ptr);
    rows_paint(236, 239, element_wall_ptr);
}

// A plant jungle with pockets of oil, lit along the bottom row: the fire climbs
// through the plant and flares in the oil.
void burn_paint()
{
    emitters_set(false);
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
    emitters_set(false);
    for (std::int32_t y = 0; y < FIELD_HEIGHT; ++y) {
        for (std::int32_t x = 0; x < FIELD_WIDTH; ++x) {
            sandbox_particle_init(x, y, (x + y) % 2 == 0 ? element_sand_ptr : element_water_ptr);
        }
    }
}

// ---- Back to the neighbour order of program load

// The transformation step keeps its two neighbour orders from call to call for the
// whole run, so without this a scene's draws, and everything after them, would
// depend on every scene run before it in the same process. The orders are private
// to the step; they are read and set back through the step itself, with scripted
// draws, on a lone fire in the middle of an empty field.
struct offset {
    std::int32_t dx, dy;
    bool operator==(const offset &) const = default;
};

// y grows downward: below, right, above, left; then below right, above right, above left, below left.
constexpr offset NORMAL_LOAD_ORDER[4] = {{0, 1}, {1, 0}, {0, -1}, {-1, 0}};
constexpr offset DIAGONAL_LOAD_ORDER[4] = {{1, 1}, {1, -1}, {-1, -1}, {-1, 1}};

constexpr std::int32_t PROBE_X = FIELD_WIDTH / 2;
constexpr std::int32_t PROBE_Y = FIELD_HEIGHT / 2;

// One call of the step on the lone fire: the table choice, the exchanges (i1, j1)
// and (i2, j2), then the four examinations. With burn_out the first examination
// burns the fire out, which marks the neighbour it examined transformed, and
// nothing examines the other three; without it the fire examines all four and stays.
// Returns the first examined neighbour when burn_out is set.
offset probe_run(bool normal, std::uint32_t i1, std::uint32_t j1, std::uint32_t i2, std::uint32_t j2, bool burn_out)
{
    sandbox_particle_set(PROBE_X, PROBE_Y, ELEMENT_FIRE);
    const std::uint32_t examination = burn_out ? 0 : RANDOM_MAX;
    const std::uint32_t draws[] = {normal ? 1u : 0u, i1, j1, i2, j2, examination, RANDOM_MAX, RANDOM_MAX, RANDOM_MAX};
    random_script_set(draws, sizeof draws / sizeof draws[0]);
    neighbourhood_transform(PROBE_X, PROBE_Y);
    assert(random_script_remaining() == 0 && "the probe makes exactly its nine draws");
    random_script_clear();
    offset first = {0, 0};
    for (std::int32_t dy = -1; dy <= 1; ++dy) {
        for (std::int32_t dx = -1; dx <= 1; ++dx) {
            const particle neighbour = sandbox_particle_get(PROBE_X + dx, PROBE_Y + dy);
            if ((dx != 0 || dy != 0) && particle_transformed_flag_get(neighbour)) {
                first = {dx, dy};
            }
            sandbox_particle_set(PROBE_X + dx, PROBE_Y + dy, ELEMENT_NOTHING);
        }
    }
    assert((!burn_out || first != offset{0, 0}) && "the burnt-out fire marked the neighbour it examined");
    return first;
}

void order_reset(bool normal, const offset (&load_order)[4])
{
    // Read the order: each probe first undoes the previous probe's exchange, then
    // brings entry k to the front, where the burn-out shows it.
    offset order[4];
    order[0] = probe_run(normal, 0, 0, 0, 0, true);
    for (std::uint32_t k = 1; k < 4; ++k) {
        order[k] = probe_run(normal, 0, k - 1, 0, k, true);
    }
    std::swap(order[0], order[3]);  // the last probe's exchange stays in place
    // Sort it back, two exchanges per call.
    std::uint32_t exchanges[6] = {};
    int count = 0;
    for (std::uint32_t position = 0; position < 4; ++position) {
        std::uint32_t from = position;
        while (from < 4 && !(order[from] == load_order[position])) {
            ++from;
        }
        assert(from < 4 && "the order read back is a permutation of the load order");
        if (from != position) {
            std::swap(order[from], order[position]);
            exchanges[count++] = position;
            exchanges[count++] = from;
        }
    }
    for (int i = 0; i < 6; i += 4) {
        probe_run(normal, exchanges[i], exchanges[i + 1], i + 2 < 6 ? exchanges[i + 2] : 0,
                  i + 3 < 6 ? exchanges[i + 3] : 0, false);
    }
    assert(probe_run(normal, 0, 0, 0, 0, true) == load_order[0] && "the order is back");
}

// Needs the catalogue: the probe is a fire.
void neighbour_orders_reset()
{
    order_reset(true, NORMAL_LOAD_ORDER);
    order_reset(false, DIAGONAL_LOAD_ORDER);
}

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

//                                name     paint        warm-up  measured
const scene scenes[SCENES_MAX] = {
    {"idle", idle_paint, 0, 300},
    {"pour", pour_paint, 3000, 300},
    {"flood", flood_paint, 200, 300},
    {"burn", burn_paint, 0, 300},
    {"full", full_paint, 0, 50},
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
    if (screen != nullptr && SDL_GetVideoSurface() == screen) {
        return true;
    }
    // Always the windowless driver: the scenes measure the program, not a display.
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    if (SDL_Init(SDL_INIT_VIDEO) < 0) {
        std::fprintf(stderr, "scenes: SDL_Init failed: %s\n", SDL_GetError());
        return false;
    }
    SDL_Surface *const surface = SDL_SetVideoMode(FIELD_WIDTH, FIELD_HEIGHT, 16, SDL_HWSURFACE);
    if (surface == nullptr) {
        std::fprintf(stderr, "scenes: SDL_SetVideoMode failed: %s\n", SDL_GetError());
        return false;
    }
    sandbox_display_init(surface, FIELD_WIDTH, FIELD_HEIGHT);
    return true;
}

// The order of start-up, without SDL's own steps, the clock seed and the quit action.
void scene_start(const scene &scene_ref)
{
    sandbox_init();
    neighbour_orders_reset();
    pen_init_default();
    sandbox_init();
    eventhandler_init_default();
    emitters_set(true);
    controls_map();
    scene_ref.paint();
    // The painted field as a frame would leave it: border clear, every sector fresh.
    sandbox_edges_clear();
    sandbox_sectors_update();
    random_seed(SCENE_SEED);
}

void scene_step_run()
{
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
