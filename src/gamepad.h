// gamepad.h: a desktop game controller played as the handheld's stick and buttons.
#pragma once
#include <cstdint>

#include <SDL.h>

#include "gp2xbuttons.h"

// The standard controller layout, as SDL 2 numbers it and the SDL 1.2 compatibility
// layer passes it on as joystick 0's buttons and axes.
enum gamepad_button : std::uint8_t {
    GAMEPAD_BUTTON_A,
    GAMEPAD_BUTTON_B,
    GAMEPAD_BUTTON_X,
    GAMEPAD_BUTTON_Y,
    GAMEPAD_BUTTON_BACK,
    GAMEPAD_BUTTON_GUIDE,
    GAMEPAD_BUTTON_START,
    GAMEPAD_BUTTON_LEFT_STICK,
    GAMEPAD_BUTTON_RIGHT_STICK,
    GAMEPAD_BUTTON_LEFT_SHOULDER,
    GAMEPAD_BUTTON_RIGHT_SHOULDER,
    GAMEPAD_BUTTON_DPAD_UP,
    GAMEPAD_BUTTON_DPAD_DOWN,
    GAMEPAD_BUTTON_DPAD_LEFT,
    GAMEPAD_BUTTON_DPAD_RIGHT,
};

// Sticks run from -32768 to 32767, y growing downwards; triggers from 0 to 32767.
enum gamepad_axis : std::uint8_t {
    GAMEPAD_AXIS_LEFT_X,
    GAMEPAD_AXIS_LEFT_Y,
    GAMEPAD_AXIS_RIGHT_X,
    GAMEPAD_AXIS_RIGHT_Y,
    GAMEPAD_AXIS_TRIGGER_LEFT,
    GAMEPAD_AXIS_TRIGGER_RIGHT,
};

constexpr int GAMEPAD_BUTTONS_MAX = 32;  // pad buttons tracked, one bit each; the layout has 15
constexpr int GAMEPAD_AXES_MAX = 6;

// An axis is pushed from GAMEPAD_AXIS_PRESS on and stays pushed until it falls back
// below GAMEPAD_AXIS_RELEASE: a stick resting off centre, or wavering at the edge of
// the dead zone, sends nothing.
constexpr std::int32_t GAMEPAD_AXIS_PRESS = 16384;
constexpr std::int32_t GAMEPAD_AXIS_RELEASE = 12288;

// One translation gives at most one event for each handheld button.
constexpr int GAMEPAD_EVENTS_MAX = GP2X_BUTTONS_MAX;

// Joystick 0 translated into the handheld's buttons. While translating, held is always
// the translation of buttons and axes, and the handheld button events given so far
// leave the pad holding exactly the buttons of held (other inputs may hold them too).
struct gamepad_record {
    bool translating;                    // joystick 0 is a controller in the standard layout
    std::uint32_t buttons;               // pad buttons down, bit n for button n
    std::int8_t axes[GAMEPAD_AXES_MAX];  // each axis pushed -1, 0 or +1, past its dead zone
    std::uint32_t held;                  // handheld buttons held, bit n for GP2X button n
};

extern gamepad_record gamepad;

// Before SDL_Init: asks the compatibility layer for its game-controller mode, which
// shows a controller in the standard layout, unless the player has set it either way;
// starts SDL 2's game-controller subsystem, without which the layer opens a controller
// that never reports a button or an axis; and where SDL 2's joystick 0 is no game
// controller, turns the mode off, so that the joystick shows with its own buttons.
void gamepad_sdl2_start();
// After SDL_Quit: stops that subsystem again.
void gamepad_sdl2_stop();
// Decides once, from what SDL reports about the opened joystick 0 (null: none),
// whether it is translated.
void gamepad_joystick_init(SDL_Joystick *joystick);
// Joystick 0 is a pad in the standard layout, translated, whatever SDL reports: a
// frontend's RetroPad, which the libretro core hands over in that layout.
void gamepad_standard_layout_use();
// The pad at rest and nothing held; whether it is translated stays as it was.
void gamepad_init_default();
// The handheld button that the layout's button, or one of its axes pushed one way,
// stands for: GP2X_BUTTONS_MAX where it does nothing (the guide, the right stick's
// click and sideways push).
std::uint8_t gamepad_button_handheld_get(std::uint8_t pad_button);
std::uint8_t gamepad_axis_handheld_get(std::uint8_t pad_axis, bool positive);
// The handheld buttons that a pad with these buttons and axes holds: what held is
// while translating.
std::uint32_t gamepad_held_compute(const gamepad_record &pad);
// Takes one of the pad's button or axis events and writes the handheld button events
// it gives into events_dst (room for GAMEPAD_EVENTS_MAX): releases first, then
// presses, each in button order. Returns their number; other events give none.
int gamepad_event_translate(const SDL_Event *event_ptr, SDL_Event *events_dst);
