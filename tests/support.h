// support.h: shared fixtures for the tests: a 16-bit surface, a fresh field and sets of its cells.
#pragma once
#include <cstdint>
#include <initializer_list>
#include <set>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "sandbox.h"

// Opens SDL's windowless video driver with a 320 x 240 16-bit video surface and
// builds the catalogue on it, leaving an empty, fresh field and the neighbour orders
// of the transformations as the program starts them. Scripted draws are cleared
// when the test ends.
class FieldTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;
};

// Scripts the next draws of the random source; the values live in the object, so
// keep it alive while the draws are taken.
class ScriptedDraws {
public:
    ScriptedDraws(std::initializer_list<std::uint32_t> draws);
    ~ScriptedDraws();
    std::size_t remaining() const;
private:
    std::vector<std::uint32_t> draws_;
};

// Fills the field rectangle [x0, x1] x [y0, y1] with an element, through the grid operations.
void field_fill(std::int32_t x0, std::int32_t y0, std::int32_t x1, std::int32_t y1, std::uint32_t element);

// A field cell as (x, y).
using cell = std::pair<std::int32_t, std::int32_t>;
using cell_set = std::set<cell>;

// Every field cell that holds the element, flags ignored.
cell_set cells_holding(std::uint32_t element);

// The field cells that discs of this radius at these centres cover, worked out
// independently of the pen from the disc's definition.
cell_set discs_cover(std::initializer_list<cell> centres, std::int32_t radius);
