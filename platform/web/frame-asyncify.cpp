// frame-asyncify.cpp: the flip's wait for the browser's next frame, with the program's own loop suspended there.
//
// Only the frame-loop measurement builds it (scene-timer.cpp, mode asyncify): the page
// uses frame-callback.cpp, which costs less.
#include <emscripten.h>

#include "web.h"

// Under node there is no animation frame; the next turn of its event loop stands in.
EM_ASYNC_JS(void, web_frame_wait_js, (), {
    await new Promise(resolve => (typeof requestAnimationFrame === 'function' ? requestAnimationFrame
                                                                              : setImmediate)(resolve));
});

void web_flip_wait_asyncify()
{
    web_frame_wait_js();
}
