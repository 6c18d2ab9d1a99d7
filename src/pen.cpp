// pen.cpp: the user's drawing tool, its actions and the stroke drawing.
#include "pen.h"

#include <algorithm>
#include <cassert>
#include <cmath>
#include <cstdlib>

#include "utils.h"

pen_record pen;

action pen_action_draw;
action_plain pen_action_size_increase;
action_plain pen_action_size_decrease;
action_plain pen_action_paint_element_cycle_forward;
action_plain pen_action_paint_element_cycle_backward;

action *const pen_action_draw_ptr = &pen_action_draw;
action *const pen_action_size_increase_ptr = &pen_action_size_increase;
action *const pen_action_size_decrease_ptr = &pen_action_size_decrease;
action *const pen_action_paint_element_cycle_forward_ptr = &pen_action_paint_element_cycle_forward;
action *const pen_action_paint_element_cycle_backward_ptr = &pen_action_paint_element_cycle_backward;

void pen_init_default()
{
    pen = {0, 0, 2, element_wall_ptr, 0};
    pen_actions_init();
}

void pen_actions_init()
{
    action_init(&pen_action_draw, pen_action_draw_function);
    action_plain_init(&pen_action_size_increase, pen_radius_double, TRIGGER_STATE_PRESSED);
    action_plain_init(&pen_action_size_decrease, pen_radius_halve, TRIGGER_STATE_PRESSED);
    action_plain_init(&pen_action_paint_element_cycle_forward, pen_paint_element_cycle_forward,
                      TRIGGER_STATE_PRESSED);
    action_plain_init(&pen_action_paint_element_cycle_backward, pen_paint_element_cycle_backward,
                      TRIGGER_STATE_PRESSED);
}

// The cap is 120, not 128: radii that are not powers of two arise once it is hit.
void pen_radius_double()
{
    pen.radius = std::min(pen.radius * 2, PEN_RADIUS_MAX);
}

void pen_radius_halve()
{
    pen.radius = std::max(pen.radius / 2, PEN_RADIUS_MIN);
}

void pen_paint_element_set(const element *paint_element_ptr)
{
    assert(paint_element_ptr != 0);
    pen.paint_element = paint_element_ptr;
}

// The cycle includes nothing, so the pen can erase.
void pen_paint_element_cycle_forward()
{
    if (pen.paint_element == sandbox_element_last()) {
        pen_paint_element_set(sandbox_element_first());
    } else {
        pen_paint_element_set(sandbox_element_next(pen.paint_element));
    }
}

void pen_paint_element_cycle_backward()
{
    if (pen.paint_element == sandbox_element_first()) {
        pen_paint_element_set(sandbox_element_last());
    } else {
        pen_paint_element_set(sandbox_element_prev(pen.paint_element));
    }
}

void pen_draw_flag_set(std::uint8_t flag)
{
    pen.draw_flag = flag;
}

void pen_action_draw_function(action *, const SDL_Event *event_ptr)
{
    switch (event_trigger_state(event_ptr)) {
    case TRIGGER_STATE_PRESSED:
        pen_draw_flag_set(1);
        break;
    case TRIGGER_STATE_RELEASED:
        pen_draw_flag_set(0);
        break;
    default:
        break;
    }
}

void draw_particles(int x, int y, int radius, const element *element_ptr)
{
    const int left = std::max(0, x - radius);
    const int right = std::min(x + radius, FIELD_WIDTH - 1);
    const int top = std::max(0, y - radius);
    const int bottom = std::min(y + radius, FIELD_HEIGHT - 1);
    for (int column = left; column <= right; ++column) {
        for (int row = top; row <= bottom; ++row) {
            const int dx = column - x;
            const int dy = row - y;
            if (dx * dx + dy * dy <= radius * radius) {
                sandbox_particle_init(column, row, element_ptr);
            }
        }
    }
}

// The walk runs from the end point (t = 0) towards the start point in single-precision
// steps of 1/n; it reaches the start point only when the summed steps fall short of 1.
void draw_line(int x0, int y0, int x1, int y1)
{
    if (x0 == x1 && y0 == y1) {
        draw_particles(x0, y0, pen.radius, pen.paint_element);
        return;
    }
    const int n = std::max(std::abs(x1 - x0), std::abs(y1 - y0));
    const float step = 1.0f / static_cast<float>(n);
    float t = 0.0f;
    do {
        const float u = 1.0f - t;
        const int cx = static_cast<int>(lrintf(static_cast<float>(x0) * t + static_cast<float>(x1) * u));
        const int cy = static_cast<int>(lrintf(static_cast<float>(y0) * t + static_cast<float>(y1) * u));
        draw_particles(cx, cy, pen.radius, pen.paint_element);
        t += step;
    } while (t < 1.0f);
}

static void pen_position_set(int x, int y)
{
    pen.x = clip_to_interval(0, FIELD_WIDTH - 1, x);
    pen.y = clip_to_interval(0, FIELD_HEIGHT - 1, y);
}

void pen_warp(int x, int y)
{
    if (pen.draw_flag) {
        draw_line(pen.x, pen.y, x, y);
    }
    pen_position_set(x, y);
}

void pen_move(int dx, int dy)
{
    pen_warp(pen.x + dx, pen.y + dy);
}

void pen_draw()
{
    pen_warp(pen.x, pen.y);
}
