// virtual_pad.cpp: a game controller for the desktop test, preloaded into the game: SDL 2
// attaches it as joystick 0 before the game starts, and it plays what a pipe tells it.
//
// The pipe's descriptor comes in GRITTLE_VIRTUAL_PAD_FD. Each line is "button N V"
// (V 1 pressed, 0 released) or "axis N V" (V from -32768 to 32767), in the standard
// layout's numbering; SDL 2 reads the values the next time the game pumps its events.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <thread>

#include "../../src/sdl2.h"
#include "../sdl2_virtual_joystick.h"

namespace {

struct pad_calls {
    int (*button_set)(void *, int, std::uint8_t);
    int (*axis_set)(void *, int, std::int16_t);
};

void commands_play(std::FILE *commands, pad_calls calls, void *joystick)
{
    char kind[16];
    int index = 0;
    int value = 0;
    while (std::fscanf(commands, "%15s %d %d", kind, &index, &value) == 3) {
        const int status = kind[0] == 'b' ? calls.button_set(joystick, index, static_cast<std::uint8_t>(value))
                                          : calls.axis_set(joystick, index, static_cast<std::int16_t>(value));
        if (status != 0) {
            std::fprintf(stderr, "virtual pad: %s %d %d refused\n", kind, index, value);
        }
    }
    std::fclose(commands);
}

__attribute__((constructor)) void virtual_pad_attach()
{
    // The preload reaches every program of the session, scripts/run's shell among
    // them: only one on SDL 1.2 is the game.
    const char *const descriptor = std::getenv("GRITTLE_VIRTUAL_PAD_FD");
    if (descriptor == nullptr || dlopen("libSDL-1.2.so.0", RTLD_NOW | RTLD_NOLOAD) == nullptr) {
        return;
    }
    void *const sdl2 = dlopen("libSDL2-2.0.so.0", RTLD_NOW);
    int (*init)(std::uint32_t) = nullptr;
    int (*attach)(const sdl2_virtual_joystick_desc *) = nullptr;
    void *(*open)(int) = nullptr;
    pad_calls calls = {};
    if (sdl2 == nullptr || !library_symbol_get(sdl2, "SDL_InitSubSystem", init) ||
        !library_symbol_get(sdl2, "SDL_JoystickAttachVirtualEx", attach) ||
        !library_symbol_get(sdl2, "SDL_JoystickOpen", open) ||
        !library_symbol_get(sdl2, "SDL_JoystickSetVirtualButton", calls.button_set) ||
        !library_symbol_get(sdl2, "SDL_JoystickSetVirtualAxis", calls.axis_set) || init(SDL2_INIT_JOYSTICK) != 0) {
        std::fprintf(stderr, "virtual pad: SDL 2 has no virtual joysticks\n");
        std::exit(3);
    }
    sdl2_virtual_joystick_desc desc = {};
    desc.version = SDL2_VIRTUAL_JOYSTICK_DESC_VERSION;
    desc.type = SDL2_JOYSTICK_TYPE_GAMECONTROLLER;
    desc.axes = SDL2_CONTROLLER_AXES;
    desc.buttons = SDL2_CONTROLLER_BUTTONS;
    desc.name = "virtual pad";
    const int device = attach(&desc);
    void *const joystick = device >= 0 ? open(device) : nullptr;
    std::FILE *const commands = fdopen(std::atoi(descriptor), "r");
    if (joystick == nullptr || commands == nullptr) {
        std::fprintf(stderr, "virtual pad: cannot attach or read its commands\n");
        std::exit(3);
    }
    std::thread(commands_play, commands, calls, joystick).detach();
}

}  // namespace
