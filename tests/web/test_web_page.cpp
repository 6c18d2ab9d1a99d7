// test_web_page.cpp: what the page reads of the program: the pen, the paint element's emitter, the statistics.
#include <SDL.h>

#include <gtest/gtest.h>

#include "support.h"
#include "web.h"

namespace {

// A key of the page, pressed and released, then the input half of a frame.
void page_key_press(SDLKey key)
{
    web_key_post(key, 1);
    web_key_post(key, 0);
    input_frame_run();
}

TEST(WebPageTest, ThePenAndTheEmitterOfThePaintElementAreReadAsThePageShowsThem)
{
    program_start();
    EXPECT_EQ(web_paint_element_index_get(), 1) << "the pen starts on wall";
    EXPECT_EQ(web_emitter_enabled_get(), -1) << "no emitter pours wall";
    EXPECT_EQ(web_emitter_flow_get(), 0.0f);
    EXPECT_EQ(web_pen_radius_get(), 2);

    page_key_press(SDLK_w);
    EXPECT_EQ(web_paint_element_index_get(), 2);
    EXPECT_EQ(web_emitter_enabled_get(), 1) << "sand pours at start-up";
    EXPECT_FLOAT_EQ(web_emitter_flow_get(), 0.3f);
    page_key_press(SDLK_s);
    EXPECT_EQ(web_emitter_enabled_get(), 0);
    page_key_press(SDLK_KP_PLUS);
    EXPECT_FLOAT_EQ(web_emitter_flow_get(), 0.35f);
    for (int press = 0; press < 7; ++press) {
        page_key_press(SDLK_e);
    }
    EXPECT_EQ(web_pen_radius_get(), 120) << "the program caps the radius";

    web_pointer_motion_post(200, 150);
    input_frame_run();
    EXPECT_EQ(web_pen_x_get(), 200);
    EXPECT_EQ(web_pen_y_get(), 150);
}

TEST(WebPageTest, TheParticleCountIsTheStatisticsFigure)
{
    program_start();
    EXPECT_EQ(web_particle_count_get(), 0);
    field_fill(10, 20, 19, 29, 2);
    EXPECT_EQ(web_particle_count_get(), 100);
    EXPECT_GT(web_frame_rate_get(), 0);
}

}  // namespace
