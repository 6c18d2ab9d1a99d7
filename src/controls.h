// controls.h: the GP2X control layout: what each of the handheld's buttons does.
#pragma once

// Binds the ten action buttons, then sets up the stick and the keyboard emulation.
void controls_map();
