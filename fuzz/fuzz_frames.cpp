// fuzz_frames.cpp: libFuzzer target: every input is a script of player input and frames.
//
// A finding replays exactly as any input of a run, not only as the first: each input
// starts from the state start-up leaves (program_state_reset: the program's own
// main_modules_init, then the neighbour orders of the transformations put back to
// their order at load), with the random source seeded alike, so nothing survives
// from one input to the next.
//
// The script is read one opcode byte at a time, the opcode being the byte modulo 9;
// its operands follow it, little-endian, and a script that ends inside an operand
// ends there.
//
//   0 key down, 1 key up              symbol, 2 bytes: any of 0..65535, most of them
//                                     outside the key table
//   2 joystick button down, 3 up      button number, 1 byte
//   4 pointer motion                  x and y, 2 bytes each
//   5 pointer button down, 6 up       pointer button, 1 byte
//   7 quit
//   8 run one frame
//
// Events go into SDL's queue with SDL_PushEvent, so the real dispatch takes them (and
// a full queue loses them, as it would the player's). A frame is the frame loop's own
// main_frame_run; as in the loop, no frame runs once done_flag is set. A last frame
// runs at the end of the script, so that trailing events are dispatched too. After
// every frame the invariants are checked; a broken one is reported and aborts.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include <SDL.h>

#include "invariants.h"
#include "main.h"

namespace {

// Bounds the time one input takes, whatever its length.
constexpr std::uint32_t FRAMES_MAX = 100;
constexpr std::uint32_t SEED = 20240601;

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
    OPCODES,
};

struct script_reader {
    const std::uint8_t *data;
    std::size_t size;
    std::size_t position;

    bool read8(std::uint8_t *value_dst)
    {
        if (position >= size) {
            return false;
        }
        *value_dst = data[position++];
        return true;
    }

    bool read16(std::uint16_t *value_dst)
    {
        if (size - position < 2) {
            position = size;
            return false;
        }
        *value_dst = static_cast<std::uint16_t>(data[position] | data[position + 1] << 8);
        position += 2;
        return true;
    }
};

void post(SDL_Event *event)
{
    // A full queue refuses the event; the player's would be lost the same way.
    SDL_PushEvent(event);
}

void post_key(std::uint8_t type, std::uint16_t symbol)
{
    SDL_Event event = {};
    event.key.type = type;
    event.key.state = type == SDL_KEYDOWN ? SDL_PRESSED : SDL_RELEASED;
    // SDL hands over a 32-bit field; most of these symbols are no value of SDLKey.
    const std::uint32_t word = symbol;
    static_assert(sizeof event.key.keysym.sym == sizeof word);
    std::memcpy(&event.key.keysym.sym, &word, sizeof word);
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

void frame_run(std::uint32_t frame_number)
{
    main_frame_run(frame_number);
    const std::string violation = invariants_violation();
    if (!violation.empty()) {
        std::fprintf(stderr, "fuzz_frames: after frame %u: %s\n", frame_number, violation.c_str());
        std::abort();
    }
}

// Returns false when the script ends inside the operands of its last opcode.
bool step_run(script_reader *script, std::uint8_t op, std::uint32_t *frame_number)
{
    std::uint8_t byte = 0;
    std::uint16_t x = 0;
    std::uint16_t y = 0;
    switch (op) {
    case OP_KEY_DOWN:
    case OP_KEY_UP:
        if (!script->read16(&x)) {
            return false;
        }
        post_key(op == OP_KEY_DOWN ? SDL_KEYDOWN : SDL_KEYUP, x);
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
    default:
        frame_run((*frame_number)++);
        return true;
    }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    setenv("SDL_VIDEODRIVER", "dummy", 0);
    setenv("SDL_AUDIODRIVER", "dummy", 0);
    if (SDL_Init(SDL_INIT_VIDEO | SDL_INIT_JOYSTICK) < 0 ||
        SDL_SetVideoMode(320, 240, 16, SDL_HWSURFACE) == nullptr) {
        std::fprintf(stderr, "fuzz_frames: no video surface: %s\n", SDL_GetError());
        std::abort();
    }
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    program_state_reset(SEED);
    script_reader script = {data, size, 0};
    std::uint32_t frame_number = 1;
    std::uint8_t byte = 0;
    while (frame_number <= FRAMES_MAX && script.read8(&byte)) {
        const std::uint8_t op = byte % OPCODES;
        if (op == OP_FRAME && done_flag) {
            break;
        }
        if (!step_run(&script, op, &frame_number)) {
            break;
        }
    }
    if (!done_flag && frame_number <= FRAMES_MAX) {
        frame_run(frame_number);
    }
    return 0;
}
