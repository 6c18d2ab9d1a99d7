// web.h: what the SDL subset and the page call of each other in the browser build.
#pragma once
#include <cstdint>

// --- the page as the SDL 1.2 stand-in's host (page.cpp, platform/sdl12/host.h): the
// canvas takes the video mode's size and shows each flip; the page keeps its own title

// Called by the flip after it has presented, when set: the wait for the browser's
// next frame where the frame loop is the program's own (frame-asyncify.cpp). Null
// where the browser calls each frame (frame-callback.cpp): the flip only presents.
extern void (*web_flip_wait)();
// The wait itself, for web_flip_wait.
void web_flip_wait_asyncify();

// --- the page's input, posted between frames (input.cpp)

extern "C" {
// A key as an SDL 1.2 symbol, pressed (1) or released (0).
void web_key_post(int symbol, int down);
// The pointer at a field cell; nothing is posted when it has not moved, or when the
// queue has only the places kept for presses and releases left.
void web_pointer_motion_post(int x, int y);
// A pointer button (1 left, 2 middle, 3 right; others up to 8) at a field cell.
void web_pointer_button_post(int button, int down, int x, int y);
}

// --- the program's state, read by the page between frames to show it (page.cpp)

extern "C" {
// The catalogue: its number of elements, and an element's name and colour in the video
// surface's format (null and 0 for an index outside it); and the pen's paint element as
// its index in it.
int web_elements_count_get();
const char *web_element_name_get(int index);
int web_element_color_get(int index);
int web_paint_element_index_get();
// The pen's cell and radius.
int web_pen_x_get();
int web_pen_y_get();
int web_pen_radius_get();
// The emitter of the paint element: 1 on, 0 off, -1 when no emitter pours that element;
// and its flow, 0 to 1 (0 when there is none).
int web_emitter_enabled_get();
float web_emitter_flow_get();
// The frame-rate counter's figure and the particle count, as the console statistics print them.
int web_frame_rate_get();
int web_particle_count_get();
}
