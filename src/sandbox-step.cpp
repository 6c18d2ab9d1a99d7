// sandbox-step.cpp: the simulation step, tuned: keys and tables, the pull, the examination, the turn and the walks.
//
// The step written plainly, one function per rule, is bench/reference-step.cpp, and
// tests/test_reference_step.cpp holds the two equal, cell for cell, sector for sector
// and draw for draw. For each operation of the design: the function that does it here
// on the hot path, and how the reference writes it.
//
//   operation                hot path                  the reference, plainly
//   sandbox_update           sandbox_update, row_walk  reference_step_run: sandbox_edges_clear, a coin per row,
//                            (row_quiet, sector_row_   every sector of the row tested, then every cell's flags
//                            stay_walk), border_reset  cleared and all 300 sectors refreshed
//   neighbourhood_update     cell_turn                 reference_turn: the element's flags and the cell's flags
//                                                      tested one by one
//   pull_get                 pull_offset_get           reference_pull: the targets read by their coordinates
//   particle_swap_test       particle_yields           reference_swap_test: mobility, weights, flags and
//                                                      resistance tested in turn
//   sandbox_particle_swap    cells_swap                reference_swap: two sandbox_particle_set
//   neighbourhood_transform  cell_neighbours_examine   reference_transform: orders of (dx, dy) pairs
//   particles_transform      transformation_rule_try   reference_examine: both cells read and resolved afresh
//   sandbox_sector_update    sector_recount<true>      reference_sector_refresh of every sector, after a pass
//                                                      over every cell
//   particle_element_get     particle_key_get and      particle_element_get and the particle_*_flag_get
//   and its getters          step_tables               getters
//
// Where they differ: the hot path reads a cell once, as a key, and answers the gates
// and every displacement test from tables built from the catalogue; it hands the
// generator's state along in registers; it works from grid addresses and the sector
// the turn holds rather than coordinates; it skips rows of still sectors and walks
// uniform sectors as draws alone; and it recounts only the sectors that were written.
#include <bit>
#include <utility>

#include "sandbox-private.h"
#include "utils.h"

// The catalogue's records, the grid and the sector table are defined here, beside the
// step's tables, rather than in sandbox-catalogue.cpp and sandbox-field.cpp, which
// hold their operations. On ARM g++ addresses the globals that one file defines from
// a shared base (section anchors); the per-cell loops read all four together, and with
// the records, the grid and the sectors defined elsewhere each would need an address
// of its own, live in a register or loaded again, in the loops that can least spare one.
element elements[ELEMENTS_MAX];
particle sandbox[GRID_CELLS];
sandbox_sector sandbox_sectors[SECTORS_MAX];

// The chances of a move, tested against one draw each.
constexpr prob PULL_REST = prob_cons(1, 13);
constexpr prob PULL_STRAIGHT = prob_cons(7, 8);
constexpr prob PULL_REST_BEFORE_SLIDING = prob_cons(9, 10);

static_assert(PULL_REST - 1 == 0x09D89D88 && PULL_STRAIGHT - 1 == 0x6FFFFFFE &&
                  PULL_REST_BEFORE_SLIDING - 1 == 0x73333331,
              "r < p is the same test as r <= p - 1");

namespace {

// ---- Keys, gates and the step's tables

// The per-cell path reads a cell through its key: the value turned left by two bits,
// so that the transformed flag is bit 0, the moved flag bit 1 and the element index
// the bits above. One table lookup by key then answers for the element and its flags
// together.
constexpr std::uint32_t KEY_TRANSFORMED = 1u;
constexpr std::uint32_t KEY_MOVED = 2u;
constexpr std::uint32_t KEY_FLAG_BITS = 2;
constexpr std::uint32_t PARTICLE_KEYS = ELEMENTS_MAX << KEY_FLAG_BITS;

constexpr std::uint32_t key_element_index(std::uint32_t key)
{
    return key >> KEY_FLAG_BITS;
}

// A key is below PARTICLE_KEYS exactly when its element index is below ELEMENTS_MAX,
// so the bound is checked on the key itself, with no shift, and the compiler has no
// reason to go back to the unturned value for it.
inline std::uint32_t particle_key_get(particle p)
{
    const std::uint32_t key = std::rotl(p, KEY_FLAG_BITS);
    assert(key < PARTICLE_KEYS && "index < ELEMENTS_MAX");
    return key;
}

// The gates of a turn, which look at the element and at the cell's own flags.
constexpr std::uint8_t TURN_TRANSFORMS = 1u;  // active, not transformed in this step
constexpr std::uint8_t TURN_MOVES = 2u;       // mobile and not floating, not moved in this step

// What the per-cell path needs of a mover's element.
struct element_motion {
    std::int32_t sign;          // +1 sinks, -1 rises
    std::ptrdiff_t ahead;       // the offset of the row ahead in the grid: sign * GRID_WIDTH
    const prob *resistances;    // the element's row of displacement_resistances
};

// The catalogue's fields that the movement and the gates read.
struct element_step_fields {
    std::int32_t weight;
    prob resistance;
    std::uint8_t active_flag, mobile_flag, fall_flag, float_flag;

    bool operator==(const element_step_fields &) const = default;
};

// The step's one value for "refuses": the entry of displacement_resistances for a
// displaced cell that never yields, for which no draw is made. The catalogue says it
// with a resistance of PROB_CERTAIN, which displacement_resistance_get turns into this
// value, and which would serve in the table as well; the table has a value of its own
// for the per-cell loops' comparisons with it: 0x7fffffff is not an immediate operand
// on 32-bit ARM and takes an instruction of its own before each of a mover's five
// tests, where 0x80000000 is one. It is above every prob, so no draw would pass it
// either.
constexpr prob NEVER_YIELDS = 0x80000000u;
static_assert(NEVER_YIELDS > PROB_CERTAIN);

// What the step derives from the catalogue for its per-cell paths. step_tables_gather,
// which every step and every public operation that takes a turn or a pull calls first,
// rebuilds it whenever the catalogue's fields differ from those it was built from, so
// that it always says what the catalogue says.
struct step_tables {
    // By key: TURN_TRANSFORMS and TURN_MOVES of a cell of that key.
    std::uint8_t turn_gates[PARTICLE_KEYS];
    // By element: what a mover of that element needs.
    element_motion motions[ELEMENTS_MAX];
    // By the mover's element, then the displaced cell's key: the chance that is left
    // to draw when that mover, in its own direction, tries to displace that cell
    // (displacement_resistance_get), or NEVER_YIELDS.
    prob displacement_resistances[ELEMENTS_MAX][PARTICLE_KEYS];
    // By the displaced cell's key: the row of a mover that has moved, NEVER_YIELDS
    // throughout, so that its pull reads and draws as a pull refused. Only pull_get
    // meets such a mover (pull_offset_get).
    prob moved_mover_resistances[PARTICLE_KEYS];
    // By element: bit r set where row r of a uniform, unmarked sector of that element
    // walks as draws alone (uniform_stay_rows_get).
    std::uint16_t uniform_stay_rows[ELEMENTS_MAX];
    // By element: the catalogue's fields the tables were last built from.
    element_step_fields gathered_fields[ELEMENTS_MAX];
    // False until the first build.
    bool gathered;
};

static_assert(SECTOR_SIZE <= 16, "a mask of uniform_stay_rows has a bit for every row of a sector");

// A neighbour's direction: its offset in coordinates, for the sector marks of a rule
// that fires, and in the grid, for reading the neighbour.
struct neighbour_direction {
    std::int32_t dx, dy;
    std::ptrdiff_t offset;
};

constexpr neighbour_direction neighbour_direction_cons(std::int32_t dx, std::int32_t dy)
{
    return {dx, dy, dy * GRID_WIDTH + dx};
}

// y grows downward: below, right, above, left; then below right, above right, above
// left, below left. The orders hold indices into this table, so that an exchange
// moves two bytes.
constexpr neighbour_direction NEIGHBOUR_DIRECTIONS[8] = {
    neighbour_direction_cons(0, 1),  neighbour_direction_cons(1, 0),   neighbour_direction_cons(0, -1),
    neighbour_direction_cons(-1, 0), neighbour_direction_cons(1, 1),   neighbour_direction_cons(1, -1),
    neighbour_direction_cons(-1, -1), neighbour_direction_cons(-1, 1),
};

struct neighbour_order_tables {
    std::uint8_t normal[4];
    std::uint8_t diagonal[4];
};

constexpr neighbour_order_tables NEIGHBOUR_ORDERS_START = {{0, 1, 2, 3}, {4, 5, 6, 7}};

step_tables tables;

// The order in which a transformation examines the four orthogonal and the four
// diagonal neighbours. Each transformation step applies two random exchanges to one of them
// rather than shuffling afresh (four draws instead of a permutation's worth), so the
// orders live for the whole run and are never rebuilt; both compiled forms of the step
// share them, and a script sees the order that the generator's draws left.
// sandbox_neighbour_orders_reset puts back the order of program load; only harnesses
// that start afresh call it.
neighbour_order_tables neighbour_orders = NEIGHBOUR_ORDERS_START;

// The chance left to draw when a particle of mover, moving with sign, tries to displace
// an unmoved particle of displaced: NEVER_YIELDS wherever a test without a draw fails
// (either is not mobile, the weights forbid it, or the resistance is certainty). Those
// tests may come in any order, as only the draw is seen.
prob displacement_resistance_get(const element &mover, std::int32_t sign, const element &displaced)
{
    if (!mover.mobile_flag || !displaced.mobile_flag || !(sign * mover.weight > sign * displaced.weight) ||
        displaced.resistance == PROB_CERTAIN) {
        return NEVER_YIELDS;
    }
    return displaced.resistance;
}

// The walk of uniform sectors rests on this, and it is stated only here: the rows r
// (bit r) of a uniform, unmarked sector of element i in which every cell away from the
// sector's sides takes a turn that only draws. An unmarked sector's cells are as its
// summary found them, without flags: the closing pass clears the flags of every marked
// sector. When the element's gates are TURN_MOVES alone and no particle of its own
// kind, with any flags, ever yields to it, such a cell's turn is a pull whose five
// targets, all of its own element, refuse without a draw, as long as they lie in the
// sector: in every row but the one whose row ahead is outside it, the last for a
// sinking element and the first for a rising one. No row for any other element.
// Needs the tables' turn_gates, motions and displacement_resistances.
std::uint16_t uniform_stay_rows_get(std::uint32_t i)
{
    const std::uint32_t key = i << KEY_FLAG_BITS;
    bool stays = tables.turn_gates[key] == TURN_MOVES;
    for (std::uint32_t flags = 0; flags < (1u << KEY_FLAG_BITS); ++flags) {
        stays = stays && tables.displacement_resistances[i][key | flags] == NEVER_YIELDS;
    }
    constexpr std::uint32_t every_row = (1u << SECTOR_SIZE) - 1;
    const std::uint32_t ahead_outside = tables.motions[i].sign > 0 ? 1u << (SECTOR_SIZE - 1) : 1u;
    return static_cast<std::uint16_t>(stays ? every_row & ~ahead_outside : 0);
}

// A particle that has moved in this step neither moves again nor is displaced. The
// tables carry that rule for the step, and the code that reads them does not test the
// moved flag again: a key with KEY_MOVED has no TURN_MOVES gate, every row of
// displacement_resistances is NEVER_YIELDS in the columns of such keys, and a moved
// mover pulls through moved_mover_resistances. (particle_swap_test works from two
// particles and the catalogue, without the tables, and tests the two flags itself.)
void step_tables_gather()
{
    bool same = tables.gathered;
    for (std::int32_t i = 0; i < ELEMENTS_MAX; ++i) {
        const element &e = elements[i];
        const element_step_fields fields = {e.weight, e.resistance, e.active_flag, e.mobile_flag, e.fall_flag,
                                            e.float_flag};
        same = same && tables.gathered_fields[i] == fields;
        tables.gathered_fields[i] = fields;
    }
    if (same) {
        return;
    }
    tables.gathered = true;
    for (std::uint32_t key = 0; key < PARTICLE_KEYS; ++key) {
        const element &e = elements[key_element_index(key)];
        const bool transforms = e.active_flag && !(key & KEY_TRANSFORMED);
        const bool moves = e.mobile_flag && !e.float_flag && !(key & KEY_MOVED);
        tables.turn_gates[key] =
            static_cast<std::uint8_t>((transforms ? TURN_TRANSFORMS : 0) | (moves ? TURN_MOVES : 0));
    }
    for (std::int32_t i = 0; i < ELEMENTS_MAX; ++i) {
        const element &e = elements[i];
        const std::int32_t sign = e.fall_flag ? 1 : -1;
        tables.motions[i] = {sign, sign * GRID_WIDTH, tables.displacement_resistances[i]};
        for (std::uint32_t key = 0; key < PARTICLE_KEYS; ++key) {
            const element &displaced = elements[key_element_index(key)];
            tables.displacement_resistances[i][key] =
                (key & KEY_MOVED) ? NEVER_YIELDS : displacement_resistance_get(e, sign, displaced);
        }
    }
    for (prob &resistance : tables.moved_mover_resistances) {
        resistance = NEVER_YIELDS;
    }
    for (std::uint32_t i = 0; i < ELEMENTS_MAX; ++i) {
        tables.uniform_stay_rows[i] = uniform_stay_rows_get(i);
    }
}

// ---- Movement

// The step's inner operations take their source of draws as State: the generator's
// state as a local (random_state) or the script (random_script_state). The public
// operations further down pick it through random_state_run; either way the draws
// and their order are those of random_draw.

// Whether q yields to a mover whose row of displacement_resistances is resistances.
template <class State>
inline bool particle_yields(particle q, const prob *resistances, State &state)
{
    const prob resistance = resistances[particle_key_get(q)];
    if (resistance == NEVER_YIELDS) {
        return false;
    }
    return random_state_draw(state) >= resistance;
}

// pull_get for the particle of key mover (checked by the caller) in the cell whose
// grid address is cell, as the offset of its target; (0, 0) means it stays. A turn
// passes mover_unmoved, as its gate has found the moved flag clear (and a
// transformation keeps the flag as it was), and so needs no test of the flag here.
template <class State>
inline vect pull_offset_get(const particle *cell, std::uint32_t mover, bool mover_unmoved, State &state)
{
    constexpr vect stay = {0, 0};
    if (prob_state_boolean(state, PULL_REST)) {
        return stay;
    }
    const element_motion &motion = tables.motions[key_element_index(mover)];
    // A mover that has moved, or that is not mobile, fails every test before its draw
    // through its row: it makes only the draws of the rests and of the side.
    const bool moved = !mover_unmoved && (mover & KEY_MOVED);
    const prob *const resistances = moved ? tables.moved_mover_resistances : motion.resistances;
    const particle *const ahead = cell + motion.ahead;
    if (particle_yields(*ahead, resistances, state) && prob_state_boolean(state, PULL_STRAIGHT)) {
        return {0, motion.sign};
    }
    const std::ptrdiff_t side = 1 - 2 * static_cast<std::ptrdiff_t>(random_state_boolean(state));
    if (particle_yields(ahead[side], resistances, state)) {
        return {static_cast<std::int32_t>(side), motion.sign};
    }
    if (particle_yields(ahead[-side], resistances, state)) {
        return {static_cast<std::int32_t>(-side), motion.sign};
    }
    if (prob_state_boolean(state, PULL_REST_BEFORE_SLIDING)) {
        return stay;
    }
    // Sliding compares weights with the vertical sign too: a sinking particle slides
    // only into lighter ones, a rising one only into heavier ones.
    if (particle_yields(cell[side], resistances, state)) {
        return {static_cast<std::int32_t>(side), 0};
    }
    if (particle_yields(cell[-side], resistances, state)) {
        return {static_cast<std::int32_t>(-side), 0};
    }
    return stay;
}

// The draws of a pull whose five targets all refuse without a draw: the rest, and
// unless it rests, the side and the rest before sliding. The particle stays.
template <class State>
inline void pull_refused_draws_make(State &state)
{
    if (prob_state_boolean(state, PULL_REST)) {
        return;
    }
    random_state_boolean(state);
    prob_state_boolean(state, PULL_REST_BEFORE_SLIDING);
}

// ---- Transformations

// The examining cell of a transformation step, as its turn knows it: its address,
// its sector (null outside the field's sectors), its coordinates, the element it
// holds and its moved flag. A rule that fires rewrites the cell, and the element
// here with it, so the examination resolves the cell's element once, not again for
// every neighbour.
struct examiner {
    particle *cell;
    sandbox_sector *sector;
    std::int32_t x, y;
    const element *element_ptr;
    particle moved_flag;
};

examiner examiner_cons(particle *cell, sandbox_sector *sector, std::int32_t x, std::int32_t y)
{
    return {cell, sector, x, y, particle_element_get(*cell), *cell & PARTICLE_MOVED_FLAG};
}

// One examination: the rule of the examiner's element for the element of its
// neighbour in direction d, tried against one draw. The neighbour's coordinates are
// worked out only when the rule fires, for its sector's mark.
template <class State>
inline void transformation_rule_try(examiner &examining, const neighbour_direction &d, State &state)
{
    particle *const neighbour = examining.cell + d.offset;
    const particle n = *neighbour;
    const std::uint32_t index = particle_element_index(n);
    assert(index < ELEMENTS_MAX);
    const transformation &rule = examining.element_ptr->transformations[index];
    if (!prob_state_boolean(state, rule.probability)) {
        return;
    }
    if (rule.particle_result == nullptr || rule.neighbour_result == nullptr) {
        return;
    }
    const element *particle_result = rule.particle_result;
    const element *neighbour_result = rule.neighbour_result;
    if (rule.random_order_flag && random_state_boolean(state)) {
        std::swap(particle_result, neighbour_result);
    }
    // Both cells are rewritten even where a result is the element already there:
    // the transformed flag keeps either from starting a rule of its own this step.
    sandbox_sector_changed_mark(examining.sector);
    *examining.cell = particle_cons(particle_result) | PARTICLE_TRANSFORMED_FLAG | examining.moved_flag;
    examining.element_ptr = particle_result;
    sandbox_sector_changed_mark(examining.x + d.dx, examining.y + d.dy);
    *neighbour = particle_cons(neighbour_result) | PARTICLE_TRANSFORMED_FLAG | (n & PARTICLE_MOVED_FLAG);
}

// The transformation step of the cell at (x, y), whose grid address is cell and whose
// sector, if it has one, is sector: one of the two neighbour orders, two exchanges
// in it, then the rule tried on the four neighbours in that order.
// It takes its source of draws by value and returns it: the sweep's copy of the
// generator's state then never has its address taken, so the compiler keeps it in
// registers in every cell's turn instead of storing and reloading it around each
// draw.
template <class State>
[[nodiscard]] State cell_neighbours_examine(particle *cell, sandbox_sector *sector, std::int32_t x, std::int32_t y,
                                            State state)
{
    examiner examining = examiner_cons(cell, sector, x, y);
    std::uint8_t *const order = random_state_boolean(state) ? neighbour_orders.normal : neighbour_orders.diagonal;
    for (int exchange = 0; exchange < 2; ++exchange) {
        const std::uint32_t i = random_state_draw(state) % 4;
        const std::uint32_t j = random_state_draw(state) % 4;
        std::swap(order[i], order[j]);
    }
    for (int k = 0; k < 4; ++k) {
        transformation_rule_try(examining, NEIGHBOUR_DIRECTIONS[order[k]], state);
    }
    return state;
}

// ---- The cell's turn

// sandbox_particle_swap of the cell at (x1, y1), whose grid address is first, with
// the cell whose grid address is second and whose sector, if it has one, is
// second_sector: a turn knows these of its own cell and of its target, and passes
// them rather than have them worked out again.
inline void cells_swap(particle *first, std::int32_t x1, std::int32_t y1, particle *second,
                       sandbox_sector *second_sector)
{
    const particle a = *first | PARTICLE_MOVED_FLAG;
    const particle b = *second | PARTICLE_MOVED_FLAG;
    sandbox_sector_changed_mark(x1, y1);
    *first = b;
    sandbox_sector_changed_mark(second_sector);
    *second = a;
}

// The turn of the cell at (x, y), whose grid address is cell and whose sector is
// sector. The movement gate looks at the element the cell held when its turn began,
// so a fire that burns out in its own turn still gets the move it was entitled to;
// the nothing it left behind then moves by its own weight and flags.
template <class State>
inline void cell_turn(particle *cell, std::int32_t x, std::int32_t y, sandbox_sector &sector, State &state)
{
    const std::uint32_t key = particle_key_get(*cell);
    std::uint32_t mover = key;
    // Most turns only move: one comparison of the gates lets them through.
    const std::uint8_t gates = tables.turn_gates[key];
    if (gates != TURN_MOVES) {
        if (gates & TURN_TRANSFORMS) [[unlikely]] {
            state = cell_neighbours_examine(cell, &sector, x, y, state);
            mover = particle_key_get(*cell);
        }
        if (!(gates & TURN_MOVES)) {
            return;
        }
    }
    const vect offset = pull_offset_get(cell, mover, true, state);
    if (offset.x == 0 && offset.y == 0) {
        return;
    }
    cells_swap(cell + offset.y * GRID_WIDTH + offset.x, x + offset.x, y + offset.y, cell, &sector);
}

}  // namespace

// ---- The public operations of the step

void sandbox_particle_swap(std::int32_t x1, std::int32_t y1, std::int32_t x2, std::int32_t y2)
{
    cells_swap(sandbox_cell_get(x1, y1), x1, y1, sandbox_cell_get(x2, y2),
               sandbox_sector_containing_particle_get(x2, y2));
}

bool particle_swap_test(particle p, particle q, std::int32_t sign)
{
    const element *const mover = particle_element_get(p);
    const element *const displaced = particle_element_get(q);
    if (particle_moved_flag_get(p) || particle_moved_flag_get(q)) {
        return false;
    }
    const prob resistance = displacement_resistance_get(*mover, sign, *displaced);
    return resistance != NEVER_YIELDS && !prob_boolean(resistance);
}

vect pull_get(std::int32_t x, std::int32_t y)
{
    step_tables_gather();
    const particle *const cell = sandbox_cell_get(x, y);
    vect offset = {};
    random_state_run([&](auto state) {
        offset = pull_offset_get(cell, particle_key_get(*cell), false, state);
        return state;
    });
    return {x + offset.x, y + offset.y};
}

void neighbourhood_update(std::int32_t x, std::int32_t y)
{
    step_tables_gather();
    sandbox_sector &sector = *sandbox_sector_containing_particle_get(x, y);
    random_state_run([&](auto state) {
        cell_turn(sandbox_cell_get(x, y), x, y, sector, state);
        return state;
    });
}

void particles_transform(std::int32_t x, std::int32_t y, std::int32_t nx, std::int32_t ny)
{
    random_state_run([&](auto state) {
        examiner examining = examiner_cons(sandbox_cell_get(x, y), sandbox_sector_containing_particle_get(x, y), x, y);
        transformation_rule_try(examining, neighbour_direction_cons(nx - x, ny - y), state);
        return state;
    });
}

void neighbourhood_transform(std::int32_t x, std::int32_t y)
{
    random_state_run([&](auto state) {
        return cell_neighbours_examine(sandbox_cell_get(x, y), sandbox_sector_containing_particle_get(x, y), x, y,
                                       state);
    });
}

void sandbox_neighbour_orders_reset()
{
    neighbour_orders = NEIGHBOUR_ORDERS_START;
}

void sandbox_neighbour_orders_get(std::uint8_t orders_dst[8])
{
    for (int i = 0; i < 4; ++i) {
        orders_dst[i] = neighbour_orders.normal[i];
        orders_dst[4 + i] = neighbour_orders.diagonal[i];
    }
}

bool sandbox_neighbour_orders_set(const std::uint8_t orders[8])
{
    // Each half holds each of its four directions once.
    for (int half = 0; half < 2; ++half) {
        std::uint32_t seen = 0;
        for (int i = 0; i < 4; ++i) {
            const std::uint32_t direction = orders[half * 4 + i];
            if (direction < 4u * half || direction >= 4u * half + 4) {
                return false;
            }
            seen |= 1u << direction;
        }
        if (seen != 0xfu << (4 * half)) {
            return false;
        }
    }
    for (int i = 0; i < 4; ++i) {
        neighbour_orders.normal[i] = orders[i];
        neighbour_orders.diagonal[i] = orders[4 + i];
    }
    return true;
}

// ---- The step

namespace {

// Resets the border ring like sandbox_edges_clear, without marking the sectors of
// sector row 0 and column 0. The mark only makes the sweep visit those sectors and
// the closing pass recount them: a still sector that nothing else wrote holds only
// inactive, floating elements, whose turns do nothing and draw nothing, and its
// recount gives the summary it already has.
void border_reset()
{
    particle *const top = sandbox_cell_get(-1, -1);
    particle *const bottom = sandbox_cell_get(-1, FIELD_HEIGHT);
    for (std::int32_t i = 0; i < GRID_WIDTH; ++i) {
        top[i] = 0;
        bottom[i] = 0;
    }
    for (std::int32_t y = 0; y < FIELD_HEIGHT; ++y) {
        *sandbox_cell_get(-1, y) = 0;
        *sandbox_cell_get(FIELD_WIDTH, y) = 0;
    }
}

// cell_turn as a call of its own, for the few full turns of a uniform sector's walk:
// a third and fourth copy of the turn in the row's walk would take registers from the
// common cell loop, and 32-bit ARM would spill its counter.
template <class State>
[[gnu::noinline]] [[nodiscard]] State cell_turn_called(particle *cell, std::int32_t x, std::int32_t y,
                                                       sandbox_sector &sector, State state)
{
    cell_turn(cell, x, y, sector, state);
    return state;
}

// Whether the sector in column of sector_row is in the row, uniform in element_ptr
// and unmarked.
bool sector_alike(const sandbox_sector *sector_row, std::int32_t column, const element *element_ptr)
{
    if (column < 0 || column >= SECTOR_COLUMNS) {
        return false;
    }
    const sandbox_sector &other = sector_row[column];
    return other.uniform_flag && !other.changed_flag && other.dominant_element == element_ptr;
}

// Whether row y of sector is walked as draws alone (sector_row_stay_walk): the sector
// is uniform and unmarked, and its element's uniform_stay_rows has the row's bit.
bool sector_row_stays(const sandbox_sector &sector, std::int32_t y)
{
    if (!sector.uniform_flag || sector.changed_flag) {
        return false;
    }
    const std::uint32_t rows = tables.uniform_stay_rows[sector.dominant_element - elements];
    return ((rows >> (y % SECTOR_SIZE)) & 1u) != 0;
}

// The walk of row y through a sector for which sector_row_stays holds, whose cells
// away from its sides therefore take turns of draws alone (uniform_stay_rows_get). A
// side cell's outer targets lie in the sector beside it, and where that one is alike,
// the side cell stays too.
//
// Only the first cell's full turn comes before the others, and it can write into the
// sector only by moving out of it, which leaves a moved particle in its place. A
// moved particle yields to no one, so the cells after it stay all the same. That
// turn cannot reach the sector beyond the last cell, which is looked at on entry.
template <std::int32_t step, class State>
void sector_row_stay_walk(particle *row, std::int32_t x0, std::int32_t y, sandbox_sector *sector_row,
                          sandbox_sector &sector, State &state)
{
    const std::int32_t column = static_cast<std::int32_t>(&sector - sector_row);
    const bool first_stays = sector_alike(sector_row, column - step, sector.dominant_element);
    const bool last_stays = sector_alike(sector_row, column + step, sector.dominant_element);
    if (first_stays) {
        pull_refused_draws_make(state);
    } else {
        state = cell_turn_called(row + x0, x0, y, sector, state);
    }
    for (std::int32_t j = 1; j < SECTOR_SIZE - 1; ++j) {
        pull_refused_draws_make(state);
    }
    if (last_stays) {
        pull_refused_draws_make(state);
    } else {
        const std::int32_t last = x0 + step * (SECTOR_SIZE - 1);
        state = cell_turn_called(row + last, last, y, sector, state);
    }
}

// The first of the sectors that field row y crosses, for the row's walk along them.
sandbox_sector *sector_row_get(std::int32_t y)
{
    return &sandbox_sectors[(y / SECTOR_SIZE) * SECTOR_COLUMNS];
}

// Whether no cell of row y has a turn to take: every sector of its sector row is
// still and unmarked before the row's walk, so that no turn of the row writes into
// any of them during the walk either.
bool row_quiet(std::int32_t y)
{
    const sandbox_sector *const sector_row = sector_row_get(y);
    for (std::int32_t column = 0; column < SECTOR_COLUMNS; ++column) {
        if (sector_row[column].changed_flag || !sector_row[column].still_flag) {
            return false;
        }
    }
    return true;
}

// One row's walk, step +1 left to right or -1 right to left. The test is made afresh
// for each sector: a still sector that a swap or a transformation wrote into earlier
// in this step is visited from then on.
//
// Each direction's walk is a call of its own: inlined both into the sweep, their two
// cell loops would compete for 32-bit ARM's registers, and the right-to-left one
// would spill its counter and the generator's multiplier. row_quiet saves the call in
// the rows of still sectors, all of an idle field's.
template <std::int32_t step, class State>
[[gnu::noinline]] [[nodiscard]] State row_walk(std::int32_t y, State state)
{
    static_assert(step == 1 || step == -1);
    sandbox_sector *const sector_row = sector_row_get(y);
    particle *const row = sandbox_cell_get(0, y);
    constexpr std::int32_t first_cell = step > 0 ? 0 : SECTOR_SIZE - 1;
    // Only a pointer is carried from one sector to the next, so that the walk over
    // still sectors, which is all an idle field costs, is a short loop. It stays
    // within the row's bounds both ways: walking left, it points one past the sector.
    constexpr std::int32_t behind = step > 0 ? 0 : 1;
    sandbox_sector *const end = step > 0 ? sector_row + SECTOR_COLUMNS : sector_row;
    for (sandbox_sector *next = step > 0 ? sector_row : sector_row + SECTOR_COLUMNS; next != end; next += step) {
        sandbox_sector &sector = next[-behind];
        if (!sector.changed_flag && sector.still_flag) {
            continue;
        }
        const std::int32_t x0 = static_cast<std::int32_t>(&sector - sector_row) * SECTOR_SIZE + first_cell;
        if (sector_row_stays(sector, y)) {
            sector_row_stay_walk<step>(row, x0, y, sector_row, sector, state);
            continue;
        }
        for (std::int32_t j = 0; j < SECTOR_SIZE; ++j) {
            const std::int32_t x = x0 + step * j;
            cell_turn(row + x, x, y, sector, state);
        }
    }
    return state;
}

}  // namespace

void sandbox_update()
{
    step_tables_gather();
    border_reset();
    random_state_run([](auto state) {
        for (std::int32_t y = FIELD_HEIGHT - 1; y >= 0; --y) {
            const bool rightward = random_state_boolean(state);
            if (row_quiet(y)) {
                continue;
            }
            if (rightward) {
                state = row_walk<1>(y, state);
            } else {
                state = row_walk<-1>(y, state);
            }
        }
        return state;
    });
    // The closing pass clears every cell's flags and refreshes every summary. Flags
    // are set only by swaps and transformations, which mark the sectors they write,
    // so a sector without its mark has no flag to clear and its summary still holds.
    for (sandbox_sector &sector : sandbox_sectors) {
        if (sector.changed_flag) {
            sector_recount<true>(&sector);
        }
    }
}
