// sandbox-field.cpp: the grid of cells and its sector summaries, their set-up, clearing and refresh.
#include "sandbox-private.h"

action sandbox_action_clear;
action *const sandbox_action_clear_ptr = &sandbox_action_clear;

void particle_moved_flag_set(particle *particle_ptr, std::uint8_t flag)
{
    assert(particle_ptr);
    *particle_ptr = flag ? (*particle_ptr | PARTICLE_MOVED_FLAG) : (*particle_ptr & ~PARTICLE_MOVED_FLAG);
}

void particle_transformed_flag_set(particle *particle_ptr, std::uint8_t flag)
{
    assert(particle_ptr);
    *particle_ptr =
        flag ? (*particle_ptr | PARTICLE_TRANSFORMED_FLAG) : (*particle_ptr & ~PARTICLE_TRANSFORMED_FLAG);
}

// ---- Set-up, clearing and the clear action

void sandbox_init(const SDL_PixelFormat *format)
{
    catalogue_build(format);
    sandbox_clear();
    sandbox_sectors_init();
    sandbox_actions_init();
}

void sandbox_actions_init()
{
    action_init(&sandbox_action_clear, sandbox_action_clear_function);
}

void sandbox_action_clear_function(action *, const SDL_Event *event_ptr)
{
    if (event_trigger_state(event_ptr) == TRIGGER_STATE_PRESSED) {
        sandbox_clear();
    }
}

void sandbox_clear()
{
    for (std::int32_t y = 0; y < FIELD_HEIGHT; ++y) {
        for (std::int32_t x = 0; x < FIELD_WIDTH; ++x) {
            sandbox_particle_set(x, y, 0);
        }
    }
}

// Only the top row and the left column lie in sectors (row 0 and column 0 through
// the truncating division); the bottom row and the right column mark nothing.
void sandbox_edges_clear()
{
    for (std::int32_t x = -1; x <= FIELD_WIDTH; ++x) {
        sandbox_particle_set(x, -1, 0);
    }
    for (std::int32_t x = -1; x <= FIELD_WIDTH; ++x) {
        sandbox_particle_set(x, FIELD_HEIGHT, 0);
    }
    for (std::int32_t y = -1; y <= FIELD_HEIGHT; ++y) {
        sandbox_particle_set(-1, y, 0);
    }
    for (std::int32_t y = -1; y <= FIELD_HEIGHT; ++y) {
        sandbox_particle_set(FIELD_WIDTH, y, 0);
    }
}

// ---- Sectors

void sandbox_sectors_get(sandbox_sector **sectors_ptr_dst, std::int32_t *length_dst)
{
    assert(sectors_ptr_dst);
    assert(length_dst);
    *sectors_ptr_dst = sandbox_sectors;
    *length_dst = SECTORS_MAX;
}

void sandbox_sector_init(sandbox_sector *sector, std::int32_t x, std::int32_t y, std::int32_t width,
                         std::int32_t height)
{
    sector->x = x;
    sector->y = y;
    sector->width = width;
    sector->height = height;
    sector->changed_flag = 1;
    sandbox_sector_update(sector);
}

namespace {

// Tallies the elements of the width x height block of cells whose top-left cell is
// first, and with flags_clear stores every cell without its flags.
inline void sector_cells_count(particle *first, std::int32_t width, std::int32_t height, bool flags_clear,
                               std::int32_t *counts)
{
    particle *row = first;
    for (std::int32_t y = 0; y < height; ++y, row += GRID_WIDTH) {
        for (std::int32_t x = 0; x < width; ++x) {
            const std::uint32_t index = particle_element_index(row[x]);
            assert(index < ELEMENTS_MAX);
            // The store comes before the tally, which it cannot affect (they touch
            // different memory), because in this order the compiler needs no register
            // copy of the index.
            if (flags_clear) {
                row[x] = index;
            }
            ++counts[index];
        }
    }
}

}  // namespace

// The summary from a histogram of the sector's elements: uniform when the first cell's
// element holds every cell, still when every element present is inactive and floats.
template <bool flags_clear>
void sector_recount(sandbox_sector *sector)
{
    std::int32_t counts[ELEMENTS_MAX] = {};
    particle *const first = sandbox_cell_get(sector->x, sector->y);
    // Every sector of the field's table is SECTOR_SIZE square (sandbox_sectors_init).
    // Counted with the size as constants, its rows unroll, and the sector's fields,
    // which the cell stores might alias, are not read again for every cell; the
    // cells counted are the same.
    if (sector->width == SECTOR_SIZE && sector->height == SECTOR_SIZE) {
        sector_cells_count(first, SECTOR_SIZE, SECTOR_SIZE, flags_clear, counts);
    } else {
        sector_cells_count(first, sector->width, sector->height, flags_clear, counts);
    }
    const std::uint32_t reference = particle_element_index(sandbox_particle_get(sector->x, sector->y));
    bool still = true;
    // A tie goes to the higher element index.
    int best = 0;
    for (int i = 0; i < ELEMENTS_MAX; ++i) {
        if (counts[i] != 0 && (elements[i].active_flag || !elements[i].float_flag)) {
            still = false;
        }
        if (counts[best] <= counts[i]) {
            best = i;
        }
    }
    sector->uniform_flag = counts[reference] == sector->width * sector->height;
    sector->still_flag = still;
    sector->dominant_element = &elements[best];
    sector->changed_flag = false;
}

template void sector_recount<false>(sandbox_sector *sector);
template void sector_recount<true>(sandbox_sector *sector);

void sandbox_sector_update(sandbox_sector *sector)
{
    if (sector->changed_flag) {
        sector_recount<false>(sector);
    }
}

void sandbox_sectors_init()
{
    for (std::int32_t row = 0; row < SECTOR_ROWS; ++row) {
        for (std::int32_t column = 0; column < SECTOR_COLUMNS; ++column) {
            sandbox_sector_init(&sandbox_sectors[row * SECTOR_COLUMNS + column], column * SECTOR_SIZE,
                                row * SECTOR_SIZE, SECTOR_SIZE, SECTOR_SIZE);
        }
    }
}

void sandbox_sectors_update()
{
    for (sandbox_sector &sector : sandbox_sectors) {
        sandbox_sector_update(&sector);
    }
}
