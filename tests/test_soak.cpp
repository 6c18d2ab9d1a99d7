// test_soak.cpp: long runs: random player input through the real frame loop, and a closed box that conserves its elements.
#include "support.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>

#include <SDL.h>

#include "invariants.h"
#include "main.h"
#include "particle-counter.h"

namespace {

// 200,000 frames in all, as four runs of 50,000 that ctest runs side by side: a
// frame costs from under a millisecond on an empty field to several on a busy one,
// too long for one process.
constexpr std::uint32_t SOAK_RUNS = 4;
constexpr std::uint32_t SOAK_FRAMES_PER_RUN = 50000;
constexpr std::uint32_t BOX_STEPS = 10000;

// Under the sanitizers a frame takes two to three times longer, and the sanitizer
// suite runs after the normal one, so that build runs a quarter of every count.
// GRITTLE_SOAK_DIVISOR, when set, divides by its value instead (1: the full counts).
// A build for another machine, run under an emulator, has its own default from the build.
#if defined(GRITTLE_SOAK_DIVISOR_DEFAULT)
constexpr unsigned long SOAK_DIVISOR_DEFAULT = GRITTLE_SOAK_DIVISOR_DEFAULT;
#elif defined(__SANITIZE_ADDRESS__)
constexpr unsigned long SOAK_DIVISOR_DEFAULT = 4;
#else
constexpr unsigned long SOAK_DIVISOR_DEFAULT = 1;
#endif

std::uint32_t soak_scaled(std::uint32_t count)
{
    const char *const text = std::getenv("GRITTLE_SOAK_DIVISOR");
    const unsigned long divisor =
        text == nullptr || *text == '\0' ? SOAK_DIVISOR_DEFAULT : std::strtoul(text, nullptr, 10);
    return divisor <= 1 ? count : static_cast<std::uint32_t>(count / divisor);
}

// The player: a seeded generator of its own picks the input, so that the program's
// draws stay in the program's random source, seeded too.
class random_player {
public:
    explicit random_player(std::uint32_t seed) : generator_(seed) {}

    // Between zero and three events for the coming frame.
    void frame_input_post()
    {
        if (uniform(0, 99) < 55) {
            return;
        }
        const std::uint32_t events = uniform(1, 3);
        for (std::uint32_t i = 0; i < events; ++i) {
            event_post();
        }
    }

private:
    std::mt19937 generator_;

    std::uint32_t uniform(std::uint32_t low, std::uint32_t high)
    {
        return std::uniform_int_distribution<std::uint32_t>(low, high)(generator_);
    }

    // Weighted so that strokes, stick moves and element changes dominate, while the
    // field is cleared seldom enough to fill up between clears.
    void event_post()
    {
        // The emulating keys, without Space (clear) and Return (quit), which have their own share.
        static constexpr std::array<SDLKey, 17> keys = {
            SDLK_KP8, SDLK_KP7, SDLK_KP4, SDLK_KP1, SDLK_KP2, SDLK_KP3, SDLK_KP6,     SDLK_KP9,     SDLK_e,
            SDLK_q,   SDLK_a,   SDLK_d,   SDLK_w,   SDLK_s,   SDLK_KP_PLUS, SDLK_KP_MINUS, SDLK_KP5};
        const std::uint32_t pick = uniform(0, 999);
        SDL_Event event = {};
        if (pick < 300) {
            key_set(&event, keys[uniform(0, keys.size() - 1)]);
        } else if (pick < 320) {
            key_set(&event, static_cast<std::uint16_t>(uniform(0, 0xffff)));
        } else if (pick < 600) {
            // Buttons 0..18 except select (9) and start (8).
            std::uint32_t button = uniform(0, 16);
            button += button >= 8 ? 2 : 0;
            joybutton_set(&event, static_cast<std::uint8_t>(button));
        } else if (pick < 620) {
            joybutton_set(&event, static_cast<std::uint8_t>(uniform(0, 255)));
        } else if (pick < 800) {
            event.motion.type = SDL_MOUSEMOTION;
            // Mostly over the field, now and then a little past its right or bottom edge.
            event.motion.x = static_cast<std::uint16_t>(uniform(0, 339));
            event.motion.y = static_cast<std::uint16_t>(uniform(0, 259));
        } else if (pick < 810) {
            event.motion.type = SDL_MOUSEMOTION;
            event.motion.x = static_cast<std::uint16_t>(uniform(0, 0xffff));
            event.motion.y = static_cast<std::uint16_t>(uniform(0, 0xffff));
        } else if (pick < 975) {
            const bool down = uniform(0, 1);
            event.button.type = down ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
            event.button.button = static_cast<std::uint8_t>(uniform(1, 5));
            event.button.state = down ? SDL_PRESSED : SDL_RELEASED;
        } else if (pick < 994) {
            joybutton_set(&event, 9);
        } else if (pick < 997) {
            key_set(&event, SDLK_RETURN);
        } else {
            event.quit.type = SDL_QUIT;
        }
        SDL_PushEvent(&event);
    }

    void key_set(SDL_Event *event, std::uint16_t symbol)
    {
        const bool down = uniform(0, 1);
        event->key.type = down ? SDL_KEYDOWN : SDL_KEYUP;
        event->key.state = down ? SDL_PRESSED : SDL_RELEASED;
        // SDL hands over a 32-bit field; a symbol of 512 or more is no value of SDLKey.
        const std::uint32_t word = symbol;
        std::memcpy(&event->key.keysym.sym, &word, sizeof word);
    }

    void joybutton_set(SDL_Event *event, std::uint8_t button)
    {
        const bool down = uniform(0, 1);
        event->jbutton.type = down ? SDL_JOYBUTTONDOWN : SDL_JOYBUTTONUP;
        event->jbutton.button = button;
        event->jbutton.state = down ? SDL_PRESSED : SDL_RELEASED;
    }
};

class Soak : public FieldTest {};
class SoakRun : public FieldTest, public ::testing::WithParamInterface<std::uint32_t> {};

// The whole frame loop for a long run of random input: the invariants hold every
// 1,000 frames. A quit ends the loop in the program; here it is noted and the run
// goes on, as if the player had started the game again with the field as it was.
TEST_P(SoakRun, RandomPlayerKeepsEveryInvariant)
{
    program_state_reset(777 + GetParam());
    random_player player(2024 + GetParam());
    const std::uint32_t frames = soak_scaled(SOAK_FRAMES_PER_RUN);
    std::uint32_t quits = 0;
    std::int32_t most_particles = 0;
    for (std::uint32_t frame = 1; frame <= frames; ++frame) {
        player.frame_input_post();
        main_frame_run(frame);
        if (done_flag) {
            ++quits;
            done_flag = false;
        }
        if (frame % 1000 == 0 || frame == frames) {
            const std::string violation = invariants_violation();
            ASSERT_EQ(violation, "") << "after frame " << frame;
            most_particles = std::max(most_particles, sandbox_particles_count());
        }
    }
    // The run did reach the states it is meant to cover.
    if (frames >= 10000) {
        EXPECT_GT(quits, 0u);
        EXPECT_GT(most_particles, 10000);
    }
}

INSTANTIATE_TEST_SUITE_P(Soak, SoakRun, ::testing::Range(0u, SOAK_RUNS));

// A closed wall box holding only elements without rules: movement only swaps cells,
// so no element's count may change in any step.
TEST_F(Soak, WalledBoxConservesEveryElement)
{
    constexpr std::int32_t left = 80;
    constexpr std::int32_t right = 239;
    constexpr std::int32_t top = 60;
    constexpr std::int32_t bottom = 219;
    program_state_reset(5);
    field_fill(left, top, right, bottom, ELEMENT_WALL);
    std::mt19937 layout(99);
    constexpr std::uint32_t contents[] = {ELEMENT_NOTHING, ELEMENT_SAND, ELEMENT_WATER, ELEMENT_OIL};
    for (std::int32_t y = top + 1; y < bottom; ++y) {
        for (std::int32_t x = left + 1; x < right; ++x) {
            sandbox_particle_set(x, y, contents[layout() % 4]);
        }
    }
    sandbox_sectors_update();
    std::array<std::int32_t, ELEMENTS_MAX> before = {};
    field_element_counts(before.data());
    ASSERT_GT(before[ELEMENT_SAND], 0);
    ASSERT_GT(before[ELEMENT_WATER], 0);
    ASSERT_GT(before[ELEMENT_OIL], 0);
    const std::uint32_t steps = soak_scaled(BOX_STEPS);
    for (std::uint32_t frame = 1; frame <= steps; ++frame) {
        sandbox_update();
        std::array<std::int32_t, ELEMENTS_MAX> now = {};
        field_element_counts(now.data());
        ASSERT_EQ(now, before) << "after step " << frame;
    }
    EXPECT_EQ(invariants_violation(), "");
    // Settled by weight: sand on the floor, the empty space on top.
    EXPECT_EQ(particle_element_index(sandbox_particle_get(160, bottom - 1)), ELEMENT_SAND);
    EXPECT_EQ(particle_element_index(sandbox_particle_get(160, top + 1)), ELEMENT_NOTHING);
}

}  // namespace
