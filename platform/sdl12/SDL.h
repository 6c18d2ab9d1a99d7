// SDL.h: the SDL 1.2 calls and records that Grittle uses, for the builds that have no SDL 1.2.
//
// The browser build and the libretro core run the program without SDL 1.2: emscripten's
// own SDL is a later API (32-bit surfaces and other event numbers, which the program's
// static checks reject), and a frontend's process must not see an SDL of the core's.
// This subset keeps SDL 1.2's numbers and record layouts, so src/ builds unchanged;
// sdl.cpp implements it in memory, and each platform fills in the few spots of host.h.
#pragma once
#include <cstddef>
#include <cstdint>

using Uint8 = std::uint8_t;
using Sint8 = std::int8_t;
using Uint16 = std::uint16_t;
using Sint16 = std::int16_t;
using Uint32 = std::uint32_t;
using Sint32 = std::int32_t;

// --- start-up and errors

constexpr Uint32 SDL_INIT_TIMER = 0x00000001u;
constexpr Uint32 SDL_INIT_AUDIO = 0x00000010u;
constexpr Uint32 SDL_INIT_VIDEO = 0x00000020u;
constexpr Uint32 SDL_INIT_JOYSTICK = 0x00000200u;

extern "C" {
int SDL_Init(Uint32 flags);
void SDL_Quit();
char *SDL_GetError();
Uint32 SDL_GetTicks();
}

// --- video

constexpr Uint32 SDL_SWSURFACE = 0x00000000u;
constexpr Uint32 SDL_HWSURFACE = 0x00000001u;
constexpr Uint32 SDL_ASYNCBLIT = 0x00000004u;
constexpr Uint32 SDL_RLEACCEL = 0x00004000u;
constexpr Uint32 SDL_PREALLOC = 0x01000000u;

struct SDL_Rect {
    Sint16 x, y;
    Uint16 w, h;
};

struct SDL_Color {
    Uint8 r, g, b, unused;
};

struct SDL_Palette {
    int ncolors;
    SDL_Color *colors;
};

struct SDL_PixelFormat {
    SDL_Palette *palette;
    Uint8 BitsPerPixel;
    Uint8 BytesPerPixel;
    Uint8 Rloss, Gloss, Bloss, Aloss;
    Uint8 Rshift, Gshift, Bshift, Ashift;
    Uint32 Rmask, Gmask, Bmask, Amask;
    Uint32 colorkey;
    Uint8 alpha;
};

struct SDL_Surface {
    Uint32 flags;
    SDL_PixelFormat *format;
    int w, h;
    Uint16 pitch;
    void *pixels;
    int offset;
    void *hwdata;
    SDL_Rect clip_rect;
    Uint32 unused1;
    Uint32 locked;
    void *map;
    unsigned int format_version;
    int refcount;
};

// A function rather than SDL's macro, with the same test: the browser's surfaces
// live in memory and never need a lock.
inline bool SDL_MUSTLOCK(const SDL_Surface *surface)
{
    return surface->offset != 0 || (surface->flags & (SDL_HWSURFACE | SDL_ASYNCBLIT | SDL_RLEACCEL)) != 0;
}

extern "C" {
SDL_Surface *SDL_SetVideoMode(int width, int height, int bpp, Uint32 flags);
SDL_Surface *SDL_GetVideoSurface();
SDL_Surface *SDL_CreateRGBSurface(Uint32 flags, int width, int height, int depth, Uint32 Rmask, Uint32 Gmask,
                                  Uint32 Bmask, Uint32 Amask);
SDL_Surface *SDL_CreateRGBSurfaceFrom(void *pixels, int width, int height, int depth, int pitch, Uint32 Rmask,
                                      Uint32 Gmask, Uint32 Bmask, Uint32 Amask);
void SDL_FreeSurface(SDL_Surface *surface);
Uint32 SDL_MapRGB(const SDL_PixelFormat *format, Uint8 r, Uint8 g, Uint8 b);
int SDL_FillRect(SDL_Surface *dst, SDL_Rect *dstrect, Uint32 color);
int SDL_LockSurface(SDL_Surface *surface);
void SDL_UnlockSurface(SDL_Surface *surface);
int SDL_Flip(SDL_Surface *screen);
void SDL_WM_SetCaption(const char *title, const char *icon);
// The host's name (host.h) into name_dst; null before SDL_SetVideoMode.
char *SDL_VideoDriverName(char *name_dst, int size);
}

// --- keys: SDL 1.2's symbols, of which the page sends the ones a player can press

enum SDLKey : int {
    SDLK_UNKNOWN = 0,
    SDLK_FIRST = 0,
    SDLK_BACKSPACE = 8,
    SDLK_TAB = 9,
    SDLK_RETURN = 13,
    SDLK_ESCAPE = 27,
    SDLK_SPACE = 32,
    SDLK_0 = 48, SDLK_1, SDLK_2, SDLK_3, SDLK_4, SDLK_5, SDLK_6, SDLK_7, SDLK_8, SDLK_9,
    SDLK_a = 97, SDLK_b, SDLK_c, SDLK_d, SDLK_e, SDLK_f, SDLK_g, SDLK_h, SDLK_i, SDLK_j, SDLK_k, SDLK_l,
    SDLK_m, SDLK_n, SDLK_o, SDLK_p, SDLK_q, SDLK_r, SDLK_s, SDLK_t, SDLK_u, SDLK_v, SDLK_w, SDLK_x,
    SDLK_y, SDLK_z,
    SDLK_DELETE = 127,
    SDLK_KP0 = 256, SDLK_KP1, SDLK_KP2, SDLK_KP3, SDLK_KP4, SDLK_KP5, SDLK_KP6, SDLK_KP7, SDLK_KP8, SDLK_KP9,
    SDLK_KP_PERIOD = 266,
    SDLK_KP_DIVIDE = 267,
    SDLK_KP_MULTIPLY = 268,
    SDLK_KP_MINUS = 269,
    SDLK_KP_PLUS = 270,
    SDLK_KP_ENTER = 271,
    SDLK_KP_EQUALS = 272,
    SDLK_UP = 273, SDLK_DOWN, SDLK_RIGHT, SDLK_LEFT, SDLK_INSERT, SDLK_HOME, SDLK_END, SDLK_PAGEUP, SDLK_PAGEDOWN,
    SDLK_LAST = 323,
};

enum SDLMod : int {
    KMOD_NONE = 0x0000,
};

struct SDL_keysym {
    Uint8 scancode;
    SDLKey sym;
    SDLMod mod;
    Uint16 unicode;
};

// --- events

enum : Uint8 {
    SDL_NOEVENT = 0,
    SDL_ACTIVEEVENT,
    SDL_KEYDOWN,
    SDL_KEYUP,
    SDL_MOUSEMOTION,
    SDL_MOUSEBUTTONDOWN,
    SDL_MOUSEBUTTONUP,
    SDL_JOYAXISMOTION,
    SDL_JOYBALLMOTION,
    SDL_JOYHATMOTION,
    SDL_JOYBUTTONDOWN,
    SDL_JOYBUTTONUP,
    SDL_QUIT,
    SDL_SYSWMEVENT,
    SDL_EVENT_RESERVEDA,
    SDL_EVENT_RESERVEDB,
    SDL_VIDEORESIZE,
    SDL_VIDEOEXPOSE,
    SDL_USEREVENT = 24,
    SDL_NUMEVENTS = 32,
};

constexpr Uint32 SDL_EVENTMASK(Uint8 type) { return 1u << type; }
constexpr Uint32 SDL_KEYDOWNMASK = SDL_EVENTMASK(SDL_KEYDOWN);
constexpr Uint32 SDL_KEYUPMASK = SDL_EVENTMASK(SDL_KEYUP);
constexpr Uint32 SDL_MOUSEMOTIONMASK = SDL_EVENTMASK(SDL_MOUSEMOTION);
constexpr Uint32 SDL_MOUSEBUTTONDOWNMASK = SDL_EVENTMASK(SDL_MOUSEBUTTONDOWN);
constexpr Uint32 SDL_MOUSEBUTTONUPMASK = SDL_EVENTMASK(SDL_MOUSEBUTTONUP);
constexpr Uint32 SDL_QUITMASK = SDL_EVENTMASK(SDL_QUIT);
constexpr Uint32 SDL_ALLEVENTS = 0xffffffffu;

constexpr Uint8 SDL_RELEASED = 0;
constexpr Uint8 SDL_PRESSED = 1;

constexpr Uint8 SDL_BUTTON_LEFT = 1;
constexpr Uint8 SDL_BUTTON_MIDDLE = 2;
constexpr Uint8 SDL_BUTTON_RIGHT = 3;
constexpr Uint8 SDL_BUTTON_WHEELUP = 4;
constexpr Uint8 SDL_BUTTON_WHEELDOWN = 5;

// The focus that an SDL_ACTIVEEVENT gains or loses.
constexpr Uint8 SDL_APPMOUSEFOCUS = 0x01;
constexpr Uint8 SDL_APPINPUTFOCUS = 0x02;
constexpr Uint8 SDL_APPACTIVE = 0x04;

struct SDL_ActiveEvent { Uint8 type, gain, state; };
struct SDL_KeyboardEvent { Uint8 type, which, state; SDL_keysym keysym; };
struct SDL_MouseMotionEvent { Uint8 type, which, state; Uint16 x, y; Sint16 xrel, yrel; };
struct SDL_MouseButtonEvent { Uint8 type, which, button, state; Uint16 x, y; };
struct SDL_JoyAxisEvent { Uint8 type, which, axis; Sint16 value; };
struct SDL_JoyBallEvent { Uint8 type, which, ball; Sint16 xrel, yrel; };
struct SDL_JoyHatEvent { Uint8 type, which, hat, value; };
struct SDL_JoyButtonEvent { Uint8 type, which, button, state; };
struct SDL_QuitEvent { Uint8 type; };
struct SDL_UserEvent { Uint8 type; int code; void *data1; void *data2; };

union SDL_Event {
    Uint8 type;
    SDL_ActiveEvent active;
    SDL_KeyboardEvent key;
    SDL_MouseMotionEvent motion;
    SDL_MouseButtonEvent button;
    SDL_JoyAxisEvent jaxis;
    SDL_JoyBallEvent jball;
    SDL_JoyHatEvent jhat;
    SDL_JoyButtonEvent jbutton;
    SDL_QuitEvent quit;
    SDL_UserEvent user;
};

enum SDL_eventaction { SDL_ADDEVENT, SDL_PEEKEVENT, SDL_GETEVENT };

// Sees every event the page delivers before the queue does; 0 keeps it out of the queue.
// Events that the program pushes itself do not pass it, as in SDL 1.2.
using SDL_EventFilter = int (*)(const SDL_Event *event);

extern "C" {
void SDL_SetEventFilter(SDL_EventFilter filter);
void SDL_PumpEvents();
int SDL_PollEvent(SDL_Event *event);
int SDL_PushEvent(SDL_Event *event);
int SDL_PeepEvents(SDL_Event *events, int numevents, SDL_eventaction action, Uint32 mask);
}

// --- the pointer and the joystick

struct SDL_Joystick;

extern "C" {
void SDL_WarpMouse(Uint16 x, Uint16 y);
SDL_Joystick *SDL_JoystickOpen(int device_index);
void SDL_JoystickClose(SDL_Joystick *joystick);
int SDL_JoystickNumAxes(SDL_Joystick *joystick);
int SDL_JoystickNumButtons(SDL_Joystick *joystick);
int SDL_JoystickNumHats(SDL_Joystick *joystick);
}
