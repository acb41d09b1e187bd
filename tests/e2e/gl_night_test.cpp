// Night as a player sees it on the OpenGL device off screen: the headlights'
// pool on the road, the truck as dark as the night round it, the view ahead
// dark under the night sky, and the cab's gauges in their instrument lamps'
// colours instead of white.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "support/host_run.h"
#include "support/png_picture.h"

namespace {

// Rectangles in 800 x 600 pixels, top left first; scaled to the picture.
struct area_t {
  int left, top, right, bottom;
};

template <typename F>
size_t count_in(const picture_t& p, const area_t& a, F f) {
  size_t n = 0;
  for (int y = a.top * p.height / 600; y < a.bottom * p.height / 600; ++y)
    for (int x = a.left * p.width / 800; x < a.right * p.width / 800; ++x) n += f(p.at(x, y));
  return n;
}

int grey(const uint8_t* c) { return (c[0] * 299 + c[1] * 587 + c[2] * 114) / 1000; }

// -map usa at the hour (22:00 unless told), the truck standing at its start;
// "l" switches the headlights on, key 1 the cab camera; one picture at frame
// 120 after the world runs.
picture_t night_shot(bool lights, bool cab, int hour = 22) {
  host_home_t home;
  const std::string script = home.path() + "/night.input";
  {
    std::ofstream in(script);
    in << "1 wait \"(mode 2) runs\" 3000\n30 console g_set_time " << hour << "\n";
    if (lights) in << "40 tap l\n";
    if (cab) in << "50 tap key1\n";
    in << "120 tap f10\n120 wait \"screen shot:\" 100\n";
  }
  host_result_t r = run_host(home, "--gfx gl --fixed-dt 0.033 --frames 400 --input '" + script + "' -map usa");
  EXPECT_EQ(r.exit_code, 0) << r.output;
  EXPECT_TRUE(r.has("screen shot: /screenshots/klvr_00000.png")) << r.output;
  return read_picture(home.path() + "/xdg/kolvar/screenshots/klvr_00000.png");
}

class gl_night : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    unsetenv("DISPLAY");
    unsetenv("WAYLAND_DISPLAY");
  }
};

// The pool lies on the ground around the truck's front, left of the HUD.
const area_t pool_area = {40, 260, 320, 340};

TEST_F(gl_night, the_headlights_light_the_road_ahead) {
  const picture_t dark = night_shot(false, false);
  const picture_t lit = night_shot(true, false);
  ASSERT_TRUE(dark.ok() && lit.ok());
  ASSERT_EQ(dark.width, lit.width);
  // Where the pool falls the road is much brighter with the lights on.
  size_t brighter = 0, pixels = 0;
  for (int y = pool_area.top; y < pool_area.bottom; ++y)
    for (int x = pool_area.left; x < pool_area.right; ++x, ++pixels)
      brighter += grey(lit.at(x, y)) > grey(dark.at(x, y)) + 30;
  EXPECT_GT(brighter, pixels / 4) << "of " << pixels;
}

// From the chase camera the truck's cab stands in the middle. By day it shows
// its paint; at night, lights off, nothing lights it but the night, which
// gives no more than its own dim ambient light.
TEST_F(gl_night, the_truck_is_dark_at_night) {
  const picture_t day = night_shot(false, false, 12);
  const picture_t night = night_shot(false, false);
  ASSERT_TRUE(day.ok() && night.ok());
  ASSERT_EQ(day.width, night.width);
  const area_t cab = {340, 240, 440, 340};
  size_t dark = 0, pixels = 0;
  for (int y = cab.top; y < cab.bottom; ++y)
    for (int x = cab.left; x < cab.right; ++x, ++pixels)
      dark += grey(night.at(x, y)) < 30 && grey(day.at(x, y)) > grey(night.at(x, y)) + 25;
  EXPECT_GT(dark, pixels * 8 / 10) << "of " << pixels;
}

// From the cab the bottom holds the two big gauges: by night, lamps on, their
// faces are the lamps' green and their needles red, nowhere a white block.
// Ahead lies the dark land under the night sky, no grey glow in it.
TEST_F(gl_night, the_cab_gauges_glow_in_their_lamp_colours_and_the_glass_stays_dark) {
  const picture_t cab = night_shot(true, true);
  ASSERT_TRUE(cab.ok());
  const area_t screen = {20, 110, 500, 290};
  const size_t glow = count_in(cab, screen, [](const uint8_t* c) { return grey(c) > 60; });
  EXPECT_LT(glow, 500u);
  const area_t gauges = {100, 480, 700, 600};
  const size_t white = count_in(cab, gauges, [](const uint8_t* c) { return c[0] > 220 && c[1] > 220 && c[2] > 220; });
  const size_t green =
      count_in(cab, gauges, [](const uint8_t* c) { return c[1] > 100 && c[1] > c[0] + 30 && c[1] > c[2] + 30; });
  const size_t red = count_in(cab, gauges, [](const uint8_t* c) { return c[0] > 100 && c[0] > c[1] + 50; });
  EXPECT_LT(white, 300u);
  EXPECT_GT(green, 5000u);
  EXPECT_GT(red, 300u);
}

// The village houses by the route at 23:00: their windows' material adds the
// lit room over the panes, so warm light shows in the window openings.
TEST_F(gl_night, the_village_windows_glow_warm) {
  host_home_t home;
  const std::string script = home.path() + "/village.input";
  {
    std::ofstream in(script);
    in << "1 wait \"world 'usa'\" 3000\n20 console g_set_time 23\n30 console t_camera 1900 650 700 222 -8\n"
          "120 tap f10\n120 wait \"screen shot:\" 100\n";
  }
  host_result_t r =
      run_host(home, "--gfx gl --fixed-dt 0.033 --frames 400 --input '" + script +
                         "' --test-lib '" KV_BUILD_BIN_DIR "/../lib/doubles/libgame_doubles.so' -map usa");
  EXPECT_EQ(r.exit_code, 0) << r.output;
  const picture_t p = read_picture(home.path() + "/xdg/kolvar/screenshots/klvr_00000.png");
  ASSERT_TRUE(p.ok()) << r.output;
  const area_t houses = {0, 180, 460, 370};
  const size_t warm = count_in(p, houses, [](const uint8_t* c) { return c[0] > 150 && c[0] > c[2] + 50; });
  EXPECT_GT(warm, 300u);
}

}  // namespace
