// host.cpp: the SDL 1.2 stand-in's host for the tests' own program beside the core: a clock of
// frames, and flips that go nowhere (the program's surface is read where it lies).
#include "host.h"

const char *const sdl12_host_name = "test";

namespace {

double milliseconds;

}  // namespace

// Each call a frame's worth later, so that the frame-rate counter sees 60 frames a second.
double sdl12_host_milliseconds_get()
{
    return milliseconds += 1000.0 / 60;
}

void sdl12_host_video_mode_set(int, int)
{
}

void sdl12_host_video_flip(const std::uint16_t *, int, int)
{
}

void sdl12_host_caption_set(const char *)
{
}
