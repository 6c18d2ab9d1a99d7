// main.cpp: start-up, the frame loop and the hand-back to the handheld's menu program.
#include "main.h"

#include <cstdio>
#include <cstdlib>
#include <ctime>

#include <unistd.h>

#include "controls.h"
#include "display.h"
#include "emitter.h"
#include "eventhandler.h"
#include "fpscounter.h"
#include "gamepad.h"
#include "gp2xstick.h"
#include "particle-counter.h"
#include "pen.h"
#include "random.h"
#include "sandbox.h"

bool done_flag;
action action_quit;

namespace {

constexpr int SCREEN_WIDTH = FIELD_WIDTH;
constexpr int SCREEN_HEIGHT = FIELD_HEIGHT;
constexpr int SCREEN_BITS_PER_PIXEL = 16;
constexpr std::uint32_t STATISTICS_PERIOD = 50;

constexpr float EMITTER_FLOW = 0.3f;
constexpr int EMITTER_WIDTH = 5;

const char MENU_DIRECTORY[] = "/usr/gp2x";
const char MENU_PROGRAM[] = "/usr/gp2x/gp2xmenu";

}  // namespace

void action_quit_function(action *, const SDL_Event *)
{
    done_flag = true;
}

// SDL's part of start-up: the library, the surface, the caption and joystick 0.
SDL_Surface *main_sdl_init()
{
    gamepad_sdl2_start();
    if (SDL_Init(SDL_INIT_VIDEO | SDL_INIT_JOYSTICK) < 0) {
        // Start-up carries on: SDL_Init fails as a whole when any one subsystem, the
        // joystick's say, cannot start, and SDL_SetVideoMode below starts the video
        // subsystem by itself where it can. Where it cannot, that request fails too
        // and takes the one path that leaves with status 1.
        std::fprintf(stderr, "Video initialization failed: %s\n", SDL_GetError());
        SDL_Quit();
    }
    SDL_Surface *const surface = SDL_SetVideoMode(SCREEN_WIDTH, SCREEN_HEIGHT, SCREEN_BITS_PER_PIXEL, SDL_HWSURFACE);
    if (surface == nullptr) {
        // Without a surface there is nothing to draw on: leave at once, cleanly,
        // rather than through the renderer's precondition.
        std::fprintf(stderr, "Unable to set video mode: %s\n", SDL_GetError());
        SDL_Quit();
        std::exit(1);
    }
    SDL_WM_SetCaption("Grittle", nullptr);
    gamepad_joystick_init(SDL_JoystickOpen(0));
    return surface;
}

void main_modules_init(SDL_Surface *surface)
{
    done_flag = false;
    sandbox_display_init(surface, SCREEN_WIDTH, SCREEN_HEIGHT);
    pen_init_default();
    sandbox_init();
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
}

void init()
{
    SDL_Surface *const surface = main_sdl_init();
    random_seed(static_cast<std::uint32_t>(std::time(nullptr)));
    main_modules_init(surface);
}

void main_step_run()
{
    stick_pen_move();
    pen_draw();
    emitter_emit(&emitter_sand);
    emitter_emit(&emitter_water);
    emitter_emit(&emitter_oil);
    emitter_emit(&emitter_salt);
    sandbox_update();
}

void main_frame_run(std::uint32_t frame_number)
{
    eventhandler_process_events();
    main_step_run();
    sandbox_display_update();
    SDL_Flip(screen);
    fps_counter_frame_timestamp_push(static_cast<std::int32_t>(SDL_GetTicks()));
    if (frame_number % STATISTICS_PERIOD == 0) {
        std::printf("FPS: %i\n", fps_counter_framerate_get());
        std::printf("Particle count: %i\n", sandbox_particles_count());
    }
}

// The frame number is unsigned so that it wraps instead of overflowing on a run
// of more than 2^31 frames, which an uncapped desktop reaches in days.
void main_loop_run()
{
    for (std::uint32_t frame_number = 1; !done_flag; ++frame_number) {
        main_frame_run(frame_number);
    }
}

void cleanup()
{
    SDL_Quit();
    gamepad_sdl2_stop();
    // Statistics still in a pipe's buffer would die with this process image.
    std::fflush(stdout);
    if (chdir(MENU_DIRECTORY) != 0) {
        // Nothing to do: the exec below fails too, and the program ends normally.
    }
    execl(MENU_PROGRAM, MENU_PROGRAM, static_cast<char *>(nullptr));
}
