// sdl.cpp: the SDL 1.2 subset in memory: surfaces, the event queue, the pointer, and the host's ticks and flip.
#include <SDL.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "host.h"
#include "sdl12.h"

namespace {

// --- errors and time

char error_text[128];
double start_milliseconds;

void error_set(const char *text)
{
    std::snprintf(error_text, sizeof error_text, "%s", text);
}

// --- surfaces

// The video surface is static, as SDL 1.2's own is to its caller: one mode at a time,
// never larger than the field.
constexpr int VIDEO_WIDTH_MAX = 320;
constexpr int VIDEO_HEIGHT_MAX = 240;
Uint16 video_pixels[VIDEO_WIDTH_MAX * VIDEO_HEIGHT_MAX];
SDL_PixelFormat video_format;
SDL_Surface video_surface;
SDL_Surface *video_surface_ptr;

Uint8 mask_shift(Uint32 mask)
{
    Uint8 shift = 0;
    while (mask != 0 && (mask & 1u) == 0) {
        mask >>= 1;
        ++shift;
    }
    return shift;
}

Uint8 mask_loss(Uint32 mask)
{
    Uint8 bits = 0;
    for (mask >>= mask_shift(mask); mask & 1u; mask >>= 1) {
        ++bits;
    }
    return static_cast<Uint8>(8 - bits);
}

void format_set(SDL_PixelFormat *format, int depth, Uint32 r, Uint32 g, Uint32 b, Uint32 a)
{
    *format = {};
    format->BitsPerPixel = static_cast<Uint8>(depth);
    format->BytesPerPixel = static_cast<Uint8>((depth + 7) / 8);
    format->Rmask = r;
    format->Gmask = g;
    format->Bmask = b;
    format->Amask = a;
    format->Rshift = mask_shift(r);
    format->Gshift = mask_shift(g);
    format->Bshift = mask_shift(b);
    format->Ashift = mask_shift(a);
    format->Rloss = r != 0 ? mask_loss(r) : 8;
    format->Gloss = g != 0 ? mask_loss(g) : 8;
    format->Bloss = b != 0 ? mask_loss(b) : 8;
    format->Aloss = a != 0 ? mask_loss(a) : 8;
    format->alpha = 255;
}

void surface_set(SDL_Surface *surface, SDL_PixelFormat *format, Uint32 flags, int width, int height, int pitch,
                 void *pixels)
{
    *surface = {};
    surface->flags = flags;
    surface->format = format;
    surface->w = width;
    surface->h = height;
    surface->pitch = static_cast<Uint16>(pitch);
    surface->pixels = pixels;
    surface->clip_rect = {0, 0, static_cast<Uint16>(width), static_cast<Uint16>(height)};
    surface->refcount = 1;
}

bool depth_supported(int depth)
{
    return depth == 8 || depth == 16 || depth == 32;
}

// --- the event queue: SDL 1.2's, 128 events in a ring

constexpr int EVENTS_MAX = SDL12_EVENTS_MAX;
SDL_Event events[EVENTS_MAX];
int events_head;
int events_count;

SDL_Event &event_at(int position)
{
    return events[(events_head + position) % EVENTS_MAX];
}

void event_remove(int position)
{
    for (int i = position; i + 1 < events_count; ++i) {
        event_at(i) = event_at(i + 1);
    }
    --events_count;
}

// The pointer as the game last saw it: motion carries the held buttons, and a warp
// reports its move from here.
Uint16 pointer_x;
Uint16 pointer_y;
Uint8 pointer_buttons;

SDL_EventFilter event_filter;

}  // namespace

// --- start-up and errors

int SDL_Init(Uint32)
{
    start_milliseconds = sdl12_host_milliseconds_get();
    return 0;
}

void SDL_Quit()
{
    video_surface_ptr = nullptr;
    events_head = 0;
    events_count = 0;
    pointer_x = 0;
    pointer_y = 0;
    pointer_buttons = 0;
    event_filter = nullptr;
}

char *SDL_GetError()
{
    return error_text;
}

// A host's clock is to count on from SDL_Init; should it ever read earlier, the ticks
// are 0 rather than a wrapped count.
Uint32 SDL_GetTicks()
{
    const double elapsed = sdl12_host_milliseconds_get() - start_milliseconds;
    return elapsed > 0 ? static_cast<Uint32>(elapsed) : 0;
}

// --- video

SDL_Surface *SDL_SetVideoMode(int width, int height, int bpp, Uint32)
{
    if (bpp != 16) {
        error_set("Only 16 bits per pixel are available");
        return nullptr;
    }
    if (width <= 0 || height <= 0 || width > VIDEO_WIDTH_MAX || height > VIDEO_HEIGHT_MAX) {
        error_set("No video mode of that size");
        return nullptr;
    }
    // RGB565 in memory: nothing to lock, whatever the flags asked for.
    format_set(&video_format, 16, 0xf800u, 0x07e0u, 0x001fu, 0);
    std::memset(video_pixels, 0, sizeof video_pixels);
    surface_set(&video_surface, &video_format, SDL_SWSURFACE, width, height, width * 2, video_pixels);
    video_surface_ptr = &video_surface;
    sdl12_host_video_mode_set(width, height);
    return video_surface_ptr;
}

char *SDL_VideoDriverName(char *name_dst, int size)
{
    if (video_surface_ptr == nullptr || name_dst == nullptr || size <= 0) {
        return nullptr;
    }
    std::snprintf(name_dst, static_cast<std::size_t>(size), "%s", sdl12_host_name);
    return name_dst;
}

SDL_Surface *SDL_GetVideoSurface()
{
    return video_surface_ptr;
}

// A created surface and its format and pixels are one block, freed together.
SDL_Surface *SDL_CreateRGBSurfaceFrom(void *pixels, int width, int height, int depth, int pitch, Uint32 Rmask,
                                      Uint32 Gmask, Uint32 Bmask, Uint32 Amask)
{
    if (!depth_supported(depth) || width <= 0 || height <= 0) {
        error_set("Unsupported surface");
        return nullptr;
    }
    const std::size_t pixels_size = pixels == nullptr ? static_cast<std::size_t>(pitch) * height : 0;
    void *const block = std::calloc(1, sizeof(SDL_Surface) + sizeof(SDL_PixelFormat) + pixels_size);
    if (block == nullptr) {
        error_set("Out of memory");
        return nullptr;
    }
    auto *const surface = static_cast<SDL_Surface *>(block);
    auto *const format = reinterpret_cast<SDL_PixelFormat *>(surface + 1);
    void *const own_pixels = pixels != nullptr ? pixels : static_cast<void *>(format + 1);
    format_set(format, depth, Rmask, Gmask, Bmask, Amask);
    surface_set(surface, format, pixels != nullptr ? SDL_PREALLOC : SDL_SWSURFACE, width, height, pitch, own_pixels);
    return surface;
}

SDL_Surface *SDL_CreateRGBSurface(Uint32, int width, int height, int depth, Uint32 Rmask, Uint32 Gmask, Uint32 Bmask,
                                  Uint32 Amask)
{
    // Rows are padded to four bytes, as in SDL 1.2.
    const int pitch = (width * ((depth + 7) / 8) + 3) & ~3;
    return SDL_CreateRGBSurfaceFrom(nullptr, width, height, depth, pitch, Rmask, Gmask, Bmask, Amask);
}

void SDL_FreeSurface(SDL_Surface *surface)
{
    if (surface != nullptr && surface != &video_surface) {
        std::free(surface);
    }
}

Uint32 SDL_MapRGB(const SDL_PixelFormat *format, Uint8 r, Uint8 g, Uint8 b)
{
    return (static_cast<Uint32>(r >> format->Rloss) << format->Rshift) |
           (static_cast<Uint32>(g >> format->Gloss) << format->Gshift) |
           (static_cast<Uint32>(b >> format->Bloss) << format->Bshift) | format->Amask;
}

int SDL_FillRect(SDL_Surface *dst, SDL_Rect *dstrect, Uint32 color)
{
    if (dst == nullptr) {
        error_set("SDL_FillRect(): passed a NULL surface");
        return -1;
    }
    // Clipped to the surface's clip rectangle; SDL 1.2 hands the clipped one back.
    const SDL_Rect &clip = dst->clip_rect;
    int x0 = clip.x;
    int y0 = clip.y;
    int x1 = clip.x + clip.w;
    int y1 = clip.y + clip.h;
    if (dstrect != nullptr) {
        x0 = dstrect->x > x0 ? dstrect->x : x0;
        y0 = dstrect->y > y0 ? dstrect->y : y0;
        x1 = dstrect->x + dstrect->w < x1 ? dstrect->x + dstrect->w : x1;
        y1 = dstrect->y + dstrect->h < y1 ? dstrect->y + dstrect->h : y1;
        if (x1 < x0) {
            x1 = x0;
        }
        if (y1 < y0) {
            y1 = y0;
        }
        *dstrect = {static_cast<Sint16>(x0), static_cast<Sint16>(y0), static_cast<Uint16>(x1 - x0),
                    static_cast<Uint16>(y1 - y0)};
    }
    auto *const bytes = static_cast<Uint8 *>(dst->pixels);
    for (int y = y0; y < y1; ++y) {
        Uint8 *const row = bytes + y * dst->pitch;
        switch (dst->format->BytesPerPixel) {
        case 1:
            std::memset(row + x0, static_cast<int>(color & 0xffu), static_cast<std::size_t>(x1 - x0));
            break;
        case 2:
            for (int x = x0; x < x1; ++x) {
                reinterpret_cast<Uint16 *>(row)[x] = static_cast<Uint16>(color);
            }
            break;
        default:
            for (int x = x0; x < x1; ++x) {
                reinterpret_cast<Uint32 *>(row)[x] = color;
            }
            break;
        }
    }
    return 0;
}

int SDL_LockSurface(SDL_Surface *surface)
{
    ++surface->locked;
    return 0;
}

void SDL_UnlockSurface(SDL_Surface *surface)
{
    if (surface->locked > 0) {
        --surface->locked;
    }
}

int SDL_Flip(SDL_Surface *screen)
{
    if (screen == &video_surface) {
        sdl12_host_video_flip(video_pixels, video_surface.w, video_surface.h);
    }
    return 0;
}

void SDL_WM_SetCaption(const char *title, const char *)
{
    sdl12_host_caption_set(title);
}

// --- events

void SDL_PumpEvents()
{
    // The host posts its input as it arrives, between frames: nothing to gather here.
}

int SDL_PeepEvents(SDL_Event *events_dst, int numevents, SDL_eventaction action, Uint32 mask)
{
    if (action == SDL_ADDEVENT) {
        int added = 0;
        for (; added < numevents && events_count < EVENTS_MAX; ++added) {
            event_at(events_count++) = events_dst[added];
        }
        return added;
    }
    int found = 0;
    for (int position = 0; position < events_count && found < numevents;) {
        if ((SDL_EVENTMASK(event_at(position).type) & mask) == 0) {
            ++position;
            continue;
        }
        if (events_dst != nullptr) {
            events_dst[found] = event_at(position);
        }
        ++found;
        if (action == SDL_GETEVENT) {
            event_remove(position);
        } else {
            ++position;
        }
    }
    return found;
}

int SDL_PollEvent(SDL_Event *event)
{
    if (events_count == 0) {
        return 0;
    }
    if (event != nullptr) {
        *event = events[events_head];
        events_head = (events_head + 1) % EVENTS_MAX;
        --events_count;
    }
    return 1;
}

void SDL_SetEventFilter(SDL_EventFilter filter)
{
    event_filter = filter;
}

int SDL_PushEvent(SDL_Event *event)
{
    if (events_count == EVENTS_MAX) {
        error_set("Event queue is full");
        return -1;
    }
    event_at(events_count++) = *event;
    return 0;
}

// --- the pointer and the joystick

// Like SDL 1.2, the warp reports itself as a motion, so the game sees the pen where it
// put it until the pointer next moves; where the host's pointer is the player's own
// (the browser's), it stays where the player left it.
void SDL_WarpMouse(Uint16 x, Uint16 y)
{
    sdl12_pointer_motion_post(x, y);
}

// No joystick opens, and a joystick that is not open has nothing: each host posts its
// own input as the events it stands for.
SDL_Joystick *SDL_JoystickOpen(int)
{
    error_set("There is no joystick");
    return nullptr;
}

void SDL_JoystickClose(SDL_Joystick *)
{
}

int SDL_JoystickNumAxes(SDL_Joystick *)
{
    return 0;
}

int SDL_JoystickNumButtons(SDL_Joystick *)
{
    return 0;
}

int SDL_JoystickNumHats(SDL_Joystick *)
{
    return 0;
}

// --- the host's input, posted between frames

bool sdl12_event_deliver(SDL_Event *event)
{
    if (event_filter != nullptr && event_filter(event) == 0) {
        return true;
    }
    return SDL_PushEvent(event) == 0;
}

int sdl12_events_count()
{
    return events_count;
}

void sdl12_pointer_motion_post(Uint16 x, Uint16 y)
{
    SDL_Event event = {};
    event.motion.type = SDL_MOUSEMOTION;
    event.motion.state = pointer_buttons;
    event.motion.x = x;
    event.motion.y = y;
    event.motion.xrel = static_cast<Sint16>(x - pointer_x);
    event.motion.yrel = static_cast<Sint16>(y - pointer_y);
    pointer_x = x;
    pointer_y = y;
    sdl12_event_deliver(&event);
}

void sdl12_pointer_button_post(int button, bool down, Uint16 x, Uint16 y)
{
    // SDL 1.2 numbers buttons from 1, and the held-buttons mask has 8 bits.
    if (button < 1 || button > 8) {
        return;
    }
    const Uint8 bit = static_cast<Uint8>(1u << (button - 1));
    pointer_buttons = down ? static_cast<Uint8>(pointer_buttons | bit) : static_cast<Uint8>(pointer_buttons & ~bit);
    SDL_Event event = {};
    event.button.type = down ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
    event.button.button = static_cast<Uint8>(button);
    event.button.state = down ? SDL_PRESSED : SDL_RELEASED;
    event.button.x = x;
    event.button.y = y;
    sdl12_event_deliver(&event);
}

Uint16 sdl12_pointer_x_get()
{
    return pointer_x;
}

Uint16 sdl12_pointer_y_get()
{
    return pointer_y;
}
