// support.cpp: shared fixtures for the tests.
#include "support.h"

#include <algorithm>
#include <cstdlib>
#include <ostream>

#include <SDL.h>

#include "display.h"
#include "eventqueue.h"
#include "gp2xstick.h"
#include "main.h"
#include "pen.h"
#include "random.h"

// Brings SDL up on its dummy video driver in one of two ways: FieldTest builds just the field and
// the catalogue, while program_start and program_init run the program's own init(). The push
// helpers then put events on SDL's queue, and input_frame_run has the program handle them. Much of
// the state is global: the random script, done_flag, event_queue and map_joybutton outlast a
// single test, so the fixtures here reset or restore what they change.
void FieldTest::SetUp()
{
    // The final 0 keeps a driver that the environment already names, so a run by hand can still
    // choose a visible one.
    setenv("SDL_VIDEODRIVER", "dummy", 0);
    // A failed ASSERT leaves SetUp at once, and googletest then skips the test body but still runs
    // TearDown.
    ASSERT_EQ(SDL_Init(SDL_INIT_VIDEO), 0) << SDL_GetError();
    SDL_Surface *const surface = SDL_SetVideoMode(FIELD_WIDTH, FIELD_HEIGHT, 16, SDL_HWSURFACE);
    ASSERT_NE(surface, nullptr) << SDL_GetError();
    sandbox_display_init(surface, FIELD_WIDTH, FIELD_HEIGHT);
    // The catalogue maps its colours through this format, so the video mode has to be set first.
    sandbox_init(surface->format);
    sandbox_neighbour_orders_reset();
    random_seed(12345);
}

void FieldTest::TearDown()
{
    random_script_clear();
    SDL_Quit();
}

ScriptedDraws::ScriptedDraws(std::initializer_list<std::uint32_t> draws) : draws_(draws)
{
    // The script is given the member's storage because the initializer list's own array is gone
    // once the constructing expression ends.
    random_script_set(draws_.data(), draws_.size());
}

ScriptedDraws::~ScriptedDraws()
{
    // This runs before draws_ is destroyed, so the script is cleared while its values still exist.
    random_script_clear();
}

std::size_t ScriptedDraws::remaining() const
{
    return random_script_remaining();
}

void field_fill(std::int32_t x0, std::int32_t y0, std::int32_t x1, std::int32_t y1, std::uint32_t element)
{
    // Both corners are included, so equal corners fill one cell and reversed ones fill nothing.
    for (std::int32_t y = y0; y <= y1; ++y) {
        for (std::int32_t x = x0; x <= x1; ++x) {
            sandbox_particle_set(x, y, element);
        }
    }
}

cell_set cells_holding(std::uint32_t element)
{
    cell_set cells;
    for (std::int32_t y = 0; y < FIELD_HEIGHT; ++y) {
        for (std::int32_t x = 0; x < FIELD_WIDTH; ++x) {
            if (particle_element_index(sandbox_particle_get(x, y)) == element) {
                cells.insert({x, y});
            }
        }
    }
    return cells;
}

cell_set discs_cover(std::initializer_list<cell> centres, std::int32_t radius)
{
    cell_set cells;
    for (const cell &centre : centres) {
        for (std::int32_t y = 0; y < FIELD_HEIGHT; ++y) {
            for (std::int32_t x = 0; x < FIELD_WIDTH; ++x) {
                const std::int32_t dx = x - centre.first;
                const std::int32_t dy = y - centre.second;
                // The rim counts: radius 1 covers the centre and its four orthogonal neighbours,
                // since a diagonal one gives 2 > 1.
                if (dx * dx + dy * dy <= radius * radius) {
                    cells.insert({x, y});
                }
            }
        }
    }
    return cells;
}

void program_start()
{
    SDL_Quit();
    program_init();
}

void program_init()
{
    setenv("SDL_VIDEODRIVER", "dummy", 0);
    // The flag is a global, so a value left by an earlier run in this process would otherwise
    // carry over.
    done_flag = false;
    init();
    // Start-up seeds from the clock; a fixed seed keeps any unscripted draw repeatable.
    random_seed(2024);
    SDL_Event discarded;
    // Drains what start-up queued, so that a test meets only the events it pushes itself.
    while (SDL_PollEvent(&discarded)) {
    }
}

void push(SDL_Event event)
{
    // The ASSERT returns from this helper alone; the calling test goes on with the failure
    // recorded.
    ASSERT_EQ(SDL_PushEvent(&event), 0) << SDL_GetError();
}

void push_joybutton(Uint8 button, bool down)
{
    SDL_Event event = {};
    event.jbutton.type = down ? SDL_JOYBUTTONDOWN : SDL_JOYBUTTONUP;
    event.jbutton.which = 0;
    event.jbutton.button = button;
    event.jbutton.state = down ? SDL_PRESSED : SDL_RELEASED;
    push(event);
}

void push_key(SDLKey key, bool down)
{
    SDL_Event event = {};
    event.key.type = down ? SDL_KEYDOWN : SDL_KEYUP;
    event.key.state = down ? SDL_PRESSED : SDL_RELEASED;
    event.key.keysym.sym = key;
    push(event);
}

void push_mouse_motion(Uint16 x, Uint16 y)
{
    SDL_Event event = {};
    event.motion.type = SDL_MOUSEMOTION;
    event.motion.x = x;
    event.motion.y = y;
    push(event);
}

int pending_mouse_motions()
{
    // SDL delivers motions, the warp's among them, into the program's own queue.
    SDL_PumpEvents();
    int motions = 0;
    for (int i = 0; i < event_queue.count; ++i) {
        // The queue is a ring: with head on the last slot, i = 1 wraps to slot 0. Counting removes
        // nothing.
        motions += event_queue.events[(event_queue.head + i) % EVENT_QUEUE_CAPACITY].type == SDL_MOUSEMOTION;
    }
    return motions;
}

void input_frame_run()
{
    eventhandler_process_events();
    stick_pen_move();
    pen_draw();
}

void PrintTo(const recorded_button &event, std::ostream *os)
{
    *os << (event.type == SDL_JOYBUTTONDOWN ? "down " : event.type == SDL_JOYBUTTONUP ? "up " : "type ")
        << int(event.button) << " (joystick " << int(event.which) << ", state " << int(event.state) << ")";
}

button_recorder::button_recorder()
{
    std::copy(std::begin(map_joybutton), std::end(map_joybutton), saved_);
    action_init(&recorder_, record_function);
    // The callback receives only the action pointer, and this link leads it back to the recorder
    // object.
    recorder_.owner = this;
    std::fill(std::begin(map_joybutton), std::end(map_joybutton), &recorder_);
}

button_recorder::~button_recorder()
{
    std::copy(std::begin(saved_), std::end(saved_), map_joybutton);
}

void button_recorder::record_function(action *action_ptr, const SDL_Event *event_ptr)
{
    const SDL_JoyButtonEvent &button = event_ptr->jbutton;
    // The downcast holds because record_function is installed only in recorder_, which is a
    // recording_action.
    static_cast<recording_action *>(action_ptr)->owner->events.push_back(
        {button.type, button.which, button.button, button.state});
}
