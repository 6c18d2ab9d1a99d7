// state.cpp: save states: a header, the program's snapshot (snapshot.h), then the core's own part.
//
// The frontend keeps them: in files, in its rewind buffer (one a frame), for run-ahead.
// A state is small, since rewind takes one every frame on machines with little memory:
// it holds what cannot be derived, and the rest is made again on reading. Its layout is
// fixed and little-endian, so a state saved on one machine loads on another:
//
//   0   4  "GRTL"
//   4   4  version, 1
//   8   4  the whole state's size in bytes
//   12  4  CRC-32 of everything after the header
//   16     the program's snapshot, SNAPSHOT_SIZE bytes
//          the core's part: the next frame's number, and the frontend's input as last read
//
// A state of another size or version, or one whose header or bytes are damaged, is
// refused, and the game goes on untouched.
#include <array>
#include <cstring>

#include "core.h"
#include "snapshot.h"

namespace {

constexpr std::uint8_t STATE_MAGIC[4] = {'G', 'R', 'T', 'L'};
constexpr std::uint32_t STATE_VERSION = 1;
constexpr std::size_t STATE_HEADER_SIZE = 16;
constexpr std::size_t STATE_CORE_SIZE = 4 + 2 + 2 * 4 + 1 + 2 * 2 + 1 + 2 + 1;
constexpr std::size_t STATE_SIZE = STATE_HEADER_SIZE + SNAPSHOT_SIZE + STATE_CORE_SIZE;

// The CRC-32 of zlib and PNG (reflected, polynomial 0xedb88320), a byte at a time.
constexpr std::array<std::uint32_t, 256> crc_table_make()
{
    std::array<std::uint32_t, 256> table = {};
    for (std::uint32_t n = 0; n < 256; ++n) {
        std::uint32_t c = n;
        for (int bit = 0; bit < 8; ++bit) {
            c = (c & 1u) != 0 ? 0xedb88320u ^ (c >> 1) : c >> 1;
        }
        table[n] = c;
    }
    return table;
}
constexpr std::array<std::uint32_t, 256> CRC_TABLE = crc_table_make();
static_assert(CRC_TABLE[1] == 0x77073096u);

std::uint32_t crc32(const std::uint8_t *bytes, std::size_t length)
{
    std::uint32_t c = 0xffffffffu;
    for (std::size_t i = 0; i < length; ++i) {
        c = CRC_TABLE[(c ^ bytes[i]) & 0xffu] ^ (c >> 8);
    }
    return c ^ 0xffffffffu;
}

void u16_put(std::uint8_t *&at, std::uint16_t value)
{
    *at++ = static_cast<std::uint8_t>(value);
    *at++ = static_cast<std::uint8_t>(value >> 8);
}

void u32_put(std::uint8_t *&at, std::uint32_t value)
{
    u16_put(at, static_cast<std::uint16_t>(value));
    u16_put(at, static_cast<std::uint16_t>(value >> 16));
}

std::uint16_t u16_take(const std::uint8_t *&at)
{
    const std::uint16_t value = static_cast<std::uint16_t>(at[0] | at[1] << 8);
    at += 2;
    return value;
}

std::uint32_t u32_take(const std::uint8_t *&at)
{
    const std::uint32_t low = u16_take(at);
    return low | static_cast<std::uint32_t>(u16_take(at)) << 16;
}

}  // namespace

std::size_t core_state_size()
{
    return STATE_SIZE;
}

bool core_state_write(void *data, std::size_t size)
{
    if (data == nullptr || size < STATE_SIZE) {
        return false;
    }
    auto *const state = static_cast<std::uint8_t *>(data);
    snapshot_write(state + STATE_HEADER_SIZE);
    std::uint8_t *at = state + STATE_HEADER_SIZE + SNAPSHOT_SIZE;
    const core_input_record &input = core.input;
    u32_put(at, core.frame_number);
    u16_put(at, input.buttons);
    for (std::int16_t axis : input.axes) {
        u16_put(at, static_cast<std::uint16_t>(axis));
    }
    *at++ = input.pointer_read ? 1 : 0;
    u16_put(at, static_cast<std::uint16_t>(input.pointer_x));
    u16_put(at, static_cast<std::uint16_t>(input.pointer_y));
    *at++ = input.pointer_pressed ? 1 : 0;
    u16_put(at, input.select_frames);
    *at++ = input.select_down ? 1 : 0;

    std::memcpy(state, STATE_MAGIC, sizeof STATE_MAGIC);
    at = state + sizeof STATE_MAGIC;
    u32_put(at, STATE_VERSION);
    u32_put(at, static_cast<std::uint32_t>(STATE_SIZE));
    u32_put(at, crc32(state + STATE_HEADER_SIZE, STATE_SIZE - STATE_HEADER_SIZE));
    return true;
}

bool core_state_read(const void *data, std::size_t size)
{
    if (data == nullptr || size != STATE_SIZE) {
        return false;
    }
    const auto *const state = static_cast<const std::uint8_t *>(data);
    const std::uint8_t *at = state + sizeof STATE_MAGIC;
    if (std::memcmp(state, STATE_MAGIC, sizeof STATE_MAGIC) != 0 || u32_take(at) != STATE_VERSION ||
        u32_take(at) != STATE_SIZE || u32_take(at) != crc32(state + STATE_HEADER_SIZE, STATE_SIZE - STATE_HEADER_SIZE)) {
        return false;
    }
    // The core's part is checked before the snapshot is read, which changes the program
    // only when the whole state is sound.
    at = state + STATE_HEADER_SIZE + SNAPSHOT_SIZE;
    core_input_record input = {};
    const std::uint32_t frame_number = u32_take(at);
    input.buttons = u16_take(at);
    for (std::int16_t &axis : input.axes) {
        axis = static_cast<std::int16_t>(u16_take(at));
    }
    const std::uint8_t pointer_read = *at++;
    input.pointer_x = static_cast<std::int16_t>(u16_take(at));
    input.pointer_y = static_cast<std::int16_t>(u16_take(at));
    const std::uint8_t pointer_pressed = *at++;
    input.select_frames = u16_take(at);
    const std::uint8_t select_down = *at++;
    if (pointer_read > 1 || pointer_pressed > 1 || select_down > 1 || input.select_frames > CORE_FRAMES_PER_SECOND ||
        frame_number == 0) {
        return false;
    }
    input.pointer_read = pointer_read != 0;
    input.pointer_pressed = pointer_pressed != 0;
    input.select_down = select_down != 0;
    if (!snapshot_read(state + STATE_HEADER_SIZE)) {
        return false;
    }
    core.frame_number = frame_number;
    core.input = input;
    core.shutdown_asked = false;
    core_messages_init();
    return true;
}
