// sandbox-catalogue.cpp: the element catalogue as data, its build into elements, and the walk through it.
#include <SDL.h>

#include "sandbox-private.h"

const element *const element_nothing_ptr = &elements[ELEMENT_NOTHING];
const element *const element_wall_ptr = &elements[ELEMENT_WALL];
const element *const element_sand_ptr = &elements[ELEMENT_SAND];
const element *const element_water_ptr = &elements[ELEMENT_WATER];
const element *const element_oil_ptr = &elements[ELEMENT_OIL];
const element *const element_salt_ptr = &elements[ELEMENT_SALT];

// ---- The catalogue as data

namespace {

struct element_row {
    const char *name;
    std::uint8_t r, g, b;
    std::int32_t weight;
    prob resistance;
    std::uint8_t active_flag, mobile_flag, fall_flag, float_flag;
};

// name: what the player calls it, in the page's palette and the window's caption.
// r, g, b: its colour on the screen, mapped into the surface's format; the pictures the
// build makes (the icons) take it through cmake/catalogue.cmake, which reads these rows.
// weight: compared, times the direction sign, when one particle tries to displace another.
// resistance: chance that a particle of the element refuses to be displaced.
// active: has rules; mobile: moves and can be displaced; fall: sinks (else rises);
// float: never starts a move of its own.
constexpr element_row element_rows[ELEMENTS_MAX] = {
    // name          r    g    b  weight  resistance      active mobile fall float
    {"nothing",      0,   0,   0,   50,  prob_cons(0, 1),   0,    1,    0,    1},
    {"wall",       100, 100, 100,  255,  PROB_CERTAIN,      0,    0,    0,    1},
    {"sand",       255, 230, 127,   80,  PROB_CERTAIN,      0,    1,    1,    0},
    {"water",        0,  50, 255,   70,  prob_cons(3, 4),   0,    1,    1,    0},
    {"oil",        130,  70,   0,   60,  prob_cons(7, 8),   0,    1,    1,    0},
    {"salt",       255, 255, 255,   80,  PROB_CERTAIN,      1,    1,    1,    0},
    {"salt water",   0,  25, 160,   70,  prob_cons(3, 4),   1,    1,    1,    0},
    {"steam",       85,  85, 255,   40,  prob_cons(0, 1),   1,    1,    0,    0},
    {"plant",       32, 204,  32,  255,  PROB_CERTAIN,      1,    0,    0,    1},
    {"fire",       247,  63,  63,   30,  prob_cons(0, 1),   1,    1,    0,    0},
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

// The record's index in the table, or -1 for a pointer that is no record of it. Compared
// as addresses, so that a pointer outside the table is never subtracted from one inside.
std::int32_t element_index_find(const element *element_ptr)
{
    for (std::int32_t i = 0; i < ELEMENTS_MAX; ++i) {
        if (element_ptr == &elements[i]) {
            return i;
        }
    }
    return -1;
}

}  // namespace

void catalogue_build(const SDL_PixelFormat *format)
{
    assert(format != 0 && "the catalogue maps its colours through the video surface's format");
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

const char *sandbox_element_name_get(const element *element_ptr)
{
    const std::int32_t index = element_index_find(element_ptr);
    assert(index >= 0 && "index < ELEMENTS_MAX");
    return element_rows[index].name;
}

// ---- The walk through the catalogue, in index order

const element *sandbox_element_first()
{
    return &elements[0];
}

const element *sandbox_element_last()
{
    return &elements[ELEMENTS_MAX - 1];
}

const element *sandbox_element_next(const element *element_ptr)
{
    const std::int32_t index = element_index_find(element_ptr);
    return index >= 0 && index + 1 < ELEMENTS_MAX ? &elements[index + 1] : nullptr;
}

const element *sandbox_element_prev(const element *element_ptr)
{
    const std::int32_t index = element_index_find(element_ptr);
    return index > 0 ? &elements[index - 1] : nullptr;
}
