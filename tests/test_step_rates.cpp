// test_step_rates.cpp: the chances of the simulation step, measured over many seeded trials.
#include "support.h"

#include <cmath>
#include <cstdint>

#include "random.h"

namespace {

// A fixed number of trials on a seeded source; the tolerance is five standard
// deviations of the binomial count, so a correct chance passes whatever the seed,
// and a chance off by a few per cent of itself does not.
void expect_rate(const char *what, std::int64_t count, std::int64_t trials, double chance)
{
    const double expected = static_cast<double>(trials) * chance;
    // For 200000 trials at 1 in 13 the expected count is about 15385 and the standard deviation
    // about 119, so the count may be off by about 596, just under 4 per cent.
    const double tolerance = 5.0 * std::sqrt(static_cast<double>(trials) * chance * (1.0 - chance));
    EXPECT_NEAR(static_cast<double>(count), expected, tolerance) << what << ": " << count << " of " << trials;
}

// Adds nothing to FieldTest; it gives these tests a suite name of their own.
class StepRatesTest : public FieldTest {};

TEST_F(StepRatesTest, LoneSandRestsOneIn13AndOtherwiseFallsStraightSevenIn8)
{
    sandbox_particle_set(100, 100, ELEMENT_SAND);
    constexpr std::int64_t trials = 200000;
    std::int64_t rests = 0, straight = 0, left = 0, right = 0;
    for (std::int64_t i = 0; i < trials; ++i) {
        // The sand is placed once and the same cell is asked every time, so the trials are alike
        // only as long as asking for a target leaves the field as it was.
        const vect target = pull_get(100, 100);
        rests += target.x == 100 && target.y == 100;
        straight += target.x == 100 && target.y == 101;
        left += target.x == 99 && target.y == 101;
        right += target.x == 101 && target.y == 101;
    }
    // The four outcomes exclude one another, so the sum falls short if even one target lies
    // elsewhere. The test then stops before it compares any rates.
    ASSERT_EQ(rests + straight + left + right, trials);
    expect_rate("rest", rests, trials, 1.0 / 13);
    // Measured against the moves alone, so this chance is checked apart from the chance of
    // resting.
    expect_rate("straight, of the moves", straight, trials - rests, 7.0 / 8);
    // A move happens 12 times in 13 and goes diagonally 1 time in 8, half of those to each side:
    // 12/13/16, or about 11538 of 200000.
    expect_rate("down-left", left, trials, 12.0 / 13 / 16);
    expect_rate("down-right", right, trials, 12.0 / 13 / 16);
}

TEST_F(StepRatesTest, WaterOnAWallFloorRestsOrSlidesToEitherSide)
{
    // Three wall cells block the cell below the water and both lower diagonals, which leaves only
    // sideways targets.
    field_fill(99, 101, 101, 101, ELEMENT_WALL);
    sandbox_particle_set(100, 100, ELEMENT_WATER);
    constexpr std::int64_t trials = 200000;
    std::int64_t rests = 0, left = 0, right = 0;
    for (std::int64_t i = 0; i < trials; ++i) {
        const vect target = pull_get(100, 100);
        ASSERT_EQ(target.y, 100);
        rests += target.x == 100;
        left += target.x == 99;
        right += target.x == 101;
    }
    // Water stays put in two ways: it rests at once (1 in 13), or it gets past that and then does
    // not slide (9 in 10 of the other 12 in 13). Together that is about 0.908, and the two slides
    // of about 0.046 each make up the rest.
    expect_rate("rest", rests, trials, 1.0 / 13 + 12.0 / 13 * 9.0 / 10);
    expect_rate("slide left", left, trials, 12.0 / 13 / 10 / 2);
    expect_rate("slide right", right, trials, 12.0 / 13 / 10 / 2);
}

struct yield_case {
    const char *what;
    particle mover, target;
    // Direction of the move: +1 for the movers that sink, -1 for the steam that rises.
    std::int32_t sign;
    double chance;
};

TEST_F(StepRatesTest, WaterYieldsOneIn4AndOilOneIn8)
{
    constexpr yield_case cases[] = {
        {"sand into water", ELEMENT_SAND, ELEMENT_WATER, +1, 1.0 / 4},
        {"sand into salt water", ELEMENT_SAND, ELEMENT_SALT_WATER, +1, 1.0 / 4},
        {"steam rising into water", ELEMENT_STEAM, ELEMENT_WATER, -1, 1.0 / 4},
        {"sand into oil", ELEMENT_SAND, ELEMENT_OIL, +1, 1.0 / 8},
        {"water into oil", ELEMENT_WATER, ELEMENT_OIL, +1, 1.0 / 8},
    };
    constexpr std::int64_t trials = 400000;
    for (const yield_case &c : cases) {
        std::int64_t yields = 0;
        for (std::int64_t i = 0; i < trials; ++i) {
            // Works on bare element values, without placing anything in the field; the result is
            // summed, so each yield has to count as 1.
            yields += particle_swap_test(c.mover, c.target, c.sign);
        }
        expect_rate(c.what, yields, trials, c.chance);
    }
}

struct examination_case {
    const char *what;
    std::uint32_t element, neighbour;
    double chance;
    // Set per case because rare rules need more trials: 4000000 at 1 in 4000 give 1000 firings
    // with a tolerance of about 158, while 400000 would give 100 with a tolerance of about 50.
    std::int64_t trials;
};

// One examination after another on a fresh pair of cells; a firing rewrites the
// examining cell, which tells it apart from a failed test.
TEST_F(StepRatesTest, EachRuleFiresAtItsChancePerExamination)
{
    constexpr examination_case cases[] = {
        {"steam condensing next to nothing", ELEMENT_STEAM, ELEMENT_NOTHING, 1.0 / 4000, 4000000},
        {"steam condensing next to wall", ELEMENT_STEAM, ELEMENT_WALL, 1.0 / 4000, 4000000},
        {"fire burning out next to nothing", ELEMENT_FIRE, ELEMENT_NOTHING, 1.0 / 100, 400000},
        {"fire quenched by water", ELEMENT_FIRE, ELEMENT_WATER, 9.0 / 10, 400000},
        {"fire igniting oil", ELEMENT_FIRE, ELEMENT_OIL, 3.0 / 4, 400000},
        {"plant growing into water", ELEMENT_PLANT, ELEMENT_WATER, 1.0 / 5, 400000},
        {"salt dissolving in water", ELEMENT_SALT, ELEMENT_WATER, 1.0 / 250, 400000},
        {"salt water passing its salt on", ELEMENT_SALT_WATER, ELEMENT_WATER, 1.0 / 25, 400000},
    };
    for (const examination_case &c : cases) {
        std::int64_t firings = 0;
        for (std::int64_t i = 0; i < c.trials; ++i) {
            // Both cells are set again for each trial, since a firing leaves new elements and
            // flags in them.
            sandbox_particle_set(100, 100, c.element);
            sandbox_particle_set(101, 100, c.neighbour);
            particles_transform(100, 100, 101, 100);
            // The whole cell is compared, flags included. Plant growing into water stays plant and
            // fire igniting oil stays fire, so only the transformed flag shows that they fired.
            firings += sandbox_particle_get(100, 100) != c.element;
        }
        expect_rate(c.what, firings, c.trials, c.chance);
    }
}

TEST_F(StepRatesTest, FireBoilingSaltWaterLeavesTheSaltOnEitherSideAlike)
{
    constexpr std::int64_t trials = 400000;
    std::int64_t firings = 0, salt_in_place = 0;
    for (std::int64_t i = 0; i < trials; ++i) {
        sandbox_particle_set(100, 100, ELEMENT_FIRE);
        sandbox_particle_set(101, 100, ELEMENT_SALT_WATER);
        particles_transform(100, 100, 101, 100);
        // The flags are stripped here because the cell is compared with plain elements; a firing
        // leaves salt or steam in it, never fire.
        const std::uint32_t cell = particle_element_index(sandbox_particle_get(100, 100));
        firings += cell != ELEMENT_FIRE;
        salt_in_place += cell == ELEMENT_SALT;
    }
    expect_rate("boiling", firings, trials, 9.0 / 10);
    // Taken over the firings, not the trials: of about 360000 boilings, 180000 should leave the
    // salt here, give or take 1500.
    expect_rate("salt left in the fire's cell", salt_in_place, firings, 1.0 / 2);
}

}  // namespace
