// sdl2_virtual_joystick.h: SDL 2's description of a virtual joystick, for the tests that
// attach one beneath the SDL 1.2 compatibility layer (SDL 2's own headers are not needed).
#pragma once
#include <cstddef>
#include <cstdint>

// Version 1 of the description, as SDL 2.24 on reads it.
struct sdl2_virtual_joystick_desc {
    std::uint16_t version;
    std::uint16_t type;
    std::uint16_t axes;
    std::uint16_t buttons;
    std::uint16_t hats;
    std::uint16_t vendor_id;
    std::uint16_t product_id;
    std::uint16_t padding;
    std::uint32_t button_mask;
    std::uint32_t axis_mask;
    const char *name;
    void *userdata;
    void *callbacks[6];
};
static_assert(offsetof(sdl2_virtual_joystick_desc, name) == 24, "the name follows the sixteen-bit and 32-bit fields, as in SDL 2");

constexpr std::uint16_t SDL2_VIRTUAL_JOYSTICK_DESC_VERSION = 1;
constexpr std::uint32_t SDL2_INIT_JOYSTICK = 0x200u;
constexpr std::uint16_t SDL2_JOYSTICK_TYPE_UNKNOWN = 0;
constexpr std::uint16_t SDL2_JOYSTICK_TYPE_GAMECONTROLLER = 1;
// The standard layout's buttons, A to the d-pad's right, and its six axes.
constexpr std::uint16_t SDL2_CONTROLLER_BUTTONS = 15;
constexpr std::uint16_t SDL2_CONTROLLER_AXES = 6;
