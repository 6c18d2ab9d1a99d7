// grittle-bench.cpp: times the step and the drawing of each scene per frame, and the floors beneath them.
#include <chrono>
#include <cstdlib>
#include <string>

#include <benchmark/benchmark.h>
#include <SDL.h>

#include "display.h"
#include "main.h"
#include "particle-counter.h"
#include "random.h"
#include "reference-step.h"
#include "sandbox.h"
#include "scenes.h"

namespace {

using bench_clock = std::chrono::steady_clock;

enum class phase { step, draw };

// The states around a frame's step, for the reference step's run beside the game's.
step_state before_step;
step_state after_step;

// One row per scene and phase. Every row runs its scene afresh and in full, frame by
// frame, so the step and the drawing rows of a scene time the same frames; the row's
// time is that of its phase alone, per frame. A step row also runs the reference step
// on each frame, from the state the game's step started from, and then goes on from
// the game's result: vs_reference is the game's step time over the reference's, both
// with the frame's writes (the scene's input, stick, pen, emitters) included, the
// state copies excluded.
void scene_phase_benchmark(benchmark::State &state, const scene *scene_ptr, phase timed)
{
    if (!scene_video_open()) {
        state.SkipWithError("no video surface");
        return;
    }
    scene_start(*scene_ptr);
    scene_frames_run(scene_ptr->warm_up_frames);
    double particles_total = 0;
    double seconds_total = 0;
    double reference_seconds_total = 0;
    for (auto _ : state) {
        const bench_clock::time_point start = bench_clock::now();
        scene_input_run();
        main_writes_run();
        const bench_clock::time_point written = bench_clock::now();
        if (timed == phase::step) {
            step_state_save(&before_step);
        }
        const bench_clock::time_point update_start = bench_clock::now();
        sandbox_update();
        const bench_clock::time_point stepped = bench_clock::now();
        if (timed == phase::step) {
            step_state_save(&after_step);
            step_state_load(before_step);
            const bench_clock::time_point reference_start = bench_clock::now();
            reference_step_run();
            const bench_clock::time_point reference_end = bench_clock::now();
            step_state_load(after_step);
            const std::chrono::duration<double> reference_seconds = (written - start) + (reference_end - reference_start);
            reference_seconds_total += reference_seconds.count();
        }
        const bench_clock::time_point draw_start = bench_clock::now();
        scene_draw_run();
        const bench_clock::time_point drawn = bench_clock::now();
        scene_flip_run();
        const std::chrono::duration<double> seconds =
            timed == phase::step ? (written - start) + (stepped - update_start) : drawn - draw_start;
        state.SetIterationTime(seconds.count());
        seconds_total += seconds.count();
        particles_total += sandbox_particles_count();
    }
    const double frames = static_cast<double>(state.iterations());
    state.counters["particles"] = particles_total / frames;
    // Seconds per particle per frame, shown with a unit prefix (n for nanoseconds).
    state.counters["per_particle"] = particles_total > 0 ? seconds_total / particles_total : 0;
    if (timed == phase::step && reference_seconds_total > 0) {
        state.counters["vs_reference"] = seconds_total / reference_seconds_total;
    }
}

// ---- The floors: what the least work of each kind costs on this machine

// One pass that reads and writes every cell of the grid, as the step's closing pass must.
void floor_grid_pass(benchmark::State &state)
{
    for (auto _ : state) {
        for (particle &cell : sandbox) {
            cell &= PARTICLE_INDEX_MASK;
        }
        benchmark::ClobberMemory();
    }
    state.counters["per_cell"] =
        benchmark::Counter(static_cast<double>(GRID_CELLS), benchmark::Counter::kIsIterationInvariantRate |
                                                                benchmark::Counter::kInvert);
}

// The renderer's least work: one rectangle fill per sector, every frame.
void floor_sector_fills(benchmark::State &state)
{
    if (!scene_video_open()) {
        state.SkipWithError("no video surface");
        return;
    }
    scene_start(*scene_find("idle"));
    for (auto _ : state) {
        for (const sandbox_sector &sector : sandbox_sectors) {
            SDL_Rect rectangle = {static_cast<Sint16>(sector.x), static_cast<Sint16>(sector.y),
                                  static_cast<Uint16>(sector.width), static_cast<Uint16>(sector.height)};
            SDL_FillRect(screen, &rectangle, sector.dominant_element->color);
        }
        benchmark::ClobberMemory();
    }
}

void floor_random_draw(benchmark::State &state)
{
    random_seed(SCENE_SEED);
    for (auto _ : state) {
        benchmark::DoNotOptimize(random_draw());
    }
}

void floor_rand(benchmark::State &state)
{
    std::srand(SCENE_SEED);
    for (auto _ : state) {
        benchmark::DoNotOptimize(std::rand());
    }
}

}  // namespace

int main(int argc, char **argv)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
        return 1;
    }
    benchmark::AddCustomContext("scene rows", "time per frame of the phase; step = the scene's input, stick, pen, emitters, "
                                              "simulation step; draw = the renderer (the flip is not timed)");
    benchmark::AddCustomContext("particles", "mean particle count over the measured frames");
    benchmark::AddCustomContext("per_particle", "the row's time per frame divided by the particle count");
    benchmark::AddCustomContext("vs_reference", "step rows: the game's step time over the plain reference "
                                                "step's (bench/reference-step.cpp) on the same frames");
    for (const scene &scene_ref : scenes) {
        for (const phase timed : {phase::step, phase::draw}) {
            const std::string name = std::string(scene_ref.name) + (timed == phase::step ? "/step" : "/draw");
            benchmark::RegisterBenchmark(name.c_str(), scene_phase_benchmark, &scene_ref, timed)
                ->UseManualTime()
                ->Iterations(scene_ref.measured_frames)
                ->Unit(benchmark::kMicrosecond);
        }
    }
    benchmark::RegisterBenchmark("floor/grid_pass", floor_grid_pass)->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark("floor/300_sector_fills", floor_sector_fills)->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark("floor/random_draw", floor_random_draw);
    benchmark::RegisterBenchmark("floor/rand", floor_rand);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    SDL_Quit();
    return 0;
}
