// frontend.cpp: the libretro core played by a frontend of the tests' own: loaded with dlopen, its
// environment answered, its RetroPad and pointer scripted, its frames, messages and log kept.
//
//     frontend CORE.so [gtest options]
//
// The core is the built grittle_libretro.so (or GRITTLE_LIBRETRO_CORE). Beside it the test
// program holds the program itself, on SDL's windowless driver: the core's states are read
// back into it with the program's own snapshot reader, and the same input played on it
// shows that the core is the program, frame for frame.
#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include <dlfcn.h>

#include <SDL.h>
#include <gtest/gtest.h>
#include <libretro.h>

#include "display.h"
#include "emitter.h"
#include "eventqueue.h"
#include "gamepad.h"
#include "eventhandler.h"
#include "main.h"
#include "pad-frontend.h"
#include "pen.h"
#include "random.h"
#include "sandbox.h"
#include "snapshot.h"

namespace {

const char *core_path = "grittle_libretro.so";

// --- the core, as a frontend sees it

struct core_api {
    void (*set_environment)(retro_environment_t);
    void (*set_video_refresh)(retro_video_refresh_t);
    void (*set_audio_sample)(retro_audio_sample_t);
    void (*set_audio_sample_batch)(retro_audio_sample_batch_t);
    void (*set_input_poll)(retro_input_poll_t);
    void (*set_input_state)(retro_input_state_t);
    void (*init)();
    void (*deinit)();
    unsigned (*api_version)();
    void (*get_system_info)(retro_system_info *);
    void (*get_system_av_info)(retro_system_av_info *);
    void (*reset)();
    void (*run)();
    size_t (*serialize_size)();
    bool (*serialize)(void *, size_t);
    bool (*unserialize)(const void *, size_t);
    bool (*load_game)(const retro_game_info *);
    void (*unload_game)();
};

struct frontend_record {
    void *library = nullptr;
    core_api api = {};
    pad_input input;
    std::vector<std::uint16_t> frame;   // the last frame handed over, rows packed
    const void *frame_data = nullptr;   // where it was handed over from
    int frames_handed = 0;
    std::vector<int> reads_per_poll;
    std::size_t audio_frames = 0;
    std::vector<std::string> messages;
    std::vector<std::string> debug_log;
    std::vector<std::pair<std::string, unsigned>> descriptors;  // description, RetroPad id
    std::map<std::string, std::string> declared_options;        // key, "description; values"
    std::map<std::string, std::string> options;                 // key, value set by the player
    bool options_changed = false;
    unsigned message_version = 1;
    bool no_game = false;
    bool shutdown_asked = false;
    bool answers_held = false;          // every request answered false, as RetroArch does at times
    retro_pixel_format format = RETRO_PIXEL_FORMAT_0RGB1555;
};

frontend_record frontend;

void log_printf(retro_log_level level, const char *format, ...)
{
    char line[256];
    va_list arguments;
    va_start(arguments, format);
    std::vsnprintf(line, sizeof line, format, arguments);
    va_end(arguments);
    if (level == RETRO_LOG_DEBUG) {
        frontend.debug_log.emplace_back(line);
    }
}

bool environment(unsigned command, void *data)
{
    if (frontend.answers_held) {
        return false;
    }
    switch (command) {
    case RETRO_ENVIRONMENT_SET_SUPPORT_NO_GAME:
        frontend.no_game = *static_cast<const bool *>(data);
        return true;
    case RETRO_ENVIRONMENT_SET_VARIABLES:
        for (const auto *variable = static_cast<const retro_variable *>(data); variable->key != nullptr; ++variable) {
            frontend.declared_options[variable->key] = variable->value;
        }
        return true;
    case RETRO_ENVIRONMENT_GET_VARIABLE: {
        auto *const variable = static_cast<retro_variable *>(data);
        const auto found = frontend.options.find(variable->key);
        variable->value = found == frontend.options.end() ? nullptr : found->second.c_str();
        return found != frontend.options.end();
    }
    case RETRO_ENVIRONMENT_GET_VARIABLE_UPDATE:
        *static_cast<bool *>(data) = frontend.options_changed;
        frontend.options_changed = false;
        return true;
    case RETRO_ENVIRONMENT_GET_LOG_INTERFACE:
        static_cast<retro_log_callback *>(data)->log = log_printf;
        return true;
    case RETRO_ENVIRONMENT_SET_PIXEL_FORMAT:
        frontend.format = *static_cast<const retro_pixel_format *>(data);
        return true;
    case RETRO_ENVIRONMENT_SET_INPUT_DESCRIPTORS:
        frontend.descriptors.clear();
        for (const auto *d = static_cast<const retro_input_descriptor *>(data); d->description != nullptr; ++d) {
            if (d->device == RETRO_DEVICE_JOYPAD) {
                frontend.descriptors.emplace_back(d->description, d->id);
            }
        }
        return true;
    case RETRO_ENVIRONMENT_GET_MESSAGE_INTERFACE_VERSION:
        *static_cast<unsigned *>(data) = frontend.message_version;
        return true;
    case RETRO_ENVIRONMENT_SET_MESSAGE:
        frontend.messages.emplace_back(static_cast<const retro_message *>(data)->msg);
        return true;
    case RETRO_ENVIRONMENT_SET_MESSAGE_EXT:
        frontend.messages.emplace_back(static_cast<const retro_message_ext *>(data)->msg);
        return true;
    case RETRO_ENVIRONMENT_SHUTDOWN:
        frontend.shutdown_asked = true;
        return true;
    default:
        return false;
    }
}

void video_refresh(const void *data, unsigned width, unsigned height, size_t pitch)
{
    ++frontend.frames_handed;
    if (data == nullptr) {
        return;  // the last frame again
    }
    ASSERT_EQ(width, 320u);
    ASSERT_EQ(height, 240u);
    frontend.frame_data = data;
    frontend.frame.resize(width * height);
    for (unsigned y = 0; y < height; ++y) {
        std::memcpy(&frontend.frame[y * width], static_cast<const std::uint8_t *>(data) + y * pitch, width * 2);
    }
}

size_t audio_batch(const std::int16_t *samples, size_t count)
{
    EXPECT_TRUE(std::all_of(samples, samples + 2 * count, [](std::int16_t s) { return s == 0; }));
    frontend.audio_frames += count;
    return count;
}

void input_poll()
{
    frontend.reads_per_poll.push_back(0);
}

std::int16_t input_state(unsigned port, unsigned device, unsigned index, unsigned id)
{
    if (!frontend.reads_per_poll.empty()) {
        ++frontend.reads_per_poll.back();
    }
    return pad_frontend_input_state_get(frontend.input, port, device, index, id);
}

template <typename function>
void symbol_get(void *library, const char *name, function &function_dst)
{
    function_dst = reinterpret_cast<function>(dlsym(library, name));
    ASSERT_NE(function_dst, nullptr) << name << " is not exported";
}

// Opens the core and hands it the frontend, as a frontend does before it loads a game.
void core_open()
{
    frontend = frontend_record{};
    frontend.library = dlopen(core_path, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(frontend.library, nullptr) << dlerror();
    core_api &api = frontend.api;
    void *const l = frontend.library;
    symbol_get(l, "retro_set_environment", api.set_environment);
    symbol_get(l, "retro_set_video_refresh", api.set_video_refresh);
    symbol_get(l, "retro_set_audio_sample", api.set_audio_sample);
    symbol_get(l, "retro_set_audio_sample_batch", api.set_audio_sample_batch);
    symbol_get(l, "retro_set_input_poll", api.set_input_poll);
    symbol_get(l, "retro_set_input_state", api.set_input_state);
    symbol_get(l, "retro_init", api.init);
    symbol_get(l, "retro_deinit", api.deinit);
    symbol_get(l, "retro_api_version", api.api_version);
    symbol_get(l, "retro_get_system_info", api.get_system_info);
    symbol_get(l, "retro_get_system_av_info", api.get_system_av_info);
    symbol_get(l, "retro_reset", api.reset);
    symbol_get(l, "retro_run", api.run);
    symbol_get(l, "retro_serialize_size", api.serialize_size);
    symbol_get(l, "retro_serialize", api.serialize);
    symbol_get(l, "retro_unserialize", api.unserialize);
    symbol_get(l, "retro_load_game", api.load_game);
    symbol_get(l, "retro_unload_game", api.unload_game);
    api.set_environment(environment);
    api.set_video_refresh(video_refresh);
    api.set_audio_sample_batch(audio_batch);
    api.set_input_poll(input_poll);
    api.set_input_state(input_state);
    api.init();
}

void core_close()
{
    if (frontend.library != nullptr) {
        frontend.api.unload_game();
        frontend.api.deinit();
        dlclose(frontend.library);
        frontend.library = nullptr;
    }
}

void core_frames_run(int frames, const pad_input &input)
{
    frontend.input = input;
    for (int i = 0; i < frames; ++i) {
        frontend.api.run();
    }
}

std::vector<std::uint8_t> core_state()
{
    std::vector<std::uint8_t> state(frontend.api.serialize_size());
    EXPECT_TRUE(frontend.api.serialize(state.data(), state.size()));
    return state;
}

// --- the program itself, in the test's process

constexpr std::size_t STATE_HEADER_SIZE = 16;

// The program started as the core starts it, on SDL's windowless driver.
void program_open()
{
    SDL_Quit();
    setenv("SDL_VIDEODRIVER", "dummy", 0);
    ASSERT_EQ(SDL_Init(SDL_INIT_VIDEO), 0) << SDL_GetError();
    SDL_Surface *const surface = SDL_SetVideoMode(FIELD_WIDTH, FIELD_HEIGHT, 16, SDL_SWSURFACE);
    ASSERT_NE(surface, nullptr) << SDL_GetError();
    gamepad_standard_layout_use();
    main_modules_init(surface);
    sandbox_neighbour_orders_reset();
    main_statistics_write = nullptr;
}

// The core's state, read into the program of the test's process: its pen, emitters and
// field then show what the core's hold.
void program_adopt(const std::vector<std::uint8_t> &state)
{
    ASSERT_GE(state.size(), STATE_HEADER_SIZE + SNAPSHOT_SIZE);
    ASSERT_TRUE(snapshot_read(state.data() + STATE_HEADER_SIZE)) << "the core's state is no snapshot of the program";
}

std::vector<std::uint8_t> program_snapshot()
{
    std::vector<std::uint8_t> snapshot(SNAPSHOT_SIZE);
    snapshot_write(snapshot.data());
    return snapshot;
}

std::vector<std::uint8_t> core_snapshot()
{
    const std::vector<std::uint8_t> state = core_state();
    return {state.begin() + STATE_HEADER_SIZE, state.begin() + STATE_HEADER_SIZE + SNAPSHOT_SIZE};
}

int cells_holding_count(std::uint32_t element_index)
{
    int count = 0;
    for (std::int32_t y = 0; y < FIELD_HEIGHT; ++y) {
        for (std::int32_t x = 0; x < FIELD_WIDTH; ++x) {
            count += particle_element_index(sandbox_particle_get(x, y)) == element_index;
        }
    }
    return count;
}

// The RetroPad's ids, as bits of pad_input::buttons.
constexpr std::uint16_t button(unsigned id)
{
    return static_cast<std::uint16_t>(1u << id);
}

// The frontend's pointer coordinate at the centre of a cell.
std::int16_t pointer_at(int cell, int cells)
{
    return static_cast<std::int16_t>(((2 * cell + 1) * 0xfffe) / (2 * cells) - 0x7fff);
}

// The input with these RetroPad buttons held as well (button(id) | ...).
pad_input pressing(std::uint16_t buttons, pad_input input = {})
{
    input.buttons = buttons;
    return input;
}

// The input with one stick's axis (pad_input::axes' order) pushed as well.
pad_input tilting(int axis, std::int16_t value, pad_input input = {})
{
    input.axes[axis] = value;
    return input;
}

pad_input pointer_input(int x, int y, bool pressed)
{
    pad_input input;
    input.pointer_x = pointer_at(x, FIELD_WIDTH);
    input.pointer_y = pointer_at(y, FIELD_HEIGHT);
    input.pointer_pressed = pressed;
    return input;
}

// --- the same input played on the program: the events that SDL delivers for a pad in the
// standard layout and a mouse, handed to the program's own filter as SDL hands them on

// The RetroPad's ids as the standard layout's buttons (the labels are the same), and L2 and
// R2 as its triggers, which are axes.
struct layout_row {
    unsigned id;
    int pad_button;  // -1: a trigger
    int pad_axis;
};

constexpr layout_row layout_rows[] = {
    {RETRO_DEVICE_ID_JOYPAD_B, GAMEPAD_BUTTON_B, -1},
    {RETRO_DEVICE_ID_JOYPAD_Y, GAMEPAD_BUTTON_Y, -1},
    {RETRO_DEVICE_ID_JOYPAD_SELECT, GAMEPAD_BUTTON_BACK, -1},
    {RETRO_DEVICE_ID_JOYPAD_START, GAMEPAD_BUTTON_START, -1},
    {RETRO_DEVICE_ID_JOYPAD_UP, GAMEPAD_BUTTON_DPAD_UP, -1},
    {RETRO_DEVICE_ID_JOYPAD_DOWN, GAMEPAD_BUTTON_DPAD_DOWN, -1},
    {RETRO_DEVICE_ID_JOYPAD_LEFT, GAMEPAD_BUTTON_DPAD_LEFT, -1},
    {RETRO_DEVICE_ID_JOYPAD_RIGHT, GAMEPAD_BUTTON_DPAD_RIGHT, -1},
    {RETRO_DEVICE_ID_JOYPAD_A, GAMEPAD_BUTTON_A, -1},
    {RETRO_DEVICE_ID_JOYPAD_X, GAMEPAD_BUTTON_X, -1},
    {RETRO_DEVICE_ID_JOYPAD_L, GAMEPAD_BUTTON_LEFT_SHOULDER, -1},
    {RETRO_DEVICE_ID_JOYPAD_R, GAMEPAD_BUTTON_RIGHT_SHOULDER, -1},
    {RETRO_DEVICE_ID_JOYPAD_L2, -1, GAMEPAD_AXIS_TRIGGER_LEFT},
    {RETRO_DEVICE_ID_JOYPAD_R2, -1, GAMEPAD_AXIS_TRIGGER_RIGHT},
    {RETRO_DEVICE_ID_JOYPAD_L3, GAMEPAD_BUTTON_LEFT_STICK, -1},
    {RETRO_DEVICE_ID_JOYPAD_R3, GAMEPAD_BUTTON_RIGHT_STICK, -1},
};

// An event with every byte cleared first: "= {}" sets only a union's first member.
SDL_Event event_blank(Uint8 type)
{
    SDL_Event event;
    std::memset(&event, 0, sizeof event);
    event.type = type;
    return event;
}

void program_deliver(SDL_Event event)
{
    EXPECT_EQ(event_queue_filter(&event), 0) << "the program keeps its input in its own queue";
}

void program_axis_deliver(int axis, std::int16_t value)
{
    SDL_Event event = event_blank(SDL_JOYAXISMOTION);
    event.jaxis.axis = static_cast<Uint8>(axis);
    event.jaxis.value = value;
    program_deliver(event);
}

// The pointer as the desktop's mouse: it moves only when the pointer does, and its first
// reading is where it rests.
struct program_input_record {
    pad_input last;
    bool pointer_read = false;
};

Uint16 cell_of(std::int16_t coordinate, int cells)
{
    return static_cast<Uint16>(std::clamp((coordinate + 0x7fff) * cells / 0xfffe, 0, cells - 1));
}

// The buttons are compared as the bits they are: written as two bools compared, g++ 12's
// value-range propagation at -O2 and above dropped every press of this loop.
void program_input_deliver(program_input_record &record, const pad_input &input)
{
    const pad_input &last = record.last;
    for (const layout_row &row : layout_rows) {
        const unsigned bit = 1u << row.id;
        if (((input.buttons ^ last.buttons) & bit) == 0) {
            continue;
        }
        const bool down = (input.buttons & bit) != 0;
        if (row.pad_button < 0) {
            program_axis_deliver(row.pad_axis, down ? 32767 : 0);
            continue;
        }
        SDL_Event event = event_blank(down ? SDL_JOYBUTTONDOWN : SDL_JOYBUTTONUP);
        event.jbutton.button = static_cast<Uint8>(row.pad_button);
        event.jbutton.state = down ? SDL_PRESSED : SDL_RELEASED;
        program_deliver(event);
    }
    for (int axis = 0; axis < 4; ++axis) {
        if (input.axes[axis] != last.axes[axis]) {
            program_axis_deliver(axis, input.axes[axis]);
        }
    }
    const Uint16 x = cell_of(input.pointer_x, FIELD_WIDTH);
    const Uint16 y = cell_of(input.pointer_y, FIELD_HEIGHT);
    const bool moved = record.pointer_read && (input.pointer_x != last.pointer_x || input.pointer_y != last.pointer_y);
    if (moved || (input.pointer_pressed && !last.pointer_pressed)) {
        SDL_Event event = event_blank(SDL_MOUSEMOTION);
        event.motion.x = x;
        event.motion.y = y;
        program_deliver(event);
    }
    if (input.pointer_pressed != last.pointer_pressed) {
        SDL_Event event = event_blank(input.pointer_pressed ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP);
        event.button.button = SDL_BUTTON_LEFT;
        event.button.x = x;
        event.button.y = y;
        program_deliver(event);
    }
    record.pointer_read = true;
    record.last = input;
}

class CoreTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        core_open();
        ASSERT_FALSE(HasFatalFailure());
        ASSERT_TRUE(frontend.api.load_game(nullptr));
        program_open();
    }
    void TearDown() override { core_close(); }

    // Frames of the core with this input, then its state in the test's program.
    void play(int frames, const pad_input &input)
    {
        core_frames_run(frames, input);
        program_adopt(core_state());
    }
};

// --- what the frontend sees

TEST_F(CoreTest, RunsWithoutContentAndDescribesItselfInTheGamesOwnWords)
{
    retro_system_info info = {};
    frontend.api.get_system_info(&info);
    EXPECT_STREQ(info.library_name, "Grittle");
    EXPECT_STREQ(info.library_version, GRITTLE_VERSION);
    EXPECT_STREQ(info.valid_extensions, "");
    retro_system_av_info av = {};
    frontend.api.get_system_av_info(&av);
    EXPECT_EQ(av.geometry.base_width, 320u);
    EXPECT_EQ(av.geometry.base_height, 240u);
    EXPECT_FLOAT_EQ(av.geometry.aspect_ratio, 4.0f / 3.0f);
    EXPECT_DOUBLE_EQ(av.timing.fps, 60.0);
    EXPECT_EQ(frontend.api.api_version(), static_cast<unsigned>(RETRO_API_VERSION));
    EXPECT_TRUE(frontend.no_game);
    EXPECT_EQ(frontend.format, RETRO_PIXEL_FORMAT_RGB565);
    EXPECT_EQ(frontend.declared_options["grittle_show_pen"], "Show the pen; on|off");
    EXPECT_EQ(frontend.declared_options["grittle_clear"], "Clear the field; Select pressed|Select held for a second");

    const std::vector<std::pair<std::string, unsigned>> expected = {
        {"Draw", RETRO_DEVICE_ID_JOYPAD_B},
        {"Emitter on / off", RETRO_DEVICE_ID_JOYPAD_Y},
        {"Clear the field", RETRO_DEVICE_ID_JOYPAD_SELECT},
        {"End the game", RETRO_DEVICE_ID_JOYPAD_START},
        {"Move the pen up", RETRO_DEVICE_ID_JOYPAD_UP},
        {"Move the pen down", RETRO_DEVICE_ID_JOYPAD_DOWN},
        {"Move the pen left", RETRO_DEVICE_ID_JOYPAD_LEFT},
        {"Move the pen right", RETRO_DEVICE_ID_JOYPAD_RIGHT},
        {"Previous element", RETRO_DEVICE_ID_JOYPAD_A},
        {"Next element", RETRO_DEVICE_ID_JOYPAD_X},
        {"Double the radius", RETRO_DEVICE_ID_JOYPAD_L},
        {"Halve the radius", RETRO_DEVICE_ID_JOYPAD_R},
        {"Raise the flow", RETRO_DEVICE_ID_JOYPAD_L2},
        {"Lower the flow", RETRO_DEVICE_ID_JOYPAD_R2},
    };
    EXPECT_EQ(frontend.descriptors, expected) << "L3 does nothing, as the handheld's stick click, and R3 nothing at all";
}

// Each frame reads the same inputs in the same order, whatever happens: a frontend's
// input replay hands out its recorded values in the order they are asked for.
TEST_F(CoreTest, EveryFrameReadsTheSameInputsInTheSameOrder)
{
    core_frames_run(3, {});
    core_frames_run(3, pointer_input(10, 10, true));
    const pad_input buttons = pressing(button(RETRO_DEVICE_ID_JOYPAD_B) | button(RETRO_DEVICE_ID_JOYPAD_X));
    core_frames_run(3, buttons);
    ASSERT_EQ(frontend.reads_per_poll.size(), 9u);
    for (int reads : frontend.reads_per_poll) {
        EXPECT_EQ(reads, 16 + 4 + 3) << "the 16 buttons, the two sticks' axes, the pointer's x, y and press";
    }
}

// --- input: the RetroPad as the handheld's buttons, the pointer as the mouse

TEST_F(CoreTest, EachButtonDoesWhatTheHandheldsButtonOfItsLabelDoes)
{
    struct button_case {
        const char *what;
        std::uint16_t buttons;
        std::int32_t radius;         // after a press and a release
        std::uint32_t paint;         // the paint element's index
    };
    const button_case cases[] = {
        {"X: the next element", button(RETRO_DEVICE_ID_JOYPAD_X), 2, ELEMENT_SAND},
        {"A: the previous element", button(RETRO_DEVICE_ID_JOYPAD_A), 2, ELEMENT_NOTHING},
        {"L: the radius doubled", button(RETRO_DEVICE_ID_JOYPAD_L), 4, ELEMENT_WALL},
        {"R: the radius halved", button(RETRO_DEVICE_ID_JOYPAD_R), 1, ELEMENT_WALL},
        {"R3 does nothing", button(RETRO_DEVICE_ID_JOYPAD_R3), 2, ELEMENT_WALL},
        {"L3 does nothing", button(RETRO_DEVICE_ID_JOYPAD_L3), 2, ELEMENT_WALL},
    };
    for (const button_case &c : cases) {
        SCOPED_TRACE(c.what);
        frontend.api.reset();
        const pad_input pressed = pressing(c.buttons);
        play(2, pressed);
        play(2, {});
        EXPECT_EQ(pen.radius, c.radius);
        EXPECT_EQ(pen.paint_element, &elements[c.paint]);
    }
}

TEST_F(CoreTest, YTheTriggersAndTheRightStickWorkThePaintElementsEmitter)
{
    const pad_input x = pressing(button(RETRO_DEVICE_ID_JOYPAD_X));
    play(1, x);  // sand
    play(1, {});
    ASSERT_EQ(pen.paint_element, element_sand_ptr);
    const pad_input y = pressing(button(RETRO_DEVICE_ID_JOYPAD_Y));
    play(1, y);
    play(1, {});
    EXPECT_FALSE(emitter_sand.enabled);
    struct flow_case {
        const char *what;
        pad_input input;
        float flow;
    };
    const flow_case cases[] = {
        {"L2 raises the flow", pressing(button(RETRO_DEVICE_ID_JOYPAD_L2)), 0.35f},
        {"R2 lowers it", pressing(button(RETRO_DEVICE_ID_JOYPAD_R2)), 0.3f},
        {"the right stick up raises it", tilting(3, -30000), 0.35f},
        {"and down lowers it", tilting(3, 30000), 0.3f},
    };
    for (const flow_case &c : cases) {
        SCOPED_TRACE(c.what);
        play(1, c.input);
        play(1, {});
        EXPECT_FLOAT_EQ(emitter_sand.flow, c.flow);
    }
}

TEST_F(CoreTest, TheDpadAndTheLeftStickSteerThePenAsTheHandheldsStick)
{
    struct steer_case {
        const char *what;
        pad_input input;
        std::int32_t dx, dy;  // cells a frame
    };
    const steer_case cases[] = {
        {"right", pressing(button(RETRO_DEVICE_ID_JOYPAD_RIGHT)), 3, 0},
        {"up and left together: the diagonal",
         pressing(button(RETRO_DEVICE_ID_JOYPAD_UP) | button(RETRO_DEVICE_ID_JOYPAD_LEFT)), -3, -3},
        {"the left stick down", tilting(1, 32767), 0, 3},
        {"left and right cancel", pressing(button(RETRO_DEVICE_ID_JOYPAD_LEFT) | button(RETRO_DEVICE_ID_JOYPAD_RIGHT)),
         0, 0},
        {"the d-pad up and the stick right: a straight direction beats a diagonal",
         pressing(button(RETRO_DEVICE_ID_JOYPAD_UP), tilting(0, 32767)), 0, -3},
    };
    for (const steer_case &c : cases) {
        SCOPED_TRACE(c.what);
        frontend.api.reset();
        play(1, pointer_input(0, 0, false));
        play(1, pointer_input(160, 120, false));   // the pen at the centre
        pad_input input = c.input;
        input.pointer_x = frontend.input.pointer_x;
        input.pointer_y = frontend.input.pointer_y;
        play(1, input);
        const std::int32_t x0 = pen.x, y0 = pen.y;
        play(10, input);
        EXPECT_EQ(pen.x - x0, 10 * c.dx);
        EXPECT_EQ(pen.y - y0, 10 * c.dy);
    }
}

TEST_F(CoreTest, BDrawsAtThePenAndSelectClearsTheField)
{
    const pad_input b = pressing(button(RETRO_DEVICE_ID_JOYPAD_B));
    play(3, b);
    EXPECT_EQ(cells_holding_count(ELEMENT_WALL), 6) << "the quarter of a disc of radius 2 in the field's corner";
    const pad_input select = pressing(button(RETRO_DEVICE_ID_JOYPAD_SELECT));
    play(1, select);
    EXPECT_EQ(cells_holding_count(ELEMENT_WALL), 0);
}

TEST_F(CoreTest, ThePointerMovesThePenAndDrawsWhilePressedButARestingPointerPullsNothing)
{
    play(2, pointer_input(160, 120, false));
    EXPECT_EQ(pen.x, 0) << "the first reading is where the pointer rests";
    play(2, pointer_input(100, 50, false));
    EXPECT_EQ(pen.x, 100);
    EXPECT_EQ(pen.y, 50);
    EXPECT_EQ(cells_holding_count(ELEMENT_WALL), 0);
    play(2, pointer_input(100, 50, true));
    play(2, pointer_input(140, 50, true));
    play(2, pointer_input(140, 50, false));
    EXPECT_GT(cells_holding_count(ELEMENT_WALL), 40 * 4) << "a stroke from (100, 50) to (140, 50)";
    for (std::int32_t x = 100; x <= 140; ++x) {
        EXPECT_EQ(sandbox_particle_get(x, 50), ELEMENT_WALL) << x;
    }
    // The d-pad moves the pen away; the resting pointer leaves it there.
    const pad_input down = pressing(button(RETRO_DEVICE_ID_JOYPAD_DOWN), pointer_input(140, 50, false));
    play(10, down);
    play(5, pointer_input(140, 50, false));
    EXPECT_EQ(pen.x, 140);
    EXPECT_EQ(pen.y, 80);
    // The far edges of the frontend's pointer are the field's last cells.
    pad_input corner;
    corner.pointer_x = 0x7fff;
    corner.pointer_y = 0x7fff;
    play(2, corner);
    EXPECT_EQ(pen.x, FIELD_WIDTH - 1);
    EXPECT_EQ(pen.y, FIELD_HEIGHT - 1);
    corner.pointer_x = -0x8000;
    corner.pointer_y = -0x8000;
    play(2, corner);
    EXPECT_EQ(pen.x, 0);
    EXPECT_EQ(pen.y, 0);
}

// "Clear the field: Select held for a second": a short press (a hotkey's) clears
// nothing; a second's hold clears, once.
TEST_F(CoreTest, SelectHeldForASecondClearsOnlyThen)
{
    frontend.options["grittle_clear"] = "Select held for a second";
    frontend.options_changed = true;
    const pad_input b = pressing(button(RETRO_DEVICE_ID_JOYPAD_B));
    play(2, b);
    play(1, {});
    ASSERT_GT(cells_holding_count(ELEMENT_WALL), 0);
    const pad_input select = pressing(button(RETRO_DEVICE_ID_JOYPAD_SELECT));
    play(20, select);
    play(1, {});
    EXPECT_GT(cells_holding_count(ELEMENT_WALL), 0) << "a third of a second's press";
    play(59, select);
    EXPECT_GT(cells_holding_count(ELEMENT_WALL), 0);
    play(1, select);
    EXPECT_EQ(cells_holding_count(ELEMENT_WALL), 0) << "the sixtieth frame held";
}

// --- the same program

// For the same start and the same input, the core's frames and state are the program's:
// the input played to the core as the RetroPad and the pointer, and to the program in
// the test's process as the joystick and mouse events of a standard-layout pad.
TEST_F(CoreTest, TheCoreIsTheProgramFrameForFrame)
{
    frontend.options["grittle_show_pen"] = "off";
    frontend.options_changed = true;
    // The program starts where the core's generator starts.
    program_open();
    const std::vector<std::uint8_t> start = core_snapshot();
    std::uint64_t random_state = 0;
    for (int i = 0; i < 8; ++i) {
        random_state |= static_cast<std::uint64_t>(start[SNAPSHOT_FIELD_SIZE + i]) << (8 * i);
    }
    random_generator.state = random_state;

    program_input_record program;
    // A game's worth of input: elements, radii, strokes by pad and pointer, emitters, a clear.
    struct step {
        int frames;
        pad_input input;
    };
    std::vector<step> script;
    script.push_back({30, {}});
    script.push_back({2, pressing(button(RETRO_DEVICE_ID_JOYPAD_L))});
    script.push_back({40, pressing(button(RETRO_DEVICE_ID_JOYPAD_B) | button(RETRO_DEVICE_ID_JOYPAD_RIGHT))});
    script.push_back({30, pressing(button(RETRO_DEVICE_ID_JOYPAD_B) | button(RETRO_DEVICE_ID_JOYPAD_DOWN))});
    script.push_back({2, pressing(button(RETRO_DEVICE_ID_JOYPAD_X))});
    script.push_back({2, {}});
    script.push_back({2, pressing(button(RETRO_DEVICE_ID_JOYPAD_X))});
    script.push_back({20, pointer_input(200, 60, true)});
    script.push_back({20, pointer_input(260, 90, true)});
    script.push_back({2, pressing(button(RETRO_DEVICE_ID_JOYPAD_L2), pointer_input(260, 90, false))});
    script.push_back({2, pressing(button(RETRO_DEVICE_ID_JOYPAD_Y), pointer_input(260, 90, false))});
    pad_input stick = pointer_input(260, 90, false);
    stick.axes[0] = -32000;
    stick.axes[1] = 20000;
    script.push_back({30, pressing(button(RETRO_DEVICE_ID_JOYPAD_B), stick)});
    script.push_back({2, pressing(button(RETRO_DEVICE_ID_JOYPAD_A))});
    script.push_back({60, pointer_input(100, 200, true)});
    script.push_back({2, pressing(button(RETRO_DEVICE_ID_JOYPAD_SELECT))});
    script.push_back({40, pointer_input(30, 30, true)});
    script.push_back({60, {}});

    std::uint32_t frame_number = 1;
    for (const step &s : script) {
        for (int i = 0; i < s.frames; ++i, ++frame_number) {
            SCOPED_TRACE(testing::Message() << "frame " << frame_number);
            core_frames_run(1, s.input);
            program_input_deliver(program, s.input);
            main_frame_run(frame_number);
            const SDL_Surface *const surface = SDL_GetVideoSurface();
            bool same_frame = true;
            for (int y = 0; y < FIELD_HEIGHT && same_frame; ++y) {
                same_frame = std::memcmp(&frontend.frame[y * FIELD_WIDTH],
                                         static_cast<const std::uint8_t *>(surface->pixels) + y * surface->pitch,
                                         FIELD_WIDTH * 2) == 0;
            }
            ASSERT_TRUE(same_frame) << "the core's frame is not the program's";
            const std::vector<std::uint8_t> core_now = core_snapshot(), program_now = program_snapshot();
            const auto differ = std::mismatch(core_now.begin(), core_now.end(), program_now.begin());
            ASSERT_TRUE(differ.first == core_now.end())
                << "the core's state is not the program's from byte " << (differ.first - core_now.begin()) << ": "
                << int(*differ.first) << " against " << int(*differ.second);
        }
    }
    // The last stroke's sand lies left of every stream.
    int stroke_sand = 0;
    for (std::int32_t y = 0; y < FIELD_HEIGHT; ++y) {
        for (std::int32_t x = 0; x < 50; ++x) {
            stroke_sand += sandbox_particle_get(x, y) == ELEMENT_SAND;
        }
    }
    EXPECT_GT(stroke_sand, 40);
}

// --- what the pen holds, shown the libretro way

TEST_F(CoreTest, EachChangeOfWhatThePenHoldsPostsOneMessage)
{
    struct message_case {
        const char *what;
        std::uint16_t buttons;
        std::vector<std::string> messages;  // over the press and the release
    };
    const message_case cases[] = {
        {"nothing pressed", 0, {}},
        {"X", button(RETRO_DEVICE_ID_JOYPAD_X), {"sand"}},
        {"L", button(RETRO_DEVICE_ID_JOYPAD_L), {"radius 4"}},
        {"Y", button(RETRO_DEVICE_ID_JOYPAD_Y), {"sand emitter off"}},
        {"L2", button(RETRO_DEVICE_ID_JOYPAD_L2), {"sand flow 35 %"}},
        {"Y again", button(RETRO_DEVICE_ID_JOYPAD_Y), {"sand emitter on"}},
        {"B draws, which changes nothing the pen holds", button(RETRO_DEVICE_ID_JOYPAD_B), {}},
        {"X and R together", button(RETRO_DEVICE_ID_JOYPAD_X) | button(RETRO_DEVICE_ID_JOYPAD_R), {"water, radius 2"}},
        {"X once more: oil", button(RETRO_DEVICE_ID_JOYPAD_X), {"oil"}},
    };
    for (const message_case &c : cases) {
        SCOPED_TRACE(c.what);
        frontend.messages.clear();
        const pad_input pressed = pressing(c.buttons);
        core_frames_run(3, pressed);
        core_frames_run(3, {});
        EXPECT_EQ(frontend.messages, c.messages);
    }
    // A frontend without the newer message call gets the plain one.
    frontend.message_version = 0;
    frontend.messages.clear();
    const pad_input x = pressing(button(RETRO_DEVICE_ID_JOYPAD_X));
    core_frames_run(1, x);
    core_frames_run(1, {});
    EXPECT_EQ(frontend.messages, std::vector<std::string>{"salt"});
}

TEST_F(CoreTest, ThePenIsShownInTheFrameHandedOverNeverInTheField)
{
    play(2, pointer_input(100, 100, false));
    play(1, pointer_input(100, 120, false));
    const std::vector<std::uint16_t> shown = frontend.frame;
    const SDL_Surface *const surface = SDL_GetVideoSurface();
    const auto *const field = static_cast<const std::uint16_t *>(surface->pixels);
    int inverted = 0;
    for (int y = 0; y < FIELD_HEIGHT; ++y) {
        for (int x = 0; x < FIELD_WIDTH; ++x) {
            const std::uint16_t cell = field[y * surface->pitch / 2 + x];
            const std::uint16_t pixel = shown[y * FIELD_WIDTH + x];
            const int d = (x - 100) * (x - 100) + (y - 120) * (y - 120);
            const bool ring = d > 4 && d <= 9;
            if (ring) {
                ++inverted;
                EXPECT_EQ(pixel, static_cast<std::uint16_t>(~cell)) << x << ", " << y;
            } else {
                EXPECT_EQ(pixel, cell) << x << ", " << y;
            }
        }
    }
    EXPECT_GT(inverted, 12) << "a ring around the pen's disc of radius 2";
    // Off, the frame is the field's surface itself, handed over without a copy.
    frontend.options["grittle_show_pen"] = "off";
    frontend.options_changed = true;
    core_frames_run(2, frontend.input);
    const void *const first = frontend.frame_data;
    core_frames_run(1, frontend.input);
    EXPECT_EQ(frontend.frame_data, first);
    program_adopt(core_state());
    EXPECT_EQ(std::memcmp(frontend.frame.data(), field, sizeof(std::uint16_t) * FIELD_WIDTH * FIELD_HEIGHT), 0);
}

TEST_F(CoreTest, EachFrameHandsOverAFrameAndItsSilence)
{
    core_frames_run(10, {});
    EXPECT_EQ(frontend.frames_handed, 10);
    EXPECT_EQ(frontend.audio_frames, 10u * 800u) << "48,000 samples a second at 60 frames";
}

// The statistics go to the frontend's log at the debug level, never to standard output.
TEST_F(CoreTest, TheStatisticsGoToTheFrontendsLog)
{
    ::testing::internal::CaptureStdout();
    core_frames_run(100, {});
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "");
    ASSERT_EQ(frontend.debug_log.size(), 4u);
    EXPECT_EQ(frontend.debug_log[0], "FPS: 62\n");
    EXPECT_EQ(frontend.debug_log[1].rfind("Particle count: ", 0), 0u);
}

// RetroArch hands its environment over again once the game is loaded, first to a
// stand-in that answers almost nothing, then its own with every answer held back.
TEST_F(CoreTest, TheLogStaysWhenTheFrontendHandsItsEnvironmentOverAgain)
{
    frontend.answers_held = true;
    frontend.api.set_environment(environment);
    frontend.answers_held = false;
    core_frames_run(50, {});
    ASSERT_EQ(frontend.debug_log.size(), 2u);
    EXPECT_EQ(frontend.debug_log[0], "FPS: 62\n");
}

// --- save states

TEST_F(CoreTest, ARestoredStateGoesOnBitForBitAsTheSavedOneDid)
{
    const pad_input b = pressing(button(RETRO_DEVICE_ID_JOYPAD_L), pointer_input(100, 100, true));
    core_frames_run(60, b);
    core_frames_run(30, pointer_input(150, 130, true));
    const std::vector<std::uint8_t> saved = core_state();
    EXPECT_LT(saved.size(), 40000u) << "small, for a rewind buffer that takes one a frame";
    const auto later = [] {
        std::vector<std::vector<std::uint16_t>> frames;
        const pad_input stroke = pressing(button(RETRO_DEVICE_ID_JOYPAD_X), pointer_input(200, 150, true));
        for (int i = 0; i < 40; ++i) {
            core_frames_run(1, i < 20 ? stroke : pointer_input(220, 60, false));
            frames.push_back(frontend.frame);
        }
        return frames;
    };
    const auto first = later();
    const std::vector<std::uint8_t> end = core_state();
    frontend.input = pointer_input(150, 130, true);
    ASSERT_TRUE(frontend.api.unserialize(saved.data(), saved.size()));
    EXPECT_EQ(core_state(), saved);
    const auto again = later();
    EXPECT_TRUE(first == again) << "the frames after the restore";
    EXPECT_EQ(core_state(), end);
}

TEST_F(CoreTest, AStateOfAnotherSizeOrVersionOrDamagedIsRefusedAndTheGameGoesOn)
{
    core_frames_run(30, pointer_input(50, 50, true));
    const std::vector<std::uint8_t> good = core_state();
    core_frames_run(5, {});
    const std::vector<std::uint8_t> before = core_state();

    const auto resealed = [](std::vector<std::uint8_t> state) {
        pad_frontend_state_reseal(state);
        return state;
    };
    struct refused_case {
        const char *what;
        std::vector<std::uint8_t> state;
    };
    std::vector<refused_case> cases;
    cases.push_back({"one byte short", {good.begin(), good.end() - 1}});
    std::vector<std::uint8_t> longer = good;
    longer.push_back(0);
    cases.push_back({"one byte longer", longer});
    std::vector<std::uint8_t> version = good;
    version[4] = 2;
    cases.push_back({"another version", resealed(version)});
    std::vector<std::uint8_t> magic = good;
    magic[0] = 'X';
    cases.push_back({"a damaged mark", magic});
    std::vector<std::uint8_t> size = good;
    size[8] ^= 1;
    cases.push_back({"a damaged size", size});
    std::vector<std::uint8_t> damaged = good;
    damaged[1000] ^= 0x40;
    cases.push_back({"a damaged byte of the field", damaged});
    std::vector<std::uint8_t> element = good;
    element[16 + 500] = 0xfa;
    cases.push_back({"a cell of element 15, resealed", resealed(element)});
    std::vector<std::uint8_t> radius = good;
    radius[16 + SNAPSHOT_FIELD_SIZE + 16 + 4] = 121;
    cases.push_back({"a radius of 121, resealed", resealed(radius)});
    std::vector<std::uint8_t> select = good;
    select[select.size() - 3] = 61;
    cases.push_back({"a Select held past its second, resealed", resealed(select)});
    cases.push_back({"nothing but zeros", std::vector<std::uint8_t>(good.size())});
    for (const refused_case &c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_FALSE(frontend.api.unserialize(c.state.data(), c.state.size()));
        EXPECT_EQ(core_state(), before) << "the game was touched";
    }
    EXPECT_TRUE(frontend.api.unserialize(good.data(), good.size()));
    EXPECT_FALSE(frontend.api.serialize(nullptr, good.size()));
    std::vector<std::uint8_t> small(good.size() - 1);
    EXPECT_FALSE(frontend.api.serialize(small.data(), small.size()));
}

// --- the game's life

TEST_F(CoreTest, ResetStartsANewGame)
{
    const pad_input b = pressing(button(RETRO_DEVICE_ID_JOYPAD_X) | button(RETRO_DEVICE_ID_JOYPAD_L), pointer_input(60, 60, true));
    play(20, b);
    ASSERT_GT(cells_holding_count(ELEMENT_SAND), 0);
    frontend.api.reset();
    play(1, b);  // still held across the reset: pressed afresh in the new game
    play(1, {});
    EXPECT_EQ(pen.radius, 4);
    EXPECT_EQ(pen.paint_element, element_sand_ptr);
    frontend.api.reset();
    program_adopt(core_state());
    EXPECT_EQ(cells_holding_count(ELEMENT_NOTHING), FIELD_WIDTH * FIELD_HEIGHT);
    EXPECT_EQ(pen.radius, 2);
    EXPECT_EQ(pen.paint_element, element_wall_ptr);
    EXPECT_EQ(pen.x, 0);
}

TEST_F(CoreTest, StartAsksTheFrontendToEndTheGame)
{
    const pad_input start = pressing(button(RETRO_DEVICE_ID_JOYPAD_START));
    core_frames_run(1, start);
    EXPECT_TRUE(frontend.shutdown_asked);
    frontend.shutdown_asked = false;
    const std::vector<std::uint8_t> ended = core_state();
    core_frames_run(5, {});
    EXPECT_FALSE(frontend.shutdown_asked) << "asked once";
    EXPECT_EQ(core_state(), ended) << "no frame runs once the game has ended";
}

TEST_F(CoreTest, UnloadThenLoadAgainStartsANewGame)
{
    play(30, pointer_input(80, 80, true));
    ASSERT_GT(cells_holding_count(ELEMENT_WALL), 0);
    frontend.api.unload_game();
    ASSERT_TRUE(frontend.api.load_game(nullptr));
    play(1, {});
    EXPECT_EQ(cells_holding_count(ELEMENT_WALL), 0);
    EXPECT_EQ(pen.x, 0);
    // And again after the core itself was closed and opened, as frontends do.
    core_close();
    core_open();
    ASSERT_TRUE(frontend.api.load_game(nullptr));
    play(1, {});
    EXPECT_EQ(cells_holding_count(ELEMENT_WALL), 0);
}

}  // namespace

int main(int argc, char **argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    if (const char *const path = std::getenv("GRITTLE_LIBRETRO_CORE")) {
        core_path = path;
    }
    if (argc > 1) {
        core_path = argv[1];
    }
    return RUN_ALL_TESTS();
}
