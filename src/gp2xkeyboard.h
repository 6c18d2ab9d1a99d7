// gp2xkeyboard.h: nineteen desktop keys standing in for the handheld's buttons.
#pragma once
#include <cstdint>

#include "action.h"
#include "gp2xbuttons.h"

// Presses and releases one joystick button as its key goes down and up.
struct gp2x_keyboard_action : action {
    std::uint8_t button;  // GP2X button number
};

extern gp2x_keyboard_action map_action[GP2X_BUTTONS_MAX];

void gp2x_keyboard_init_default();
void gp2x_keyboard_action_init(gp2x_keyboard_action *action_ptr, std::uint8_t button);
void gp2x_keyboard_action_function(action *action_ptr, const SDL_Event *event_ptr);
