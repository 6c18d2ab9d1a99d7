// messages.cpp: what the pen holds, posted to the frontend as a short message whenever it changes.
//
// A handheld's screen shows only the field: no pointer, no panel. So when the paint
// element, the radius, or its emitter's state or flow changes, the frontend shows a few
// words ("sand", "radius 8", "sand emitter off", "sand flow 30 %"), once for the change
// and never on a frame without one.
#include <cstdio>

#include "core.h"
#include "readout.h"
#include "sandbox.h"

namespace {

// What the pen held at the last frame (readout.h, which the window's caption tells too).
readout holding_last;

// How long a message stays, for a frontend that counts it in frames.
constexpr unsigned MESSAGE_FRAMES = 2 * CORE_FRAMES_PER_SECOND;

void message_post(const char *text)
{
    unsigned version = 0;
    if (core_frontend.environment(RETRO_ENVIRONMENT_GET_MESSAGE_INTERFACE_VERSION, &version) && version >= 1) {
        retro_message_ext message = {};
        message.msg = text;
        message.duration = MESSAGE_FRAMES * 1000 / CORE_FRAMES_PER_SECOND;
        message.priority = 1;
        message.level = RETRO_LOG_INFO;
        message.target = RETRO_MESSAGE_TARGET_ALL;
        message.type = RETRO_MESSAGE_TYPE_NOTIFICATION;
        message.progress = -1;
        core_frontend.environment(RETRO_ENVIRONMENT_SET_MESSAGE_EXT, &message);
        return;
    }
    retro_message message = {text, MESSAGE_FRAMES};
    core_frontend.environment(RETRO_ENVIRONMENT_SET_MESSAGE, &message);
}

}  // namespace

void core_messages_init()
{
    holding_last = readout_get();
}

void core_messages_post()
{
    const readout now = readout_get();
    char text[128] = "";
    int length = 0;
    const auto add = [&](const char *format, auto... values) {
        if (length > 0 && length < static_cast<int>(sizeof text)) {
            length += std::snprintf(text + length, sizeof text - static_cast<std::size_t>(length), ", ");
        }
        if (length < static_cast<int>(sizeof text)) {
            length += std::snprintf(text + length, sizeof text - static_cast<std::size_t>(length), format, values...);
        }
    };
    const char *const name = sandbox_element_name_get(now.paint_element);
    // Another paint element has another emitter, or none: its name says enough.
    if (now.paint_element != holding_last.paint_element) {
        add("%s", name);
    }
    if (now.radius != holding_last.radius) {
        add("radius %d", static_cast<int>(now.radius));
    }
    if (now.paint_element == holding_last.paint_element) {
        if (now.emitter != holding_last.emitter) {
            add("%s emitter %s", name, now.emitter == READOUT_EMITTER_ON ? "on" : "off");
        }
        if (now.flow_percent != holding_last.flow_percent) {
            add("%s flow %d %%", name, static_cast<int>(now.flow_percent));
        }
    }
    holding_last = now;
    if (length > 0) {
        message_post(text);
    }
}
