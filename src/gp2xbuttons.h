// gp2xbuttons.h: the handheld's stick and buttons, as the numbers of joystick 0's buttons.
#pragma once
#include <cstdint>

#include <SDL.h>

// Each diagonal of the stick is a button of its own. Every input that stands in for the
// handheld (the desktop's keys, a game controller, a frontend's pad) is turned into
// these numbers, which the binding table maps to actions.
enum gp2x_button : std::uint8_t {
    GP2X_BUTTON_UP,
    GP2X_BUTTON_UP_LEFT,
    GP2X_BUTTON_LEFT,
    GP2X_BUTTON_DOWN_LEFT,
    GP2X_BUTTON_DOWN,
    GP2X_BUTTON_DOWN_RIGHT,
    GP2X_BUTTON_RIGHT,
    GP2X_BUTTON_UP_RIGHT,
    GP2X_BUTTON_START,
    GP2X_BUTTON_SELECT,
    GP2X_BUTTON_L,
    GP2X_BUTTON_R,
    GP2X_BUTTON_A,
    GP2X_BUTTON_B,
    GP2X_BUTTON_X,
    GP2X_BUTTON_Y,
    GP2X_BUTTON_VOLUME_UP,
    GP2X_BUTTON_VOLUME_DOWN,
    GP2X_BUTTON_CLICK,
};

constexpr int GP2X_BUTTONS_MAX = 19;
static_assert(GP2X_BUTTON_CLICK + 1 == GP2X_BUTTONS_MAX);

// A handheld button event as SDL 1.2 delivers one: joystick 0, the button, its state.
SDL_Event joybutton_event_cons(std::uint8_t button, bool pressed);
