// sdl2.cpp: SDL 2 itself, beneath the SDL 1.2 compatibility layer on a desktop.
#include "sdl2.h"

// The layer loads SDL 2 when it is itself loaded, so SDL 2 can be found before SDL_Init.
// Its own export SDL12COMPAT_GetWindow tells it apart from an SDL 1.2 that merely
// shares the process with some SDL 2.
void *sdl2_library_get()
{
    static void *library;
    static bool resolved;
    if (!resolved) {
        resolved = true;
        void *const sdl2 = dlopen("libSDL2-2.0.so.0", RTLD_NOW | RTLD_NOLOAD);
        library = sdl2 != nullptr && dlsym(RTLD_DEFAULT, "SDL12COMPAT_GetWindow") != nullptr ? sdl2 : nullptr;
    }
    return library;
}
