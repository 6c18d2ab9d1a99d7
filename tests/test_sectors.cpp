// test_sectors.cpp: the grid's write paths, the sector summaries, the clear action and the particle count.
#include "support.h"

#include <functional>
#include <utility>
#include <vector>

#include <SDL.h>

#include "particle-counter.h"
#include "step_draws.h"

namespace {

// An index into the sector array is never negative, so -1 cannot collide with a real sector in the
// expectation tables.
constexpr int NO_SECTOR = -1;

// Turns a sector pointer into its position in sandbox_sectors, row by row with 20 sectors to a
// row, so that tables can name sectors by number. The pointer must be null or point into that
// array, since subtracting unrelated pointers is undefined; a sector record on the stack must not
// be passed.
int sector_index(const sandbox_sector *sector)
{
    return sector == nullptr ? NO_SECTOR : static_cast<int>(sector - sandbox_sectors);
}

// Reads the marks without clearing them, so it can be called repeatedly between refreshes. The
// result is in ascending order, and since the tests compare whole vectors, their expected lists
// must be ascending too.
std::vector<int> changed_sectors()
{
    std::vector<int> changed;
    for (int i = 0; i < SECTORS_MAX; ++i) {
        if (sandbox_sectors[i].changed_flag) {
            changed.push_back(i);
        }
    }
    return changed;
}

// The expected result of changed_sectors() when every sector is marked, in the same ascending
// order.
std::vector<int> all_sectors()
{
    std::vector<int> all;
    for (int i = 0; i < SECTORS_MAX; ++i) {
        all.push_back(i);
    }
    return all;
}

// A write straight into the array, bypassing the mark-changed rule.
void cell_poke(std::int32_t x, std::int32_t y, particle p)
{
    *sandbox_cell_get(x, y) = p;
}

// True on the ring one cell wide around the field. It only compares each coordinate with the
// ring's lines, so callers must keep x within -1..FIELD_WIDTH and y within -1..FIELD_HEIGHT; a
// point further out on one of those lines would also pass.
bool is_border(std::int32_t x, std::int32_t y)
{
    return x == -1 || x == FIELD_WIDTH || y == -1 || y == FIELD_HEIGHT;
}

// Fills the block of a sector in reading order with runs of (particle, count).
using cell_runs = std::vector<std::pair<particle, int>>;

// Writes through sandbox_particle_set, so the sector ends up marked as changed and the next
// refresh recounts it. The index must name an existing sector.
void block_fill(int index, const cell_runs &runs)
{
    const sandbox_sector &sector = sandbox_sectors[index];
    // Runs on across all the runs, while k counts within one. In sector 41, whose corner is (16,
    // 32), cell 200 lies in column 8 and row 12 of the block, which is (24, 44).
    int cell = 0;
    for (const auto &[p, count] : runs) {
        for (int k = 0; k < count; ++k, ++cell) {
            sandbox_particle_set(sector.x + cell % SECTOR_SIZE, sector.y + cell / SECTOR_SIZE, p);
        }
    }
    // Checked after the writes: runs that are too long have by then spilled into the block below.
    // A fatal failure here leaves only this helper, not the test that called it.
    ASSERT_EQ(cell, SECTOR_SIZE * SECTOR_SIZE) << "runs must cover the block";
}

// Every sector laid out, empty and fresh, as start-up leaves them.
void expect_fresh_empty_layout()
{
    for (int i = 0; i < SECTORS_MAX; ++i) {
        const sandbox_sector &s = sandbox_sectors[i];
        SCOPED_TRACE(testing::Message() << "sector " << i);
        // Sector numbers run along the rows: sector 41 is column 1 of row 2, so its corner is (16,
        // 32).
        EXPECT_EQ(s.x, 16 * (i % 20));
        EXPECT_EQ(s.y, 16 * (i / 20));
        EXPECT_EQ(s.width, 16);
        EXPECT_EQ(s.height, 16);
        // An empty block has one element throughout and nothing in it that can move, hence uniform
        // and still. The mark must be clear as well, so callers that have just written to the
        // field refresh first.
        EXPECT_EQ(s.dominant_element, element_nothing_ptr);
        EXPECT_EQ(s.uniform_flag, 1);
        EXPECT_EQ(s.still_flag, 1);
        EXPECT_EQ(s.changed_flag, 0);
    }
    for (std::int32_t y = 0; y < FIELD_HEIGHT; ++y) {
        for (std::int32_t x = 0; x < FIELD_WIDTH; ++x) {
            // The whole value must be zero, so a cell of nothing that kept a moved or transformed
            // flag fails too. The assertion stops at the first bad cell instead of reporting up to
            // 76800 of them.
            ASSERT_EQ(sandbox_particle_get(x, y), 0u) << x << ", " << y;
        }
    }
}

// SDL_Event is a union whose members all begin with the type, so setting jbutton.type also sets
// event.type. The type and the state are passed separately and have to agree, as SDL_JOYBUTTONDOWN
// does with SDL_PRESSED.
SDL_Event joybutton_event(Uint8 type, Uint8 state)
{
    SDL_Event event = {};
    event.jbutton.type = type;
    event.jbutton.which = 0;
    event.jbutton.button = 9;
    event.jbutton.state = state;
    return event;
}

// As with the joystick button, the type and the state must be given as a matching pair; the key is
// the same in every event.
SDL_Event key_event(Uint8 type, Uint8 state)
{
    SDL_Event event = {};
    event.key.type = type;
    event.key.state = state;
    event.key.keysym.sym = SDLK_c;
    return event;
}

// An event with neither a press nor a release in it, for checking that the clear action ignores
// such input.
SDL_Event motion_event()
{
    SDL_Event event = {};
    event.motion.type = SDL_MOUSEMOTION;
    event.motion.x = 10;
    event.motion.y = 10;
    return event;
}

}  // namespace

// Border cells survive sandbox_init, so tests that write them leave the ring as they found it.
class SectorTest : public FieldTest {
protected:
    // The ring is emptied before the base class finishes, for every test of the suite, including
    // those that stopped early at a fatal assertion.
    void TearDown() override
    {
        sandbox_edges_clear();
        FieldTest::TearDown();
    }
};

// ---- Layout and lookup

TEST_F(SectorTest, StartUpLeavesEverySectorLaidOutEmptyAndFresh)
{
    // Both outputs start with values that the checks below would reject, so they pass only if the
    // call fills them in.
    sandbox_sector *table = nullptr;
    std::int32_t length = 0;
    sandbox_sectors_get(&table, &length);
    EXPECT_EQ(table, sandbox_sectors);
    // 320 / 16 = 20 columns times 240 / 16 = 15 rows.
    EXPECT_EQ(length, 300);
    expect_fresh_empty_layout();
    EXPECT_EQ(sandbox_particles_count(), 0);
}

TEST_F(SectorTest, StartUpEmptiesAFieldThatHeldParticles)
{
    field_fill(0, 0, 100, 100, ELEMENT_SAND | MOVED);
    field_fill(200, 50, 319, 239, ELEMENT_PLANT);
    // The refresh makes the summaries say sand and plant with their marks cleared. Start-up
    // therefore has to renew the summaries as well as the cells; emptying the cells alone would
    // leave them stale.
    sandbox_sectors_update();
    sandbox_init(SDL_GetVideoSurface()->format);
    expect_fresh_empty_layout();
    EXPECT_EQ(sandbox_particles_count(), 0);
}

struct lookup_case { std::int32_t x, y; int sector; };
// Integer division rounds towards zero, so -15 / 16 is 0 and still counts as column 0, while -16 /
// 16 is -1 and is refused. Columns and rows must be checked separately: x = 320 gives column 20,
// which in row 0 would otherwise yield index 20, the first sector of row 1.
constexpr lookup_case lookup_cases[] = {
    {-1, -1, 0},          // the truncating division puts the top-left border corner in sector 0
    {-15, 0, 0},
    {0, -15, 0},
    {-16, 0, NO_SECTOR},
    {0, -16, NO_SECTOR},
    {320, 5, NO_SECTOR},
    {5, 240, NO_SECTOR},
    {320, -1, NO_SECTOR},
    {-1, 240, NO_SECTOR},
    {320, 240, NO_SECTOR},
    {-1, 239, 280},
    {319, -1, 19},
    {0, 0, 0},
    {15, 15, 0},
    {16, 15, 1},
    {15, 16, 20},
    {17, 33, 41},
    {304, 224, 299},
    {319, 239, 299},
};

TEST_F(SectorTest, LookupOnAndAroundTheBorder)
{
    for (const lookup_case &c : lookup_cases) {
        EXPECT_EQ(sector_index(sandbox_sector_containing_particle_get(c.x, c.y)), c.sector) << c.x << ", " << c.y;
    }
}

TEST_F(SectorTest, EveryFieldCellLiesInTheRectangleOfItsSector)
{
    for (std::int32_t y = 0; y < FIELD_HEIGHT; ++y) {
        for (std::int32_t x = 0; x < FIELD_WIDTH; ++x) {
            const sandbox_sector *const s = sandbox_sector_containing_particle_get(x, y);
            ASSERT_NE(s, nullptr) << x << ", " << y;
            // The rectangle is half open: a sector at x = 16 with width 16 owns columns 16 to 31,
            // and 32 belongs to the next one.
            ASSERT_TRUE(x >= s->x && x < s->x + s->width && y >= s->y && y < s->y + s->height) << x << ", " << y;
        }
    }
}

// ---- The refresh

struct block_case {
    const char *what;
    cell_runs runs;
    // The expected flags. A block is uniform when all its cells hold one element, and still when
    // none of its elements can fall or act, so the two are independent: water is uniform but not
    // still, nothing mixed with wall is still but not uniform.
    std::uint8_t uniform, still;
    element_index dominant;
};

// The dominant element is the one with the most cells, not necessarily over half: 101 of oil beat
// 100 of steam and 55 of fire. In the histogram case the two flagged kinds of sand add up to 140
// and beat 116 of water; counted apart, at 70 each, they would lose to it.
const block_case block_cases[] = {
    {"half sand, half water: a tie goes to the higher index", {{ELEMENT_SAND, 128}, {ELEMENT_WATER, 128}}, 0, 0, ELEMENT_WATER},
    {"the tie does not depend on the order of the cells", {{ELEMENT_WATER, 128}, {ELEMENT_SAND, 128}}, 0, 0, ELEMENT_WATER},
    {"a four-way tie goes to fire", {{ELEMENT_FIRE, 64}, {ELEMENT_NOTHING, 64}, {ELEMENT_WALL, 64}, {ELEMENT_SAND, 64}}, 0, 0, ELEMENT_FIRE},
    {"a tie of nothing and wall goes to wall", {{ELEMENT_NOTHING, 128}, {ELEMENT_WALL, 128}}, 0, 1, ELEMENT_WALL},
    {"wall block", {{ELEMENT_WALL, 256}}, 1, 1, ELEMENT_WALL},
    {"plant block: uniform, but plant is active", {{ELEMENT_PLANT, 256}}, 1, 0, ELEMENT_PLANT},
    {"water block: uniform, but water does not float", {{ELEMENT_WATER, 256}}, 1, 0, ELEMENT_WATER},
    {"a majority wins", {{ELEMENT_STEAM, 100}, {ELEMENT_OIL, 101}, {ELEMENT_FIRE, 55}}, 0, 0, ELEMENT_OIL},
    {"only the top-left cell differs", {{ELEMENT_NOTHING, 1}, {ELEMENT_WALL, 255}}, 0, 1, ELEMENT_WALL},
    {"only the bottom-right cell differs", {{ELEMENT_WALL, 255}, {ELEMENT_NOTHING, 1}}, 0, 1, ELEMENT_WALL},
    {"one salt among nothing", {{ELEMENT_NOTHING, 200}, {ELEMENT_SALT, 1}, {ELEMENT_NOTHING, 55}}, 0, 0, ELEMENT_NOTHING},
    {"flags take no part in uniform or still", {{ELEMENT_WALL | MOVED, 100}, {ELEMENT_WALL | TRANSFORMED, 100}, {ELEMENT_WALL, 56}}, 1, 1, ELEMENT_WALL},
    {"flags take no part in the histogram", {{ELEMENT_SAND | MOVED, 70}, {ELEMENT_SAND | TRANSFORMED | MOVED, 70}, {ELEMENT_WATER, 116}}, 0, 0, ELEMENT_SAND},
    {"flagged nothing is still nothing", {{ELEMENT_NOTHING | MOVED | TRANSFORMED, 256}}, 1, 1, ELEMENT_NOTHING},
};

TEST_F(SectorTest, RefreshSummarisesTheBlock)
{
    // Sector 41 lies in column 1 of row 2, so it has neighbours on all sides. Each case overwrites
    // the whole block, which is why the cases need no clearing in between.
    constexpr int index = 41;
    for (const block_case &c : block_cases) {
        SCOPED_TRACE(c.what);
        block_fill(index, c.runs);
        // The refresh skips an unmarked sector, so without the mark the checks below would read
        // the summary of the previous case.
        ASSERT_EQ(sandbox_sectors[index].changed_flag, 1);
        sandbox_sector_update(&sandbox_sectors[index]);
        const sandbox_sector &s = sandbox_sectors[index];
        EXPECT_EQ(s.uniform_flag, c.uniform);
        EXPECT_EQ(s.still_flag, c.still);
        EXPECT_EQ(s.dominant_element, &elements[c.dominant]);
        EXPECT_EQ(s.changed_flag, 0);
        // The neighbouring blocks are left as they were.
        EXPECT_EQ(changed_sectors(), std::vector<int>{});
    }
}

TEST_F(SectorTest, OneSandParticleMarksAndRefreshesItsSector)
{
    sandbox_particle_init(17, 33, element_sand_ptr);
    EXPECT_EQ(changed_sectors(), std::vector<int>{41});
    sandbox_sectors_update();
    const sandbox_sector &s = sandbox_sectors[41];
    // 255 cells of nothing and one of sand: a single cell is enough to clear both flags, but not
    // to change the dominant element.
    EXPECT_EQ(s.uniform_flag, 0);
    EXPECT_EQ(s.still_flag, 0);  // sand does not float
    EXPECT_EQ(s.dominant_element, element_nothing_ptr);
    EXPECT_EQ(changed_sectors(), std::vector<int>{});
    EXPECT_EQ(sandbox_particles_count(), 1);
}

TEST_F(SectorTest, RefreshOfAnUnchangedSectorRecomputesNothing)
{
    // Unmarked writes leave the summary as it was until the sector is marked.
    for (std::int32_t y = 32; y < 48; ++y) {
        for (std::int32_t x = 16; x < 32; ++x) {
            cell_poke(x, y, ELEMENT_FIRE);
        }
    }
    sandbox_sector *const s = &sandbox_sectors[41];
    // Both ways to refresh are tried, one sector and all of them, and neither may touch a summary
    // whose mark is clear.
    sandbox_sector_update(s);
    sandbox_sectors_update();
    EXPECT_EQ(s->dominant_element, element_nothing_ptr);
    EXPECT_EQ(s->still_flag, 1);
    // Setting the mark by hand does what a regular write would have done, and the same call now
    // recounts the block.
    s->changed_flag = 1;
    sandbox_sector_update(s);
    EXPECT_EQ(s->dominant_element, &elements[ELEMENT_FIRE]);
    EXPECT_EQ(s->uniform_flag, 1);
    EXPECT_EQ(s->still_flag, 0);
    EXPECT_EQ(s->changed_flag, 0);
}

TEST_F(SectorTest, SectorInitStoresTheRectangleAndRefreshes)
{
    field_fill(32, 16, 47, 31, ELEMENT_OIL);
    sandbox_sector record = {};
    // A wrong element to start from, so that finding oil afterwards proves a recount. The record's
    // mark is zero, which a plain refresh would take as nothing to do, so the initialisation has
    // to count regardless.
    record.dominant_element = element_wall_ptr;
    sandbox_sector_init(&record, 32, 16, 16, 16);
    EXPECT_EQ(record.x, 32);
    EXPECT_EQ(record.y, 16);
    EXPECT_EQ(record.width, 16);
    EXPECT_EQ(record.height, 16);
    EXPECT_EQ(record.dominant_element, element_oil_ptr);
    EXPECT_EQ(record.uniform_flag, 1);
    EXPECT_EQ(record.still_flag, 0);
    EXPECT_EQ(record.changed_flag, 0);
}

// A rectangle of another size than the field's sectors counts exactly its own cells:
// 6 x 4 cells of oil with a column of water just outside it on either side.
TEST_F(SectorTest, ARectangleOfAnotherSizeCountsItsOwnCells)
{
    field_fill(40, 20, 45, 23, ELEMENT_OIL);
    field_fill(39, 20, 39, 23, ELEMENT_WATER);
    field_fill(46, 20, 46, 23, ELEMENT_WATER);
    sandbox_sector record = {};
    sandbox_sector_init(&record, 40, 20, 6, 4);
    EXPECT_EQ(record.dominant_element, element_oil_ptr);
    EXPECT_EQ(record.uniform_flag, 1);
    // This write marks the field's own sector 22, which contains (45, 23), and not the local
    // record, so the record's mark is set by hand below. Of its 24 cells 23 are still oil, which
    // keeps oil dominant while the flag for uniform falls.
    sandbox_particle_set(45, 23, ELEMENT_SAND);
    record.changed_flag = 1;
    sandbox_sector_update(&record);
    EXPECT_EQ(record.dominant_element, element_oil_ptr);
    EXPECT_EQ(record.uniform_flag, 0);
}

TEST_F(SectorTest, SectorsUpdateRefreshesEveryMarkedSector)
{
    // The bounds are inclusive, so this covers the whole field and marks all 300 sectors.
    field_fill(0, 0, 319, 239, ELEMENT_WALL);
    EXPECT_EQ(changed_sectors(), all_sectors());
    sandbox_sectors_update();
    EXPECT_EQ(changed_sectors(), std::vector<int>{});
    for (const sandbox_sector &s : sandbox_sectors) {
        EXPECT_EQ(s.dominant_element, element_wall_ptr);
        EXPECT_EQ(s.uniform_flag, 1);
        EXPECT_EQ(s.still_flag, 1);
    }
}

// ---- The mark-changed rule on every write path

struct write_case { std::int32_t x, y; int sector; };
constexpr write_case write_cases[] = {
    {17, 33, 41},
    {0, 0, 0},
    {319, 239, 299},
    {-1, -1, 0},            // border cells left of and above the field belong to column and row 0
    {-1, 100, 120},
    {100, -1, 6},
    {320, 100, NO_SECTOR},  // those right of and below it belong to none
    {100, 240, NO_SECTOR},
    {320, 240, NO_SECTOR},
};

TEST_F(SectorTest, ParticleSetMarksTheCellsSectorAndStoresTheValueUnchanged)
{
    for (const write_case &c : write_cases) {
        SCOPED_TRACE(testing::Message() << c.x << ", " << c.y);
        // Clears the mark left by the previous case; otherwise the marks would pile up and the
        // comparison with a single sector would fail.
        sandbox_sectors_update();
        const particle p = ELEMENT_OIL | MOVED | TRANSFORMED;
        sandbox_particle_set(c.x, c.y, p);
        // Holds for the border cells too: the ring has storage of its own, even where no sector
        // covers it and no mark is set.
        EXPECT_EQ(sandbox_particle_get(c.x, c.y), p);
        EXPECT_EQ(changed_sectors(), c.sector == NO_SECTOR ? std::vector<int>{} : std::vector<int>{c.sector});
    }
}

TEST_F(SectorTest, ParticleInitMarksTheCellsSectorAndStoresAFreshParticle)
{
    for (const write_case &c : write_cases) {
        SCOPED_TRACE(testing::Message() << c.x << ", " << c.y);
        // An unmarked write of a different element with both flags set. The stored salt must
        // replace the flags as well, and the mark seen afterwards can only come from the
        // initialisation.
        cell_poke(c.x, c.y, ELEMENT_FIRE | MOVED | TRANSFORMED);
        sandbox_sectors_update();
        sandbox_particle_init(c.x, c.y, element_salt_ptr);
        EXPECT_EQ(sandbox_particle_get(c.x, c.y), particle{ELEMENT_SALT});
        EXPECT_EQ(changed_sectors(), c.sector == NO_SECTOR ? std::vector<int>{} : std::vector<int>{c.sector});
    }
}

// Pairs of cells that the swap and the transformation write together.
struct pair_case { std::int32_t x1, y1, x2, y2; std::vector<int> sectors; };
// The expected sectors are listed in ascending order and once each. (15, 15) and (16, 16) touch at
// a corner but lie in sectors 0 and 20 + 1 = 21; a border cell to the right or below adds no
// sector, so only its partner's is listed.
const pair_case pair_cases[] = {
    {15, 15, 16, 16, {0, 21}},
    {17, 33, 17, 34, {41}},
    {0, 5, -1, 5, {0}},
    {5, 0, 5, -1, {0}},
    {319, 100, 320, 100, {139}},
    {100, 239, 100, 240, {286}},
};

TEST_F(SectorTest, SwapMarksTheSectorsOfBothCells)
{
    for (const pair_case &c : pair_cases) {
        SCOPED_TRACE(testing::Message() << c.x1 << ", " << c.y1 << " with " << c.x2 << ", " << c.y2);
        cell_poke(c.x1, c.y1, ELEMENT_SAND);
        cell_poke(c.x2, c.y2, ELEMENT_NOTHING);
        sandbox_sectors_update();
        sandbox_particle_swap(c.x1, c.y1, c.x2, c.y2);
        // Only the element is compared, which leaves open what the swap does to the flags.
        EXPECT_EQ(particle_element_index(sandbox_particle_get(c.x2, c.y2)), ELEMENT_SAND);
        EXPECT_EQ(changed_sectors(), c.sectors);
    }
}

TEST_F(SectorTest, TransformationMarksTheSectorsOfBothCells)
{
    for (const pair_case &c : pair_cases) {
        SCOPED_TRACE(testing::Message() << c.x1 << ", " << c.y1 << " with " << c.x2 << ", " << c.y2);
        // Fire meeting plant fires with certainty, so no draw decides it.
        cell_poke(c.x1, c.y1, ELEMENT_FIRE);
        cell_poke(c.x2, c.y2, ELEMENT_PLANT);
        sandbox_sectors_update();
        particles_transform(c.x1, c.y1, c.x2, c.y2);
        // The plant in the second cell has become fire and carries the transformed flag; the exact
        // comparison also rules out a moved flag.
        EXPECT_EQ(sandbox_particle_get(c.x2, c.y2), ELEMENT_FIRE | TRANSFORMED);
        EXPECT_EQ(changed_sectors(), c.sectors);
    }
}

TEST_F(SectorTest, ClearEmptiesTheFieldMarksEverySectorAndLeavesTheBorder)
{
    field_fill(0, 0, 319, 239, ELEMENT_WALL);
    field_fill(40, 40, 90, 90, ELEMENT_SAND | MOVED | TRANSFORMED);
    cell_poke(-1, 10, ELEMENT_SAND);
    cell_poke(320, 240, ELEMENT_WATER);
    // Makes the summaries say wall and clears the marks, so the marks found below come from the
    // clear alone.
    sandbox_sectors_update();
    sandbox_clear();
    EXPECT_EQ(changed_sectors(), all_sectors());
    for (std::int32_t y = 0; y < FIELD_HEIGHT; ++y) {
        for (std::int32_t x = 0; x < FIELD_WIDTH; ++x) {
            ASSERT_EQ(sandbox_particle_get(x, y), 0u) << x << ", " << y;
        }
    }
    EXPECT_EQ(sandbox_particle_get(-1, 10), particle{ELEMENT_SAND});
    EXPECT_EQ(sandbox_particle_get(320, 240), particle{ELEMENT_WATER});
    // The summaries stay stale until the next refresh.
    EXPECT_EQ(sandbox_sectors[0].dominant_element, element_wall_ptr);
}

TEST_F(SectorTest, EdgesClearZeroesTheBorderAndMarksRowZeroAndColumnZero)
{
    for (std::int32_t y = -1; y <= FIELD_HEIGHT; ++y) {
        for (std::int32_t x = -1; x <= FIELD_WIDTH; ++x) {
            // The border and the field get different elements, so a clear that reaches one cell
            // too far or stops one short shows up below.
            cell_poke(x, y, is_border(x, y) ? ELEMENT_SAND | MOVED : particle{ELEMENT_WATER});
        }
    }
    // The pokes above set no marks, so every sector is marked by hand for the refresh to count the
    // water and clear the marks again.
    for (sandbox_sector &s : sandbox_sectors) {
        s.changed_flag = 1;
    }
    sandbox_sectors_update();
    sandbox_edges_clear();
    std::vector<int> expected;
    // Border cells on the left and above round to column 0 and row 0, while those on the right and
    // below belong to no sector. That leaves 20 sectors of the top row and 15 of the left column,
    // less the shared corner: 34.
    for (int i = 0; i < SECTORS_MAX; ++i) {
        if (i / 20 == 0 || i % 20 == 0) {
            expected.push_back(i);
        }
    }
    ASSERT_EQ(expected.size(), 34u);
    EXPECT_EQ(changed_sectors(), expected);
    for (std::int32_t y = -1; y <= FIELD_HEIGHT; ++y) {
        for (std::int32_t x = -1; x <= FIELD_WIDTH; ++x) {
            ASSERT_EQ(sandbox_particle_get(x, y), is_border(x, y) ? 0u : particle{ELEMENT_WATER}) << x << ", " << y;
        }
    }
}

// ---- Flags of a particle

using flag_setter = void (*)(particle *, std::uint8_t);
// Holding the setter as a pointer lets one table drive both flags, and comparing the whole
// particle shows that the element and the other flag survive.
struct flag_set_case { const char *what; flag_setter setter; particle before; std::uint8_t flag; particle after; };
const flag_set_case flag_set_cases[] = {
    {"moved set",                      particle_moved_flag_set,       ELEMENT_WATER,                       1,    ELEMENT_WATER | MOVED},
    {"moved set by any non-zero flag", particle_moved_flag_set,       ELEMENT_WATER,                       0x80, ELEMENT_WATER | MOVED},
    {"moved set twice stays set",      particle_moved_flag_set,       ELEMENT_WATER | MOVED,               1,    ELEMENT_WATER | MOVED},
    {"moved cleared, transformed kept", particle_moved_flag_set,      ELEMENT_FIRE | MOVED | TRANSFORMED,  0,    ELEMENT_FIRE | TRANSFORMED},
    {"transformed set",                particle_transformed_flag_set, ELEMENT_SALT,                        1,    ELEMENT_SALT | TRANSFORMED},
    {"transformed set by 0xff",        particle_transformed_flag_set, ELEMENT_SALT | MOVED,                0xff, ELEMENT_SALT | MOVED | TRANSFORMED},
    {"transformed cleared, moved kept", particle_transformed_flag_set, ELEMENT_FIRE | MOVED | TRANSFORMED, 0,    ELEMENT_FIRE | MOVED},
    {"clearing a clear flag",          particle_transformed_flag_set, ELEMENT_NOTHING,                     0,    ELEMENT_NOTHING},
};

TEST(ParticleFlagTest, SettersChangeOnlyTheirOwnBit)
{
    for (const flag_set_case &c : flag_set_cases) {
        // The setters write in place, so they work on a copy and the table stays constant.
        particle p = c.before;
        c.setter(&p, c.flag);
        EXPECT_EQ(p, c.after) << c.what;
    }
}

// The getters must return exactly 1 or 0, not the masked bit. PARTICLE_INDEX_MASK has every index
// bit set, which shows that no index, however large, reads as a flag.
TEST(ParticleFlagTest, GettersReadTheTopTwoBits)
{
    EXPECT_EQ(particle_moved_flag_get(ELEMENT_SAND | MOVED), 1);
    EXPECT_EQ(particle_moved_flag_get(ELEMENT_SAND | TRANSFORMED), 0);
    EXPECT_EQ(particle_transformed_flag_get(ELEMENT_SAND | TRANSFORMED), 1);
    EXPECT_EQ(particle_transformed_flag_get(ELEMENT_SAND | MOVED), 0);
    EXPECT_EQ(particle_moved_flag_get(PARTICLE_INDEX_MASK), 0);
    EXPECT_EQ(particle_transformed_flag_get(PARTICLE_INDEX_MASK), 0);
}

// GoogleTest runs each statement in a child process, so the abort does not end the test run. Each
// call passes one bad pointer with its other arguments valid, and the expected text names the
// parameter, so a different assertion would not pass.
TEST(SectorDeathTest, NullOutputsAreRefused)
{
    sandbox_sector *table = nullptr;
    std::int32_t length = 0;
    EXPECT_DEATH(particle_moved_flag_set(nullptr, 1), "Assertion `particle_ptr' failed");
    EXPECT_DEATH(particle_transformed_flag_set(nullptr, 0), "Assertion `particle_ptr' failed");
    EXPECT_DEATH(sandbox_sectors_get(nullptr, &length), "Assertion `sectors_ptr_dst' failed");
    EXPECT_DEATH(sandbox_sectors_get(&table, nullptr), "Assertion `length_dst' failed");
}

// Cells beyond the catalogue, as a stray store would leave them, in sector 22
// (x 32..47, y 16..31): at its first and last cell and between. The flags are no
// part of the index, and an index that a byte or a half word would cut down to an
// element's must stop the count as surely as 10 does.
struct stray_cell_case { const char *what; std::int32_t x, y; particle p; };
const stray_cell_case stray_cell_cases[] = {
    {"one past the last element, in the first cell", 32, 16, ELEMENTS_MAX},
    {"one past the last element with both flags, in the last cell", 47, 31, ELEMENTS_MAX | MOVED | TRANSFORMED},
    {"256, nothing in a byte", 40, 16, 0x100},
    {"65539, water in a half word", 33, 31, 0x10003},
    {"the largest index", 46, 23, PARTICLE_INDEX_MASK},
};

using SectorRecountDeathTest = SectorTest;

TEST_F(SectorRecountDeathTest, AnIndexBeyondTheCatalogueStopsTheRefresh)
{
    // The pattern leaves the line number and the rest of the file name open, but requires the
    // bounds check on the index to be the one that fails.
    const char *const report = "sandbox[-a-z]*\\.cpp:[0-9]+: .*Assertion `index < ELEMENTS_MAX' failed";
    for (const stray_cell_case &c : stray_cell_cases) {
        SCOPED_TRACE(c.what);
        // The write belongs inside the statement: it then happens in the child process only, and
        // the field here stays free of stray cells for the next case.
        EXPECT_DEATH(
            {
                sandbox_particle_set(c.x, c.y, c.p);
                sandbox_sectors_update();
            },
            report);
    }
}

// ---- The clear action

struct clear_event_case { const char *what; SDL_Event event; bool clears; };
// The two releases differ from their presses in both type and state. The events are built during
// static initialisation, which works because the helpers only fill in a struct and make no SDL
// calls.
const clear_event_case clear_event_cases[] = {
    {"joystick button released", joybutton_event(SDL_JOYBUTTONUP, SDL_RELEASED), false},
    {"key released",             key_event(SDL_KEYUP, SDL_RELEASED),             false},
    {"pointer motion",           motion_event(),                                 false},
    {"joystick button pressed",  joybutton_event(SDL_JOYBUTTONDOWN, SDL_PRESSED), true},
    {"key pressed",              key_event(SDL_KEYDOWN, SDL_PRESSED),            true},
};

TEST_F(SectorTest, ClearActionEmptiesTheFieldOnlyWhenPressed)
{
    EXPECT_EQ(sandbox_action_clear_ptr, &sandbox_action_clear);
    EXPECT_EQ(sandbox_action_clear.function, &sandbox_action_clear_function);
    for (const clear_event_case &c : clear_event_cases) {
        SCOPED_TRACE(c.what);
        // Filled anew for each case, since a clearing case empties the field. The 20 x 20 cells
        // are the 400 that must survive an ignored event.
        field_fill(10, 10, 29, 29, ELEMENT_SAND);
        sandbox_sectors_update();
        action_invoke(sandbox_action_clear_ptr, &c.event);
        if (c.clears) {
            EXPECT_EQ(changed_sectors(), all_sectors());
            EXPECT_EQ(sandbox_particles_count(), 0);
            // The clear leaves every sector marked with its old summary, so the layout check would
            // fail without this refresh.
            sandbox_sectors_update();
            expect_fresh_empty_layout();
        } else {
            EXPECT_EQ(changed_sectors(), std::vector<int>{});
            EXPECT_EQ(sandbox_particles_count(), 400);
        }
    }
}

TEST_F(SectorTest, ClearActionIgnoresTheActionItIsGiven)
{
    field_fill(0, 0, 319, 239, ELEMENT_OIL);
    const SDL_Event press = joybutton_event(SDL_JOYBUTTONDOWN, SDL_PRESSED);
    // A null action is accepted because only the event decides whether to clear. The function is
    // called directly here, without going through action_invoke.
    sandbox_action_clear_function(nullptr, &press);
    EXPECT_EQ(sandbox_particles_count(), 0);
}

TEST_F(SectorTest, ActionsInitInstallsTheClearFunction)
{
    // Removed first, so that the check can only pass if the initialisation installs the function
    // again.
    sandbox_action_clear.function = nullptr;
    sandbox_actions_init();
    EXPECT_EQ(sandbox_action_clear.function, &sandbox_action_clear_function);
}

// ---- The particle count

TEST_F(SectorTest, CountTakesFreshUniformSectorsWholeWithoutAScan)
{
    block_fill(41, {{ELEMENT_WALL, 256}});
    sandbox_sectors_update();
    ASSERT_EQ(sandbox_sectors[41].uniform_flag, 1);
    ASSERT_EQ(sandbox_sectors[41].dominant_element, element_wall_ptr);
    // Unmarked writes that a scan would see: the counter trusts the summaries.
    cell_poke(20, 40, ELEMENT_NOTHING);
    cell_poke(40, 40, ELEMENT_SAND);
    // Sector 41 counts as 256 wall cells despite the hole, and sector 42 as empty despite the
    // sand. Marking 42 gets it scanned and adds its one grain, 257; marking 41 as well brings its
    // true 255, so the total is 256 again for another reason.
    EXPECT_EQ(sandbox_particles_count(), 256);
    sandbox_sectors[42].changed_flag = 1;
    EXPECT_EQ(sandbox_particles_count(), 257);
    sandbox_sectors[41].changed_flag = 1;
    EXPECT_EQ(sandbox_particles_count(), 256);
}

TEST_F(SectorTest, CountScansEverySectorRightAfterAClear)
{
    field_fill(0, 0, 319, 239, ELEMENT_WALL);
    sandbox_sectors_update();
    EXPECT_EQ(sandbox_particles_count(), 76800);
    // A count that trusted the summaries here would still report 76800, so the mark must take
    // precedence over the uniform flag.
    sandbox_clear();
    // Every summary still says wall, but every sector is marked, so each is scanned.
    EXPECT_EQ(sandbox_sectors[123].dominant_element, element_wall_ptr);
    EXPECT_EQ(sandbox_particles_count(), 0);
}

TEST_F(SectorTest, CountTakesEveryElementButNothingWhateverItsFlags)
{
    sandbox_particle_set(0, 0, ELEMENT_SAND | MOVED);
    sandbox_particle_set(1, 0, ELEMENT_SAND | TRANSFORMED);
    sandbox_particle_set(319, 239, ELEMENT_FIRE | MOVED | TRANSFORMED);
    // Nothing with flags is a non-zero value but not a particle, so the count has to compare the
    // element and not the raw cell.
    sandbox_particle_set(100, 100, ELEMENT_NOTHING | MOVED | TRANSFORMED);
    for (std::uint32_t e = ELEMENT_WALL; e < ELEMENTS_MAX; ++e) {
        // One fresh particle of each element from wall on, at x = 30, 60 and so on to 270, clear
        // of the cells written above.
        sandbox_particle_init(static_cast<std::int32_t>(e) * 30, 120, &elements[e]);
    }
    // The three flagged particles and the nine fresh ones. The same total must come out after the
    // refresh, when the count can rely on the summaries of uniform sectors.
    EXPECT_EQ(sandbox_particles_count(), 3 + 9);
    sandbox_sectors_update();
    EXPECT_EQ(sandbox_particles_count(), 3 + 9);
}

TEST_F(SectorTest, CountNeverTakesBorderCells)
{
    for (std::int32_t y = -1; y <= FIELD_HEIGHT; ++y) {
        for (std::int32_t x = -1; x <= FIELD_WIDTH; ++x) {
            if (is_border(x, y)) {
                sandbox_particle_set(x, y, ELEMENT_SAND);
            }
        }
    }
    // Forces a scan of every sector, including those along the field's sides, where a loop running
    // one cell past its rectangle would pick up the sand of the ring.
    for (sandbox_sector &s : sandbox_sectors) {
        s.changed_flag = 1;
    }
    EXPECT_EQ(sandbox_particles_count(), 0);
}
