// support.cpp: shared fixtures for the tests.
#include "support.h"

#include <cstdlib>

#include <SDL.h>

#include "display.h"
#include "random.h"

void FieldTest::SetUp()
{
    setenv("SDL_VIDEODRIVER", "dummy", 0);
    ASSERT_EQ(SDL_Init(SDL_INIT_VIDEO), 0) << SDL_GetError();
    SDL_Surface *const surface = SDL_SetVideoMode(FIELD_WIDTH, FIELD_HEIGHT, 16, SDL_HWSURFACE);
    ASSERT_NE(surface, nullptr) << SDL_GetError();
    sandbox_display_init(surface, FIELD_WIDTH, FIELD_HEIGHT);
    sandbox_init();
    sandbox_neighbour_orders_reset();
    random_seed(12345);
}

void FieldTest::TearDown()
{
    random_script_clear();
    SDL_Quit();
}

ScriptedDraws::ScriptedDraws(std::initializer_list<std::uint32_t> draws) : draws_(draws)
{
    random_script_set(draws_.data(), draws_.size());
}

ScriptedDraws::~ScriptedDraws()
{
    random_script_clear();
}

std::size_t ScriptedDraws::remaining() const
{
    return random_script_remaining();
}

void field_fill(std::int32_t x0, std::int32_t y0, std::int32_t x1, std::int32_t y1, std::uint32_t element)
{
    for (std::int32_t y = y0; y <= y1; ++y) {
        for (std::int32_t x = x0; x <= x1; ++x) {
            sandbox_particle_set(x, y, element);
        }
    }
}

cell_set cells_holding(std::uint32_t element)
{
    cell_set cells;
    for (std::int32_t y = 0; y < FIELD_HEIGHT; ++y) {
        for (std::int32_t x = 0; x < FIELD_WIDTH; ++x) {
            if (particle_element_index(sandbox_particle_get(x, y)) == element) {
                cells.insert({x, y});
            }
        }
    }
    return cells;
}

cell_set discs_cover(std::initializer_list<cell> centres, std::int32_t radius)
{
    cell_set cells;
    for (const cell &centre : centres) {
        for (std::int32_t y = 0; y < FIELD_HEIGHT; ++y) {
            for (std::int32_t x = 0; x < FIELD_WIDTH; ++x) {
                const std::int32_t dx = x - centre.first;
                const std::int32_t dy = y - centre.second;
                if (dx * dx + dy * dy <= radius * radius) {
                    cells.insert({x, y});
                }
            }
        }
    }
    return cells;
}
