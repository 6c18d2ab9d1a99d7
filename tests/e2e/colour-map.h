// colour-map.h: the game's element colours as its surface shows them, written for the desktop test.
#pragma once
#include <cstdio>

#include <SDL.h>

// Writes the surface format's masks, then each element's colour in that format and its
// name, read from the program's catalogue:
//
//     masks 0xf800 0x07e0 0x001f
//     0x0000 nothing
//     ...
//     0x00d4 salt water
void colour_map_print(std::FILE *output, const SDL_PixelFormat *format);
