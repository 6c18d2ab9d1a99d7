// vmath.cpp: the arithmetic's defining cases, checked when it compiles.
#include "vmath.h"

static_assert(veql(vdivs({-7, 7}, 2), {-3, 3}), "quotients truncate toward zero");
static_assert(vcoord_x({70000, 0}) == 4464, "coordinates keep their low 16 bits");
static_assert(vcoord_x({40000, 0}) == -25536);
static_assert(veql(vadd({0x7fffffff, 0}, {1, 0}), {static_cast<std::int32_t>(0x80000000u), 0}), "sums wrap");
static_assert(veql(vneg(vcons(-5, 3)), {5, -3}));
