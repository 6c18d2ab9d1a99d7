// gp2xstick.h: the handheld's eight-way stick steering the pen.
#pragma once
#include <cstdint>

#include "action.h"

extern std::uint32_t stick_direction;   // one bit per held direction button
extern std::int32_t cursor_speed;       // cells per frame along each axis
extern std::int32_t cursor_velocity_x;  // the offset applied by the last stick step
extern std::int32_t cursor_velocity_y;

extern action stick_action_motion;
extern action *const stick_action_motion_ptr;

void stick_init_default();
void stick_actions_init();
void stick_action_motion_function(action *action_ptr, const SDL_Event *event_ptr);
// The held direction made again from the handheld buttons the inputs hold (a restored
// snapshot's): a direction's bit is set exactly while its button is held.
void stick_direction_refresh();
// Moves the pen by the held direction of highest priority, once per frame.
void stick_pen_move();
