// test_reference_step.cpp: the game's step and the plain reference step stay bit-identical frame after frame.
#include <cstdint>
#include <string>

#include <gtest/gtest.h>
#include <SDL.h>

#include "main.h"
#include "reference-step.h"
#include "sandbox.h"
#include "scenes.h"

namespace {

constexpr std::int32_t REFERENCE_FRAMES = 1000;

// Three states of one frame: before its step, after the game's, after the reference's.
step_state before_step;
step_state after_game;
step_state after_reference;

// Runs frames frames: each frame's writes (the emitters, in pour) run once; then both
// steps run from the same state, and the frame goes on from the game's. The
// generator's state after the step pins the number and order of the draws as well
// as their outcomes. Returns the draws the reference made, or stops the test at the
// first frame that differs.
std::uint64_t steps_compare(std::int32_t frames)
{
    std::uint64_t draws = 0;
    for (std::int32_t frame = 1; frame <= frames; ++frame) {
        main_writes_run();
        step_state_save(&before_step);
        sandbox_update();
        step_state_save(&after_game);
        step_state_load(before_step);
        draws += reference_step_run();
        step_state_save(&after_reference);
        const std::string difference = step_state_difference(after_game, after_reference);
        EXPECT_EQ(difference, "") << "frame " << frame;
        if (!difference.empty()) {
            break;
        }
        step_state_load(after_game);
    }
    return draws;
}

class ReferenceStep : public ::testing::TestWithParam<const char *> {
protected:
    void TearDown() override { SDL_Quit(); }
};

TEST_P(ReferenceStep, GameStepMatchesTheReferenceFrameAfterFrame)
{
    ASSERT_TRUE(scene_video_open());
    const scene *const scene_ptr = scene_find(GetParam());
    ASSERT_NE(scene_ptr, nullptr);
    scene_start(*scene_ptr);
    const std::uint64_t draws = steps_compare(REFERENCE_FRAMES);
    // The scenes keep the step busy: a run that drew little would pin little.
    EXPECT_GT(draws, std::uint64_t{REFERENCE_FRAMES} * 1000);
}

// flood's deep layers fill whole sectors with one element, and drain out at the
// field's sides, so its walk takes the path of uniform, unmarked sectors and leaves
// it when a side cell's turn writes into one.
INSTANTIATE_TEST_SUITE_P(Scenes, ReferenceStep, ::testing::Values("pour", "flood", "burn"),
                         [](const ::testing::TestParamInfo<const char *> &info) {
                             return std::string(info.param);
                         });

// A row of five uniform sectors on a wall floor, two of water and then three of
// sand. The lower rows are walled at the two outer sides and the upper rows open,
// so the first cells of the water's open rows pour out and leave moved particles
// behind them; the sand's side cells next to the water slide into it now and then;
// every other cell has its own element all round. Then, after the summaries'
// refresh, the last sand sector is written into: a hole in its middle, and a hole
// at its left side that walls keep its own sand from, so that only the middle sand
// sector's side cell can fall into it. That sector still reads uniform, and only
// its mark tells that it is not all sand. From frame to frame the sectors stop
// being uniform, cell by cell.
class ReferenceStepUniformSectors : public ::testing::Test {
protected:
    void TearDown() override { SDL_Quit(); }
};

TEST_F(ReferenceStepUniformSectors, WalksMatchTheReferenceWhereCellsPourOutSlideFallOrStay)
{
    ASSERT_TRUE(scene_video_open());
    const scene *const idle = scene_find("idle");
    ASSERT_NE(idle, nullptr);
    scene_start(*idle);
    const element *const wall = element_wall_ptr;
    constexpr std::int32_t left = 160;
    constexpr std::int32_t right = left + 5 * SECTOR_SIZE;  // one past the last column
    constexpr std::int32_t top = 96;
    for (std::int32_t y = top; y < top + SECTOR_SIZE; ++y) {
        for (std::int32_t x = left; x < right; ++x) {
            sandbox_particle_init(x, y, x < left + 2 * SECTOR_SIZE ? element_water_ptr : element_sand_ptr);
        }
        if (y >= top + SECTOR_SIZE / 2) {
            sandbox_particle_init(left - 1, y, wall);
            sandbox_particle_init(right, y, wall);
        }
    }
    for (std::int32_t x = left - 2; x <= right + 1; ++x) {
        sandbox_particle_init(x, top + SECTOR_SIZE, wall);
    }
    sandbox_sectors_update();
    for (std::int32_t x = left; x < right; x += SECTOR_SIZE) {
        ASSERT_TRUE(sandbox_sector_containing_particle_get(x, top)->uniform_flag);
    }
    const std::int32_t last = right - SECTOR_SIZE;
    sandbox_particle_init(last + SECTOR_SIZE / 2, top + 4, element_nothing_ptr);
    sandbox_particle_init(last, top + 10, element_nothing_ptr);
    sandbox_particle_init(last + 1, top + 10, wall);
    sandbox_particle_init(last, top + 9, wall);
    sandbox_particle_init(last + 1, top + 9, wall);
    ASSERT_TRUE(sandbox_sector_containing_particle_get(last, top)->uniform_flag);
    steps_compare(100);
}

}  // namespace
