// sdl2_input.h: input handed to SDL 2 beneath the SDL 1.2 compatibility layer, as a device's would be.
// Such events take the program's real path: the layer's translation and clamping, its
// event filter and its 128-event queue. Plain SDL 1.2 pushes skip all three.
#pragma once
#include <cstdint>

// SDL 2's event numbers (SDL_events.h); the layout below is its SDL_Event union.
enum sdl2_event_type : std::uint32_t {
    SDL2_QUIT = 0x100,
    SDL2_WINDOWEVENT = 0x200,
    SDL2_KEYDOWN = 0x300,
    SDL2_KEYUP = 0x301,
    SDL2_TEXTINPUT = 0x303,
    SDL2_MOUSEMOTION = 0x400,
    SDL2_MOUSEBUTTONDOWN = 0x401,
    SDL2_MOUSEBUTTONUP = 0x402,
    SDL2_MOUSEWHEEL = 0x403,
    SDL2_JOYAXISMOTION = 0x600,
    SDL2_JOYBALLMOTION = 0x601,
    SDL2_JOYHATMOTION = 0x602,
    SDL2_JOYBUTTONDOWN = 0x603,
    SDL2_JOYBUTTONUP = 0x604,
    SDL2_USEREVENT = 0x8000,
};

// SDL 2's SDL_Event: the type, a timestamp, then the fields of that type.
struct sdl2_event {
    std::uint32_t type;
    std::uint32_t timestamp;
    std::uint8_t fields[48];
};
static_assert(sizeof(sdl2_event) == 56, "SDL 2's SDL_Event is 56 bytes");

// False unless the process runs on the compatibility layer with a video mode set.
bool sdl2_input_available();
// The event as SDL 2 would push it; fields that name the window are set to the game's.
// False when SDL 2 refused it (filtered out, or its own queue full).
bool sdl2_input_post(sdl2_event event);

bool sdl2_input_key_post(bool down, std::int32_t keycode, std::int32_t scancode);
// buttons: SDL 2's mask of held buttons, bit 0 the left one.
bool sdl2_input_pointer_motion_post(std::int32_t x, std::int32_t y, std::uint32_t buttons);
bool sdl2_input_pointer_button_post(bool down, std::uint8_t button, std::int32_t x, std::int32_t y);
bool sdl2_input_quit_post();
