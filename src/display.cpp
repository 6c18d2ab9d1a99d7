// display.cpp: paints the particle field onto the 16-bit video surface, sector by sector.
#include "display.h"

#include <cassert>
#include <cstring>

#include <dlfcn.h>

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

// --- the pointer ---

namespace {

// On a desktop, the SDL 1.2 compatibility layer over SDL 2 can show the surface scaled
// up in a larger window (scripts/run asks for three times). It hands pointer events
// back in field cells, but its SDL_WarpMouse (as of 1.2.60) takes window pixels: a
// warp to cell (100, 50) lands on cell (33, 16), and the stick's pen, which the pointer
// follows, runs off into the top-left corner. Where that layer runs, the warp goes to
// SDL 2 itself, through the scaling renderer's own mapping from cells to window pixels.
struct sdl2_window;
struct sdl2_renderer;

struct sdl2_pointer_calls {
    sdl2_window *(*window_get)();
    sdl2_renderer *(*renderer_get)(sdl2_window *);
    void (*logical_to_window)(sdl2_renderer *, float, float, int *, int *);
    void (*warp)(sdl2_window *, int, int);
};

template <typename function>
bool symbol_get(void *library, const char *name, function &function_dst)
{
    function_dst = reinterpret_cast<function>(dlsym(library, name));
    return function_dst != nullptr;
}

// Null unless this process runs on the compatibility layer and SDL 2 is already loaded.
const sdl2_pointer_calls *sdl2_pointer_calls_get()
{
    static sdl2_pointer_calls calls;
    static bool resolved;
    static bool available;
    if (!resolved) {
        resolved = true;
        void *const sdl2 = dlopen("libSDL2-2.0.so.0", RTLD_NOW | RTLD_NOLOAD);
        available = sdl2 != nullptr && symbol_get(RTLD_DEFAULT, "SDL12COMPAT_GetWindow", calls.window_get) &&
                    symbol_get(sdl2, "SDL_GetRenderer", calls.renderer_get) &&
                    symbol_get(sdl2, "SDL_RenderLogicalToWindow", calls.logical_to_window) &&
                    symbol_get(sdl2, "SDL_WarpMouseInWindow", calls.warp);
    }
    return available ? &calls : nullptr;
}

}  // namespace

void screen_pointer_warp(std::uint16_t x, std::uint16_t y)
{
    const sdl2_pointer_calls *const sdl2 = sdl2_pointer_calls_get();
    sdl2_window *const window = sdl2 != nullptr ? sdl2->window_get() : nullptr;
    sdl2_renderer *const renderer = window != nullptr ? sdl2->renderer_get(window) : nullptr;
    if (renderer == nullptr) {
        SDL_WarpMouse(x, y);
        return;
    }
    // The cell's centre, so that the pixel's way back to a cell cannot round into a neighbour.
    int window_x = 0;
    int window_y = 0;
    sdl2->logical_to_window(renderer, x + 0.5f, y + 0.5f, &window_x, &window_y);
    sdl2->warp(window, window_x, window_y);
}
