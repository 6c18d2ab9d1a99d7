// main-process.cpp: the program's process: SDL's start-up, the signals, the frame loop's pace and the hand-back to the handheld's menu program.
#include "main.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include "framepace.h"
#include "gamepad.h"
#include "random.h"
#include "sandbox.h"

namespace {

constexpr int SCREEN_BITS_PER_PIXEL = 16;

const char MENU_DIRECTORY[] = "/usr/gp2x";
const char MENU_PROGRAM[] = "/usr/gp2x/gp2xmenu";

// SIGPIPE's disposition as the program found it, given back to the menu program.
struct sigaction broken_pipe_inherited;

// The terminal has closed: end as a termination request does. The game's own flag,
// not SIGTERM raised for SDL to turn into a quit event: SDL takes SIGTERM over only
// where it is not ignored, and a parent may have started the game with it ignored.
void main_hangup_handle(int)
{
    main_hangup_flag = 1;
}

// Set to 1, the frame loop runs each frame as soon as the last is done, for measuring
// how fast the real loop can go; SDL12COMPAT_SYNC_TO_VBLANK=0 then lets a window's
// flips go as fast too.
bool main_uncapped_test()
{
    const char *const setting = std::getenv("GRITTLE_UNCAPPED");
    return setting != nullptr && std::strcmp(setting, "1") == 0;
}

// The off-screen and dummy drivers of SDL 2 show nothing: where no driver was asked
// for, getting one of them means that no window could be had.
bool main_video_driver_windowless_test()
{
    const char *const requested = std::getenv("SDL_VIDEODRIVER");
    if (requested != nullptr && requested[0] != '\0') {
        return false;
    }
    char driver[32] = "";
    if (SDL_VideoDriverName(driver, sizeof driver) == nullptr) {
        return false;
    }
    return std::strcmp(driver, "offscreen") == 0 || std::strcmp(driver, "dummy") == 0;
}

// Why no window could be had, in the words of the settings a person can check.
void main_windowless_reason_get(char *reason_dst, std::size_t size)
{
    const char *const x_display = std::getenv("DISPLAY");
    const char *const wayland_display = std::getenv("WAYLAND_DISPLAY");
    if (x_display != nullptr && x_display[0] != '\0') {
        std::snprintf(reason_dst, size, "no window: the X display \"%s\" does not answer", x_display);
    } else if (wayland_display != nullptr && wayland_display[0] != '\0') {
        std::snprintf(reason_dst, size, "no window: the Wayland display \"%s\" does not answer", wayland_display);
    } else {
        std::snprintf(reason_dst, size,
                      "no window: no display is set (neither DISPLAY nor WAYLAND_DISPLAY); "
                      "SDL_VIDEODRIVER=dummy runs without one");
    }
}

}  // namespace

// A reader that stops reading (a pager left alone, a stalled log pipe) must not stop
// the game, so the lines of a frame that finds standard output full are dropped. A
// pipe takes a write of less than PIPE_BUF bytes whole or not at all, and poll reports
// it writable only while a write that size fits. Standard output is never made
// non-blocking instead: its open file is shared with whoever started the game (a
// shell's terminal), which would see the change too. A pipe whose reader has gone
// reports an error, and nothing is written into it.
void main_statistics_print(const char *lines, std::size_t length)
{
    pollfd output = {STDOUT_FILENO, POLLOUT, 0};
    if (poll(&output, 1, 0) != 1 || output.revents != POLLOUT) {
        return;
    }
    if (write(STDOUT_FILENO, lines, length) != static_cast<ssize_t>(length)) {
        // Nothing to do: a failed or cut-short write loses what it did not write.
    }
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
    SDL_Surface *const surface = SDL_SetVideoMode(FIELD_WIDTH, FIELD_HEIGHT, SCREEN_BITS_PER_PIXEL, SDL_HWSURFACE);
    if (surface == nullptr) {
        // Without a surface there is nothing to draw on: leave at once, cleanly,
        // rather than through the renderer's precondition.
        std::fprintf(stderr, "Unable to set video mode: %s\n", SDL_GetError());
        SDL_Quit();
        std::exit(1);
    }
    if (main_video_driver_windowless_test()) {
        char reason[256];
        main_windowless_reason_get(reason, sizeof reason);
        std::fprintf(stderr, "Unable to set video mode: %s\n", reason);
        SDL_Quit();
        std::exit(1);
    }
    SDL_WM_SetCaption(MAIN_CAPTION, nullptr);
    gamepad_joystick_init(SDL_JoystickOpen(0));
    return surface;
}

void main_standard_descriptors_open()
{
    for (int fd = STDIN_FILENO; fd <= STDERR_FILENO; ++fd) {
        if (fcntl(fd, F_GETFD) != -1 || errno != EBADF) {
            continue;
        }
        // open takes the lowest free descriptor, which is fd: those below it are open.
        const int opened = open("/dev/null", fd == STDIN_FILENO ? O_RDONLY : O_WRONLY);
        if (opened >= 0 && opened != fd) {
            dup2(opened, fd);
            close(opened);
        }
    }
}

void main_signals_init()
{
    // A write into a pipe whose reader has gone then fails with an error instead of
    // ending the process.
    struct sigaction ignore = {};
    ignore.sa_handler = SIG_IGN;
    sigaction(SIGPIPE, &ignore, &broken_pipe_inherited);
    // A hang-up ignored by whoever started the game (nohup) stays ignored.
    struct sigaction hangup = {};
    sigaction(SIGHUP, nullptr, &hangup);
    if (hangup.sa_handler == SIG_DFL) {
        hangup.sa_handler = main_hangup_handle;
        sigemptyset(&hangup.sa_mask);
        // Not restarted: a call that waits is cut short by the hang-up, as by SDL's
        // own handlers of SIGTERM and SIGINT, and the frame goes on to the quit.
        hangup.sa_flags = 0;
        sigaction(SIGHUP, &hangup, nullptr);
    }
}

void init()
{
    main_standard_descriptors_open();
    SDL_Surface *const surface = main_sdl_init();
    main_signals_init();
    random_seed(static_cast<std::uint32_t>(std::time(nullptr)));
    main_modules_init(surface);
    main_statistics_write = main_statistics_print;
}

// The frame number is unsigned so that it wraps instead of overflowing on a run
// of more than 2^31 frames (414 days at 60 a second, days uncapped).
void main_loop_run()
{
    // A late frame starts at once and the schedule goes on from it (no tolerance):
    // the flip of a display a little slower than 60 Hz then sets the pace.
    frame_pace_init(main_uncapped_test() ? 0 : FRAME_PACE_PERIOD, 0);
    for (std::uint32_t frame_number = 1; !done_flag; ++frame_number) {
        frame_pace_wait();
        main_frame_run(frame_number);
    }
}

void cleanup()
{
    SDL_Quit();
    gamepad_sdl2_stop();
    // Nothing waits to be written: the statistics bypass standard output's buffer,
    // so that a full or broken pipe cannot hold the shutdown up either.
    if (chdir(MENU_DIRECTORY) != 0) {
        // Nothing to do: the exec below fails too, and the program ends normally.
    }
    sigaction(SIGPIPE, &broken_pipe_inherited, nullptr);
    execl(MENU_PROGRAM, MENU_PROGRAM, static_cast<char *>(nullptr));
}
