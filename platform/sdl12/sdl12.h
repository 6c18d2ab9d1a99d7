// sdl12.h: what a platform calls of the SDL 1.2 stand-in, beyond SDL's own calls.
#pragma once

#include <SDL.h>

// SDL 1.2's own queue: 128 events in a ring.
constexpr int SDL12_EVENTS_MAX = 128;

// An event of the host's input, offered to the program's filter first, as SDL 1.2 does
// with what it gathers; queued where the filter leaves it to SDL. False when the queue
// is full and the event is lost.
bool sdl12_event_deliver(SDL_Event *event);
// The events waiting in SDL's own queue.
int sdl12_events_count();
// The pointer moved to (x, y): a motion with the held buttons and the move from the
// pointer's last place, delivered.
void sdl12_pointer_motion_post(Uint16 x, Uint16 y);
// A pointer button (1 left, 2 middle, 3 right; others up to 8) pressed or released at
// (x, y), delivered, with the held buttons updated; a host that moves the pointer there
// first posts that motion before. Other button numbers do nothing.
void sdl12_pointer_button_post(int button, bool down, Uint16 x, Uint16 y);
// Where the pointer is, as the motions so far have put it.
Uint16 sdl12_pointer_x_get();
Uint16 sdl12_pointer_y_get();
