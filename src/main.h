// main.h: start-up, the frame loop and the hand-back to the handheld's menu program.
//
// One header over two files: main.cpp, the frame and the modules' start-up, which every
// platform runs; and main-process.cpp, the process around them (SDL's start-up, the
// signals, the frame loop's pace, the hand-back), which a platform that runs frames in
// another program's process leaves out.
#pragma once
#include <csignal>
#include <cstddef>
#include <cstdint>

#include "action.h"

// The window's caption, which the frames follow with what the pen holds.
constexpr char MAIN_CAPTION[] = "Grittle";

// Set by the quit action; the frame loop tests it once at the top of every frame.
extern bool done_flag;
extern action action_quit;
// Set by the hang-up's handler; the next frame quits as the quit event does.
extern volatile std::sig_atomic_t main_hangup_flag;

// Where the statistics go after every 50th frame: the two lines, "FPS: " and "Particle
// count: ", each ending in a newline. init makes it main_statistics_print; a frontend's
// core hands them to the frontend's log instead. Null: they go nowhere.
extern void (*main_statistics_write)(const char *lines, std::size_t length);

// The start-up sequence: the standard descriptors, main_sdl_init, the signals, the
// clock seed, then main_modules_init; the statistics go to standard output. Exits with
// status 1 when no video mode can be set.
void init();
// The statistics on standard output, in one write, and only when it can take them at
// once: otherwise that frame's lines are dropped.
void main_statistics_print(const char *lines, std::size_t length);
// Descriptors 0 to 2 that are closed are opened onto /dev/null, so that the files SDL
// opens (on a desktop its connection to the display) cannot take their numbers and
// receive what the program writes to standard output and error.
void main_standard_descriptors_open();
// SIGPIPE ignored, so that a write into a closed pipe fails instead of ending the
// game; SIGHUP, unless it is ignored, ends the game as SIGTERM does, whatever the
// parent left ignored. cleanup gives SIGPIPE back as it was found.
void main_signals_init();
// SDL's part of start-up: SDL itself (with SDL 2's game-controller subsystem first,
// where SDL 1.2 runs over SDL 2), the 320 x 240 16-bit surface, the caption and
// joystick 0, told whether it is a controller to translate. Returns the surface;
// exits with status 1 when none can be had, or when no driver was asked for and SDL
// could find only a windowless one.
SDL_Surface *main_sdl_init();
// The program's own part of start-up, on the given surface: every module as the
// program starts it, the random source left as it is, and the caption's next frame
// to tell the pen afresh. init calls it once; the tests, the soak, the fuzz target,
// the benchmark scenes and the libretro core call it to start afresh.
void main_modules_init(SDL_Surface *surface);
// One frame after the done test: events (and a hang-up since the last frame, which
// quits as the quit event does), the caption where they changed what the pen holds
// (readout.h), then main_step_run, drawing, flip, timestamp, and the statistics after
// every 50th frame (main_statistics_write).
void main_frame_run(std::uint32_t frame_number);
// The part of a frame between the events and the drawing: main_writes_run, then the
// simulation step.
void main_step_run();
// The writes of a frame before its simulation step: the stick, the pen and the four
// emitters, in that order. A harness that runs another step in place of the game's
// (the benchmark's reference step) runs these first, as the frame does.
void main_writes_run();
// Frames from frame 1 on, until the quit action has fired, each started when its
// time comes: 60 a second (framepace.h), or each as soon as the last is done where
// GRITTLE_UNCAPPED is 1.
void main_loop_run();
// Shuts SDL down and replaces the process with the menu program; returns only
// when that program cannot be started.
void cleanup();
void action_quit_function(action *action_ptr, const SDL_Event *event_ptr);
