// pen.h: the user's drawing tool, its actions and the stroke drawing.
#pragma once
#include <cstdint>

#include "action.h"
#include "sandbox.h"

constexpr std::int32_t PEN_RADIUS_MAX = 120;
constexpr std::int32_t PEN_RADIUS_MIN = 1;

struct pen_record {
    std::int32_t x;                 // field column, 0..319
    std::int32_t y;                 // field row, 0..239
    std::int32_t radius;            // 1..120
    const element *paint_element;
    std::uint8_t draw_flag;         // 1 while drawing
};

extern pen_record pen;

extern action pen_action_draw;
extern action_plain pen_action_size_increase;
extern action_plain pen_action_size_decrease;
extern action_plain pen_action_paint_element_cycle_forward;
extern action_plain pen_action_paint_element_cycle_backward;

extern action *const pen_action_draw_ptr;
extern action *const pen_action_size_increase_ptr;
extern action *const pen_action_size_decrease_ptr;
extern action *const pen_action_paint_element_cycle_forward_ptr;
extern action *const pen_action_paint_element_cycle_backward_ptr;

void pen_init_default();
void pen_actions_init();
void pen_radius_double();
void pen_radius_halve();
void pen_paint_element_set(const element *paint_element_ptr);
void pen_paint_element_cycle_forward();
void pen_paint_element_cycle_backward();
void pen_draw_flag_set(std::uint8_t flag);
void pen_action_draw_function(action *action_ptr, const SDL_Event *event_ptr);

// Each strokes towards the unclipped target while drawing, then clips the pen's position.
void pen_warp(int x, int y);
void pen_move(int dx, int dy);
void pen_draw();

// Discs of the pen's radius and paint element along the segment, from (x1, y1)
// towards (x0, y0); each cell that any of them covers is written once.
void draw_line(int x0, int y0, int x1, int y1);
// One disc, the cells within radius (0..PEN_RADIUS_MAX) of the centre inside the field.
void draw_particles(int x, int y, int radius, const element *element_ptr);
