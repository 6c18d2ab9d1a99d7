// main.cpp: the program's frame: its modules' start-up, and one frame of events, writes, step, drawing and statistics.
//
// The process around it (SDL's start-up, the signals, the frame loop's pace and the
// hand-back to the menu program) is main-process.cpp's: the platforms that run frames
// in another program's process (a libretro core) build this file without that one.
#include "main.h"

#include <cstdio>

#include "controls.h"
#include "display.h"
#include "emitter.h"
#include "eventhandler.h"
#include "fpscounter.h"
#include "gamepad.h"
#include "gp2xstick.h"
#include "particle-counter.h"
#include "pen.h"
#include "readout.h"
#include "sandbox.h"

bool done_flag;
volatile std::sig_atomic_t main_hangup_flag;
action action_quit;
void (*main_statistics_write)(const char *lines, std::size_t length);

namespace {

constexpr std::uint32_t STATISTICS_PERIOD = 50;

constexpr float EMITTER_FLOW = 0.3f;
constexpr int EMITTER_WIDTH = 5;

// What the caption told of the pen last.
readout_report caption_report;

// The two statistics lines of this frame, to wherever they go.
void main_statistics_pass()
{
    if (main_statistics_write == nullptr) {
        return;
    }
    char lines[64];
    const int length = std::snprintf(lines, sizeof lines, "FPS: %i\nParticle count: %i\n",
                                     fps_counter_framerate_get(), sandbox_particles_count());
    main_statistics_write(lines, static_cast<std::size_t>(length));
}

// The caption names what the pen holds after the game's name, "Grittle: sand, radius 8,
// emitter on at 30 %", and is set again only when that changes: a window manager and
// whatever shows the title are told of each change, not of every frame.
void main_caption_update()
{
    const readout now = readout_get();
    if (!readout_report_update(&caption_report, now)) {
        return;
    }
    char text[READOUT_TEXT_SIZE];
    readout_text_get(now, text, sizeof text);
    char caption[sizeof MAIN_CAPTION + 2 + READOUT_TEXT_SIZE];
    std::snprintf(caption, sizeof caption, "%s: %s", MAIN_CAPTION, text);
    SDL_WM_SetCaption(caption, nullptr);
}

}  // namespace

void action_quit_function(action *, const SDL_Event *)
{
    done_flag = true;
}

void main_modules_init(SDL_Surface *surface)
{
    done_flag = false;
    sandbox_display_init(surface, FIELD_WIDTH, FIELD_HEIGHT);
    pen_init_default();
    sandbox_init(surface->format);
    eventhandler_init_default();
    gamepad_init_default();
    emitter_init(&emitter_sand, element_sand_ptr, EMITTER_FLOW, 64, EMITTER_WIDTH, true);
    emitter_init(&emitter_water, element_water_ptr, EMITTER_FLOW, 128, EMITTER_WIDTH, true);
    emitter_init(&emitter_oil, element_oil_ptr, EMITTER_FLOW, 192, EMITTER_WIDTH, true);
    emitter_init(&emitter_salt, element_salt_ptr, EMITTER_FLOW, 256, EMITTER_WIDTH, true);
    action_init(&action_quit, action_quit_function);
    fps_counter_init(static_cast<std::int32_t>(SDL_GetTicks()));
    eventhandler_quit_map(&action_quit);
    controls_map();
    readout_report_init(&caption_report);
}

void main_writes_run()
{
    stick_pen_move();
    pen_draw();
    emitter_emit(&emitter_sand);
    emitter_emit(&emitter_water);
    emitter_emit(&emitter_oil);
    emitter_emit(&emitter_salt);
}

void main_step_run()
{
    main_writes_run();
    sandbox_update();
}

void main_frame_run(std::uint32_t frame_number)
{
    eventhandler_process_events();
    if (main_hangup_flag != 0) {
        action_invoke(&action_quit, nullptr);
    }
    main_caption_update();
    main_step_run();
    sandbox_display_update();
    SDL_Flip(screen);
    fps_counter_frame_timestamp_push(static_cast<std::int32_t>(SDL_GetTicks()));
    if (frame_number % STATISTICS_PERIOD == 0) {
        main_statistics_pass();
    }
}
