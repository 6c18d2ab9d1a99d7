// emitter.cpp: the four sources that pour sand, water, oil and salt from the top edge.
#include "emitter.h"

#include <cassert>

#include "pen.h"
#include "utils.h"

// Static storage zeroes all four, so each is disabled and has a null element until emitter_init
// fills it.
emitter emitter_sand;
emitter emitter_water;
emitter emitter_oil;
emitter emitter_salt;

action emitter_selected_action_enabled_toggle;
action_flow_step emitter_selected_action_flow_increase;
action_flow_step emitter_selected_action_flow_decrease;

action *const emitter_selected_action_enabled_toggle_ptr = &emitter_selected_action_enabled_toggle;
// Points at the action base of an action_flow_step, which is the type the binding tables hold; the
// flow function casts back to reach the step.
action *const emitter_selected_action_flow_increase_ptr = &emitter_selected_action_flow_increase;
action *const emitter_selected_action_flow_decrease_ptr = &emitter_selected_action_flow_decrease;

// The row the emitters pour into: the second from the top.
constexpr std::int32_t EMITTER_ROW = 1;
// A twentieth of the flow range, so about twenty presses go from closed to full.
constexpr float FLOW_STEP = 0.05f;
constexpr float TWO_TO_THE_31 = 2147483648.0f;

void emitter_init(emitter *emitter_ptr, const element *element_ptr, float flow, int x, int width, bool enabled)
{
    assert(emitter_ptr != 0);
    assert(element_ptr != 0);
    *emitter_ptr = {element_ptr, flow_normalize(flow), x, width, enabled};
    // Repeated for each emitter set up, but only the first call has an effect.
    emitters_actions_init();
}

void emitter_init_default(emitter *emitter_ptr)
{
    // The nothing element stands in for null, which emitter_init asserts against.
    emitter_init(emitter_ptr, element_nothing_ptr, 0.0f, 0, 0, false);
}

float flow_normalize(float flow)
{
    return clip_to_intervalf(0.0f, 1.0f, flow);
}

// flow x 2^31 truncated to 32 bits; flow 1.0 gives 2^31, one past what a signed
// 32-bit integer holds, so it is taken as 2147483647 instead of being converted.
static std::int32_t emitter_threshold_get(float flow)
{
    // Scaling by a power of two only shifts the exponent: flow 0.25 gives 536870912.
    const float product = flow * TWO_TO_THE_31;
    if (product >= TWO_TO_THE_31) {
        return 0x7fffffff;
    }
    return static_cast<std::int32_t>(product);
}

void emitter_emit(emitter *emitter_ptr)
{
    assert(emitter_ptr != 0);
    if (!emitter_ptr->enabled) {
        return;
    }
    // Integer division drops an odd column: width 5 at x 10 gives half 2 and covers columns 8 to
    // 11, and width 1 covers none.
    const std::int32_t half = emitter_ptr->width / 2;
    const std::int32_t threshold = emitter_threshold_get(emitter_ptr->flow);
    for (std::int32_t column = emitter_ptr->x - half; column < emitter_ptr->x + half; ++column) {
        // Flow 0 gives threshold 0, which no non-negative draw is below; at flow 1 only a draw of
        // exactly 2147483647 misses.
        if (static_cast<std::int32_t>(random_draw()) < threshold) {
            sandbox_particle_init(column, EMITTER_ROW, emitter_ptr->element_ptr);
        }
    }
}

void emitter_enabled_toggle(emitter *emitter_ptr)
{
    assert(emitter_ptr != 0);
    emitter_ptr->enabled = !emitter_ptr->enabled;
}

void emitter_flow_step(emitter *emitter_ptr, float step)
{
    assert(emitter_ptr != 0);
    // Clamping forgets the excess: 0.98 stepped up becomes 1.0, and a step back down then gives
    // 0.95.
    emitter_ptr->flow = flow_normalize(emitter_ptr->flow + step);
}

emitter *emitter_selected_get()
{
    // Paired by index with the elements below, so both lists must keep the same order.
    emitter *const emitters[] = {&emitter_sand, &emitter_water, &emitter_oil, &emitter_salt};
    const element *const poured[] = {element_sand_ptr, element_water_ptr, element_oil_ptr, element_salt_ptr};
    for (int i = 0; i < 4; ++i) {
        if (pen.paint_element == poured[i]) {
            return emitters[i];
        }
    }
    return nullptr;
}

void emitters_actions_init()
{
    static bool init_done_flag = false;
    if (init_done_flag) {
        return;
    }
    action_init(&emitter_selected_action_enabled_toggle, emitter_selected_action_enabled_toggle_function);
    emitter_selected_action_flow_step_init(&emitter_selected_action_flow_increase, FLOW_STEP);
    emitter_selected_action_flow_step_init(&emitter_selected_action_flow_decrease, -FLOW_STEP);
    init_done_flag = true;
}

void emitter_selected_action_flow_step_init(action_flow_step *action_ptr, float step)
{
    assert(action_ptr);
    action_init(action_ptr, emitter_selected_action_flow_function);
    action_ptr->flow_step = step;
}

void emitter_selected_action_enabled_toggle_function(action *, const SDL_Event *event_ptr)
{
    // Bindings are dispatched for releases too; without this test, letting go could undo the
    // toggle.
    if (event_trigger_state(event_ptr) != TRIGGER_STATE_PRESSED) {
        return;
    }
    emitter *const selected = emitter_selected_get();
    if (selected != nullptr) {
        emitter_enabled_toggle(selected);
    }
}

void emitter_selected_action_flow_function(action *action_ptr, const SDL_Event *event_ptr)
{
    if (event_trigger_state(event_ptr) != TRIGGER_STATE_PRESSED || action_ptr == nullptr) {
        return;
    }
    emitter *const selected = emitter_selected_get();
    if (selected == nullptr) {
        return;
    }
    // The cast holds only for an action_flow_step, so this function must not be bound to a plain
    // action.
    emitter_flow_step(selected, static_cast<action_flow_step *>(action_ptr)->flow_step);
}
