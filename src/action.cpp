// action.cpp: action records, the trigger-state classification and the plain-function action.
#include "action.h"

#include <cassert>

// The masks hold one bit per event type, so a header that numbered its events differently would
// misfile them without any error; this stops the build instead.
static_assert(SDL_KEYDOWN == 2 && SDL_KEYUP == 3 && SDL_MOUSEMOTION == 4 && SDL_MOUSEBUTTONDOWN == 5 &&
                  SDL_MOUSEBUTTONUP == 6 && SDL_JOYBUTTONDOWN == 10 && SDL_JOYBUTTONUP == 11 && SDL_QUIT == 12,
              "the trigger-state masks below are built on the SDL 1.2 event numbers");

// Event types as bit positions: 2 key down, 5 mouse button down, 10 joystick button
// down and 12 quit press; 3 key up, 6 mouse button up and 11 joystick button up release.
constexpr std::uint32_t TRIGGER_PRESSED_TYPES = 0x1424u;
constexpr std::uint32_t TRIGGER_RELEASED_TYPES = 0x848u;

void action_init(action *action_ptr, action_function function)
{
    assert(action_ptr != 0);
    assert(function != 0);
    action_ptr->function = function;
}

void action_invoke(action *action_ptr, const SDL_Event *event_ptr)
{
    if (action_ptr == nullptr || action_ptr->function == nullptr) {
        return;
    }
    action_ptr->function(action_ptr, event_ptr);
}

int event_trigger_state(const SDL_Event *event_ptr)
{
    assert(event_ptr != 0);
    const std::uint8_t type = event_ptr->type;
    // The type can be as high as 255, and shifting a 32-bit one by 32 or more is undefined. No
    // mask has a bit above 12, SDL_QUIT, so leaving early loses nothing.
    if (type > SDL_QUIT) {
        return TRIGGER_STATE_OTHER;
    }
    // Mouse button up is type 6, giving 0x40: absent from 0x1424, present in 0x848, so released.
    // Motion, type 4, gives 0x10, is in neither and falls through to other.
    const std::uint32_t type_bit = 1u << type;
    if (type_bit & TRIGGER_PRESSED_TYPES) {
        return TRIGGER_STATE_PRESSED;
    }
    if (type_bit & TRIGGER_RELEASED_TYPES) {
        return TRIGGER_STATE_RELEASED;
    }
    return TRIGGER_STATE_OTHER;
}

// Installs action_plain_function as the base callback, so action_invoke reaches the stored
// function through it.
void action_plain_init(action_plain *action_plain_ptr, void (*function)(), int trigger_state)
{
    assert(action_plain_ptr != 0);
    assert(function != 0);
    action_plain_ptr->function = action_plain_function;
    action_plain_ptr->plain_function = function;
    action_plain_ptr->trigger_state = trigger_state;
}

void action_plain_function(action *action_ptr, const SDL_Event *event_ptr)
{
    // Valid only for a record that really is an action_plain; a null pointer stays null through
    // the cast.
    auto *const plain = static_cast<action_plain *>(action_ptr);
    if (plain == nullptr || plain->plain_function == nullptr) {
        return;
    }
    // The event must not be null, though the action may be.
    if (event_trigger_state(event_ptr) == plain->trigger_state) {
        plain->plain_function();
    }
}
