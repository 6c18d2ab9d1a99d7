// test_joystick.cpp: the game played through SDL's own joystick path, with a virtual
// joystick that SDL 2 attaches beneath the compatibility layer before start-up.
#include "support.h"

#include <cstdint>
#include <cstdlib>

#include <SDL.h>

#include "gamepad.h"
#include "gp2xbuttons.h"
#include "gp2xstick.h"
#include "main.h"
#include "pen.h"
#include "sdl2.h"
#include "sdl2_virtual_joystick.h"

namespace {

struct virtual_joystick_kind {
    std::uint16_t type;
    std::uint16_t axes;
    std::uint16_t buttons;
    const char *name;
};

constexpr virtual_joystick_kind STANDARD_CONTROLLER = {SDL2_JOYSTICK_TYPE_GAMECONTROLLER, SDL2_CONTROLLER_AXES, SDL2_CONTROLLER_BUTTONS, "virtual controller"};
// The handheld's joystick as SDL shows it: nineteen buttons and nothing else.
constexpr virtual_joystick_kind HANDHELD_JOYSTICK = {SDL2_JOYSTICK_TYPE_UNKNOWN, 0, GP2X_BUTTONS_MAX, "GP2X"};

// A virtual joystick of SDL 2, attached as its joystick 0 for the object's life.
// Values set on it reach the program as SDL reads the joystick, in the next pump.
class virtual_joystick {
public:
    explicit virtual_joystick(const virtual_joystick_kind &kind)
    {
        void *const sdl2 = sdl2_library_get();
        ready_ = sdl2 != nullptr && library_symbol_get(sdl2, "SDL_InitSubSystem", init_) &&
                 library_symbol_get(sdl2, "SDL_QuitSubSystem", quit_) &&
                 library_symbol_get(sdl2, "SDL_JoystickAttachVirtualEx", attach_) &&
                 library_symbol_get(sdl2, "SDL_JoystickDetachVirtual", detach_) &&
                 library_symbol_get(sdl2, "SDL_JoystickOpen", open_) &&
                 library_symbol_get(sdl2, "SDL_JoystickClose", close_) &&
                 library_symbol_get(sdl2, "SDL_JoystickSetVirtualButton", button_set_) &&
                 library_symbol_get(sdl2, "SDL_JoystickSetVirtualAxis", axis_set_) &&
                 init_(SDL2_INIT_JOYSTICK) == 0;
        if (!ready_) {
            return;
        }
        sdl2_virtual_joystick_desc desc = {};
        desc.version = SDL2_VIRTUAL_JOYSTICK_DESC_VERSION;
        desc.type = kind.type;
        desc.axes = kind.axes;
        desc.buttons = kind.buttons;
        desc.name = kind.name;
        device_ = attach_(&desc);
        joystick_ = device_ == 0 ? open_(device_) : nullptr;
        ready_ = joystick_ != nullptr;
    }
    virtual_joystick(const virtual_joystick &) = delete;
    virtual_joystick &operator=(const virtual_joystick &) = delete;
    ~virtual_joystick()
    {
        if (joystick_ != nullptr) {
            close_(joystick_);
        }
        if (device_ >= 0) {
            detach_(device_);
        }
        if (quit_ != nullptr) {
            quit_(SDL2_INIT_JOYSTICK);
        }
    }
    bool ready() const { return ready_; }
    void button_set(int button, bool pressed) { ASSERT_EQ(button_set_(joystick_, button, pressed ? 1 : 0), 0); }
    void axis_set(int axis, Sint16 value) { ASSERT_EQ(axis_set_(joystick_, axis, value), 0); }

private:
    int (*init_)(std::uint32_t) = nullptr;
    void (*quit_)(std::uint32_t) = nullptr;
    int (*attach_)(const sdl2_virtual_joystick_desc *) = nullptr;
    int (*detach_)(int) = nullptr;
    void *(*open_)(int) = nullptr;
    void (*close_)(void *) = nullptr;
    int (*button_set_)(void *, int, std::uint8_t) = nullptr;
    int (*axis_set_)(void *, int, Sint16) = nullptr;
    bool ready_ = false;
    int device_ = -1;
    void *joystick_ = nullptr;
};

class JoystickTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // As scripts/run has it; and SDL's windowless driver never has the input
        // focus, without which SDL 2 passes on no joystick's presses.
        setenv("SDL12COMPAT_USE_GAME_CONTROLLERS", "1", 1);
        setenv("SDL_JOYSTICK_ALLOW_BACKGROUND_EVENTS", "1", 1);
        ASSERT_NE(sdl2_library_get(), nullptr) << "these tests need SDL 1.2 over SDL 2";
        // The layer's SDL_Quit ends SDL 2 too, and with it every virtual joystick: it
        // comes before the joystick is attached, never after.
        SDL_Quit();
    }
    void TearDown() override
    {
        SDL_Quit();
        gamepad_sdl2_stop();
    }
};

// The frames the input half runs, so that SDL reads the joystick between them.
void input_frames_run(int frames)
{
    for (int frame = 0; frame < frames; ++frame) {
        input_frame_run();
    }
}

TEST_F(JoystickTest, GameControllerPlaysAsTheHandheld)
{
    virtual_joystick pad(STANDARD_CONTROLLER);
    ASSERT_TRUE(pad.ready());
    program_init();
    ASSERT_TRUE(gamepad.translating) << "joystick 0 is not taken for a game controller";

    // The stick moves the pen, and the pointer follows it.
    pen_warp(100, 100);
    pad.axis_set(GAMEPAD_AXIS_LEFT_X, 30000);
    input_frames_run(2);
    EXPECT_EQ(pen.x, 106);
    EXPECT_EQ(pen.y, 100);
    pad.axis_set(GAMEPAD_AXIS_LEFT_X, 0);
    input_frames_run(1);
    EXPECT_EQ(stick_direction, 0u);
    EXPECT_EQ(pen.x, 106);

    // B draws a stroke as the d-pad takes the pen down.
    sandbox_clear();
    pad.button_set(GAMEPAD_BUTTON_B, true);
    pad.button_set(GAMEPAD_BUTTON_DPAD_DOWN, true);
    input_frames_run(1);
    EXPECT_EQ(pen.draw_flag, 1);
    EXPECT_EQ(pen.y, 103);
    EXPECT_EQ(cells_holding(ELEMENT_WALL), discs_cover({{106, 101}, {106, 102}, {106, 103}}, 2));
    pad.button_set(GAMEPAD_BUTTON_B, false);
    pad.button_set(GAMEPAD_BUTTON_DPAD_DOWN, false);
    input_frames_run(1);
    EXPECT_EQ(pen.draw_flag, 0);

    // Guide, the handheld's start by number, leaves the game running.
    pad.button_set(GAMEPAD_BUTTON_GUIDE, true);
    input_frames_run(1);
    EXPECT_FALSE(done_flag);

    // Select clears the field, start ends the game.
    field_fill(10, 10, 40, 30, ELEMENT_WALL);
    pad.button_set(GAMEPAD_BUTTON_BACK, true);
    input_frames_run(1);
    EXPECT_TRUE(cells_holding(ELEMENT_WALL).empty());
    pad.button_set(GAMEPAD_BUTTON_START, true);
    input_frames_run(1);
    EXPECT_TRUE(done_flag);
}

// The handheld's own joystick, in the mode that shows controllers, is still joystick 0
// with its nineteen buttons, each doing what it does on the handheld.
TEST_F(JoystickTest, HandheldJoystickStillActsAsItsOwnButtons)
{
    virtual_joystick handheld(HANDHELD_JOYSTICK);
    ASSERT_TRUE(handheld.ready());
    program_init();
    ASSERT_EQ(SDL_NumJoysticks(), 1);
    EXPECT_FALSE(gamepad.translating);

    pen_warp(100, 100);
    handheld.button_set(GP2X_BUTTON_RIGHT, true);
    handheld.button_set(GP2X_BUTTON_B, true);
    input_frames_run(1);
    EXPECT_EQ(pen.x, 103);
    EXPECT_EQ(cells_holding(ELEMENT_WALL), discs_cover({{101, 100}, {102, 100}, {103, 100}}, 2));
    handheld.button_set(GP2X_BUTTON_RIGHT, false);
    handheld.button_set(GP2X_BUTTON_B, false);
    handheld.button_set(GP2X_BUTTON_SELECT, true);
    input_frames_run(1);
    EXPECT_EQ(pen.draw_flag, 0);
    EXPECT_TRUE(cells_holding(ELEMENT_WALL).empty());
    handheld.button_set(GP2X_BUTTON_START, true);
    input_frames_run(1);
    EXPECT_TRUE(done_flag);
}

// Started by itself, with nothing in its environment about the layout, the game asks
// for the standard one, as scripts/run used to: the right stick's click, which as a
// raw button would be number 8, the handheld's start, leaves it running, and the
// pad's start ends it. A player's own setting wins: asked for raw numbers, button 8
// is start.
TEST_F(JoystickTest, TheGameAsksForTheStandardLayoutUnlessThePlayerSetIt)
{
    struct layout_case {
        const char *setting;  // null: unset
        bool translated;
    };
    for (const layout_case &c : {layout_case{nullptr, true}, layout_case{"0", false}}) {
        SCOPED_TRACE(c.setting != nullptr ? c.setting : "unset");
        if (c.setting != nullptr) {
            setenv("SDL12COMPAT_USE_GAME_CONTROLLERS", c.setting, 1);
        } else {
            unsetenv("SDL12COMPAT_USE_GAME_CONTROLLERS");
        }
        SDL_Quit();
        virtual_joystick pad(STANDARD_CONTROLLER);
        ASSERT_TRUE(pad.ready());
        program_init();
        EXPECT_EQ(gamepad.translating, c.translated);
        pad.button_set(GAMEPAD_BUTTON_RIGHT_STICK, true);
        input_frames_run(2);
        EXPECT_EQ(done_flag, !c.translated);
        if (c.translated) {
            pad.button_set(GAMEPAD_BUTTON_START, true);
            input_frames_run(2);
            EXPECT_TRUE(done_flag);
        }
    }
}

}  // namespace
