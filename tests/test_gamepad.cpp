// test_gamepad.cpp: a game controller's buttons and axes, put on SDL's event queue, come
// out of the dispatch as the handheld's button events; the focus releases them.
#include "support.h"

#include <ostream>
#include <string>
#include <vector>

#include <SDL.h>

#include "display.h"
#include "gamepad.h"
#include "gp2xbuttons.h"
#include "gp2xstick.h"
#include "pen.h"

namespace {

// A pad event: a button pressed or released, or an axis moved to a value.
struct pad_event {
    bool axis;
    Uint8 index;
    Sint16 value;  // for a button, 1 pressed and 0 released
};

pad_event press(gamepad_button button) { return {false, button, 1}; }
pad_event release(gamepad_button button) { return {false, button, 0}; }
pad_event press_raw(Uint8 button) { return {false, button, 1}; }
pad_event move(Uint8 axis, Sint16 value) { return {true, axis, value}; }

void push_pad(const pad_event &input)
{
    SDL_Event event = {};
    if (input.axis) {
        event.jaxis.type = SDL_JOYAXISMOTION;
        event.jaxis.axis = input.index;
        event.jaxis.value = input.value;
    } else {
        push_joybutton(input.index, input.value != 0);
        return;
    }
    push(event);
}

recorded_button down(gp2x_button button) { return {SDL_JOYBUTTONDOWN, 0, button, SDL_PRESSED}; }
recorded_button up(gp2x_button button) { return {SDL_JOYBUTTONUP, 0, button, SDL_RELEASED}; }

void push_focus(Uint8 state, bool gain)
{
    SDL_Event event = {};
    event.active.type = SDL_ACTIVEEVENT;
    event.active.gain = gain ? 1 : 0;
    event.active.state = state;
    push(event);
}

struct translation_case {
    const char *what;
    std::vector<pad_event> inputs;
    std::vector<recorded_button> produced;
};

void PrintTo(const translation_case &c, std::ostream *os)
{
    *os << c.what;
}

constexpr Sint16 PRESS = GAMEPAD_AXIS_PRESS;
constexpr Sint16 RELEASE = GAMEPAD_AXIS_RELEASE;
constexpr Uint8 LEFT_X = GAMEPAD_AXIS_LEFT_X, LEFT_Y = GAMEPAD_AXIS_LEFT_Y;
constexpr Uint8 RIGHT_X = GAMEPAD_AXIS_RIGHT_X, RIGHT_Y = GAMEPAD_AXIS_RIGHT_Y;
constexpr Uint8 TRIGGER_LEFT = GAMEPAD_AXIS_TRIGGER_LEFT, TRIGGER_RIGHT = GAMEPAD_AXIS_TRIGGER_RIGHT;

const translation_case translation_cases[] = {
    // The buttons of their own, each pressed and released.
    {"A", {press(GAMEPAD_BUTTON_A), release(GAMEPAD_BUTTON_A)}, {down(GP2X_BUTTON_A), up(GP2X_BUTTON_A)}},
    {"B", {press(GAMEPAD_BUTTON_B), release(GAMEPAD_BUTTON_B)}, {down(GP2X_BUTTON_B), up(GP2X_BUTTON_B)}},
    {"X", {press(GAMEPAD_BUTTON_X), release(GAMEPAD_BUTTON_X)}, {down(GP2X_BUTTON_X), up(GP2X_BUTTON_X)}},
    {"Y", {press(GAMEPAD_BUTTON_Y), release(GAMEPAD_BUTTON_Y)}, {down(GP2X_BUTTON_Y), up(GP2X_BUTTON_Y)}},
    {"back is select", {press(GAMEPAD_BUTTON_BACK), release(GAMEPAD_BUTTON_BACK)},
     {down(GP2X_BUTTON_SELECT), up(GP2X_BUTTON_SELECT)}},
    {"start", {press(GAMEPAD_BUTTON_START), release(GAMEPAD_BUTTON_START)},
     {down(GP2X_BUTTON_START), up(GP2X_BUTTON_START)}},
    {"left shoulder is L", {press(GAMEPAD_BUTTON_LEFT_SHOULDER), release(GAMEPAD_BUTTON_LEFT_SHOULDER)},
     {down(GP2X_BUTTON_L), up(GP2X_BUTTON_L)}},
    {"right shoulder is R", {press(GAMEPAD_BUTTON_RIGHT_SHOULDER), release(GAMEPAD_BUTTON_RIGHT_SHOULDER)},
     {down(GP2X_BUTTON_R), up(GP2X_BUTTON_R)}},
    {"left stick's click", {press(GAMEPAD_BUTTON_LEFT_STICK), release(GAMEPAD_BUTTON_LEFT_STICK)},
     {down(GP2X_BUTTON_CLICK), up(GP2X_BUTTON_CLICK)}},
    // Guide would be button 8, start on the handheld: it must not end the game.
    {"guide does nothing", {press(GAMEPAD_BUTTON_GUIDE), release(GAMEPAD_BUTTON_GUIDE)}, {}},
    {"right stick's click does nothing", {press(GAMEPAD_BUTTON_RIGHT_STICK), release(GAMEPAD_BUTTON_RIGHT_STICK)}, {}},
    {"buttons past the layout do nothing", {press_raw(15), press_raw(21), press_raw(31), press_raw(32), press_raw(255)}, {}},
    {"a release never pressed does nothing", {release(GAMEPAD_BUTTON_B)}, {}},

    // The d-pad: straight directions, diagonals as buttons of their own.
    {"d-pad up", {press(GAMEPAD_BUTTON_DPAD_UP), release(GAMEPAD_BUTTON_DPAD_UP)}, {down(GP2X_BUTTON_UP), up(GP2X_BUTTON_UP)}},
    {"d-pad down", {press(GAMEPAD_BUTTON_DPAD_DOWN)}, {down(GP2X_BUTTON_DOWN)}},
    {"d-pad left", {press(GAMEPAD_BUTTON_DPAD_LEFT)}, {down(GP2X_BUTTON_LEFT)}},
    {"d-pad right", {press(GAMEPAD_BUTTON_DPAD_RIGHT)}, {down(GP2X_BUTTON_RIGHT)}},
    {"d-pad up then right hands over to up-right, release first",
     {press(GAMEPAD_BUTTON_DPAD_UP), press(GAMEPAD_BUTTON_DPAD_RIGHT)},
     {down(GP2X_BUTTON_UP), up(GP2X_BUTTON_UP), down(GP2X_BUTTON_UP_RIGHT)}},
    {"d-pad up-left", {press(GAMEPAD_BUTTON_DPAD_LEFT), press(GAMEPAD_BUTTON_DPAD_UP)},
     {down(GP2X_BUTTON_LEFT), up(GP2X_BUTTON_LEFT), down(GP2X_BUTTON_UP_LEFT)}},
    {"d-pad down-left, then down alone",
     {press(GAMEPAD_BUTTON_DPAD_DOWN), press(GAMEPAD_BUTTON_DPAD_LEFT), release(GAMEPAD_BUTTON_DPAD_LEFT)},
     {down(GP2X_BUTTON_DOWN), up(GP2X_BUTTON_DOWN), down(GP2X_BUTTON_DOWN_LEFT), up(GP2X_BUTTON_DOWN_LEFT),
      down(GP2X_BUTTON_DOWN)}},
    {"d-pad down-right", {press(GAMEPAD_BUTTON_DPAD_DOWN), press(GAMEPAD_BUTTON_DPAD_RIGHT)},
     {down(GP2X_BUTTON_DOWN), up(GP2X_BUTTON_DOWN), down(GP2X_BUTTON_DOWN_RIGHT)}},
    {"opposite d-pad directions cancel", {press(GAMEPAD_BUTTON_DPAD_UP), press(GAMEPAD_BUTTON_DPAD_DOWN)},
     {down(GP2X_BUTTON_UP), up(GP2X_BUTTON_UP)}},

    // The left stick around its dead zone, y growing downwards.
    {"a stick resting inside the dead zone sends nothing",
     {move(LEFT_X, PRESS - 1), move(LEFT_Y, -(PRESS - 1)), move(LEFT_X, 200), move(LEFT_Y, 0)}, {}},
    {"stick right from the edge of the dead zone", {move(LEFT_X, PRESS), move(LEFT_X, 0)},
     {down(GP2X_BUTTON_RIGHT), up(GP2X_BUTTON_RIGHT)}},
    {"stick left at its full travel", {move(LEFT_X, -32768)}, {down(GP2X_BUTTON_LEFT)}},
    {"stick up", {move(LEFT_Y, -PRESS)}, {down(GP2X_BUTTON_UP)}},
    {"stick down", {move(LEFT_Y, 32767)}, {down(GP2X_BUTTON_DOWN)}},
    {"a pushed stick stays pushed down to the release point",
     {move(LEFT_X, 30000), move(LEFT_X, RELEASE), move(LEFT_X, RELEASE - 1)},
     {down(GP2X_BUTTON_RIGHT), up(GP2X_BUTTON_RIGHT)}},
    {"a stick wavering at the edge presses once",
     {move(LEFT_Y, -PRESS), move(LEFT_Y, -13000), move(LEFT_Y, -PRESS), move(LEFT_Y, -13000)},
     {down(GP2X_BUTTON_UP)}},
    {"a stick flicked from right to left", {move(LEFT_X, 30000), move(LEFT_X, -30000)},
     {down(GP2X_BUTTON_RIGHT), up(GP2X_BUTTON_RIGHT), down(GP2X_BUTTON_LEFT)}},
    {"stick swept from up to up-right", {move(LEFT_Y, -30000), move(LEFT_X, 30000)},
     {down(GP2X_BUTTON_UP), up(GP2X_BUTTON_UP), down(GP2X_BUTTON_UP_RIGHT)}},
    {"stick down-left", {move(LEFT_X, -20000), move(LEFT_Y, 20000)},
     {down(GP2X_BUTTON_LEFT), up(GP2X_BUTTON_LEFT), down(GP2X_BUTTON_DOWN_LEFT)}},
    {"d-pad and stick pushed the same way press once",
     {press(GAMEPAD_BUTTON_DPAD_RIGHT), move(LEFT_X, 30000), release(GAMEPAD_BUTTON_DPAD_RIGHT)},
     {down(GP2X_BUTTON_RIGHT)}},

    // Volume: the triggers, or the right stick up and down.
    {"left trigger is volume up", {move(TRIGGER_LEFT, PRESS - 1), move(TRIGGER_LEFT, PRESS), move(TRIGGER_LEFT, 0)},
     {down(GP2X_BUTTON_VOLUME_UP), up(GP2X_BUTTON_VOLUME_UP)}},
    {"right trigger is volume down", {move(TRIGGER_RIGHT, 32767), move(TRIGGER_RIGHT, 0)},
     {down(GP2X_BUTTON_VOLUME_DOWN), up(GP2X_BUTTON_VOLUME_DOWN)}},
    {"right stick up is volume up, down is volume down", {move(RIGHT_Y, -30000), move(RIGHT_Y, 30000)},
     {down(GP2X_BUTTON_VOLUME_UP), up(GP2X_BUTTON_VOLUME_UP), down(GP2X_BUTTON_VOLUME_DOWN)}},
    {"right stick sideways and axes past the layout do nothing",
     {move(RIGHT_X, 32767), move(RIGHT_X, -32768), move(6, 32767), move(200, -32768)}, {}},
};

class GamepadTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        program_start();
        // SDL's windowless driver has no controller to show: the pad's events are
        // put on the queue as the layer would deliver them.
        gamepad.translating = true;
    }
    void TearDown() override { SDL_Quit(); }
};

class GamepadTranslation : public GamepadTest, public ::testing::WithParamInterface<translation_case> {};

// Each input is dispatched on its own, so that what it gives follows what the one
// before it gave, as when the pad's events come in over several frames.
TEST_P(GamepadTranslation, GivesTheHandheldsButtonEvents)
{
    const translation_case &c = GetParam();
    button_recorder recorder;
    for (const pad_event &input : c.inputs) {
        push_pad(input);
        eventhandler_process_events();
    }
    EXPECT_EQ(recorder.events, c.produced);
}

INSTANTIATE_TEST_SUITE_P(Layout, GamepadTranslation, ::testing::ValuesIn(translation_cases));

// ---- through the program's own bindings

TEST_F(GamepadTest, StickMovesThePenAndBDrawsWithIt)
{
    pen_warp(100, 100);
    push_pad(move(LEFT_X, 30000));
    push_pad(press(GAMEPAD_BUTTON_B));
    input_frame_run();
    EXPECT_EQ(pen.x, 103);
    EXPECT_EQ(cells_holding(ELEMENT_WALL), discs_cover({{101, 100}, {102, 100}, {103, 100}}, 2));
    push_pad(release(GAMEPAD_BUTTON_B));
    push_pad(move(LEFT_X, 0));
    input_frame_run();
    EXPECT_EQ(pen.draw_flag, 0);
    EXPECT_EQ(stick_direction, 0u);
    EXPECT_EQ(pen.x, 103);
}

// A key's button goes to its binding and is not taken for the pad's button of that
// number: "d" is B, where the pad's button 13 would be the d-pad's left.
TEST_F(GamepadTest, KeysStillStandForTheHandheldsButtons)
{
    button_recorder recorder;
    push_key(SDLK_d, true);
    push_key(SDLK_KP6, true);
    push_key(SDLK_d, false);
    eventhandler_process_events();
    EXPECT_EQ(recorder.events,
              (std::vector<recorded_button>{down(GP2X_BUTTON_B), down(GP2X_BUTTON_RIGHT), up(GP2X_BUTTON_B)}));
}

// ---- the input focus

TEST_F(GamepadTest, LosingTheFocusReleasesWhatThePadHolds)
{
    button_recorder recorder;
    push_pad(press(GAMEPAD_BUTTON_B));
    push_pad(move(LEFT_X, 30000));
    push_pad(move(LEFT_Y, -30000));
    push_pad(move(TRIGGER_LEFT, 30000));
    eventhandler_process_events();
    recorder.events.clear();

    // The pointer leaving the window is no loss of the input focus.
    push_focus(SDL_APPMOUSEFOCUS, false);
    eventhandler_process_events();
    EXPECT_TRUE(recorder.events.empty());

    push_focus(SDL_APPINPUTFOCUS | SDL_APPMOUSEFOCUS, false);
    eventhandler_process_events();
    EXPECT_EQ(recorder.events, (std::vector<recorded_button>{up(GP2X_BUTTON_UP_RIGHT), up(GP2X_BUTTON_B),
                                                             up(GP2X_BUTTON_VOLUME_UP)}));
    EXPECT_FALSE(screen_input_focus_flag);

    // Meanwhile the pad's events change nothing, the releases of what it held included.
    recorder.events.clear();
    push_pad(release(GAMEPAD_BUTTON_B));
    push_pad(press(GAMEPAD_BUTTON_A));
    push_pad(move(LEFT_X, 0));
    eventhandler_process_events();
    EXPECT_TRUE(recorder.events.empty());

    push_focus(SDL_APPINPUTFOCUS, true);
    push_pad(press(GAMEPAD_BUTTON_X));
    eventhandler_process_events();
    EXPECT_TRUE(screen_input_focus_flag);
    EXPECT_EQ(recorder.events, (std::vector<recorded_button>{down(GP2X_BUTTON_X)}));
}

TEST_F(GamepadTest, LosingTheFocusStopsThePenAndItsDrawing)
{
    pen_warp(100, 100);
    push_pad(press(GAMEPAD_BUTTON_B));
    push_pad(press(GAMEPAD_BUTTON_DPAD_RIGHT));
    input_frame_run();
    EXPECT_EQ(pen.x, 103);
    push_focus(SDL_APPINPUTFOCUS, false);
    input_frame_run();
    input_frame_run();
    EXPECT_EQ(pen.x, 103);
    EXPECT_EQ(pen.draw_flag, 0);
    EXPECT_EQ(stick_direction, 0u);
}

// A joystick that is not translated (the handheld's own kind, or a plain one on a
// desktop) lets go of what it holds too, and so does the keyboard: the pen stops and
// draws no more, and the pointer, which then belongs to another window, is left where
// it is. The joystick's events change nothing until the focus is back.
TEST_F(GamepadTest, LosingTheFocusReleasesWhatAPlainJoystickHolds)
{
    gamepad.translating = false;
    pen_warp(100, 100);
    push_joybutton(GP2X_BUTTON_RIGHT, true);
    push_joybutton(GP2X_BUTTON_B, true);
    push_key(SDLK_KP2, true);
    input_frame_run();
    EXPECT_EQ(pen.y, 103);
    EXPECT_EQ(pen.draw_flag, 1);
    EXPECT_EQ(pending_mouse_motions(), 1);
    eventhandler_process_events();

    push_focus(SDL_APPINPUTFOCUS, false);
    input_frame_run();
    input_frame_run();
    EXPECT_EQ(pen.x, 100);
    EXPECT_EQ(pen.y, 103);
    EXPECT_EQ(pen.draw_flag, 0);
    EXPECT_EQ(stick_direction, 0u);
    EXPECT_EQ(pending_mouse_motions(), 0);

    push_joybutton(GP2X_BUTTON_RIGHT, false);
    push_joybutton(GP2X_BUTTON_UP, true);
    input_frame_run();
    EXPECT_EQ(stick_direction, 0u);
    EXPECT_EQ(pen.y, 103);

    push_focus(SDL_APPINPUTFOCUS, true);
    push_joybutton(GP2X_BUTTON_RIGHT, true);
    input_frame_run();
    EXPECT_EQ(pen.x, 103);
    EXPECT_EQ(pending_mouse_motions(), 1);
}

// ---- one button, several inputs

// A way to hold a handheld button: its key, joystick 0's own button of its number
// (a joystick that is not translated), or a controller's button or axis.
enum input_source { KEY, JOYSTICK, PAD_BUTTON, PAD_AXIS };

struct held_input {
    const char *what;
    input_source source;
    int code;     // key symbol, button number or axis
    Sint16 push;  // for an axis, its value while held
};

void held_input_set(const held_input &input, bool held)
{
    switch (input.source) {
    case KEY:
        push_key(static_cast<SDLKey>(input.code), held);
        break;
    case JOYSTICK:
    case PAD_BUTTON:
        push_joybutton(static_cast<Uint8>(input.code), held);
        break;
    case PAD_AXIS:
        push_pad(move(static_cast<Uint8>(input.code), held ? input.push : 0));
        break;
    }
}

bool pad_source_test(const held_input &input)
{
    return input.source == PAD_BUTTON || input.source == PAD_AXIS;
}

struct shared_button_case {
    gp2x_button button;
    std::vector<held_input> inputs;
};

const shared_button_case shared_button_cases[] = {
    {GP2X_BUTTON_B,
     {{"d", KEY, SDLK_d, 0}, {"joystick B", JOYSTICK, GP2X_BUTTON_B, 0}, {"pad B", PAD_BUTTON, GAMEPAD_BUTTON_B, 0}}},
    {GP2X_BUTTON_RIGHT,
     {{"keypad 6", KEY, SDLK_KP6, 0},
      {"joystick right", JOYSTICK, GP2X_BUTTON_RIGHT, 0},
      {"d-pad right", PAD_BUTTON, GAMEPAD_BUTTON_DPAD_RIGHT, 0},
      {"left stick right", PAD_AXIS, LEFT_X, 30000}}},
    // A second press that got through would double the radius twice.
    {GP2X_BUTTON_L,
     {{"e", KEY, SDLK_e, 0},
      {"joystick L", JOYSTICK, GP2X_BUTTON_L, 0},
      {"left shoulder", PAD_BUTTON, GAMEPAD_BUTTON_LEFT_SHOULDER, 0}}},
    {GP2X_BUTTON_VOLUME_UP,
     {{"keypad plus", KEY, SDLK_KP_PLUS, 0},
      {"joystick volume up", JOYSTICK, GP2X_BUTTON_VOLUME_UP, 0},
      {"left trigger", PAD_AXIS, TRIGGER_LEFT, 30000},
      {"right stick up", PAD_AXIS, RIGHT_Y, -30000}}},
};

// Every pair of inputs of a button that can be held together (a controller is
// translated or it is not, so a pad's input never pairs with the joystick's own),
// each letting go first in turn: the binding hears one press when the first one
// takes the button and one release when the last one lets go, nothing in between.
TEST_F(GamepadTest, AButtonStaysHeldWhileAnyOfItsInputsHoldsIt)
{
    for (const shared_button_case &c : shared_button_cases) {
        for (const held_input &first : c.inputs) {
            for (const held_input &second : c.inputs) {
                if (&first == &second || (first.source == JOYSTICK && pad_source_test(second)) ||
                    (pad_source_test(first) && second.source == JOYSTICK)) {
                    continue;
                }
                for (bool first_lets_go_first : {true, false}) {
                    SCOPED_TRACE(std::string(first.what) + " then " + second.what + ", " +
                                 (first_lets_go_first ? first.what : second.what) + " letting go first");
                    program_start();
                    gamepad.translating = pad_source_test(first) || pad_source_test(second);
                    button_recorder recorder;
                    held_input_set(first, true);
                    eventhandler_process_events();
                    held_input_set(second, true);
                    eventhandler_process_events();
                    EXPECT_EQ(recorder.events, (std::vector<recorded_button>{down(c.button)}));
                    held_input_set(first_lets_go_first ? first : second, false);
                    eventhandler_process_events();
                    EXPECT_EQ(recorder.events, (std::vector<recorded_button>{down(c.button)}));
                    held_input_set(first_lets_go_first ? second : first, false);
                    eventhandler_process_events();
                    EXPECT_EQ(recorder.events, (std::vector<recorded_button>{down(c.button), up(c.button)}));
                }
            }
        }
    }
}

// The two faults a player meets, through the program's own bindings.
TEST_F(GamepadTest, TappingAKeyLeavesThePadsButtonHeld)
{
    pen_warp(100, 100);
    push_pad(press(GAMEPAD_BUTTON_B));
    push_pad(press(GAMEPAD_BUTTON_DPAD_RIGHT));
    input_frame_run();
    push_key(SDLK_d, true);
    push_key(SDLK_KP6, true);
    input_frame_run();
    push_key(SDLK_d, false);
    push_key(SDLK_KP6, false);
    input_frame_run();
    EXPECT_EQ(pen.draw_flag, 1);
    EXPECT_EQ(pen.x, 109);
    EXPECT_EQ(cells_holding(ELEMENT_WALL), discs_cover({{101, 100}, {102, 100}, {103, 100}, {104, 100}, {105, 100},
                                                        {106, 100}, {107, 100}, {108, 100}, {109, 100}}, 2));
}

}  // namespace
