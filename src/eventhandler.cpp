// eventhandler.cpp: the binding tables and the per-frame dispatch of SDL events.
#include "eventhandler.h"

#include <cassert>
#include <cstdint>
#include <cstring>

#include "display.h"
#include "eventqueue.h"
#include "gamepad.h"
#include "gp2xbuttons.h"
#include "main.h"
#include "pen.h"

static_assert(SDLK_LAST == KEY_SYMBOLS_MAX, "the key table covers every SDL 1.2 key symbol");

action *map_key[KEY_SYMBOLS_MAX];
action *map_joybutton[JOYBUTTONS_MAX];
action *action_quit_ptr = &action_quit;
std::uint8_t joybutton_holders[JOYBUTTONS_MAX];

void eventhandler_init_default()
{
    event_queue_init();
    std::memset(joybutton_holders, 0, sizeof joybutton_holders);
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

void eventhandler_joybutton_dispatch(const SDL_Event *event_ptr, joybutton_source source)
{
    std::uint8_t &holders = joybutton_holders[event_ptr->jbutton.button];
    const bool held = holders != 0;
    if (event_ptr->type == SDL_JOYBUTTONDOWN) {
        holders |= source;
    } else {
        holders &= static_cast<std::uint8_t>(~source);
    }
    if (held != (holders != 0)) {
        action_invoke(map_joybutton[event_ptr->jbutton.button], event_ptr);
    }
}

void eventhandler_joybuttons_release()
{
    for (int button = 0; button < JOYBUTTONS_MAX; ++button) {
        if (joybutton_holders[button] != 0) {
            joybutton_holders[button] = 0;
            const SDL_Event released = joybutton_event_cons(static_cast<std::uint8_t>(button), false);
            action_invoke(map_joybutton[button], &released);
        }
    }
}

// Joystick 0's events: a translated controller's become the handheld's button events,
// a plain joystick's buttons are the handheld's own. While the window lacks the focus,
// SDL 2 passes on only releases and moves back towards rest, and everything the
// joystick held was let go at the loss: they change nothing.
static void joystick_event_dispatch(const SDL_Event *event_ptr)
{
    if (!screen_input_focus_flag) {
        return;
    }
    if (!gamepad.translating) {
        if (event_ptr->type != SDL_JOYAXISMOTION) {
            eventhandler_joybutton_dispatch(event_ptr, JOYBUTTON_SOURCE_JOYSTICK);
        }
        return;
    }
    SDL_Event events[GAMEPAD_EVENTS_MAX];
    const int count = gamepad_event_translate(event_ptr, events);
    for (int i = 0; i < count; ++i) {
        eventhandler_joybutton_dispatch(&events[i], JOYBUTTON_SOURCE_PAD);
    }
}

// SDL 2 releases the keys held when the window loses the focus, but not a joystick's
// buttons, whether it is a controller or not: every button still held is let go here,
// so that nothing held steers or draws on while the player is in another window.
static void focus_event_dispatch(const SDL_Event *event_ptr)
{
    if ((event_ptr->active.state & SDL_APPINPUTFOCUS) == 0) {
        return;
    }
    const bool focused = event_ptr->active.gain != 0;
    screen_input_focus_set(focused);
    if (!focused) {
        gamepad_init_default();
        eventhandler_joybuttons_release();
    }
}

static void eventhandler_event_dispatch(const SDL_Event *event_ptr)
{
    switch (event_ptr->type) {
    case SDL_KEYDOWN:
    case SDL_KEYUP: {
        const std::int32_t key_symbol = event_key_symbol_get(event_ptr);
        if (key_symbol >= 0) {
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
    case SDL_JOYAXISMOTION:
        joystick_event_dispatch(event_ptr);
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

// SDL's queue holds what bypasses the program's filter (events pushed onto it, and the
// kinds the program leaves to it), and is emptied before each event from the
// program's own. Polling pumps SDL's input into the program's queue.
void eventhandler_process_events()
{
    SDL_Event event;
    while (SDL_PollEvent(&event) || event_queue_take(&event)) {
        eventhandler_event_dispatch(&event);
    }
}
