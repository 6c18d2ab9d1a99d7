// test_golden.cpp: seeded runs of two benchmark scenes reproduce the fields, pictures and draws recorded here.
#include <cinttypes>
#include <cstdio>
#include <string>

#include <gtest/gtest.h>
#include <SDL.h>

#include "random.h"
#include "scenes.h"

namespace {

constexpr std::int32_t GOLDEN_FRAMES = 500;

struct golden_run {
    std::uint64_t field;      // every field cell after the last frame
    std::uint64_t surface;    // every pixel after the last frame
    std::uint64_t history;    // the field and surface hashes of every frame, chained
    std::uint32_t next_draw;  // the draw after the last frame: pins the number and order of all draws
};

bool operator==(const golden_run &a, const golden_run &b)
{
    return a.field == b.field && a.surface == b.surface && a.history == b.history && a.next_draw == b.next_draw;
}

std::string golden_run_text(const golden_run &run)
{
    char text[160];
    std::snprintf(text, sizeof text, "{0x%016" PRIx64 "u, 0x%016" PRIx64 "u, 0x%016" PRIx64 "u, 0x%08" PRIx32 "u}",
                  run.field, run.surface, run.history, run.next_draw);
    return text;
}

void PrintTo(const golden_run &run, std::ostream *out)
{
    *out << golden_run_text(run);
}

golden_run golden_run_make(const scene &scene_ref)
{
    scene_start(scene_ref);
    golden_run run = {};
    for (std::int32_t frame = 1; frame <= GOLDEN_FRAMES; ++frame) {
        scene_frames_run(1);
        run.field = scene_field_hash();
        run.surface = scene_surface_hash();
        // Burn ends on an empty field, so the frames on the way must be pinned too.
        run.history = (run.history ^ run.field) * 0x100000001b3u;
        run.history = (run.history ^ run.surface) * 0x100000001b3u;
    }
    run.next_draw = random_draw();
    return run;
}

struct golden_case {
    const char *scene_name;
    golden_run expected;
};

// First recorded from the straightforward implementation of the step and the
// renderer, and recorded again, once, when the generator became MWC64X (a different
// sequence of draws gives different fields); the reference step's test holds the
// step to its plain reading on those draws. Every optimisation must keep these
// values: the same cells, the same pixels and the same draws, frame after frame.
constexpr golden_case golden_cases[] = {
    {"pour", {0x630e19d0d0eff4f7u, 0xa9de0466b32e2c83u, 0xbdbbe72fe4103ce0u, 0x1adb3cd3u}},
    {"burn", {0x156ed4086987e325u, 0x1100fdb97cd50325u, 0xe40e91fe0740015eu, 0x354bcc52u}},
};

void PrintTo(const golden_case &golden, std::ostream *out)
{
    *out << golden.scene_name;
}

class Golden : public ::testing::TestWithParam<golden_case> {
protected:
    void TearDown() override { SDL_Quit(); }
};

TEST_P(Golden, SeededRunReproducesTheRecordedOne)
{
    ASSERT_TRUE(scene_video_open());
    const scene *const scene_ptr = scene_find(GetParam().scene_name);
    ASSERT_NE(scene_ptr, nullptr);
    EXPECT_EQ(golden_run_make(*scene_ptr), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(Scenes, Golden, ::testing::ValuesIn(golden_cases),
                         [](const ::testing::TestParamInfo<golden_case> &info) {
                             return std::string(info.param.scene_name);
                         });

}  // namespace
