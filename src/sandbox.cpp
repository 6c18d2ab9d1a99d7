// sandbox.cpp: the element catalogue, the grid with its sectors, and the simulation step.
#include "sandbox.h"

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

void sandbox_sector_update(sandbox_sector *sector)
{
    if (!sector->changed_flag) {
        return;
    }
    std::int32_t counts[ELEMENTS_MAX] = {};
    const element *const reference = particle_element_get(sandbox_particle_get(sector->x, sector->y));
    std::uint8_t uniform = 1;
    std::uint8_t still = 1;
    for (std::int32_t y = sector->y; y < sector->y + sector->height; ++y) {
        for (std::int32_t x = sector->x; x < sector->x + sector->width; ++x) {
            const element *const element_ptr = particle_element_get(sandbox_particle_get(x, y));
            if (element_ptr != reference) {
                uniform = 0;
            }
            ++counts[element_ptr - elements];
            if (element_ptr->active_flag || !element_ptr->float_flag) {
                still = 0;
            }
        }
    }
    // A tie goes to the higher element index.
    int best = 0;
    for (int i = 1; i < ELEMENTS_MAX; ++i) {
        if (counts[best] <= counts[i]) {
            best = i;
        }
    }
    sector->uniform_flag = uniform;
    sector->still_flag = still;
    sector->dominant_element = &elements[best];
    sector->changed_flag = 0;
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

// ---- Movement

// The chances of a move, tested against one draw each.
constexpr prob PULL_REST = prob_cons(1, 13);
constexpr prob PULL_STRAIGHT = prob_cons(7, 8);
constexpr prob PULL_REST_BEFORE_SLIDING = prob_cons(9, 10);

static_assert(PULL_REST - 1 == 0x09D89D88 && PULL_STRAIGHT - 1 == 0x6FFFFFFE &&
                  PULL_REST_BEFORE_SLIDING - 1 == 0x73333331,
              "r < p is the same test as r <= p - 1");

void sandbox_particle_swap(std::int32_t x1, std::int32_t y1, std::int32_t x2, std::int32_t y2)
{
    particle *const first = sandbox_cell_get(x1, y1);
    particle *const second = sandbox_cell_get(x2, y2);
    const particle a = *first | PARTICLE_MOVED_FLAG;
    const particle b = *second | PARTICLE_MOVED_FLAG;
    sandbox_sector_changed_mark(x1, y1);
    *first = b;
    sandbox_sector_changed_mark(x2, y2);
    *second = a;
}

bool particle_swap_test(particle p, particle q, std::int32_t sign)
{
    const element *const mover = particle_element_get(p);
    const element *const displaced = particle_element_get(q);
    if (!mover->mobile_flag || particle_moved_flag_get(p)) {
        return false;
    }
    if (!(sign * mover->weight > sign * displaced->weight)) {
        return false;
    }
    if (!displaced->mobile_flag || particle_moved_flag_get(q)) {
        return false;
    }
    // The displacement fails exactly when the resistance test passes; certainty
    // never yields and makes no draw.
    return !prob_boolean(displaced->resistance);
}

vect pull_get(std::int32_t x, std::int32_t y)
{
    const vect here = vcons(static_cast<vscalar>(x), static_cast<vscalar>(y));
    if (prob_boolean(PULL_REST)) {
        return here;
    }
    const particle p = sandbox_particle_get(x, y);
    const std::int32_t sign = particle_element_get(p)->fall_flag ? 1 : -1;
    const std::int32_t ahead = y + sign;
    if (particle_swap_test(p, sandbox_particle_get(x, ahead), sign) && prob_boolean(PULL_STRAIGHT)) {
        return {x, ahead};
    }
    const std::int32_t side = random_boolean() ? -1 : 1;
    if (particle_swap_test(p, sandbox_particle_get(x + side, ahead), sign)) {
        return {x + side, ahead};
    }
    if (particle_swap_test(p, sandbox_particle_get(x - side, ahead), sign)) {
        return {x - side, ahead};
    }
    if (prob_boolean(PULL_REST_BEFORE_SLIDING)) {
        return here;
    }
    // Sliding compares weights with the vertical sign too: a sinking particle slides
    // only into lighter ones, a rising one only into heavier ones.
    if (particle_swap_test(p, sandbox_particle_get(x + side, y), sign)) {
        return {x + side, y};
    }
    if (particle_swap_test(p, sandbox_particle_get(x - side, y), sign)) {
        return {x - side, y};
    }
    return here;
}

// The movement gate looks at the element the cell held when its turn began, so a
// fire that burns out in its own turn still gets the move it was entitled to; the
// nothing it left behind then moves by its own weight and flags, read afresh by pull_get.
void neighbourhood_update(std::int32_t x, std::int32_t y)
{
    const particle v = sandbox_particle_get(x, y);
    const element *const element_ptr = particle_element_get(v);
    if (element_ptr->active_flag && !particle_transformed_flag_get(v)) {
        neighbourhood_transform(x, y);
    }
    if (element_ptr->float_flag || !element_ptr->mobile_flag || particle_moved_flag_get(v)) {
        return;
    }
    const vect target = pull_get(x, y);
    if (target.x == x && target.y == y) {
        return;
    }
    sandbox_particle_swap(target.x, target.y, x, y);
}

// ---- Transformations

void particles_transform(std::int32_t x, std::int32_t y, std::int32_t nx, std::int32_t ny)
{
    particle *const cell = sandbox_cell_get(x, y);
    particle *const neighbour = sandbox_cell_get(nx, ny);
    const particle c = *cell;
    const particle n = *neighbour;
    const element *const cell_element = particle_element_get(c);
    const element *const neighbour_element = particle_element_get(n);
    const transformation &rule = cell_element->transformations[neighbour_element - elements];
    if (!prob_boolean(rule.probability)) {
        return;
    }
    if (rule.particle_result == nullptr || rule.neighbour_result == nullptr) {
        return;
    }
    const element *particle_result = rule.particle_result;
    const element *neighbour_result = rule.neighbour_result;
    if (rule.random_order_flag && random_boolean()) {
        std::swap(particle_result, neighbour_result);
    }
    // Both cells are rewritten even where a result is the element already there:
    // the transformed flag keeps either from starting a rule of its own this step.
    sandbox_sector_changed_mark(x, y);
    *cell = particle_cons(particle_result) | PARTICLE_TRANSFORMED_FLAG | (c & PARTICLE_MOVED_FLAG);
    sandbox_sector_changed_mark(nx, ny);
    *neighbour = particle_cons(neighbour_result) | PARTICLE_TRANSFORMED_FLAG | (n & PARTICLE_MOVED_FLAG);
}

// The neighbour order is two random exchanges applied to a persistent table rather
// than a fresh shuffle per call: four draws instead of a permutation's worth.
void neighbourhood_transform(std::int32_t x, std::int32_t y)
{
    static vect normal_directions[4] = {{0, 1}, {1, 0}, {0, -1}, {-1, 0}};
    static vect diagonal_directions[4] = {{1, 1}, {1, -1}, {-1, -1}, {-1, 1}};
    vect *const directions = random_boolean() ? normal_directions : diagonal_directions;
    for (int exchange = 0; exchange < 2; ++exchange) {
        const std::uint32_t i = random_draw() % 4;
        const std::uint32_t j = random_draw() % 4;
        std::swap(directions[i], directions[j]);
    }
    for (int k = 0; k < 4; ++k) {
        particles_transform(x, y, x + directions[k].x, y + directions[k].y);
    }
}

// ---- The step

static void sandbox_row_update(std::int32_t y)
{
    sandbox_sector *const sector_row = &sandbox_sectors[(y / SECTOR_SIZE) * SECTOR_COLUMNS];
    // The test is made afresh for each sector of each row: a still sector that a
    // swap or a transformation wrote into earlier in this step is visited from then on.
    if (random_boolean()) {
        for (std::int32_t column = 0; column < SECTOR_COLUMNS; ++column) {
            const sandbox_sector &sector = sector_row[column];
            if (sector.changed_flag || !sector.still_flag) {
                for (std::int32_t x = sector.x; x < sector.x + sector.width; ++x) {
                    neighbourhood_update(x, y);
                }
            }
        }
    } else {
        for (std::int32_t column = SECTOR_COLUMNS - 1; column >= 0; --column) {
            const sandbox_sector &sector = sector_row[column];
            if (sector.changed_flag || !sector.still_flag) {
                for (std::int32_t x = sector.x + sector.width - 1; x >= sector.x; --x) {
                    neighbourhood_update(x, y);
                }
            }
        }
    }
}

void sandbox_update()
{
    sandbox_edges_clear();
    for (std::int32_t y = FIELD_HEIGHT - 1; y >= 0; --y) {
        sandbox_row_update(y);
    }
    for (std::int32_t y = 0; y < FIELD_HEIGHT; ++y) {
        for (std::int32_t x = 0; x < FIELD_WIDTH; ++x) {
            sandbox_particle_set(x, y, particle_element_index(sandbox_particle_get(x, y)));
        }
    }
    sandbox_sectors_update();
}
