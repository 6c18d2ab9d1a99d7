// controls.cpp: the GP2X control layout: what each of the handheld's buttons does.
#include "controls.h"

#include "emitter.h"
#include "eventhandler.h"
#include "gp2xbuttons.h"
#include "gp2xkeyboard.h"
#include "gp2xstick.h"
#include "pen.h"
#include "sandbox.h"

namespace {

// Each of the handheld's buttons: the action it is bound to (through its handle, so that
// start takes whatever action_quit_ptr designates when the layout is made), or none for
// the stick's directions, which the stick binds itself, and for the click; and what it
// does, in the words a frontend's menus show.
struct controls_row {
    gp2x_button button;
    action *const *action_handle;
    const char *name;
};

constexpr controls_row control_rows[GP2X_BUTTONS_MAX] = {
    // handheld button          action                                          what it does
    {GP2X_BUTTON_UP,          nullptr,                                        "Move the pen up"},
    {GP2X_BUTTON_UP_LEFT,     nullptr,                                        "Move the pen up and left"},
    {GP2X_BUTTON_LEFT,        nullptr,                                        "Move the pen left"},
    {GP2X_BUTTON_DOWN_LEFT,   nullptr,                                        "Move the pen down and left"},
    {GP2X_BUTTON_DOWN,        nullptr,                                        "Move the pen down"},
    {GP2X_BUTTON_DOWN_RIGHT,  nullptr,                                        "Move the pen down and right"},
    {GP2X_BUTTON_RIGHT,       nullptr,                                        "Move the pen right"},
    {GP2X_BUTTON_UP_RIGHT,    nullptr,                                        "Move the pen up and right"},
    {GP2X_BUTTON_START,       &action_quit_ptr,                               "End the game"},
    {GP2X_BUTTON_SELECT,      &sandbox_action_clear_ptr,                      "Clear the field"},
    {GP2X_BUTTON_L,           &pen_action_size_increase_ptr,                  "Double the radius"},
    {GP2X_BUTTON_R,           &pen_action_size_decrease_ptr,                  "Halve the radius"},
    {GP2X_BUTTON_A,           &pen_action_paint_element_cycle_backward_ptr,   "Previous element"},
    {GP2X_BUTTON_B,           &pen_action_draw_ptr,                           "Draw"},
    {GP2X_BUTTON_X,           &pen_action_paint_element_cycle_forward_ptr,    "Next element"},
    {GP2X_BUTTON_Y,           &emitter_selected_action_enabled_toggle_ptr,    "Emitter on / off"},
    {GP2X_BUTTON_VOLUME_UP,   &emitter_selected_action_flow_increase_ptr,     "Raise the flow"},
    {GP2X_BUTTON_VOLUME_DOWN, &emitter_selected_action_flow_decrease_ptr,     "Lower the flow"},
    {GP2X_BUTTON_CLICK,       nullptr,                                        nullptr},
};

constexpr bool control_rows_in_order()
{
    for (int i = 0; i < GP2X_BUTTONS_MAX; ++i) {
        if (control_rows[i].button != i) {
            return false;
        }
    }
    return true;
}
static_assert(control_rows_in_order(), "row n is the layout of handheld button n");

}  // namespace

void controls_map()
{
    // The action buttons' assignment, loaded as one table.
    eventhandler_map_entry assignment[GP2X_BUTTONS_MAX];
    int count = 0;
    for (const controls_row &row : control_rows) {
        if (row.action_handle != nullptr) {
            assignment[count++] = {row.button, *row.action_handle};
        }
    }
    eventhandler_joybutton_map_load(assignment, count);
    stick_init_default();
    gp2x_keyboard_init_default();
}

const char *controls_button_name_get(std::uint8_t button)
{
    return button < GP2X_BUTTONS_MAX ? control_rows[button].name : nullptr;
}
