// test_readout.cpp: the pen's readout, its words, and the report that tells only its changes.
#include "support.h"

#include <string>

#include "emitter.h"
#include "pen.h"
#include "readout.h"

namespace {

std::string text_of(const readout &value)
{
    char text[READOUT_TEXT_SIZE];
    readout_text_get(value, text, sizeof text);
    return text;
}

}  // namespace

class ReadoutTest : public ::testing::Test {
protected:
    void SetUp() override { program_start(); }
};

TEST_F(ReadoutTest, TextNamesElementRadiusAndEmitter)
{
    struct text_case { std::uint32_t element; std::int32_t radius; readout_emitter emitter; std::int32_t flow; const char *text; };
    constexpr text_case cases[] = {
        {ELEMENT_SAND,       8,   READOUT_EMITTER_ON,   30,  "sand, radius 8, emitter on at 30 %"},
        {ELEMENT_WATER,      1,   READOUT_EMITTER_OFF,  0,   "water, radius 1, emitter off at 0 %"},
        {ELEMENT_WALL,       2,   READOUT_EMITTER_NONE, 0,   "wall, radius 2, no emitter"},
        {ELEMENT_SALT_WATER, 120, READOUT_EMITTER_NONE, 0,   "salt water, radius 120, no emitter"},
        {ELEMENT_SALT,       120, READOUT_EMITTER_OFF,  100, "salt, radius 120, emitter off at 100 %"},
    };
    for (const text_case &c : cases) {
        EXPECT_EQ(text_of({&elements[c.element], c.radius, c.emitter, c.flow}), c.text);
    }
    // The longest texts there can be fit whole.
    for (const element &e : elements) {
        for (const readout_emitter state : {READOUT_EMITTER_NONE, READOUT_EMITTER_OFF}) {
            const std::string text = text_of({&e, PEN_RADIUS_MAX, state, 100});
            EXPECT_LT(text.size(), READOUT_TEXT_SIZE - 1) << text;
            const std::string name = sandbox_element_name_get(&e);
            EXPECT_EQ(text.substr(0, name.size()), name);
        }
    }
}

// The flow in whole percent as the page rounds it, from the single-precision sums of its steps.
TEST_F(ReadoutTest, FollowsThePenAndThePaintElementsEmitter)
{
    EXPECT_EQ(readout_get(), (readout{element_wall_ptr, 2, READOUT_EMITTER_NONE, 0}));
    pen_paint_element_set(element_oil_ptr);
    pen_radius_double();
    EXPECT_EQ(readout_get(), (readout{element_oil_ptr, 4, READOUT_EMITTER_ON, 30}));
    emitter_enabled_toggle(&emitter_oil);
    emitter_flow_step(&emitter_oil, 0.05f);
    EXPECT_EQ(readout_get(), (readout{element_oil_ptr, 4, READOUT_EMITTER_OFF, 35}));
    for (int i = 0; i < 7; ++i) {
        emitter_flow_step(&emitter_oil, -0.05f);
    }
    EXPECT_EQ(readout_get().flow_percent, 0);
    // Another emitter's state is not the paint element's.
    emitter_enabled_toggle(&emitter_sand);
    EXPECT_EQ(readout_get().emitter, READOUT_EMITTER_OFF);
}

TEST_F(ReadoutTest, ReportTellsTheFirstReadoutAndThenOnlyChanges)
{
    readout_report report;
    readout_report_init(&report);
    const readout start = {element_sand_ptr, 2, READOUT_EMITTER_ON, 30};
    EXPECT_TRUE(readout_report_update(&report, start));
    EXPECT_FALSE(readout_report_update(&report, start));
    const readout changes[] = {
        {element_water_ptr, 2, READOUT_EMITTER_ON, 30},
        {element_sand_ptr, 4, READOUT_EMITTER_ON, 30},
        {element_sand_ptr, 2, READOUT_EMITTER_OFF, 30},
        {element_sand_ptr, 2, READOUT_EMITTER_ON, 35},
    };
    for (const readout &changed : changes) {
        EXPECT_TRUE(readout_report_update(&report, changed)) << text_of(changed);
        EXPECT_FALSE(readout_report_update(&report, changed)) << text_of(changed);
        EXPECT_TRUE(readout_report_update(&report, start));
    }
    readout_report_init(&report);
    EXPECT_TRUE(readout_report_update(&report, start));
}
