// test_movement.cpp: movement by weight, draw by draw: resting, falling, sliding, displacing, leaving the field.
#include "support.h"

#include <cstdint>
#include <vector>

#include "particle-counter.h"
#include "random.h"
#include "step_draws.h"

namespace {

std::vector<std::uint32_t> join(std::vector<std::uint32_t> first, const std::vector<std::uint32_t> &second)
{
    first.insert(first.end(), second.begin(), second.end());
    return first;
}

int field_count(std::uint32_t element)
{
    int count = 0;
    for (std::int32_t y = 0; y < FIELD_HEIGHT; ++y) {
        for (std::int32_t x = 0; x < FIELD_WIDTH; ++x) {
            count += particle_element_index(sandbox_particle_get(x, y)) == element;
        }
    }
    return count;
}

class MovementTest : public FieldTest {};

// ---- Falling, resting and sliding

struct lone_sand_case {
    const char *what;
    std::vector<std::uint32_t> draws;
    std::int32_t x, y;
};

TEST_F(MovementTest, LoneSandRestsFallsStraightOrFallsToTheDrawnSide)
{
    const lone_sand_case cases[] = {
        {"rests on the highest draw below 1 in 13", {REST}, 100, 100},
        {"falls straight on the lowest draw that does not rest", {NO_REST, YIELD_ANY, STRAIGHT}, 100, 101},
        {"falls down-left when the straight draw fails and the coin says left",
         {NO_REST, YIELD_ANY, NOT_STRAIGHT, LEFT_FIRST, YIELD_ANY}, 99, 101},
        {"falls down-right when the coin says right", {NO_REST, YIELD_ANY, NOT_STRAIGHT, RIGHT_FIRST, YIELD_ANY},
         101, 101},
    };
    for (const lone_sand_case &c : cases) {
        SCOPED_TRACE(c.what);
        field_reset();
        sandbox_particle_init(100, 100, element_sand_ptr);
        step_run(step_draws({{100, c.draws}}));
        EXPECT_EQ(sandbox_particle_get(c.x, c.y), ELEMENT_SAND);
        EXPECT_EQ(field_count(ELEMENT_SAND), 1);
    }
}

struct catalogue_change_case {
    const char *what;
    void (*change)();
    std::vector<std::uint32_t> draws;  // the second step's turn of the sand
    std::int32_t y;                    // the sand's row after it
};

// The step reads the catalogue as it stands at each step, not as it stood when its
// tables were last built: sand falls in a first step, the catalogue changes, and the
// second step moves the sand by the changed records.
TEST_F(MovementTest, EachStepMovesByTheCatalogueAsItStandsThen)
{
    const catalogue_change_case cases[] = {
        {"sand made immobile takes no turn", [] { elements[ELEMENT_SAND].mobile_flag = 0; }, {}, 101},
        {"sand made floating takes no turn", [] { elements[ELEMENT_SAND].float_flag = 1; }, {}, 101},
        {"nothing made as heavy as sand refuses it without a draw",
         [] { elements[ELEMENT_NOTHING].weight = 80; }, {NO_REST, LEFT_FIRST, SLIDE}, 101},
        {"sand made lighter than nothing and rising rises into it",
         [] {
             elements[ELEMENT_SAND].fall_flag = 0;
             elements[ELEMENT_SAND].weight = 30;
         },
         {NO_REST, YIELD_ANY, STRAIGHT}, 100},
    };
    for (const catalogue_change_case &c : cases) {
        SCOPED_TRACE(c.what);
        // The catalogue as built, whatever the case before changed.
        sandbox_init(SDL_GetVideoSurface()->format);
        sandbox_particle_init(100, 100, element_sand_ptr);
        step_run(step_draws({{100, {NO_REST, YIELD_ANY, STRAIGHT}}}));
        ASSERT_EQ(sandbox_particle_get(100, 101), ELEMENT_SAND);
        c.change();
        step_run(step_draws({{101, c.draws}}));
        EXPECT_EQ(sandbox_particle_get(100, c.y), ELEMENT_SAND);
        EXPECT_EQ(field_count(ELEMENT_SAND), 1);
    }
}

struct wall_floor_case {
    const char *what;
    std::vector<std::int32_t> walls_beside;
    std::vector<std::uint32_t> draws;
    std::int32_t x;
};

// Water on a floor of wall cannot go down or diagonally down; it rests or slides.
// Walking left to right, a slide to the right lands on the cell whose turn is next,
// and that turn draws nothing: the water has moved.
TEST_F(MovementTest, WaterOnAWallFloorRestsOrSlidesToTheFirstSideDrawn)
{
    const wall_floor_case cases[] = {
        {"rests on the first draw", {}, {REST}, 100},
        {"rests before sliding on the highest draw below 9 in 10", {}, {NO_REST, LEFT_FIRST, REST_BEFORE_SLIDING},
         100},
        {"slides left when the coin says left", {}, {NO_REST, LEFT_FIRST, SLIDE, YIELD_ANY}, 99},
        {"slides right when the coin says right", {}, {NO_REST, RIGHT_FIRST, SLIDE, YIELD_ANY}, 101},
        {"slides right when the left is walled", {99}, {NO_REST, LEFT_FIRST, SLIDE, YIELD_ANY}, 101},
        {"stays when both sides are walled", {99, 101}, {NO_REST, LEFT_FIRST, SLIDE}, 100},
    };
    for (const wall_floor_case &c : cases) {
        SCOPED_TRACE(c.what);
        field_reset();
        field_fill(99, 101, 101, 101, ELEMENT_WALL);
        for (const std::int32_t x : c.walls_beside) {
            sandbox_particle_init(x, 100, element_wall_ptr);
        }
        sandbox_particle_init(100, 100, element_water_ptr);
        step_run(step_draws({{100, c.draws}}));
        EXPECT_EQ(sandbox_particle_get(c.x, 100), ELEMENT_WATER);
        EXPECT_EQ(field_count(ELEMENT_WATER), 1);
    }
}

struct walk_case {
    const char *what;
    std::uint32_t walk;
    std::int32_t rests_x, straight_x, diagonal_from_x;
};

// Three sand particles in one row, two in one sector and one far right: the first
// turn in walk order takes the rest draw, the second the straight fall, the third the
// diagonal one, so where each ends up shows the order of the turns.
TEST_F(MovementTest, EachRowIsWalkedInTheDirectionOfItsOwnDraw)
{
    const std::vector<std::uint32_t> rest = {REST};
    const std::vector<std::uint32_t> straight = {NO_REST, YIELD_ANY, STRAIGHT};
    const std::vector<std::uint32_t> diagonal = {NO_REST, YIELD_ANY, NOT_STRAIGHT, LEFT_FIRST, YIELD_ANY};
    const walk_case cases[] = {
        {"left to right", WALK_LEFT_TO_RIGHT, 20, 25, 300},
        {"right to left", WALK_RIGHT_TO_LEFT, 300, 25, 20},
    };
    for (const walk_case &c : cases) {
        SCOPED_TRACE(c.what);
        field_reset();
        for (const std::int32_t x : {20, 25, 300}) {
            sandbox_particle_init(x, 100, element_sand_ptr);
        }
        step_run(step_draws({{100, join(join(rest, straight), diagonal), c.walk}}));
        EXPECT_EQ(sandbox_particle_get(c.rests_x, 100), ELEMENT_SAND);
        EXPECT_EQ(sandbox_particle_get(c.straight_x, 101), ELEMENT_SAND);
        EXPECT_EQ(sandbox_particle_get(c.diagonal_from_x - 1, 101), ELEMENT_SAND);
        EXPECT_EQ(field_count(ELEMENT_SAND), 3);
    }
}

// ---- Displacement

struct swap_case {
    const char *what;
    particle mover, target;
    std::int32_t sign;
    std::vector<std::uint32_t> draws;
    bool expected;
};

TEST_F(MovementTest, DisplacementTestComparesWeightsThenFlagsThenResistance)
{
    const swap_case cases[] = {
        {"sand sinks into nothing on any draw", ELEMENT_SAND, ELEMENT_NOTHING, +1, {YIELD_ANY}, true},
        {"sand sinks into water at the water's resistance", ELEMENT_SAND, ELEMENT_WATER, +1, {WATER_YIELDS}, true},
        {"water holds sand on the draw below its resistance", ELEMENT_SAND, ELEMENT_WATER, +1, {WATER_HOLDS}, false},
        {"water sinks into oil at the oil's resistance", ELEMENT_WATER, ELEMENT_OIL, +1, {OIL_YIELDS}, true},
        {"oil holds water on the draw below its resistance", ELEMENT_WATER, ELEMENT_OIL, +1, {OIL_HOLDS}, false},
        {"salt water sinks into oil", ELEMENT_SALT_WATER, ELEMENT_OIL, +1, {OIL_YIELDS}, true},
        {"oil cannot sink into heavier water", ELEMENT_OIL, ELEMENT_WATER, +1, {}, false},
        {"sand cannot rise through nothing", ELEMENT_SAND, ELEMENT_NOTHING, -1, {}, false},
        {"steam rises into nothing on any draw", ELEMENT_STEAM, ELEMENT_NOTHING, -1, {YIELD_ANY}, true},
        {"fire rises through steam on any draw", ELEMENT_FIRE, ELEMENT_STEAM, -1, {YIELD_ANY}, true},
        {"steam cannot sink into heavier fire", ELEMENT_STEAM, ELEMENT_FIRE, -1, {}, false},
        {"nothing rises through water when it yields", ELEMENT_NOTHING, ELEMENT_WATER, -1, {WATER_YIELDS}, true},
        {"steam never passes sand, no draw", ELEMENT_STEAM, ELEMENT_SAND, -1, {}, false},
        {"fire never passes salt, no draw", ELEMENT_FIRE, ELEMENT_SALT, -1, {}, false},
        {"steam never passes a wall", ELEMENT_STEAM, ELEMENT_WALL, -1, {}, false},
        {"fire never passes a plant", ELEMENT_FIRE, ELEMENT_PLANT, -1, {}, false},
        {"a wall never moves", ELEMENT_WALL, ELEMENT_NOTHING, +1, {}, false},
        {"a plant never moves", ELEMENT_PLANT, ELEMENT_NOTHING, -1, {}, false},
        {"a mover that has moved stays", ELEMENT_SAND | MOVED, ELEMENT_NOTHING, +1, {}, false},
        {"a target that has moved is not displaced", ELEMENT_SAND, ELEMENT_NOTHING | MOVED, +1, {}, false},
        {"transformed flags take no part", ELEMENT_SAND | TRANSFORMED, ELEMENT_WATER | TRANSFORMED, +1,
         {WATER_YIELDS}, true},
    };
    for (const swap_case &c : cases) {
        SCOPED_TRACE(c.what);
        random_script_set(c.draws.data(), c.draws.size());
        EXPECT_EQ(particle_swap_test(c.mover, c.target, c.sign), c.expected);
        EXPECT_EQ(random_script_remaining(), 0u);
        random_script_clear();
    }
}

TEST_F(MovementTest, EqualWeightsNeverSwapInEitherDirection)
{
    // Weights of the mobile elements, as the catalogue gives them.
    struct weighed { std::uint32_t element; std::int32_t weight; };
    constexpr weighed mobile[] = {
        {ELEMENT_NOTHING, 50}, {ELEMENT_SAND, 80},       {ELEMENT_WATER, 70}, {ELEMENT_OIL, 60},
        {ELEMENT_SALT, 80},    {ELEMENT_SALT_WATER, 70}, {ELEMENT_STEAM, 40}, {ELEMENT_FIRE, 30},
    };
    ScriptedDraws none{};
    int pairs = 0;
    for (const weighed &p : mobile) {
        for (const weighed &q : mobile) {
            if (p.weight != q.weight) {
                continue;
            }
            for (const std::int32_t sign : {+1, -1}) {
                SCOPED_TRACE(testing::Message() << p.element << " onto " << q.element << " sign " << sign);
                EXPECT_FALSE(particle_swap_test(p.element, q.element, sign));
                ++pairs;
            }
        }
    }
    EXPECT_EQ(pairs, 2 * (8 + 2 + 2));  // each element with itself, and sand/salt, water/salt water both ways
    EXPECT_EQ(none.remaining(), 0u);
}

struct sinking_case {
    const char *what;
    std::vector<std::uint32_t> draws;
    std::int32_t sand_x, sand_y;
};

// Sand over a row of water, walled in beside it so that it cannot slide.
TEST_F(MovementTest, SandSinksIntoWaterOnlyWhenTheWaterYields)
{
    const sinking_case cases[] = {
        {"straight down when the water below yields", {NO_REST, WATER_YIELDS, STRAIGHT}, 100, 101},
        {"down-right when straight fails and that water yields",
         {NO_REST, WATER_YIELDS, NOT_STRAIGHT, RIGHT_FIRST, WATER_YIELDS}, 101, 101},
        {"stays when all three waters hold", {NO_REST, WATER_HOLDS, LEFT_FIRST, WATER_HOLDS, WATER_HOLDS, SLIDE}, 100,
         100},
    };
    for (const sinking_case &c : cases) {
        SCOPED_TRACE(c.what);
        field_reset();
        field_fill(99, 101, 101, 101, ELEMENT_WATER);
        sandbox_particle_init(99, 100, element_wall_ptr);
        sandbox_particle_init(101, 100, element_wall_ptr);
        sandbox_particle_init(100, 100, element_sand_ptr);
        random_script_set(c.draws.data(), c.draws.size());
        neighbourhood_update(100, 100);
        EXPECT_EQ(random_script_remaining(), 0u);
        random_script_clear();
        if (c.sand_y == 100) {
            EXPECT_EQ(sandbox_particle_get(100, 100), ELEMENT_SAND);
            EXPECT_EQ(sandbox_particle_get(100, 101), ELEMENT_WATER);
        } else {
            // Both swapped particles carry the moved flag.
            EXPECT_EQ(sandbox_particle_get(c.sand_x, c.sand_y), ELEMENT_SAND | MOVED);
            EXPECT_EQ(sandbox_particle_get(100, 100), ELEMENT_WATER | MOVED);
        }
    }
}

// Steam boxed in by sand above and beside it: sand's resistance is certainty, so
// no displacement test draws, and the steam stays.
TEST_F(MovementTest, RisingParticleNeverPassesThroughSand)
{
    field_fill(99, 99, 101, 100, ELEMENT_SAND);
    sandbox_particle_set(100, 100, ELEMENT_STEAM);
    ScriptedDraws draws{NO_REST, LEFT_FIRST, SLIDE};
    const vect target = pull_get(100, 100);
    EXPECT_EQ(target.x, 100);
    EXPECT_EQ(target.y, 100);
    EXPECT_EQ(draws.remaining(), 0u);
}

struct ceiling_case {
    const char *what;
    std::uint32_t left, right;
    std::vector<std::uint32_t> draws;
    std::int32_t x;
};

// Steam under a wall ceiling: sliding compares weights with the rising sign, so it
// slides into heavier nothing but not into lighter fire.
TEST_F(MovementTest, RisingParticleSlidesOnlyIntoHeavierOnes)
{
    const ceiling_case cases[] = {
        {"slides left into nothing", ELEMENT_NOTHING, ELEMENT_NOTHING, {NO_REST, LEFT_FIRST, SLIDE, YIELD_ANY}, 99},
        {"passes over fire on the left to nothing on the right", ELEMENT_FIRE, ELEMENT_NOTHING,
         {NO_REST, LEFT_FIRST, SLIDE, YIELD_ANY}, 101},
        {"stays between fire and sand", ELEMENT_FIRE, ELEMENT_SAND, {NO_REST, RIGHT_FIRST, SLIDE}, 100},
    };
    for (const ceiling_case &c : cases) {
        SCOPED_TRACE(c.what);
        field_reset();
        field_fill(99, 99, 101, 99, ELEMENT_WALL);
        sandbox_particle_set(99, 100, c.left);
        sandbox_particle_set(101, 100, c.right);
        sandbox_particle_set(100, 100, ELEMENT_STEAM);
        random_script_set(c.draws.data(), c.draws.size());
        const vect target = pull_get(100, 100);
        EXPECT_EQ(random_script_remaining(), 0u);
        random_script_clear();
        EXPECT_EQ(target.x, c.x);
        EXPECT_EQ(target.y, 100);
    }
}

// ---- Once per step

TEST_F(MovementTest, ParticleThatHasMovedTakesNoFurtherTurn)
{
    ScriptedDraws none{};
    for (const std::uint32_t element :
         {ELEMENT_SAND, ELEMENT_WATER, ELEMENT_OIL, ELEMENT_SALT, ELEMENT_SALT_WATER, ELEMENT_STEAM, ELEMENT_FIRE}) {
        SCOPED_TRACE(element);
        field_reset();
        // The transformed flag as well, so that active elements do not start a rule.
        const particle p = element | MOVED | TRANSFORMED;
        sandbox_particle_set(100, 100, p);
        neighbourhood_update(100, 100);
        EXPECT_EQ(sandbox_particle_get(100, 100), p);
        EXPECT_EQ(sandbox_particle_get(100, 101), ELEMENT_NOTHING);
        EXPECT_EQ(sandbox_particle_get(100, 99), ELEMENT_NOTHING);
    }
}

// A pull asked of a particle that has moved, in open space: every target refuses it
// without a draw, so it makes only the draws of the rests and of the side, and stays.
TEST_F(MovementTest, PullOfAParticleThatHasMovedDrawsOnlyForTheRestsAndTheSide)
{
    for (const std::uint32_t element : {ELEMENT_SAND, ELEMENT_STEAM}) {
        SCOPED_TRACE(element);
        field_reset();
        sandbox_particle_set(100, 100, element | MOVED);
        ScriptedDraws draws{NO_REST, LEFT_FIRST, SLIDE};
        const vect target = pull_get(100, 100);
        EXPECT_EQ(target.x, 100);
        EXPECT_EQ(target.y, 100);
        EXPECT_EQ(draws.remaining(), 0u);
    }
}

// In a shaft one cell wide: the lower sand sinks into the water, which rises into
// the sand's old cell with the moved flag; the upper sand's turn then finds moved
// water below and makes no draw for its resistance.
TEST_F(MovementTest, DisplacedParticleIsNotDisplacedAgainInTheSameStep)
{
    field_fill(99, 99, 99, 102, ELEMENT_WALL);
    field_fill(101, 99, 101, 102, ELEMENT_WALL);
    sandbox_particle_init(100, 102, element_wall_ptr);
    sandbox_particle_init(100, 101, element_water_ptr);
    sandbox_particle_init(100, 100, element_sand_ptr);
    sandbox_particle_init(100, 99, element_sand_ptr);
    step_run(step_draws({
        {101, {REST}},
        {100, {NO_REST, WATER_YIELDS, STRAIGHT}},
        {99, {NO_REST, LEFT_FIRST, SLIDE}},
    }));
    EXPECT_EQ(sandbox_particle_get(100, 99), ELEMENT_SAND);
    EXPECT_EQ(sandbox_particle_get(100, 100), ELEMENT_WATER);
    EXPECT_EQ(sandbox_particle_get(100, 101), ELEMENT_SAND);
}

// ---- Open edges

struct exit_case {
    const char *what;
    std::uint32_t element;
    std::int32_t x, y;
    std::vector<std::uint32_t> draws;
    std::int32_t exit_x, exit_y;
};

TEST_F(MovementTest, ParticlesLeaveThroughOpenEdgesAndVanishAtTheNextBorderReset)
{
    const exit_case cases[] = {
        {"sand falls out of the bottom", ELEMENT_SAND, 50, 239, {NO_REST, YIELD_ANY, STRAIGHT}, 50, 240},
        {"steam rises out of the top", ELEMENT_STEAM, 50, 0, join(QUIET_TRANSFORM, {NO_REST, YIELD_ANY, STRAIGHT}),
         50, -1},
        {"fire rises out of the top", ELEMENT_FIRE, 50, 0, join(QUIET_TRANSFORM, {NO_REST, YIELD_ANY, STRAIGHT}), 50,
         -1},
        {"sand falls out of the left side", ELEMENT_SAND, 0, 100,
         {NO_REST, YIELD_ANY, NOT_STRAIGHT, LEFT_FIRST, YIELD_ANY}, -1, 101},
        {"steam rises out of the right side", ELEMENT_STEAM, 319, 50,
         join(QUIET_TRANSFORM, {NO_REST, YIELD_ANY, NOT_STRAIGHT, RIGHT_FIRST, YIELD_ANY}), 320, 49},
    };
    for (const exit_case &c : cases) {
        SCOPED_TRACE(c.what);
        field_reset();
        sandbox_particle_set(c.x, c.y, c.element);
        sandbox_sectors_update();
        EXPECT_EQ(sandbox_particles_count(), 1);
        step_run(step_draws({{c.y, c.draws}}));
        EXPECT_EQ(sandbox_particles_count(), 0);
        EXPECT_EQ(particle_element_index(sandbox_particle_get(c.exit_x, c.exit_y)), c.element);
        step_run(step_draws({}));
        EXPECT_EQ(sandbox_particle_get(c.exit_x, c.exit_y), ELEMENT_NOTHING);
        EXPECT_EQ(sandbox_particles_count(), 0);
    }
}

// ---- Sectors and the sweep

// Steam in the top row of one sector rises into the still, untouched sector above.
// Its swap marks that sector, so the next row's walk visits it: the steam cannot
// move again there, but it transforms, condensing into water on its first examination.
TEST_F(MovementTest, RisingParticleEnteringAStillSectorIsVisitedThere)
{
    sandbox_particle_set(100, 96, ELEMENT_STEAM);
    sandbox_sectors_update();
    const sandbox_sector &above = sandbox_sectors[5 * SECTOR_COLUMNS + 6];
    ASSERT_TRUE(above.still_flag);
    ASSERT_FALSE(above.changed_flag);
    step_run(step_draws({
        {96, join(QUIET_TRANSFORM, {NO_REST, YIELD_ANY, STRAIGHT})},
        {95, transform_draws(NORMAL, NO_EXCHANGE, {just_below(prob_cons(1, 4000)), FAIL, FAIL, FAIL})},
    }));
    EXPECT_EQ(sandbox_particle_get(100, 95), ELEMENT_WATER);
    EXPECT_EQ(field_count(ELEMENT_WATER), 1);
    EXPECT_EQ(field_count(ELEMENT_STEAM), 0);
}

// Fire under water burns out on its first examination (the cell below, in the
// orthogonal table's first order). The rest of its examinations use nothing's empty
// row. Its movement turn still comes, since the fire was mobile when the turn began,
// and the nothing it left rises: the water drops into the burnt-out cell.
TEST_F(MovementTest, FireThatBurnsOutInItsTurnStillMovesAsNothing)
{
    sandbox_particle_set(100, 100, ELEMENT_FIRE);
    sandbox_particle_set(100, 99, ELEMENT_WATER);
    const std::uint32_t burns_out = just_below(prob_cons(1, 100));
    ScriptedDraws draws{NORMAL, 0, 0, 0, 0, burns_out, FAIL, FAIL, FAIL, NO_REST, WATER_YIELDS, STRAIGHT};
    neighbourhood_update(100, 100);
    EXPECT_EQ(draws.remaining(), 0u);
    EXPECT_EQ(sandbox_particle_get(100, 100), ELEMENT_WATER | MOVED);
    EXPECT_EQ(sandbox_particle_get(100, 99), ELEMENT_NOTHING | TRANSFORMED | MOVED);
    EXPECT_EQ(sandbox_particle_get(100, 101), ELEMENT_NOTHING | TRANSFORMED);
}

}  // namespace
