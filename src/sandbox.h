// sandbox.h: the particle field, its element catalogue, its sector summaries and the per-frame step.
//
// The module's one header. Its source is split by concern: sandbox-catalogue.cpp (the
// elements and their rules), sandbox-field.cpp (the grid, the sectors, clearing) and
// sandbox-step.cpp (the step and its tuned per-cell paths), which share what they
// need of each other through sandbox-private.h.
#pragma once
#include <cassert>
#include <cstdint>

#include "action.h"
#include "probability.h"
#include "vmath.h"

// ---- Geometry

constexpr std::int32_t FIELD_WIDTH = 320;
constexpr std::int32_t FIELD_HEIGHT = 240;
// The field inside a border ring one cell wide, so that every neighbour of a
// field cell is a cell of the grid and neighbour access needs no bounds test.
constexpr std::int32_t GRID_WIDTH = FIELD_WIDTH + 2;
constexpr std::int32_t GRID_HEIGHT = FIELD_HEIGHT + 2;
constexpr std::int32_t GRID_CELLS = GRID_WIDTH * GRID_HEIGHT;

constexpr std::int32_t SECTOR_SIZE = 16;
constexpr std::int32_t SECTOR_COLUMNS = FIELD_WIDTH / SECTOR_SIZE;
constexpr std::int32_t SECTOR_ROWS = FIELD_HEIGHT / SECTOR_SIZE;
constexpr std::int32_t SECTORS_MAX = SECTOR_COLUMNS * SECTOR_ROWS;

static_assert(GRID_CELLS == 77924);
static_assert(FIELD_WIDTH % SECTOR_SIZE == 0 && FIELD_HEIGHT % SECTOR_SIZE == 0, "sectors tile the field");
static_assert(SECTOR_COLUMNS == 20 && SECTOR_ROWS == 15 && SECTORS_MAX == 300);

// ---- Particles

// One cell: element index in bits 0..29, transformed bit 30, moved bit 31. Both
// flags live for one simulation step.
using particle = std::uint32_t;

constexpr particle PARTICLE_INDEX_MASK = 0x3fffffffu;
constexpr particle PARTICLE_TRANSFORMED_FLAG = 0x40000000u;
constexpr particle PARTICLE_MOVED_FLAG = 0x80000000u;

// ---- Element catalogue

constexpr int ELEMENTS_MAX = 10;

// Indices into elements, in catalogue order, which is also the pen's cycle.
enum element_index : std::uint32_t {
    ELEMENT_NOTHING,
    ELEMENT_WALL,
    ELEMENT_SAND,
    ELEMENT_WATER,
    ELEMENT_OIL,
    ELEMENT_SALT,
    ELEMENT_SALT_WATER,
    ELEMENT_STEAM,
    ELEMENT_PLANT,
    ELEMENT_FIRE,
};

struct element;

// The rule applied when a particle examines a neighbour. An entry without a rule
// is all zero; one with a null result never fires.
struct transformation {
    prob probability;
    const element *particle_result;
    const element *neighbour_result;
    std::uint8_t random_order_flag;  // a coin decides at each firing whether the results change places
};

struct element {
    std::uint16_t color;        // in the video surface's own 16-bit format
    std::int32_t weight;        // compared, times the direction sign, when one particle displaces another
    prob resistance;            // chance that a particle refuses to be displaced
    std::uint8_t active_flag;   // has rules: starts a transformation in its turn
    std::uint8_t mobile_flag;   // can move and be displaced
    std::uint8_t fall_flag;     // sinks (direction sign +1); clear: rises (-1)
    std::uint8_t float_flag;    // never starts a move of its own
    transformation transformations[ELEMENTS_MAX];  // entry i: the rule for a neighbour of element i
};

extern element elements[ELEMENTS_MAX];

extern const element *const element_nothing_ptr;
extern const element *const element_wall_ptr;
extern const element *const element_sand_ptr;
extern const element *const element_water_ptr;
extern const element *const element_oil_ptr;
extern const element *const element_salt_ptr;

// What the player calls the element (the palette's and the caption's word), as the
// catalogue's rows name it. The name is kept out of the record: the step indexes the
// records' rule tables in its per-cell loops, and a record of another size costs the
// 32-bit ARM targets several instructions a lookup.
const char *sandbox_element_name_get(const element *element_ptr);

const element *sandbox_element_first();
const element *sandbox_element_last();
// Null past either end and for a pointer that is not a record of the table.
const element *sandbox_element_next(const element *element_ptr);
const element *sandbox_element_prev(const element *element_ptr);

inline std::uint32_t particle_element_index(particle p)
{
    return p & PARTICLE_INDEX_MASK;
}

inline std::uint32_t particle_type_get(particle p)
{
    return particle_element_index(p);
}

inline particle particle_cons(const element *element_ptr)
{
    return static_cast<particle>(element_ptr - elements);
}

inline int particle_moved_flag_get(particle p)
{
    return (p & PARTICLE_MOVED_FLAG) != 0;
}

inline int particle_transformed_flag_get(particle p)
{
    return (p & PARTICLE_TRANSFORMED_FLAG) != 0;
}

void particle_moved_flag_set(particle *particle_ptr, std::uint8_t flag);
void particle_transformed_flag_set(particle *particle_ptr, std::uint8_t flag);

// The record of the particle's element; the flags take no part.
inline const element *particle_element_get(particle p)
{
    const std::uint32_t index = particle_element_index(p);
    assert(index < ELEMENTS_MAX);
    return &elements[index];
}

inline std::uint16_t particle_color_get(particle p) { return particle_element_get(p)->color; }
inline std::int32_t particle_weight_get(particle p) { return particle_element_get(p)->weight; }
inline prob particle_resistance_get(particle p) { return particle_element_get(p)->resistance; }
inline std::uint8_t particle_fall_flag_get(particle p) { return particle_element_get(p)->fall_flag; }
inline std::uint8_t particle_float_flag_get(particle p) { return particle_element_get(p)->float_flag; }

// Set for an active element whose particle has not transformed in this step.
inline int particle_active_flag_get(particle p)
{
    return particle_element_get(p)->active_flag && !particle_transformed_flag_get(p);
}

// Set for a mobile element whose particle has not moved in this step.
inline int particle_mobile_flag_get(particle p)
{
    return particle_element_get(p)->mobile_flag && !particle_moved_flag_get(p);
}

// ---- Grid and sectors

// Row-major, cell (x, y) for x -1..320 and y -1..240 at (y + 1) * GRID_WIDTH + (x + 1).
extern particle sandbox[GRID_CELLS];

// The summary of one 16 x 16 block of the field. The flags are bool rather than a
// byte type: a store through an unsigned char may alias anything, and the step's
// loops, which mark sectors as they go, would reload their state after every mark.
struct sandbox_sector {
    std::int32_t x;                     // leftmost field column
    std::int32_t y;                     // top field row
    std::int32_t width;
    std::int32_t height;
    const element *dominant_element;    // held by the most cells at the last refresh
    bool uniform_flag;                  // every cell held one element at the last refresh
    bool still_flag;                    // no cell could transform or move on its own at the last refresh
    bool changed_flag;                  // a cell was written since the last refresh
};

// Row-major, 20 sector columns by 15 sector rows.
extern sandbox_sector sandbox_sectors[SECTORS_MAX];

extern action sandbox_action_clear;
extern action *const sandbox_action_clear_ptr;

inline particle *sandbox_cell_get(std::int32_t x, std::int32_t y)
{
    return &sandbox[(y + 1) * GRID_WIDTH + (x + 1)];
}

// Column x / 16 and row y / 16, truncating toward zero: the border cells at x = -1
// or y = -1 belong to sector column or row 0, those at x = 320 or y = 240 to none.
inline sandbox_sector *sandbox_sector_containing_particle_get(std::int32_t x, std::int32_t y)
{
    const std::int32_t column = x / SECTOR_SIZE;
    const std::int32_t row = y / SECTOR_SIZE;
    if (static_cast<std::uint32_t>(column) >= SECTOR_COLUMNS || static_cast<std::uint32_t>(row) >= SECTOR_ROWS) {
        return nullptr;
    }
    return &sandbox_sectors[row * SECTOR_COLUMNS + column];
}

// The mark-changed rule: every store of a cell first marks the cell's sector, if it
// has one. The step, which knows the sector of the cell it writes, passes the sector
// (null for a border cell outside every sector); other writers pass the coordinates.
inline void sandbox_sector_changed_mark(sandbox_sector *sector)
{
    if (sector != nullptr) {
        sector->changed_flag = true;
    }
}

inline void sandbox_sector_changed_mark(std::int32_t x, std::int32_t y)
{
    sandbox_sector_changed_mark(sandbox_sector_containing_particle_get(x, y));
}

// Coordinates are not tested: callers keep x in -1..320 and y in -1..240.
inline particle sandbox_particle_get(std::int32_t x, std::int32_t y)
{
    return *sandbox_cell_get(x, y);
}

inline void sandbox_particle_set(std::int32_t x, std::int32_t y, particle p)
{
    sandbox_sector_changed_mark(x, y);
    *sandbox_cell_get(x, y) = p;
}

// A fresh particle of the element, overwriting whatever the cell held.
inline void sandbox_particle_init(std::int32_t x, std::int32_t y, const element *element_ptr)
{
    sandbox_particle_set(x, y, particle_cons(element_ptr));
}

inline bool vect_within_bounds(std::int32_t x, std::int32_t y, std::int32_t width, std::int32_t height)
{
    return x >= 0 && x < width && y >= 0 && y < height;
}

// Builds the catalogue, its colours mapped through format (the video surface's), empties
// the field, lays out the sectors and sets up the clear action.
void sandbox_init(const SDL_PixelFormat *format);
void sandbox_actions_init();
void sandbox_action_clear_function(action *action_ptr, const SDL_Event *event_ptr);
void sandbox_clear();
void sandbox_edges_clear();

void sandbox_sectors_get(sandbox_sector **sectors_ptr_dst, std::int32_t *length_dst);
void sandbox_sector_init(sandbox_sector *sector, std::int32_t x, std::int32_t y, std::int32_t width,
                         std::int32_t height);
void sandbox_sector_update(sandbox_sector *sector);
void sandbox_sectors_init();
void sandbox_sectors_update();

// ---- The simulation step

void sandbox_update();
void neighbourhood_update(std::int32_t x, std::int32_t y);
vect pull_get(std::int32_t x, std::int32_t y);
bool particle_swap_test(particle p, particle q, std::int32_t sign);
void sandbox_particle_swap(std::int32_t x1, std::int32_t y1, std::int32_t x2, std::int32_t y2);
void neighbourhood_transform(std::int32_t x, std::int32_t y);
// Puts the transformations' two neighbour orders back in the order they have at
// program load. The program never calls it: the orders persist for the whole run.
// A harness that starts afresh in the same process (the tests, the soak, the fuzz
// target, the benchmark scenes) calls it after main_modules_init, so that its draws
// do not depend on what ran before.
void sandbox_neighbour_orders_reset();
// The two neighbour orders as they are now, the orthogonal one (a permutation of 0..3)
// then the diagonal one (of 4..7), as a snapshot keeps them; the set refuses, changing
// nothing, an order that is no such permutation.
void sandbox_neighbour_orders_get(std::uint8_t orders_dst[8]);
bool sandbox_neighbour_orders_set(const std::uint8_t orders[8]);
void particles_transform(std::int32_t x, std::int32_t y, std::int32_t nx, std::int32_t ny);
