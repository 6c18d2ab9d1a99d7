// fuzz_frames.cpp: libFuzzer target: every input is a script of player input and frames.
//
// The script's first byte sets the run up; the rest is read one opcode byte at a time,
// the opcode being the byte modulo 17. Operands follow their opcode, little-endian,
// and a script that ends inside an operand ends there.
//
//   set-up byte   bits 0-1  the surface drawn on: 0 the video surface; 1 a 565 surface
//                           with padded rows that must be locked; 2 a 555 surface;
//                           3 a BGR 565 surface with padded rows that must be locked
//                 bit 2     the pointer warps through plain SDL_WarpMouse, as where SDL 2
//                           has no scaling renderer to map cells to window pixels
//                 bit 3     the program's own start-up (init) and shutdown (cleanup)
//                           around the script, instead of a reset (after 32 of them
//                           in a process, start-up but for SDL's part, and no shutdown)
//                 bit 4     joystick 0 is a game controller, translated as the
//                           handheld's buttons: its button events (opcodes 2 and 3)
//                           and axis events (opcode 11) go through the translation
//
//   0 key down, 1 key up              symbol, 2 bytes
//   2 joystick button down, 3 up      button number, 1 byte
//   4 pointer motion                  x and y, 2 bytes each
//   5 pointer button down, 6 up       pointer button, 1 byte
//   7 quit
//   8 run one frame
//   9 key down, 10 key up             symbol, 4 bytes: the whole 32-bit field
//  11 any SDL 1.2 event               type (modulo SDL_NUMEVENTS), then 15 bytes of
//                                     the event's fields: window activity, expose,
//                                     resize, joystick axis, hat and ball, user events
//  12 a device's event, through SDL 2 type (an index into sdl2_types), then 16 bytes
//                                     of its fields: the compatibility layer's own
//                                     translation, clamping and filtering apply
//  13 a burst of pointer motion       count (times 4), start x and y (2 bytes each),
//     through SDL 2                   step x and y (1 signed byte each), held buttons
//                                     (1 byte): long enough to fill SDL's queue
//  14 run several frames              count, 1 byte
//  15 fail a lock                     n, 1 byte: the nth lock of the surface from now
//                                     on fails (0: none); locks happen only on
//                                     surfaces that must be locked
//  16 the frame loop                  a quit through SDL 2, then main_loop_run, which
//                                     runs frames until it is dispatched
//
// Events of opcodes 0 to 11 go into SDL's queue with SDL_PushEvent, which skips the
// layer's translation and filter (and a full queue refuses them). A frame is the frame
// loop's own main_frame_run; as in the loop, no frame runs once done_flag is set. A
// last frame runs at the end of the script, so that trailing events are dispatched
// too. After every frame the invariants are checked, and every pixel of the field
// must show its cell's element colour, unless a lock failed in that frame; a broken
// one is reported and aborts.
//
// Each input starts from the state start-up leaves (program_state_reset: the program's
// own main_modules_init, then the neighbour orders of the transformations put back to
// their order at load; or the program's own start-up, followed by the same reset of
// the orders), with the random source seeded alike. The one thing that survives from
// input to input is how many start-ups have shut SDL down; a finding replays exactly
// as the first input of a run, which is how libFuzzer replays a file.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <string>

#include <SDL.h>
#include <dlfcn.h>
#include <unistd.h>

#include "display.h"
#include "gamepad.h"
#include "invariants.h"
#include "main.h"
#include "particle-counter.h"
#include "sandbox.h"
#include "sdl2_input.h"

namespace {

// Bounds the time one input takes, whatever its length.
constexpr std::uint32_t FRAMES_MAX = 300;
constexpr std::uint32_t SEED = 20240601;
constexpr int BURST_UNIT = 4;
// Padded rows: the renderer must step by the pitch, not by the width.
constexpr int PADDED_PITCH = FIELD_WIDTH * 2 + 24;
const char MENU_PROGRAM[] = "/usr/gp2x/gp2xmenu";
// SDL 2 keeps most of a megabyte past every SDL_Quit, and more at every video mode
// set: after this many shutdowns the start-up inputs start all but SDL's part, on the
// SDL that is running, and end without cleanup, so that a long run's memory stays
// flat. A finding replays as the first input.
constexpr int SDL_RESTARTS_MAX = 32;
int sdl_restarts;

enum opcode : std::uint8_t {
    OP_KEY_DOWN,
    OP_KEY_UP,
    OP_JOYBUTTON_DOWN,
    OP_JOYBUTTON_UP,
    OP_POINTER_MOTION,
    OP_POINTER_BUTTON_DOWN,
    OP_POINTER_BUTTON_UP,
    OP_QUIT,
    OP_FRAME,
    OP_KEY_WIDE_DOWN,
    OP_KEY_WIDE_UP,
    OP_EVENT,
    OP_DEVICE_EVENT,
    OP_DEVICE_BURST,
    OP_FRAMES,
    OP_LOCK_FAIL,
    OP_LOOP,
    OPCODES,
};

enum setup_bits : std::uint8_t {
    SETUP_SURFACE_MASK = 3,
    SETUP_WARP_PLAIN = 4,
    SETUP_START_UP = 8,
    SETUP_GAMEPAD = 16,
};

// The SDL 2 events that a device or the window system sends.
constexpr std::uint32_t sdl2_types[] = {
    SDL2_QUIT,           SDL2_WINDOWEVENT,     SDL2_KEYDOWN,        SDL2_KEYUP,          SDL2_TEXTINPUT,
    SDL2_MOUSEMOTION,    SDL2_MOUSEBUTTONDOWN, SDL2_MOUSEBUTTONUP,  SDL2_MOUSEWHEEL,     SDL2_JOYAXISMOTION,
    SDL2_JOYBALLMOTION,  SDL2_JOYHATMOTION,    SDL2_JOYBUTTONDOWN,  SDL2_JOYBUTTONUP,    SDL2_USEREVENT,
};

// ---- the surface's locks, observed: the linker binds the renderer's calls here

struct lock_record {
    int (*library_lock)(SDL_Surface *);
    std::uint32_t failing;  // the lock, counted from 1, that fails; 0: none
    std::uint32_t count;
    bool failed;            // a lock failed in this frame
};
lock_record locks;

// ---- the pointer warp: hiding the layer's window leaves the renderer SDL_WarpMouse

bool warp_plain;

// ---- the surfaces of the set-up byte

struct own_surface_format {
    int pitch;
    std::uint32_t red, green, blue;
    bool must_lock;
};
constexpr own_surface_format own_formats[] = {
    {PADDED_PITCH, 0xf800, 0x07e0, 0x001f, true},
    {FIELD_WIDTH * 2, 0x7c00, 0x03e0, 0x001f, false},
    {PADDED_PITCH, 0x001f, 0x07e0, 0xf800, true},
};
static_assert(std::size(own_formats) == SETUP_SURFACE_MASK, "one format for each surface but the video one");

std::uint8_t own_pixels[PADDED_PITCH * FIELD_HEIGHT];
SDL_Surface *own_surface;

void own_surface_free()
{
    if (own_surface != nullptr) {
        own_surface->flags &= ~SDL_HWSURFACE;
        SDL_FreeSurface(own_surface);
        own_surface = nullptr;
    }
}

// The renderer moves onto a surface of the test's own; the catalogue is rebuilt on its format.
void own_surface_use(const own_surface_format &format)
{
    std::memset(own_pixels, 0xa5, sizeof own_pixels);
    own_surface = SDL_CreateRGBSurfaceFrom(own_pixels, FIELD_WIDTH, FIELD_HEIGHT, 16, format.pitch, format.red,
                                           format.green, format.blue, 0);
    if (own_surface == nullptr) {
        std::fprintf(stderr, "fuzz_frames: no surface of our own: %s\n", SDL_GetError());
        std::abort();
    }
    if (format.must_lock) {
        // What the handheld's video surface carries, and what makes SDL_MUSTLOCK hold.
        own_surface->flags |= SDL_HWSURFACE;
    }
    sandbox_display_init(own_surface, FIELD_WIDTH, FIELD_HEIGHT);
    sandbox_init(own_surface->format);
}

void video_open()
{
    if (SDL_GetVideoSurface() != nullptr) {
        return;
    }
    if (SDL_Init(SDL_INIT_VIDEO | SDL_INIT_JOYSTICK) < 0 ||
        SDL_SetVideoMode(FIELD_WIDTH, FIELD_HEIGHT, 16, SDL_HWSURFACE) == nullptr) {
        std::fprintf(stderr, "fuzz_frames: no video surface: %s\n", SDL_GetError());
        std::abort();
    }
}

// ---- the script

struct script_reader {
    const std::uint8_t *data;
    std::size_t size;
    std::size_t position;

    bool read(void *value_dst, std::size_t length)
    {
        if (size - position < length) {
            position = size;
            return false;
        }
        // Little-endian, as the machines this runs on store integers.
        std::memcpy(value_dst, data + position, length);
        position += length;
        return true;
    }
    bool read8(std::uint8_t *value_dst) { return read(value_dst, 1); }
    bool read16(std::uint16_t *value_dst) { return read(value_dst, 2); }
    bool read32(std::uint32_t *value_dst) { return read(value_dst, 4); }
};

void post(SDL_Event *event)
{
    // A full queue refuses the event; the player's would be lost the same way.
    SDL_PushEvent(event);
}

void post_key(std::uint8_t type, std::uint32_t symbol)
{
    SDL_Event event = {};
    event.key.type = type;
    event.key.state = type == SDL_KEYDOWN ? SDL_PRESSED : SDL_RELEASED;
    // SDL hands over a 32-bit field; most of these symbols are no value of SDLKey.
    static_assert(sizeof event.key.keysym.sym == sizeof symbol);
    std::memcpy(&event.key.keysym.sym, &symbol, sizeof symbol);
    post(&event);
}

void post_joybutton(std::uint8_t type, std::uint8_t button)
{
    SDL_Event event = {};
    event.jbutton.type = type;
    event.jbutton.which = 0;
    event.jbutton.button = button;
    event.jbutton.state = type == SDL_JOYBUTTONDOWN ? SDL_PRESSED : SDL_RELEASED;
    post(&event);
}

void post_pointer_motion(std::uint16_t x, std::uint16_t y)
{
    SDL_Event event = {};
    event.motion.type = SDL_MOUSEMOTION;
    event.motion.x = x;
    event.motion.y = y;
    post(&event);
}

void post_pointer_button(std::uint8_t type, std::uint8_t button)
{
    SDL_Event event = {};
    event.button.type = type;
    event.button.button = button;
    event.button.state = type == SDL_MOUSEBUTTONDOWN ? SDL_PRESSED : SDL_RELEASED;
    post(&event);
}

void post_quit()
{
    SDL_Event event = {};
    event.quit.type = SDL_QUIT;
    post(&event);
}

// Any SDL 1.2 event but the window manager's, whose message is a pointer.
bool post_event(script_reader *script)
{
    std::uint8_t type = 0;
    std::uint8_t fields[15] = {};
    if (!script->read8(&type) || !script->read(fields, sizeof fields)) {
        return false;
    }
    SDL_Event event = {};
    static_assert(sizeof event >= 1 + sizeof fields);
    std::memcpy(reinterpret_cast<std::uint8_t *>(&event) + 1, fields, sizeof fields);
    event.type = type % SDL_NUMEVENTS;
    if (event.type == SDL_SYSWMEVENT) {
        event.type = SDL_USEREVENT;
    }
    post(&event);
    return true;
}

bool post_device_event(script_reader *script)
{
    std::uint8_t index = 0;
    sdl2_event event = {};
    if (!script->read8(&index) || !script->read(event.fields + 4, 16)) {
        return false;
    }
    event.type = sdl2_types[index % std::size(sdl2_types)];
    if (event.type == SDL2_KEYDOWN || event.type == SDL2_KEYUP) {
        // SDL 2 makes no negative key code (its codes are characters, or scancodes with
        // bit 30 set), and the layer writes out of bounds on one (as of 1.2.60).
        std::int32_t keycode = 0;
        std::memcpy(&keycode, event.fields + 12, sizeof keycode);
        keycode &= 0x7fffffff;
        std::memcpy(event.fields + 12, &keycode, sizeof keycode);
    }
    sdl2_input_post(event);
    return true;
}

bool post_device_burst(script_reader *script)
{
    std::uint8_t count = 0;
    std::uint16_t x = 0;
    std::uint16_t y = 0;
    std::int8_t step[2] = {};
    std::uint8_t buttons = 0;
    if (!script->read8(&count) || !script->read16(&x) || !script->read16(&y) || !script->read(step, sizeof step) ||
        !script->read8(&buttons)) {
        return false;
    }
    // Positions run past the window on every side, as a pointer grabbed by it can.
    std::int32_t pointer_x = static_cast<std::int16_t>(x);
    std::int32_t pointer_y = static_cast<std::int16_t>(y);
    for (int i = 0; i < count * BURST_UNIT; ++i) {
        sdl2_input_pointer_motion_post(pointer_x, pointer_y, buttons);
        pointer_x += step[0];
        pointer_y += step[1];
    }
    return true;
}

// Empty when every pixel of the field shows its cell's element colour.
std::string picture_violation()
{
    const SDL_Surface *const surface = screen;
    for (std::int32_t y = 0; y < FIELD_HEIGHT; ++y) {
        const std::uint8_t *const row = static_cast<const std::uint8_t *>(surface->pixels) + y * surface->pitch;
        for (std::int32_t x = 0; x < FIELD_WIDTH; ++x) {
            std::uint16_t pixel = 0;
            std::memcpy(&pixel, row + x * 2, sizeof pixel);
            const std::uint16_t expected = particle_element_get(sandbox_particle_get(x, y))->color;
            if (pixel != expected) {
                return "pixel (" + std::to_string(x) + ", " + std::to_string(y) + ") is " + std::to_string(pixel) +
                       ", its cell's colour " + std::to_string(expected);
            }
        }
    }
    return std::string();
}

void frame_run(std::uint32_t frame_number)
{
    locks.failed = false;
    main_frame_run(frame_number);
    std::string violation = invariants_violation();
    if (violation.empty() && !locks.failed) {
        violation = picture_violation();
    }
    if (!violation.empty()) {
        std::fprintf(stderr, "fuzz_frames: after frame %u: %s\n", frame_number, violation.c_str());
        std::abort();
    }
}

struct run_state {
    std::uint32_t frame_number;
};

// Returns false when the script ends inside the operands of its last opcode.
bool step_run(script_reader *script, std::uint8_t op, run_state *run)
{
    std::uint8_t byte = 0;
    std::uint16_t x = 0;
    std::uint16_t y = 0;
    std::uint32_t word = 0;
    switch (op) {
    case OP_KEY_DOWN:
    case OP_KEY_UP:
        if (!script->read16(&x)) {
            return false;
        }
        post_key(op == OP_KEY_DOWN ? SDL_KEYDOWN : SDL_KEYUP, x);
        return true;
    case OP_KEY_WIDE_DOWN:
    case OP_KEY_WIDE_UP:
        if (!script->read32(&word)) {
            return false;
        }
        post_key(op == OP_KEY_WIDE_DOWN ? SDL_KEYDOWN : SDL_KEYUP, word);
        return true;
    case OP_JOYBUTTON_DOWN:
    case OP_JOYBUTTON_UP:
        if (!script->read8(&byte)) {
            return false;
        }
        post_joybutton(op == OP_JOYBUTTON_DOWN ? SDL_JOYBUTTONDOWN : SDL_JOYBUTTONUP, byte);
        return true;
    case OP_POINTER_MOTION:
        if (!script->read16(&x) || !script->read16(&y)) {
            return false;
        }
        post_pointer_motion(x, y);
        return true;
    case OP_POINTER_BUTTON_DOWN:
    case OP_POINTER_BUTTON_UP:
        if (!script->read8(&byte)) {
            return false;
        }
        post_pointer_button(op == OP_POINTER_BUTTON_DOWN ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP, byte);
        return true;
    case OP_QUIT:
        post_quit();
        return true;
    case OP_EVENT:
        return post_event(script);
    case OP_DEVICE_EVENT:
        return post_device_event(script);
    case OP_DEVICE_BURST:
        return post_device_burst(script);
    case OP_FRAMES:
        if (!script->read8(&byte)) {
            return false;
        }
        for (int i = 0; i < byte && !done_flag && run->frame_number <= FRAMES_MAX; ++i) {
            frame_run(run->frame_number++);
        }
        return true;
    case OP_LOCK_FAIL:
        if (!script->read8(&byte)) {
            return false;
        }
        locks.failing = byte == 0 ? 0 : locks.count + byte;
        return true;
    case OP_LOOP:
        // The quit goes through SDL 2 and the program's own queue, which never loses
        // one, so the loop ends at the next dispatch.
        if (!done_flag && sdl2_input_quit_post()) {
            main_loop_run();
        }
        return true;
    default:
        frame_run(run->frame_number++);
        return true;
    }
}

// What the set-up byte asks for before the first opcode.
void setup_run(std::uint8_t setup)
{
    warp_plain = (setup & SETUP_WARP_PLAIN) != 0;
    locks.failing = 0;
    locks.count = 0;
    if (setup & SETUP_START_UP) {
        // From SDL's start on, as the program starts, for the first inputs that ask;
        // later ones start all but SDL's part, on the surface SDL has open.
        if (sdl_restarts < SDL_RESTARTS_MAX) {
            SDL_Quit();
            init();
        } else {
            video_open();
            main_standard_descriptors_open();
            main_signals_init();
            main_modules_init(SDL_GetVideoSurface());
        }
        // init seeds from the clock; a finding must replay.
        random_seed(SEED);
    } else {
        video_open();
        program_state_reset(SEED);
    }
    // There is no controller to open here: the pad's events are put on the queue as
    // the compatibility layer would deliver them, and start-up found no joystick 0.
    gamepad.translating = (setup & SETUP_GAMEPAD) != 0;
    const int surface = setup & SETUP_SURFACE_MASK;
    if (surface != 0) {
        own_surface_use(own_formats[surface - 1]);
    }
}

void shutdown_run(std::uint8_t setup)
{
    sandbox_display_init(SDL_GetVideoSurface() != nullptr ? SDL_GetVideoSurface() : screen, FIELD_WIDTH,
                         FIELD_HEIGHT);
    own_surface_free();
    // cleanup hands over to the handheld's menu program where there is one, which
    // would replace the fuzzer; elsewhere it returns once SDL is shut down.
    if ((setup & SETUP_START_UP) && sdl_restarts < SDL_RESTARTS_MAX && access(MENU_PROGRAM, X_OK) != 0) {
        ++sdl_restarts;
        cleanup();
    }
}

}  // namespace

// The renderer's lock: the script can make one fail, as a lost video surface does.
extern "C" int SDL_LockSurface(SDL_Surface *surface)
{
    if (locks.library_lock == nullptr) {
        locks.library_lock = reinterpret_cast<int (*)(SDL_Surface *)>(dlsym(RTLD_NEXT, "SDL_LockSurface"));
    }
    if (surface == own_surface && ++locks.count == locks.failing) {
        locks.failed = true;
        return -1;
    }
    return locks.library_lock(surface);
}

// Where the layer's window is hidden, the renderer finds no scaling renderer and
// warps through SDL_WarpMouse. The renderer calls it through a pointer of its own
// type for SDL 2's window, as it does the library's, which carries no type to check.
extern "C" __attribute__((no_sanitize("function"))) void *SDL12COMPAT_GetWindow()
{
    static void *(*const library)() = reinterpret_cast<void *(*)()>(dlsym(RTLD_NEXT, "SDL12COMPAT_GetWindow"));
    return warp_plain || library == nullptr ? nullptr : library();
}

// SDL 2, under the compatibility layer, keeps a few small blocks of its video and event
// state past SDL_Quit, one set for every SDL_Init of a process: start-up inputs make
// one each. They are SDL's own; the program allocates nothing.
extern "C" const char *__lsan_default_suppressions()
{
    return "leak:libSDL2-2.0.so\n"
           "leak:libSDL-1.2.so\n";
}

// AddressSanitizer holds freed blocks back, in its quarantine, to catch a use after
// free; by default it keeps up to 256 MB of them. Past the SDL restarts an input here
// allocates next to nothing, but libFuzzer itself frees some 20 kB for every input it
// runs (it rebuilds its corpus's weights for each mutation and reads and writes its
// files), so a worker's memory would climb by that much an input until the quarantine
// is full, and libFuzzer's memory figure with it. A smaller quarantine still outlives
// everything an input frees, and keeps a worker near its working set, so that growth
// past -rss_limit_mb is a finding of its own. ASAN_OPTIONS still wins.
extern "C" const char *__asan_default_options()
{
    return "quarantine_size_mb=32";
}

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    setenv("SDL_VIDEODRIVER", "dummy", 0);
    setenv("SDL_AUDIODRIVER", "dummy", 0);
    video_open();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    script_reader script = {data, size, 0};
    std::uint8_t setup = 0;
    script.read8(&setup);
    setup_run(setup);
    run_state run = {1};
    std::uint8_t byte = 0;
    while (run.frame_number <= FRAMES_MAX && script.read8(&byte)) {
        const std::uint8_t op = byte % OPCODES;
        if ((op == OP_FRAME || op == OP_FRAMES || op == OP_LOOP) && done_flag) {
            break;
        }
        if (!step_run(&script, op, &run)) {
            break;
        }
    }
    if (!done_flag && run.frame_number <= FRAMES_MAX) {
        frame_run(run.frame_number);
    }
    shutdown_run(setup);
    return 0;
}
