// eventhandler.cpp: the binding tables and the per-frame dispatch of SDL events.
#include "eventhandler.h"

#include <cassert>
#include <cstdint>
#include <cstring>

#include "display.h"
#include "eventqueue.h"
#include "gamepad.h"
#include "main.h"
#include "pen.h"

static_assert(SDLK_LAST == KEY_SYMBOLS_MAX, "the key table covers every SDL 1.2 key symbol");

action *map_key[KEY_SYMBOLS_MAX];
action *map_joybutton[JOYBUTTONS_MAX];
action *action_quit_ptr = &action_quit;

void eventhandler_init_default()
{
    event_queue_init();
}

void eventhandler_quit_map(action *action_ptr)
{
    action_quit_ptr = action_ptr;
}

void eventhandler_key_map(int key_symbol, action *action_ptr)
{
    map_key[key_symbol] = action_ptr;
}

void eventhandler_joybutton_map(int button, action *action_ptr)
{
    map_joybutton[button] = action_ptr;
}

void eventhandler_key_map_load(const eventhandler_map_entry *map, int count)
{
    assert(map != 0);
    for (int i = 0; i < count; ++i) {
        map_key[map[i].code] = map[i].action_ptr;
    }
}

void eventhandler_joybutton_map_load(const eventhandler_map_entry *map, int count)
{
    assert(map != 0);
    for (int i = 0; i < count; ++i) {
        map_joybutton[map[i].code] = map[i].action_ptr;
    }
}

void eventhandler_joybutton_dispatch(const SDL_Event *event_ptr)
{
    action_invoke(map_joybutton[event_ptr->jbutton.button], event_ptr);
}

static void joybutton_events_dispatch(const SDL_Event *events, int count)
{
    for (int i = 0; i < count; ++i) {
        eventhandler_joybutton_dispatch(&events[i]);
    }
}

// A translated controller's events become the handheld's button events. While the
// window lacks the focus, SDL 2 passes on only the pad's releases and moves back
// towards rest, and the pad is at rest here since the loss: they change nothing.
static void gamepad_event_dispatch(const SDL_Event *event_ptr)
{
    if (!screen_input_focus_flag) {
        return;
    }
    SDL_Event events[GAMEPAD_EVENTS_MAX];
    joybutton_events_dispatch(events, gamepad_event_translate(event_ptr, events));
}

// SDL 2 releases the keys held when the window loses the focus, but not a
// joystick's buttons: the pad's are released here, so that nothing it held acts on.
static void focus_event_dispatch(const SDL_Event *event_ptr)
{
    if ((event_ptr->active.state & SDL_APPINPUTFOCUS) == 0) {
        return;
    }
    const bool focused = event_ptr->active.gain != 0;
    screen_input_focus_set(focused);
    if (!focused && gamepad.translating) {
        SDL_Event events[GAMEPAD_EVENTS_MAX];
        joybutton_events_dispatch(events, gamepad_release(events));
    }
}

static void eventhandler_event_dispatch(const SDL_Event *event_ptr)
{
    switch (event_ptr->type) {
    case SDL_KEYDOWN:
    case SDL_KEYUP: {
        // SDL 1.2 delivers only symbols 0..322; anything else is no key of ours. The
        // field is read as the 32-bit word it is: SDLKey only names values up to 511,
        // so loading a larger symbol through the enumeration would be undefined.
        std::int32_t key_symbol = 0;
        static_assert(sizeof event_ptr->key.keysym.sym == sizeof key_symbol);
        std::memcpy(&key_symbol, &event_ptr->key.keysym.sym, sizeof key_symbol);
        if (key_symbol >= 0 && key_symbol < KEY_SYMBOLS_MAX) {
            action_invoke(map_key[key_symbol], event_ptr);
        }
        break;
    }
    case SDL_MOUSEMOTION:
        pen_warp(event_ptr->motion.x, event_ptr->motion.y);
        break;
    case SDL_MOUSEBUTTONDOWN:
        pen_draw_flag_set(1);
        break;
    case SDL_MOUSEBUTTONUP:
        pen_draw_flag_set(0);
        break;
    case SDL_JOYBUTTONDOWN:
    case SDL_JOYBUTTONUP:
        if (gamepad.translating) {
            gamepad_event_dispatch(event_ptr);
        } else {
            eventhandler_joybutton_dispatch(event_ptr);
        }
        break;
    case SDL_JOYAXISMOTION:
        if (gamepad.translating) {
            gamepad_event_dispatch(event_ptr);
        }
        break;
    case SDL_ACTIVEEVENT:
        focus_event_dispatch(event_ptr);
        break;
    case SDL_QUIT:
        action_invoke(action_quit_ptr, event_ptr);
        break;
    default:
        break;
    }
}

// SDL's queue holds what the program posts, such as the button a key stands for, and
// is emptied before each event from the program's own: a posted event is dispatched
// right after the one that posted it, and SDL's queue never holds more than one
// event's posts. Polling pumps SDL's input into the program's queue.
void eventhandler_process_events()
{
    SDL_Event event;
    while (SDL_PollEvent(&event) || event_queue_take(&event)) {
        eventhandler_event_dispatch(&event);
    }
}
