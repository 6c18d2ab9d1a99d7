// libretro.cpp: Grittle as a libretro core: the entry points, in the order libretro.h lists them.
//
// Each retro_run is one frame of the program (main_frame_run), its input read from the
// frontend first; the frontend paces the frames, so nothing here waits. The program's
// process-wide start-up and shutdown (signals, descriptors, the menu program) are never
// called: the process is the frontend's.
#include <cstring>
#include <ctime>

#include <SDL.h>

#include "core.h"
#include "gamepad.h"
#include "main.h"
#include "random.h"
#include "sandbox.h"

core_frontend_record core_frontend;
core_options_record core_options;
core_record core;

namespace {

constexpr int CORE_SAMPLE_RATE = 48000;

// The options as the frontend's menus show them: the key, then "description; values",
// the first value the default (the game as it is, "Show the pen" aside).
const retro_variable core_variables[] = {
    {"grittle_show_pen", "Show the pen; on|off"},
    {"grittle_clear", "Clear the field; Select pressed|Select held for a second"},
    {nullptr, nullptr},
};

const char *core_variable_get(const char *key)
{
    retro_variable variable = {key, nullptr};
    if (!core_frontend.environment(RETRO_ENVIRONMENT_GET_VARIABLE, &variable) || variable.value == nullptr) {
        return nullptr;
    }
    return variable.value;
}

bool core_variable_is(const char *key, const char *value, bool otherwise)
{
    const char *const set = core_variable_get(key);
    return set == nullptr ? otherwise : std::strcmp(set, value) == 0;
}

void core_options_read()
{
    core_options.pen_shown = core_variable_is("grittle_show_pen", "on", true);
    core_options.select_held = core_variable_is("grittle_clear", "Select held for a second", false);
}

// A new game: the program's own start-up of its modules, on the stand-in's surface,
// with the pad in the RetroPad's layout and the statistics going to the frontend's log.
bool core_game_start()
{
    SDL_Quit();
    SDL_Init(SDL_INIT_VIDEO);
    SDL_Surface *const surface = SDL_SetVideoMode(FIELD_WIDTH, FIELD_HEIGHT, 16, SDL_SWSURFACE);
    if (surface == nullptr) {
        return false;
    }
    SDL_WM_SetCaption(MAIN_CAPTION, nullptr);
    gamepad_standard_layout_use();
    random_seed(static_cast<std::uint32_t>(std::time(nullptr)));
    main_modules_init(surface);
    // As at the program's load: a game in the same process starts as a fresh one.
    sandbox_neighbour_orders_reset();
    main_statistics_write = core_statistics_log;
    core_input_init();
    core_messages_init();
    core.frame_number = 1;
    core.shutdown_asked = false;
    return true;
}

}  // namespace

// --- the frontend's callbacks

RETRO_API void retro_set_environment(retro_environment_t environment)
{
    core_frontend.environment = environment;
    bool no_game = true;
    environment(RETRO_ENVIRONMENT_SET_SUPPORT_NO_GAME, &no_game);
    environment(RETRO_ENVIRONMENT_SET_VARIABLES, const_cast<retro_variable *>(core_variables));
    // RetroArch hands its environment over again once the game is loaded, with every
    // answer held back: the log it gave before stays.
    retro_log_callback log = {};
    if (environment(RETRO_ENVIRONMENT_GET_LOG_INTERFACE, &log)) {
        core_frontend.log = log.log;
    }
}

RETRO_API void retro_set_video_refresh(retro_video_refresh_t video_refresh)
{
    core_frontend.video_refresh = video_refresh;
}

RETRO_API void retro_set_audio_sample(retro_audio_sample_t)
{
}

RETRO_API void retro_set_audio_sample_batch(retro_audio_sample_batch_t audio_batch)
{
    core_frontend.audio_batch = audio_batch;
}

RETRO_API void retro_set_input_poll(retro_input_poll_t input_poll)
{
    core_frontend.input_poll = input_poll;
}

RETRO_API void retro_set_input_state(retro_input_state_t input_state)
{
    core_frontend.input_state = input_state;
}

// --- the core's life

RETRO_API void retro_init()
{
    core = core_record{};
}

RETRO_API void retro_deinit()
{
    SDL_Quit();
    core = core_record{};
    core_frontend.log = nullptr;
}

RETRO_API unsigned retro_api_version()
{
    return RETRO_API_VERSION;
}

RETRO_API void retro_get_system_info(retro_system_info *info)
{
    *info = retro_system_info{};
    info->library_name = "Grittle";
    info->library_version = GRITTLE_VERSION;
    info->valid_extensions = "";
    info->need_fullpath = false;
    info->block_extract = false;
}

RETRO_API void retro_get_system_av_info(retro_system_av_info *info)
{
    *info = retro_system_av_info{};
    info->geometry.base_width = FIELD_WIDTH;
    info->geometry.base_height = FIELD_HEIGHT;
    info->geometry.max_width = FIELD_WIDTH;
    info->geometry.max_height = FIELD_HEIGHT;
    info->geometry.aspect_ratio = 4.0f / 3.0f;
    info->timing.fps = CORE_FRAMES_PER_SECOND;
    info->timing.sample_rate = CORE_SAMPLE_RATE;
}

RETRO_API void retro_set_controller_port_device(unsigned, unsigned)
{
}

RETRO_API void retro_reset()
{
    if (core.loaded) {
        core_game_start();
    }
}

RETRO_API void retro_run()
{
    if (!core.loaded) {
        return;
    }
    // Once the game has ended no frame runs: the frontend is shown the last one again.
    if (done_flag) {
        core_frontend.video_refresh(nullptr, FIELD_WIDTH, FIELD_HEIGHT, 0);
        core_audio_silence_push();
        return;
    }
    bool options_changed = false;
    if (core_frontend.environment(RETRO_ENVIRONMENT_GET_VARIABLE_UPDATE, &options_changed) && options_changed) {
        core_options_read();
    }
    core_input_translate();
    ++core.frames_run;
    main_frame_run(core.frame_number++);
    core_messages_post();
    core_audio_silence_push();
    // Start has ended the game: the handheld would hand back to its menu, a core hands
    // back to the frontend's.
    if (done_flag && !core.shutdown_asked) {
        core.shutdown_asked = true;
        core_frontend.environment(RETRO_ENVIRONMENT_SHUTDOWN, nullptr);
    }
}

// --- save states (state.cpp)

RETRO_API size_t retro_serialize_size()
{
    return core_state_size();
}

RETRO_API bool retro_serialize(void *data, size_t size)
{
    return core.loaded && core_state_write(data, size);
}

RETRO_API bool retro_unserialize(const void *data, size_t size)
{
    return core.loaded && core_state_read(data, size);
}

RETRO_API void retro_cheat_reset()
{
}

RETRO_API void retro_cheat_set(unsigned, bool, const char *)
{
}

// --- the game: there is no content to load, only a field to start

RETRO_API bool retro_load_game(const retro_game_info *)
{
    retro_pixel_format format = RETRO_PIXEL_FORMAT_RGB565;
    if (!core_frontend.environment(RETRO_ENVIRONMENT_SET_PIXEL_FORMAT, &format)) {
        return false;
    }
    core_options_read();
    core_input_descriptors_set();
    core.loaded = core_game_start();
    return core.loaded;
}

RETRO_API bool retro_load_game_special(unsigned, const retro_game_info *, size_t)
{
    return false;
}

RETRO_API void retro_unload_game()
{
    SDL_Quit();
    core.loaded = false;
}

RETRO_API unsigned retro_get_region()
{
    return RETRO_REGION_NTSC;
}

RETRO_API void *retro_get_memory_data(unsigned)
{
    return nullptr;
}

RETRO_API size_t retro_get_memory_size(unsigned)
{
    return 0;
}
