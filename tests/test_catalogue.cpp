// test_catalogue.cpp: the element records, their rules, the handles, the walk over the table and the particle getters.
#include "support.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <iterator>
#include <string>

#include <SDL.h>

#include "catalogue-read.h"
#include "e2e/colour-map.h"
#include "step_draws.h"

namespace {

// Checks the global elements table that sandbox_init builds against two tables written out by
// hand: element_cases for the records and rule_cases for what happens when two elements meet.
// CatalogueTest is FieldTest under another name, so each of its tests starts with a catalogue
// newly built on a 16-bit surface. Later tests look at addresses within the table, at stepping
// through it, and at particles, which are an element index with flag bits above it. The death test
// uses no fixture and expects an assertion to stop the process.
constexpr particle flag_combinations[] = {0, TRANSFORMED, MOVED, TRANSFORMED | MOVED};

// ---- The records

struct element_case {
    // Used only to label failures; the records are not compared with it.
    const char *name;
    std::uint8_t r, g, b;
    std::int32_t weight;
    // A share of 0x7fffffff, rounded down: water's 3/4 gives 0x5fffffff and oil's 7/8 gives
    // 0x6fffffff.
    prob resistance;
    // Expected as exactly 0 or 1. The last one is compared with float_flag; float itself is a C++
    // keyword.
    std::uint8_t active, mobile, fall, floats;
};

//                               r    g    b  weight  resistance   active mobile fall float
constexpr element_case element_cases[ELEMENTS_MAX] = {
    {"nothing",                  0,   0,   0,   50,   0,            0,     1,    0,   1},
    {"wall",                   100, 100, 100,  255,   0x7fffffff,   0,     0,    0,   1},
    {"sand",                   255, 230, 127,   80,   0x7fffffff,   0,     1,    1,   0},
    {"water",                    0,  50, 255,   70,   0x5fffffff,   0,     1,    1,   0},
    {"oil",                    130,  70,   0,   60,   0x6fffffff,   0,     1,    1,   0},
    {"salt",                   255, 255, 255,   80,   0x7fffffff,   1,     1,    1,   0},
    {"salt water",               0,  25, 160,   70,   0x5fffffff,   1,     1,    1,   0},
    {"steam",                   85,  85, 255,   40,   0,            1,     1,    0,   0},
    {"plant",                   32, 204,  32,  255,   0x7fffffff,   1,     0,    0,   1},
    {"fire",                   247,  63,  63,   30,   0,            1,     1,    0,   0},
};

// Keeps the top 5, 6 and 5 bits of the channels, red highest. Sand (255, 230, 127) becomes 31, 57
// and 15, which pack to 0xff2f.
std::uint16_t rgb565(std::uint8_t r, std::uint8_t g, std::uint8_t b)
{
    return static_cast<std::uint16_t>(((r >> 3) << 11) | ((g >> 2) << 5) | (b >> 3));
}

// ---- The rules: the 24 entries that carry one; every other entry is all zero

struct rule_case {
    // The order matters: element picks the record and neighbour the entry within it. Salt meeting
    // water has a row, water meeting salt has none.
    element_index element, neighbour;
    // On the same scale as resistance: 0x19999999 is 1/5, for plant meeting water, and 0x73333332
    // is 9/10, for fire meeting water.
    prob probability;
    // Held as indices here, while the catalogue's entries hold pointers; the test turns each index
    // into an address in elements before comparing.
    element_index particle_result, neighbour_result;
    std::uint8_t random_order;
};

// Steam and fire have a row for each of the ten elements, salt water has two, and salt and plant
// have one each. Every steam row turns the steam to water and leaves the neighbour as it was. Only
// two rows set the last column, salt water meeting itself and fire meeting salt water.
constexpr rule_case rule_cases[] = {
    {ELEMENT_SALT,       ELEMENT_WATER,      0x83126e,   ELEMENT_SALT_WATER, ELEMENT_SALT_WATER, 0},
    {ELEMENT_SALT_WATER, ELEMENT_WATER,      0x51eb851,  ELEMENT_WATER,      ELEMENT_SALT_WATER, 0},
    {ELEMENT_SALT_WATER, ELEMENT_SALT_WATER, 0x53e2,     ELEMENT_SALT,       ELEMENT_WATER,      1},
    {ELEMENT_STEAM,      ELEMENT_NOTHING,    0x83126,    ELEMENT_WATER,      ELEMENT_NOTHING,    0},
    {ELEMENT_STEAM,      ELEMENT_WALL,       0x83126,    ELEMENT_WATER,      ELEMENT_WALL,       0},
    {ELEMENT_STEAM,      ELEMENT_SAND,       0x83126,    ELEMENT_WATER,      ELEMENT_SAND,       0},
    {ELEMENT_STEAM,      ELEMENT_WATER,      0x83126,    ELEMENT_WATER,      ELEMENT_WATER,      0},
    {ELEMENT_STEAM,      ELEMENT_OIL,        0x83126,    ELEMENT_WATER,      ELEMENT_OIL,        0},
    {ELEMENT_STEAM,      ELEMENT_SALT,       0x83126,    ELEMENT_WATER,      ELEMENT_SALT,       0},
    {ELEMENT_STEAM,      ELEMENT_SALT_WATER, 0x83126,    ELEMENT_WATER,      ELEMENT_SALT_WATER, 0},
    {ELEMENT_STEAM,      ELEMENT_STEAM,      0x83126,    ELEMENT_WATER,      ELEMENT_STEAM,      0},
    {ELEMENT_STEAM,      ELEMENT_PLANT,      0x83126,    ELEMENT_WATER,      ELEMENT_PLANT,      0},
    {ELEMENT_STEAM,      ELEMENT_FIRE,       0x83126,    ELEMENT_WATER,      ELEMENT_FIRE,       0},
    {ELEMENT_PLANT,      ELEMENT_WATER,      0x19999999, ELEMENT_PLANT,      ELEMENT_PLANT,      0},
    {ELEMENT_FIRE,       ELEMENT_NOTHING,    0x147ae14,  ELEMENT_NOTHING,    ELEMENT_NOTHING,    0},
    {ELEMENT_FIRE,       ELEMENT_WALL,       0x147ae14,  ELEMENT_NOTHING,    ELEMENT_WALL,       0},
    {ELEMENT_FIRE,       ELEMENT_SAND,       0x147ae14,  ELEMENT_NOTHING,    ELEMENT_SAND,       0},
    {ELEMENT_FIRE,       ELEMENT_WATER,      0x73333332, ELEMENT_NOTHING,    ELEMENT_STEAM,      0},
    {ELEMENT_FIRE,       ELEMENT_OIL,        0x5fffffff, ELEMENT_FIRE,       ELEMENT_FIRE,       0},
    {ELEMENT_FIRE,       ELEMENT_SALT,       0x147ae14,  ELEMENT_NOTHING,    ELEMENT_SALT,       0},
    {ELEMENT_FIRE,       ELEMENT_SALT_WATER, 0x73333332, ELEMENT_SALT,       ELEMENT_STEAM,      1},
    {ELEMENT_FIRE,       ELEMENT_STEAM,      0x147ae14,  ELEMENT_NOTHING,    ELEMENT_STEAM,      0},
    {ELEMENT_FIRE,       ELEMENT_PLANT,      0x7fffffff, ELEMENT_FIRE,       ELEMENT_FIRE,       0},
    {ELEMENT_FIRE,       ELEMENT_FIRE,       0x147ae14,  ELEMENT_NOTHING,    ELEMENT_FIRE,       0},
};
// A row added or dropped stops the build here, before the count in the rule test can disagree with
// the table.
static_assert(std::size(rule_cases) == 24);

// Returns the first match, so of two rows for the same pair the second would go unread. Null means
// that the pair has no rule and its entry must be all zero.
const rule_case *rule_case_find(std::uint32_t element, std::uint32_t neighbour)
{
    for (const rule_case &c : rule_cases) {
        if (c.element == element && c.neighbour == neighbour) {
            return &c;
        }
    }
    return nullptr;
}

}  // namespace

using CatalogueTest = FieldTest;

TEST_F(CatalogueTest, EveryRecordMatchesTheElementTable)
{
    const SDL_PixelFormat *const format = SDL_GetVideoSurface()->format;
    // The surface the fixture opens is the handheld's layout, so the packing can be checked by hand.
    ASSERT_EQ(format->BitsPerPixel, 16);
    ASSERT_EQ(format->Rmask, 0xf800u);
    ASSERT_EQ(format->Gmask, 0x07e0u);
    ASSERT_EQ(format->Bmask, 0x001fu);
    for (std::uint32_t i = 0; i < ELEMENTS_MAX; ++i) {
        const element_case &c = element_cases[i];
        const element &record = elements[i];
        SCOPED_TRACE(c.name);
        EXPECT_STREQ(sandbox_element_name_get(&record), c.name);
        EXPECT_EQ(record.color, static_cast<std::uint16_t>(SDL_MapRGB(format, c.r, c.g, c.b)));
        EXPECT_EQ(record.color, rgb565(c.r, c.g, c.b));
        EXPECT_EQ(record.weight, c.weight);
        EXPECT_EQ(record.resistance, c.resistance);
        EXPECT_EQ(record.active_flag, c.active);
        EXPECT_EQ(record.mobile_flag, c.mobile);
        EXPECT_EQ(record.fall_flag, c.fall);
        EXPECT_EQ(record.float_flag, c.floats);
    }
    EXPECT_EQ(elements[ELEMENT_NOTHING].color, 0);
    EXPECT_EQ(elements[ELEMENT_SALT].color, 0xffff);
}

// The colours follow whatever 16-bit layout the catalogue is handed, not a fixed packing.
TEST_F(CatalogueTest, ColoursAreMappedThroughTheSurfacesOwnFormat)
{
    // Red sits in the low five bits and blue above green, the reverse of the video surface, and
    // bit 15 belongs to no channel.
    SDL_Surface *const bgr555 = SDL_CreateRGBSurface(SDL_SWSURFACE, 8, 8, 16, 0x001f, 0x03e0, 0x7c00, 0);
    ASSERT_NE(bgr555, nullptr) << SDL_GetError();
    // This overwrites the colours in the global table; the next test's SetUp builds them again
    // from the video surface.
    sandbox_init(bgr555->format);
    for (std::uint32_t i = 0; i < ELEMENTS_MAX; ++i) {
        const element_case &c = element_cases[i];
        EXPECT_EQ(elements[i].color, static_cast<std::uint16_t>(SDL_MapRGB(bgr555->format, c.r, c.g, c.b))) << c.name;
    }
    // White fills the three masks and leaves bit 15 clear, hence 0x7fff and not 0xffff.
    EXPECT_EQ(elements[ELEMENT_SALT].color, 0x7fff);
    // Sand maps to 0x3f9f in this layout and to 0xff2f in the fixture's, so a fixed packing would
    // show here.
    EXPECT_NE(elements[ELEMENT_SAND].color, rgb565(255, 230, 127));
    // Freed last because the loop above still reads its format.
    SDL_FreeSurface(bgr555);
}

// The build reads names and colours from the catalogue's rows for the pictures it makes
// (cmake/catalogue.cmake); what it reads is what the program holds.
TEST_F(CatalogueTest, TheBuildReadsTheProgramsOwnNamesAndColours)
{
    const SDL_PixelFormat *const format = SDL_GetVideoSurface()->format;
    ASSERT_EQ(std::size(catalogue_read), static_cast<std::size_t>(ELEMENTS_MAX)) << "the build read another number of rows";
    for (std::uint32_t i = 0; i < ELEMENTS_MAX; ++i) {
        const catalogue_read_row &row = catalogue_read[i];
        SCOPED_TRACE(row.name);
        EXPECT_STREQ(row.name, sandbox_element_name_get(&elements[i]));
        unsigned r = 0, g = 0, b = 0;
        ASSERT_EQ(std::sscanf(row.colour, "#%2x%2x%2x", &r, &g, &b), 3) << row.colour;
        EXPECT_EQ(elements[i].color, static_cast<std::uint16_t>(SDL_MapRGB(format, static_cast<std::uint8_t>(r),
                                                                           static_cast<std::uint8_t>(g),
                                                                           static_cast<std::uint8_t>(b))));
    }
}

// The desktop test's colour map is written from the records, so a change to the catalogue
// reaches it with no copy to edit.
TEST_F(CatalogueTest, TheDesktopTestsColourMapFollowsTheCatalogue)
{
    elements[ELEMENT_SAND].color = 0x1234;
    char *text = nullptr;
    std::size_t size = 0;
    std::FILE *const output = open_memstream(&text, &size);
    ASSERT_NE(output, nullptr);
    colour_map_print(output, SDL_GetVideoSurface()->format);
    std::fclose(output);
    const std::string map(text, size);
    std::free(text);
    EXPECT_EQ(map.substr(0, map.find('\n')), "masks 0xf800 0x07e0 0x001f");
    EXPECT_NE(map.find("\n0x1234 sand\n"), std::string::npos) << map;
    EXPECT_NE(map.find("\n0x00d4 salt water\n"), std::string::npos) << map;
    EXPECT_EQ(std::count(map.begin(), map.end(), '\n'), ELEMENTS_MAX + 1) << map;
}

// Visits all 100 ordered pairs, not just the listed ones, so a rule that the catalogue has and the
// table lacks fails as well.
TEST_F(CatalogueTest, EveryRuleEntryMatchesTheRuleTable)
{
    int rules = 0;
    for (std::uint32_t e = 0; e < ELEMENTS_MAX; ++e) {
        for (std::uint32_t n = 0; n < ELEMENTS_MAX; ++n) {
            const transformation &entry = elements[e].transformations[n];
            SCOPED_TRACE(testing::Message() << element_cases[e].name << " meeting " << element_cases[n].name);
            const rule_case *const expected = rule_case_find(e, n);
            if (expected == nullptr) {
                EXPECT_EQ(entry.probability, 0u);
                // A null result is also how the loop at the end of this test tells an empty entry
                // from a rule.
                EXPECT_EQ(entry.particle_result, nullptr);
                EXPECT_EQ(entry.neighbour_result, nullptr);
                EXPECT_EQ(entry.random_order_flag, 0);
                continue;
            }
            ++rules;
            EXPECT_EQ(entry.probability, expected->probability);
            // Compares addresses: a result has to be the record inside elements, and a copy with
            // equal fields would not do.
            EXPECT_EQ(entry.particle_result, &elements[expected->particle_result]);
            EXPECT_EQ(entry.neighbour_result, &elements[expected->neighbour_result]);
            EXPECT_EQ(entry.random_order_flag, expected->random_order);
        }
    }
    // Counts matched pairs, not rows, so a pair listed twice among the 24 rows would give 23 here.
    EXPECT_EQ(rules, 24);
    // The five elements with rules are exactly the five that are active.
    for (std::uint32_t e = 0; e < ELEMENTS_MAX; ++e) {
        bool has_rule = false;
        for (const transformation &entry : elements[e].transformations) {
            has_rule = has_rule || entry.particle_result != nullptr;
        }
        // Fails in both directions: for an active element without rules and for an inactive one
        // that has some.
        EXPECT_EQ(has_rule, elements[e].active_flag != 0) << element_cases[e].name;
    }
}

TEST_F(CatalogueTest, HandlesNameTheirRecords)
{
    // Plain numbers in place of the ELEMENT_ constants, so that renumbering the constants along
    // with the table would still be noticed.
    EXPECT_EQ(element_nothing_ptr, &elements[0]);
    EXPECT_EQ(element_wall_ptr, &elements[1]);
    EXPECT_EQ(element_sand_ptr, &elements[2]);
    EXPECT_EQ(element_water_ptr, &elements[3]);
    EXPECT_EQ(element_oil_ptr, &elements[4]);
    EXPECT_EQ(element_salt_ptr, &elements[5]);
    for (std::uint32_t i = 0; i < ELEMENTS_MAX; ++i) {
        // Equality with the bare index also shows that a newly made particle carries no flags.
        EXPECT_EQ(particle_cons(&elements[i]), i);
    }
}

// ---- Walking the table

TEST_F(CatalogueTest, NextAndPrevStepThroughTheTableAndStopAtItsEnds)
{
    EXPECT_EQ(sandbox_element_first(), &elements[0]);
    EXPECT_EQ(sandbox_element_last(), &elements[ELEMENTS_MAX - 1]);
    for (int i = 0; i < ELEMENTS_MAX; ++i) {
        SCOPED_TRACE(element_cases[i].name);
        // There is no wrapping: fire, at index 9, has no next element, and nothing, at index 0,
        // has no previous one.
        EXPECT_EQ(sandbox_element_next(&elements[i]), i + 1 < ELEMENTS_MAX ? &elements[i + 1] : nullptr);
        EXPECT_EQ(sandbox_element_prev(&elements[i]), i > 0 ? &elements[i - 1] : nullptr);
    }
}

TEST_F(CatalogueTest, NextAndPrevAnswerNullOutsideTheTable)
{
    // A copy equal to sand in every field. A lookup by content would answer water and wall for it;
    // only one by address answers null.
    const element outside = elements[ELEMENT_SAND];
    // One past the end may be formed and compared; a step back from it must not reach fire.
    const element *const past_end = elements + ELEMENTS_MAX;
    const element *const pointers[] = {&outside, past_end, nullptr};
    for (const element *pointer : pointers) {
        // Since null gives null, stepping on after the end of the table stays at null.
        EXPECT_EQ(sandbox_element_next(pointer), nullptr);
        EXPECT_EQ(sandbox_element_prev(pointer), nullptr);
    }
}

// ---- Particles and their records

TEST_F(CatalogueTest, FlagsNeverChangeTheRecordAParticleResolvesTo)
{
    // A literal with the top bit set over index 3, so water's weight of 70 is expected without
    // help from the flag constants.
    EXPECT_EQ(particle_weight_get(0x80000003u), 70);
    for (std::uint32_t i = 0; i < ELEMENTS_MAX; ++i) {
        for (particle flags : flag_combinations) {
            // The flags lie outside the index bits, so OR-ing them in leaves the index intact. Ten
            // elements with four combinations make 40 particles.
            const particle p = i | flags;
            SCOPED_TRACE(testing::Message() << "particle 0x" << std::hex << p);
            EXPECT_EQ(particle_element_index(p), i);
            EXPECT_EQ(particle_type_get(p), i);
            EXPECT_EQ(particle_element_get(p), &elements[i]);
            EXPECT_EQ(particle_color_get(p), elements[i].color);
            // Taken from the hand-written table and not from the record, so a wrong record cannot
            // confirm itself.
            EXPECT_EQ(particle_weight_get(p), element_cases[i].weight);
            EXPECT_EQ(particle_resistance_get(p), element_cases[i].resistance);
            EXPECT_EQ(particle_fall_flag_get(p), element_cases[i].fall);
            EXPECT_EQ(particle_float_flag_get(p), element_cases[i].floats);
        }
    }
}

// The expected answers once the record and the particle's flags are combined: TRANSFORMED clears
// active, MOVED clears mobile, and neither affects the other. Moved salt is therefore still active
// but no longer mobile.
struct cell_flag_case { const char *what; particle p; int active, mobile; };
// Salt, active and mobile by its record, goes through all four flag combinations. Sand, nothing,
// wall and plant show that a zero in the record stays zero when no flag is set.
constexpr cell_flag_case cell_flag_cases[] = {
    {"salt",                          ELEMENT_SALT,                        1, 1},
    {"salt, transformed",             ELEMENT_SALT | TRANSFORMED,          0, 1},
    {"salt, moved",                   ELEMENT_SALT | MOVED,                1, 0},
    {"salt, both flags",              ELEMENT_SALT | TRANSFORMED | MOVED,  0, 0},
    {"sand is never active",          ELEMENT_SAND,                        0, 1},
    {"nothing is mobile",             ELEMENT_NOTHING,                     0, 1},
    {"wall is not mobile",            ELEMENT_WALL,                        0, 0},
    {"plant is active, not mobile",   ELEMENT_PLANT,                       1, 0},
    {"water, moved",                  ELEMENT_WATER | MOVED,               0, 0},
    {"water, transformed",            ELEMENT_WATER | TRANSFORMED,         0, 1},
    {"fire",                          ELEMENT_FIRE,                        1, 1},
};

TEST_F(CatalogueTest, CellAwareGettersWeighTheParticlesOwnFlags)
{
    for (const cell_flag_case &c : cell_flag_cases) {
        SCOPED_TRACE(c.what);
        // The comparison is with 0 or 1, so a getter that returned a raw masked bit would fail.
        EXPECT_EQ(particle_active_flag_get(c.p), c.active);
        EXPECT_EQ(particle_mobile_flag_get(c.p), c.mobile);
    }
}

TEST(CatalogueDeathTest, AnIndexBeyondTheTableStops)
{
    const char *const report = "sandbox\\.h:[0-9]+: .*particle_element_get.*Assertion `index < ELEMENTS_MAX' failed";
    // Run-time values, so the check is the program's and not the compiler's.
    volatile particle ten = 10;
    volatile particle ten_with_flags = 10 | MOVED | TRANSFORMED;
    volatile particle largest = PARTICLE_INDEX_MASK;
    EXPECT_DEATH(particle_element_get(ten), report);
    EXPECT_DEATH(particle_weight_get(ten_with_flags), report);
    EXPECT_DEATH(particle_active_flag_get(largest), report);
    const char *const name_report = "sandbox-catalogue\\.cpp:[0-9]+: .*sandbox_element_name_get.*Assertion";
    static const element stranger = {};
    EXPECT_DEATH(sandbox_element_name_get(&stranger), name_report);
    EXPECT_DEATH(sandbox_element_name_get(elements + ELEMENTS_MAX), name_report);
}
