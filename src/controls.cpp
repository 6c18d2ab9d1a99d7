// controls.cpp: the GP2X control layout: what each of the handheld's buttons does.
#include "controls.h"

#include "emitter.h"
#include "eventhandler.h"
#include "gp2xkeyboard.h"
#include "gp2xstick.h"
#include "pen.h"
#include "sandbox.h"

void controls_map()
{
    // Built here rather than at load: start takes whatever action_quit_ptr designates now.
    const eventhandler_map_entry button_assignment[] = {
        {13, pen_action_draw_ptr},                          // B: draw while held
        {8, action_quit_ptr},                               // start: quit
        {9, sandbox_action_clear_ptr},                      // select: empty the field
        {14, pen_action_paint_element_cycle_forward_ptr},   // X: next paint element
        {12, pen_action_paint_element_cycle_backward_ptr},  // A: previous paint element
        {10, pen_action_size_increase_ptr},                 // L: double the radius
        {11, pen_action_size_decrease_ptr},                 // R: halve the radius
        {15, emitter_selected_action_enabled_toggle_ptr},   // Y: the selected emitter on or off
        {16, emitter_selected_action_flow_increase_ptr},    // volume up: more flow
        {17, emitter_selected_action_flow_decrease_ptr},    // volume down: less flow
    };
    static_assert(sizeof button_assignment / sizeof button_assignment[0] == 10);
    eventhandler_joybutton_map_load(button_assignment, 10);
    stick_init_default();
    gp2x_keyboard_init_default();
}
