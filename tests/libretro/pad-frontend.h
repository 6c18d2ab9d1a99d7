// pad-frontend.h: what the frontends of the tests, the fuzzer and the benchmark share: the
// RetroPad and pointer they report, the callbacks of one that looks at no frame, and a
// damaged state's checksum made right again.
//
// The checksum is computed here a bit at a time, not with the core's table, so that the
// tests hold the core's header against a CRC-32 of their own.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

#include <libretro.h>

// What a frontend reports in a frame: the RetroPad's buttons (bit n for id n), its sticks
// (left x, left y, right x, right y) and the pointer.
struct pad_input {
    std::uint16_t buttons = 0;
    std::int16_t axes[4] = {};
    std::int16_t pointer_x = 0;
    std::int16_t pointer_y = 0;
    bool pointer_pressed = false;
};

// input_state's answer from the input of port 0; 0 for anything else.
inline std::int16_t pad_frontend_input_state_get(const pad_input &input, unsigned port, unsigned device,
                                                 unsigned index, unsigned id)
{
    if (port != 0) {
        return 0;
    }
    switch (device) {
    case RETRO_DEVICE_JOYPAD:
        return id < 16 ? static_cast<std::int16_t>(input.buttons >> id & 1u) : 0;
    case RETRO_DEVICE_ANALOG:
        return id <= RETRO_DEVICE_ID_ANALOG_Y && index <= RETRO_DEVICE_INDEX_ANALOG_RIGHT ? input.axes[index * 2 + id]
                                                                                         : 0;
    case RETRO_DEVICE_POINTER:
        return id == RETRO_DEVICE_ID_POINTER_X         ? input.pointer_x
               : id == RETRO_DEVICE_ID_POINTER_Y       ? input.pointer_y
               : id == RETRO_DEVICE_ID_POINTER_PRESSED ? input.pointer_pressed
                                                       : 0;
    default:
        return 0;
    }
}

// The callbacks of a frontend that shows no frame, plays no sound and has nothing to poll.
inline void pad_frontend_video_ignore(const void *, unsigned, unsigned, std::size_t)
{
}

inline std::size_t pad_frontend_audio_ignore(const std::int16_t *, std::size_t count)
{
    return count;
}

inline void pad_frontend_poll_ignore()
{
}

// The state's checksum (the CRC-32 of zlib over everything after its 16-byte header, in
// the header's bytes 12 to 15) made right again for its bytes as they are, so that what
// stands against a damaged state is the contents' own checks.
inline void pad_frontend_state_reseal(std::vector<std::uint8_t> &state)
{
    std::uint32_t c = 0xffffffffu;
    for (std::size_t i = 16; i < state.size(); ++i) {
        c ^= state[i];
        for (int bit = 0; bit < 8; ++bit) {
            c = (c & 1u) != 0 ? 0xedb88320u ^ (c >> 1) : c >> 1;
        }
    }
    c ^= 0xffffffffu;
    for (int i = 0; i < 4; ++i) {
        state[12 + i] = static_cast<std::uint8_t>(c >> (8 * i));
    }
}
