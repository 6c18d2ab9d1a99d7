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

// The first difference between two states, empty when there is none. The sectors
// are compared field by field: their padding may differ and means nothing.
std::string step_state_difference(const step_state &game, const step_state &reference)
{
    for (std::int32_t i = 0; i < GRID_CELLS; ++i) {
        if (game.grid[i] != reference.grid[i]) {
            return "cell (" + std::to_string(i % GRID_WIDTH - 1) + ", " + std::to_string(i / GRID_WIDTH - 1) +
                   "): game " + std::to_string(game.grid[i]) + ", reference " + std::to_string(reference.grid[i]);
        }
    }
    for (std::int32_t i = 0; i < SECTORS_MAX; ++i) {
        const sandbox_sector &a = game.sectors[i];
        const sandbox_sector &b = reference.sectors[i];
        if (a.x != b.x || a.y != b.y || a.width != b.width || a.height != b.height ||
            a.dominant_element != b.dominant_element || a.uniform_flag != b.uniform_flag ||
            a.still_flag != b.still_flag || a.changed_flag != b.changed_flag) {
            return "sector " + std::to_string(i);
        }
    }
    if (game.generator != reference.generator) {
        return "the generator's state: the steps made different draws";
    }
    return {};
}

class ReferenceStep : public ::testing::TestWithParam<const char *> {
protected:
    void TearDown() override { SDL_Quit(); }
};

// Each frame's writes (the emitters, in pour) run once; then both steps run from the
// same state, and the frame goes on from the game's. The generator's state after the
// step pins the number and order of the draws as well as their outcomes.
TEST_P(ReferenceStep, GameStepMatchesTheReferenceFrameAfterFrame)
{
    ASSERT_TRUE(scene_video_open());
    const scene *const scene_ptr = scene_find(GetParam());
    ASSERT_NE(scene_ptr, nullptr);
    scene_start(*scene_ptr);
    std::uint64_t draws = 0;
    for (std::int32_t frame = 1; frame <= REFERENCE_FRAMES; ++frame) {
        main_writes_run();
        step_state_save(&before_step);
        sandbox_update();
        step_state_save(&after_game);
        step_state_load(before_step);
        draws += reference_step_run();
        step_state_save(&after_reference);
        const std::string difference = step_state_difference(after_game, after_reference);
        ASSERT_EQ(difference, "") << "frame " << frame;
        step_state_load(after_game);
    }
    // The scenes keep the step busy: a run that drew little would pin little.
    EXPECT_GT(draws, std::uint64_t{REFERENCE_FRAMES} * 1000);
}

INSTANTIATE_TEST_SUITE_P(Scenes, ReferenceStep, ::testing::Values("pour", "burn"),
                         [](const ::testing::TestParamInfo<const char *> &info) {
                             return std::string(info.param);
                         });

}  // namespace
