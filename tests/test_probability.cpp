// test_probability.cpp: chances, clamps, vector arithmetic and the random source.
#include <algorithm>
#include <cstdint>
#include <limits>
#include <vector>

#include <gtest/gtest.h>

#include "probability.h"
#include "random.h"
#include "support.h"
#include "utils.h"
#include "vmath.h"

namespace {

// The lowest value has no positive counterpart in 32 bits, which is why the negation case further
// down expects it back unchanged.
constexpr std::int32_t INT32_LOWEST = std::numeric_limits<std::int32_t>::min();
constexpr std::int32_t INT32_HIGHEST = std::numeric_limits<std::int32_t>::max();

// Every test leaves the source unscripted, whatever it did.
class RandomTest : public ::testing::Test {
protected:
    // Runs even when an ASSERT leaves a test early, so draws left over from one test can't feed
    // the next, as the source is shared by the whole process.
    void TearDown() override { random_script_clear(); }
};

// ---- prob arithmetic

struct cons_case { std::uint32_t numerator, denominator; prob expected; };
// Each expected value is floor(numerator * 0x7fffffff / denominator). For 3/4 that is 6442450941 /
// 4 = 1610612735.25, cut to 0x5fffffff.
constexpr cons_case cons_cases[] = {
    {0, 0, 0},                            // a zero numerator never divides
    {0, 7, 0},
    {1, 1, 0x7fffffff},
    {1, 2, 0x3fffffff},
    {3, 4, 0x5fffffff},
    {7, 8, 0x6fffffff},
    {9, 10, 0x73333332},
    {1, 13, 0x9d89d89},
    {1, 100, 0x147ae14},
    {1, 4000, 0x83126},
    {0xffffffffu, 0xffffffffu, 0x7fffffff},  // the product needs all 64 bits
    {0xfffffffeu, 0xffffffffu, 0x7ffffffe},  // floor, not rounding
};

TEST(ProbCons, FloorOfTheFractionOfCertainty)
{
    for (const cons_case &c : cons_cases) {
        EXPECT_EQ(prob_cons(c.numerator, c.denominator), c.expected) << c.numerator << "/" << c.denominator;
    }
}

struct compose_case { prob a, b, expected; };
// The product is divided by 2^31 although certainty is 2^31 - 1, so composing loses a little even
// with certainty: 0x7fffffff squared, shifted right by 31, is 0x7ffffffe, and a chance of 1 drops
// to 0.
constexpr compose_case compose_cases[] = {
    {PROB_CERTAIN, PROB_CERTAIN, 0x7ffffffe},  // the divisor is 2^31
    {0x3fffffff, 0x3fffffff, 0x1fffffff},
    {PROB_CERTAIN, 0x40000000, 0x3fffffff},
    {PROB_CERTAIN, 1, 0},
    {0, PROB_CERTAIN, 0},
    {0x5fffffff, 0x3fffffff, 0x2ffffffe},  // 3/4 of 1/2, floored
};

TEST(ProbCompose, ProductShiftedBy31Bits)
{
    for (const compose_case &c : compose_cases) {
        EXPECT_EQ(prob_compose(c.a, c.b), c.expected) << std::hex << c.a << " * " << c.b;
        // The table lists each pair in one order only; the swapped call checks that the order
        // makes no difference.
        EXPECT_EQ(prob_compose(c.b, c.a), c.expected) << std::hex << c.b << " * " << c.a;
    }
}

// ---- prob_boolean against scripted draws

struct boolean_case { const char *what; prob p; std::uint32_t draw; bool expected; std::size_t draws_made; };
// A chance p passes on draws 0 to p - 1, so 0 can never pass. Certainty equals the highest draw,
// which isn't below itself, so it has to be decided without drawing.
constexpr boolean_case boolean_cases[] = {
    {"impossible fails the lowest draw",      0, 0, false, 1},
    {"impossible fails the highest draw",     0, 0x7fffffff, false, 1},
    {"certain passes without a draw",         PROB_CERTAIN, 0x7fffffff, true, 0},
    {"certain passes even on draw 0",         PROB_CERTAIN, 0, true, 0},
    {"1 passes draw 0",                       1, 0, true, 1},
    {"1 fails draw 1",                        1, 1, false, 1},
    {"one half passes just below it",         0x3fffffff, 0x3ffffffe, true, 1},
    {"one half fails on its own value",       0x3fffffff, 0x3fffffff, false, 1},
    {"nearly certain fails the top draw",     0x7ffffffe, 0x7fffffff, false, 1},
    {"nearly certain passes just below",      0x7ffffffe, 0x7ffffffd, true, 1},
};

TEST_F(RandomTest, ProbBooleanPassesWhenTheDrawIsBelow)
{
    for (const boolean_case &c : boolean_cases) {
        // Each case gets a fresh script of one draw. What remains is then 1 or 0, and 1 minus that
        // is the number of draws made.
        ScriptedDraws draws{c.draw};
        EXPECT_EQ(prob_boolean(c.p), c.expected) << c.what;
        EXPECT_EQ(1 - draws.remaining(), c.draws_made) << c.what;
    }
}

// ---- clamps

struct clip_case { std::int32_t low, high, value, expected; };
// With the bounds reversed, the value 10 against (10, 5) gives 10. This holds only if the low test
// accepts equality; a strict test would go on to the high bound and give 5.
constexpr clip_case clip_cases[] = {
    {0, 319, -5, 0},
    {0, 319, 0, 0},
    {0, 319, 100, 100},
    {0, 319, 319, 319},
    {0, 319, 320, 319},
    {0, 239, INT32_LOWEST, 0},
    {0, 239, INT32_HIGHEST, 239},
    // Low above high: the low bound is tested first.
    {10, 5, 7, 10},
    {10, 5, 10, 10},
    {10, 5, 11, 5},
};

TEST(ClipToInterval, LowBoundFirstThenHigh)
{
    for (const clip_case &c : clip_cases) {
        EXPECT_EQ(clip_to_interval(c.low, c.high, c.value), c.expected)
            << "(" << c.low << ", " << c.high << ", " << c.value << ")";
    }
}

struct clipf_case { float low, high, value, expected; };
constexpr clipf_case clipf_cases[] = {
    {0.0f, 1.0f, 1.05f, 1.0f},
    {0.0f, 1.0f, -0.05f, 0.0f},
    {0.0f, 1.0f, 1.0f, 1.0f},
    {0.0f, 1.0f, 0.0f, 0.0f},
    {0.0f, 1.0f, 0.3f, 0.3f},
    // Low above high: values up to low give low, values above it give high.
    {1.0f, 0.0f, 0.5f, 1.0f},
    {1.0f, 0.0f, 1.0f, 1.0f},
    {1.0f, 0.0f, 1.5f, 0.0f},
};

TEST(ClipToIntervalf, LowBoundFirstThenHigh)
{
    for (const clipf_case &c : clipf_cases) {
        // Exact comparison of floats is fine here, as the result is one of the three arguments
        // passed through without arithmetic.
        EXPECT_EQ(clip_to_intervalf(c.low, c.high, c.value), c.expected)
            << "(" << c.low << ", " << c.high << ", " << c.value << ")";
    }
}

// ---- vmath

struct vect_case { const char *what; vect result, expected; };

TEST(Vmath, ComponentArithmeticWrapsAndTruncates)
{
    // One component sits at each end of the range, so a single call overflows upwards in x and
    // downwards in y. Overflow of signed integers is undefined in C++, so vmath must get these
    // wraps by other means than plain signed arithmetic.
    const vect top = {INT32_HIGHEST, INT32_LOWEST};
    const vect_case cases[] = {
        {"vcons widens with the sign", vcons(-1, -32768), {-1, -32768}},
        {"vneg", vneg({-5, 3}), {5, -3}},
        {"vneg of the lowest value wraps to itself", vneg({INT32_LOWEST, 0}), {INT32_LOWEST, 0}},
        {"vadd", vadd({1, -2}, {10, 20}), {11, 18}},
        {"vadd wraps", vadd(top, {1, -1}), {INT32_LOWEST, INT32_HIGHEST}},
        {"vsub", vsub({1, -2}, {10, 20}), {-9, -22}},
        {"vsub wraps", vsub(top, {-1, 1}), {INT32_LOWEST, INT32_HIGHEST}},
        {"vadds", vadds({5, -5}, -3), {2, -8}},
        {"vadds wraps", vadds(top, 1), {INT32_LOWEST, INT32_LOWEST + 1}},
        {"vsubs", vsubs({5, -5}, -3), {8, -2}},
        {"vmuls", vmuls({3, -4}, -2), {-6, 8}},
        {"vmuls wraps", vmuls({0x40000000, 0x10000}, 2), {INT32_LOWEST, 0x20000}},
        {"vdivs truncates toward zero", vdivs({-7, 7}, 2), {-3, 3}},
        {"vdivs by a negative scalar", vdivs({7, -7}, -2), {-3, 3}},
    };
    // The check relies on veql, so a veql that always said yes would hide every error in this
    // table; VeqlComparesBothComponents below rules that out.
    for (const vect_case &c : cases) {
        EXPECT_TRUE(veql(c.result, c.expected))
            << c.what << ": (" << c.result.x << ", " << c.result.y << ")";
    }
}

TEST(Vmath, CoordinatesKeepTheirLow16BitsAsSigned)
{
    struct coord_case { std::int32_t value; vscalar expected; };
    // Values outside the 16-bit range come back modulo 65536: 70000 - 65536 = 4464, and 40000 -
    // 65536 = -25536.
    constexpr coord_case cases[] = {
        {70000, 4464}, {40000, -25536}, {-1, -1}, {32767, 32767}, {32768, -32768}, {65536, 0},
    };
    for (const coord_case &c : cases) {
        // The other component is 0, so reading the wrong one would fail on every row but the last,
        // where 0 is expected anyway.
        EXPECT_EQ(vcoord_x({c.value, 0}), c.expected) << c.value;
        EXPECT_EQ(vcoord_y({0, c.value}), c.expected) << c.value;
    }
}

TEST(Vmath, VeqlComparesBothComponents)
{
    EXPECT_TRUE(veql({3, 4}, {3, 4}));
    EXPECT_FALSE(veql({3, 4}, {3, 5}));
    EXPECT_FALSE(veql({3, 4}, {4, 4}));
    // The same two numbers swapped must differ, which a comparison blind to order would miss.
    EXPECT_FALSE(veql({3, 4}, {4, 3}));
}

// ---- random_boolean

TEST_F(RandomTest, RandomBooleanIsTheLowestBitOfOneDraw)
{
    struct bit_case { std::uint32_t draw; int expected; };
    constexpr bit_case cases[] = {{6, 0}, {7, 1}, {0, 0}, {1, 1}, {0x7ffffffe, 0}, {0x7fffffff, 1}};
    for (const bit_case &c : cases) {
        ScriptedDraws draws{c.draw};
        EXPECT_EQ(random_boolean(), c.expected) << "draw " << c.draw;
        // An empty script shows that a draw was made; a second one would have ended the program.
        EXPECT_EQ(draws.remaining(), 0u) << "draw " << c.draw;
    }
}

// ---- the random source

std::vector<std::uint32_t> seeded_draws(std::uint32_t seed, int count)
{
    // Seeding first makes the result depend on the seed alone. It also moves the shared generator,
    // so a caller that wants to continue from a known point has to seed again.
    random_seed(seed);
    std::vector<std::uint32_t> draws(count);
    for (std::uint32_t &draw : draws) {
        draw = random_draw();
    }
    return draws;
}

TEST_F(RandomTest, SameSeedSameSequence)
{
    const std::vector<std::uint32_t> first = seeded_draws(1234, 1000);
    EXPECT_EQ(seeded_draws(1234, 1000), first);
    EXPECT_NE(seeded_draws(1235, 1000), first) << "neighbouring seeds, as from consecutive clock seconds";
    // Catches a generator that replaces a zero seed by 1.
    EXPECT_NE(seeded_draws(0, 1000), seeded_draws(1, 1000));
}

TEST_F(RandomTest, ZeroSeedStillVaries)
{
    // Some kinds of generator stay at one value for ever when their state starts at zero. The seed
    // is fixed, so a chance repeat can't make this test fail now and then.
    const std::vector<std::uint32_t> draws = seeded_draws(0, 100);
    int repeats = 0;
    for (std::size_t i = 1; i < draws.size(); ++i) {
        repeats += draws[i] == draws[i - 1];
    }
    EXPECT_EQ(repeats, 0);
}

// Rates over a fixed seeded run. With 2^20 draws the standard deviation of a bit's
// rate is 0.0005, of a sixteenth's share 0.00024 and of a quarter chance 0.0004, so
// the tolerances below are many deviations wide and a good source never misses them.
TEST_F(RandomTest, SeededRunIsInRangeAndBalanced)
{
    constexpr int DRAWS = 1 << 20;
    random_seed(20240601);
    int bit_counts[32] = {};
    int bucket_counts[16] = {};
    std::uint32_t highest = 0;
    for (int i = 0; i < DRAWS; ++i) {
        const std::uint32_t draw = random_draw();
        highest = std::max(highest, draw);
        for (int bit = 0; bit < 32; ++bit) {
            bit_counts[bit] += (draw >> bit) & 1u;
        }
        // The top four of the 31 bits pick the bucket: 0x7fffffff >> 27 is 15, the last one.
        ++bucket_counts[draw >> 27];
    }
    EXPECT_LE(highest, RANDOM_MAX);
    // The highest draw must lie in the top 1/4096 of the range, where about 256 of the 2^20 draws
    // are expected.
    EXPECT_GT(highest, RANDOM_MAX - (RANDOM_MAX >> 12)) << "the top of the range is reached";
    EXPECT_EQ(bit_counts[31], 0);
    for (int bit = 0; bit < 31; ++bit) {
        EXPECT_NEAR(static_cast<double>(bit_counts[bit]) / DRAWS, 0.5, 0.005) << "bit " << bit;
    }
    for (int bucket = 0; bucket < 16; ++bucket) {
        EXPECT_NEAR(static_cast<double>(bucket_counts[bucket]) / DRAWS, 1.0 / 16, 0.003) << "sixteenth " << bucket;
    }
}

TEST_F(RandomTest, SeededRatesFollowTheChances)
{
    constexpr int DRAWS = 1 << 20;
    random_seed(777);
    int quarter_passes = 0;
    int ones = 0;
    int impossible_passes = 0;
    for (int i = 0; i < DRAWS; ++i) {
        // The three calls share one stream and take one draw each, so every count sees each third
        // draw. The quarter is 0x1fffffff and passes on that many of the 2^31 possible draws.
        quarter_passes += prob_boolean(prob_cons(1, 4));
        ones += random_boolean();
        impossible_passes += prob_boolean(0);
    }
    EXPECT_NEAR(static_cast<double>(quarter_passes) / DRAWS, 0.25, 0.004);
    EXPECT_NEAR(static_cast<double>(ones) / DRAWS, 0.5, 0.005);
    EXPECT_EQ(impossible_passes, 0);
}

TEST_F(RandomTest, ScriptIsConsumedInOrderThenTheGeneratorResumes)
{
    // Records what the generator gives after seed 99; seeding again below rewinds it, so that the
    // draws after the script can be compared with these.
    const std::vector<std::uint32_t> unscripted = seeded_draws(99, 2);
    random_seed(99);
    {
        // The inner block limits the script's life: once it closes, draws must come from the
        // generator again. The values include both ends of the range, which must come back
        // unchanged.
        ScriptedDraws draws{5, 0, 0x7fffffff};
        EXPECT_EQ(draws.remaining(), 3u);
        EXPECT_EQ(random_draw(), 5u);
        EXPECT_EQ(random_draw(), 0u);
        EXPECT_EQ(draws.remaining(), 1u);
        EXPECT_EQ(random_draw(), 0x7fffffffu);
        EXPECT_EQ(draws.remaining(), 0u);
    }
    // Scripted draws leave the generator's state untouched.
    EXPECT_EQ(random_draw(), unscripted[0]);
    // A second draw shows that the generator moves on normally and didn't just match once.
    EXPECT_EQ(random_draw(), unscripted[1]);
}

// ---- assertions

using RandomDeathTest = RandomTest;

// GoogleTest runs suites whose names end in DeathTest before the others, hence the alias for the
// same fixture. The dying statement runs in a child process, so its script never reaches this one.
TEST_F(RandomDeathTest, DrawingPastTheScriptFails)
{
    EXPECT_DEATH(
        {
            ScriptedDraws draws{3};
            random_draw();
            random_draw();
        },
        "drew past the scripted draws");
    // An empty script still counts as a script and doesn't fall back to the generator. A chance of
    // 0 serves here because it makes a draw before failing.
    EXPECT_DEATH(
        {
            ScriptedDraws draws{};
            prob_boolean(0);
        },
        "drew past the scripted draws");
}

TEST(ProbConsDeathTest, NumeratorAboveDenominatorStops)
{
    struct bad_fraction { std::uint32_t numerator, denominator; };
    // The cases are one above the denominator at both ends of the range, and 1/0, which must stop
    // at the assertion before any division. 0/0 is allowed, as the first table shows.
    constexpr bad_fraction cases[] = {{5, 4}, {1, 0}, {0xffffffffu, 0xfffffffeu}};
    for (const bad_fraction &c : cases) {
        // Run-time values, so the check is the program's and not the compiler's.
        volatile std::uint32_t numerator = c.numerator;
        volatile std::uint32_t denominator = c.denominator;
        // The pattern follows the C library's assert message, so it needs a build without NDEBUG.
        // It also quotes the condition's text: renaming the parameters of prob_cons in
        // probability.h would break this test.
        EXPECT_DEATH(prob_cons(numerator, denominator),
                     "probability\\.h:[0-9]+: .*prob_cons.*Assertion `numerator <= denominator' failed")
            << c.numerator << "/" << c.denominator;
    }
}

}  // namespace
