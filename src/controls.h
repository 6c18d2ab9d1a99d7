// controls.h: the GP2X control layout: what each of the handheld's buttons does.
#pragma once
#include <cstdint>

// Binds the ten action buttons, then sets up the stick and the keyboard emulation.
void controls_map();
// What the handheld button does, in a few words ("Draw", "Move the pen up"); null for
// one that does nothing, or for a number that is no handheld button.
const char *controls_button_name_get(std::uint8_t button);
