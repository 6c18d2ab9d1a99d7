// particle-counter.cpp: the number of field cells holding something.
#include "particle-counter.h"

#include "sandbox.h"

// Sums sector by sector, letting a sector's flags answer for its cells where they can; a cell
// lying in two sectors would count twice.
std::int32_t sandbox_particles_count()
{
    sandbox_sector *sectors = nullptr;
    std::int32_t length = 0;
    sandbox_sectors_get(&sectors, &length);
    std::int32_t total = 0;
    for (std::int32_t i = 0; i < length; ++i) {
        const sandbox_sector &sector = sectors[i];
        // A changed sector may no longer match its dominant element, so it is scanned even if
        // still flagged uniform.
        if (sector.uniform_flag && !sector.changed_flag) {
            if (sector.dominant_element != element_nothing_ptr) {
                total += sector.width * sector.height;
            }
            continue;
        }
        // Bounds are field coordinates with the end excluded: x 16 and width 16 scan columns 16 to
        // 31.
        for (std::int32_t y = sector.y; y < sector.y + sector.height; ++y) {
            for (std::int32_t x = sector.x; x < sector.x + sector.width; ++x) {
                if (particle_element_get(sandbox_particle_get(x, y)) != element_nothing_ptr) {
                    ++total;
                }
            }
        }
    }
    return total;
}
