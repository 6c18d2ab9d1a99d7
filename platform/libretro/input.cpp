// input.cpp: the RetroPad and the pointer, turned into the events of the program's own pad and mouse.
//
// The RetroPad is a pad in the standard layout, and the program already plays such a
// pad as the handheld (gamepad.cpp, which holds the one table from pad to handheld): so
// each change of a RetroPad button or stick becomes the joystick event of the layout's
// button or axis of the same label, and the program's translation does the rest. The
// pointer (a touch screen, or the mouse) is the desktop's mouse.
#include <algorithm>
#include <cstdio>
#include <iterator>

#include <SDL.h>

#include "controls.h"
#include "core.h"
#include "gamepad.h"
#include "gp2xbuttons.h"
#include "sandbox.h"
#include "sdl12.h"

namespace {

constexpr std::uint8_t NO_PAD_BUTTON = 0xff;

// Each RetroPad button, by id, as the standard layout's button of the same label; L2 and
// R2 are its triggers, which are axes.
struct core_button_row {
    unsigned id;
    std::uint8_t pad_button;  // a gamepad_button, or NO_PAD_BUTTON for a trigger
    std::uint8_t pad_axis;    // for a trigger, its gamepad_axis
};

constexpr core_button_row core_buttons[] = {
    {RETRO_DEVICE_ID_JOYPAD_B, GAMEPAD_BUTTON_B, 0},
    {RETRO_DEVICE_ID_JOYPAD_Y, GAMEPAD_BUTTON_Y, 0},
    {RETRO_DEVICE_ID_JOYPAD_SELECT, GAMEPAD_BUTTON_BACK, 0},
    {RETRO_DEVICE_ID_JOYPAD_START, GAMEPAD_BUTTON_START, 0},
    {RETRO_DEVICE_ID_JOYPAD_UP, GAMEPAD_BUTTON_DPAD_UP, 0},
    {RETRO_DEVICE_ID_JOYPAD_DOWN, GAMEPAD_BUTTON_DPAD_DOWN, 0},
    {RETRO_DEVICE_ID_JOYPAD_LEFT, GAMEPAD_BUTTON_DPAD_LEFT, 0},
    {RETRO_DEVICE_ID_JOYPAD_RIGHT, GAMEPAD_BUTTON_DPAD_RIGHT, 0},
    {RETRO_DEVICE_ID_JOYPAD_A, GAMEPAD_BUTTON_A, 0},
    {RETRO_DEVICE_ID_JOYPAD_X, GAMEPAD_BUTTON_X, 0},
    {RETRO_DEVICE_ID_JOYPAD_L, GAMEPAD_BUTTON_LEFT_SHOULDER, 0},
    {RETRO_DEVICE_ID_JOYPAD_R, GAMEPAD_BUTTON_RIGHT_SHOULDER, 0},
    {RETRO_DEVICE_ID_JOYPAD_L2, NO_PAD_BUTTON, GAMEPAD_AXIS_TRIGGER_LEFT},
    {RETRO_DEVICE_ID_JOYPAD_R2, NO_PAD_BUTTON, GAMEPAD_AXIS_TRIGGER_RIGHT},
    {RETRO_DEVICE_ID_JOYPAD_L3, GAMEPAD_BUTTON_LEFT_STICK, 0},
    {RETRO_DEVICE_ID_JOYPAD_R3, GAMEPAD_BUTTON_RIGHT_STICK, 0},
};
constexpr unsigned CORE_BUTTONS = std::size(core_buttons);
static_assert(CORE_BUTTONS == 16 && RETRO_DEVICE_ID_JOYPAD_R3 == 15, "every RetroPad button, ids 0..15");

// The sticks, in the order they are read: the standard layout's axes of the same label.
struct core_axis_row {
    unsigned index, id;
    std::uint8_t pad_axis;
};

constexpr core_axis_row core_axes[] = {
    {RETRO_DEVICE_INDEX_ANALOG_LEFT, RETRO_DEVICE_ID_ANALOG_X, GAMEPAD_AXIS_LEFT_X},
    {RETRO_DEVICE_INDEX_ANALOG_LEFT, RETRO_DEVICE_ID_ANALOG_Y, GAMEPAD_AXIS_LEFT_Y},
    {RETRO_DEVICE_INDEX_ANALOG_RIGHT, RETRO_DEVICE_ID_ANALOG_X, GAMEPAD_AXIS_RIGHT_X},
    {RETRO_DEVICE_INDEX_ANALOG_RIGHT, RETRO_DEVICE_ID_ANALOG_Y, GAMEPAD_AXIS_RIGHT_Y},
};
static_assert(std::size(core_axes) == std::size(core_input_record{}.axes));

// "Clear the field: Select held for a second": a press shorter than that is a hotkey's.
constexpr std::uint16_t SELECT_HOLD_FRAMES = CORE_FRAMES_PER_SECOND;
// A trigger's axis when the RetroPad's digital L2 or R2 is down.
constexpr std::int16_t TRIGGER_DOWN = 32767;

// A button of joystick 0, the pad, as SDL 1.2 delivers one (the handheld's buttons are
// joystick 0's too: the same event).
void pad_button_post(std::uint8_t button, bool down)
{
    SDL_Event event = joybutton_event_cons(button, down);
    sdl12_event_deliver(&event);
}

void pad_axis_post(std::uint8_t axis, std::int16_t value)
{
    SDL_Event event = {};
    event.jaxis.type = SDL_JOYAXISMOTION;
    event.jaxis.which = 0;
    event.jaxis.axis = axis;
    event.jaxis.value = value;
    sdl12_event_deliver(&event);
}

// The frontend's pointer coordinate (-0x7fff at one edge of the frame, 0x7fff at the
// other) as a cell. The far edge itself maps one past the last cell: it is the last cell.
Uint16 pointer_cell(std::int16_t coordinate, std::int32_t cells)
{
    const std::int32_t cell = (coordinate + 0x7fff) * cells / 0xfffe;
    return static_cast<Uint16>(cell < 0 ? 0 : cell >= cells ? cells - 1 : cell);
}

// Select, which many handheld firmwares make the frontend's hotkey button: with "Select
// held for a second", the program hears it only once it has been held that long, and
// the frontend's own chords (a save state, the menu), shorter than that, clear nothing.
void select_translate(bool down)
{
    core_input_record &input = core.input;
    input.select_frames = down ? std::min<std::uint16_t>(input.select_frames + 1, SELECT_HOLD_FRAMES) : 0;
    const bool heard = core_options.select_held ? input.select_frames == SELECT_HOLD_FRAMES : down;
    if (heard != input.select_down) {
        input.select_down = heard;
        pad_button_post(GAMEPAD_BUTTON_BACK, heard);
    }
}

void pointer_translate(std::int16_t x, std::int16_t y, bool pressed)
{
    core_input_record &input = core.input;
    const Uint16 cell_x = pointer_cell(x, FIELD_WIDTH);
    const Uint16 cell_y = pointer_cell(y, FIELD_HEIGHT);
    // The first reading is where the pointer rests, not a move: a frontend reports a
    // mouse that has not moved (its null input, the centre) from the first frame on,
    // and it must not pull the pen away from where the pad steers it.
    const bool moved = input.pointer_read && (x != input.pointer_x || y != input.pointer_y);
    const bool press = pressed && !input.pointer_pressed;
    if (moved || press) {
        sdl12_pointer_motion_post(cell_x, cell_y);
    }
    if (pressed != input.pointer_pressed) {
        sdl12_pointer_button_post(SDL_BUTTON_LEFT, pressed, cell_x, cell_y);
    }
    input.pointer_read = true;
    input.pointer_x = x;
    input.pointer_y = y;
    input.pointer_pressed = pressed;
}

}  // namespace

void core_input_init()
{
    core.input = core_input_record{};
}

void core_input_translate()
{
    core_frontend.input_poll();
    core_input_record &input = core.input;
    // Read all first, in one fixed order: a frontend replaying a recording hands out its
    // values in the order they are asked for.
    std::uint16_t buttons = 0;
    for (unsigned id = 0; id < CORE_BUTTONS; ++id) {
        buttons |= static_cast<std::uint16_t>((core_frontend.input_state(0, RETRO_DEVICE_JOYPAD, 0, id) != 0) << id);
    }
    std::int16_t axes[std::size(core_axes)];
    for (std::size_t i = 0; i < std::size(core_axes); ++i) {
        axes[i] = core_frontend.input_state(0, RETRO_DEVICE_ANALOG, core_axes[i].index, core_axes[i].id);
    }
    const std::int16_t pointer_x = core_frontend.input_state(0, RETRO_DEVICE_POINTER, 0, RETRO_DEVICE_ID_POINTER_X);
    const std::int16_t pointer_y = core_frontend.input_state(0, RETRO_DEVICE_POINTER, 0, RETRO_DEVICE_ID_POINTER_Y);
    const bool pointer_pressed =
        core_frontend.input_state(0, RETRO_DEVICE_POINTER, 0, RETRO_DEVICE_ID_POINTER_PRESSED) != 0;

    for (const core_button_row &row : core_buttons) {
        const unsigned bit = 1u << row.id;
        const bool down = (buttons & bit) != 0;
        if (row.id == RETRO_DEVICE_ID_JOYPAD_SELECT) {
            select_translate(down);
        } else if (((buttons ^ input.buttons) & bit) != 0) {
            if (row.pad_button == NO_PAD_BUTTON) {
                pad_axis_post(row.pad_axis, down ? TRIGGER_DOWN : 0);
            } else {
                pad_button_post(row.pad_button, down);
            }
        }
    }
    input.buttons = buttons;
    for (std::size_t i = 0; i < std::size(core_axes); ++i) {
        if (axes[i] != input.axes[i]) {
            pad_axis_post(core_axes[i].pad_axis, axes[i]);
            input.axes[i] = axes[i];
        }
    }
    pointer_translate(pointer_x, pointer_y, pointer_pressed);
}

// Each RetroPad button and stick named by what it does, as the program's own layout says
// (controls.h), through the same translation as its input: a stick by what its two ways
// do. The names live as long as the core.
void core_input_descriptors_set()
{
    static char axis_names[std::size(core_axes)][64];
    retro_input_descriptor descriptors[CORE_BUTTONS + std::size(core_axes) + 1] = {};
    std::size_t count = 0;
    for (const core_button_row &row : core_buttons) {
        const std::uint8_t button = row.pad_button == NO_PAD_BUTTON ? gamepad_axis_handheld_get(row.pad_axis, true)
                                                                    : gamepad_button_handheld_get(row.pad_button);
        if (const char *const name = controls_button_name_get(button)) {
            descriptors[count++] = {0, RETRO_DEVICE_JOYPAD, 0, row.id, name};
        }
    }
    for (std::size_t i = 0; i < std::size(core_axes); ++i) {
        const char *const negative = controls_button_name_get(gamepad_axis_handheld_get(core_axes[i].pad_axis, false));
        const char *const positive = controls_button_name_get(gamepad_axis_handheld_get(core_axes[i].pad_axis, true));
        if (negative == nullptr || positive == nullptr) {
            continue;
        }
        std::snprintf(axis_names[i], sizeof axis_names[i], "%s / %s", negative, positive);
        descriptors[count++] = {0, RETRO_DEVICE_ANALOG, core_axes[i].index, core_axes[i].id, axis_names[i]};
    }
    descriptors[count] = {};
    core_frontend.environment(RETRO_ENVIRONMENT_SET_INPUT_DESCRIPTORS, descriptors);
}
