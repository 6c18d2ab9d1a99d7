// main.h: start-up, the frame loop and the hand-back to the handheld's menu program.
#pragma once
#include <cstdint>

#include "action.h"

// Set by the quit action; the frame loop tests it once at the top of every frame.
extern bool done_flag;
extern action action_quit;

// The start-up sequence. Exits with status 1 when no video mode can be set.
void init();
// One frame after the done test: events, then main_step_run, drawing, flip,
// timestamp, and the statistics after every 50th frame.
void main_frame_run(std::uint32_t frame_number);
// The part of a frame between the events and the drawing: the stick, the pen, the
// four emitters and the simulation step, in that order.
void main_step_run();
// Frames from frame 1 on, until the quit action has fired.
void main_loop_run();
// Shuts SDL down and replaces the process with the menu program; returns only
// when that program cannot be started.
void cleanup();
void action_quit_function(action *action_ptr, const SDL_Event *event_ptr);
