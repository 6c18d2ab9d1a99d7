// action.h: what a key or button does, as a callback stored in a record.
#pragma once
#include <cstdint>

#include <SDL.h>

// An action is what a key or button does. Subtypes derive from it and add their
// own fields; the callback receives the action it was stored in, and a subtype's
// callback treats it as a pointer to that subtype.
struct action;
using action_function = void (*)(action *action_ptr, const SDL_Event *event_ptr);

struct action {
    action_function function;
};

// Runs a function of no arguments when the event's trigger state is the stored one.
struct action_plain : action {
    void (*plain_function)();
    std::int32_t trigger_state;
};

// An event classified by its type.
enum : int {
    TRIGGER_STATE_PRESSED = 0,   // key, mouse button and joystick button down; quit
    TRIGGER_STATE_RELEASED = 1,  // key, mouse button and joystick button up
    TRIGGER_STATE_OTHER = 2,     // every other type
};

void action_init(action *action_ptr, action_function function);
// A null action, or one without a callback, does nothing.
void action_invoke(action *action_ptr, const SDL_Event *event_ptr);
int event_trigger_state(const SDL_Event *event_ptr);

void action_plain_init(action_plain *action_plain_ptr, void (*function)(), int trigger_state);
void action_plain_function(action *action_ptr, const SDL_Event *event_ptr);
