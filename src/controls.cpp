// controls.cpp: the GP2X control layout: what each of the handheld's buttons does.
#include "controls.h"

#include <iterator>

#include "emitter.h"
#include "eventhandler.h"
#include "gp2xbuttons.h"
#include "gp2xkeyboard.h"
#include "gp2xstick.h"
#include "pen.h"
#include "sandbox.h"

void controls_map()
{
    // Built here rather than at load: start takes whatever action_quit_ptr designates now.
    const eventhandler_map_entry button_assignment[] = {
        {GP2X_BUTTON_B, pen_action_draw_ptr},  // draws while held
        {GP2X_BUTTON_START, action_quit_ptr},
        {GP2X_BUTTON_SELECT, sandbox_action_clear_ptr},
        {GP2X_BUTTON_X, pen_action_paint_element_cycle_forward_ptr},
        {GP2X_BUTTON_A, pen_action_paint_element_cycle_backward_ptr},
        {GP2X_BUTTON_L, pen_action_size_increase_ptr},
        {GP2X_BUTTON_R, pen_action_size_decrease_ptr},
        {GP2X_BUTTON_Y, emitter_selected_action_enabled_toggle_ptr},
        {GP2X_BUTTON_VOLUME_UP, emitter_selected_action_flow_increase_ptr},
        {GP2X_BUTTON_VOLUME_DOWN, emitter_selected_action_flow_decrease_ptr},
    };
    eventhandler_joybutton_map_load(button_assignment, static_cast<int>(std::size(button_assignment)));
    stick_init_default();
    gp2x_keyboard_init_default();
}
