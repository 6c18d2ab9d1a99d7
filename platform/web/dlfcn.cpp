// dlfcn.cpp: the browser has no shared libraries, so looking one up finds nothing.
//
// The display asks whether SDL 2 is loaded beneath the desktop's SDL 1.2 layer, to
// warp the pointer through it; here the answer is no, and it warps through SDL_WarpMouse.
// Emscripten's own dlopen stops the program instead, unless the whole build is
// linked for dynamic loading.
#include <dlfcn.h>

extern "C" void *dlopen(const char *, int)
{
    return nullptr;
}

extern "C" void *dlsym(void *, const char *)
{
    return nullptr;
}
