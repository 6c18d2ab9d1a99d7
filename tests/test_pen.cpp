// test_pen.cpp: the pen's radius, discs, line walk, moves, paint element cycle and draw flag.
#include "support.h"

#include <vector>

#include <SDL.h>

#include "eventhandler.h"
#include "pen.h"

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
