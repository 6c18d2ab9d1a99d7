// colours.cpp: prints the game surface's 16-bit pixel layout and each element's colour in it,
// so the desktop test can tell the elements apart in a screenshot without typing colours in.
#include <cstdio>
#include <cstdlib>

#include <SDL.h>

#include "display.h"
#include "sandbox.h"

// The element names, in catalogue order, as the desktop test knows them.
constexpr const char *element_names[ELEMENTS_MAX] = {
    "nothing", "wall", "sand", "water", "oil", "salt", "salt_water", "steam", "plant", "fire",
};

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
    const SDL_PixelFormat *const format = surface->format;
    std::printf("masks 0x%04x 0x%04x 0x%04x\n", static_cast<unsigned>(format->Rmask),
                static_cast<unsigned>(format->Gmask), static_cast<unsigned>(format->Bmask));
    for (int i = 0; i < ELEMENTS_MAX; ++i) {
        std::printf("%s 0x%04x\n", element_names[i], static_cast<unsigned>(elements[i].color));
    }
    SDL_Quit();
    return 0;
}
