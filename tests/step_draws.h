// step_draws.h: scripting the exact draws of whole simulation steps, and what every step leaves behind.
#pragma once
#include <cstdint>
#include <initializer_list>
#include <vector>

#include <gtest/gtest.h>

#include "random.h"
#include "sandbox.h"

// random_boolean is the lowest bit of a draw: true walks a row left to right.
constexpr std::uint32_t WALK_LEFT_TO_RIGHT = 1;
constexpr std::uint32_t WALK_RIGHT_TO_LEFT = 0;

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
