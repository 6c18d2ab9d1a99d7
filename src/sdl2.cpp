// sdl2.cpp: SDL 2 itself, beneath the SDL 1.2 compatibility layer on a desktop.
#include "sdl2.h"

namespace {

constexpr std::uint32_t SDL2_INIT_GAMECONTROLLER = 0x2000u;

bool controllers_started;

// On a desktop, the compatibility layer can show the surface scaled up in a larger
// window (scripts/run asks for three times). It hands pointer events back in field
// cells, but its SDL_WarpMouse takes window pixels: in a scaled window the pointer
// lands short of the cell it was sent to, towards the top-left corner, and the stick's
// pen, which the pointer follows, runs off into that corner. So the warp goes to SDL 2.
struct sdl2_window;
struct sdl2_renderer;

struct sdl2_pointer_calls {
    sdl2_window *(*window_get)();
    sdl2_renderer *(*renderer_get)(sdl2_window *);
    void (*logical_to_window)(sdl2_renderer *, float, float, int *, int *);
    void (*warp)(sdl2_window *, int, int);
};

// Null unless this process runs on the compatibility layer over SDL 2.
const sdl2_pointer_calls *sdl2_pointer_calls_get()
{
    static sdl2_pointer_calls calls;
    static bool resolved;
    static bool available;
    if (!resolved) {
        resolved = true;
        void *const sdl2 = sdl2_library_get();
        available = sdl2 != nullptr && library_symbol_get(RTLD_DEFAULT, "SDL12COMPAT_GetWindow", calls.window_get) &&
                    library_symbol_get(sdl2, "SDL_GetRenderer", calls.renderer_get) &&
                    library_symbol_get(sdl2, "SDL_RenderLogicalToWindow", calls.logical_to_window) &&
                    library_symbol_get(sdl2, "SDL_WarpMouseInWindow", calls.warp);
    }
    return available ? &calls : nullptr;
}

}  // namespace

// The layer's own export SDL12COMPAT_GetWindow tells it apart from an SDL 1.2 that
// merely shares the process with some SDL 2.
void *sdl2_library_get()
{
    static void *library;
    static bool resolved;
    if (!resolved) {
        resolved = true;
        void *const sdl2 = dlopen("libSDL2-2.0.so.0", RTLD_NOW | RTLD_NOLOAD);
        library = sdl2 != nullptr && dlsym(RTLD_DEFAULT, "SDL12COMPAT_GetWindow") != nullptr ? sdl2 : nullptr;
    }
    return library;
}

bool sdl2_available_test()
{
    return sdl2_library_get() != nullptr;
}

bool sdl2_controllers_start()
{
    int (*subsystem_init)(std::uint32_t) = nullptr;
    void *const sdl2 = sdl2_library_get();
    controllers_started = sdl2 != nullptr && library_symbol_get(sdl2, "SDL_InitSubSystem", subsystem_init) &&
                          subsystem_init(SDL2_INIT_GAMECONTROLLER) == 0;
    return controllers_started;
}

void sdl2_controllers_stop()
{
    void (*subsystem_quit)(std::uint32_t) = nullptr;
    if (controllers_started && library_symbol_get(sdl2_library_get(), "SDL_QuitSubSystem", subsystem_quit)) {
        subsystem_quit(SDL2_INIT_GAMECONTROLLER);
    }
    controllers_started = false;
}

bool sdl2_first_joystick_plain_test()
{
    void *const sdl2 = sdl2_library_get();
    int (*devices_count)() = nullptr;
    int (*controller_test)(int) = nullptr;
    return sdl2 != nullptr && library_symbol_get(sdl2, "SDL_NumJoysticks", devices_count) &&
           library_symbol_get(sdl2, "SDL_IsGameController", controller_test) && devices_count() > 0 &&
           controller_test(0) == 0;
}

bool sdl2_controller_open_test()
{
    void *const sdl2 = sdl2_library_get();
    int (*devices_count)() = nullptr;
    std::int32_t (*instance_get)(int) = nullptr;
    void *(*controller_get)(std::int32_t) = nullptr;
    if (sdl2 == nullptr || !library_symbol_get(sdl2, "SDL_NumJoysticks", devices_count) ||
        !library_symbol_get(sdl2, "SDL_JoystickGetDeviceInstanceID", instance_get) ||
        !library_symbol_get(sdl2, "SDL_GameControllerFromInstanceID", controller_get)) {
        return false;
    }
    const int devices = devices_count();
    for (int device = 0; device < devices; ++device) {
        if (controller_get(instance_get(device)) != nullptr) {
            return true;
        }
    }
    return false;
}

bool sdl2_pointer_warp(std::uint16_t x, std::uint16_t y)
{
    const sdl2_pointer_calls *const sdl2 = sdl2_pointer_calls_get();
    sdl2_window *const window = sdl2 != nullptr ? sdl2->window_get() : nullptr;
    sdl2_renderer *const renderer = window != nullptr ? sdl2->renderer_get(window) : nullptr;
    if (renderer == nullptr) {
        return false;
    }
    // The cell's centre, so that the pixel's way back to a cell cannot round into a neighbour.
    int window_x = 0;
    int window_y = 0;
    sdl2->logical_to_window(renderer, x + 0.5f, y + 0.5f, &window_x, &window_y);
    sdl2->warp(window, window_x, window_y);
    return true;
}
