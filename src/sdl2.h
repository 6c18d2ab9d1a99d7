// sdl2.h: SDL 2 itself, beneath the SDL 1.2 compatibility layer on a desktop.
#pragma once

#include <dlfcn.h>

// The SDL 2 library this process already runs on through the compatibility layer, or
// null: on the handheld's own SDL 1.2, or an SDL 1.2 of any other kind, there is none,
// and nothing that needs it applies. It is never loaded here, only found.
void *sdl2_library_get();

// Looks up a function of a loaded library; false when it lacks the name.
template <typename function>
bool library_symbol_get(void *library, const char *name, function &function_dst)
{
    function_dst = reinterpret_cast<function>(dlsym(library, name));
    return function_dst != nullptr;
}
