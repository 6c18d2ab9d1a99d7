// step_draws.h: the names of the draws and flags that the step's tests script and check, scripting the
// exact draws of whole simulation steps, and what every step leaves behind.
#pragma once
#include <array>
#include <cstdint>
#include <initializer_list>
#include <vector>

#include <gtest/gtest.h>

#include "probability.h"
#include "random.h"
#include "sandbox.h"

// The per-step flags of a cell.
constexpr particle MOVED = PARTICLE_MOVED_FLAG;
constexpr particle TRANSFORMED = PARTICLE_TRANSFORMED_FLAG;

// A chance p passes against a draw r when r < p: the highest draw that passes is just
// below the chance, and the chance itself is the lowest draw that fails.
constexpr std::uint32_t just_below(prob p)
{
    return p - 1;
}

// random_boolean is the lowest bit of a draw: true walks a row left to right.
constexpr std::uint32_t WALK_LEFT_TO_RIGHT = 1;
constexpr std::uint32_t WALK_RIGHT_TO_LEFT = 0;

// ---- Movement: the chances of a move, each as the draw that passes and the one that fails

constexpr std::uint32_t REST = just_below(prob_cons(1, 13)), NO_REST = prob_cons(1, 13);
constexpr std::uint32_t STRAIGHT = just_below(prob_cons(7, 8)), NOT_STRAIGHT = prob_cons(7, 8);
constexpr std::uint32_t REST_BEFORE_SLIDING = just_below(prob_cons(9, 10)), SLIDE = prob_cons(9, 10);
// The side coin: a true draw tries the left side first.
constexpr std::uint32_t LEFT_FIRST = 1, RIGHT_FIRST = 0;
// A displaced particle holds on a draw below its resistance (water 3/4, oil 7/8) and
// yields on any other; nothing and steam have resistance 0 and yield to every draw.
constexpr std::uint32_t WATER_HOLDS = just_below(prob_cons(3, 4)), WATER_YIELDS = prob_cons(3, 4);
constexpr std::uint32_t OIL_HOLDS = just_below(prob_cons(7, 8)), OIL_YIELDS = prob_cons(7, 8);
constexpr std::uint32_t YIELD_ANY = RANDOM_MAX;

// ---- Transformations

// The table choice is the lowest bit of its draw: odd picks the orthogonal table.
constexpr std::uint32_t NORMAL = 1;
constexpr std::uint32_t DIAGONAL = 0x7ffffffe;
// Two exchanges of an entry with itself leave a table as it is.
constexpr std::array<std::uint32_t, 4> NO_EXCHANGE = {0, 0, 0, 0};
// Fails every examination that is not certain.
constexpr std::uint32_t FAIL = RANDOM_MAX;

// The draws of one transformation step: the table, the four exchange draws, then the examinations.
inline std::vector<std::uint32_t> transform_draws(std::uint32_t table, std::array<std::uint32_t, 4> exchanges,
                                                  std::initializer_list<std::uint32_t> examinations)
{
    std::vector<std::uint32_t> draws = {table};
    draws.insert(draws.end(), exchanges.begin(), exchanges.end());
    draws.insert(draws.end(), examinations.begin(), examinations.end());
    return draws;
}

// A transformation step of steam or fire among nothing that changes nothing: the
// orthogonal table, no exchange, four failing examinations.
inline const std::vector<std::uint32_t> QUIET_TRANSFORM = transform_draws(NORMAL, NO_EXCHANGE, {FAIL, FAIL, FAIL, FAIL});

// ---- Whole steps

// An empty, fresh field between the cases of one test, with the neighbour orders as
// the program starts them.
inline void field_reset()
{
    sandbox_clear();
    sandbox_sectors_update();
    sandbox_neighbour_orders_reset();
}

// The draws that the turns of one row make, in walk order, and that row's walk.
struct row_draws {
    std::int32_t y;
    std::vector<std::uint32_t> draws;
    std::uint32_t walk = WALK_LEFT_TO_RIGHT;
};

// A step draws once per row for its walk direction, bottom row first, and each row's
// turns draw right after it. Cells of nothing and wall draw nothing, so a sparse scene
// needs only the rows of its particles listed; every other row walks left to right.
inline std::vector<std::uint32_t> step_draws(std::initializer_list<row_draws> rows)
{
    std::vector<std::uint32_t> draws;
    for (std::int32_t y = FIELD_HEIGHT - 1; y >= 0; --y) {
        std::uint32_t walk = WALK_LEFT_TO_RIGHT;
        std::vector<std::uint32_t> turns;
        for (const row_draws &row : rows) {
            if (row.y == y) {
                walk = row.walk;
                turns = row.draws;
            }
        }
        draws.push_back(walk);
        draws.insert(draws.end(), turns.begin(), turns.end());
    }
    return draws;
}

// Every field cell without flags and every sector fresh: the state each step ends in.
inline void expect_step_clean()
{
    int flagged = 0;
    for (std::int32_t y = 0; y < FIELD_HEIGHT; ++y) {
        for (std::int32_t x = 0; x < FIELD_WIDTH; ++x) {
            flagged += (sandbox_particle_get(x, y) & ~PARTICLE_INDEX_MASK) != 0;
        }
    }
    EXPECT_EQ(flagged, 0) << "field cells still carrying a flag after the step";
    int changed = 0;
    for (const sandbox_sector &sector : sandbox_sectors) {
        changed += sector.changed_flag != 0;
    }
    EXPECT_EQ(changed, 0) << "sectors left marked changed after the step";
}

// One step that must take exactly these draws: drawing past them fails an assertion,
// and any left over fail the test.
inline void step_run(const std::vector<std::uint32_t> &draws)
{
    random_script_set(draws.data(), draws.size());
    sandbox_update();
    EXPECT_EQ(random_script_remaining(), 0u) << "scripted draws left unused by the step";
    random_script_clear();
    expect_step_clean();
}
