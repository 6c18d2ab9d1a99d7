// test_dispatch.cpp: actions, trigger states and the dispatch of SDL events to them.
#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <string>
#include <vector>

#include <SDL.h>
#include <gtest/gtest.h>

#include "action.h"
#include "eventhandler.h"
#include "main.h"
#include "pen.h"
#include "support.h"

namespace {

// ---- events

SDL_Event event_of_type(std::uint8_t type)
{
    SDL_Event event;
    // Zeroing the whole union gives the fields a test leaves unset a known value. The type has to
    // be written afterwards, because the memset covers it too.
    std::memset(&event, 0, sizeof event);
    event.type = type;
    return event;
}

// The symbol is stored as raw bits, so that symbols SDL never delivers can be posted.
SDL_Event key_event(std::uint8_t type, std::int32_t symbol)
{
    // The memcpy below fills the enum field from a 32-bit integer, so the two must have the same
    // size or part of the symbol would be lost or neighbouring bytes overwritten.
    static_assert(sizeof(SDLKey) == sizeof(std::int32_t));
    SDL_Event event = event_of_type(type);
    std::memcpy(&event.key.keysym.sym, &symbol, sizeof symbol);
    return event;
}

SDL_Event joybutton_event(std::uint8_t type, std::uint8_t button)
{
    // The state field stays 0 even for a press, so a test built on this event relies on its type
    // alone to tell a press from a release.
    SDL_Event event = event_of_type(type);
    event.jbutton.button = button;
    return event;
}

SDL_Event motion_event(std::uint16_t x, std::uint16_t y)
{
    // SDL carries coordinates as unsigned 16-bit values, so a position left of or above the field
    // cannot be expressed here; 65535 is the largest.
    SDL_Event event = event_of_type(SDL_MOUSEMOTION);
    event.motion.x = x;
    event.motion.y = y;
    return event;
}

SDL_Event mouse_button_event(std::uint8_t type, std::uint8_t button)
{
    SDL_Event event = event_of_type(type);
    event.button.button = button;
    return event;
}

void post(SDL_Event event)
{
    // An ASSERT only leaves this helper, not the test that called it, so after a failed push the
    // test runs on with that event missing. The parameter is a copy because SDL_PushEvent takes a
    // non-const pointer.
    ASSERT_EQ(SDL_PushEvent(&event), 0) << SDL_GetError();
}

// ---- recording actions

// What an action saw: which action, the event's type, and its key symbol or button.
struct invocation {
    int action_id;
    int type;
    // Key symbol or button number, or -1 for an event type that has neither.
    int code;
    bool operator==(const invocation &) const = default;
};

// GoogleTest finds this operator for the vectors it compares, so a mismatch prints readable
// records.
std::ostream &operator<<(std::ostream &out, const invocation &i)
{
    return out << "{action " << i.action_id << ", type " << i.type << ", code " << i.code << "}";
}

// Shared log of the recording actions. The Dispatch fixture empties it before each test, but
// nothing empties it between dispatches inside a test, so expectations there cover everything
// since the start.
std::vector<invocation> invocations;

// The tables hold plain action pointers. Deriving from action lets a recorder be bound like any
// other, and the id tells which one was reached.
struct recording_action : action {
    int id;
};

int event_code(const SDL_Event *event_ptr)
{
    switch (event_ptr->type) {
    case SDL_KEYDOWN:
    case SDL_KEYUP:
        return static_cast<int>(event_ptr->key.keysym.sym);
    case SDL_JOYBUTTONDOWN:
    case SDL_JOYBUTTONUP:
        return event_ptr->jbutton.button;
    default:
        return -1;
    }
}

void recording_function(action *action_ptr, const SDL_Event *event_ptr)
{
    // The downcast holds only if the action really is a recording_action. Tests that store this
    // callback in a plain action must therefore never let it be invoked. The event's values are
    // copied out, so the log does not depend on how long the event lives.
    invocations.push_back({static_cast<recording_action *>(action_ptr)->id, event_ptr->type, event_code(event_ptr)});
}

// Returned by value, so the caller must keep it in a variable and bind that variable's address.
// The variable has to stay alive for as long as events are dispatched to it.
recording_action recorder(int id)
{
    recording_action a;
    action_init(&a, recording_function);
    a.id = id;
    return a;
}

// A plain action's function gets no arguments, so a counter is the only trace it can leave. It is
// set back to 0 before each case that reads it.
int plain_runs;
void plain_run() { ++plain_runs; }

// ---- trigger states

constexpr std::array<int, 256> expected_trigger_states()
{
    std::array<int, 256> states{};
    states.fill(TRIGGER_STATE_OTHER);
    // Quit counts as a press although no button is involved, which is why a plain action stored
    // with the pressed state also runs on SDL_QUIT.
    for (int type : {SDL_KEYDOWN, SDL_MOUSEBUTTONDOWN, SDL_JOYBUTTONDOWN, SDL_QUIT}) {
        states[type] = TRIGGER_STATE_PRESSED;
    }
    for (int type : {SDL_KEYUP, SDL_MOUSEBUTTONUP, SDL_JOYBUTTONUP}) {
        states[type] = TRIGGER_STATE_RELEASED;
    }
    return states;
}

TEST(TriggerState, EveryEventType)
{
    constexpr std::array<int, 256> expected = expected_trigger_states();
    // Checks the expectation table itself while compiling, with one entry that was overridden and
    // one that kept the fill value.
    static_assert(expected[SDL_QUIT] == TRIGGER_STATE_PRESSED && expected[SDL_MOUSEMOTION] == TRIGGER_STATE_OTHER);
    // The event type is one byte, so 256 values cover it completely. The counter is an int because
    // a byte would wrap from 255 to 0 and the loop would not end.
    for (int type = 0; type < 256; ++type) {
        const SDL_Event event = event_of_type(static_cast<std::uint8_t>(type));
        EXPECT_EQ(event_trigger_state(&event), expected[type]) << "event type " << type;
    }
}

// ---- actions

TEST(Action, InitStoresTheCallback)
{
    action a{};
    action_init(&a, recording_function);
    EXPECT_EQ(a.function, recording_function);
}

TEST(Action, InvokeCallsTheCallbackWithTheActionAndTheEvent)
{
    // Only a lambda without captures converts to a function pointer, so what it saw has to go into
    // static variables rather than locals.
    static const action *seen_action;
    static const SDL_Event *seen_event;
    action a{};
    action_init(&a, [](action *action_ptr, const SDL_Event *event_ptr) {
        seen_action = action_ptr;
        seen_event = event_ptr;
    });
    const SDL_Event event = event_of_type(SDL_KEYDOWN);
    action_invoke(&a, &event);
    EXPECT_EQ(seen_action, &a);
    EXPECT_EQ(seen_event, &event);
}

TEST(Action, InvokeWithoutActionOrCallbackDoesNothing)
{
    invocations.clear();
    const SDL_Event event = event_of_type(SDL_KEYDOWN);
    // Two separate guards are exercised: first the action pointer is null, then the action exists
    // but its function pointer is null. Both calls have to return normally.
    action_invoke(nullptr, &event);
    action without_callback{};
    action_invoke(&without_callback, &event);
    EXPECT_TRUE(invocations.empty());
}

TEST(ActionPlain, RunsOnlyOnItsStoredTriggerState)
{
    // An action runs only when the event's class equals its stored state. OTHER is a class like
    // the rest, not a wildcard: it runs on mouse motion but not on quit, which is classed as
    // pressed.
    struct plain_case { int stored_state; std::uint8_t type; bool runs; };
    constexpr plain_case cases[] = {
        {TRIGGER_STATE_PRESSED, SDL_KEYDOWN, true},
        {TRIGGER_STATE_PRESSED, SDL_JOYBUTTONDOWN, true},
        {TRIGGER_STATE_PRESSED, SDL_QUIT, true},
        {TRIGGER_STATE_PRESSED, SDL_KEYUP, false},
        {TRIGGER_STATE_PRESSED, SDL_JOYBUTTONUP, false},
        {TRIGGER_STATE_PRESSED, SDL_MOUSEMOTION, false},
        {TRIGGER_STATE_RELEASED, SDL_KEYUP, true},
        {TRIGGER_STATE_RELEASED, SDL_KEYDOWN, false},
        {TRIGGER_STATE_OTHER, SDL_MOUSEMOTION, true},
        {TRIGGER_STATE_OTHER, SDL_QUIT, false},
    };
    for (const plain_case &c : cases) {
        action_plain a{};
        action_plain_init(&a, plain_run, c.stored_state);
        EXPECT_EQ(a.function, action_plain_function);
        plain_runs = 0;
        const SDL_Event event = event_of_type(c.type);
        action_invoke(&a, &event);
        EXPECT_EQ(plain_runs, c.runs ? 1 : 0) << "stored state " << c.stored_state << ", event type " << int(c.type);
    }
}

TEST(ActionPlain, WithoutFunctionDoesNothing)
{
    action_plain a{};
    // The fields are filled by hand because action_plain_init asserts that the function is not
    // null. Stored state and event match (pressed and key down), so the missing function is what
    // keeps the action from running.
    a.function = action_plain_function;
    a.trigger_state = TRIGGER_STATE_PRESSED;
    const SDL_Event event = event_of_type(SDL_KEYDOWN);
    action_invoke(&a, &event);
    // Called directly, since action_invoke already returns on a null action and would hide this
    // check.
    action_plain_function(nullptr, &event);
}

// ---- preconditions

// Run-time null pointers, so the checks are the program's and not the compiler's.
template <typename Pointer> Pointer runtime_null()
{
    // Here volatile applies to the pointer variable, not to what it points at, so the compiler
    // must read it back and cannot assume the value is null.
    volatile Pointer pointer = nullptr;
    return pointer;
}

TEST(ActionDeathTest, NullArgumentsStop)
{
    action a{};
    action_plain plain{};
    // Each death statement runs in a child process and its error output is matched against the
    // text. The text quotes the asserted expression, so renaming the parameter, or building with
    // NDEBUG, makes these checks fail.
    EXPECT_DEATH(action_init(runtime_null<action *>(), recording_function), "Assertion `action_ptr != 0' failed");
    EXPECT_DEATH(action_init(&a, runtime_null<action_function>()), "Assertion `function != 0' failed");
    EXPECT_DEATH(event_trigger_state(runtime_null<const SDL_Event *>()), "Assertion `event_ptr != 0' failed");
    EXPECT_DEATH(action_plain_init(runtime_null<action_plain *>(), plain_run, 0),
                 "Assertion `action_plain_ptr != 0' failed");
    EXPECT_DEATH(action_plain_init(&plain, runtime_null<void (*)()>(), 0), "Assertion `function != 0' failed");
    // The plain action classifies the event it is given.
    action_plain_init(&plain, plain_run, 0);
    // The stored state 0 plays no part: the assertion in event_trigger_state stops the program
    // before any comparison with it.
    EXPECT_DEATH(action_invoke(&plain, runtime_null<const SDL_Event *>()), "Assertion `event_ptr != 0' failed");
}

TEST(EventhandlerDeathTest, NullMapStops)
{
    EXPECT_DEATH(eventhandler_key_map_load(runtime_null<const eventhandler_map_entry *>(), 1),
                 "eventhandler\\.cpp:[0-9]+: .*eventhandler_key_map_load.*Assertion `map != 0' failed");
    // The count is 0 here, so the null map must be refused even when there is no entry to read.
    // The pattern accepts any line number, so edits to eventhandler.cpp do not break it.
    EXPECT_DEATH(eventhandler_joybutton_map_load(runtime_null<const eventhandler_map_entry *>(), 0),
                 "eventhandler\\.cpp:[0-9]+: .*eventhandler_joybutton_map_load.*Assertion `map != 0' failed");
}

// The quit slot designates the quit action before anything has run. Other tests here
// rebind the slot, so its value is taken while this program loads: the slot is
// initialised with a constant, which is done before any dynamic initialisation such as
// this copy. (A fresh copy of the program started for the check could not be started
// under an emulator.)
action *const quit_slot_at_load = action_quit_ptr;

TEST(QuitSlot, DesignatesTheQuitActionFromLoad)
{
    EXPECT_EQ(quit_slot_at_load, &action_quit);
}

// ---- dispatch through SDL's queue

// A fresh field and pen, every table unbound, no button held, the quit slot on the
// quit action and SDL's queue empty.
class Dispatch : public FieldTest {
protected:
    void SetUp() override
    {
        FieldTest::SetUp();
        eventhandler_init_default();
        // Comes after eventhandler_init_default so that the tables end up empty whatever that call
        // leaves in them.
        bindings_reset();
        pen_init_default();
        SDL_Event event;
        // SDL's queue outlives a single test, so leftover events are thrown away here; otherwise
        // the first dispatch would deliver them as well.
        while (SDL_PollEvent(&event)) {
        }
        invocations.clear();
        done_flag = false;
    }
    void TearDown() override
    {
        // The tables may still hold addresses of recorders that were locals of the finished test
        // body. Unbinding them keeps a later dispatch from following dead pointers.
        bindings_reset();
        done_flag = false;
        FieldTest::TearDown();
    }
    static void bindings_reset()
    {
        std::fill(std::begin(map_key), std::end(map_key), nullptr);
        std::fill(std::begin(map_joybutton), std::end(map_joybutton), nullptr);
        // Only the slot is restored, not the callback inside action_quit. Tests that invoke the
        // quit action therefore call action_init on it first.
        action_quit_ptr = &action_quit;
    }
    // With a null pointer SDL_PollEvent only reports whether an event is waiting and leaves it in
    // the queue.
    static bool queue_empty() { return SDL_PollEvent(nullptr) == 0; }
};

TEST_F(Dispatch, QueuedEventsAllDispatchedInOrderInOneCall)
{
    recording_action key_a = recorder(1), key_b = recorder(2), button = recorder(3), quit = recorder(4);
    eventhandler_key_map(SDLK_a, &key_a);
    eventhandler_key_map(SDLK_b, &key_b);
    eventhandler_joybutton_map(13, &button);
    eventhandler_quit_map(&quit);
    // Key, button and quit events are interleaved so that handling one kind before another would
    // change the recorded order. Press and release both reach the same action, which has to tell
    // them apart itself.
    post(key_event(SDL_KEYDOWN, SDLK_a));
    post(joybutton_event(SDL_JOYBUTTONDOWN, 13));
    post(key_event(SDL_KEYUP, SDLK_a));
    post(key_event(SDL_KEYDOWN, SDLK_b));
    post(joybutton_event(SDL_JOYBUTTONUP, 13));
    post(event_of_type(SDL_QUIT));
    eventhandler_process_events();
    const std::vector<invocation> expected = {
        {1, SDL_KEYDOWN, SDLK_a},  {3, SDL_JOYBUTTONDOWN, 13}, {1, SDL_KEYUP, SDLK_a},
        {2, SDL_KEYDOWN, SDLK_b},  {3, SDL_JOYBUTTONUP, 13},   {4, SDL_QUIT, -1},
    };
    EXPECT_EQ(invocations, expected);
    EXPECT_TRUE(queue_empty());
}

TEST_F(Dispatch, TableEndsAreBound)
{
    recording_action first = recorder(1), last = recorder(2);
    eventhandler_key_map(0, &first);
    eventhandler_key_map(KEY_SYMBOLS_MAX - 1, &last);
    eventhandler_joybutton_map(0, &first);
    eventhandler_joybutton_map(JOYBUTTONS_MAX - 1, &last);
    post(key_event(SDL_KEYDOWN, 0));
    post(key_event(SDL_KEYDOWN, KEY_SYMBOLS_MAX - 1));
    post(joybutton_event(SDL_JOYBUTTONDOWN, 0));
    post(joybutton_event(SDL_JOYBUTTONDOWN, JOYBUTTONS_MAX - 1));
    eventhandler_process_events();
    // The last indices are written out as numbers, so this also pins the table sizes: 323 key
    // symbols and 256 buttons. The recorders are shared by both tables, and the event type shows
    // which table was used.
    const std::vector<invocation> expected = {
        {1, SDL_KEYDOWN, 0}, {2, SDL_KEYDOWN, 322}, {1, SDL_JOYBUTTONDOWN, 0}, {2, SDL_JOYBUTTONDOWN, 255},
    };
    EXPECT_EQ(invocations, expected);
}

TEST_F(Dispatch, UnboundKeysButtonsAndOtherTypesAreIgnored)
{
    recording_action bound = recorder(1);
    eventhandler_key_map(SDLK_a, &bound);
    eventhandler_joybutton_map(13, &bound);
    const pen_record pen_before = pen;
    post(key_event(SDL_KEYDOWN, SDLK_z));
    post(key_event(SDL_KEYUP, SDLK_z));
    post(joybutton_event(SDL_JOYBUTTONDOWN, 18));
    post(joybutton_event(SDL_JOYBUTTONUP, 18));
    for (std::uint8_t type : {SDL_ACTIVEEVENT, SDL_JOYAXISMOTION, SDL_JOYBALLMOTION, SDL_JOYHATMOTION, SDL_USEREVENT}) {
        post(event_of_type(type));
    }
    // Posted last, after all the ignored events, so its single record proves that the dispatch
    // passed over them and did not stop at the first.
    post(key_event(SDL_KEYDOWN, SDLK_a));
    eventhandler_process_events();
    const std::vector<invocation> expected = {{1, SDL_KEYDOWN, SDLK_a}};
    EXPECT_EQ(invocations, expected);
    EXPECT_EQ(pen.x, pen_before.x);
    EXPECT_EQ(pen.y, pen_before.y);
    EXPECT_EQ(pen.draw_flag, pen_before.draw_flag);
}

// With every key and button bound, a symbol outside the key table would find some
// action if it were used as an index; none may be invoked.
TEST_F(Dispatch, KeySymbolsOutsideTheTableAreIgnored)
{
    recording_action everything = recorder(1);
    for (int symbol = 0; symbol < KEY_SYMBOLS_MAX; ++symbol) {
        eventhandler_key_map(symbol, &everything);
    }
    for (int button = 0; button < JOYBUTTONS_MAX; ++button) {
        eventhandler_joybutton_map(button, &everything);
    }
    // Starts with the first symbol past the end, 323. Some values would hit a bound entry if cut
    // to their low byte (512 gives 0, 0xffff gives 255), and the negative ones would slip past a
    // check of the upper bound alone.
    constexpr std::int32_t outside[] = {KEY_SYMBOLS_MAX, 400, 511, 512, 0xffff, 0x7fffffff, -1, -323};
    for (std::int32_t symbol : outside) {
        post(key_event(SDL_KEYDOWN, symbol));
        post(key_event(SDL_KEYUP, symbol));
    }
    eventhandler_process_events();
    // The message is evaluated only when the expectation fails, so front() is not called on an
    // empty vector.
    EXPECT_TRUE(invocations.empty()) << invocations.size() << " invocations, the first " << invocations.front();
}

// Stands in for the keyboard emulation: a key press posts joystick button 8.
void button_posting_function(action *action_ptr, const SDL_Event *event_ptr)
{
    recording_function(action_ptr, event_ptr);
    // Posting on the press alone means one key stroke yields one button event; a release is
    // recorded and nothing more.
    if (event_trigger_state(event_ptr) == TRIGGER_STATE_PRESSED) {
        post(joybutton_event(SDL_JOYBUTTONDOWN, 8));
    }
}

TEST_F(Dispatch, EventPostedDuringDispatchIsHandledInTheSameCall)
{
    recording_action poster = recorder(1), button = recorder(2);
    // Swaps the callback but leaves the id, so the poster still records itself as 1.
    action_init(&poster, button_posting_function);
    eventhandler_key_map(SDLK_RETURN, &poster);
    eventhandler_joybutton_map(8, &button);
    post(key_event(SDL_KEYDOWN, SDLK_RETURN));
    // Already queued when the poster runs, so the button event lands behind it. The dispatch must
    // go on until the queue is empty; handling just the two events present at the start would miss
    // the button.
    post(key_event(SDL_KEYDOWN, SDLK_z));
    eventhandler_process_events();
    const std::vector<invocation> expected = {{1, SDL_KEYDOWN, SDLK_RETURN}, {2, SDL_JOYBUTTONDOWN, 8}};
    EXPECT_EQ(invocations, expected);
    EXPECT_TRUE(queue_empty());
}

struct loader_case {
    const char *what;
    void (*load)(const eventhandler_map_entry *, int);
    action **table;
    // Needed because the table member is a bare pointer, which no longer knows the length of its
    // array.
    int table_size;
};
const loader_case loader_cases[] = {
    {"key table", eventhandler_key_map_load, map_key, KEY_SYMBOLS_MAX},
    {"button table", eventhandler_joybutton_map_load, map_joybutton, JOYBUTTONS_MAX},
};

TEST_F(Dispatch, MapLoadAppliesEntriesInOrder)
{
    recording_action a = recorder(1), b = recorder(2), c = recorder(3);
    for (const loader_case &loader : loader_cases) {
        // Slot 13 gets a and then b, slot 14 gets c and then null, slot 15 gets c once. Applying
        // the entries in another order would leave a in 13 or c in 14.
        const eventhandler_map_entry entries[] = {{13, &a}, {14, &c}, {13, &b}, {14, nullptr}, {15, &c}};
        loader.load(entries, 5);
        EXPECT_EQ(loader.table[13], &b) << loader.what << ": the later entry wins";
        EXPECT_EQ(loader.table[14], nullptr) << loader.what << ": a null action unbinds";
        EXPECT_EQ(loader.table[15], &c) << loader.what;

        const std::vector<action *> before(loader.table, loader.table + loader.table_size);
        // Real entries that would visibly change slots 13 and 20 if the loader ignored the count.
        // The whole table is compared, so a stray write elsewhere shows too.
        const eventhandler_map_entry ignored[] = {{13, &c}, {20, &a}};
        loader.load(ignored, 0);
        EXPECT_EQ(std::vector<action *>(loader.table, loader.table + loader.table_size), before)
            << loader.what << ": count 0 changes nothing";
    }
    // Both loaders have run by now, so index 13 holds b in each table and both events must record
    // id 2.
    post(key_event(SDL_KEYDOWN, 13));
    post(joybutton_event(SDL_JOYBUTTONDOWN, 13));
    eventhandler_process_events();
    const std::vector<invocation> expected = {{2, SDL_KEYDOWN, 13}, {2, SDL_JOYBUTTONDOWN, 13}};
    EXPECT_EQ(invocations, expected);
}

TEST_F(Dispatch, BindingAgainReplaces)
{
    recording_action a = recorder(1), b = recorder(2);
    eventhandler_joybutton_map(12, &a);
    eventhandler_joybutton_map(12, &b);
    eventhandler_key_map(SDLK_x, &a);
    eventhandler_key_map(SDLK_x, &b);
    EXPECT_EQ(map_joybutton[12], &b);
    EXPECT_EQ(map_key[SDLK_x], &b);
}

// ---- the pen

TEST_F(Dispatch, MouseMotionReachesThePenAsGiven)
{
    struct motion_case { std::uint16_t x, y; std::int32_t pen_x, pen_y; };
    // The field's last column is 319 and its last row 239, so (400, 300) ends at that corner.
    // 65535 must end at 319 as well; read as a signed 16-bit value it would be -1 and end at
    // column 0.
    constexpr motion_case cases[] = {{10, 20, 10, 20}, {400, 300, 319, 239}, {0, 0, 0, 0}, {65535, 5, 319, 5}};
    for (const motion_case &c : cases) {
        post(motion_event(c.x, c.y));
        eventhandler_process_events();
        EXPECT_EQ(pen.x, c.pen_x) << "motion to (" << c.x << ", " << c.y << ")";
        EXPECT_EQ(pen.y, c.pen_y) << "motion to (" << c.x << ", " << c.y << ")";
    }
}

// While drawing, the stroke runs towards the unclipped position: from (300, 100) to
// (340, 0) it leaves the field at about row 50, so the top of the last column stays
// empty. A position clipped before the pen saw it, (319, 0), would paint there.
TEST_F(Dispatch, MouseMotionStrokesTowardsTheUnclippedPosition)
{
    pen.x = 300;
    pen.y = 100;
    pen.radius = 1;
    pen_draw_flag_set(1);
    post(motion_event(340, 0));
    eventhandler_process_events();
    // The line drops 100 rows over 40 columns, so at row 75 it has moved 10 columns and passes
    // through (310, 75).
    EXPECT_EQ(particle_element_get(sandbox_particle_get(310, 75)), element_wall_ptr) << "the stroke was drawn";
    // The line is already at column 322 when it reaches row 45, so a pen of radius 1 cannot touch
    // column 319 in the rows above that.
    for (std::int32_t y = 0; y < 45; ++y) {
        EXPECT_EQ(particle_element_get(sandbox_particle_get(319, y)), element_nothing_ptr) << "row " << y;
    }
    // The stroke's target is not clipped, but the position the pen keeps is.
    EXPECT_EQ(pen.x, 319);
    EXPECT_EQ(pen.y, 0);
}

TEST_F(Dispatch, MouseButtonsSetAndClearTheDrawFlag)
{
    struct button_case { std::uint8_t type; std::uint8_t button; std::uint8_t flag_after; };
    // The rows form one sequence and each starts from the flag the previous one left. The flag
    // does not count buttons: any release clears it, even of a button that was not pressed, as the
    // middle button in the last row shows.
    constexpr button_case cases[] = {
        {SDL_MOUSEBUTTONDOWN, SDL_BUTTON_LEFT, 1},
        {SDL_MOUSEBUTTONDOWN, SDL_BUTTON_RIGHT, 1},
        {SDL_MOUSEBUTTONUP, SDL_BUTTON_RIGHT, 0},  // the left button is still held
        {SDL_MOUSEBUTTONUP, SDL_BUTTON_LEFT, 0},
        {SDL_MOUSEBUTTONDOWN, SDL_BUTTON_WHEELUP, 1},
        {SDL_MOUSEBUTTONUP, SDL_BUTTON_MIDDLE, 0},
    };
    for (const button_case &c : cases) {
        post(mouse_button_event(c.type, c.button));
        eventhandler_process_events();
        EXPECT_EQ(pen.draw_flag, c.flag_after) << "type " << int(c.type) << ", button " << int(c.button);
    }
}

// ---- quitting

TEST_F(Dispatch, QuitEventInvokesTheQuitSlot)
{
    recording_action quit = recorder(7);
    eventhandler_quit_map(&quit);
    EXPECT_EQ(action_quit_ptr, &quit);
    post(event_of_type(SDL_QUIT));
    eventhandler_process_events();
    const std::vector<invocation> expected = {{7, SDL_QUIT, -1}};
    EXPECT_EQ(invocations, expected);

    eventhandler_quit_map(nullptr);
    post(event_of_type(SDL_QUIT));
    eventhandler_process_events();
    // The log is not cleared in between, so equality with the single earlier record shows that the
    // second quit event added nothing.
    EXPECT_EQ(invocations, expected) << "an empty quit slot ignores the quit event";
}

TEST_F(Dispatch, QuitActionSetsTheDoneFlagForAnyEvent)
{
    action_init(&action_quit, action_quit_function);
    // The list mixes pressed, released and other types, because the quit action, unlike a plain
    // action, does not look at the trigger state.
    for (std::uint8_t type : {SDL_QUIT, SDL_KEYDOWN, SDL_KEYUP, SDL_JOYBUTTONUP, SDL_MOUSEMOTION, SDL_NOEVENT}) {
        done_flag = false;
        const SDL_Event event = event_of_type(type);
        action_invoke(&action_quit, &event);
        EXPECT_TRUE(done_flag) << "event type " << int(type);
    }
}

TEST_F(Dispatch, QuitRoutesReachTheQuitAction)
{
    action_init(&action_quit, action_quit_function);
    eventhandler_quit_map(&action_quit);
    // The button table receives the pointer the slot holds at this moment. Remapping the quit slot
    // later would not change what button 8 does.
    eventhandler_joybutton_map(8, action_quit_ptr);
    struct route_case { const char *what; SDL_Event event; };
    const route_case cases[] = {
        {"quit event", event_of_type(SDL_QUIT)},
        {"start pressed", joybutton_event(SDL_JOYBUTTONDOWN, 8)},
        {"start released", joybutton_event(SDL_JOYBUTTONUP, 8)},
    };
    for (const route_case &c : cases) {
        // Cleared for each route, so that a flag set by an earlier one cannot make a later one
        // pass.
        done_flag = false;
        post(c.event);
        eventhandler_process_events();
        EXPECT_TRUE(done_flag) << c.what;
    }
}

}  // namespace
