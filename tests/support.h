// support.h: shared fixtures for the tests: a 16-bit surface, a fresh field and sets of its
// cells, the program's start-up and the player's input through SDL's event queue.
#pragma once
#include <cstdint>
#include <initializer_list>
#include <set>
#include <utility>
#include <vector>

#include <SDL.h>
#include <gtest/gtest.h>

#include "action.h"
#include "eventhandler.h"
#include "sandbox.h"

// Opens SDL's windowless video driver with a 320 x 240 16-bit video surface and
// builds the catalogue on it, leaving an empty, fresh field and the neighbour orders
// of the transformations as the program starts them. Scripted draws are cleared
// when the test ends.
class FieldTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;
};

// Scripts the next draws of the random source; the values live in the object, so
// keep it alive while the draws are taken.
class ScriptedDraws {
public:
    ScriptedDraws(std::initializer_list<std::uint32_t> draws);
    ~ScriptedDraws();
    std::size_t remaining() const;
private:
    std::vector<std::uint32_t> draws_;
};

// Fills the field rectangle [x0, x1] x [y0, y1] with an element, through the grid operations.
void field_fill(std::int32_t x0, std::int32_t y0, std::int32_t x1, std::int32_t y1, std::uint32_t element);

// A field cell as (x, y).
using cell = std::pair<std::int32_t, std::int32_t>;
using cell_set = std::set<cell>;

// Every field cell that holds the element, flags ignored.
cell_set cells_holding(std::uint32_t element);

// The field cells that discs of this radius at these centres cover, worked out
// independently of the pen from the disc's definition.
cell_set discs_cover(std::initializer_list<cell> centres, std::int32_t radius);

// ---- the program's start-up and the player's input

// The program's start-up, without the frame loop, after an SDL_Quit that ends any
// start-up before it. Its shutdown is left out: that replaces the process with the
// menu program.
void program_start();
// The start-up alone, where SDL is not running.
void program_init();

// Events put on SDL's queue, as SDL itself would deliver them.
void push(SDL_Event event);
void push_joybutton(Uint8 button, bool down);
void push_key(SDLKey key, bool down);
void push_mouse_motion(Uint16 x, Uint16 y);
// The pointer motions waiting on the program's queue, after a pump.
int pending_mouse_motions();

// The input half of a frame, in the frame loop's order: events, stick, pen.
void input_frame_run();

// A joystick button event as a binding receives it.
struct recorded_button {
    Uint8 type, which, button, state;
    bool operator==(const recorded_button &) const = default;
};
void PrintTo(const recorded_button &event, std::ostream *os);

// Binds every joystick button to a recorder of the events it receives while the
// object lives, and puts the program's bindings back afterwards.
class button_recorder {
public:
    button_recorder();
    button_recorder(const button_recorder &) = delete;
    button_recorder &operator=(const button_recorder &) = delete;
    ~button_recorder();
    std::vector<recorded_button> events;
private:
    struct recording_action : action {
        button_recorder *owner;
    };
    static void record_function(action *action_ptr, const SDL_Event *event_ptr);
    recording_action recorder_;
    action *saved_[JOYBUTTONS_MAX];
};
