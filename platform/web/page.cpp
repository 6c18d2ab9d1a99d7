// page.cpp: the canvas, the title and the paint element, between the program and its page.
#include <emscripten.h>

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

EM_JS(void, web_caption_set_js, (const char *title), {
    if (typeof document !== 'undefined') document.title = UTF8ToString(title);
});

void web_video_mode_set(int width, int height)
{
    web_video_mode_set_js(width, height);
}

void web_video_present(const std::uint16_t *pixels)
{
    web_video_present_js(pixels);
}

void web_caption_set(const char *title)
{
    web_caption_set_js(title);
}

// The page's element buttons show what the pen paints: its index in the catalogue
// and its colour in the surface's format.
extern "C" EMSCRIPTEN_KEEPALIVE int web_paint_element_index_get()
{
    return static_cast<int>(pen.paint_element - elements);
}

extern "C" EMSCRIPTEN_KEEPALIVE int web_element_color_get(int index)
{
    return index >= 0 && index < ELEMENTS_MAX ? elements[index].color : 0;
}
