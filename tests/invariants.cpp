// invariants.cpp: the whole program's state as start-up leaves it, and the properties every frame must keep.
#include "invariants.h"

#include <cmath>
#include <cstring>

#include <SDL.h>

#include "controls.h"
#include "display.h"
#include "emitter.h"
#include "eventhandler.h"
#include "fpscounter.h"
#include "gamepad.h"
#include "gp2xbuttons.h"
#include "gp2xstick.h"
#include "main.h"
#include "particle-counter.h"
#include "pen.h"
#include "random.h"
#include "sandbox.h"

// Puts the program back to a repeatable start and, between frames, compares what its modules store
// with what can be worked out afresh. invariants_violation runs the checks in a fixed order and
// returns the first message that is not empty. cells_violation comes first: its tallies feed the
// particle count, and its range check lets sector_violation use element indices as subscripts. The
// checks belong after a finished step, since they expect moved, transformed and changed marks to
// be clear.
void program_state_reset(std::uint32_t seed)
{
    SDL_Event pending;
    while (SDL_PollEvent(&pending)) {
    }
    // Both tables are emptied before main_modules_init runs, so bindings made during start-up are
    // kept.
    std::memset(map_key, 0, sizeof map_key);
    std::memset(map_joybutton, 0, sizeof map_joybutton);
    done_flag = false;
    random_script_clear();
    // Seeding comes before main_modules_init, so a draw made during start-up would already follow
    // from the seed.
    random_seed(seed);
    main_modules_init(SDL_GetVideoSurface());
    sandbox_neighbour_orders_reset();
}

void field_element_counts(std::int32_t *counts_dst)
{
    // The size is spelled out because counts_dst is a pointer, whose own sizeof would not cover
    // the array.
    std::memset(counts_dst, 0, ELEMENTS_MAX * sizeof *counts_dst);
    for (std::int32_t y = 0; y < FIELD_HEIGHT; ++y) {
        for (std::int32_t x = 0; x < FIELD_WIDTH; ++x) {
            // Subtracting the start of the catalogue turns the element pointer into its index: a
            // pointer to elements[2] raises count 2.
            ++counts_dst[particle_element_get(sandbox_particle_get(x, y)) - elements];
        }
    }
}

namespace {

// The value is printed in decimal; cells_violation passes the whole particle, so flag bits show up
// in the number too.
std::string at(const char *what, std::int32_t x, std::int32_t y, std::uint32_t value)
{
    return std::string(what) + " at (" + std::to_string(x) + ", " + std::to_string(y) + "): " +
           std::to_string(value);
}

// Also counts the field's cells of each element into counts_dst.
std::string cells_violation(std::int32_t *counts_dst)
{
    // The loops run one cell beyond the field on each side, because border cells must hold a valid
    // element index as well.
    for (std::int32_t y = -1; y <= FIELD_HEIGHT; ++y) {
        for (std::int32_t x = -1; x <= FIELD_WIDTH; ++x) {
            const particle p = sandbox_particle_get(x, y);
            if (particle_element_index(p) >= ELEMENTS_MAX) {
                return at("element index outside the catalogue", x, y, p);
            }
            // Border cells may keep a particle, flags and all, that moved out this step.
            if (!vect_within_bounds(x, y, FIELD_WIDTH, FIELD_HEIGHT)) {
                continue;
            }
            if ((p & (PARTICLE_MOVED_FLAG | PARTICLE_TRANSFORMED_FLAG)) != 0) {
                return at("field cell carries a flag", x, y, p);
            }
            // Only adds, so the caller must pass zeroed counts. After an early return they cover
            // just the cells visited so far.
            ++counts_dst[particle_element_index(p)];
        }
    }
    return {};
}

// Recomputes one sector's summary from its cells. Needs cells_violation to have passed, as element
// indices are used unchecked as subscripts below.
std::string sector_violation(std::int32_t index)
{
    const sandbox_sector &sector = sandbox_sectors[index];
    const std::string name = "sector " + std::to_string(index) + ": ";
    // Sectors are numbered row by row: index SECTOR_COLUMNS + 1 is column 1, row 1, so its x and y
    // both equal SECTOR_SIZE.
    const std::int32_t column = index % SECTOR_COLUMNS;
    const std::int32_t row = index / SECTOR_COLUMNS;
    if (sector.x != column * SECTOR_SIZE || sector.y != row * SECTOR_SIZE || sector.width != SECTOR_SIZE ||
        sector.height != SECTOR_SIZE) {
        return name + "rectangle moved";
    }
    if (sector.changed_flag) {
        return name + "still marked changed after the step";
    }
    std::int32_t counts[ELEMENTS_MAX] = {};
    // Any cell would do as the reference, since a uniform sector has the same element everywhere;
    // the first one is simply at hand.
    const std::uint32_t reference = particle_element_index(sandbox_particle_get(sector.x, sector.y));
    bool uniform = true;
    bool still = true;
    for (std::int32_t y = sector.y; y < sector.y + SECTOR_SIZE; ++y) {
        for (std::int32_t x = sector.x; x < sector.x + SECTOR_SIZE; ++x) {
            const std::uint32_t index_here = particle_element_index(sandbox_particle_get(x, y));
            uniform = uniform && index_here == reference;
            ++counts[index_here];
            // One cell that is active or does not float is enough to make the whole sector not
            // still.
            still = still && !elements[index_here].active_flag && elements[index_here].float_flag;
        }
    }
    std::int32_t dominant = 0;
    for (std::int32_t i = 1; i < ELEMENTS_MAX; ++i) {
        // With >= the highest index wins a tie: if elements 2 and 3 share the largest count, 3 is
        // dominant. A plain > would choose 2 and report a mismatch.
        if (counts[i] >= counts[dominant]) {
            dominant = i;
        }
    }
    if (static_cast<bool>(sector.uniform_flag) != uniform) {
        return name + "uniform flag " + std::to_string(sector.uniform_flag) + ", cells say " +
               std::to_string(uniform);
    }
    if (static_cast<bool>(sector.still_flag) != still) {
        return name + "still flag " + std::to_string(sector.still_flag) + ", cells say " + std::to_string(still);
    }
    if (sector.dominant_element != &elements[dominant]) {
        return name + "dominant element is not element " + std::to_string(dominant);
    }
    return {};
}

// Compares addresses, not contents, so a null pointer or a pointer to a copy of a record gives
// false.
bool catalogue_record(const element *element_ptr)
{
    for (const element &record : elements) {
        if (element_ptr == &record) {
            return true;
        }
    }
    return false;
}

}  // namespace

std::string invariants_violation()
{
    // Must start at zero, because cells_violation adds to it.
    std::int32_t counts[ELEMENTS_MAX] = {};
    std::string violation = cells_violation(counts);
    if (!violation.empty()) {
        return violation;
    }
    for (std::int32_t i = 0; i < SECTORS_MAX; ++i) {
        violation = sector_violation(i);
        if (!violation.empty()) {
            return violation;
        }
    }
    // The border was left out of the tallies, so the empty cells are taken from the field's area
    // alone.
    const std::int32_t occupied = FIELD_WIDTH * FIELD_HEIGHT - counts[ELEMENT_NOTHING];
    const std::int32_t counted = sandbox_particles_count();
    if (counted != occupied) {
        return "particle count " + std::to_string(counted) + ", cells hold " + std::to_string(occupied);
    }
    if (!vect_within_bounds(pen.x, pen.y, FIELD_WIDTH, FIELD_HEIGHT)) {
        return "pen outside the field at (" + std::to_string(pen.x) + ", " + std::to_string(pen.y) + ")";
    }
    if (pen.radius < PEN_RADIUS_MIN || pen.radius > PEN_RADIUS_MAX) {
        return "pen radius " + std::to_string(pen.radius);
    }
    if (!catalogue_record(pen.paint_element)) {
        return "pen paints no element of the catalogue";
    }
    const emitter *const emitters[] = {&emitter_sand, &emitter_water, &emitter_oil, &emitter_salt};
    for (const emitter *e : emitters) {
        // Written so that a NaN flow fails too.
        if (!(e->flow >= 0.0f && e->flow <= 1.0f)) {
            return "emitter flow " + std::to_string(e->flow);
        }
    }
    // A handheld button's binding hears only the first press and the last release, so
    // what the bindings hold follows what the inputs hold.
    bool direction_held = false;
    for (int button = GP2X_BUTTON_UP; button <= GP2X_BUTTON_UP_RIGHT; ++button) {
        direction_held = direction_held || joybutton_holders[button] != 0;
    }
    // Both mismatches fail: a direction left set after its last button was released, and a held
    // button that set no direction.
    if ((stick_direction != 0) != direction_held) {
        return "stick direction " + std::to_string(stick_direction) +
               (direction_held ? ", a direction button held" : ", no direction button held");
    }
    // While the pad is not being translated the condition fails at once and no button is compared.
    for (int button = 0; button < GP2X_BUTTONS_MAX && gamepad.translating; ++button) {
        // Bit n of held stands for button n: held = 5 means buttons 0 and 2. Only the pad's bit
        // among the holders is compared, as another source may hold the same button.
        if (((gamepad.held >> button & 1u) != 0) != ((joybutton_holders[button] & JOYBUTTON_SOURCE_PAD) != 0)) {
            return "the pad holds " + std::to_string(gamepad.held) + ", but button " + std::to_string(button) +
                   " disagrees";
        }
    }
    return {};
}
