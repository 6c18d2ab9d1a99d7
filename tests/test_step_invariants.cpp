// test_step_invariants.cpp: what holds after every step of long seeded runs: clean cells, true summaries, conservation.
#include "support.h"

#include <array>
#include <cstdint>

#include "particle-counter.h"
#include "random.h"

namespace {

constexpr int STEPS = 300;

std::uint32_t cell_element(std::int32_t x, std::int32_t y)
{
    return particle_element_index(sandbox_particle_get(x, y));
}

struct summary {
    bool uniform;
    bool still;
    std::uint32_t dominant;
};

// A block's summary worked out from its cells: only nothing and wall can neither
// transform nor move of their own accord, and a tie for the most cells goes to the
// higher element index.
summary block_summary(std::int32_t column, std::int32_t row)
{
    std::array<int, ELEMENTS_MAX> counts = {};
    const std::uint32_t first = cell_element(column * 16, row * 16);
    summary result = {true, true, 0};
    for (std::int32_t y = row * 16; y < row * 16 + 16; ++y) {
        for (std::int32_t x = column * 16; x < column * 16 + 16; ++x) {
            const std::uint32_t element = cell_element(x, y);
            ++counts[element];
            result.uniform = result.uniform && element == first;
            result.still = result.still && (element == ELEMENT_NOTHING || element == ELEMENT_WALL);
        }
    }
    int most = 0;
    for (const int count : counts) {
        most = count > most ? count : most;
    }
    for (std::uint32_t element = ELEMENTS_MAX; element-- > 0;) {
        if (counts[element] == most) {
            result.dominant = element;
            break;
        }
    }
    return result;
}

// Checks every cell and every sector; returns the number of faults so that a
// broken run stops early instead of reporting hundreds of steps.
int step_faults(int step)
{
    int faults = 0;
    int flagged = 0;
    int occupied = 0;
    for (std::int32_t y = 0; y < FIELD_HEIGHT; ++y) {
        for (std::int32_t x = 0; x < FIELD_WIDTH; ++x) {
            const particle p = sandbox_particle_get(x, y);
            flagged += (p & ~PARTICLE_INDEX_MASK) != 0;
            occupied += particle_element_index(p) != ELEMENT_NOTHING;
        }
    }
    EXPECT_EQ(flagged, 0) << "flagged cells after step " << step;
    faults += flagged != 0;
    for (std::int32_t row = 0; row < SECTOR_ROWS; ++row) {
        for (std::int32_t column = 0; column < SECTOR_COLUMNS; ++column) {
            const sandbox_sector &sector = sandbox_sectors[row * SECTOR_COLUMNS + column];
            const summary expected = block_summary(column, row);
            const bool ok = sector.x == column * 16 && sector.y == row * 16 && sector.width == 16 &&
                            sector.height == 16 && !sector.changed_flag &&
                            (sector.uniform_flag != 0) == expected.uniform &&
                            (sector.still_flag != 0) == expected.still &&
                            sector.dominant_element == &elements[expected.dominant];
            EXPECT_TRUE(ok) << "sector column " << column << " row " << row << " after step " << step
                            << ": uniform " << int(sector.uniform_flag) << " still " << int(sector.still_flag)
                            << " changed " << int(sector.changed_flag) << " dominant "
                            << (sector.dominant_element - elements) << ", expected uniform " << expected.uniform
                            << " still " << expected.still << " dominant " << expected.dominant;
            faults += !ok;
        }
    }
    EXPECT_EQ(sandbox_particles_count(), occupied) << "after step " << step;
    faults += sandbox_particles_count() != occupied;
    return faults;
}

std::uint32_t random_below(std::uint32_t bound)
{
    return random_draw() % bound;
}

class StepInvariantsTest : public FieldTest {};

// Every element in play: a scatter of all ten, a wall basin holding water, salt,
// oil and fire with plant at its rim, falling sand, a steam cloud, a salt water pool
// and whole blocks of wall and plant, with particles leaving at every edge.
TEST_F(StepInvariantsTest, EveryStepLeavesCleanCellsAndTrueSummaries)
{
    random_seed(20240611);
    for (std::int32_t y = 0; y < 120; ++y) {
        for (std::int32_t x = 0; x < 160; ++x) {
            if (random_below(2) != 0) {
                sandbox_particle_set(x, y, random_below(ELEMENTS_MAX));
            }
        }
    }
    field_fill(170, 200, 300, 200, ELEMENT_WALL);
    field_fill(170, 150, 170, 199, ELEMENT_WALL);
    field_fill(300, 150, 300, 199, ELEMENT_WALL);
    field_fill(171, 180, 299, 199, ELEMENT_WATER);
    field_fill(171, 170, 299, 179, ELEMENT_OIL);
    field_fill(200, 165, 260, 169, ELEMENT_FIRE);
    field_fill(171, 160, 190, 169, ELEMENT_SALT);
    field_fill(280, 150, 299, 169, ELEMENT_PLANT);
    field_fill(200, 0, 260, 20, ELEMENT_SAND);
    field_fill(300, 0, 319, 40, ELEMENT_WATER);
    field_fill(40, 180, 120, 220, ELEMENT_STEAM);
    field_fill(100, 225, 160, 239, ELEMENT_SALT_WATER);
    field_fill(0, 224, 15, 239, ELEMENT_WALL);
    field_fill(288, 224, 303, 239, ELEMENT_PLANT);
    for (std::uint32_t element = 0; element < ELEMENTS_MAX; ++element) {
        int count = 0;
        for (std::int32_t y = 0; y < FIELD_HEIGHT; ++y) {
            for (std::int32_t x = 0; x < FIELD_WIDTH; ++x) {
                count += cell_element(x, y) == element;
            }
        }
        ASSERT_GT(count, 0) << "element " << element << " missing from the scene";
    }
    for (int step = 1; step <= STEPS; ++step) {
        sandbox_update();
        if (step_faults(step) != 0) {
            break;
        }
    }
}

// Whatever the last step left in the border ring is gone before this step's sweep:
// of a ring full of flagged sand around an empty field, nothing is left.
TEST_F(StepInvariantsTest, TheStepEmptiesTheBorderRing)
{
    for (std::int32_t y = -1; y <= FIELD_HEIGHT; ++y) {
        for (std::int32_t x = -1; x <= FIELD_WIDTH; ++x) {
            if (x < 0 || y < 0 || x == FIELD_WIDTH || y == FIELD_HEIGHT) {
                *sandbox_cell_get(x, y) = ELEMENT_SAND | PARTICLE_MOVED_FLAG;
            }
        }
    }
    random_seed(5);
    sandbox_update();
    for (std::int32_t y = -1; y <= FIELD_HEIGHT; ++y) {
        for (std::int32_t x = -1; x <= FIELD_WIDTH; ++x) {
            ASSERT_EQ(sandbox_particle_get(x, y), particle{ELEMENT_NOTHING}) << x << ", " << y;
        }
    }
    EXPECT_EQ(step_faults(1), 0);
}

// A cell holding no element of the catalogue stops the step, whether it meets the
// check as the cell whose turn it is or as the cell that a mover tries to displace.
// The turn checks the bound on the cell's key, whose assertion says the index's
// condition beside its own; the examination checks the index itself.
class StepDeathTest : public FieldTest {};

TEST_F(StepDeathTest, ACellBeyondTheCatalogueStopsTheStep)
{
    struct bad_cell_case {
        const char *what;
        std::uint32_t mover;
        particle bad;
    };
    const bad_cell_case cases[] = {
        {"its own turn", ELEMENT_NOTHING, particle{ELEMENTS_MAX}},
        {"its own turn, with both flags", ELEMENT_NOTHING,
         particle{ELEMENTS_MAX} | PARTICLE_MOVED_FLAG | PARTICLE_TRANSFORMED_FLAG},
        {"displaced by rising steam", ELEMENT_STEAM, PARTICLE_INDEX_MASK},
    };
    for (const bad_cell_case &c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_DEATH(
            {
                sandbox_particle_set(100, 101, c.mover);
                sandbox_particle_set(100, 100, c.bad);
                random_seed(3);
                for (int step = 0; step < 100; ++step) {
                    sandbox_update();
                }
            },
            "sandbox[-a-z]*\\.cpp:[0-9]+: .*Assertion `.*index < ELEMENTS_MAX.*' failed");
    }
}

// Only swaps change cells when no active element is present, and a swap keeps both
// particles; the closed box keeps them all in.
TEST_F(StepInvariantsTest, ClosedBoxOfInactiveElementsKeepsEveryCount)
{
    constexpr std::int32_t left = 60, top = 40, right = 259, bottom = 199;
    constexpr std::uint32_t kinds[] = {ELEMENT_NOTHING, ELEMENT_SAND, ELEMENT_WATER, ELEMENT_OIL};
    // Heaviest on top, so that everything has somewhere to go.
    constexpr std::uint32_t bands[] = {ELEMENT_SAND, ELEMENT_WATER, ELEMENT_OIL, ELEMENT_NOTHING};
    random_seed(77);
    field_fill(left, top, right, top, ELEMENT_WALL);
    field_fill(left, bottom, right, bottom, ELEMENT_WALL);
    field_fill(left, top, left, bottom, ELEMENT_WALL);
    field_fill(right, top, right, bottom, ELEMENT_WALL);
    for (std::int32_t y = top + 1; y < bottom; ++y) {
        const std::uint32_t band = bands[(y - top - 1) * 4 / (bottom - top - 1)];
        for (std::int32_t x = left + 1; x < right; ++x) {
            sandbox_particle_set(x, y, random_below(3) == 0 ? kinds[random_below(4)] : band);
        }
    }
    // The counts inside the box, and those of the whole field.
    using tally = std::array<int, 2 * ELEMENTS_MAX>;
    auto counts = [&] {
        tally result = {};
        for (std::int32_t y = 0; y < FIELD_HEIGHT; ++y) {
            for (std::int32_t x = 0; x < FIELD_WIDTH; ++x) {
                const bool inside = x > left && x < right && y > top && y < bottom;
                ++result[cell_element(x, y)];
                result[ELEMENTS_MAX + cell_element(x, y)] += inside;
            }
        }
        return result;
    };
    auto sand_depth = [&] {
        std::int64_t depth = 0;
        for (std::int32_t y = 0; y < FIELD_HEIGHT; ++y) {
            for (std::int32_t x = 0; x < FIELD_WIDTH; ++x) {
                depth += cell_element(x, y) == ELEMENT_SAND ? y : 0;
            }
        }
        return depth;
    };
    const tally before = counts();
    for (const std::uint32_t kind : kinds) {
        ASSERT_GT(before[ELEMENTS_MAX + kind], 0);
    }
    const std::int64_t depth_before = sand_depth();
    for (int step = 1; step <= STEPS; ++step) {
        sandbox_update();
        ASSERT_EQ(counts(), before) << "after step " << step;
    }
    // The particles did move: the sand has sunk.
    EXPECT_GT(sand_depth(), depth_before + before[ELEMENT_SAND] * 20);
}

}  // namespace
