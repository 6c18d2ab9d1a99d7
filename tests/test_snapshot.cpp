// test_snapshot.cpp: the program's state as bytes: read back, it goes on as it would have; refused, it changes nothing.
#include "support.h"

#include <algorithm>
#include <vector>

#include "emitter.h"
#include "gamepad.h"
#include "gp2xbuttons.h"
#include "gp2xstick.h"
#include "main.h"
#include "pen.h"
#include "random.h"
#include "snapshot.h"

namespace {

std::vector<std::uint8_t> snapshot_take()
{
    std::vector<std::uint8_t> snapshot(SNAPSHOT_SIZE);
    snapshot_write(snapshot.data());
    return snapshot;
}

// A game under way: strokes, an emitter off, a held direction and a held button.
class SnapshotTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        program_start();
        random_seed(77);
        push_key(SDLK_e, true);
        push_key(SDLK_e, false);
        push_key(SDLK_w, true);
        push_key(SDLK_w, false);
        push_key(SDLK_s, true);
        push_key(SDLK_s, false);
        push_mouse_motion(120, 80);
        push_key(SDLK_d, true);
        for (std::uint32_t frame = 1; frame <= 40; ++frame) {
            if (frame == 20) {
                push_key(SDLK_KP6, true);
            }
            main_frame_run(frame);
        }
    }

    // Frames on, with the same input each time, and what they leave.
    std::vector<std::uint8_t> frames_run(std::uint32_t from, int count)
    {
        for (int i = 0; i < count; ++i) {
            if (i == 10) {
                push_key(SDLK_KP6, false);
                push_key(SDLK_d, false);
            }
            main_frame_run(from + static_cast<std::uint32_t>(i));
        }
        return snapshot_take();
    }
};

TEST_F(SnapshotTest, ReadBackTheGameGoesOnAsItWouldHave)
{
    const std::vector<std::uint8_t> saved = snapshot_take();
    ASSERT_GT(cells_holding(ELEMENT_SAND).size(), 100u) << "the stroke is in the field";
    const std::vector<std::uint8_t> then = frames_run(41, 60);
    // Something else meanwhile, then the saved state again.
    field_fill(0, 0, FIELD_WIDTH - 1, FIELD_HEIGHT - 1, ELEMENT_WALL);
    random_seed(1);
    pen_radius_double();
    ASSERT_TRUE(snapshot_read(saved.data()));
    EXPECT_EQ(snapshot_take(), saved);
    EXPECT_EQ(pen.radius, 4);
    EXPECT_EQ(pen.paint_element, element_sand_ptr);
    EXPECT_FALSE(emitter_sand.enabled);
    EXPECT_EQ(stick_direction, 8u) << "the held direction, made again from the held button";
    const std::vector<std::uint8_t> again = frames_run(41, 60);
    const auto differ = std::mismatch(again.begin(), again.end(), then.begin());
    EXPECT_TRUE(differ.first == again.end()) << "the frames after it differ from byte " << (differ.first - again.begin());
}

// The layout is fixed: the field's cells two to a byte, the first in the low half.
TEST_F(SnapshotTest, TheFieldIsFourBitsACellInRows)
{
    field_fill(0, 0, FIELD_WIDTH - 1, FIELD_HEIGHT - 1, ELEMENT_NOTHING);
    sandbox_particle_set(0, 0, ELEMENT_FIRE);
    sandbox_particle_set(1, 0, ELEMENT_WATER);
    sandbox_particle_set(FIELD_WIDTH - 1, FIELD_HEIGHT - 1, ELEMENT_PLANT);
    const std::vector<std::uint8_t> snapshot = snapshot_take();
    EXPECT_EQ(snapshot[0], ELEMENT_FIRE | ELEMENT_WATER << 4);
    EXPECT_EQ(snapshot[SNAPSHOT_FIELD_SIZE - 1], ELEMENT_PLANT << 4);
}

TEST_F(SnapshotTest, AStateTheProgramCannotBeInIsRefusedAndChangesNothing)
{
    const std::vector<std::uint8_t> good = snapshot_take();
    constexpr std::size_t rest = SNAPSHOT_FIELD_SIZE;
    constexpr std::size_t orders = rest + 8, pen_at = orders + 8, emitters = pen_at + 7, holders = emitters + 20;
    constexpr std::size_t pad = holders + 256;
    struct damage_case {
        const char *what;
        std::size_t at;
        std::uint8_t value;
    };
    const damage_case cases[] = {
        {"a cell of element 10", 100, 0x0a},
        {"a cell of element 15, in the high half", 101, 0xf0},
        {"a neighbour order that repeats a direction", orders, 1},
        {"a diagonal order with an orthogonal direction", orders + 4, 0},
        {"the pen past the field's right edge", pen_at + 1, 0x02},
        {"a radius of 0", pen_at + 4, 0},
        {"a radius of 121", pen_at + 4, 121},
        {"a paint element past the catalogue", pen_at + 5, 10},
        {"a drawing flag of 2", pen_at + 6, 2},
        {"a flow of 1.5 (0x3fc00000)", emitters + 3, 0x3f},
        {"an emitter on of 7", emitters + 4, 7},
        {"a button held by an input that is none", holders, 8},
        {"a button the pad holds while it is not translated", holders + GP2X_BUTTON_B, JOYBUTTON_SOURCE_PAD},
        {"an axis pushed 2 ways", pad + 5, 2},
        {"a focus of 3", pad + 11, 3},
    };
    for (const damage_case &c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<std::uint8_t> damaged = good;
        damaged[c.at] = c.value;
        if (c.at == emitters + 3) {
            damaged[emitters + 2] = 0xc0;
            damaged[emitters + 1] = 0;
            damaged[emitters] = 0;
        }
        EXPECT_FALSE(snapshot_read(damaged.data()));
        EXPECT_EQ(snapshot_take(), good) << "the program was touched";
    }
}

}  // namespace
