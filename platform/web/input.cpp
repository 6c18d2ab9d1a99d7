// input.cpp: the page's keys and pointer, posted between frames as the events SDL 1.2 would deliver.
#include <SDL.h>

#include "sdl12.h"
#include "web.h"

namespace {

// The queue's places that pointer motion leaves free, so that a burst of motion in one
// frame cannot crowd out a press or release: a lost release would leave a key or button
// held down.
constexpr int EVENTS_KEPT_FOR_PRESSES = 32;

}  // namespace

void web_key_post(int symbol, int down)
{
    SDL_Event event = {};
    event.key.type = down ? SDL_KEYDOWN : SDL_KEYUP;
    event.key.state = down ? SDL_PRESSED : SDL_RELEASED;
    event.key.keysym.sym = static_cast<SDLKey>(symbol);
    sdl12_event_deliver(&event);
}

void web_pointer_motion_post(int x, int y)
{
    if ((x == sdl12_pointer_x_get() && y == sdl12_pointer_y_get()) ||
        sdl12_events_count() >= SDL12_EVENTS_MAX - EVENTS_KEPT_FOR_PRESSES) {
        return;
    }
    sdl12_pointer_motion_post(static_cast<Uint16>(x), static_cast<Uint16>(y));
}

void web_pointer_button_post(int button, int down, int x, int y)
{
    // Each press and release moves the pointer there first, where the queue has room.
    if (button < 1 || button > 8) {
        return;
    }
    web_pointer_motion_post(x, y);
    sdl12_pointer_button_post(button, down != 0, static_cast<Uint16>(x), static_cast<Uint16>(y));
}
