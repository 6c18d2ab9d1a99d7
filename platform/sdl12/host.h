// host.h: the few spots of the SDL 1.2 stand-in (sdl.cpp) that each platform fills in.
//
// The stand-in keeps the surfaces, the event queue and the pointer in memory; what it
// cannot know is where time comes from and where a frame goes. The browser (platform/web)
// and the libretro core (platform/libretro) each define these, and post their input
// through the calls of sdl12.h.
#pragma once
#include <cstdint>

// The host's name, which SDL_VideoDriverName reports.
extern const char *const sdl12_host_name;
// Milliseconds on a clock that never steps back; SDL_GetTicks counts from SDL_Init on it.
double sdl12_host_milliseconds_get();
// SDL_SetVideoMode has made the video surface this size.
void sdl12_host_video_mode_set(int width, int height);
// SDL_Flip of the video surface: its RGB565 pixels, rows packed, to show or hand on.
void sdl12_host_video_flip(const std::uint16_t *pixels, int width, int height);
// SDL_WM_SetCaption's title.
void sdl12_host_caption_set(const char *title);
