// eventqueue.cpp: the program's own queue of the input SDL delivers, which a burst cannot overflow.
#include "eventqueue.h"

#include <cassert>
#include <cstring>

event_queue_record event_queue;

static_assert(sizeof event_queue.joybutton_released == 256, "every value of the event's 8-bit button field");
static_assert(sizeof event_queue.axis_moved == 256, "every value of the event's 8-bit axis field");
static_assert(SDL_APPMOUSEFOCUS == 1 && SDL_APPINPUTFOCUS == 2 && SDL_APPACTIVE == 4,
              "the activities are kept in SDL's bit order");

namespace {

constexpr std::int32_t SUMMARY_KEYS_END = SDLK_LAST;
constexpr std::int32_t SUMMARY_JOYBUTTONS_END = SUMMARY_KEYS_END + 256;
constexpr std::int32_t SUMMARY_POINTER_BUTTONS_END = SUMMARY_JOYBUTTONS_END + EVENT_QUEUE_POINTER_BUTTONS_MAX;

// The event, once the queue is full, as its mark in the summary.
void event_queue_summary_add(const SDL_Event *event_ptr)
{
    event_queue.overflowed = true;
    // A summary being taken looks at every mark again, the one added included.
    event_queue.summary_position = 0;
    const bool released = event_ptr->type == SDL_KEYUP || event_ptr->type == SDL_JOYBUTTONUP ||
                          event_ptr->type == SDL_MOUSEBUTTONUP;
    switch (event_ptr->type) {
    case SDL_KEYDOWN:
    case SDL_KEYUP: {
        // Keys outside the table do nothing, released or not.
        const std::int32_t symbol = event_key_symbol_get(event_ptr);
        if (symbol >= 0) {
            event_queue.key_released[symbol] = released;
        }
        break;
    }
    case SDL_JOYBUTTONDOWN:
    case SDL_JOYBUTTONUP:
        event_queue.joybutton_released[event_ptr->jbutton.button] = released;
        break;
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP:
        event_queue.pointer_button_released[event_ptr->button.button] = released;
        break;
    case SDL_MOUSEMOTION:
        event_queue.pointer_moved = true;
        event_queue.pointer_motion = *event_ptr;
        break;
    case SDL_JOYAXISMOTION:
        event_queue.axis_moved[event_ptr->jaxis.axis] = true;
        event_queue.axis_motion[event_ptr->jaxis.axis] = *event_ptr;
        break;
    case SDL_ACTIVEEVENT:
        // One event may tell of several activities: each keeps it as its last.
        for (int i = 0; i < EVENT_QUEUE_ACTIVITIES; ++i) {
            if (event_ptr->active.state & (1u << i)) {
                event_queue.activity_changed[i] = true;
                event_queue.activity[i] = *event_ptr;
                event_queue.activity[i].active.state = static_cast<std::uint8_t>(1u << i);
            }
        }
        break;
    default:
        event_queue.quit = true;
        break;
    }
}

// The release at summary position, built as SDL would have delivered it.
void event_queue_release_build(std::int32_t position, SDL_Event *event_dst)
{
    std::memset(event_dst, 0, sizeof *event_dst);
    if (position < SUMMARY_KEYS_END) {
        event_dst->key.type = SDL_KEYUP;
        event_dst->key.state = SDL_RELEASED;
        event_dst->key.keysym.sym = static_cast<SDLKey>(position);
    } else if (position < SUMMARY_JOYBUTTONS_END) {
        event_dst->jbutton.type = SDL_JOYBUTTONUP;
        event_dst->jbutton.state = SDL_RELEASED;
        event_dst->jbutton.button = static_cast<std::uint8_t>(position - SUMMARY_KEYS_END);
    } else {
        event_dst->button.type = SDL_MOUSEBUTTONUP;
        event_dst->button.state = SDL_RELEASED;
        event_dst->button.button = static_cast<std::uint8_t>(position - SUMMARY_JOYBUTTONS_END);
    }
}

bool *event_queue_release_flag_get(std::int32_t position)
{
    if (position < SUMMARY_KEYS_END) {
        return &event_queue.key_released[position];
    }
    if (position < SUMMARY_JOYBUTTONS_END) {
        return &event_queue.joybutton_released[position - SUMMARY_KEYS_END];
    }
    return &event_queue.pointer_button_released[position - SUMMARY_JOYBUTTONS_END];
}

// The summary's next entry, in its order; the summary is cleared when it runs out.
bool event_queue_summary_take(SDL_Event *event_dst)
{
    for (; event_queue.summary_position < SUMMARY_POINTER_BUTTONS_END; ++event_queue.summary_position) {
        bool *const released = event_queue_release_flag_get(event_queue.summary_position);
        if (*released) {
            *released = false;
            event_queue_release_build(event_queue.summary_position++, event_dst);
            return true;
        }
    }
    for (std::int32_t axis = 0; axis < 256; ++axis) {
        if (event_queue.axis_moved[axis]) {
            event_queue.axis_moved[axis] = false;
            *event_dst = event_queue.axis_motion[axis];
            return true;
        }
    }
    if (event_queue.pointer_moved) {
        event_queue.pointer_moved = false;
        *event_dst = event_queue.pointer_motion;
        return true;
    }
    for (std::int32_t i = 0; i < EVENT_QUEUE_ACTIVITIES; ++i) {
        if (event_queue.activity_changed[i]) {
            event_queue.activity_changed[i] = false;
            *event_dst = event_queue.activity[i];
            return true;
        }
    }
    if (event_queue.quit) {
        event_queue.quit = false;
        std::memset(event_dst, 0, sizeof *event_dst);
        event_dst->quit.type = SDL_QUIT;
        return true;
    }
    event_queue.overflowed = false;
    event_queue.summary_position = 0;
    return false;
}

}  // namespace

std::int32_t event_key_symbol_get(const SDL_Event *event_ptr)
{
    std::int32_t symbol = 0;
    static_assert(sizeof event_ptr->key.keysym.sym == sizeof symbol);
    std::memcpy(&symbol, &event_ptr->key.keysym.sym, sizeof symbol);
    return symbol >= 0 && symbol < SDLK_LAST ? symbol : -1;
}

void event_queue_init()
{
    std::memset(&event_queue, 0, sizeof event_queue);
    SDL_SetEventFilter(event_queue_filter);
}

int event_queue_filter(const SDL_Event *event_ptr)
{
    assert(event_ptr != 0);
    switch (event_ptr->type) {
    case SDL_KEYDOWN:
    case SDL_KEYUP:
    case SDL_MOUSEMOTION:
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP:
    case SDL_JOYBUTTONDOWN:
    case SDL_JOYBUTTONUP:
    case SDL_JOYAXISMOTION:
    case SDL_ACTIVEEVENT:
    case SDL_QUIT:
        break;
    default:
        // Exposure, resizing, hats, balls and the window manager's events: the program
        // does nothing with them, and losing them to a full queue loses nothing.
        return 1;
    }
    if (event_queue.overflowed || event_queue.count == EVENT_QUEUE_CAPACITY) {
        event_queue_summary_add(event_ptr);
        return 0;
    }
    event_queue.events[(event_queue.head + event_queue.count) % EVENT_QUEUE_CAPACITY] = *event_ptr;
    ++event_queue.count;
    return 0;
}

bool event_queue_take(SDL_Event *event_dst)
{
    assert(event_dst != 0);
    if (event_queue.count > 0) {
        *event_dst = event_queue.events[event_queue.head];
        event_queue.head = (event_queue.head + 1) % EVENT_QUEUE_CAPACITY;
        --event_queue.count;
        return true;
    }
    return event_queue.overflowed && event_queue_summary_take(event_dst);
}
