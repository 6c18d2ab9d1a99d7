// host.cpp: the frontend as the SDL 1.2 stand-in's host: the frames' clock, the flip, silence and the log.
#include "core.h"
#include "host.h"
#include "pen.h"
#include "sandbox.h"

const char *const sdl12_host_name = "libretro";

namespace {

// 48,000 samples a second at 60 frames a second, two channels each.
constexpr int SILENCE_FRAMES = 800;
const std::int16_t silence[SILENCE_FRAMES * 2] = {};

// The cells just outside the pen's disc: those further than its radius from the centre
// and no further than one more, so that the ring touches the disc everywhere. Each is
// inverted, which shows on every element's colour; inverted twice, it is as it was.
void pen_circle_invert(std::uint16_t *pixels)
{
    const std::int32_t inner = pen.radius * pen.radius;
    const std::int32_t outer = (pen.radius + 1) * (pen.radius + 1);
    for (std::int32_t dy = -pen.radius - 1; dy <= pen.radius + 1; ++dy) {
        const std::int32_t y = pen.y + dy;
        if (y < 0 || y >= FIELD_HEIGHT) {
            continue;
        }
        std::uint16_t *const row = pixels + y * FIELD_WIDTH;
        for (std::int32_t dx = -pen.radius - 1; dx <= pen.radius + 1; ++dx) {
            const std::int32_t x = pen.x + dx;
            const std::int32_t distance = dx * dx + dy * dy;
            if (x >= 0 && x < FIELD_WIDTH && distance > inner && distance <= outer) {
                row[x] = static_cast<std::uint16_t>(~row[x]);
            }
        }
    }
}

}  // namespace

// The frontend paces the frames, faster for fast-forward and several at once for
// run-ahead: the game's clock is the frames run, each 1/60 s, whatever the wall clock
// says. Not the frame's number, which a loaded state sets back.
double sdl12_host_milliseconds_get()
{
    return static_cast<double>(core.frames_run) * 1000.0 / CORE_FRAMES_PER_SECOND;
}

void sdl12_host_video_mode_set(int, int)
{
}

void sdl12_host_video_flip(const std::uint16_t *pixels, int width, int height)
{
    core_frame_hand_over(pixels, width, height);
}

void sdl12_host_caption_set(const char *)
{
}

// The frame is the field's surface itself, handed over without a copy: a copy of its
// 150 kB would cost a frame more than the rest of the hand-over together, and a
// handheld's memory. The pen's circle is inverted on it for the hand-over only, and put
// back before the core returns, so that between frames the surface is the field's own
// picture. The frontend takes the frame during the call; one that shows it again later
// (paused, in its menu) shows it without the circle.
void core_frame_hand_over(const std::uint16_t *pixels, int width, int height)
{
    const bool pen_shown = core_options.pen_shown && width == FIELD_WIDTH && height == FIELD_HEIGHT;
    // The stand-in's video surface, which its flip hands here, is the program's own memory.
    auto *const surface = const_cast<std::uint16_t *>(pixels);
    if (pen_shown) {
        pen_circle_invert(surface);
    }
    core_frontend.video_refresh(pixels, static_cast<unsigned>(width), static_cast<unsigned>(height),
                                static_cast<std::size_t>(width) * sizeof *pixels);
    if (pen_shown) {
        pen_circle_invert(surface);
    }
}

void core_audio_silence_push()
{
    if (core_frontend.audio_batch != nullptr) {
        core_frontend.audio_batch(silence, SILENCE_FRAMES);
    }
}

void core_statistics_log(const char *lines, std::size_t length)
{
    if (core_frontend.log == nullptr) {
        return;
    }
    // Each line as a message of its own, as a log keeps them.
    for (std::size_t start = 0; start < length;) {
        std::size_t end = start;
        while (end < length && lines[end] != '\n') {
            ++end;
        }
        core_frontend.log(RETRO_LOG_DEBUG, "%.*s\n", static_cast<int>(end - start), lines + start);
        start = end + 1;
    }
}
