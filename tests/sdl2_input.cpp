// sdl2_input.cpp: input handed to SDL 2 beneath the SDL 1.2 compatibility layer, as a device's would be.
#include "sdl2_input.h"

#include <cstring>

#include <dlfcn.h>

#include "sdl2.h"

namespace {

struct sdl2_calls {
    int (*push)(sdl2_event *);
    void *(*window_get)();
    std::uint32_t (*window_id_get)(void *);
};

// SDL 2 is loaded by the layer under its own names, which SDL 1.2's shadow in this
// process, so its functions are looked up in its library alone.
const sdl2_calls *sdl2_calls_get()
{
    static sdl2_calls calls;
    static bool resolved;
    static bool available;
    if (!resolved) {
        resolved = true;
        // The layer's own window, looked up in the layer, past anything a test program
        // puts in its place for the code under test.
        void *const sdl2 = sdl2_library_get();
        void *const layer = dlopen("libSDL-1.2.so.0", RTLD_NOW | RTLD_NOLOAD);
        available = sdl2 != nullptr && layer != nullptr && library_symbol_get(sdl2, "SDL_PushEvent", calls.push) &&
                    library_symbol_get(layer, "SDL12COMPAT_GetWindow", calls.window_get) &&
                    library_symbol_get(sdl2, "SDL_GetWindowID", calls.window_id_get);
    }
    return available ? &calls : nullptr;
}

void field_set(sdl2_event *event, std::size_t offset, const void *value, std::size_t size)
{
    std::memcpy(event->fields + offset, value, size);
}

// The window is the first field of window, keyboard, text and pointer events.
bool window_field_test(std::uint32_t type)
{
    return type == SDL2_WINDOWEVENT || (type >= SDL2_KEYDOWN && type <= SDL2_TEXTINPUT) ||
           (type >= SDL2_MOUSEMOTION && type <= SDL2_MOUSEWHEEL);
}

}  // namespace

bool sdl2_input_available()
{
    const sdl2_calls *const calls = sdl2_calls_get();
    return calls != nullptr && calls->window_get() != nullptr;
}

bool sdl2_input_post(sdl2_event event)
{
    const sdl2_calls *const calls = sdl2_calls_get();
    void *const window = calls != nullptr ? calls->window_get() : nullptr;
    if (window == nullptr) {
        return false;
    }
    if (window_field_test(event.type)) {
        const std::uint32_t id = calls->window_id_get(window);
        field_set(&event, 0, &id, sizeof id);
    }
    return calls->push(&event) == 1;
}

bool sdl2_input_key_post(bool down, std::int32_t keycode, std::int32_t scancode)
{
    // window, state, repeat, two bytes of padding, then the scancode and the keycode.
    sdl2_event event = {down ? SDL2_KEYDOWN : SDL2_KEYUP, 0, {}};
    event.fields[4] = down ? 1 : 0;
    field_set(&event, 8, &scancode, sizeof scancode);
    field_set(&event, 12, &keycode, sizeof keycode);
    return sdl2_input_post(event);
}

bool sdl2_input_pointer_motion_post(std::int32_t x, std::int32_t y, std::uint32_t buttons)
{
    // window, mouse, held buttons, then x and y.
    sdl2_event event = {SDL2_MOUSEMOTION, 0, {}};
    field_set(&event, 8, &buttons, sizeof buttons);
    field_set(&event, 12, &x, sizeof x);
    field_set(&event, 16, &y, sizeof y);
    return sdl2_input_post(event);
}

bool sdl2_input_pointer_button_post(bool down, std::uint8_t button, std::int32_t x, std::int32_t y)
{
    // window, mouse, button, state, clicks, a byte of padding, then x and y.
    sdl2_event event = {down ? SDL2_MOUSEBUTTONDOWN : SDL2_MOUSEBUTTONUP, 0, {}};
    event.fields[8] = button;
    event.fields[9] = down ? 1 : 0;
    event.fields[10] = 1;
    field_set(&event, 12, &x, sizeof x);
    field_set(&event, 16, &y, sizeof y);
    return sdl2_input_post(event);
}

bool sdl2_input_quit_post()
{
    return sdl2_input_post(sdl2_event{SDL2_QUIT, 0, {}});
}
