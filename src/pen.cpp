// pen.cpp: the user's drawing tool, its actions and the stroke drawing.
#include "pen.h"

#include <algorithm>
#include <cassert>
#include <cmath>
#include <cstdlib>
#include <iterator>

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

namespace {

constexpr std::int32_t STROKE_ROW_WORDS = (FIELD_WIDTH + 63) / 64;
// Farther out than the end of any disc's span: the ends of a row without a span yet,
// and of a split row, whose span must take in every span after it.
constexpr std::int32_t STROKE_SPAN_FAR = 1 << 30;

// What the discs of one stroke cover, gathered row by row before anything is
// written, so that each covered cell is written once however many discs overlap it.
// Every write of a stroke puts the same fresh particle into its cell and marks the
// cell's sector, so what the stroke leaves is made by the cells written, not by how
// often or in which order. A disc covers (cx + dx, cy + dy) for
// |dx| <= half_widths[|dy|], which is dx * dx + dy * dy <= radius * radius at
// integers. The centres of a stroke step by at most one cell each way, so the discs
// that reach a row overlap or touch there, and their cover of the row is one span:
// the spans are kept unclipped and clipped to the field when written. Only where
// single precision skips a cell or steps back (coordinates far outside the field)
// can a row's cover have a gap; such a row is split, and a second walk of the
// centres gathers its columns as bits.
struct pen_stroke_record {
    std::int32_t radius;
    std::int16_t half_widths[PEN_RADIUS_MAX + 1];
    std::int32_t row_first;                 // the rows reached so far; none while row_first > row_last
    std::int32_t row_last;
    std::int32_t left[FIELD_HEIGHT];        // a row's span, both ends included; none while right < left
    std::int32_t right[FIELD_HEIGHT];
    bool split_flag;                        // some row is split
    bool split[FIELD_HEIGHT];               // the row's cover is its mask; its span then spans everything
    std::uint64_t mask[FIELD_HEIGHT][STROKE_ROW_WORDS];  // bit x % 64 of word x / 64: column x
};

// Not on the stack: the browser build's stack is small.
pen_stroke_record pen_stroke;

using pen_centre_function = void (*)(std::int32_t x, std::int32_t y);

// The walk runs from the end point (t = 0) towards the start point in single-precision
// steps of 1/n; it reaches the start point only when the summed steps fall short of 1.
void pen_line_walk(int x0, int y0, int x1, int y1, pen_centre_function centre_function)
{
    if (x0 == x1 && y0 == y1) {
        centre_function(x0, y0);
        return;
    }
    const int n = std::max(std::abs(x1 - x0), std::abs(y1 - y0));
    const float step = 1.0f / static_cast<float>(n);
    float t = 0.0f;
    do {
        const float u = 1.0f - t;
        const int cx = static_cast<int>(lrintf(static_cast<float>(x0) * t + static_cast<float>(x1) * u));
        const int cy = static_cast<int>(lrintf(static_cast<float>(y0) * t + static_cast<float>(y1) * u));
        centre_function(cx, cy);
        t += step;
    } while (t < 1.0f);
}

void pen_stroke_begin(std::int32_t radius)
{
    assert(radius <= PEN_RADIUS_MAX);
    pen_stroke.radius = radius;
    std::int32_t half_width = radius;
    for (std::int32_t dy = 0; dy <= radius; ++dy) {
        while (half_width * half_width + dy * dy > radius * radius) {
            --half_width;
        }
        pen_stroke.half_widths[dy] = static_cast<std::int16_t>(half_width);
    }
    pen_stroke.row_first = FIELD_HEIGHT;
    pen_stroke.row_last = -1;
    pen_stroke.split_flag = false;
}

void pen_stroke_row_clear(std::int32_t y)
{
    pen_stroke.left[y] = STROKE_SPAN_FAR;
    pen_stroke.right[y] = -STROKE_SPAN_FAR;
    pen_stroke.split[y] = false;
}

// Rows are cleared as the stroke first reaches them, so that a short stroke costs
// only its own rows; the rows reached stay one run, gaps included.
void pen_stroke_rows_reach(std::int32_t top, std::int32_t bottom)
{
    if (pen_stroke.row_first > pen_stroke.row_last) {
        pen_stroke.row_first = top;
        pen_stroke.row_last = top - 1;
    }
    for (std::int32_t y = top; y < pen_stroke.row_first; ++y) {
        pen_stroke_row_clear(y);
    }
    for (std::int32_t y = pen_stroke.row_last + 1; y <= bottom; ++y) {
        pen_stroke_row_clear(y);
    }
    pen_stroke.row_first = std::min(pen_stroke.row_first, top);
    pen_stroke.row_last = std::max(pen_stroke.row_last, bottom);
}

// A span that neither overlaps nor touches the row's span: the row's first, or a gap.
// Out of line, so that the common merge keeps its loop to itself.
__attribute__((noinline)) void pen_stroke_span_apart_add(std::int32_t y, std::int32_t left, std::int32_t right)
{
    if (pen_stroke.right[y] < pen_stroke.left[y]) {
        pen_stroke.left[y] = left;
        pen_stroke.right[y] = right;
        return;
    }
    pen_stroke.split_flag = true;
    pen_stroke.split[y] = true;
    pen_stroke.left[y] = -STROKE_SPAN_FAR;
    pen_stroke.right[y] = STROKE_SPAN_FAR;
    std::fill(std::begin(pen_stroke.mask[y]), std::end(pen_stroke.mask[y]), 0);
}

// The rows of a disc inside the field, or none (top > bottom) for a disc wholly beside it.
void pen_stroke_disc_rows_get(std::int32_t x, std::int32_t y, std::int32_t *top_dst, std::int32_t *bottom_dst)
{
    const std::int32_t radius = pen_stroke.radius;
    *top_dst = std::max(0, y - radius);
    *bottom_dst = std::min(y + radius, FIELD_HEIGHT - 1);
    if (x + radius < 0 || x - radius > FIELD_WIDTH - 1) {
        *bottom_dst = *top_dst - 1;
    }
}

void pen_stroke_disc_add(std::int32_t x, std::int32_t y)
{
    std::int32_t top;
    std::int32_t bottom;
    pen_stroke_disc_rows_get(x, y, &top, &bottom);
    if (top > bottom) {
        return;
    }
    pen_stroke_rows_reach(top, bottom);
    for (std::int32_t row = top; row <= bottom; ++row) {
        const std::int32_t half_width = pen_stroke.half_widths[std::abs(row - y)];
        const std::int32_t left = x - half_width;
        const std::int32_t right = x + half_width;
        const std::int32_t row_left = pen_stroke.left[row];
        const std::int32_t row_right = pen_stroke.right[row];
        if (left > row_right + 1 || right < row_left - 1) {
            pen_stroke_span_apart_add(row, left, right);
            continue;
        }
        pen_stroke.left[row] = std::min(row_left, left);
        pen_stroke.right[row] = std::max(row_right, right);
    }
}

// The second walk, for the split rows alone.
void pen_stroke_disc_mask_add(std::int32_t x, std::int32_t y)
{
    std::int32_t top;
    std::int32_t bottom;
    pen_stroke_disc_rows_get(x, y, &top, &bottom);
    for (std::int32_t row = top; row <= bottom; ++row) {
        const std::int32_t half_width = pen_stroke.half_widths[std::abs(row - y)];
        const std::int32_t left = std::max(0, x - half_width);
        const std::int32_t right = std::min(x + half_width, FIELD_WIDTH - 1);
        if (!pen_stroke.split[row] || left > right) {
            continue;
        }
        for (std::int32_t word = left / 64; word <= right / 64; ++word) {
            const std::int32_t low = std::max(left, word * 64) - word * 64;
            const std::int32_t high = std::min(right, word * 64 + 63) - word * 64;
            pen_stroke.mask[row][word] |= (~std::uint64_t{0} >> (63 - (high - low))) << low;
        }
    }
}

void pen_stroke_write(const element *element_ptr)
{
    for (std::int32_t y = pen_stroke.row_first; y <= pen_stroke.row_last; ++y) {
        if (pen_stroke.split[y]) {
            for (std::int32_t x = 0; x < FIELD_WIDTH; ++x) {
                if ((pen_stroke.mask[y][x / 64] >> (x % 64)) & 1u) {
                    sandbox_particle_init(x, y, element_ptr);
                }
            }
            continue;
        }
        const std::int32_t left = std::max(0, pen_stroke.left[y]);
        const std::int32_t right = std::min(pen_stroke.right[y], FIELD_WIDTH - 1);
        for (std::int32_t x = left; x <= right; ++x) {
            sandbox_particle_init(x, y, element_ptr);
        }
    }
}

// The discs of radius along the line from (x1, y1) towards (x0, y0), written at once.
void pen_stroke_draw(int x0, int y0, int x1, int y1, std::int32_t radius, const element *element_ptr)
{
    pen_stroke_begin(radius);
    pen_line_walk(x0, y0, x1, y1, pen_stroke_disc_add);
    if (pen_stroke.split_flag) {
        pen_line_walk(x0, y0, x1, y1, pen_stroke_disc_mask_add);
    }
    pen_stroke_write(element_ptr);
}

}  // namespace

void draw_particles(int x, int y, int radius, const element *element_ptr)
{
    pen_stroke_draw(x, y, x, y, radius, element_ptr);
}

void draw_line(int x0, int y0, int x1, int y1)
{
    pen_stroke_draw(x0, y0, x1, y1, pen.radius, pen.paint_element);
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
