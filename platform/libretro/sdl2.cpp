// sdl2.cpp: a libretro core has no SDL 2 beneath it: every answer is that there is none.
//
// The core runs inside the frontend's process, which may have an SDL 2 of its own
// loaded; it is the frontend's, not a layer under the core's SDL 1.2, so the program's
// own src/sdl2.cpp, which would look it up, is left out of the core.
#include "sdl2.h"

void *sdl2_library_get()
{
    return nullptr;
}

bool sdl2_available_test()
{
    return false;
}

bool sdl2_controllers_start()
{
    return false;
}

void sdl2_controllers_stop()
{
}

bool sdl2_first_joystick_plain_test()
{
    return false;
}

bool sdl2_controller_open_test()
{
    return false;
}

bool sdl2_pointer_warp(std::uint16_t, std::uint16_t)
{
    return false;
}
