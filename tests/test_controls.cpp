// test_controls.cpp: the handheld's buttons, stick and keyboard stand-ins, driven through
// SDL's event queue and the real dispatch after the program's own start-up.
#include "support.h"

#include <algorithm>
#include <bit>
#include <cstdlib>
#include <ostream>
#include <set>
#include <vector>

#include <SDL.h>

#include "emitter.h"
#include "eventhandler.h"
#include "gp2xkeyboard.h"
#include "gp2xstick.h"
#include "main.h"
#include "pen.h"

namespace {

// GP2X button numbers.
constexpr Uint8 UP = 0, UP_LEFT = 1, LEFT = 2, DOWN_LEFT = 3, DOWN = 4, DOWN_RIGHT = 5, RIGHT = 6, UP_RIGHT = 7;
constexpr Uint8 START = 8, BUTTON_B = 13, STICK_CLICK = 18;

// What a press or release could change outside the grid.
struct controls_state {
    std::int32_t pen_x, pen_y, pen_radius;
    const element *paint_element;
    std::uint8_t draw_flag;
    std::uint32_t stick;
    std::int32_t velocity_x, velocity_y;
    bool done;
    std::uint32_t flows[4];
    bool enabled[4];
    bool operator==(const controls_state &) const = default;
};

controls_state controls_state_get()
{
    auto flow_bits = [](const emitter &e) { return std::bit_cast<std::uint32_t>(e.flow); };
    return {pen.x, pen.y, pen.radius, pen.paint_element, pen.draw_flag, stick_direction,
            cursor_velocity_x, cursor_velocity_y, done_flag,
            {flow_bits(emitter_sand), flow_bits(emitter_water), flow_bits(emitter_oil), flow_bits(emitter_salt)},
            {emitter_sand.enabled, emitter_water.enabled, emitter_oil.enabled, emitter_salt.enabled}};
}

}  // namespace

class ControlsTest : public ::testing::Test {
protected:
    void SetUp() override { program_start(); }
    void TearDown() override
    {
        random_script_clear();
        SDL_Quit();
    }
};

// ---- The ten buttons, each also through the key that stands for it

struct binding_case {
    const char *name;
    Uint8 button;
    SDLKey key;
    void (*prepare)();
    void (*after_press)();
    void (*after_release)();
};

// Failures name the row rather than dumping its bytes.
void PrintTo(const binding_case &c, std::ostream *os)
{
    *os << c.name;
}

void nothing_to_prepare() {}
void drawing() { EXPECT_EQ(pen.draw_flag, 1); }
void not_drawing() { EXPECT_EQ(pen.draw_flag, 0); }
void done() { EXPECT_TRUE(done_flag); }
void walls_painted() { field_fill(10, 10, 40, 30, ELEMENT_WALL); field_fill(200, 200, 210, 239, ELEMENT_SAND); }
void field_empty() { EXPECT_EQ(cells_holding(ELEMENT_NOTHING).size(), static_cast<std::size_t>(FIELD_WIDTH * FIELD_HEIGHT)); }
void paints_sand() { EXPECT_EQ(pen.paint_element, element_sand_ptr); }
void paints_nothing() { EXPECT_EQ(pen.paint_element, element_nothing_ptr); }
void radius_doubled() { EXPECT_EQ(pen.radius, 4); }
void radius_eight() { pen.radius = 8; }
void radius_halved() { EXPECT_EQ(pen.radius, 4); }
void paints_water() { pen_paint_element_set(element_water_ptr); }
void water_off_others_on()
{
    EXPECT_FALSE(emitter_water.enabled);
    EXPECT_TRUE(emitter_sand.enabled && emitter_oil.enabled && emitter_salt.enabled);
}
void water_flow_raised()
{
    EXPECT_FLOAT_EQ(emitter_water.flow, 0.35f);
    EXPECT_EQ(emitter_sand.flow, 0.3f);
}
void water_flow_lowered()
{
    EXPECT_FLOAT_EQ(emitter_water.flow, 0.25f);
    EXPECT_EQ(emitter_oil.flow, 0.3f);
}

// The release of every button but B changes nothing more: the check after the press holds again.
const binding_case binding_cases[] = {
    {"B_draws_while_held", 13, SDLK_d, nothing_to_prepare, drawing, not_drawing},
    {"start_quits", 8, SDLK_RETURN, nothing_to_prepare, done, done},
    {"select_empties_the_field", 9, SDLK_SPACE, walls_painted, field_empty, field_empty},
    {"X_next_paint_element", 14, SDLK_w, nothing_to_prepare, paints_sand, paints_sand},
    {"A_previous_paint_element", 12, SDLK_a, nothing_to_prepare, paints_nothing, paints_nothing},
    {"L_doubles_the_radius", 10, SDLK_e, nothing_to_prepare, radius_doubled, radius_doubled},
    {"R_halves_the_radius", 11, SDLK_q, radius_eight, radius_halved, radius_halved},
    {"Y_toggles_the_selected_emitter", 15, SDLK_s, paints_water, water_off_others_on, water_off_others_on},
    {"volume_up_raises_its_flow", 16, SDLK_KP_PLUS, paints_water, water_flow_raised, water_flow_raised},
    {"volume_down_lowers_its_flow", 17, SDLK_KP_MINUS, paints_water, water_flow_lowered, water_flow_lowered},
};

class ButtonBinding : public ControlsTest, public ::testing::WithParamInterface<binding_case> {};

TEST_P(ButtonBinding, ButtonAndItsKeyDoTheJob)
{
    const binding_case &c = GetParam();
    for (bool through_key : {false, true}) {
        SCOPED_TRACE(through_key ? "through the key" : "through the button");
        program_start();
        c.prepare();
        const controls_state untouched = controls_state_get();
        if (through_key) {
            push_key(c.key, true);
        } else {
            push_joybutton(c.button, true);
        }
        eventhandler_process_events();
        c.after_press();
        if (through_key) {
            push_key(c.key, false);
        } else {
            push_joybutton(c.button, false);
        }
        eventhandler_process_events();
        c.after_release();
        // None of the ten buttons is a direction.
        EXPECT_EQ(stick_direction, untouched.stick);
    }
}

INSTANTIATE_TEST_SUITE_P(Layout, ButtonBinding, ::testing::ValuesIn(binding_cases),
                         [](const ::testing::TestParamInfo<binding_case> &info) { return info.param.name; });

// ---- Keyboard emulation

struct key_case { SDLKey key; Uint8 button; };
constexpr key_case key_cases[GP2X_BUTTONS_MAX] = {
    {SDLK_KP8, 0},     {SDLK_KP7, 1},  {SDLK_KP4, 2},   {SDLK_KP1, 3},      {SDLK_KP2, 4},
    {SDLK_KP3, 5},     {SDLK_KP6, 6},  {SDLK_KP9, 7},   {SDLK_RETURN, 8},   {SDLK_SPACE, 9},
    {SDLK_e, 10},      {SDLK_q, 11},   {SDLK_a, 12},    {SDLK_d, 13},       {SDLK_w, 14},
    {SDLK_s, 15},      {SDLK_KP_PLUS, 16}, {SDLK_KP_MINUS, 17}, {SDLK_KP5, 18},
};

// Every button is bound to a recorder, so the button a key stands for is seen as the
// dispatch delivers it, within the one dispatch call.
TEST_F(ControlsTest, NineteenKeysActAsTheirButtonsWithinTheSameDispatch)
{
    button_recorder recorder;
    std::vector<recorded_button> &recorded_buttons = recorder.events;

    for (const key_case &c : key_cases) {
        SCOPED_TRACE(c.key);
        recorded_buttons.clear();
        push_key(c.key, true);
        eventhandler_process_events();
        EXPECT_EQ(recorded_buttons, (std::vector<recorded_button>{{SDL_JOYBUTTONDOWN, 0, c.button, SDL_PRESSED}}));
        recorded_buttons.clear();
        push_key(c.key, false);
        eventhandler_process_events();
        EXPECT_EQ(recorded_buttons, (std::vector<recorded_button>{{SDL_JOYBUTTONUP, 0, c.button, SDL_RELEASED}}));
    }

    recorded_buttons.clear();
    const controls_state before = controls_state_get();
    for (int key = 0; key < KEY_SYMBOLS_MAX; ++key) {
        const bool stand_in = std::any_of(std::begin(key_cases), std::end(key_cases),
                                          [key](const key_case &c) { return c.key == key; });
        if (!stand_in) {
            push_key(static_cast<SDLKey>(key), true);
            push_key(static_cast<SDLKey>(key), false);
            eventhandler_process_events();
        }
    }
    EXPECT_TRUE(recorded_buttons.empty());
    EXPECT_EQ(controls_state_get(), before);
}

TEST_F(ControlsTest, HeldDDrawsLikeB)
{
    for (bool through_key : {true, false}) {
        SCOPED_TRACE(through_key ? "d" : "B");
        program_start();
        pen_warp(100, 100);
        through_key ? push_key(SDLK_d, true) : push_joybutton(BUTTON_B, true);
        input_frame_run();
        EXPECT_EQ(cells_holding(ELEMENT_WALL), discs_cover({{100, 100}}, 2));
        // Held, with no events in between: the disc is stamped again every frame.
        for (int frame = 0; frame < 3; ++frame) {
            sandbox_clear();
            input_frame_run();
            EXPECT_EQ(cells_holding(ELEMENT_WALL), discs_cover({{100, 100}}, 2));
        }
        through_key ? push_key(SDLK_d, false) : push_joybutton(BUTTON_B, false);
        sandbox_clear();
        input_frame_run();
        EXPECT_EQ(pen.draw_flag, 0);
        EXPECT_TRUE(cells_holding(ELEMENT_WALL).empty());
    }
}

// The quit action ends the program on any event it receives, so the release of start
// finds the flag already set and leaves it, and everything else, as it was.
TEST_F(ControlsTest, ReturnEndsTheProgramLikeStart)
{
    for (bool through_key : {true, false}) {
        SCOPED_TRACE(through_key ? "Return" : "start");
        program_start();
        through_key ? push_key(SDLK_RETURN, true) : push_joybutton(START, true);
        eventhandler_process_events();
        EXPECT_TRUE(done_flag);
        const controls_state pressed = controls_state_get();
        through_key ? push_key(SDLK_RETURN, false) : push_joybutton(START, false);
        eventhandler_process_events();
        EXPECT_EQ(controls_state_get(), pressed);
    }
    program_start();
    SDL_Event quit = {};
    quit.type = SDL_QUIT;
    push(quit);
    eventhandler_process_events();
    EXPECT_TRUE(done_flag);
}

TEST_F(ControlsTest, StickClickAndKeypadFiveDoNothing)
{
    EXPECT_EQ(map_joybutton[STICK_CLICK], nullptr);
    field_fill(50, 50, 60, 60, ELEMENT_SAND);
    const controls_state before = controls_state_get();
    push_key(SDLK_KP5, true);
    push_key(SDLK_KP5, false);
    push_joybutton(STICK_CLICK, true);
    push_joybutton(STICK_CLICK, false);
    eventhandler_process_events();
    EXPECT_EQ(controls_state_get(), before);
    EXPECT_EQ(cells_holding(ELEMENT_SAND).size(), 121u);
}

// ---- Stick

struct stick_case {
    const char *what;
    std::vector<Uint8> held;
    int dx, dy;
};

TEST_F(ControlsTest, StickMovesByTheHeldDirectionOfHighestPriority)
{
    const stick_case cases[] = {
        {"up", {UP}, 0, -3},
        {"down", {DOWN}, 0, 3},
        {"left", {LEFT}, -3, 0},
        {"right", {RIGHT}, 3, 0},
        {"up-left", {UP_LEFT}, -3, -3},
        {"up-right", {UP_RIGHT}, 3, -3},
        {"down-left", {DOWN_LEFT}, -3, 3},
        {"down-right", {DOWN_RIGHT}, 3, 3},
        {"up beats right", {UP, RIGHT}, 0, -3},
        {"up beats right, pressed the other way round", {RIGHT, UP}, 0, -3},
        {"up beats down", {DOWN, UP}, 0, -3},
        {"down beats left", {LEFT, DOWN}, 0, 3},
        {"left beats right", {RIGHT, LEFT}, -3, 0},
        {"a straight direction beats a diagonal", {UP_LEFT, RIGHT}, 3, 0},
        {"up-left beats up-right", {UP_RIGHT, UP_LEFT}, -3, -3},
        {"up-right beats the lower diagonals", {DOWN_RIGHT, DOWN_LEFT, UP_RIGHT}, 3, -3},
        {"down-left beats down-right", {DOWN_RIGHT, DOWN_LEFT}, -3, 3},
    };
    for (const stick_case &c : cases) {
        SCOPED_TRACE(c.what);
        program_start();
        pen_warp(100, 100);
        for (Uint8 button : c.held) {
            push_joybutton(button, true);
        }
        for (int frame = 1; frame <= 2; ++frame) {
            input_frame_run();
            EXPECT_EQ(cursor_velocity_x, c.dx);
            EXPECT_EQ(cursor_velocity_y, c.dy);
            EXPECT_EQ(pen.x, 100 + frame * c.dx);
            EXPECT_EQ(pen.y, 100 + frame * c.dy);
        }
    }
}

TEST_F(ControlsTest, ReleasingOneOfTwoDirectionsHandsOverToTheOther)
{
    pen_warp(100, 100);
    push_key(SDLK_KP8, true);
    push_key(SDLK_KP6, true);
    input_frame_run();
    EXPECT_EQ(pen.x, 100);
    EXPECT_EQ(pen.y, 97);
    push_key(SDLK_KP8, false);
    input_frame_run();
    EXPECT_EQ(cursor_velocity_x, 3);
    EXPECT_EQ(cursor_velocity_y, 0);
    EXPECT_EQ(pen.x, 103);
    EXPECT_EQ(pen.y, 97);
    input_frame_run();
    EXPECT_EQ(pen.x, 106);
}

// While a direction is held the pointer follows the pen, which SDL reports as a
// pointer motion; with none held the pointer is left to the mouse.
TEST_F(ControlsTest, NoDirectionHeldLeavesPenAndPointerAlone)
{
    pen_warp(100, 100);
    input_frame_run();
    EXPECT_EQ(pen.x, 100);
    EXPECT_EQ(pen.y, 100);
    EXPECT_EQ(pending_mouse_motions(), 0);

    push_joybutton(RIGHT, true);
    input_frame_run();
    EXPECT_EQ(cursor_velocity_x, 3);
    EXPECT_EQ(pending_mouse_motions(), 1);

    push_joybutton(RIGHT, false);
    input_frame_run();
    EXPECT_EQ(cursor_velocity_x, 0);
    EXPECT_EQ(cursor_velocity_y, 0);
    EXPECT_EQ(stick_direction, 0u);
    EXPECT_EQ(pen.x, 103);
    EXPECT_EQ(pen.y, 100);
    EXPECT_EQ(pending_mouse_motions(), 0);

    push_mouse_motion(40, 50);
    input_frame_run();
    EXPECT_EQ(pen.x, 40);
    EXPECT_EQ(pen.y, 50);
}

TEST_F(ControlsTest, ReleaseOfANeverPressedDirectionChangesNothing)
{
    pen_warp(100, 100);
    push_joybutton(LEFT, false);
    input_frame_run();
    EXPECT_EQ(stick_direction, 0u);
    EXPECT_EQ(pen.x, 100);

    push_joybutton(UP, true);
    push_joybutton(DOWN, false);
    input_frame_run();
    EXPECT_EQ(stick_direction, 1u);
    EXPECT_EQ(pen.y, 97);
}

// The grid is looked at between the stick step and pen_draw, and cleared after the
// dispatch, because the pointer motion that follows each stick step and pen_draw both
// stamp a disc at the pen, which would hide what the stroke itself painted.
TEST_F(ControlsTest, PenStopsAtTheEdgeWhileStrokesRunToTheUnclippedTarget)
{
    pen_warp(318, 100);
    push_joybutton(BUTTON_B, true);
    push_joybutton(RIGHT, true);
    struct frame_case { cell_set stroke; };
    const frame_case frames[] = {
        {discs_cover({{321, 100}, {320, 100}, {319, 100}}, 2)},
        {discs_cover({{322, 100}, {321, 100}, {320, 100}}, 2)},
        {discs_cover({{322, 100}, {321, 100}, {320, 100}}, 2)},
    };
    for (const frame_case &frame : frames) {
        eventhandler_process_events();
        sandbox_clear();
        stick_pen_move();
        EXPECT_EQ(cells_holding(ELEMENT_WALL), frame.stroke);
        EXPECT_EQ(pen.x, 319);
        EXPECT_EQ(pen.y, 100);
        EXPECT_EQ(cursor_velocity_x, 3);
        pen_draw();
    }

    push_joybutton(BUTTON_B, false);
    input_frame_run();
    EXPECT_EQ(pen.x, 319);
}

// ---- One whole frame

// The draws of a frame come in the order of its steps: nothing before the emitters
// draws, then each emitter draws once per covered column, sand, water, oil and salt,
// then the simulation step. The script makes the emitters pour 1, 2, 3 and 4
// particles, so another order would show in the counts; the filler after them lets
// every new particle fall straight down one cell.
TEST_F(ControlsTest, OneFrameRunsEventsStickPenThenEmittersInOrder)
{
    constexpr std::uint32_t MISS = 0x7fffffff;
    constexpr std::uint32_t POUR = 0;
    std::vector<std::uint32_t> draws = {
        POUR, MISS, MISS, MISS,  // sand, columns 62..65
        POUR, POUR, MISS, MISS,  // water, 126..129
        POUR, POUR, POUR, MISS,  // oil, 190..193
        POUR, POUR, POUR, POUR,  // salt, 254..257
    };
    draws.resize(draws.size() + 5000, 0x55555555);
    random_script_set(draws.data(), draws.size());

    push_mouse_motion(100, 100);
    push_joybutton(BUTTON_B, true);
    push_joybutton(RIGHT, true);
    main_frame_run(1);

    EXPECT_GT(random_script_remaining(), 0u);
    random_script_clear();
    // The pointer motion came before B, so nothing was painted at (100, 100) itself;
    // the stick's stroke then ran 103, 102, 101 and pen_draw stamped at 103.
    EXPECT_EQ(cells_holding(ELEMENT_WALL), discs_cover({{103, 100}, {102, 100}, {101, 100}}, 2));
    EXPECT_EQ(pen.x, 103);
    EXPECT_EQ(pen.y, 100);
    EXPECT_FALSE(done_flag);

    struct poured_case { std::uint32_t element; std::set<int> columns; };
    const poured_case poured[] = {
        {ELEMENT_SAND, {62}},
        {ELEMENT_WATER, {126, 127}},
        {ELEMENT_OIL, {190, 191, 192}},
        {ELEMENT_SALT, {254, 255, 256, 257}},
    };
    for (const poured_case &p : poured) {
        SCOPED_TRACE(p.element);
        std::set<int> columns;
        for (const cell &c : cells_holding(p.element)) {
            EXPECT_EQ(c.second, 2);
            columns.insert(c.first);
        }
        EXPECT_EQ(columns, p.columns);
    }
}

TEST(ControlsDeathTest, KeyboardEmulationRefusesNullArguments)
{
    SDL_Event event = {};
    event.type = SDL_KEYDOWN;
    EXPECT_DEATH(gp2x_keyboard_action_init(nullptr, 0), "action_ptr != 0");
    EXPECT_DEATH(gp2x_keyboard_action_function(nullptr, &event), "action_ptr != 0");
    EXPECT_DEATH(gp2x_keyboard_action_function(&map_action[0], nullptr), "event_ptr != 0");
}
