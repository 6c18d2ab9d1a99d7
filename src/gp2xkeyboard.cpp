// gp2xkeyboard.cpp: nineteen desktop keys standing in for the handheld's buttons.
#include "gp2xkeyboard.h"

#include <cassert>

#include "eventhandler.h"

gp2x_keyboard_action map_action[GP2X_BUTTONS_MAX];

namespace {

// Entry i is the key of GP2X button i. L is "e" and R is "q".
constexpr SDLKey gp2x_keys[GP2X_BUTTONS_MAX] = {
    /*  0 up          */ SDLK_KP8,
    /*  1 up-left     */ SDLK_KP7,
    /*  2 left        */ SDLK_KP4,
    /*  3 down-left   */ SDLK_KP1,
    /*  4 down        */ SDLK_KP2,
    /*  5 down-right  */ SDLK_KP3,
    /*  6 right       */ SDLK_KP6,
    /*  7 up-right    */ SDLK_KP9,
    /*  8 start       */ SDLK_RETURN,
    /*  9 select      */ SDLK_SPACE,
    /* 10 L           */ SDLK_e,
    /* 11 R           */ SDLK_q,
    /* 12 A           */ SDLK_a,
    /* 13 B           */ SDLK_d,
    /* 14 X           */ SDLK_w,
    /* 15 Y           */ SDLK_s,
    /* 16 volume up   */ SDLK_KP_PLUS,
    /* 17 volume down */ SDLK_KP_MINUS,
    /* 18 stick click */ SDLK_KP5,
};

static_assert(SDLK_KP8 == 264 && SDLK_KP1 == 257 && SDLK_KP5 == 261 && SDLK_RETURN == 13 && SDLK_SPACE == 32 &&
                  SDLK_e == 101 && SDLK_q == 113 && SDLK_KP_PLUS == 270 && SDLK_KP_MINUS == 269,
              "the keys are SDL 1.2 key symbols");

}  // namespace

void gp2x_keyboard_init_default()
{
    for (int i = 0; i < GP2X_BUTTONS_MAX; ++i) {
        gp2x_keyboard_action_init(&map_action[i], static_cast<std::uint8_t>(i));
        eventhandler_key_map(gp2x_keys[i], &map_action[i]);
    }
}

void gp2x_keyboard_action_init(gp2x_keyboard_action *action_ptr, std::uint8_t button)
{
    assert(action_ptr != 0);
    action_init(action_ptr, gp2x_keyboard_action_function);
    action_ptr->button = button;
}

// The key's button goes to its binding at once, in the same dispatch as the key, and
// as one of the inputs that can hold it. A posted joystick event, dispatched later,
// could not be told from joystick 0's own button of that number, nor from a
// controller's, and a full queue would lose it: the button could not stay held while
// the pad holds it too, nor be let go once the last of them does.
void gp2x_keyboard_action_function(action *action_ptr, const SDL_Event *event_ptr)
{
    assert(action_ptr != 0);
    assert(event_ptr != 0);
    const int trigger_state = event_trigger_state(event_ptr);
    if (trigger_state == TRIGGER_STATE_OTHER) {
        return;
    }
    const SDL_Event button_event = joybutton_event_cons(static_cast<gp2x_keyboard_action *>(action_ptr)->button,
                                                        trigger_state == TRIGGER_STATE_PRESSED);
    eventhandler_joybutton_dispatch(&button_event, JOYBUTTON_SOURCE_KEY);
}
