// emitter.h: the four sources that pour sand, water, oil and salt from the top edge.
#pragma once
#include <cstdint>

#include "action.h"
#include "sandbox.h"

struct emitter {
    const element *element_ptr;  // the element poured
    float flow;                  // chance, 0..1, that a covered column receives a particle in a frame
    std::int32_t x;              // centre column
    std::int32_t width;          // covers x - width/2 up to but not including x + width/2
    bool enabled;
};

// An action that steps the selected emitter's flow.
struct action_flow_step : action {
    float flow_step;
};

extern emitter emitter_sand;
extern emitter emitter_water;
extern emitter emitter_oil;
extern emitter emitter_salt;

extern action emitter_selected_action_enabled_toggle;
extern action_flow_step emitter_selected_action_flow_increase;
extern action_flow_step emitter_selected_action_flow_decrease;

extern action *const emitter_selected_action_enabled_toggle_ptr;
extern action *const emitter_selected_action_flow_increase_ptr;
extern action *const emitter_selected_action_flow_decrease_ptr;

void emitter_init(emitter *emitter_ptr, const element *element_ptr, float flow, int x, int width, bool enabled);
void emitter_init_default(emitter *emitter_ptr);
float flow_normalize(float flow);
// One frame of pouring into row 1: one draw per covered column while enabled.
void emitter_emit(emitter *emitter_ptr);
void emitter_enabled_toggle(emitter *emitter_ptr);
void emitter_flow_step(emitter *emitter_ptr, float step);
// The emitter pouring the pen's paint element, or null.
emitter *emitter_selected_get();

void emitters_actions_init();
void emitter_selected_action_flow_step_init(action_flow_step *action_ptr, float step);
void emitter_selected_action_enabled_toggle_function(action *action_ptr, const SDL_Event *event_ptr);
void emitter_selected_action_flow_function(action *action_ptr, const SDL_Event *event_ptr);
