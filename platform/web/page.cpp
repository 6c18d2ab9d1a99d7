// page.cpp: the canvas and the program's state that the page shows, between the program and its page.
#include <emscripten.h>

#include "emitter.h"
#include "fpscounter.h"
#include "host.h"
#include "particle-counter.h"
#include "pen.h"
#include "sandbox.h"
#include "web.h"

// Each page function is optional: under node, where the unit suite and the benchmark
// run, there is no page and the program draws into its surface alone.
EM_JS(void, web_video_mode_set_js, (int width, int height), {
    if (Module.grittleVideoModeSet) Module.grittleVideoModeSet(width, height);
});

EM_JS(void, web_video_present_js, (const void *pixels), {
    if (Module.grittlePresent) Module.grittlePresent(pixels);
});

// --- the SDL 1.2 stand-in's host

const char *const sdl12_host_name = "web";

void (*web_flip_wait)();

double sdl12_host_milliseconds_get()
{
    return emscripten_get_now();
}

void sdl12_host_video_mode_set(int width, int height)
{
    web_video_mode_set_js(width, height);
}

void sdl12_host_video_flip(const std::uint16_t *pixels, int, int)
{
    web_video_present_js(pixels);
    if (web_flip_wait != nullptr) {
        web_flip_wait();
    }
}

// The page keeps its own title, "Grittle": what the caption tells of the pen on a
// desktop, the page shows in its readouts beside the field.
void sdl12_host_caption_set(const char *)
{
}

// --- what the page reads between frames to show it (web.h); kept in the module by name

EMSCRIPTEN_KEEPALIVE int web_elements_count_get()
{
    return ELEMENTS_MAX;
}

EMSCRIPTEN_KEEPALIVE const char *web_element_name_get(int index)
{
    return index >= 0 && index < ELEMENTS_MAX ? sandbox_element_name_get(&elements[index]) : nullptr;
}

EMSCRIPTEN_KEEPALIVE int web_element_color_get(int index)
{
    return index >= 0 && index < ELEMENTS_MAX ? elements[index].color : 0;
}

EMSCRIPTEN_KEEPALIVE int web_paint_element_index_get()
{
    return static_cast<int>(pen.paint_element - elements);
}

EMSCRIPTEN_KEEPALIVE int web_pen_x_get()
{
    return pen.x;
}

EMSCRIPTEN_KEEPALIVE int web_pen_y_get()
{
    return pen.y;
}

EMSCRIPTEN_KEEPALIVE int web_pen_radius_get()
{
    return pen.radius;
}

EMSCRIPTEN_KEEPALIVE int web_emitter_enabled_get()
{
    const emitter *const selected = emitter_selected_get();
    return selected == nullptr ? -1 : selected->enabled ? 1 : 0;
}

EMSCRIPTEN_KEEPALIVE float web_emitter_flow_get()
{
    const emitter *const selected = emitter_selected_get();
    return selected == nullptr ? 0.0f : selected->flow;
}

EMSCRIPTEN_KEEPALIVE int web_frame_rate_get()
{
    return fps_counter_framerate_get();
}

EMSCRIPTEN_KEEPALIVE int web_particle_count_get()
{
    return sandbox_particles_count();
}
