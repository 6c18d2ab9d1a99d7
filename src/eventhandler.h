// eventhandler.h: the binding tables and the per-frame dispatch of SDL events.
#pragma once
#include <cstdint>

#include "action.h"

constexpr int KEY_SYMBOLS_MAX = 323;    // the SDL 1.2 key symbols, 0..322
constexpr int JOYBUTTONS_MAX = 256;     // the whole range of the event's 8-bit button field

// One binding of a table load; a null action unbinds the code.
struct eventhandler_map_entry {
    std::uint16_t code;
    action *action_ptr;
};

// A null entry is an unbound key or button.
extern action *map_key[KEY_SYMBOLS_MAX];
extern action *map_joybutton[JOYBUTTONS_MAX];
// What the quit event invokes; it designates the quit action from load on.
extern action *action_quit_ptr;

void eventhandler_init_default();
void eventhandler_quit_map(action *action_ptr);
// The caller keeps codes below the table's size.
void eventhandler_key_map(int key_symbol, action *action_ptr);
void eventhandler_joybutton_map(int button, action *action_ptr);
// Entries apply in array order: a later entry for the same code wins.
void eventhandler_key_map_load(const eventhandler_map_entry *map, int count);
void eventhandler_joybutton_map_load(const eventhandler_map_entry *map, int count);

// Invokes the binding of a handheld button event's button.
void eventhandler_joybutton_dispatch(const SDL_Event *event_ptr);
// Dispatches every pending event, those posted while dispatching included.
void eventhandler_process_events();
