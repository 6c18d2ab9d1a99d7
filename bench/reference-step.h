// reference-step.h: the simulation step read plainly from its rules, untuned, as a yardstick for the game's step.
#pragma once
#include <cstdint>
#include <string>

#include "random.h"
#include "sandbox.h"

// reference_step_run is one simulation step written the plain way: the border reset
// through sandbox_edges_clear, the sweep from the bottom row up with a coin per row,
// each cell's turn (the examination of its neighbours, then the pull), the closing
// pass that stores every field cell without its flags, and the refresh of all 300
// sectors. It works on the game's own grid, sectors, catalogue and random source,
// and keeps its own two neighbour orders, which start in the order of program load.
//
// It is slow on purpose: each rule is one plain function, every draw goes through
// random_draw, and every cell is looked up by its coordinates. The game's step must
// give the same grid (with flags), the same sectors and the same draws from the same
// start (tests/test_reference_step.cpp), and grittle-bench times the two side by side.
// Returns the number of draws the step made.
std::uint64_t reference_step_run();

// The reference's neighbour orders back to their order at program load; a harness
// calls it where it calls sandbox_neighbour_orders_reset.
void reference_step_orders_reset();

// What a step reads and writes besides the neighbour orders: the grid with its
// flags, the sector table and the generator's state. A harness saves it before one
// step and loads it again to run the other step from the same start.
struct step_state {
    particle grid[GRID_CELLS];
    sandbox_sector sectors[SECTORS_MAX];
    std::uint64_t generator;
};

void step_state_save(step_state *state_dst);
void step_state_load(const step_state &state);
// The first difference between two states, empty when there is none: the cell and
// both its values, the sector, or the generator. Sectors are compared field by
// field, since their padding may differ and means nothing.
std::string step_state_difference(const step_state &game, const step_state &reference);
