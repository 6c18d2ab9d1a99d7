// test_pen.cpp: the pen's radius, discs, line walk, moves, paint element cycle and draw flag.
#include "support.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include <SDL.h>

#include "eventhandler.h"
#include "pen.h"
#include "reference-step.h"

namespace {

SDL_Event event_of_type(Uint8 type)
{
    SDL_Event event = {};
    event.type = type;
    return event;
}

SDL_Event joybutton_event(Uint8 type, Uint8 button)
{
    SDL_Event event = {};
    event.jbutton.type = type;
    event.jbutton.button = button;
    event.jbutton.state = type == SDL_JOYBUTTONDOWN ? SDL_PRESSED : SDL_RELEASED;
    return event;
}

SDL_Event mousebutton_event(Uint8 type)
{
    SDL_Event event = {};
    event.button.type = type;
    event.button.button = SDL_BUTTON_LEFT;
    event.button.state = type == SDL_MOUSEBUTTONDOWN ? SDL_PRESSED : SDL_RELEASED;
    return event;
}

}  // namespace

class PenTest : public FieldTest {
protected:
    void SetUp() override
    {
        FieldTest::SetUp();
        pen_init_default();
        // Whatever the video driver queued at start-up would otherwise reach the pen.
        SDL_Event discarded;
        while (SDL_PollEvent(&discarded)) {
        }
    }
};

TEST_F(PenTest, StartsAtTheOriginWithRadiusTwoPaintingWallAndNotDrawing)
{
    EXPECT_EQ(pen.x, 0);
    EXPECT_EQ(pen.y, 0);
    EXPECT_EQ(pen.radius, 2);
    EXPECT_EQ(pen.paint_element, element_wall_ptr);
    EXPECT_EQ(pen.draw_flag, 0);
}

// ---- Radius

TEST_F(PenTest, DoublingCapsAtOneHundredTwentyAndHalvingStopsAtOne)
{
    const std::vector<int> doubled = {4, 8, 16, 32, 64, 120, 120};
    for (int expected : doubled) {
        pen_radius_double();
        EXPECT_EQ(pen.radius, expected);
    }
    const std::vector<int> halved = {60, 30, 15, 7, 3, 1, 1};
    for (int expected : halved) {
        pen_radius_halve();
        EXPECT_EQ(pen.radius, expected);
    }
}

// The four plain pen actions run on a press (key, joystick button or quit) and never on a release.
TEST_F(PenTest, PlainActionsRunOnPressOnly)
{
    const SDL_Event presses[] = {event_of_type(SDL_KEYDOWN), event_of_type(SDL_JOYBUTTONDOWN), event_of_type(SDL_QUIT)};
    const SDL_Event others[] = {event_of_type(SDL_KEYUP), event_of_type(SDL_JOYBUTTONUP),
                                event_of_type(SDL_MOUSEMOTION)};
    for (const SDL_Event &event : presses) {
        pen_init_default();
        action_invoke(pen_action_size_increase_ptr, &event);
        EXPECT_EQ(pen.radius, 4);
        action_invoke(pen_action_size_decrease_ptr, &event);
        action_invoke(pen_action_size_decrease_ptr, &event);
        EXPECT_EQ(pen.radius, 1);
        action_invoke(pen_action_paint_element_cycle_forward_ptr, &event);
        EXPECT_EQ(pen.paint_element, element_sand_ptr);
        action_invoke(pen_action_paint_element_cycle_backward_ptr, &event);
        action_invoke(pen_action_paint_element_cycle_backward_ptr, &event);
        EXPECT_EQ(pen.paint_element, element_nothing_ptr);
    }
    for (const SDL_Event &event : others) {
        pen_init_default();
        action_invoke(pen_action_size_increase_ptr, &event);
        action_invoke(pen_action_size_decrease_ptr, &event);
        action_invoke(pen_action_paint_element_cycle_forward_ptr, &event);
        action_invoke(pen_action_paint_element_cycle_backward_ptr, &event);
        EXPECT_EQ(pen.radius, 2);
        EXPECT_EQ(pen.paint_element, element_wall_ptr);
    }
}

// ---- Disc stamp

TEST_F(PenTest, DiscAtTheCornerSetsOnlyItsCellsInsideTheField)
{
    draw_particles(0, 0, 2, element_wall_ptr);
    EXPECT_EQ(cells_holding(ELEMENT_WALL), (cell_set{{0, 0}, {0, 1}, {0, 2}, {1, 0}, {1, 1}, {2, 0}}));
}

TEST_F(PenTest, DiscIncludesItsBoundary)
{
    struct disc_case { int radius; std::size_t cells; };
    constexpr disc_case cases[] = {{0, 1}, {1, 5}, {2, 13}, {3, 29}};
    for (const disc_case &c : cases) {
        SCOPED_TRACE(c.radius);
        sandbox_clear();
        draw_particles(100, 100, c.radius, element_sand_ptr);
        const cell_set painted = cells_holding(ELEMENT_SAND);
        EXPECT_EQ(painted.size(), c.cells);
        EXPECT_EQ(painted, discs_cover({{100, 100}}, c.radius));
    }
}

// The stamp puts a fresh particle into every covered cell whatever it held, so
// painting nothing erases, walls included, and the flags of what was there are gone.
TEST_F(PenTest, DiscOverwritesWhateverTheCellsHeld)
{
    field_fill(90, 90, 110, 110, ELEMENT_WALL | PARTICLE_MOVED_FLAG | PARTICLE_TRANSFORMED_FLAG);
    draw_particles(100, 100, 3, element_nothing_ptr);
    EXPECT_EQ(cells_holding(ELEMENT_NOTHING).size(), static_cast<std::size_t>(FIELD_WIDTH * FIELD_HEIGHT - 21 * 21 + 29));
    for (const cell &c : discs_cover({{100, 100}}, 3)) {
        EXPECT_EQ(sandbox_particle_get(c.first, c.second), 0u);
    }
}

// ---- Line walk

// Every stamp of a line writes the same element, so only the set of centres shows
// in the grid. To see the centres themselves the tests set the radius to 0, outside
// the pen's own range of 1..120: a disc of radius 0 is exactly its centre.
TEST_F(PenTest, LineStampsFromTheEndPointTowardsTheStart)
{
    struct line_case { const char *what; int x0, y0, x1, y1; cell_set centres; };
    const line_case cases[] = {
        {"t = 0.5 rounds row 0.5 to even, and the start is not reached", 0, 0, 2, 1, {{2, 1}, {1, 0}}},
        {"reversed, the other end is left out", 2, 1, 0, 0, {{0, 0}, {1, 0}}},
        {"three columns: three stamps", 0, 0, 3, 0, {{3, 0}, {2, 0}, {1, 0}}},
        {"twelve steps of 1/12 fall short of 1: a thirteenth stamp lands on the start", 0, 0, 12, 0,
         {{12, 0}, {11, 0}, {10, 0}, {9, 0}, {8, 0}, {7, 0}, {6, 0}, {5, 0}, {4, 0}, {3, 0}, {2, 0}, {1, 0}, {0, 0}}},
        {"a point is one stamp", 50, 60, 50, 60, {{50, 60}}},
        {"steep lines step along y", 10, 10, 11, 13, {{11, 13}, {11, 12}, {10, 11}}},
    };
    pen.radius = 0;
    for (const line_case &c : cases) {
        SCOPED_TRACE(c.what);
        sandbox_clear();
        draw_line(c.x0, c.y0, c.x1, c.y1);
        EXPECT_EQ(cells_holding(ELEMENT_WALL), c.centres);
    }
}

TEST_F(PenTest, LineUsesThePensRadiusAndPaintElement)
{
    pen.radius = 1;
    pen_paint_element_set(element_oil_ptr);
    draw_line(100, 100, 103, 100);
    EXPECT_EQ(cells_holding(ELEMENT_OIL), discs_cover({{103, 100}, {102, 100}, {101, 100}}, 1));
}

// ---- The stroke against every disc stamped whole

namespace {

// The stroke drawn the plain way: a whole disc stamped at each centre of the walk,
// column by column, so that every cell where discs overlap is written again and
// again. The pen's stroke must leave the grid and the sector table that this leaves.
void disc_stamp(int cx, int cy, int radius, const element *element_ptr)
{
    for (int x = std::max(0, cx - radius); x <= std::min(cx + radius, FIELD_WIDTH - 1); ++x) {
        for (int y = std::max(0, cy - radius); y <= std::min(cy + radius, FIELD_HEIGHT - 1); ++y) {
            if ((x - cx) * (x - cx) + (y - cy) * (y - cy) <= radius * radius) {
                sandbox_particle_init(x, y, element_ptr);
            }
        }
    }
}

void line_stamp(int x0, int y0, int x1, int y1)
{
    if (x0 == x1 && y0 == y1) {
        disc_stamp(x0, y0, pen.radius, pen.paint_element);
        return;
    }
    const int n = std::max(std::abs(x1 - x0), std::abs(y1 - y0));
    const float step = 1.0f / static_cast<float>(n);
    float t = 0.0f;
    do {
        const float u = 1.0f - t;
        const int cx = static_cast<int>(lrintf(static_cast<float>(x0) * t + static_cast<float>(x1) * u));
        const int cy = static_cast<int>(lrintf(static_cast<float>(y0) * t + static_cast<float>(y1) * u));
        disc_stamp(cx, cy, pen.radius, pen.paint_element);
        t += step;
    } while (t < 1.0f);
}

// Every element, the paint element among them, with either flag or both on some
// cells, under a fresh sector table: a stroke has to overwrite cells and flags alike,
// and mark exactly the sectors it writes in.
void field_mixed_paint()
{
    for (std::int32_t y = 0; y < FIELD_HEIGHT; ++y) {
        for (std::int32_t x = 0; x < FIELD_WIDTH; ++x) {
            particle p = static_cast<particle>((x / 5 + y / 3) % ELEMENTS_MAX);
            p |= (x + 2 * y) % 3 == 0 ? PARTICLE_MOVED_FLAG : 0u;
            p |= (x * y) % 7 == 1 ? PARTICLE_TRANSFORMED_FLAG : 0u;
            sandbox_particle_set(x, y, p);
        }
    }
    sandbox_sectors_update();
}

// The field before a stroke, after the pen's stroke, and after stamping.
step_state stroke_start;
step_state stroke_drawn;
step_state stroke_stamped;

struct stroke_case {
    const char *what;
    int x0, y0, x1, y1;
};

std::string stroke_case_text(const stroke_case &c, int radius)
{
    return std::string(c.what) + ": (" + std::to_string(c.x0) + ", " + std::to_string(c.y0) + ") to (" +
           std::to_string(c.x1) + ", " + std::to_string(c.y1) + "), radius " + std::to_string(radius);
}

// Both forms from the same start; the first difference, or empty.
std::string stroke_difference(const stroke_case &c, int radius, const element *element_ptr)
{
    pen.radius = radius;
    pen_paint_element_set(element_ptr);
    step_state_load(stroke_start);
    draw_line(c.x0, c.y0, c.x1, c.y1);
    step_state_save(&stroke_drawn);
    step_state_load(stroke_start);
    line_stamp(c.x0, c.y0, c.x1, c.y1);
    step_state_save(&stroke_stamped);
    return step_state_difference(stroke_drawn, stroke_stamped);
}

}  // namespace

class PenStrokeTest : public PenTest {
protected:
    void SetUp() override
    {
        PenTest::SetUp();
        field_mixed_paint();
        step_state_save(&stroke_start);
    }
};

TEST_F(PenStrokeTest, StrokeLeavesWhatStampingEveryDiscLeaves)
{
    const stroke_case cases[] = {
        {"a point inside", 100, 100, 100, 100},
        {"a point at the top-left corner", 0, 0, 0, 0},
        {"a point at the bottom-right corner", 319, 239, 319, 239},
        {"a point beside the field, its disc reaching in", -3, 50, -3, 50},
        {"a point beyond the bottom-right corner", 322, 243, 322, 243},
        {"one step", 10, 10, 11, 10},
        {"one diagonal step", 10, 10, 11, 11},
        {"the whole width, rightwards", 0, 120, 319, 120},
        {"the whole width, leftwards", 319, 120, 0, 120},
        {"the whole height, downwards", 160, 0, 160, 239},
        {"the whole height, upwards", 160, 239, 160, 0},
        {"corner to corner", 0, 0, 319, 239},
        {"the other diagonal", 319, 0, 0, 239},
        {"shallow", 5, 100, 300, 130},
        {"steep", 150, 5, 170, 230},
        {"two across and one down: a tie rounds to even", 0, 0, 2, 1},
        {"three across and six down", 40, 40, 43, 46},
        {"across the field from outside to outside", -50, -20, 370, 260},
        {"into the field from the left", -10, 100, 10, 100},
        {"out over the bottom-right corner", 310, 230, 330, 250},
        {"down the column left of the field", -1, 0, -1, 239},
        {"along the row below the field", 0, 240, 319, 240},
        {"wholly outside, above and left", -200, -200, -150, -150},
        {"far out on both sides", -1000, 120, 1300, 125},
        {"the stick's step out over the right edge", 319, 100, 322, 100},
    };
    const int radii[] = {0, 1, 2, 3, 7, 15, 16, 17, 60, 64, 119, 120};
    const element *const paints[] = {element_wall_ptr, element_nothing_ptr, element_sand_ptr};
    std::size_t paint = 0;
    for (const stroke_case &c : cases) {
        for (int radius : radii) {
            const element *const element_ptr = paints[paint++ % std::size(paints)];
            EXPECT_EQ(stroke_difference(c, radius, element_ptr), "") << stroke_case_text(c, radius);
        }
    }
}

// Each radius has its own disc rows; this stroke crosses two edges of the field.
TEST_F(PenStrokeTest, EveryRadiusOfThePen)
{
    const stroke_case c = {"out over the bottom-right corner", 250, 200, 340, 260};
    for (int radius = PEN_RADIUS_MIN; radius <= PEN_RADIUS_MAX; ++radius) {
        EXPECT_EQ(stroke_difference(c, radius, element_wall_ptr), "") << stroke_case_text(c, radius);
    }
}

// Far outside the field, where single precision cannot hold every step of the walk,
// the centres skip a cell now and then, and the discs of a small radius leave gaps
// in a row; in a steep stroke, a centre of radius 0 skips a row.
TEST_F(PenStrokeTest, RowsWithGapsBetweenTheirDiscs)
{
    const stroke_case c = {"from far right and above to far left and below", 13772, -474, -6858, 475};
    const stroke_case steep = {"the same, x and y swapped", -474, 13772, 475, -6858};
    for (const stroke_case &gapped : {c, steep}) {
        for (int radius : {0, 1, 2, 3}) {
            EXPECT_EQ(stroke_difference(gapped, radius, element_wall_ptr), "") << stroke_case_text(gapped, radius);
        }
    }
    // The case must show what it is for: at radius 1 a row of the stamped cover has a gap.
    sandbox_clear();
    pen.radius = 1;
    line_stamp(c.x0, c.y0, c.x1, c.y1);
    bool gap = false;
    for (std::int32_t y = 0; y < FIELD_HEIGHT; ++y) {
        std::int32_t runs = 0;
        for (std::int32_t x = 0; x < FIELD_WIDTH; ++x) {
            const bool covered = particle_element_index(sandbox_particle_get(x, y)) == ELEMENT_WALL;
            const bool before = x > 0 && particle_element_index(sandbox_particle_get(x - 1, y)) == ELEMENT_WALL;
            runs += covered && !before;
        }
        gap = gap || runs > 1;
    }
    EXPECT_TRUE(gap);
}

// ---- Moving and drawing

TEST_F(PenTest, MoveStrokesToTheUnclippedTargetThenClipsThePen)
{
    pen.radius = 0;
    pen.x = 100;
    pen.y = 100;
    pen_draw_flag_set(1);
    pen_move(3, 0);
    EXPECT_EQ(cells_holding(ELEMENT_WALL), (cell_set{{103, 100}, {102, 100}, {101, 100}}));

    // At the edge the centres 321 and 320 lie outside; what their discs leave inside
    // the field is all that shows.
    sandbox_clear();
    pen.radius = 2;
    pen.x = 318;
    pen_move(3, 0);
    EXPECT_EQ(pen.x, 319);
    EXPECT_EQ(pen.y, 100);
    EXPECT_EQ(cells_holding(ELEMENT_WALL), discs_cover({{321, 100}, {320, 100}, {319, 100}}, 2));

    // From the edge the stroke runs 322, 321, 320: a stroke clipped to 319 first
    // would have painted the whole disc at 319.
    sandbox_clear();
    pen_move(3, 0);
    EXPECT_EQ(pen.x, 319);
    EXPECT_EQ(cells_holding(ELEMENT_WALL), discs_cover({{322, 100}, {321, 100}, {320, 100}}, 2));
    EXPECT_EQ(cells_holding(ELEMENT_WALL).size(), 4u);
}

TEST_F(PenTest, WarpWithoutDrawingClipsAndLeavesTheGridAlone)
{
    sandbox_sectors_update();
    pen_warp(400, 300);
    EXPECT_EQ(pen.x, 319);
    EXPECT_EQ(pen.y, 239);
    pen_warp(-5, -7);
    EXPECT_EQ(pen.x, 0);
    EXPECT_EQ(pen.y, 0);
    pen_move(-3, -3);
    EXPECT_EQ(pen.x, 0);
    EXPECT_EQ(pen.y, 0);
    pen_draw();
    EXPECT_EQ(cells_holding(ELEMENT_NOTHING).size(), static_cast<std::size_t>(FIELD_WIDTH * FIELD_HEIGHT));
    for (const sandbox_sector &sector : sandbox_sectors) {
        EXPECT_EQ(sector.changed_flag, 0);
    }
}

TEST_F(PenTest, WarpWhileDrawingStrokesFromTheOldPosition)
{
    pen.radius = 0;
    pen.x = 10;
    pen.y = 20;
    pen_draw_flag_set(1);
    pen_warp(13, 20);
    EXPECT_EQ(cells_holding(ELEMENT_WALL), (cell_set{{13, 20}, {12, 20}, {11, 20}}));
    EXPECT_EQ(pen.x, 13);
}

TEST_F(PenTest, DrawStampsOneDiscAtThePenWhileDrawing)
{
    pen.x = 100;
    pen.y = 50;
    pen_draw();
    EXPECT_TRUE(cells_holding(ELEMENT_WALL).empty());
    pen_draw_flag_set(1);
    pen_draw();
    EXPECT_EQ(cells_holding(ELEMENT_WALL), discs_cover({{100, 50}}, 2));
    EXPECT_EQ(pen.x, 100);
    EXPECT_EQ(pen.y, 50);
}

// ---- Paint element

TEST_F(PenTest, CycleRunsThroughAllTenElementsBothWays)
{
    const std::uint32_t forward_from_wall[] = {ELEMENT_SAND,  ELEMENT_WATER, ELEMENT_OIL,   ELEMENT_SALT,
                                               ELEMENT_SALT_WATER, ELEMENT_STEAM, ELEMENT_PLANT, ELEMENT_FIRE,
                                               ELEMENT_NOTHING, ELEMENT_WALL};
    for (std::uint32_t expected : forward_from_wall) {
        pen_paint_element_cycle_forward();
        EXPECT_EQ(pen.paint_element, &elements[expected]);
    }
    const std::uint32_t backward_from_wall[] = {ELEMENT_NOTHING, ELEMENT_FIRE,  ELEMENT_PLANT, ELEMENT_STEAM,
                                                ELEMENT_SALT_WATER, ELEMENT_SALT, ELEMENT_OIL,   ELEMENT_WATER,
                                                ELEMENT_SAND,    ELEMENT_WALL};
    for (std::uint32_t expected : backward_from_wall) {
        pen_paint_element_cycle_backward();
        EXPECT_EQ(pen.paint_element, &elements[expected]);
    }
}

// ---- Draw flag

TEST_F(PenTest, DrawActionFollowsPressAndReleaseOnly)
{
    const SDL_Event press = event_of_type(SDL_JOYBUTTONDOWN);
    const SDL_Event release = event_of_type(SDL_JOYBUTTONUP);
    const SDL_Event motion = event_of_type(SDL_MOUSEMOTION);
    action_invoke(pen_action_draw_ptr, &press);
    EXPECT_EQ(pen.draw_flag, 1);
    action_invoke(pen_action_draw_ptr, &motion);
    EXPECT_EQ(pen.draw_flag, 1);
    action_invoke(pen_action_draw_ptr, &release);
    EXPECT_EQ(pen.draw_flag, 0);
    action_invoke(pen_action_draw_ptr, &motion);
    EXPECT_EQ(pen.draw_flag, 0);
}

// The pointer buttons (through the dispatch) and the draw action write the one flag;
// whichever wrote last wins, even while the other input is still held.
TEST_F(PenTest, PointerButtonsAndDrawActionShareTheFlagLastWriteWins)
{
    constexpr Uint8 draw_button = 13;
    eventhandler_joybutton_map(draw_button, pen_action_draw_ptr);
    struct flag_case { const char *what; std::vector<SDL_Event> events; std::uint8_t flag; };
    const flag_case cases[] = {
        {"pointer up while the draw button is held",
         {joybutton_event(SDL_JOYBUTTONDOWN, draw_button), mousebutton_event(SDL_MOUSEBUTTONUP)}, 0},
        {"draw button up while a pointer button is held",
         {mousebutton_event(SDL_MOUSEBUTTONDOWN), joybutton_event(SDL_JOYBUTTONUP, draw_button)}, 0},
        {"pointer down after the draw button's release",
         {joybutton_event(SDL_JOYBUTTONUP, draw_button), mousebutton_event(SDL_MOUSEBUTTONDOWN)}, 1},
        {"draw button down after the pointer's release",
         {mousebutton_event(SDL_MOUSEBUTTONUP), joybutton_event(SDL_JOYBUTTONDOWN, draw_button)}, 1},
    };
    for (const flag_case &c : cases) {
        SCOPED_TRACE(c.what);
        pen_draw_flag_set(1 - c.flag);
        for (SDL_Event event : c.events) {
            ASSERT_EQ(SDL_PushEvent(&event), 0) << SDL_GetError();
        }
        eventhandler_process_events();
        EXPECT_EQ(pen.draw_flag, c.flag);
    }
    eventhandler_joybutton_map(draw_button, nullptr);
}

TEST(PenDeathTest, NullPaintElementIsRefused)
{
    EXPECT_DEATH(pen_paint_element_set(nullptr), "paint_element_ptr != 0");
}
