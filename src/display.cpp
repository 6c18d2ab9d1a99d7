// display.cpp: paints the particle field onto the 16-bit video surface, sector by sector.
#include "display.h"

#include <cassert>
#include <cstring>

#include "sandbox.h"

SDL_Surface *screen;
std::int32_t screen_width;
std::int32_t screen_height;

void sandbox_display_init(SDL_Surface *surface_ptr, std::int32_t width, std::int32_t height)
{
    assert(surface_ptr != 0);
    screen = surface_ptr;
    screen_width = width;
    screen_height = height;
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

void sandbox_display_update()
{
    sandbox_sector *sectors = nullptr;
    std::int32_t length = 0;
    sandbox_sectors_get(&sectors, &length);
    for (std::int32_t i = 0; i < length; ++i) {
        const sandbox_sector &sector = sectors[i];
        const std::uint16_t fill = sector.dominant_element->color;
        screen_rectangle_fill(static_cast<std::int16_t>(sector.x), static_cast<std::int16_t>(sector.y),
                              static_cast<std::uint16_t>(sector.width), static_cast<std::uint16_t>(sector.height),
                              fill);
        if (sector.uniform_flag && !sector.changed_flag) {
            continue;
        }
        const bool must_lock = SDL_MUSTLOCK(screen);
        // A failed lock ends this frame's drawing; the next frame starts again at sector 0.
        if (must_lock && SDL_LockSurface(screen) < 0) {
            return;
        }
        for (std::int32_t y = sector.y; y < sector.y + sector.height; ++y) {
            for (std::int32_t x = sector.x; x < sector.x + sector.width; ++x) {
                const std::uint16_t color = particle_color_get(sandbox_particle_get(x, y));
                if (color != fill) {
                    screen_pixel_set(x, y, color);
                }
            }
        }
        if (must_lock) {
            SDL_UnlockSurface(screen);
        }
    }
}
