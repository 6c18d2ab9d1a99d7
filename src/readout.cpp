// readout.cpp: what the pen holds, in the words the player is told it.
#include "readout.h"

#include <cassert>
#include <cmath>
#include <cstdio>

#include "emitter.h"
#include "pen.h"

readout readout_get()
{
    const emitter *const selected = emitter_selected_get();
    if (selected == nullptr) {
        return {pen.paint_element, pen.radius, READOUT_EMITTER_NONE, 0};
    }
    return {pen.paint_element, pen.radius, selected->enabled ? READOUT_EMITTER_ON : READOUT_EMITTER_OFF,
            static_cast<std::int32_t>(std::lround(selected->flow * 100.0f))};
}

void readout_text_get(const readout &value, char *text_dst, std::size_t size)
{
    assert(text_dst != 0 && size > 0);
    const char *const name = sandbox_element_name_get(value.paint_element);
    const int radius = static_cast<int>(value.radius);
    if (value.emitter == READOUT_EMITTER_NONE) {
        std::snprintf(text_dst, size, "%s, radius %d, no emitter", name, radius);
    } else {
        std::snprintf(text_dst, size, "%s, radius %d, emitter %s at %d %%", name, radius,
                      value.emitter == READOUT_EMITTER_ON ? "on" : "off", static_cast<int>(value.flow_percent));
    }
}

void readout_report_init(readout_report *report_ptr)
{
    assert(report_ptr != 0);
    *report_ptr = {};
}

bool readout_report_update(readout_report *report_ptr, const readout &now)
{
    assert(report_ptr != 0);
    if (report_ptr->told_flag && report_ptr->told == now) {
        return false;
    }
    report_ptr->told = now;
    report_ptr->told_flag = true;
    return true;
}
