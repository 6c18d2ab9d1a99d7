// particle-counter.h: the number of field cells holding something.
#pragma once
#include <cstdint>

// Cells whose element is not nothing, whatever their flags; fresh uniform sectors
// are counted whole, without a scan.
std::int32_t sandbox_particles_count();
