// probability.cpp: the chances the program is built from, checked when it compiles.
#include "probability.h"

// Pins prob_cons and prob_compose to exact values, so a change in their rounding or divisor stops
// the build.
static_assert(prob_cons(0, 0) == 0, "a zero numerator needs no division");
static_assert(prob_cons(1, 1) == PROB_CERTAIN);
// Half of 0x7fffffff is 1073741823.5, and the integer division drops the fraction.
static_assert(prob_cons(1, 2) == 0x3fffffff);
static_assert(prob_cons(3, 4) == 0x5fffffff);
static_assert(prob_cons(7, 8) == 0x6fffffff);
static_assert(prob_cons(9, 10) == 0x73333332);
static_assert(prob_cons(1, 13) == 0x9d89d89);
static_assert(prob_cons(1, 100) == 0x147ae14);
static_assert(prob_cons(1, 250) == 0x83126e);
static_assert(prob_cons(1, 4000) == 0x83126);
static_assert(prob_compose(PROB_CERTAIN, PROB_CERTAIN) == 0x7ffffffe);
// The product is 2^60 - 2^31 + 1, which the shift by 31 floors to 2^29 - 1.
static_assert(prob_compose(0x3fffffff, 0x3fffffff) == 0x1fffffff);
