// gp2xkeyboard.h: nineteen desktop keys standing in for the handheld's buttons.
#pragma once
#include <cstdint>

#include "action.h"

// The handheld's stick and buttons, as the numbers of joystick 0's buttons; each
// diagonal of the stick is a button of its own.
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

// Presses and releases one joystick button as its key goes down and up.
struct gp2x_keyboard_action : action {
    std::uint8_t button;  // GP2X button number
};

extern gp2x_keyboard_action map_action[GP2X_BUTTONS_MAX];

void gp2x_keyboard_init_default();
void gp2x_keyboard_action_init(gp2x_keyboard_action *action_ptr, std::uint8_t button);
void gp2x_keyboard_action_function(action *action_ptr, const SDL_Event *event_ptr);
