// gp2xstick.cpp: the handheld's eight-way stick steering the pen.
#include "gp2xstick.h"

#include "display.h"
#include "eventhandler.h"
#include "gp2xbuttons.h"
#include "pen.h"

std::uint32_t stick_direction;
std::int32_t cursor_speed;
std::int32_t cursor_velocity_x;
std::int32_t cursor_velocity_y;

action stick_action_motion;
action *const stick_action_motion_ptr = &stick_action_motion;

namespace {

struct stick_direction_row {
    gp2x_button button;
    std::uint32_t bit;     // its bit in stick_direction
    std::int32_t dx, dy;   // velocity in units of cursor_speed; y grows downwards
};

// In priority order: straight beats diagonal, and up beats down beats left beats right.
constexpr stick_direction_row stick_directions[] = {
    {GP2X_BUTTON_UP, 1, 0, -1},
    {GP2X_BUTTON_DOWN, 2, 0, 1},
    {GP2X_BUTTON_LEFT, 4, -1, 0},
    {GP2X_BUTTON_RIGHT, 8, 1, 0},
    {GP2X_BUTTON_UP_LEFT, 16, -1, -1},
    {GP2X_BUTTON_UP_RIGHT, 32, 1, -1},
    {GP2X_BUTTON_DOWN_LEFT, 64, -1, 1},
    {GP2X_BUTTON_DOWN_RIGHT, 128, 1, 1},
};

static_assert(sizeof stick_directions / sizeof stick_directions[0] == 8);

constexpr std::int32_t CURSOR_SPEED_DEFAULT = 3;

}  // namespace

void stick_init_default()
{
    cursor_speed = CURSOR_SPEED_DEFAULT;
    stick_actions_init();
    stick_direction = 0;
    cursor_velocity_x = 0;
    cursor_velocity_y = 0;
    for (const stick_direction_row &row : stick_directions) {
        eventhandler_joybutton_map(row.button, stick_action_motion_ptr);
    }
}

void stick_actions_init()
{
    action_init(&stick_action_motion, stick_action_motion_function);
}

void stick_action_motion_function(action *, const SDL_Event *event_ptr)
{
    std::uint32_t bit = 0;
    for (const stick_direction_row &row : stick_directions) {
        if (row.button == event_ptr->jbutton.button) {
            bit = row.bit;
        }
    }
    switch (event_trigger_state(event_ptr)) {
    case TRIGGER_STATE_PRESSED:
        stick_direction |= bit;
        break;
    case TRIGGER_STATE_RELEASED:
        stick_direction &= ~bit;
        break;
    default:
        break;
    }
}

void stick_direction_refresh()
{
    stick_direction = 0;
    for (const stick_direction_row &row : stick_directions) {
        if (joybutton_holders[row.button] != 0) {
            stick_direction |= row.bit;
        }
    }
}

void stick_pen_move()
{
    // With no direction held the pointer is left alone, so the mouse steers freely.
    if (stick_direction == 0) {
        cursor_velocity_x = 0;
        cursor_velocity_y = 0;
        return;
    }
    for (const stick_direction_row &row : stick_directions) {
        if (stick_direction & row.bit) {
            cursor_velocity_x = row.dx * cursor_speed;
            cursor_velocity_y = row.dy * cursor_speed;
            break;
        }
    }
    pen_move(cursor_velocity_x, cursor_velocity_y);
    // The pointer follows the pen, so later pointer motion continues from here.
    screen_pointer_warp(static_cast<std::uint16_t>(pen.x), static_cast<std::uint16_t>(pen.y));
}
