// core.h: what the libretro core's files share: the frontend's callbacks, the options and the core's own state.
//
//   libretro.cpp   the entry points, in the order libretro.h lists them, each handing over
//   host.cpp       the SDL 1.2 stand-in's host: the frames' clock, the flip to the frontend
//                  (with the pen's circle over it), silence for the audio
//   input.cpp      the RetroPad and the pointer, turned into the events of the program's
//                  own pad translation and mouse
//   state.cpp      save states: a header, the program's snapshot, the core's own part
//   messages.cpp   what the pen holds, posted to the frontend when it changes
//   sdl2.cpp       no SDL 2 beneath the core
#pragma once
#include <cstddef>
#include <cstdint>

#include <libretro.h>

// The frontend's callbacks, as it hands them over.
struct core_frontend_record {
    retro_environment_t environment;
    retro_video_refresh_t video_refresh;
    retro_audio_sample_batch_t audio_batch;
    retro_input_poll_t input_poll;
    retro_input_state_t input_state;
    retro_log_printf_t log;  // null where the frontend offers no log
};

// The core options (RETRO_ENVIRONMENT_SET_VARIABLES), each defaulting to the game as it is.
struct core_options_record {
    bool pen_shown;        // "Show the pen": its circle over the frame handed over
    bool select_held;      // "Clear the field": Select held for a second, not pressed
};

// The core's own state between frames, beside the program's (snapshot.h): a save state
// keeps the part that the next frames depend on.
struct core_input_record {
    std::uint16_t buttons;     // the RetroPad's buttons as last read, bit n for id n
    std::int16_t axes[4];      // the analog sticks as last read: left x, left y, right x, right y
    bool pointer_read;         // the pointer has been read once: later readings are moves
    std::int16_t pointer_x;    // as last read, in the frontend's -0x7fff..0x7fff
    std::int16_t pointer_y;
    bool pointer_pressed;
    std::uint16_t select_frames;  // frames that Select has been held, up to a second's
    bool select_down;             // the program has been told that select is down
};

struct core_record {
    bool loaded;               // a game runs: between retro_load_game and retro_unload_game
    bool shutdown_asked;       // the game has ended and the frontend was asked to end
    std::uint32_t frame_number;  // of the next frame, from 1
    std::uint64_t frames_run;    // since the core was loaded: its clock, which a loaded state never sets back
    core_input_record input;
};

extern core_frontend_record core_frontend;
extern core_options_record core_options;
extern core_record core;

constexpr int CORE_FRAMES_PER_SECOND = 60;

// --- host.cpp

// Where the flip hands the frame: the surface's pixels, with the pen's circle inverted
// on them while they are handed over where "Show the pen" is on.
void core_frame_hand_over(const std::uint16_t *pixels, int width, int height);
// A frame's worth of silence, for frontends that keep the pace by the audio.
void core_audio_silence_push();
// The statistics, to the frontend's log at the debug level.
void core_statistics_log(const char *lines, std::size_t length);

// --- input.cpp

// Everything released and nothing read yet: the program's input starts afresh.
void core_input_init();
// Reads the RetroPad and the pointer, always the same values in the same order (a
// frontend's input replay depends on it), and delivers what changed as events.
void core_input_translate();
// The input descriptors: each RetroPad button by what it does in the game.
void core_input_descriptors_set();

// --- state.cpp

std::size_t core_state_size();
bool core_state_write(void *data, std::size_t size);
bool core_state_read(const void *data, std::size_t size);

// --- messages.cpp

// What the pen holds now becomes the last posted, without a message.
void core_messages_init();
// Posts a message for what changed since the last frame, if anything did.
void core_messages_post();
