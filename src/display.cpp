// display.cpp: paints the particle field onto the 16-bit video surface, sector by sector.
#include "display.h"

#include <cassert>
#include <cstring>

#include "sandbox.h"
#include "sdl2.h"

SDL_Surface *screen;
std::int32_t screen_width;
std::int32_t screen_height;
bool screen_input_focus_flag;

void sandbox_display_init(SDL_Surface *surface_ptr, std::int32_t width, std::int32_t height)
{
    assert(surface_ptr != 0);
    screen = surface_ptr;
    screen_width = width;
    screen_height = height;
    screen_input_focus_flag = true;
}

void screen_input_focus_set(bool focused)
{
    screen_input_focus_flag = focused;
}

static std::uint8_t *screen_pixel_address(std::int32_t x, std::int32_t y)
{
    return static_cast<std::uint8_t *>(screen->pixels) + x * screen->format->BytesPerPixel + y * screen->pitch;
}

// Pixels are stored through memcpy: the surface's bytes carry no alignment promise
// for a 32-bit store, and the compiler makes a plain store of it where it may.
void screen_pixel_set(std::int32_t x, std::int32_t y, std::uint16_t color)
{
    std::memcpy(screen_pixel_address(x, y), &color, sizeof color);
}

void screen_rectangle_fill(std::int16_t x, std::int16_t y, std::uint16_t width, std::uint16_t height,
                           std::uint16_t color)
{
    SDL_Rect rectangle = {x, y, width, height};
    SDL_FillRect(screen, &rectangle, color);
}

void screen_raw_set_pixels(std::uint16_t x, std::uint16_t y, std::uint32_t value)
{
    std::memcpy(screen_pixel_address(x, y), &value, sizeof value);
}

namespace {

// A rectangle of neighbouring sectors of one fill colour, not filled yet.
struct pending_fill {
    std::int32_t x;
    std::int32_t y;
    std::int32_t width;     // 0: nothing pending
    std::int32_t height;
    std::uint16_t color;
};

void pending_fill_flush(pending_fill *fill)
{
    if (fill->width > 0) {
        screen_rectangle_fill(static_cast<std::int16_t>(fill->x), static_cast<std::int16_t>(fill->y),
                              static_cast<std::uint16_t>(fill->width), static_cast<std::uint16_t>(fill->height),
                              fill->color);
        fill->width = 0;
    }
}

void pending_fill_start(pending_fill *fill, std::int32_t x, std::int32_t y, std::int32_t width, std::int32_t height,
                        std::uint16_t color)
{
    pending_fill_flush(fill);
    *fill = {x, y, width, height, color};
}

// The fill alone paints the sector: all its cells held the dominant element at the
// last refresh and none was written since.
bool sector_fill_only_test(const sandbox_sector &sector)
{
    return sector.uniform_flag && !sector.changed_flag;
}

// A sector of the same colour next to the pending fill in its sector row widens it
// rather than taking a fill of its own: the rectangles are disjoint and tile the
// wider one, so the one fill paints exactly the pixels of the two.
void sector_fill_add(pending_fill *fill, const sandbox_sector &sector)
{
    const std::uint16_t color = sector.dominant_element->color;
    if (fill->width > 0 && fill->color == color && fill->y == sector.y && fill->height == sector.height &&
        fill->x + fill->width == sector.x) {
        fill->width += sector.width;
        return;
    }
    pending_fill_start(fill, sector.x, sector.y, sector.width, sector.height, color);
}

// A sector row that one fill can paint: all its sectors have one colour, and, on a
// surface that must be locked, none needs its cells, as such a sector's lock has to
// come before the fills of the sectors after it.
bool sector_row_one_fill_test(const sandbox_sector *row, bool must_lock)
{
    const std::uint16_t color = row[0].dominant_element->color;
    for (std::int32_t column = 0; column < SECTOR_COLUMNS; ++column) {
        if (row[column].dominant_element->color != color || (must_lock && !sector_fill_only_test(row[column]))) {
            return false;
        }
    }
    return true;
}

// The bound check comes before the colour table is read.
void sector_cell_draw(particle cell, std::uint8_t *pixel, const std::uint16_t *colors)
{
    const std::uint32_t index = particle_element_index(cell);
    assert(index < ELEMENTS_MAX);
    std::memcpy(pixel, &colors[index], sizeof colors[index]);
}

// Writes the cells of the sector, with the sector's size and the surface's pixel size
// given, so that a caller can give them as constants. With every_cell clear the
// sector's fill is on the surface already, and pairs of cells of the dominant element,
// which have the fill's colour, are left alone. With every_cell set every cell is
// written through the colour table, pairs of the dominant element too: the test for
// such a pair is a branch that a mixed sector makes unpredictable, and its wrong
// guesses cost more than the writes it saves (the benchmark's full field of mixed
// sectors draws in about 50 us a frame without it and 108 us with it).
//
// Any other cell whose colour is the fill's is written too, rather than compared with
// it: its pixel already shows that colour (the one fill over it, made before this, is
// its sector's, and no other sector's cells lie there), so the write leaves the surface
// byte for byte as it was, and the compare would cost more than the store.
inline void sector_block_draw(const sandbox_sector &sector, std::int32_t width, std::int32_t height,
                              std::int32_t bytes_per_pixel, bool every_cell, const std::uint16_t *colors)
{
    const particle dominant = particle_cons(sector.dominant_element);
    // Two cells are compared with the dominant element at once: most cells of a
    // mixed sector still hold it. Both halves are the same, so the cells' order in
    // memory does not matter; sectors are an even number of cells wide.
    assert(width % 2 == 0);
    const std::uint64_t dominant_pair = static_cast<std::uint64_t>(dominant) << 32 | dominant;
    // A copy, so that the pixel stores, which may alias anything, leave it in a register.
    const std::int32_t pitch = screen->pitch;
    std::uint8_t *pixel_row = screen_pixel_address(sector.x, sector.y);
    const particle *cells = sandbox_cell_get(sector.x, sector.y);
    for (std::int32_t y = 0; y < height; ++y, pixel_row += pitch, cells += GRID_WIDTH) {
        for (std::int32_t x = 0; x < width; x += 2) {
            std::uint64_t pair;
            std::memcpy(&pair, cells + x, sizeof pair);
            if (!every_cell && pair == dominant_pair) {
                continue;  // the fill shows them
            }
            sector_cell_draw(cells[x], pixel_row + x * bytes_per_pixel, colors);
            sector_cell_draw(cells[x + 1], pixel_row + (x + 1) * bytes_per_pixel, colors);
        }
    }
}

// Writes the sector's cells, every one or, after its fill, those that may differ
// from the fill; the caller holds the lock if the surface needs one. The surface's
// pixels are looked up here, after the lock, which may move them.
void sector_cells_draw(const sandbox_sector &sector, bool every_cell, const std::uint16_t *colors)
{
    // Every sector of the field's table is SECTOR_SIZE square (sandbox_sectors_init),
    // and the video surface has 16-bit pixels, as the colours are. Drawn with those
    // sizes as constants, the rows unroll and a pixel's offset in its row is a
    // constant; the pixels written are the same.
    const std::int32_t bytes_per_pixel = screen->format->BytesPerPixel;
    const bool standard = sector.width == SECTOR_SIZE && sector.height == SECTOR_SIZE &&
                          bytes_per_pixel == sizeof *colors;
    if (standard && every_cell) {
        sector_block_draw(sector, SECTOR_SIZE, SECTOR_SIZE, sizeof *colors, true, colors);
    } else if (standard) {
        sector_block_draw(sector, SECTOR_SIZE, SECTOR_SIZE, sizeof *colors, false, colors);
    } else {
        sector_block_draw(sector, sector.width, sector.height, bytes_per_pixel, every_cell, colors);
    }
}

// Every sector's fill, merged with its neighbours' where the picture stays the same,
// and then its cells where it needs them. On a surface without locks, a sector
// drawn cell by cell in a row that one fill cannot paint has all its cells written
// instead of a fill of its own: there the fill could not merge into a row's fill, and
// writing its pixels costs less than a fill call of its own that they overwrite.
void sectors_draw(const sandbox_sector *sectors, const std::uint16_t *colors)
{
    const bool must_lock = SDL_MUSTLOCK(screen);
    pending_fill fill = {};
    bool row_filled[SECTOR_ROWS];
    for (std::int32_t row = 0; row < SECTOR_ROWS; ++row) {
        const sandbox_sector *const row_sectors = &sectors[row * SECTOR_COLUMNS];
        row_filled[row] = sector_row_one_fill_test(row_sectors, must_lock);
        if (row_filled[row]) {
            const sandbox_sector &first = row_sectors[0];
            const sandbox_sector &last = row_sectors[SECTOR_COLUMNS - 1];
            const std::int32_t width = last.x + last.width - first.x;
            const std::uint16_t color = first.dominant_element->color;
            // Whole rows of one colour stack into one fill: they tile the taller
            // rectangle without overlapping, so it paints the pixels of theirs.
            if (fill.width == width && fill.x == first.x && fill.y + fill.height == first.y && fill.color == color) {
                fill.height += first.height;
            } else {
                pending_fill_start(&fill, first.x, first.y, width, first.height, color);
            }
            continue;
        }
        for (std::int32_t column = 0; column < SECTOR_COLUMNS; ++column) {
            const sandbox_sector &sector = row_sectors[column];
            if (sector_fill_only_test(sector)) {
                sector_fill_add(&fill, sector);
                continue;
            }
            // Written whole below: its fill's colour would be overwritten wherever a
            // cell's colour differs from it, and is the cell's own colour elsewhere.
            if (!must_lock) {
                continue;
            }
            // The pending fill ends with this sector and is made before the lock:
            // a failed lock ends this frame's drawing (the next frame starts again at
            // sector 0) and must leave what drawing one sector at a time leaves, the
            // sectors before drawn, this one filled, the later ones untouched.
            sector_fill_add(&fill, sector);
            pending_fill_flush(&fill);
            if (SDL_LockSurface(screen) < 0) {
                return;
            }
            sector_cells_draw(sector, false, colors);
            SDL_UnlockSurface(screen);
        }
    }
    pending_fill_flush(&fill);
    if (must_lock) {
        return;
    }
    // Without locks the cells may wait for every fill: a sector's cells lie inside its
    // own fill, if it has one, and outside every other, so only the order of those
    // two matters.
    for (std::int32_t row = 0; row < SECTOR_ROWS; ++row) {
        const sandbox_sector *const row_sectors = &sectors[row * SECTOR_COLUMNS];
        for (std::int32_t column = 0; column < SECTOR_COLUMNS; ++column) {
            if (!sector_fill_only_test(row_sectors[column])) {
                sector_cells_draw(row_sectors[column], !row_filled[row], colors);
            }
        }
    }
}

}  // namespace

void sandbox_display_update()
{
    sandbox_sector *sectors = nullptr;
    std::int32_t length = 0;
    sandbox_sectors_get(&sectors, &length);
    assert(length == SECTORS_MAX);
    // Drawing changes no element's colour, so the catalogue's colours are read once
    // per frame instead of through each cell's element record.
    std::uint16_t colors[ELEMENTS_MAX];
    for (std::int32_t i = 0; i < ELEMENTS_MAX; ++i) {
        colors[i] = elements[i].color;
    }
    sectors_draw(sectors, colors);
}

// --- the pointer ---

// Where the compatibility layer over SDL 2 shows the field in a scaled window, the warp
// goes through SDL 2 (sdl2.h); elsewhere SDL 1.2's own warp takes field cells.
void screen_pointer_warp(std::uint16_t x, std::uint16_t y)
{
    // The pointer belongs to whichever window has the focus: a warp now would pull it
    // back into this one, away from the window the player has turned to.
    if (!screen_input_focus_flag) {
        return;
    }
    if (!sdl2_pointer_warp(x, y)) {
        SDL_WarpMouse(x, y);
    }
}
