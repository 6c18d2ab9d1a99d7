// colours.cpp: prints the game surface's 16-bit pixel layout and each element's colour in it,
// so the desktop test can tell the elements apart in a screenshot without typing colours in.
#include <cstdio>
#include <cstdlib>

#include <SDL.h>

#include "colour-map.h"
#include "display.h"
#include "sandbox.h"

int main()
{
    // The same surface the game opens, on the windowless driver: the layout of a
    // 16-bit surface does not depend on where it is shown.
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    if (SDL_Init(SDL_INIT_VIDEO) < 0) {
        std::fprintf(stderr, "Video initialization failed: %s\n", SDL_GetError());
        return 1;
    }
    SDL_Surface *const surface = SDL_SetVideoMode(FIELD_WIDTH, FIELD_HEIGHT, 16, SDL_HWSURFACE);
    if (surface == nullptr) {
        std::fprintf(stderr, "Unable to set video mode: %s\n", SDL_GetError());
        SDL_Quit();
        return 1;
    }
    sandbox_display_init(surface, FIELD_WIDTH, FIELD_HEIGHT);
    sandbox_init(surface->format);
    colour_map_print(stdout, surface->format);
    SDL_Quit();
    return 0;
}
