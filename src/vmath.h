// vmath.h: pairs of integer coordinates and their arithmetic.
#pragma once
#include <cstdint>

// x then y; y points down the screen. Single coordinates and scalar operands are
// signed 16-bit, component arithmetic is 32-bit and wraps in two's complement.
struct vect {
    std::int32_t x;
    std::int32_t y;
};

using vscalar = std::int16_t;

namespace vmath_detail {
// Wrapping 32-bit arithmetic without signed overflow.
constexpr std::int32_t wrap(std::uint32_t value) { return static_cast<std::int32_t>(value); }
constexpr std::uint32_t bits(std::int32_t value) { return static_cast<std::uint32_t>(value); }
}

constexpr vect vcons(vscalar x, vscalar y) { return {x, y}; }
constexpr vscalar vcoord_x(vect v) { return static_cast<vscalar>(v.x); }
constexpr vscalar vcoord_y(vect v) { return static_cast<vscalar>(v.y); }

constexpr vect vneg(vect v)
{
    using namespace vmath_detail;
    return {wrap(0u - bits(v.x)), wrap(0u - bits(v.y))};
}

constexpr vect vadd(vect a, vect b)
{
    using namespace vmath_detail;
    return {wrap(bits(a.x) + bits(b.x)), wrap(bits(a.y) + bits(b.y))};
}

constexpr vect vsub(vect a, vect b)
{
    using namespace vmath_detail;
    return {wrap(bits(a.x) - bits(b.x)), wrap(bits(a.y) - bits(b.y))};
}

constexpr vect vadds(vect v, vscalar s) { return vadd(v, {s, s}); }
constexpr vect vsubs(vect v, vscalar s) { return vsub(v, {s, s}); }

constexpr vect vmuls(vect v, vscalar s)
{
    using namespace vmath_detail;
    return {wrap(bits(v.x) * bits(s)), wrap(bits(v.y) * bits(s))};
}

// Quotients truncate toward zero; s is never 0.
constexpr vect vdivs(vect v, vscalar s) { return {v.x / s, v.y / s}; }

constexpr bool veql(vect a, vect b) { return a.x == b.x && a.y == b.y; }
