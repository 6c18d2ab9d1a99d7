// sandbox-private.h: what the sandbox module's three source files share; no other module includes it.
#pragma once
#include <SDL.h>

#include "sandbox.h"

// sandbox-catalogue.cpp: fills elements from the catalogue's tables, each colour mapped
// through format. sandbox_init calls it first, with the format it was handed.
void catalogue_build(const SDL_PixelFormat *format);

// sandbox-field.cpp: the sector's summary from a count of its cells (uniform, still,
// dominant element, mark cleared). With flags_clear the same pass also stores every
// cell of the sector without its flags, which is the step's closing pass for it. Both
// forms are compiled in sandbox-field.cpp, each with its flags_clear as a constant, so
// that the per-cell loop carries no test of it.
template <bool flags_clear>
void sector_recount(sandbox_sector *sector);
