// fuzz_core.cpp: libFuzzer target: the libretro core driven as a frontend would, by a script of its input and states.
//
// The core is linked in whole (its objects, over the SDL 1.2 stand-in), and played
// through its retro_* entry points by a frontend of this file's own. The script's first
// byte sets the frontend up; the rest is read one opcode byte at a time, the opcode
// being the byte modulo 13. Operands follow their opcode, little-endian, and a script
// that ends inside an operand ends there.
//
//   set-up byte   bit 0  "Show the pen" off
//                 bit 1  "Clear the field: Select held for a second"
//                 bit 2  a frontend without the newer message call
//
//   0 the RetroPad's buttons          their bits, 2 bytes
//   1 a stick's axis                  the axis (modulo 4), 1 byte, its value, 2 bytes
//   2 the pointer's place             x and y, 2 bytes each
//   3 the pointer pressed or not      1 byte, its lowest bit
//   4 run one frame
//   5 run several frames              count, 1 byte
//   6 save a state                    the slot (modulo 4), 1 byte
//   7 load a saved state              the slot, 1 byte: it must load, and read back the same
//   8 load a damaged saved state      slot, 1 byte; where, 2 bytes; a byte to flip its bits with
//   9 load a damaged state resealed   the same, with the header's checksum made right again,
//                                     so that the contents' own checks are what stands
//  10 load bytes of the script        length, 2 bytes, then that many bytes
//  11 reset
//  12 unload the game and load it again
//
// A state that is refused must leave the game as it was; one that is taken must leave
// it in a state that the next frames keep whole. After every frame the invariants are
// checked, and a broken one is reported and aborts. Each input starts from a new game
// with the random source seeded alike, so a finding replays exactly.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include <libretro.h>

#include "invariants.h"
#include "libretro/pad-frontend.h"
#include "main.h"
#include "random.h"
#include "sandbox.h"

namespace {

constexpr std::uint32_t SEED = 20270104;
// Bounds the time one input takes, whatever its length.
constexpr int FRAMES_MAX = 300;
constexpr int SLOTS = 4;

enum opcode : std::uint8_t {
    OP_BUTTONS,
    OP_AXIS,
    OP_POINTER,
    OP_POINTER_PRESSED,
    OP_FRAME,
    OP_FRAMES,
    OP_SAVE,
    OP_LOAD,
    OP_LOAD_DAMAGED,
    OP_LOAD_RESEALED,
    OP_LOAD_BYTES,
    OP_RESET,
    OP_RELOAD,
    OPCODES,
};

// --- the frontend

struct frontend_record {
    bool pen_hidden;
    bool select_held;
    unsigned message_version;
    pad_input input;
    int frames;
};

frontend_record frontend;

bool environment(unsigned command, void *data)
{
    switch (command) {
    case RETRO_ENVIRONMENT_GET_VARIABLE: {
        auto *const variable = static_cast<retro_variable *>(data);
        if (std::strcmp(variable->key, "grittle_show_pen") == 0) {
            variable->value = frontend.pen_hidden ? "off" : "on";
        } else if (std::strcmp(variable->key, "grittle_clear") == 0) {
            variable->value = frontend.select_held ? "Select held for a second" : "Select pressed";
        } else {
            return false;
        }
        return true;
    }
    case RETRO_ENVIRONMENT_GET_MESSAGE_INTERFACE_VERSION:
        *static_cast<unsigned *>(data) = frontend.message_version;
        return true;
    case RETRO_ENVIRONMENT_SET_SUPPORT_NO_GAME:
    case RETRO_ENVIRONMENT_SET_VARIABLES:
    case RETRO_ENVIRONMENT_SET_PIXEL_FORMAT:
    case RETRO_ENVIRONMENT_SET_INPUT_DESCRIPTORS:
    case RETRO_ENVIRONMENT_SET_MESSAGE:
    case RETRO_ENVIRONMENT_SET_MESSAGE_EXT:
    case RETRO_ENVIRONMENT_SHUTDOWN:
        return true;
    default:
        return false;
    }
}

std::int16_t input_state(unsigned port, unsigned device, unsigned index, unsigned id)
{
    return pad_frontend_input_state_get(frontend.input, port, device, index, id);
}

// A new game, started alike for every input.
void game_load()
{
    if (!retro_load_game(nullptr)) {
        std::fprintf(stderr, "fuzz_core: the core did not load\n");
        std::abort();
    }
    random_seed(SEED);
    sandbox_neighbour_orders_reset();
}

void invariants_check(const char *after)
{
    const std::string violation = invariants_violation();
    if (!violation.empty()) {
        std::fprintf(stderr, "fuzz_core: after %s: %s\n", after, violation.c_str());
        std::abort();
    }
}

void frame_run()
{
    retro_run();
    ++frontend.frames;
    invariants_check("a frame");
}

std::vector<std::uint8_t> state_get()
{
    std::vector<std::uint8_t> state(retro_serialize_size());
    if (!retro_serialize(state.data(), state.size())) {
        std::fprintf(stderr, "fuzz_core: the core would not save its state\n");
        std::abort();
    }
    return state;
}

// A state offered to the core: refused, the game is as it was; taken, it reads back the same.
void state_offer(const std::vector<std::uint8_t> &state, bool must_load)
{
    const std::vector<std::uint8_t> before = state_get();
    const bool loaded = retro_unserialize(state.data(), state.size());
    if (must_load && !loaded) {
        std::fprintf(stderr, "fuzz_core: the core refused a state it saved\n");
        std::abort();
    }
    if (!loaded && state_get() != before) {
        std::fprintf(stderr, "fuzz_core: a refused state changed the game\n");
        std::abort();
    }
    if (loaded && state_get() != state) {
        std::fprintf(stderr, "fuzz_core: a state did not read back as it was loaded\n");
        std::abort();
    }
    invariants_check("a state was offered");
}

struct script_reader {
    const std::uint8_t *data;
    std::size_t size;
    std::size_t at;
    bool read8(std::uint8_t *value_dst)
    {
        if (at >= size) {
            return false;
        }
        *value_dst = data[at++];
        return true;
    }
    bool read16(std::uint16_t *value_dst)
    {
        std::uint8_t low = 0, high = 0;
        if (!read8(&low) || !read8(&high)) {
            return false;
        }
        *value_dst = static_cast<std::uint16_t>(low | high << 8);
        return true;
    }
};

}  // namespace

// AddressSanitizer's quarantine of freed blocks, 256 MB by default, smaller here as in
// fuzz_frames.cpp: every input allocates and frees its states, about 39 kB each, and a
// worker's memory would climb until the quarantine is full. ASAN_OPTIONS still wins.
extern "C" const char *__asan_default_options()
{
    return "quarantine_size_mb=32";
}

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    retro_set_environment(environment);
    retro_set_video_refresh(pad_frontend_video_ignore);
    retro_set_audio_sample_batch(pad_frontend_audio_ignore);
    retro_set_input_poll(pad_frontend_poll_ignore);
    retro_set_input_state(input_state);
    retro_init();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    script_reader script = {data, size, 0};
    std::uint8_t setup = 0;
    script.read8(&setup);
    frontend = frontend_record{};
    frontend.pen_hidden = (setup & 1u) != 0;
    frontend.select_held = (setup & 2u) != 0;
    frontend.message_version = (setup & 4u) != 0 ? 0 : 1;
    game_load();
    std::vector<std::uint8_t> slots[SLOTS];
    std::uint8_t byte = 0;
    while (frontend.frames < FRAMES_MAX && script.read8(&byte)) {
        std::uint8_t small = 0;
        std::uint16_t word = 0, other = 0;
        switch (byte % OPCODES) {
        case OP_BUTTONS:
            if (script.read16(&word)) {
                frontend.input.buttons = word;
            }
            break;
        case OP_AXIS:
            if (script.read8(&small) && script.read16(&word)) {
                frontend.input.axes[small % 4] = static_cast<std::int16_t>(word);
            }
            break;
        case OP_POINTER:
            if (script.read16(&word) && script.read16(&other)) {
                frontend.input.pointer_x = static_cast<std::int16_t>(word);
                frontend.input.pointer_y = static_cast<std::int16_t>(other);
            }
            break;
        case OP_POINTER_PRESSED:
            if (script.read8(&small)) {
                frontend.input.pointer_pressed = (small & 1u) != 0;
            }
            break;
        case OP_FRAME:
            frame_run();
            break;
        case OP_FRAMES:
            if (script.read8(&small)) {
                for (int i = 0; i < small && frontend.frames < FRAMES_MAX; ++i) {
                    frame_run();
                }
            }
            break;
        case OP_SAVE:
            if (script.read8(&small)) {
                slots[small % SLOTS] = state_get();
            }
            break;
        case OP_LOAD:
            if (script.read8(&small) && !slots[small % SLOTS].empty()) {
                state_offer(slots[small % SLOTS], true);
            }
            break;
        case OP_LOAD_DAMAGED:
        case OP_LOAD_RESEALED:
            if (script.read8(&small) && script.read16(&word) && script.read16(&other) && !slots[small % SLOTS].empty()) {
                std::vector<std::uint8_t> damaged = slots[small % SLOTS];
                damaged[word % damaged.size()] ^= static_cast<std::uint8_t>(other);
                if (byte % OPCODES == OP_LOAD_RESEALED) {
                    pad_frontend_state_reseal(damaged);
                }
                state_offer(damaged, false);
            }
            break;
        case OP_LOAD_BYTES:
            if (script.read16(&word)) {
                const std::size_t length = word < size - script.at ? word : size - script.at;
                const std::vector<std::uint8_t> bytes(data + script.at, data + script.at + length);
                script.at += length;
                state_offer(bytes, false);
            }
            break;
        case OP_RESET:
            retro_reset();
            random_seed(SEED);
            sandbox_neighbour_orders_reset();
            break;
        case OP_RELOAD:
            retro_unload_game();
            game_load();
            break;
        default:
            break;
        }
    }
    retro_unload_game();
    return 0;
}
