// test_transform.cpp: element transformations, draw by draw: the rules, their flags, the neighbour order.
#include "support.h"

#include <array>
#include <cstdint>
#include <utility>
#include <vector>

#include "random.h"
#include "step_draws.h"

namespace {

// Every test starts from the neighbour orders of program start (FieldTest), and
// field_reset puts them back between the cases of one test.

// The highest draw on which each rule that these tests fire by name fires, and the
// lowest on which steam does not condense.
constexpr std::uint32_t OIL_IGNITES = just_below(prob_cons(3, 4));
constexpr std::uint32_t WATER_QUENCHES = just_below(prob_cons(9, 10));
constexpr std::uint32_t FIRE_BURNS_OUT = just_below(prob_cons(1, 100));
constexpr std::uint32_t STEAM_CONDENSES = just_below(prob_cons(1, 4000)), STEAM_STAYS = prob_cons(1, 4000);

// Neighbours of the orthogonal table in its first order: below, right, above, left.
constexpr std::array<std::pair<int, int>, 4> ORTHOGONAL = {{{0, 1}, {1, 0}, {0, -1}, {-1, 0}}};

// Runs one call on exactly these draws.
void transform_run(std::int32_t x, std::int32_t y, const std::vector<std::uint32_t> &draws)
{
    random_script_set(draws.data(), draws.size());
    neighbourhood_transform(x, y);
    EXPECT_EQ(random_script_remaining(), 0u) << "scripted draws left unused by the call";
    random_script_clear();
}

class TransformTest : public FieldTest {};

// ---- One examination

TEST_F(TransformTest, FireIgnitesPlantWithoutADraw)
{
    sandbox_particle_set(100, 100, ELEMENT_FIRE);
    sandbox_particle_set(101, 100, ELEMENT_PLANT);
    ScriptedDraws none{};
    particles_transform(100, 100, 101, 100);
    EXPECT_EQ(sandbox_particle_get(100, 100), ELEMENT_FIRE | TRANSFORMED);
    EXPECT_EQ(sandbox_particle_get(101, 100), ELEMENT_FIRE | TRANSFORMED);
}

struct rule_case {
    std::uint32_t element, neighbour;
    prob probability;
    std::uint32_t particle_result, neighbour_result;
};

// Each rule fires on the highest draw below its probability, rewriting both cells
// with the transformed flag, and on its probability itself changes nothing.
TEST_F(TransformTest, RuleFiresOnlyOnADrawBelowItsProbability)
{
    constexpr rule_case cases[] = {
        {ELEMENT_SALT, ELEMENT_WATER, 0x83126e, ELEMENT_SALT_WATER, ELEMENT_SALT_WATER},
        {ELEMENT_SALT_WATER, ELEMENT_WATER, 0x51eb851, ELEMENT_WATER, ELEMENT_SALT_WATER},
        {ELEMENT_PLANT, ELEMENT_WATER, 0x19999999, ELEMENT_PLANT, ELEMENT_PLANT},
        {ELEMENT_FIRE, ELEMENT_NOTHING, 0x147ae14, ELEMENT_NOTHING, ELEMENT_NOTHING},
        {ELEMENT_FIRE, ELEMENT_WALL, 0x147ae14, ELEMENT_NOTHING, ELEMENT_WALL},
        {ELEMENT_FIRE, ELEMENT_SAND, 0x147ae14, ELEMENT_NOTHING, ELEMENT_SAND},
        {ELEMENT_FIRE, ELEMENT_SALT, 0x147ae14, ELEMENT_NOTHING, ELEMENT_SALT},
        {ELEMENT_FIRE, ELEMENT_STEAM, 0x147ae14, ELEMENT_NOTHING, ELEMENT_STEAM},
        {ELEMENT_FIRE, ELEMENT_FIRE, 0x147ae14, ELEMENT_NOTHING, ELEMENT_FIRE},
        {ELEMENT_FIRE, ELEMENT_WATER, 0x73333332, ELEMENT_NOTHING, ELEMENT_STEAM},
        {ELEMENT_FIRE, ELEMENT_OIL, 0x5fffffff, ELEMENT_FIRE, ELEMENT_FIRE},
    };
    for (const rule_case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.element << " examining " << c.neighbour);
        field_reset();
        sandbox_particle_set(100, 100, c.element);
        sandbox_particle_set(101, 100, c.neighbour);
        {
            ScriptedDraws draws{c.probability};
            particles_transform(100, 100, 101, 100);
            EXPECT_EQ(draws.remaining(), 0u);
            EXPECT_EQ(sandbox_particle_get(100, 100), c.element);
            EXPECT_EQ(sandbox_particle_get(101, 100), c.neighbour);
        }
        ScriptedDraws draws{c.probability - 1};
        particles_transform(100, 100, 101, 100);
        EXPECT_EQ(draws.remaining(), 0u);
        EXPECT_EQ(sandbox_particle_get(100, 100), c.particle_result | TRANSFORMED);
        EXPECT_EQ(sandbox_particle_get(101, 100), c.neighbour_result | TRANSFORMED);
    }
}

// An entry without a rule has probability 0: its draw is made and never passes.
TEST_F(TransformTest, PairWithoutARuleDrawsOnceAndChangesNothing)
{
    constexpr std::pair<std::uint32_t, std::uint32_t> pairs[] = {
        {ELEMENT_SAND, ELEMENT_FIRE},  {ELEMENT_WATER, ELEMENT_FIRE},     {ELEMENT_OIL, ELEMENT_FIRE},
        {ELEMENT_WALL, ELEMENT_STEAM}, {ELEMENT_NOTHING, ELEMENT_PLANT},  {ELEMENT_SALT, ELEMENT_SALT},
        {ELEMENT_PLANT, ELEMENT_FIRE}, {ELEMENT_SALT_WATER, ELEMENT_OIL}, {ELEMENT_SALT, ELEMENT_SALT_WATER},
    };
    for (const auto &[element, neighbour] : pairs) {
        SCOPED_TRACE(testing::Message() << element << " examining " << neighbour);
        sandbox_particle_set(100, 100, element);
        sandbox_particle_set(101, 100, neighbour);
        ScriptedDraws draws{0};
        particles_transform(100, 100, 101, 100);
        EXPECT_EQ(draws.remaining(), 0u);
        EXPECT_EQ(sandbox_particle_get(100, 100), element);
        EXPECT_EQ(sandbox_particle_get(101, 100), neighbour);
    }
}

struct coin_case {
    const char *what;
    std::uint32_t element;
    prob probability;
    std::uint32_t coin;
    std::uint32_t particle_result, neighbour_result;
};

// A random-order rule draws its coin only when it fires; a true coin exchanges the results.
TEST_F(TransformTest, RandomOrderRulesTossTheirCoinOnFiring)
{
    const coin_case cases[] = {
        {"salt water separating, coin false", ELEMENT_SALT_WATER, 0x53e2, 0, ELEMENT_SALT, ELEMENT_WATER},
        {"salt water separating, coin true", ELEMENT_SALT_WATER, 0x53e2, 1, ELEMENT_WATER, ELEMENT_SALT},
        {"fire boiling salt water, coin false", ELEMENT_FIRE, 0x73333332, 0x7ffffffe, ELEMENT_SALT, ELEMENT_STEAM},
        {"fire boiling salt water, coin true", ELEMENT_FIRE, 0x73333332, 0x7fffffff, ELEMENT_STEAM, ELEMENT_SALT},
    };
    for (const coin_case &c : cases) {
        SCOPED_TRACE(c.what);
        sandbox_particle_set(100, 100, c.element);
        sandbox_particle_set(101, 100, ELEMENT_SALT_WATER);
        {
            ScriptedDraws no_firing{c.probability};
            particles_transform(100, 100, 101, 100);
            EXPECT_EQ(no_firing.remaining(), 0u);
            EXPECT_EQ(sandbox_particle_get(100, 100), c.element);
            EXPECT_EQ(sandbox_particle_get(101, 100), ELEMENT_SALT_WATER);
        }
        ScriptedDraws firing{c.probability - 1, c.coin};
        particles_transform(100, 100, 101, 100);
        EXPECT_EQ(firing.remaining(), 0u);
        EXPECT_EQ(sandbox_particle_get(100, 100), c.particle_result | TRANSFORMED);
        EXPECT_EQ(sandbox_particle_get(101, 100), c.neighbour_result | TRANSFORMED);
    }
}

TEST_F(TransformTest, SteamCondensesNextToAnythingAndTheNeighbourKeepsItsElement)
{
    for (std::uint32_t neighbour = 0; neighbour < ELEMENTS_MAX; ++neighbour) {
        SCOPED_TRACE(neighbour);
        sandbox_particle_set(100, 100, ELEMENT_STEAM);
        sandbox_particle_set(101, 100, neighbour);
        {
            ScriptedDraws no_firing{STEAM_STAYS};
            particles_transform(100, 100, 101, 100);
            EXPECT_EQ(sandbox_particle_get(100, 100), ELEMENT_STEAM);
            EXPECT_EQ(sandbox_particle_get(101, 100), neighbour);
        }
        ScriptedDraws firing{STEAM_CONDENSES};
        particles_transform(100, 100, 101, 100);
        EXPECT_EQ(sandbox_particle_get(100, 100), ELEMENT_WATER | TRANSFORMED);
        EXPECT_EQ(sandbox_particle_get(101, 100), neighbour | TRANSFORMED);
    }
}

struct flag_case {
    const char *what;
    particle cell, neighbour;
    std::vector<std::uint32_t> draws;
    particle cell_after, neighbour_after;
};

// A rewritten cell keeps its own moved flag, so a particle that moved before it
// transformed still cannot move again in this step; the transformed flag is set
// whatever it was.
TEST_F(TransformTest, EachRewrittenCellKeepsItsOwnMovedFlag)
{
    const flag_case cases[] = {
        {"moved fire ignites plant", ELEMENT_FIRE | MOVED, ELEMENT_PLANT, {}, ELEMENT_FIRE | MOVED | TRANSFORMED,
         ELEMENT_FIRE | TRANSFORMED},
        {"fire ignites a plant marked moved", ELEMENT_FIRE, ELEMENT_PLANT | MOVED, {}, ELEMENT_FIRE | TRANSFORMED,
         ELEMENT_FIRE | MOVED | TRANSFORMED},
        {"already transformed cells", ELEMENT_FIRE | MOVED | TRANSFORMED, ELEMENT_PLANT | TRANSFORMED, {},
         ELEMENT_FIRE | MOVED | TRANSFORMED, ELEMENT_FIRE | TRANSFORMED},
        {"moved salt dissolves in moved water", ELEMENT_SALT | MOVED, ELEMENT_WATER | MOVED, {0},
         ELEMENT_SALT_WATER | MOVED | TRANSFORMED, ELEMENT_SALT_WATER | MOVED | TRANSFORMED},
        {"moved fire burns out", ELEMENT_FIRE | MOVED, ELEMENT_NOTHING, {0}, ELEMENT_NOTHING | MOVED | TRANSFORMED,
         ELEMENT_NOTHING | TRANSFORMED},
    };
    for (const flag_case &c : cases) {
        SCOPED_TRACE(c.what);
        sandbox_particle_set(100, 100, c.cell);
        sandbox_particle_set(100, 101, c.neighbour);
        random_script_set(c.draws.data(), c.draws.size());
        particles_transform(100, 100, 100, 101);
        EXPECT_EQ(random_script_remaining(), 0u);
        random_script_clear();
        EXPECT_EQ(sandbox_particle_get(100, 100), c.cell_after);
        EXPECT_EQ(sandbox_particle_get(100, 101), c.neighbour_after);
    }
}

TEST_F(TransformTest, FiringMarksBothSectorsAndAFailedTestMarksNone)
{
    // The fire in the last column of sector column 0, the plant in the first of column 1.
    sandbox_particle_set(15, 100, ELEMENT_FIRE);
    sandbox_particle_set(16, 100, ELEMENT_PLANT);
    sandbox_sectors_update();
    const sandbox_sector &fire_sector = sandbox_sectors[6 * SECTOR_COLUMNS + 0];
    const sandbox_sector &plant_sector = sandbox_sectors[6 * SECTOR_COLUMNS + 1];
    {
        ScriptedDraws fails{FAIL};
        particles_transform(15, 100, 15, 101);
    }
    EXPECT_FALSE(fire_sector.changed_flag);
    ScriptedDraws none{};
    particles_transform(15, 100, 16, 100);
    EXPECT_TRUE(fire_sector.changed_flag);
    EXPECT_TRUE(plant_sector.changed_flag);
}

// A border cell is examined and rewritten like any other; the next border reset erases it.
TEST_F(TransformTest, BorderNeighbourIsRewrittenUntilTheNextBorderReset)
{
    sandbox_particle_set(319, 100, ELEMENT_FIRE);
    sandbox_particle_set(320, 100, ELEMENT_OIL);
    {
        ScriptedDraws ignites{0};
        particles_transform(319, 100, 320, 100);
    }
    EXPECT_EQ(sandbox_particle_get(319, 100), ELEMENT_FIRE | TRANSFORMED);
    EXPECT_EQ(sandbox_particle_get(320, 100), ELEMENT_FIRE | TRANSFORMED);
    sandbox_edges_clear();
    EXPECT_EQ(sandbox_particle_get(320, 100), ELEMENT_NOTHING);
}

// ---- One transformation step

TEST_F(TransformTest, FireIgnitesOilOnTwoExaminedCellsInOneCall)
{
    sandbox_particle_set(100, 101, ELEMENT_OIL);
    sandbox_particle_set(100, 99, ELEMENT_OIL);
    sandbox_particle_set(100, 100, ELEMENT_FIRE);
    // Below, right, above, left: both oils ignite on the highest draw below 3 in 4.
    transform_run(100, 100, transform_draws(NORMAL, NO_EXCHANGE, {OIL_IGNITES, FAIL, OIL_IGNITES, FAIL}));
    EXPECT_EQ(sandbox_particle_get(100, 100), ELEMENT_FIRE | TRANSFORMED);
    EXPECT_EQ(sandbox_particle_get(100, 101), ELEMENT_FIRE | TRANSFORMED);
    EXPECT_EQ(sandbox_particle_get(100, 99), ELEMENT_FIRE | TRANSFORMED);
    EXPECT_EQ(sandbox_particle_get(101, 100), ELEMENT_NOTHING);
    EXPECT_EQ(sandbox_particle_get(99, 100), ELEMENT_NOTHING);
}

// Quenched by the water below, the fire is nothing for the rest of the call:
// nothing has no rules, so the oil, the plant and the second water stay as they are,
// though each examination still draws.
TEST_F(TransformTest, QuenchedFireChangesNothingInTheRestOfTheCall)
{
    sandbox_particle_set(100, 101, ELEMENT_WATER);
    sandbox_particle_set(101, 100, ELEMENT_OIL);
    sandbox_particle_set(100, 99, ELEMENT_PLANT);
    sandbox_particle_set(99, 100, ELEMENT_WATER);
    sandbox_particle_set(100, 100, ELEMENT_FIRE);
    transform_run(100, 100, transform_draws(NORMAL, NO_EXCHANGE, {WATER_QUENCHES, 0, 0, 0}));
    EXPECT_EQ(sandbox_particle_get(100, 100), ELEMENT_NOTHING | TRANSFORMED);
    EXPECT_EQ(sandbox_particle_get(100, 101), ELEMENT_STEAM | TRANSFORMED);
    EXPECT_EQ(sandbox_particle_get(101, 100), ELEMENT_OIL);
    EXPECT_EQ(sandbox_particle_get(100, 99), ELEMENT_PLANT);
    EXPECT_EQ(sandbox_particle_get(99, 100), ELEMENT_WATER);
}

struct draw_count_case {
    const char *what;
    std::uint32_t centre;
    std::array<std::uint32_t, 4> neighbours;  // below, right, above, left
    std::vector<std::uint32_t> examinations;
    std::uint32_t centre_after;
};

// One draw for the table, four for the exchanges, one per examination that is not
// certain and one per firing of a random-order rule.
TEST_F(TransformTest, DrawsPerCall)
{
    const draw_count_case cases[] = {
        {"fire among plants: every examination certain", ELEMENT_FIRE,
         {ELEMENT_PLANT, ELEMENT_PLANT, ELEMENT_PLANT, ELEMENT_PLANT}, {}, ELEMENT_FIRE | TRANSFORMED},
        {"fire among nothing: one draw each", ELEMENT_FIRE,
         {ELEMENT_NOTHING, ELEMENT_NOTHING, ELEMENT_NOTHING, ELEMENT_NOTHING}, {FAIL, FAIL, FAIL, FAIL},
         ELEMENT_FIRE},
        {"fire between plants and nothing", ELEMENT_FIRE,
         {ELEMENT_PLANT, ELEMENT_NOTHING, ELEMENT_PLANT, ELEMENT_NOTHING}, {FAIL, FAIL}, ELEMENT_FIRE | TRANSFORMED},
        {"fire boiling salt water draws its coin, then examines as salt", ELEMENT_FIRE,
         {ELEMENT_SALT_WATER, ELEMENT_NOTHING, ELEMENT_NOTHING, ELEMENT_NOTHING}, {0, 0, 0, 0, 0},
         ELEMENT_SALT | TRANSFORMED},
        {"salt water pairs that do not fire draw no coin", ELEMENT_SALT_WATER,
         {ELEMENT_SALT_WATER, ELEMENT_SALT_WATER, ELEMENT_SALT_WATER, ELEMENT_SALT_WATER}, {FAIL, FAIL, FAIL, FAIL},
         ELEMENT_SALT_WATER},
        {"salt among walls: one draw each, no rule", ELEMENT_SALT,
         {ELEMENT_WALL, ELEMENT_WALL, ELEMENT_WALL, ELEMENT_WALL}, {0, 0, 0, 0}, ELEMENT_SALT},
    };
    for (const draw_count_case &c : cases) {
        SCOPED_TRACE(c.what);
        field_reset();
        for (int k = 0; k < 4; ++k) {
            sandbox_particle_set(100 + ORTHOGONAL[k].first, 100 + ORTHOGONAL[k].second, c.neighbours[k]);
        }
        sandbox_particle_set(100, 100, c.centre);
        std::vector<std::uint32_t> draws = transform_draws(NORMAL, NO_EXCHANGE, {});
        draws.insert(draws.end(), c.examinations.begin(), c.examinations.end());
        transform_run(100, 100, draws);
        EXPECT_EQ(sandbox_particle_get(100, 100), c.centre_after);
    }
}

// Fire with oil on all eight neighbours: the call ignites only its k-th examination,
// so the one oil that turns into fire shows the k-th direction.
std::pair<int, int> examined_direction(std::uint32_t table, std::array<std::uint32_t, 4> exchanges, int k)
{
    field_fill(99, 99, 101, 101, ELEMENT_OIL);
    sandbox_particle_set(100, 100, ELEMENT_FIRE);
    std::vector<std::uint32_t> draws = transform_draws(table, exchanges, {});
    for (int i = 0; i < 4; ++i) {
        draws.push_back(i == k ? 0 : FAIL);
    }
    transform_run(100, 100, draws);
    std::vector<std::pair<int, int>> ignited;
    for (int dy = -1; dy <= 1; ++dy) {
        for (int dx = -1; dx <= 1; ++dx) {
            if ((dx != 0 || dy != 0) && sandbox_particle_get(100 + dx, 100 + dy) != ELEMENT_OIL) {
                ignited.push_back({dx, dy});
            }
        }
    }
    EXPECT_EQ(ignited.size(), 1u);
    return ignited.empty() ? std::pair<int, int>{0, 0} : ignited.front();
}

// The order one table stands in after a call that makes these exchanges: three
// further calls that exchange nothing show its second, third and fourth entries.
std::vector<std::pair<int, int>> examination_order(std::uint32_t table, std::array<std::uint32_t, 4> exchanges)
{
    std::vector<std::pair<int, int>> order = {examined_direction(table, exchanges, 0)};
    for (int k = 1; k < 4; ++k) {
        order.push_back(examined_direction(table, NO_EXCHANGE, k));
    }
    return order;
}

// Only the two lowest bits of an exchange draw count.
TEST_F(TransformTest, DirectionTablesKeepTheirOrderFromCallToCall)
{
    using order = std::vector<std::pair<int, int>>;
    const order below_right_above_left = {{0, 1}, {1, 0}, {0, -1}, {-1, 0}};
    const order exchanged = {{-1, 0}, {0, -1}, {1, 0}, {0, 1}};
    const order diagonal_first_order = {{1, 1}, {1, -1}, {-1, -1}, {-1, 1}};
    // Entries 1 and 2, then entries 0 and 3.
    EXPECT_EQ(examination_order(NORMAL, {0x7ffffff5, 0x12, 0x4, 0x7fffffff}), exchanged);
    EXPECT_EQ(examination_order(DIAGONAL, NO_EXCHANGE), diagonal_first_order);
    EXPECT_EQ(examination_order(NORMAL, NO_EXCHANGE), exchanged);
    // Undone in reverse: entries 0 and 3, then 1 and 2.
    EXPECT_EQ(examination_order(NORMAL, {0, 3, 1, 2}), below_right_above_left);
    // The diagonal table exchanges its own entries 0 and 1, then undoes it.
    EXPECT_EQ(examination_order(DIAGONAL, {0, 1, 2, 2}), order({{1, -1}, {1, 1}, {-1, -1}, {-1, 1}}));
    EXPECT_EQ(examination_order(DIAGONAL, {1, 0, 3, 3}), diagonal_first_order);
    EXPECT_EQ(examination_order(NORMAL, NO_EXCHANGE), below_right_above_left);
}

// The reset puts both tables back in their start-up order, whatever exchanges came before.
TEST_F(TransformTest, NeighbourOrdersResetRestoresTheStartUpOrder)
{
    using order = std::vector<std::pair<int, int>>;
    examined_direction(NORMAL, {1, 2, 0, 3}, 0);
    examined_direction(DIAGONAL, {0, 1, 2, 3}, 0);
    ASSERT_NE(examination_order(NORMAL, NO_EXCHANGE), order({{0, 1}, {1, 0}, {0, -1}, {-1, 0}}));
    sandbox_neighbour_orders_reset();
    EXPECT_EQ(examination_order(NORMAL, NO_EXCHANGE), order({{0, 1}, {1, 0}, {0, -1}, {-1, 0}}));
    EXPECT_EQ(examination_order(DIAGONAL, NO_EXCHANGE), order({{1, 1}, {1, -1}, {-1, -1}, {-1, 1}}));
}

// ---- The gate in a cell's turn

TEST_F(TransformTest, InertElementsNeverStartATransformation)
{
    ScriptedDraws none{};
    for (const std::uint32_t element : {ELEMENT_NOTHING, ELEMENT_WALL, ELEMENT_SAND, ELEMENT_WATER, ELEMENT_OIL}) {
        SCOPED_TRACE(element);
        // Fire all around, and the moved flag so that the turn ends without a move.
        field_fill(99, 99, 101, 101, ELEMENT_FIRE);
        sandbox_particle_set(100, 100, element | MOVED);
        neighbourhood_update(100, 100);
        EXPECT_EQ(sandbox_particle_get(100, 100), element | MOVED);
        for (int dy = -1; dy <= 1; ++dy) {
            for (int dx = -1; dx <= 1; ++dx) {
                if (dx != 0 || dy != 0) {
                    EXPECT_EQ(sandbox_particle_get(100 + dx, 100 + dy), ELEMENT_FIRE);
                }
            }
        }
    }
}

// The plant that grew into the water carries the transformed flag: its own turn
// starts no rule though more water lies beside it, yet another particle's rule can
// still rewrite it.
TEST_F(TransformTest, TransformedFlagStopsASecondTransformationButNotARewrite)
{
    sandbox_particle_set(100, 100, ELEMENT_PLANT);
    sandbox_particle_set(101, 100, ELEMENT_WATER);
    sandbox_particle_set(102, 100, ELEMENT_WATER);
    {
        ScriptedDraws grows{0};
        particles_transform(100, 100, 101, 100);
    }
    ASSERT_EQ(sandbox_particle_get(101, 100), ELEMENT_PLANT | TRANSFORMED);
    {
        ScriptedDraws none{};
        neighbourhood_update(101, 100);
    }
    EXPECT_EQ(sandbox_particle_get(102, 100), ELEMENT_WATER);
    sandbox_particle_set(101, 101, ELEMENT_FIRE);
    ScriptedDraws none{};
    particles_transform(101, 101, 101, 100);
    EXPECT_EQ(sandbox_particle_get(101, 100), ELEMENT_FIRE | TRANSFORMED);
}

// A fire that examines a fire burns out and leaves the other fire flagged; that
// one's turn then brings only its move (here a rest), no transformation.
TEST_F(TransformTest, FireExaminingFireBurnsOutAndStopsTheOther)
{
    sandbox_particle_set(100, 100, ELEMENT_FIRE);
    sandbox_particle_set(101, 100, ELEMENT_FIRE);
    {
        ScriptedDraws burns_out{FIRE_BURNS_OUT};
        particles_transform(100, 100, 101, 100);
    }
    EXPECT_EQ(sandbox_particle_get(100, 100), ELEMENT_NOTHING | TRANSFORMED);
    EXPECT_EQ(sandbox_particle_get(101, 100), ELEMENT_FIRE | TRANSFORMED);
    ScriptedDraws rests{REST};
    neighbourhood_update(101, 100);
    EXPECT_EQ(rests.remaining(), 0u);
    EXPECT_EQ(sandbox_particle_get(101, 100), ELEMENT_FIRE | TRANSFORMED);
}

// The same within one step: the lower fire's turn comes first and burns it out
// against the fire above (its third examination); the upper fire's turn, later in
// the sweep, draws only for its move.
TEST_F(TransformTest, FireExaminingFireInOneStep)
{
    sandbox_particle_set(100, 101, ELEMENT_FIRE);
    sandbox_particle_set(100, 100, ELEMENT_FIRE);
    std::vector<std::uint32_t> lower = transform_draws(NORMAL, NO_EXCHANGE, {FAIL, FAIL, FIRE_BURNS_OUT, 0});
    lower.push_back(REST);  // the burnt-out cell still takes its movement turn
    step_run(step_draws({{101, lower}, {100, {REST}}}));
    EXPECT_EQ(sandbox_particle_get(100, 101), ELEMENT_NOTHING);
    EXPECT_EQ(sandbox_particle_get(100, 100), ELEMENT_FIRE);
}

}  // namespace
