// sdl2.h: SDL 2 itself, beneath the SDL 1.2 compatibility layer on a desktop.
//
// Every call the program makes of SDL 2 is here. The program is built on SDL 1.2's
// interface; on a desktop that is the compatibility layer over SDL 2, and a few things
// only SDL 2 can do (a warp in a scaled window, the game-controller subsystem) are
// reached through the SDL 2 this process already runs on. Where there is none (the
// handheld's own SDL 1.2, an SDL 1.2 of any other kind), nothing here applies, and
// each operation says so or does nothing.
#pragma once
#include <cstdint>

#include <dlfcn.h>

// Whether the process runs on the compatibility layer over SDL 2. SDL 2 is never
// loaded here, only found: the layer loads it when it is itself loaded, so it can be
// found before SDL_Init.
bool sdl2_available_test();

// Before SDL_Init: starts SDL 2's game-controller subsystem, without which the layer
// opens a controller that never reports a button or an axis. False where it could not.
bool sdl2_controllers_start();
// After SDL_Quit: stops it again, if sdl2_controllers_start started it.
void sdl2_controllers_stop();
// Whether SDL 2 lists a joystick 0 that it does not take for a game controller.
bool sdl2_first_joystick_plain_test();
// Whether SDL 2 has a game controller open. The program opens nothing through SDL 2
// itself, so one that is open is joystick 0, opened by the layer in its
// game-controller mode.
bool sdl2_controller_open_test();

// The SDL 2 library itself, or null, and a function of a loaded library by name (false
// when it lacks the name): what the operations above are made of, and what the tests use
// to drive SDL 2's own virtual joysticks and input.
void *sdl2_library_get();
template <typename function>
bool library_symbol_get(void *library, const char *name, function &function_dst)
{
    function_dst = reinterpret_cast<function>(dlsym(library, name));
    return function_dst != nullptr;
}

// Puts the system pointer over field cell (x, y) of the layer's window, through the
// scaling renderer's own mapping from cells to window pixels. False where there is no
// such window, for the caller to warp through SDL 1.2.
bool sdl2_pointer_warp(std::uint16_t x, std::uint16_t y);
