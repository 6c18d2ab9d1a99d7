// readout.h: what the pen holds, in the words the player is told it.
//
// The paint element, the radius, and the state and flow of that element's emitter, as
// one plain record. The window's caption tells it, and so may any other report of it
// (a frontend's messages): each keeps the readout it told last, compares the pen's with
// it once a frame, and tells again only when they differ. Only the player's actions
// change a readout, so a report never changes from one frame to the next by itself.
#pragma once
#include <cstddef>
#include <cstdint>

#include "sandbox.h"

enum readout_emitter : std::int32_t {
    READOUT_EMITTER_NONE,    // no emitter pours the paint element
    READOUT_EMITTER_OFF,
    READOUT_EMITTER_ON,
};

struct readout {
    const element *paint_element;
    std::int32_t radius;
    readout_emitter emitter;     // the paint element's emitter
    std::int32_t flow_percent;   // its flow in whole percent, as the page rounds it; 0 without one
    bool operator==(const readout &) const = default;
};

// Room for the longest text (the longest name, radius 120, "emitter off at 100 %") and its end.
constexpr std::size_t READOUT_TEXT_SIZE = 64;

// The pen's readout now.
readout readout_get();
// "sand, radius 8, emitter on at 30 %"; for an element that no emitter pours,
// "wall, radius 2, no emitter". Cut short to fit size, which is at least 1.
void readout_text_get(const readout &value, char *text_dst, std::size_t size);

// What one report told last.
struct readout_report {
    readout told;
    bool told_flag;    // false until it has told one
};

// A report that has told nothing yet: its next update tells.
void readout_report_init(readout_report *report_ptr);
// Whether the readout is news to the report: it has told nothing yet, or something else
// last. When it is, it becomes what the report told.
bool readout_report_update(readout_report *report_ptr, const readout &now);
