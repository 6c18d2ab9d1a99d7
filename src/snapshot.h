// snapshot.h: the program's state between two frames as bytes: all that the next frames depend on.
//
// A snapshot holds what cannot be derived: the field's cells, the random source, the
// transformations' neighbour orders, the pen, the emitters, which inputs hold which
// handheld button, the stick and the translated pad. What follows from those is made
// again on reading: the sectors' summaries are recounted from the cells, the border
// ring is emptied (the step empties it before it reads it), and the surface is drawn.
// Between frames no cell carries a flag (the step's closing pass clears them). The one
// event that waits in the program's queue from one frame to the next is the stick's warp
// of the pointer to the pen, which the next frame dispatches (a pen that draws stamps
// its disc there again): it is kept, as the pointer's place; any other is not. The
// bindings, the catalogue, the actions and the stick's speed are the same in every run
// and are not kept either.
//
// The layout is fixed, little-endian and packed, the same on every machine, so that a
// snapshot taken on one machine reads on another: each cell is 4 bits (two to a byte,
// the first in the low half), in rows from the top, then the rest in the order of
// snapshot.cpp.
#pragma once
#include <cstddef>
#include <cstdint>

constexpr std::size_t SNAPSHOT_FIELD_SIZE = 320 * 240 / 2;
constexpr std::size_t SNAPSHOT_SIZE = SNAPSHOT_FIELD_SIZE
    + 8          // the random source
    + 8          // the two neighbour orders
    + 7          // the pen: x, y, radius, paint element, drawing
    + 4 * 5      // the emitters: flow, on
    + 256        // for each joystick button, the inputs that hold it
    + 1 + 4 + 6  // the pad: translated, its buttons, its axes
    + 2          // the window's input focus, and the quit
    + 5;         // a pointer motion waiting in the queue, its x and y

// The little-endian packing of the layout, a byte at a time from at, which each call
// moves on; a save state around a snapshot (the libretro core's) packs its own part alike.
struct snapshot_writer {
    std::uint8_t *at;
    void u8(std::uint8_t value) { *at++ = value; }
    void u16(std::uint16_t value) { u8(static_cast<std::uint8_t>(value)), u8(static_cast<std::uint8_t>(value >> 8)); }
    void u32(std::uint32_t value) { u16(static_cast<std::uint16_t>(value)), u16(static_cast<std::uint16_t>(value >> 16)); }
    void u64(std::uint64_t value) { u32(static_cast<std::uint32_t>(value)), u32(static_cast<std::uint32_t>(value >> 32)); }
};

struct snapshot_reader {
    const std::uint8_t *at;
    std::uint8_t u8() { return *at++; }
    std::uint16_t u16() { const std::uint16_t low = u8(); return static_cast<std::uint16_t>(low | u8() << 8); }
    std::uint32_t u32() { const std::uint32_t low = u16(); return low | static_cast<std::uint32_t>(u16()) << 16; }
    std::uint64_t u64() { const std::uint64_t low = u32(); return low | static_cast<std::uint64_t>(u32()) << 32; }
};

// Writes the state into snapshot_dst, SNAPSHOT_SIZE bytes.
void snapshot_write(std::uint8_t *snapshot_dst);
// Reads a state that snapshot_write wrote. False, with the program untouched, when the
// bytes are not a state the program can be in (an element outside the catalogue, the pen
// off the field, a flow outside 0..1, ...): no snapshot, however damaged, can make the
// next frame fail.
bool snapshot_read(const std::uint8_t *snapshot);
