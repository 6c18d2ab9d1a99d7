// gamepad.cpp: a desktop game controller played as the handheld's stick and buttons.
#include "gamepad.h"

#include <cstdlib>
#include <initializer_list>

#include "sdl2.h"

gamepad_record gamepad;

namespace {

// --- the layout ---

// A pad input: a button held, or an axis pushed one way.
enum gamepad_input_kind : std::uint8_t {
    GAMEPAD_INPUT_BUTTON,
    GAMEPAD_INPUT_AXIS_NEGATIVE,
    GAMEPAD_INPUT_AXIS_POSITIVE,
};

// The inputs that steer, as the handheld's stick does: each gives a straight
// direction, and two of one group at right angles make the diagonal's own button.
enum gamepad_group : std::uint8_t {
    GAMEPAD_GROUP_NONE,  // a button of its own
    GAMEPAD_GROUP_DPAD,
    GAMEPAD_GROUP_LEFT_STICK,
};

struct gamepad_binding {
    gamepad_input_kind kind;
    std::uint8_t index;  // a gamepad_button or a gamepad_axis
    gp2x_button button;  // for a group, its straight direction
    gamepad_group group;
};

// Every input that does something; the others (guide, the right stick's click and
// sideways push, buttons past the d-pad) do nothing. Volume has two inputs each, as
// some pads lack triggers: a pad with both simply has two ways to press it.
constexpr gamepad_binding gamepad_bindings[] = {
    //  input kind                 pad button or axis              handheld button          group
    {GAMEPAD_INPUT_BUTTON,        GAMEPAD_BUTTON_A,               GP2X_BUTTON_A,           GAMEPAD_GROUP_NONE},
    {GAMEPAD_INPUT_BUTTON,        GAMEPAD_BUTTON_B,               GP2X_BUTTON_B,           GAMEPAD_GROUP_NONE},
    {GAMEPAD_INPUT_BUTTON,        GAMEPAD_BUTTON_X,               GP2X_BUTTON_X,           GAMEPAD_GROUP_NONE},
    {GAMEPAD_INPUT_BUTTON,        GAMEPAD_BUTTON_Y,               GP2X_BUTTON_Y,           GAMEPAD_GROUP_NONE},
    {GAMEPAD_INPUT_BUTTON,        GAMEPAD_BUTTON_LEFT_SHOULDER,   GP2X_BUTTON_L,           GAMEPAD_GROUP_NONE},
    {GAMEPAD_INPUT_BUTTON,        GAMEPAD_BUTTON_RIGHT_SHOULDER,  GP2X_BUTTON_R,           GAMEPAD_GROUP_NONE},
    {GAMEPAD_INPUT_BUTTON,        GAMEPAD_BUTTON_START,           GP2X_BUTTON_START,       GAMEPAD_GROUP_NONE},
    {GAMEPAD_INPUT_BUTTON,        GAMEPAD_BUTTON_BACK,            GP2X_BUTTON_SELECT,      GAMEPAD_GROUP_NONE},
    {GAMEPAD_INPUT_BUTTON,        GAMEPAD_BUTTON_LEFT_STICK,      GP2X_BUTTON_CLICK,       GAMEPAD_GROUP_NONE},
    {GAMEPAD_INPUT_AXIS_POSITIVE, GAMEPAD_AXIS_TRIGGER_LEFT,      GP2X_BUTTON_VOLUME_UP,   GAMEPAD_GROUP_NONE},
    {GAMEPAD_INPUT_AXIS_POSITIVE, GAMEPAD_AXIS_TRIGGER_RIGHT,     GP2X_BUTTON_VOLUME_DOWN, GAMEPAD_GROUP_NONE},
    {GAMEPAD_INPUT_AXIS_NEGATIVE, GAMEPAD_AXIS_RIGHT_Y,           GP2X_BUTTON_VOLUME_UP,   GAMEPAD_GROUP_NONE},
    {GAMEPAD_INPUT_AXIS_POSITIVE, GAMEPAD_AXIS_RIGHT_Y,           GP2X_BUTTON_VOLUME_DOWN, GAMEPAD_GROUP_NONE},
    {GAMEPAD_INPUT_BUTTON,        GAMEPAD_BUTTON_DPAD_UP,         GP2X_BUTTON_UP,          GAMEPAD_GROUP_DPAD},
    {GAMEPAD_INPUT_BUTTON,        GAMEPAD_BUTTON_DPAD_DOWN,       GP2X_BUTTON_DOWN,        GAMEPAD_GROUP_DPAD},
    {GAMEPAD_INPUT_BUTTON,        GAMEPAD_BUTTON_DPAD_LEFT,       GP2X_BUTTON_LEFT,        GAMEPAD_GROUP_DPAD},
    {GAMEPAD_INPUT_BUTTON,        GAMEPAD_BUTTON_DPAD_RIGHT,      GP2X_BUTTON_RIGHT,       GAMEPAD_GROUP_DPAD},
    {GAMEPAD_INPUT_AXIS_NEGATIVE, GAMEPAD_AXIS_LEFT_Y,            GP2X_BUTTON_UP,          GAMEPAD_GROUP_LEFT_STICK},
    {GAMEPAD_INPUT_AXIS_POSITIVE, GAMEPAD_AXIS_LEFT_Y,            GP2X_BUTTON_DOWN,        GAMEPAD_GROUP_LEFT_STICK},
    {GAMEPAD_INPUT_AXIS_NEGATIVE, GAMEPAD_AXIS_LEFT_X,            GP2X_BUTTON_LEFT,        GAMEPAD_GROUP_LEFT_STICK},
    {GAMEPAD_INPUT_AXIS_POSITIVE, GAMEPAD_AXIS_LEFT_X,            GP2X_BUTTON_RIGHT,       GAMEPAD_GROUP_LEFT_STICK},
};

constexpr int GAMEPAD_GROUPS_MAX = 3;
constexpr std::uint8_t GP2X_BUTTON_NONE = GP2X_BUTTONS_MAX;

// The handheld's stick button for a push of (x, y), each -1, 0 or +1, y downwards.
constexpr std::uint8_t stick_buttons[3][3] = {
    /* up   */ {GP2X_BUTTON_UP_LEFT, GP2X_BUTTON_UP, GP2X_BUTTON_UP_RIGHT},
    /* -    */ {GP2X_BUTTON_LEFT, GP2X_BUTTON_NONE, GP2X_BUTTON_RIGHT},
    /* down */ {GP2X_BUTTON_DOWN_LEFT, GP2X_BUTTON_DOWN, GP2X_BUTTON_DOWN_RIGHT},
};

constexpr bool bindings_in_range()
{
    for (const gamepad_binding &binding : gamepad_bindings) {
        const int inputs = binding.kind == GAMEPAD_INPUT_BUTTON ? GAMEPAD_BUTTONS_MAX : GAMEPAD_AXES_MAX;
        const bool straight = binding.button == GP2X_BUTTON_UP || binding.button == GP2X_BUTTON_DOWN ||
                              binding.button == GP2X_BUTTON_LEFT || binding.button == GP2X_BUTTON_RIGHT;
        if (binding.index >= inputs || binding.button >= GP2X_BUTTONS_MAX || binding.group >= GAMEPAD_GROUPS_MAX ||
            (binding.group != GAMEPAD_GROUP_NONE && !straight)) {
            return false;
        }
    }
    return true;
}

static_assert(bindings_in_range(), "every binding names an input of the layout and a handheld button, a steering one a straight direction");
static_assert(GP2X_BUTTONS_MAX <= 32, "the handheld's buttons fit one bit set");

// --- the translation ---

bool binding_active_test(const gamepad_record &pad, const gamepad_binding &binding)
{
    switch (binding.kind) {
    case GAMEPAD_INPUT_BUTTON:
        return (pad.buttons >> binding.index & 1u) != 0;
    case GAMEPAD_INPUT_AXIS_NEGATIVE:
        return pad.axes[binding.index] < 0;
    case GAMEPAD_INPUT_AXIS_POSITIVE:
        return pad.axes[binding.index] > 0;
    }
    return false;
}

}  // namespace

// Opposite directions of one group cancel, as they cannot both be pushed on a stick.
std::uint32_t gamepad_held_compute(const gamepad_record &pad)
{
    std::uint32_t held = 0;
    std::int32_t group_x[GAMEPAD_GROUPS_MAX] = {};
    std::int32_t group_y[GAMEPAD_GROUPS_MAX] = {};
    for (const gamepad_binding &binding : gamepad_bindings) {
        if (!binding_active_test(pad, binding)) {
            continue;
        }
        if (binding.group == GAMEPAD_GROUP_NONE) {
            held |= 1u << binding.button;
            continue;
        }
        group_x[binding.group] += (binding.button == GP2X_BUTTON_RIGHT) - (binding.button == GP2X_BUTTON_LEFT);
        group_y[binding.group] += (binding.button == GP2X_BUTTON_DOWN) - (binding.button == GP2X_BUTTON_UP);
    }
    for (int group = GAMEPAD_GROUP_DPAD; group < GAMEPAD_GROUPS_MAX; ++group) {
        const std::uint8_t button = stick_buttons[group_y[group] + 1][group_x[group] + 1];
        if (button != GP2X_BUTTON_NONE) {
            held |= 1u << button;
        }
    }
    return held;
}

namespace {

std::int8_t axis_direction_next(std::int8_t direction, std::int32_t value)
{
    if (value >= GAMEPAD_AXIS_PRESS) {
        return 1;
    }
    if (value <= -GAMEPAD_AXIS_PRESS) {
        return -1;
    }
    if ((direction > 0 && value >= GAMEPAD_AXIS_RELEASE) || (direction < 0 && value <= -GAMEPAD_AXIS_RELEASE)) {
        return direction;
    }
    return 0;
}

// Releases before presses: a stick swept from up to up-right hands over without a
// moment in which both are held.
int held_update(std::uint32_t held, SDL_Event *events_dst)
{
    int count = 0;
    for (bool pressed : {false, true}) {
        const std::uint32_t changed = pressed ? held & ~gamepad.held : gamepad.held & ~held;
        for (std::uint8_t button = 0; button < GP2X_BUTTONS_MAX; ++button) {
            if (changed >> button & 1u) {
                events_dst[count++] = joybutton_event_cons(button, pressed);
            }
        }
    }
    gamepad.held = held;
    return count;
}

}  // namespace

// In its game-controller mode the layer lists game controllers only: a joystick 0
// that SDL 2 does not take for one, the handheld's own among them, would vanish, and
// a controller behind it would take its place. Such a joystick 0 is shown as the
// joystick it is, with its own buttons, whatever the mode asked for.
void gamepad_sdl2_start()
{
    if (!sdl2_available_test()) {
        return;
    }
    // The standard layout is the one the game plays as the handheld; whatever the
    // player has set is left as it is.
    setenv("SDL12COMPAT_USE_GAME_CONTROLLERS", "1", 0);
    if (sdl2_controllers_start() && sdl2_first_joystick_plain_test()) {
        setenv("SDL12COMPAT_USE_GAME_CONTROLLERS", "0", 1);
    }
}

void gamepad_sdl2_stop()
{
    sdl2_controllers_stop();
}

// The layer shows a game controller with the standard layout's buttons and axes and
// no hat; a plain joystick, the handheld's among them, shows its own.
void gamepad_joystick_init(SDL_Joystick *joystick)
{
    gamepad.translating = joystick != nullptr && SDL_JoystickNumButtons(joystick) > GAMEPAD_BUTTON_DPAD_RIGHT &&
                          SDL_JoystickNumAxes(joystick) >= GAMEPAD_AXES_MAX && SDL_JoystickNumHats(joystick) == 0 &&
                          sdl2_controller_open_test();
}

// The handheld button of the first binding of the input, GP2X_BUTTON_NONE where none.
static std::uint8_t binding_button_find(gamepad_input_kind kind, std::uint8_t index)
{
    for (const gamepad_binding &binding : gamepad_bindings) {
        if (binding.kind == kind && binding.index == index) {
            return binding.button;
        }
    }
    return GP2X_BUTTON_NONE;
}

std::uint8_t gamepad_button_handheld_get(std::uint8_t pad_button)
{
    return binding_button_find(GAMEPAD_INPUT_BUTTON, pad_button);
}

std::uint8_t gamepad_axis_handheld_get(std::uint8_t pad_axis, bool positive)
{
    return binding_button_find(positive ? GAMEPAD_INPUT_AXIS_POSITIVE : GAMEPAD_INPUT_AXIS_NEGATIVE, pad_axis);
}

void gamepad_standard_layout_use()
{
    gamepad.translating = true;
}

void gamepad_init_default()
{
    gamepad.buttons = 0;
    for (std::int8_t &axis : gamepad.axes) {
        axis = 0;
    }
    gamepad.held = 0;
}

int gamepad_event_translate(const SDL_Event *event_ptr, SDL_Event *events_dst)
{
    switch (event_ptr->type) {
    case SDL_JOYBUTTONDOWN:
    case SDL_JOYBUTTONUP:
        if (event_ptr->jbutton.button >= GAMEPAD_BUTTONS_MAX) {
            return 0;
        }
        if (event_ptr->type == SDL_JOYBUTTONDOWN) {
            gamepad.buttons |= 1u << event_ptr->jbutton.button;
        } else {
            gamepad.buttons &= ~(1u << event_ptr->jbutton.button);
        }
        break;
    case SDL_JOYAXISMOTION:
        if (event_ptr->jaxis.axis >= GAMEPAD_AXES_MAX) {
            return 0;
        }
        gamepad.axes[event_ptr->jaxis.axis] = axis_direction_next(gamepad.axes[event_ptr->jaxis.axis], event_ptr->jaxis.value);
        break;
    default:
        return 0;
    }
    return held_update(gamepad_held_compute(gamepad), events_dst);
}
