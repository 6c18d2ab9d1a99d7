// display.h: paints the particle field onto the 16-bit video surface, sector by sector.
#pragma once
#include <cstdint>

#include <SDL.h>

// The surface drawn on; the element catalogue maps its colours through its format.
extern SDL_Surface *screen;
extern std::int32_t screen_width;
extern std::int32_t screen_height;
// Whether the window has the input focus: set at start-up, then as SDL reports its
// loss and its return.
extern bool screen_input_focus_flag;

void sandbox_display_init(SDL_Surface *surface_ptr, std::int32_t width, std::int32_t height);
// Draws the whole field for this frame; the caller flips the surface.
void sandbox_display_update();

// Neither locks nor clips: the caller locks the surface and keeps inside it.
void screen_pixel_set(std::int32_t x, std::int32_t y, std::uint16_t color);
void screen_rectangle_fill(std::int16_t x, std::int16_t y, std::uint16_t width, std::uint16_t height,
                           std::uint16_t color);
// One 32-bit value over pixels x and x + 1 of row y.
void screen_raw_set_pixels(std::uint16_t x, std::uint16_t y, std::uint32_t value);

void screen_input_focus_set(bool focused);
// Puts the system pointer over field cell (x, y), however large the window shows the
// field; does nothing while the window lacks the input focus.
void screen_pointer_warp(std::uint16_t x, std::uint16_t y);
