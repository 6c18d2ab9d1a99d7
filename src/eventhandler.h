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

// The inputs that can hold a handheld button, one bit each. A button is held while any
// of them holds it: holding the pad's B and tapping "d" leaves the pen drawing.
enum joybutton_source : std::uint8_t {
    JOYBUTTON_SOURCE_KEY = 1,       // the key that stands for it (gp2xkeyboard)
    JOYBUTTON_SOURCE_JOYSTICK = 2,  // joystick 0's own button, where it is not translated
    JOYBUTTON_SOURCE_PAD = 4,       // a translated controller's buttons and axes (gamepad)
};

// For each button number, the sources that hold it now.
extern std::uint8_t joybutton_holders[JOYBUTTONS_MAX];

// A press or release of a handheld button event's button by one source. The binding
// hears the press of the first source to hold the button and the release of the last
// one to let go; the presses and releases between them, and a release of a button the
// source does not hold, go no further.
void eventhandler_joybutton_dispatch(const SDL_Event *event_ptr, joybutton_source source);
// Lets go of every held button, whatever holds it, in button order.
void eventhandler_joybuttons_release();
// Dispatches every pending event, those posted while dispatching included.
void eventhandler_process_events();
