// reference-step.cpp: the simulation step read plainly from its rules, untuned, as a yardstick for the game's step.
#include "reference-step.h"

#include <cassert>
#include <cstring>
#include <string>
#include <utility>

#include "vmath.h"

namespace {

// The draws of the step under way.
std::uint64_t reference_draws;

std::uint32_t reference_draw()
{
    // Each draw of the step comes through here, so the total that reference_step_run returns
    // misses none.
    ++reference_draws;
    return random_draw();
}

// The lowest bit of one draw.
bool reference_boolean()
{
    return (reference_draw() & 1u) != 0;
}

// Certainty passes without a draw; any other chance p passes on a draw below p.
bool reference_chance(prob p)
{
    if (p == PROB_CERTAIN) {
        return true;
    }
    // A chance of 0 still spends a draw and then fails, since no unsigned draw is below 0.
    return reference_draw() < p;
}

// y grows downward: below, right, above, left; then below right, above right, above
// left, below left.
constexpr vect NORMAL_DIRECTIONS_START[4] = {{0, 1}, {1, 0}, {0, -1}, {-1, 0}};
constexpr vect DIAGONAL_DIRECTIONS_START[4] = {{1, 1}, {1, -1}, {-1, -1}, {-1, 1}};

// Working copies that reference_transform shuffles in place. The shuffled order carries over from
// cell to cell and from step to step, and step_state does not hold it, so loading a state leaves
// it as it is.
vect normal_directions[4] = {NORMAL_DIRECTIONS_START[0], NORMAL_DIRECTIONS_START[1], NORMAL_DIRECTIONS_START[2],
                             NORMAL_DIRECTIONS_START[3]};
vect diagonal_directions[4] = {DIAGONAL_DIRECTIONS_START[0], DIAGONAL_DIRECTIONS_START[1],
                               DIAGONAL_DIRECTIONS_START[2], DIAGONAL_DIRECTIONS_START[3]};

// ---- Movement

// Whether p may take the place of q, moving with the given direction sign; the
// tests in their order, the draw last.
bool reference_swap_test(particle p, particle q, std::int32_t sign)
{
    const element *const mover = particle_element_get(p);
    const element *const displaced = particle_element_get(q);
    if (!mover->mobile_flag || particle_moved_flag_get(p)) {
        return false;
    }
    // The sign turns one test into two: a falling mover must be heavier, a rising one lighter.
    // Weights 5 over 3 pass with sign 1 (5 > 3); a riser of 3 under 5 passes with sign -1 (-3 >
    // -5). Equal weights never swap.
    if (!(sign * mover->weight > sign * displaced->weight)) {
        return false;
    }
    if (!displaced->mobile_flag || particle_moved_flag_get(q)) {
        return false;
    }
    if (displaced->resistance == PROB_CERTAIN) {
        return false;
    }
    // A resistance of 0 yields to any draw but still spends one; the refusals above spend none.
    return reference_draw() >= displaced->resistance;
}

// The cell into which the particle at (x, y) moves; (x, y) itself when it stays.
vect reference_pull(std::int32_t x, std::int32_t y)
{
    const vect stay = {x, y};
    // This draw comes before any look at the surroundings, so a particle with nowhere to go spends
    // it too.
    if (reference_draw() <= 0x09D89D88u) {
        return stay;
    }
    // Read afresh, because the examination earlier in the same turn may have put another element
    // here; weight, direction and mobility are then the new element's.
    const particle p = sandbox_particle_get(x, y);
    const element *const mover = particle_element_get(p);
    const std::int32_t sign = mover->fall_flag ? 1 : -1;
    const std::int32_t ty = y + sign;
    // The second draw is made only when the swap test passes. If it fails, the particle is not
    // held but goes on to try the diagonals.
    if (reference_swap_test(p, sandbox_particle_get(x, ty), sign) && reference_draw() <= 0x6FFFFFFEu) {
        return {x, ty};
    }
    // One coin sets the side tried first, both here and for the sideways moves below. With s = -1
    // the order is (x - 1, ty), (x + 1, ty), then (x - 1, y), (x + 1, y).
    const std::int32_t s = reference_boolean() ? -1 : 1;
    if (reference_swap_test(p, sandbox_particle_get(x + s, ty), sign)) {
        return {x + s, ty};
    }
    if (reference_swap_test(p, sandbox_particle_get(x - s, ty), sign)) {
        return {x - s, ty};
    }
    if (reference_draw() <= 0x73333331u) {
        return stay;
    }
    // The vertical sign still applies sideways: a falling particle pushes aside only something
    // lighter, a rising one only something heavier.
    if (reference_swap_test(p, sandbox_particle_get(x + s, y), sign)) {
        return {x + s, y};
    }
    if (reference_swap_test(p, sandbox_particle_get(x - s, y), sign)) {
        return {x - s, y};
    }
    return stay;
}

void reference_swap(std::int32_t x1, std::int32_t y1, std::int32_t x2, std::int32_t y2)
{
    // Both cells are read before either is written. Both particles are flagged, the displaced one
    // too, so neither can move again until the closing pass drops the flags.
    const particle a = sandbox_particle_get(x1, y1) | PARTICLE_MOVED_FLAG;
    const particle b = sandbox_particle_get(x2, y2) | PARTICLE_MOVED_FLAG;
    sandbox_particle_set(x1, y1, b);
    sandbox_particle_set(x2, y2, a);
}

// ---- Transformations

void reference_examine(std::int32_t x, std::int32_t y, std::int32_t nx, std::int32_t ny)
{
    // Read again for each neighbour: once one examination has changed the centre cell, the next
    // one follows the new element's rules.
    const particle c = sandbox_particle_get(x, y);
    const particle n = sandbox_particle_get(nx, ny);
    const element *const examining = particle_element_get(c);
    const std::uint32_t neighbour_index = particle_element_index(n);
    assert(neighbour_index < ELEMENTS_MAX);
    const transformation &rule = examining->transformations[neighbour_index];
    if (!reference_chance(rule.probability)) {
        return;
    }
    // A missing result means no reaction, but this is tested after the chance, whose draw is
    // already spent.
    if (rule.particle_result == nullptr || rule.neighbour_result == nullptr) {
        return;
    }
    const element *particle_result = rule.particle_result;
    const element *neighbour_result = rule.neighbour_result;
    if (rule.random_order_flag && reference_boolean()) {
        std::swap(particle_result, neighbour_result);
    }
    // The new particle keeps the old one's moved flag, so a change of element does not earn a
    // second move in this step.
    sandbox_particle_set(x, y, particle_cons(particle_result) | PARTICLE_TRANSFORMED_FLAG | (c & PARTICLE_MOVED_FLAG));
    sandbox_particle_set(nx, ny,
                         particle_cons(neighbour_result) | PARTICLE_TRANSFORMED_FLAG | (n & PARTICLE_MOVED_FLAG));
}

void reference_transform(std::int32_t x, std::int32_t y)
{
    vect *const directions = reference_boolean() ? normal_directions : diagonal_directions;
    for (int exchange = 0; exchange < 2; ++exchange) {
        // Two separate statements fix which draw is i and which is j. From the starting normal
        // order, i = 0 and j = 2 put above first and below third; i equal to j changes nothing.
        const std::uint32_t i = reference_draw() % 4;
        const std::uint32_t j = reference_draw() % 4;
        std::swap(directions[i], directions[j]);
    }
    for (int k = 0; k < 4; ++k) {
        reference_examine(x, y, x + directions[k].x, y + directions[k].y);
    }
}

// ---- The cell's turn and the step

void reference_turn(std::int32_t x, std::int32_t y)
{
    const particle v = sandbox_particle_get(x, y);
    const element *const e = particle_element_get(v);
    if (e->active_flag && !particle_transformed_flag_get(v)) {
        reference_transform(x, y);
    }
    // These tests use the cell as it was when the turn began, not what the examination made of it.
    if (e->float_flag || !e->mobile_flag || particle_moved_flag_get(v)) {
        return;
    }
    const vect target = reference_pull(x, y);
    if (target.x == x && target.y == y) {
        return;
    }
    reference_swap(target.x, target.y, x, y);
}

void reference_sector_refresh(sandbox_sector *sector)
{
    if (!sector->changed_flag) {
        return;
    }
    std::int32_t counts[ELEMENTS_MAX] = {};
    const element *const reference = particle_element_get(sandbox_particle_get(sector->x, sector->y));
    sector->uniform_flag = true;
    sector->still_flag = true;
    for (std::int32_t y = sector->y; y < sector->y + sector->height; ++y) {
        for (std::int32_t x = sector->x; x < sector->x + sector->width; ++x) {
            const element *const e = particle_element_get(sandbox_particle_get(x, y));
            if (e != reference) {
                sector->uniform_flag = false;
            }
            ++counts[e - elements];
            // One active or non-floating cell is enough to keep the sector in the sweep.
            if (e->active_flag || !e->float_flag) {
                sector->still_flag = false;
            }
        }
    }
    int best = 0;
    for (int i = 1; i < ELEMENTS_MAX; ++i) {
        // Ties go to the later element: counts of 5, 5, 3 pick index 1.
        if (counts[best] <= counts[i]) {
            best = i;
        }
    }
    sector->dominant_element = &elements[best];
    sector->changed_flag = false;
}

}  // namespace

std::uint64_t reference_step_run()
{
    assert(!random_generator.scripted && "the reference step draws from the generator");
    reference_draws = 0;
    sandbox_edges_clear();
    // Going upward, a falling particle lands in a row already swept. A rising one enters a row
    // still to come, where its moved flag stops a second move.
    for (std::int32_t y = FIELD_HEIGHT - 1; y >= 0; --y) {
        // Tossed before any sector is looked at, so a row whose sectors are all skipped still
        // costs one draw.
        const bool left_to_right = reference_boolean();
        for (std::int32_t i = 0; i < SECTOR_COLUMNS; ++i) {
            const std::int32_t column = left_to_right ? i : SECTOR_COLUMNS - 1 - i;
            const sandbox_sector &sector = sandbox_sectors[(y / SECTOR_SIZE) * SECTOR_COLUMNS + column];
            // Tested anew on each row, so a sector flagged as changed during the sweep is visited
            // from its next row on.
            if (!sector.changed_flag && sector.still_flag) {
                continue;
            }
            for (std::int32_t j = 0; j < SECTOR_SIZE; ++j) {
                const std::int32_t x = column * SECTOR_SIZE + (left_to_right ? j : SECTOR_SIZE - 1 - j);
                reference_turn(x, y);
            }
        }
    }
    // This waits for the whole sweep, since the flags must hold until the last row has had its
    // turns.
    for (std::int32_t y = 0; y < FIELD_HEIGHT; ++y) {
        for (std::int32_t x = 0; x < FIELD_WIDTH; ++x) {
            sandbox_particle_set(x, y, particle_element_index(sandbox_particle_get(x, y)));
        }
    }
    for (sandbox_sector &sector : sandbox_sectors) {
        reference_sector_refresh(&sector);
    }
    return reference_draws;
}

void reference_step_orders_reset()
{
    std::memcpy(normal_directions, NORMAL_DIRECTIONS_START, sizeof normal_directions);
    std::memcpy(diagonal_directions, DIAGONAL_DIRECTIONS_START, sizeof diagonal_directions);
}

void step_state_save(step_state *state_dst)
{
    assert(state_dst);
    std::memcpy(state_dst->grid, sandbox, sizeof sandbox);
    std::memcpy(state_dst->sectors, sandbox_sectors, sizeof sandbox_sectors);
    state_dst->generator = random_generator.state;
}

void step_state_load(const step_state &state)
{
    std::memcpy(sandbox, state.grid, sizeof sandbox);
    std::memcpy(sandbox_sectors, state.sectors, sizeof sandbox_sectors);
    // Restoring the generator makes the next step repeat the same sequence of draws.
    random_generator.state = state.generator;
}

std::string step_state_difference(const step_state &game, const step_state &reference)
{
    for (std::int32_t i = 0; i < GRID_CELLS; ++i) {
        if (game.grid[i] != reference.grid[i]) {
            // The grid starts with a border cell, hence the minus 1: index 0 is (-1, -1), and
            // index GRID_WIDTH + 1 is (0, 0).
            return "cell (" + std::to_string(i % GRID_WIDTH - 1) + ", " + std::to_string(i / GRID_WIDTH - 1) +
                   "): game " + std::to_string(game.grid[i]) + ", reference " + std::to_string(reference.grid[i]);
        }
    }
    for (std::int32_t i = 0; i < SECTORS_MAX; ++i) {
        const sandbox_sector &a = game.sectors[i];
        const sandbox_sector &b = reference.sectors[i];
        if (a.x != b.x || a.y != b.y || a.width != b.width || a.height != b.height ||
            a.dominant_element != b.dominant_element || a.uniform_flag != b.uniform_flag ||
            a.still_flag != b.still_flag || a.changed_flag != b.changed_flag) {
            return "sector " + std::to_string(i);
        }
    }
    // Reached only when grid and sectors agree, so it catches draws that left no trace in the
    // field.
    if (game.generator != reference.generator) {
        return "the generator's state: the steps made different draws";
    }
    return {};
}
