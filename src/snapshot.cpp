// snapshot.cpp: the program's state between two frames as bytes: all that the next frames depend on.
#include "snapshot.h"

#include <cassert>
#include <cstring>

#include "display.h"
#include "emitter.h"
#include "eventhandler.h"
#include "eventqueue.h"
#include "gamepad.h"
#include "gp2xbuttons.h"
#include "gp2xstick.h"
#include "main.h"
#include "pen.h"
#include "random.h"
#include "sandbox.h"

static_assert(SNAPSHOT_FIELD_SIZE * 2 == static_cast<std::size_t>(FIELD_WIDTH * FIELD_HEIGHT));
static_assert(ELEMENTS_MAX <= 16, "a cell's element fits in the 4 bits a snapshot gives it");
static_assert(GP2X_BUTTONS_MAX <= 32 && GAMEPAD_AXES_MAX == 6);

namespace {

// The emitters in the snapshot's order.
emitter *const snapshot_emitters[] = {&emitter_sand, &emitter_water, &emitter_oil, &emitter_salt};

// What a snapshot holds beside the field, unpacked; read and checked whole before any
// of it reaches the program.
struct snapshot_rest {
    std::uint64_t random_state;
    std::uint8_t neighbour_orders[8];
    std::uint16_t pen_x, pen_y;
    std::uint8_t pen_radius, pen_paint, pen_draw;
    float flows[4];
    std::uint8_t enabled[4];
    std::uint8_t holders[JOYBUTTONS_MAX];
    std::uint8_t pad_translating;
    std::uint32_t pad_buttons;
    std::int8_t pad_axes[GAMEPAD_AXES_MAX];
    std::uint8_t focus, done;
    std::uint8_t motion_waiting;
    std::uint16_t motion_x, motion_y;
};

std::uint32_t float_bits(float value)
{
    std::uint32_t bits = 0;
    std::memcpy(&bits, &value, sizeof bits);
    return bits;
}

float float_from_bits(std::uint32_t bits)
{
    float value = 0;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

bool boolean_test(std::uint8_t value)
{
    return value <= 1;
}

// The checks that keep every later frame inside what the program can be in: the
// invariants that its assertions and the tests' checks rely on.
bool rest_valid_test(const snapshot_rest &rest)
{
    if (rest.pen_x >= FIELD_WIDTH || rest.pen_y >= FIELD_HEIGHT || rest.pen_radius < PEN_RADIUS_MIN ||
        rest.pen_radius > PEN_RADIUS_MAX || rest.pen_paint >= ELEMENTS_MAX || !boolean_test(rest.pen_draw)) {
        return false;
    }
    for (int i = 0; i < 4; ++i) {
        // Written so that a NaN fails too.
        if (!(rest.flows[i] >= 0.0f && rest.flows[i] <= 1.0f) || !boolean_test(rest.enabled[i])) {
            return false;
        }
    }
    constexpr std::uint8_t sources = JOYBUTTON_SOURCE_KEY | JOYBUTTON_SOURCE_JOYSTICK | JOYBUTTON_SOURCE_PAD;
    for (std::uint8_t holder : rest.holders) {
        if ((holder & ~sources) != 0) {
            return false;
        }
    }
    for (std::int8_t axis : rest.pad_axes) {
        if (axis < -1 || axis > 1) {
            return false;
        }
    }
    if (!boolean_test(rest.pad_translating) || !boolean_test(rest.focus) || !boolean_test(rest.done) ||
        !boolean_test(rest.motion_waiting) || rest.motion_x >= FIELD_WIDTH || rest.motion_y >= FIELD_HEIGHT) {
        return false;
    }
    // The pad holds exactly what its buttons and axes translate to, and only while it
    // is translated.
    gamepad_record pad = {};
    pad.buttons = rest.pad_buttons;
    std::memcpy(pad.axes, rest.pad_axes, sizeof pad.axes);
    const std::uint32_t held = rest.pad_translating ? gamepad_held_compute(pad) : 0;
    for (int button = 0; button < JOYBUTTONS_MAX; ++button) {
        const bool pad_holds = (rest.holders[button] & JOYBUTTON_SOURCE_PAD) != 0;
        if (pad_holds != (button < GP2X_BUTTONS_MAX && (held >> button & 1u) != 0)) {
            return false;
        }
    }
    return true;
}

}  // namespace

void snapshot_write(std::uint8_t *snapshot_dst)
{
    snapshot_writer out{snapshot_dst};
    for (std::int32_t y = 0; y < FIELD_HEIGHT; ++y) {
        for (std::int32_t x = 0; x < FIELD_WIDTH; x += 2) {
            const std::uint32_t left = particle_element_index(sandbox_particle_get(x, y));
            const std::uint32_t right = particle_element_index(sandbox_particle_get(x + 1, y));
            out.u8(static_cast<std::uint8_t>(left | right << 4));
        }
    }
    out.u64(random_generator.state);
    std::uint8_t orders[8];
    sandbox_neighbour_orders_get(orders);
    for (std::uint8_t order : orders) {
        out.u8(order);
    }
    out.u16(static_cast<std::uint16_t>(pen.x));
    out.u16(static_cast<std::uint16_t>(pen.y));
    out.u8(static_cast<std::uint8_t>(pen.radius));
    out.u8(static_cast<std::uint8_t>(pen.paint_element - elements));
    out.u8(pen.draw_flag);
    for (const emitter *e : snapshot_emitters) {
        out.u32(float_bits(e->flow));
        out.u8(e->enabled ? 1 : 0);
    }
    for (std::uint8_t holder : joybutton_holders) {
        out.u8(holder);
    }
    out.u8(gamepad.translating ? 1 : 0);
    out.u32(gamepad.buttons);
    for (std::int8_t axis : gamepad.axes) {
        out.u8(static_cast<std::uint8_t>(axis));
    }
    out.u8(screen_input_focus_flag ? 1 : 0);
    out.u8(done_flag ? 1 : 0);
    const SDL_Event *motion = nullptr;
    for (std::int32_t i = 0; i < event_queue.count; ++i) {
        const SDL_Event &waiting = event_queue.events[(event_queue.head + i) % EVENT_QUEUE_CAPACITY];
        if (waiting.type == SDL_MOUSEMOTION) {
            motion = &waiting;
        }
    }
    out.u8(motion != nullptr ? 1 : 0);
    out.u16(motion != nullptr ? motion->motion.x : 0);
    out.u16(motion != nullptr ? motion->motion.y : 0);
    assert(out.at == snapshot_dst + SNAPSHOT_SIZE && "the snapshot's layout fills SNAPSHOT_SIZE");
}

bool snapshot_read(const std::uint8_t *snapshot)
{
    // The field's cells are checked where they lie; the rest is unpacked first.
    for (std::size_t i = 0; i < SNAPSHOT_FIELD_SIZE; ++i) {
        if ((snapshot[i] & 0xfu) >= ELEMENTS_MAX || (snapshot[i] >> 4) >= ELEMENTS_MAX) {
            return false;
        }
    }
    snapshot_reader in{snapshot + SNAPSHOT_FIELD_SIZE};
    snapshot_rest rest = {};
    rest.random_state = in.u64();
    for (std::uint8_t &order : rest.neighbour_orders) {
        order = in.u8();
    }
    rest.pen_x = in.u16();
    rest.pen_y = in.u16();
    rest.pen_radius = in.u8();
    rest.pen_paint = in.u8();
    rest.pen_draw = in.u8();
    for (int i = 0; i < 4; ++i) {
        rest.flows[i] = float_from_bits(in.u32());
        rest.enabled[i] = in.u8();
    }
    for (std::uint8_t &holder : rest.holders) {
        holder = in.u8();
    }
    rest.pad_translating = in.u8();
    rest.pad_buttons = in.u32();
    for (std::int8_t &axis : rest.pad_axes) {
        axis = static_cast<std::int8_t>(in.u8());
    }
    rest.focus = in.u8();
    rest.done = in.u8();
    rest.motion_waiting = in.u8();
    rest.motion_x = in.u16();
    rest.motion_y = in.u16();
    if (!rest_valid_test(rest)) {
        return false;
    }
    // The neighbour orders are checked as they are set: nothing has been set before them.
    if (!sandbox_neighbour_orders_set(rest.neighbour_orders)) {
        return false;
    }

    for (std::int32_t y = 0; y < FIELD_HEIGHT; ++y) {
        for (std::int32_t x = 0; x < FIELD_WIDTH; x += 2) {
            const std::uint8_t pair = snapshot[(y * FIELD_WIDTH + x) / 2];
            sandbox_particle_set(x, y, pair & 0xfu);
            sandbox_particle_set(x + 1, y, pair >> 4);
        }
    }
    sandbox_edges_clear();
    sandbox_sectors_init();
    random_generator.state = rest.random_state;
    pen.x = rest.pen_x;
    pen.y = rest.pen_y;
    pen.radius = rest.pen_radius;
    pen.paint_element = &elements[rest.pen_paint];
    pen.draw_flag = rest.pen_draw;
    for (int i = 0; i < 4; ++i) {
        snapshot_emitters[i]->flow = rest.flows[i];
        snapshot_emitters[i]->enabled = rest.enabled[i] != 0;
    }
    std::memcpy(joybutton_holders, rest.holders, sizeof joybutton_holders);
    stick_direction_refresh();
    gamepad.translating = rest.pad_translating != 0;
    gamepad.buttons = rest.pad_buttons;
    std::memcpy(gamepad.axes, rest.pad_axes, sizeof gamepad.axes);
    gamepad.held = gamepad.translating ? gamepad_held_compute(gamepad) : 0;
    screen_input_focus_set(rest.focus != 0);
    done_flag = rest.done != 0;
    event_queue_init();
    if (rest.motion_waiting != 0) {
        SDL_Event motion;
        std::memset(&motion, 0, sizeof motion);
        motion.type = SDL_MOUSEMOTION;
        motion.motion.x = rest.motion_x;
        motion.motion.y = rest.motion_y;
        event_queue_filter(&motion);
    }
    sandbox_display_update();
    return true;
}
