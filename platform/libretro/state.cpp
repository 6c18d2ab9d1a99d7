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
#include <cassert>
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
    snapshot_writer out{state + STATE_HEADER_SIZE + SNAPSHOT_SIZE};
    const core_input_record &input = core.input;
    out.u32(core.frame_number);
    out.u16(input.buttons);
    for (std::int16_t axis : input.axes) {
        out.u16(static_cast<std::uint16_t>(axis));
    }
    out.u8(input.pointer_read ? 1 : 0);
    out.u16(static_cast<std::uint16_t>(input.pointer_x));
    out.u16(static_cast<std::uint16_t>(input.pointer_y));
    out.u8(input.pointer_pressed ? 1 : 0);
    out.u16(input.select_frames);
    out.u8(input.select_down ? 1 : 0);
    assert(out.at == state + STATE_SIZE && "the core's part fills STATE_CORE_SIZE");

    std::memcpy(state, STATE_MAGIC, sizeof STATE_MAGIC);
    snapshot_writer header{state + sizeof STATE_MAGIC};
    header.u32(STATE_VERSION);
    header.u32(static_cast<std::uint32_t>(STATE_SIZE));
    header.u32(crc32(state + STATE_HEADER_SIZE, STATE_SIZE - STATE_HEADER_SIZE));
    return true;
}

bool core_state_read(const void *data, std::size_t size)
{
    if (data == nullptr || size != STATE_SIZE) {
        return false;
    }
    const auto *const state = static_cast<const std::uint8_t *>(data);
    snapshot_reader header{state + sizeof STATE_MAGIC};
    if (std::memcmp(state, STATE_MAGIC, sizeof STATE_MAGIC) != 0 || header.u32() != STATE_VERSION ||
        header.u32() != STATE_SIZE || header.u32() != crc32(state + STATE_HEADER_SIZE, STATE_SIZE - STATE_HEADER_SIZE)) {
        return false;
    }
    // The core's part is checked before the snapshot is read, which changes the program
    // only when the whole state is sound.
    snapshot_reader in{state + STATE_HEADER_SIZE + SNAPSHOT_SIZE};
    core_input_record input = {};
    const std::uint32_t frame_number = in.u32();
    input.buttons = in.u16();
    for (std::int16_t &axis : input.axes) {
        axis = static_cast<std::int16_t>(in.u16());
    }
    const std::uint8_t pointer_read = in.u8();
    input.pointer_x = static_cast<std::int16_t>(in.u16());
    input.pointer_y = static_cast<std::int16_t>(in.u16());
    const std::uint8_t pointer_pressed = in.u8();
    input.select_frames = in.u16();
    const std::uint8_t select_down = in.u8();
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
