// sandbox.cpp: the element catalogue, the grid with its sectors, and the simulation step.
#include "sandbox.h"

#include <bit>
#include <utility>

#include "display.h"
#include "utils.h"

element elements[ELEMENTS_MAX];

const element *const element_nothing_ptr = &elements[ELEMENT_NOTHING];
const element *const element_wall_ptr = &elements[ELEMENT_WALL];
const element *const element_sand_ptr = &elements[ELEMENT_SAND];
const element *const element_water_ptr = &elements[ELEMENT_WATER];
const element *const element_oil_ptr = &elements[ELEMENT_OIL];
const element *const element_salt_ptr = &elements[ELEMENT_SALT];

particle sandbox[GRID_CELLS];
sandbox_sector sandbox_sectors[SECTORS_MAX];

action sandbox_action_clear;
action *const sandbox_action_clear_ptr = &sandbox_action_clear;

// ---- The catalogue as data

namespace {

struct element_row {
    std::uint8_t r, g, b;
    std::int32_t weight;
    prob resistance;
    std::uint8_t active_flag, mobile_flag, fall_flag, float_flag;
};

// weight: compared, times the direction sign, when one particle tries to displace another.
// resistance: chance that a particle of the element refuses to be displaced.
// active: has rules; mobile: moves and can be displaced; fall: sinks (else rises);
// float: never starts a move of its own.
constexpr element_row element_rows[ELEMENTS_MAX] = {
    //                        r    g    b  weight  resistance      active mobile fall float
    /* nothing    */        {  0,   0,   0,   50,  prob_cons(0, 1),   0,    1,    0,    1},
    /* wall       */        {100, 100, 100,  255,  PROB_CERTAIN,      0,    0,    0,    1},
    /* sand       */        {255, 230, 127,   80,  PROB_CERTAIN,      0,    1,    1,    0},
    /* water      */        {  0,  50, 255,   70,  prob_cons(3, 4),   0,    1,    1,    0},
    /* oil        */        {130,  70,   0,   60,  prob_cons(7, 8),   0,    1,    1,    0},
    /* salt       */        {255, 255, 255,   80,  PROB_CERTAIN,      1,    1,    1,    0},
    /* salt water */        {  0,  25, 160,   70,  prob_cons(3, 4),   1,    1,    1,    0},
    /* steam      */        { 85,  85, 255,   40,  prob_cons(0, 1),   1,    1,    0,    0},
    /* plant      */        { 32, 204,  32,  255,  PROB_CERTAIN,      1,    0,    0,    1},
    /* fire       */        {247,  63,  63,   30,  prob_cons(0, 1),   1,    1,    0,    0},
};

static_assert(element_rows[ELEMENT_SALT_WATER].weight == element_rows[ELEMENT_WATER].weight &&
                  element_rows[ELEMENT_SALT_WATER].resistance == element_rows[ELEMENT_WATER].resistance,
              "salt water moves like water");

// A rule row for every neighbour applies to all ten neighbour elements, with the
// neighbour keeping its own element; a later row for one neighbour replaces it.
constexpr std::uint32_t EVERY_NEIGHBOUR = ELEMENTS_MAX;
constexpr std::uint32_t SAME_AS_NEIGHBOUR = ELEMENTS_MAX;

struct rule_row {
    std::uint32_t element;
    std::uint32_t neighbour;
    prob probability;
    std::uint32_t particle_result;
    std::uint32_t neighbour_result;
    std::uint8_t random_order_flag;
};

// What the rules amount to: salt dissolves in water; salt water passes its salt on
// and, very rarely, separates; steam condenses next to anything; plant grows into
// water; fire burns out, is quenched by water, ignites oil and plant and boils salt water.
constexpr rule_row rule_rows[] = {
    // element            neighbour           probability           particle result     neighbour result    random order
    {ELEMENT_SALT,        ELEMENT_WATER,      prob_cons(1, 250),    ELEMENT_SALT_WATER, ELEMENT_SALT_WATER, 0},
    {ELEMENT_SALT_WATER,  ELEMENT_WATER,      prob_cons(1, 25),     ELEMENT_WATER,      ELEMENT_SALT_WATER, 0},
    {ELEMENT_SALT_WATER,  ELEMENT_SALT_WATER, prob_cons(1, 100000), ELEMENT_SALT,       ELEMENT_WATER,      1},
    {ELEMENT_STEAM,       EVERY_NEIGHBOUR,    prob_cons(1, 4000),   ELEMENT_WATER,      SAME_AS_NEIGHBOUR,  0},
    {ELEMENT_PLANT,       ELEMENT_WATER,      prob_cons(1, 5),      ELEMENT_PLANT,      ELEMENT_PLANT,      0},
    {ELEMENT_FIRE,        EVERY_NEIGHBOUR,    prob_cons(1, 100),    ELEMENT_NOTHING,    SAME_AS_NEIGHBOUR,  0},
    {ELEMENT_FIRE,        ELEMENT_WATER,      prob_cons(9, 10),     ELEMENT_NOTHING,    ELEMENT_STEAM,      0},
    {ELEMENT_FIRE,        ELEMENT_OIL,        prob_cons(3, 4),      ELEMENT_FIRE,       ELEMENT_FIRE,       0},
    {ELEMENT_FIRE,        ELEMENT_SALT_WATER, prob_cons(9, 10),     ELEMENT_SALT,       ELEMENT_STEAM,      1},
    {ELEMENT_FIRE,        ELEMENT_PLANT,      PROB_CERTAIN,         ELEMENT_FIRE,       ELEMENT_FIRE,       0},
};

void catalogue_build(const SDL_PixelFormat *format)
{
    for (std::uint32_t i = 0; i < ELEMENTS_MAX; ++i) {
        const element_row &row = element_rows[i];
        element &record = elements[i];
        record = element{};
        record.color = static_cast<std::uint16_t>(SDL_MapRGB(format, row.r, row.g, row.b));
        record.weight = row.weight;
        record.resistance = row.resistance;
        record.active_flag = row.active_flag;
        record.mobile_flag = row.mobile_flag;
        record.fall_flag = row.fall_flag;
        record.float_flag = row.float_flag;
    }
    for (const rule_row &rule : rule_rows) {
        const std::uint32_t first = rule.neighbour == EVERY_NEIGHBOUR ? 0 : rule.neighbour;
        const std::uint32_t last = rule.neighbour == EVERY_NEIGHBOUR ? ELEMENTS_MAX - 1 : rule.neighbour;
        for (std::uint32_t neighbour = first; neighbour <= last; ++neighbour) {
            const std::uint32_t neighbour_result =
                rule.neighbour_result == SAME_AS_NEIGHBOUR ? neighbour : rule.neighbour_result;
            elements[rule.element].transformations[neighbour] = {
                rule.probability, &elements[rule.particle_result], &elements[neighbour_result],
                rule.random_order_flag};
        }
    }
}

}  // namespace

const element *sandbox_element_first()
{
    return &elements[0];
}

const element *sandbox_element_last()
{
    return &elements[ELEMENTS_MAX - 1];
}

// Compared as addresses, so that a pointer outside the table answers null.
const element *sandbox_element_next(const element *element_ptr)
{
    for (int i = 0; i + 1 < ELEMENTS_MAX; ++i) {
        if (element_ptr == &elements[i]) {
            return &elements[i + 1];
        }
    }
    return nullptr;
}

const element *sandbox_element_prev(const element *element_ptr)
{
    for (int i = 1; i < ELEMENTS_MAX; ++i) {
        if (element_ptr == &elements[i]) {
            return &elements[i - 1];
        }
    }
    return nullptr;
}

void particle_moved_flag_set(particle *particle_ptr, std::uint8_t flag)
{
    assert(particle_ptr);
    *particle_ptr = flag ? (*particle_ptr | PARTICLE_MOVED_FLAG) : (*particle_ptr & ~PARTICLE_MOVED_FLAG);
}

void particle_transformed_flag_set(particle *particle_ptr, std::uint8_t flag)
{
    assert(particle_ptr);
    *particle_ptr =
        flag ? (*particle_ptr | PARTICLE_TRANSFORMED_FLAG) : (*particle_ptr & ~PARTICLE_TRANSFORMED_FLAG);
}

// ---- Grid, sectors and the clear action

void sandbox_init()
{
    assert(screen != 0 && "the catalogue maps its colours through the video surface");
    catalogue_build(screen->format);
    sandbox_clear();
    sandbox_sectors_init();
    sandbox_actions_init();
}

void sandbox_actions_init()
{
    action_init(&sandbox_action_clear, sandbox_action_clear_function);
}

void sandbox_action_clear_function(action *, const SDL_Event *event_ptr)
{
    if (event_trigger_state(event_ptr) == TRIGGER_STATE_PRESSED) {
        sandbox_clear();
    }
}

void sandbox_clear()
{
    for (std::int32_t y = 0; y < FIELD_HEIGHT; ++y) {
        for (std::int32_t x = 0; x < FIELD_WIDTH; ++x) {
            sandbox_particle_set(x, y, 0);
        }
    }
}

// Only the top row and the left column lie in sectors (row 0 and column 0 through
// the truncating division); the bottom row and the right column mark nothing.
void sandbox_edges_clear()
{
    for (std::int32_t x = -1; x <= FIELD_WIDTH; ++x) {
        sandbox_particle_set(x, -1, 0);
    }
    for (std::int32_t x = -1; x <= FIELD_WIDTH; ++x) {
        sandbox_particle_set(x, FIELD_HEIGHT, 0);
    }
    for (std::int32_t y = -1; y <= FIELD_HEIGHT; ++y) {
        sandbox_particle_set(-1, y, 0);
    }
    for (std::int32_t y = -1; y <= FIELD_HEIGHT; ++y) {
        sandbox_particle_set(FIELD_WIDTH, y, 0);
    }
}

void sandbox_sectors_get(sandbox_sector **sectors_ptr_dst, std::int32_t *length_dst)
{
    assert(sectors_ptr_dst);
    assert(length_dst);
    *sectors_ptr_dst = sandbox_sectors;
    *length_dst = SECTORS_MAX;
}

void sandbox_sector_init(sandbox_sector *sector, std::int32_t x, std::int32_t y, std::int32_t width,
                         std::int32_t height)
{
    sector->x = x;
    sector->y = y;
    sector->width = width;
    sector->height = height;
    sector->changed_flag = 1;
    sandbox_sector_update(sector);
}

namespace {

// Tallies the elements of the width x height block of cells whose top-left cell is
// first, and with flags_clear stores every cell without its flags.
inline void sector_cells_count(particle *first, std::int32_t width, std::int32_t height, bool flags_clear,
                               std::int32_t *counts)
{
    particle *row = first;
    for (std::int32_t y = 0; y < height; ++y, row += GRID_WIDTH) {
        for (std::int32_t x = 0; x < width; ++x) {
            const std::uint32_t index = particle_element_index(row[x]);
            assert(index < ELEMENTS_MAX);
            // The store comes before the tally, which it cannot affect (they touch
            // different memory), because in this order the compiler needs no register
            // copy of the index.
            if (flags_clear) {
                row[x] = index;
            }
            ++counts[index];
        }
    }
}

// The summary from a histogram of the sector's elements: uniform when the first cell's
// element holds every cell, still when every element present is inactive and floats.
// With flags_clear set the same pass also clears the flags of every cell, which is
// the step's closing pass for the sector.
void sandbox_sector_recount(sandbox_sector *sector, bool flags_clear)
{
    std::int32_t counts[ELEMENTS_MAX] = {};
    particle *const first = sandbox_cell_get(sector->x, sector->y);
    // Every sector of the field's table is SECTOR_SIZE square (sandbox_sectors_init).
    // Counted with the size as constants, its rows unroll, and the sector's fields,
    // which the cell stores might alias, are not read again for every cell; the
    // cells counted are the same.
    if (sector->width == SECTOR_SIZE && sector->height == SECTOR_SIZE) {
        sector_cells_count(first, SECTOR_SIZE, SECTOR_SIZE, flags_clear, counts);
    } else {
        sector_cells_count(first, sector->width, sector->height, flags_clear, counts);
    }
    const std::uint32_t reference = particle_element_index(sandbox_particle_get(sector->x, sector->y));
    bool still = true;
    // A tie goes to the higher element index.
    int best = 0;
    for (int i = 0; i < ELEMENTS_MAX; ++i) {
        if (counts[i] != 0 && (elements[i].active_flag || !elements[i].float_flag)) {
            still = false;
        }
        if (counts[best] <= counts[i]) {
            best = i;
        }
    }
    sector->uniform_flag = counts[reference] == sector->width * sector->height;
    sector->still_flag = still;
    sector->dominant_element = &elements[best];
    sector->changed_flag = false;
}

}  // namespace

void sandbox_sector_update(sandbox_sector *sector)
{
    if (sector->changed_flag) {
        sandbox_sector_recount(sector, false);
    }
}

void sandbox_sectors_init()
{
    for (std::int32_t row = 0; row < SECTOR_ROWS; ++row) {
        for (std::int32_t column = 0; column < SECTOR_COLUMNS; ++column) {
            sandbox_sector_init(&sandbox_sectors[row * SECTOR_COLUMNS + column], column * SECTOR_SIZE,
                                row * SECTOR_SIZE, SECTOR_SIZE, SECTOR_SIZE);
        }
    }
}

void sandbox_sectors_update()
{
    for (sandbox_sector &sector : sandbox_sectors) {
        sandbox_sector_update(&sector);
    }
}

// ---- The step's tables

// The chances of a move, tested against one draw each.
constexpr prob PULL_REST = prob_cons(1, 13);
constexpr prob PULL_STRAIGHT = prob_cons(7, 8);
constexpr prob PULL_REST_BEFORE_SLIDING = prob_cons(9, 10);

static_assert(PULL_REST - 1 == 0x09D89D88 && PULL_STRAIGHT - 1 == 0x6FFFFFFE &&
                  PULL_REST_BEFORE_SLIDING - 1 == 0x73333331,
              "r < p is the same test as r <= p - 1");

namespace {

// The per-cell path reads a cell through its key: the value turned left by two bits,
// so that the transformed flag is bit 0, the moved flag bit 1 and the element index
// the bits above. One table lookup by key then answers for the element and its flags
// together. Keys of real elements are below PARTICLE_KEYS, exactly when the index is
// below ELEMENTS_MAX.
constexpr std::uint32_t KEY_TRANSFORMED = 1u;
constexpr std::uint32_t KEY_MOVED = 2u;
constexpr std::uint32_t KEY_FLAG_BITS = 2;
constexpr std::uint32_t PARTICLE_KEYS = ELEMENTS_MAX << KEY_FLAG_BITS;

constexpr std::uint32_t key_element_index(std::uint32_t key)
{
    return key >> KEY_FLAG_BITS;
}

// A key's element index as far as a bound check needs it: the index is below a
// bound exactly when the key is below the bound shifted past the flags, so the check
// costs no shift and the compiler has no reason to go back to the unturned value for
// it. It is a type of its own only so that the assertion reads "index <
// ELEMENTS_MAX", the text of every other element-index precondition.
struct key_index {
    std::uint32_t key;

    constexpr bool operator<(std::int32_t bound) const
    {
        return key < static_cast<std::uint32_t>(bound) << KEY_FLAG_BITS;
    }
};

inline std::uint32_t particle_key_get(particle p)
{
    const std::uint32_t key = std::rotl(p, KEY_FLAG_BITS);
    const key_index index = {key};
    assert(index < ELEMENTS_MAX);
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

// The row of displacement_resistances for a mover that has moved.
constexpr std::uint32_t MOVED_MOVER_ROW = ELEMENTS_MAX;

// The entry of displacement_resistances where the displaced cell never yields and no
// draw is made. PROB_CERTAIN would work as well; this value is for the per-cell
// loops' comparisons with it: 0x7fffffff is not an immediate operand on 32-bit ARM
// and takes an instruction of its own before each of a mover's five tests, where
// 0x80000000 is one. It is above every prob, so no draw would pass it either.
constexpr prob NEVER_YIELDS = 0x80000000u;
static_assert(NEVER_YIELDS > PROB_CERTAIN);

// The step's state beside the grid, the sectors and the catalogue: tables derived
// from the catalogue, and the neighbour orders of the transformations.
//
// step_tables is rebuilt by step_tables_gather, which every step (and every public
// operation that takes a turn or a pull) calls first; it rebuilds only when the
// catalogue's fields differ from gathered_fields, so the tables always say what the
// catalogue says.
//   turn_gates[key]                   TURN_TRANSFORMS and TURN_MOVES of a cell of that key
//   motions[element]                  element_motion of a mover of that element
//   displacement_resistances[mover][key]
//                                     row: the mover's element, or MOVED_MOVER_ROW;
//                                     column: the displaced cell's key. The chance that
//                                     is left to draw when that mover, in its own
//                                     direction, tries to displace that cell:
//                                     NEVER_YIELDS, which makes no draw, wherever a
//                                     test without a draw fails (a resistance of
//                                     certainty among them). Those tests may come in
//                                     any order, as only the draw is seen.
//   uniform_stay_rows[element]        bit r set: in row r of a uniform, unmarked sector
//                                     of that element (SECTOR_SIZE rows), a cell away
//                                     from the sector's sides takes a turn that only
//                                     draws, as in sector_row_stay_walk. Set for an
//                                     element whose gates are TURN_MOVES alone and
//                                     that never displaces its own kind, in every row
//                                     but the one whose row ahead is outside the
//                                     sector; 0 for every other element.
//   gathered_fields[element], gathered
//                                     what the tables were last built from; gathered is
//                                     false until the first build
//
// neighbour_orders holds the order in which a transformation examines the four
// orthogonal and the four diagonal neighbours. Each call applies two random
// exchanges to one of them rather than shuffling afresh (four draws instead of a
// permutation's worth), so the orders live for the whole run and are never rebuilt;
// both compiled forms of the step share them, and a script sees the order that the
// generator's draws left. sandbox_neighbour_orders_reset puts back the order of
// program load; only harnesses that start afresh call it.
struct step_tables {
    std::uint8_t turn_gates[PARTICLE_KEYS];
    element_motion motions[ELEMENTS_MAX];
    prob displacement_resistances[ELEMENTS_MAX + 1][PARTICLE_KEYS];
    std::uint16_t uniform_stay_rows[ELEMENTS_MAX];
    element_step_fields gathered_fields[ELEMENTS_MAX];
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
neighbour_order_tables neighbour_orders = NEIGHBOUR_ORDERS_START;

prob displacement_resistance_get(const element &mover, std::int32_t sign, const element &displaced)
{
    if (!mover.mobile_flag || !displaced.mobile_flag || !(sign * mover.weight > sign * displaced.weight)) {
        return PROB_CERTAIN;
    }
    return displaced.resistance;
}

// A particle that has moved in this step neither moves again nor is displaced. The
// tables carry that rule for the step and its operations, and the code that reads
// them does not test the moved flag again: a key with KEY_MOVED has no TURN_MOVES
// gate; every row of displacement_resistances is NEVER_YIELDS in the columns of such
// keys; and the row MOVED_MOVER_ROW, NEVER_YIELDS throughout, is the one a moved
// mover uses, which only a pull from outside a turn can meet. (particle_swap_test
// works from two particles and the catalogue, without the tables, and tests the
// two flags itself.)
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
            const prob resistance =
                (key & KEY_MOVED) ? PROB_CERTAIN
                                  : displacement_resistance_get(e, sign, elements[key_element_index(key)]);
            tables.displacement_resistances[i][key] = resistance == PROB_CERTAIN ? NEVER_YIELDS : resistance;
        }
    }
    for (prob &resistance : tables.displacement_resistances[MOVED_MOVER_ROW]) {
        resistance = NEVER_YIELDS;
    }
    constexpr std::uint32_t every_row = (1u << SECTOR_SIZE) - 1;
    for (std::uint32_t i = 0; i < ELEMENTS_MAX; ++i) {
        // The element's own kind, with any flags, never yields to it.
        const std::uint32_t key = i << KEY_FLAG_BITS;
        bool stays = tables.turn_gates[key] == TURN_MOVES;
        for (std::uint32_t flags = 0; flags < (1u << KEY_FLAG_BITS); ++flags) {
            stays = stays && tables.displacement_resistances[i][key | flags] == NEVER_YIELDS;
        }
        // A sinking particle's row ahead is outside the sector in its last row, a
        // rising one's in its first.
        const std::uint32_t ahead_outside = tables.motions[i].sign > 0 ? 1u << (SECTOR_SIZE - 1) : 1u;
        tables.uniform_stay_rows[i] = static_cast<std::uint16_t>(stays ? every_row & ~ahead_outside : 0);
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
// passes mover_unmoved: its gate has found the moved flag clear, and a
// transformation keeps the flag as it was.
template <class State>
inline vect pull_offset_get(const particle *cell, std::uint32_t mover, bool mover_unmoved, State &state)
{
    constexpr vect stay = {0, 0};
    if (prob_state_boolean(state, PULL_REST)) {
        return stay;
    }
    const element_motion &motion = tables.motions[key_element_index(mover)];
    // A mover that has moved, or that is not mobile, fails every test before its
    // draw: it makes only the draws of the rests and of the side.
    const bool moved = !mover_unmoved && (mover & KEY_MOVED);
    const prob *const resistances = moved ? tables.displacement_resistances[MOVED_MOVER_ROW] : motion.resistances;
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
    // Most turns only move: one test of the gates lets them through. (A 40-bit mask
    // of the keys that only move saves nothing on x86-64; on 32-bit ARM its variable
    // shift costs nine instructions a cell, where the gates cost one load.)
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
    return !prob_boolean(displacement_resistance_get(*mover, sign, *displaced));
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

// ---- The step

namespace {

// Resets the border ring like sandbox_edges_clear, without marking the sectors of
// sector row 0 and column 0. The mark only makes the sweep visit those sectors and
// the closing pass recount them: a still sector that nothing else wrote holds only
// inactive, floating elements, whose turns do nothing and draw nothing, and its
// recount gives the summary it already has.
void sandbox_border_reset()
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

// cell_turn as a call of its own, for the few full turns of a uniform sector's walk:
// a third and fourth copy of the turn in the row's walk would take registers from
// the common cell loop (32-bit ARM spills its counter, and full costs 5 % more).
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

// The walk of row y through a sector that is uniform and unmarked, in an element
// that only moves and never displaces its own kind, in a row whose row ahead lies in
// the sector too (uniform_stay_rows says which). An unmarked sector's cells are as
// its summary found them, without flags: the closing pass clears the flags of every
// marked sector. So every cell but the two at the sector's sides has the five
// targets of its pull inside the sector, all of its own element: none yields or
// draws, and its turn is the draws of a refused pull. A side cell's outer targets lie
// in the sector beside it, and where that one is alike, the side cell stays too.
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
bool sandbox_row_quiet(std::int32_t y)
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
// Each direction's walk is a call of its own. Inlined both into the sweep, their two
// cell loops compete for 32-bit ARM's registers, and the right-to-left one spills
// its counter and the generator's multiplier (full: 3 % more instructions). The call
// costs about 24 instructions a row, which sandbox_row_quiet saves in the rows of
// still sectors, all of an idle field's.
template <std::int32_t step, class State>
[[gnu::noinline]] [[nodiscard]] State sandbox_row_walk(std::int32_t y, State state)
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
        if (sector.uniform_flag && !sector.changed_flag &&
            (tables.uniform_stay_rows[particle_cons(sector.dominant_element)] >> (y % SECTOR_SIZE) & 1u)) {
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

// The sweep's instruction count depends on this file being built without g++'s code
// hoisting (CMakeLists.txt says why): with it, the step of the same frames costs
// about 22 % more instructions in pour, 53 % in flood and 44 % in full.
void sandbox_update()
{
    step_tables_gather();
    sandbox_border_reset();
    random_state_run([](auto state) {
        for (std::int32_t y = FIELD_HEIGHT - 1; y >= 0; --y) {
            const bool rightward = random_state_boolean(state);
            if (sandbox_row_quiet(y)) {
                continue;
            }
            if (rightward) {
                state = sandbox_row_walk<1>(y, state);
            } else {
                state = sandbox_row_walk<-1>(y, state);
            }
        }
        return state;
    });
    // The closing pass clears every cell's flags and refreshes every summary. Flags
    // are set only by swaps and transformations, which mark the sectors they write,
    // so a sector without its mark has no flag to clear and its summary still holds.
    for (sandbox_sector &sector : sandbox_sectors) {
        if (sector.changed_flag) {
            sandbox_sector_recount(&sector, true);
        }
    }
}
