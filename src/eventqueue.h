// eventqueue.h: the program's own queue of the input SDL delivers, which a burst cannot overflow.
#pragma once
#include <cstdint>

#include <SDL.h>

// SDL 1.2's queue holds 128 events and drops what arrives once it is full: in a burst
// (a fast stroke while the system is busy, a 1000 Hz mouse across a stall) that loses
// button and key releases, which leave the pen drawing or moving, and the quit. The
// filter that SDL calls for every event it delivers, before it tries its queue, takes
// the input events into this queue instead. While it has room, every event keeps its
// place; once it is full, what follows is kept in a summary until the queue has been
// emptied: the releases of keys and buttons (a later press of the same input cancels
// one), the pointer's last position, and the quit. The summary then follows the
// queue, releases first, so that a held pen stops before the pointer's jump to its
// last position. The stroke's path during the burst is lost; no release and no quit
// is. A joystick's axes and the window's activity are held states too (a stick
// pushed, the input focus): the summary keeps the last value of each axis and of each
// kind of activity. Events that the program itself posts bypass the filter and stay
// in SDL's queue, as do the kinds the program does nothing with.
constexpr int EVENT_QUEUE_CAPACITY = 256;
constexpr int EVENT_QUEUE_POINTER_BUTTONS_MAX = 256;  // the event's 8-bit button field
constexpr int EVENT_QUEUE_ACTIVITIES = 3;              // the bits of SDL_APPMOUSEFOCUS to SDL_APPACTIVE

struct event_queue_record {
    SDL_Event events[EVENT_QUEUE_CAPACITY];
    std::int32_t head;   // the oldest event's slot
    std::int32_t count;
    // Set when an event found the queue full; until the summary is taken, every later
    // event joins the summary, so that none overtakes the ones it follows.
    bool overflowed;
    bool key_released[SDLK_LAST];
    bool joybutton_released[256];
    bool pointer_button_released[EVENT_QUEUE_POINTER_BUTTONS_MAX];
    bool pointer_moved;
    SDL_Event pointer_motion;  // the last motion while overflowed
    bool axis_moved[256];      // the event's 8-bit axis field
    SDL_Event axis_motion[256];
    // The last event of each activity, in SDL's bit order: mouse focus, input focus,
    // the window shown.
    bool activity_changed[EVENT_QUEUE_ACTIVITIES];
    SDL_Event activity[EVENT_QUEUE_ACTIVITIES];
    bool quit;
    // Where the summary is being taken: the next key, joystick button and pointer
    // button to look at, in that order, then the axes, the motion, the activities and
    // the quit.
    std::int32_t summary_position;
};

extern event_queue_record event_queue;

// A key event's symbol, or -1 for one outside SDL 1.2's symbols 0..322, which no key of
// the program's has. The field is read as the 32-bit word it is: SDLKey only names
// values up to 511, so loading a larger symbol through the enumeration would be undefined.
std::int32_t event_key_symbol_get(const SDL_Event *event_ptr);

// Empties the queue and hands SDL the filter; start-up and every reset call it.
void event_queue_init();
// SDL's filter: 0 for the events it keeps, 1 for the kinds it leaves to SDL's queue.
int event_queue_filter(const SDL_Event *event_ptr);
// The oldest event, then the summary of an overflow; false when there is none.
bool event_queue_take(SDL_Event *event_dst);
