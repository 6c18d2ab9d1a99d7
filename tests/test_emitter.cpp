// test_emitter.cpp: pouring, the flow threshold, the selected emitter and its three actions.
#include "support.h"

#include <bit>
#include <set>
#include <vector>

#include <SDL.h>

#include "emitter.h"
#include "main.h"
#include "pen.h"

namespace {

std::uint32_t float_bits(float value)
{
    return std::bit_cast<std::uint32_t>(value);
}

// The columns of row 1 that hold the element; every other row is expected untouched.
std::set<int> poured_columns(std::uint32_t element)
{
    std::set<int> columns;
    for (int x = 0; x < FIELD_WIDTH; ++x) {
        if (particle_element_index(sandbox_particle_get(x, 1)) == element) {
            columns.insert(x);
        }
    }
    return columns;
}

// Scans the whole field, so it complements poured_columns: when both give the same number, no cell
// outside row 1 holds the element.
int cells_holding_count(std::uint32_t element)
{
    int count = 0;
    for (int y = 0; y < FIELD_HEIGHT; ++y) {
        for (int x = 0; x < FIELD_WIDTH; ++x) {
            count += particle_element_index(sandbox_particle_get(x, y)) == element;
        }
    }
    return count;
}

SDL_Event event_of_type(Uint8 type)
{
    SDL_Event event = {};
    event.type = type;
    return event;
}

// These live at namespace scope because action_invoke takes an event's address. Only the type is
// set; the other bytes stay zero.
const SDL_Event press = event_of_type(SDL_JOYBUTTONDOWN);
const SDL_Event release = event_of_type(SDL_JOYBUTTONUP);

// What the actions may change in one emitter.
struct emitter_state {
    // Kept as bits so that the defaulted == compares flows exactly.
    std::uint32_t flow_bits;
    bool enabled;
    bool operator==(const emitter_state &) const = default;
};

emitter_state state_of(const emitter &e)
{
    return {float_bits(e.flow), e.enabled};
}

}  // namespace

class EmitterTest : public FieldTest {
protected:
    void SetUp() override
    {
        // The base set-up has to come first: SDL_GetVideoSurface gives null until a video mode has
        // been set.
        FieldTest::SetUp();
        // The pen and the four emitters as the program starts them.
        main_modules_init(SDL_GetVideoSurface());
    }

    // Copies the values rather than pointing at the emitters, so a result taken before an action
    // still holds the old state afterwards.
    std::vector<emitter_state> all_states() const
    {
        return {state_of(emitter_sand), state_of(emitter_water), state_of(emitter_oil), state_of(emitter_salt)};
    }
};

// ---- Pouring

TEST_F(EmitterTest, WidthDecidesTheCoveredColumns)
{
    // The covered columns run from x - width / 2 up to but not including x + width / 2, with
    // whole-number division. Width 5 at column 100 gives 5 / 2 = 2, hence 98 to 101, the same as
    // width 4; width 1 gives 0 and covers nothing.
    struct width_case { int width; std::set<int> columns; };
    const width_case cases[] = {
        {0, {}}, {1, {}}, {2, {99, 100}}, {3, {99, 100}}, {4, {98, 99, 100, 101}},
        {5, {98, 99, 100, 101}}, {6, {97, 98, 99, 100, 101, 102}},
    };
    for (const width_case &c : cases) {
        SCOPED_TRACE(c.width);
        // Each case pours around the same column, so sand left by the previous one would be
        // counted again.
        sandbox_clear();
        emitter e;
        emitter_init(&e, element_sand_ptr, 1.0f, 100, c.width, true);
        // Two spare draws beyond the covered columns, so that one draw too many shows
        // as a count rather than stopping the test.
        ScriptedDraws draws({0, 0, 0, 0, 0, 0, 0, 0});
        emitter_emit(&e);
        // One draw is used per covered column: width 5 takes four of the eight and leaves four.
        EXPECT_EQ(draws.remaining(), 8 - c.columns.size());
        EXPECT_EQ(poured_columns(ELEMENT_SAND), c.columns);
        EXPECT_EQ(cells_holding_count(ELEMENT_SAND), static_cast<int>(c.columns.size()));
    }
}

TEST_F(EmitterTest, DisabledEmitterDrawsNothingAndPoursNothing)
{
    emitter e;
    emitter_init(&e, element_water_ptr, 1.0f, 100, 5, false);
    // A single draw is enough here: if the disabled emitter took even one, remaining() would be 0.
    ScriptedDraws draws({0});
    emitter_emit(&e);
    EXPECT_EQ(draws.remaining(), 1u);
    EXPECT_EQ(cells_holding_count(ELEMENT_WATER), 0);
}

TEST_F(EmitterTest, FlowZeroDrawsOncePerColumnAndPoursNothing)
{
    emitter e;
    emitter_init(&e, element_water_ptr, 0.0f, 100, 5, true);
    // Width 5 covers four columns, so one of the five draws is left. The draws are 0 and so is the
    // threshold; nothing pours because a draw must be strictly below it.
    ScriptedDraws draws({0, 0, 0, 0, 0});
    emitter_emit(&e);
    EXPECT_EQ(draws.remaining(), 1u);
    EXPECT_EQ(cells_holding_count(ELEMENT_WATER), 0);
}

// A column pours when its draw lies below flow x 2^31 truncated: 644245120 at 0.3, and
// at 1.0 the product 2^31, which no signed 32-bit integer holds, counts as 2147483647.
TEST_F(EmitterTest, ThresholdSeparatesPouringDraws)
{
    struct threshold_case { float flow; std::uint32_t pours, misses; };
    constexpr threshold_case cases[] = {
        {0.3f, 644245119, 644245120},
        {1.0f, 2147483646, 2147483647},
    };
    for (const threshold_case &c : cases) {
        SCOPED_TRACE(c.flow);
        sandbox_clear();
        emitter e;
        emitter_init(&e, element_oil_ptr, c.flow, 100, 2, true);
        // Width 2 covers columns 99 and 100, and draws are handed out from left to right: 99 gets
        // the largest value that pours, 100 the smallest that does not.
        ScriptedDraws draws({c.pours, c.misses});
        emitter_emit(&e);
        EXPECT_EQ(draws.remaining(), 0u);
        EXPECT_EQ(poured_columns(ELEMENT_OIL), std::set<int>{99});
    }
    // Ties the 0.3 case to the program: the sand emitter starts with exactly the single-precision
    // 0.3.
    EXPECT_EQ(float_bits(emitter_sand.flow), 0x3E99999Au);
}

TEST_F(EmitterTest, InitClampsTheFlowIntoZeroToOne)
{
    emitter e;
    emitter_init(&e, element_sand_ptr, 1.5f, 100, 5, true);
    EXPECT_EQ(e.flow, 1.0f);
    emitter_init(&e, element_sand_ptr, -0.2f, 100, 5, true);
    EXPECT_EQ(e.flow, 0.0f);
    emitter_init_default(&e);
    EXPECT_EQ(e.element_ptr, element_nothing_ptr);
    EXPECT_EQ(e.flow, 0.0f);
    EXPECT_EQ(e.width, 0);
    EXPECT_FALSE(e.enabled);
}

TEST_F(EmitterTest, PouringReplacesWhateverRowOneHeld)
{
    field_fill(0, 0, FIELD_WIDTH - 1, 2, ELEMENT_WALL);
    // One water cell lies where sand will pour, so both a wall and another element get replaced.
    // It must be gone from the water columns expected below.
    field_fill(100, 1, 100, 1, ELEMENT_WATER);
    emitter_init(&emitter_sand, element_sand_ptr, 1.0f, 100, 5, true);
    ScriptedDraws draws({0, 0, 0, 0, 0, 0, 0, 0});
    // The water emitter keeps its start-up settings and pours four columns from 126; together with
    // sand's four that uses all eight draws.
    emitter_emit(&emitter_water);
    emitter_emit(&emitter_sand);
    EXPECT_EQ(poured_columns(ELEMENT_SAND), (std::set<int>{98, 99, 100, 101}));
    EXPECT_EQ(poured_columns(ELEMENT_WATER), (std::set<int>{126, 127, 128, 129}));
    // Three full rows of wall less the four sand and four water cells; rows 0 and 2 must be intact
    // for this to hold.
    EXPECT_EQ(cells_holding_count(ELEMENT_WALL), 3 * FIELD_WIDTH - 8);
}

// ---- The selected emitter

TEST_F(EmitterTest, SelectedEmitterPoursThePensPaintElement)
{
    struct selected_case { std::uint32_t paint_element; emitter *selected; };
    const selected_case cases[] = {
        {ELEMENT_NOTHING, nullptr},     {ELEMENT_WALL, nullptr},      {ELEMENT_SAND, &emitter_sand},
        {ELEMENT_WATER, &emitter_water}, {ELEMENT_OIL, &emitter_oil},  {ELEMENT_SALT, &emitter_salt},
        {ELEMENT_SALT_WATER, nullptr},   {ELEMENT_STEAM, nullptr},     {ELEMENT_PLANT, nullptr},
        {ELEMENT_FIRE, nullptr},
    };
    for (const selected_case &c : cases) {
        SCOPED_TRACE(c.paint_element);
        pen_paint_element_set(&elements[c.paint_element]);
        EXPECT_EQ(emitter_selected_get(), c.selected);
    }
}

TEST_F(EmitterTest, ToggleSwitchesTheSelectedEmitterOnPressesOnly)
{
    pen_paint_element_set(element_water_ptr);
    // The emitter starts enabled, so the first press turns it off. Were the release to toggle as
    // well, it would be on again at the next check.
    action_invoke(emitter_selected_action_enabled_toggle_ptr, &press);
    EXPECT_FALSE(emitter_water.enabled);
    action_invoke(emitter_selected_action_enabled_toggle_ptr, &release);
    EXPECT_FALSE(emitter_water.enabled);
    action_invoke(emitter_selected_action_enabled_toggle_ptr, &press);
    EXPECT_TRUE(emitter_water.enabled);
    EXPECT_TRUE(emitter_sand.enabled && emitter_oil.enabled && emitter_salt.enabled);
}

// From 0.3 the steps of 0.05 add up in single precision: six decreases leave 2^-27
// rather than 0, so the emitter still pours below a threshold of 16.
TEST_F(EmitterTest, FlowStepsAddUpInSinglePrecisionAndClamp)
{
    // Copied by value, so that the increases further down can start from 0.3 again.
    const emitter salt_at_start_up = emitter_salt;
    pen_paint_element_set(element_salt_ptr);
    for (int i = 0; i < 6; ++i) {
        action_invoke(emitter_selected_action_flow_decrease_ptr, &press);
    }
    EXPECT_EQ(float_bits(emitter_salt.flow), 0x32000000u);
    {
        // 2^-27 x 2^31 = 16, so 15 in the first column, 254, pours and 16 in the others does not.
        ScriptedDraws draws({15, 16, 16, 16});
        emitter_emit(&emitter_salt);
        EXPECT_EQ(poured_columns(ELEMENT_SALT), std::set<int>{254});
    }
    // Taking 0.05 from 2^-27 goes below zero and is clamped to 0; the step after that starts from
    // 0 itself.
    action_invoke(emitter_selected_action_flow_decrease_ptr, &press);
    EXPECT_EQ(float_bits(emitter_salt.flow), 0u);
    action_invoke(emitter_selected_action_flow_decrease_ptr, &press);
    EXPECT_EQ(float_bits(emitter_salt.flow), 0u);

    emitter_salt = salt_at_start_up;
    // Thirteen steps bring 0.3 to about 0.95, still short of 1; the fourteenth reaches exactly 1.0
    // and the fifteenth is held there.
    for (int i = 0; i < 13; ++i) {
        action_invoke(emitter_selected_action_flow_increase_ptr, &press);
        EXPECT_LT(emitter_salt.flow, 1.0f);
    }
    action_invoke(emitter_selected_action_flow_increase_ptr, &press);
    EXPECT_EQ(float_bits(emitter_salt.flow), float_bits(1.0f));
    action_invoke(emitter_selected_action_flow_increase_ptr, &press);
    EXPECT_EQ(float_bits(emitter_salt.flow), float_bits(1.0f));
    EXPECT_EQ(float_bits(emitter_sand.flow), 0x3E99999Au);
}

TEST_F(EmitterTest, ActionsIgnoreReleasesAndOtherEvents)
{
    pen_paint_element_set(element_oil_ptr);
    const std::vector<emitter_state> before = all_states();
    const SDL_Event ignored[] = {release, event_of_type(SDL_KEYUP), event_of_type(SDL_MOUSEMOTION)};
    for (const SDL_Event &event : ignored) {
        action_invoke(emitter_selected_action_enabled_toggle_ptr, &event);
        action_invoke(emitter_selected_action_flow_increase_ptr, &event);
        action_invoke(emitter_selected_action_flow_decrease_ptr, &event);
    }
    EXPECT_EQ(all_states(), before);
}

TEST_F(EmitterTest, ActionsDoNothingWithoutASelectedEmitter)
{
    const std::uint32_t unpoured[] = {ELEMENT_NOTHING, ELEMENT_WALL,  ELEMENT_SALT_WATER,
                                      ELEMENT_STEAM,   ELEMENT_PLANT, ELEMENT_FIRE};
    const std::vector<emitter_state> before = all_states();
    for (std::uint32_t paint_element : unpoured) {
        SCOPED_TRACE(paint_element);
        pen_paint_element_set(&elements[paint_element]);
        action_invoke(emitter_selected_action_enabled_toggle_ptr, &press);
        action_invoke(emitter_selected_action_flow_increase_ptr, &press);
        action_invoke(emitter_selected_action_flow_decrease_ptr, &press);
        // The second decrease matters: a single one could cancel the increase before it and hide
        // that both had acted.
        action_invoke(emitter_selected_action_flow_decrease_ptr, &press);
        EXPECT_EQ(all_states(), before);
    }
}

// ---- Action set-up

// The first emitter_init sets the actions up; later ones must not, or a start-up that
// initialises four emitters would reset what the first one did, and the same would
// happen to anything set in the actions since.
TEST_F(EmitterTest, ActionsAreSetUpOnceOnly)
{
    EXPECT_EQ(emitter_selected_action_enabled_toggle.function, emitter_selected_action_enabled_toggle_function);
    EXPECT_EQ(emitter_selected_action_flow_increase.function, emitter_selected_action_flow_function);
    EXPECT_EQ(emitter_selected_action_flow_decrease.function, emitter_selected_action_flow_function);
    // Both flow actions share one function; the sign of the step, 0.05 or -0.05, sets the
    // direction.
    EXPECT_EQ(float_bits(emitter_selected_action_flow_increase.flow_step), 0x3D4CCCCDu);
    EXPECT_EQ(float_bits(emitter_selected_action_flow_decrease.flow_step), 0xBD4CCCCDu);

    // The actions are globals that outlive this test, so their contents are saved here and put
    // back at the end.
    const action saved_toggle = emitter_selected_action_enabled_toggle;
    const action_flow_step saved_increase = emitter_selected_action_flow_increase;
    // Null and 0.25 are values the set-up would not write, so a second set-up, called directly or
    // through emitter_init, would show by replacing them.
    emitter_selected_action_enabled_toggle.function = nullptr;
    emitter_selected_action_flow_increase.flow_step = 0.25f;
    emitters_actions_init();
    emitter e;
    emitter_init(&e, element_sand_ptr, 0.3f, 100, 5, true);
    // EXPECT rather than ASSERT, so that a failure here still reaches the lines that restore the
    // actions.
    EXPECT_EQ(emitter_selected_action_enabled_toggle.function, nullptr);
    EXPECT_EQ(emitter_selected_action_flow_increase.flow_step, 0.25f);
    emitter_selected_action_enabled_toggle = saved_toggle;
    emitter_selected_action_flow_increase = saved_increase;
}

// Each call runs in a child process that must die with the given text in its error output. The
// last pattern quotes the whole assertion message because its condition is the bare pointer,
// without a "!= 0" to match on.
TEST(EmitterDeathTest, NullArgumentsAreRefused)
{
    emitter e;
    EXPECT_DEATH(emitter_init(nullptr, element_sand_ptr, 0.3f, 64, 5, true), "emitter_ptr != 0");
    EXPECT_DEATH(emitter_init(&e, nullptr, 0.3f, 64, 5, true), "element_ptr != 0");
    EXPECT_DEATH(emitter_emit(nullptr), "emitter_ptr != 0");
    EXPECT_DEATH(emitter_enabled_toggle(nullptr), "emitter_ptr != 0");
    EXPECT_DEATH(emitter_flow_step(nullptr, 0.05f), "emitter_ptr != 0");
    EXPECT_DEATH(emitter_selected_action_flow_step_init(nullptr, 0.05f), "Assertion `action_ptr' failed");
}
