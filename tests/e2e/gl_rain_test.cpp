// Rain as a player sees it: streaks on the OpenGL device off screen.
#include <gtest/gtest.h>
#include <png.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "support/host_run.h"

namespace {

const std::string test_lib = "--test-lib '" KV_BUILD_BIN_DIR "/../lib/doubles/libgame_doubles.so' ";

// Pixels of a thin bright vertical line: brighter than the pixels two to
// either side, and so are the two pixels below; counted in the world's part
// of the frame left of the HUD's panels and above the message box. The
// dry scene (smooth sky, terrain, the truck's flat faces) has next to none.
size_t streak_pixels(const std::string& path) {
  png_image img{};
  img.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&img, path.c_str())) return 0;
  img.format = PNG_FORMAT_GRAY;
  std::vector<uint8_t> g(PNG_IMAGE_SIZE(img));
  if (!png_image_finish_read(&img, nullptr, g.data(), 0, nullptr)) return 0;
  const int w = static_cast<int>(img.width), h = static_cast<int>(img.height);
  auto bright = [&](int x, int y) {
    const int c = g[size_t(y) * w + x];
    return c > g[size_t(y) * w + x - 2] + 12 && c > g[size_t(y) * w + x + 2] + 12;
  };
  size_t n = 0;
  for (int y = 0; y + 2 < h * 440 / 600; ++y)
    for (int x = 2; x + 2 < w * 540 / 800; ++x) n += bright(x, y) && bright(x, y + 1) && bright(x, y + 2);
  return n;
}

// The truck parked on the highway out of town (no snow or dry city there),
// noon, the weather moved over it: a minute of frames later it pours.
size_t shot_streaks(const std::string& weather) {
  host_home_t home;
  const std::string maps = home.path() + "/xdg/kolvar/maps";
  std::filesystem::create_directories(maps);
  std::filesystem::copy_file(KV_SOURCE_DIR "/data/maps/usa.mbd", maps + "/test.mbd");
  host_result_t r = run_host(home, "--gfx gl --fixed-dt 0.5 --frames 130 " + test_lib +
                                       "--exec 'map test; t_regions; t_after 2 t_park 8000 200 -30000; "
                                       "g_set_time 12; " + weather + "t_after 110 t_weather; t_after 110 screenshot'");
  EXPECT_EQ(r.exit_code, 0) << r.output;
  EXPECT_TRUE(r.has("screen shot: /screenshots/klvr_00000.png")) << r.output;
  const bool raining = !r.has("rain 0.000 snow");
  EXPECT_EQ(raining, !weather.empty()) << r.output;
  return streak_pixels(home.path() + "/xdg/kolvar/screenshots/klvr_00000.png");
}

TEST(gl_rain, the_rain_shows_as_streaks_that_the_dry_sky_does_not_have) {
  unsetenv("DISPLAY");
  unsetenv("WAYLAND_DISPLAY");
  const size_t dry = shot_streaks("");
  const size_t wet = shot_streaks("t_after 4 g_set_cloud; ");
  EXPECT_LT(dry, 50u);
  EXPECT_GT(wet, 400u) << "dry " << dry;
}

}  // namespace
