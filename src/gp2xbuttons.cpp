// gp2xbuttons.cpp: the handheld's stick and buttons, as the numbers of joystick 0's buttons.
#include "gp2xbuttons.h"

SDL_Event joybutton_event_cons(std::uint8_t button, bool pressed)
{
    SDL_Event event = {};
    event.jbutton.type = pressed ? SDL_JOYBUTTONDOWN : SDL_JOYBUTTONUP;
    event.jbutton.which = 0;
    event.jbutton.button = button;
    event.jbutton.state = pressed ? SDL_PRESSED : SDL_RELEASED;
    return event;
}
