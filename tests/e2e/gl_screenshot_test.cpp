// The host on the OpenGL device off screen: the screenshot command writes the frame it drew.
#include <gtest/gtest.h>
#include <png.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "support/host_run.h"

namespace {

struct picture_t {
  unsigned width = 0, height = 0;
  std::vector<uint8_t> rgb;
};

bool read_png(const std::string& path, picture_t* out) {
  png_image img{};
  img.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&img, path.c_str())) return false;
  img.format = PNG_FORMAT_RGB;
  out->width = img.width, out->height = img.height;
  out->rgb.resize(PNG_IMAGE_SIZE(img));
  return png_image_finish_read(&img, nullptr, out->rgb.data(), 0, nullptr) != 0;
}

// The menu opens on the intro's first page in front of its 3D scene: the
// page's dark blue ground (0x250700 in the colour word's blue-green-red
// order) covers the frame, the logos only beginning to fade in over it.
void expect_menu_screenshot(const host_home_t& home) {
  picture_t pic;
  ASSERT_TRUE(read_png(home.path() + "/xdg/kolvar/screenshots/klvr_00000.png", &pic));
  EXPECT_EQ(pic.width, 800u);
  EXPECT_EQ(pic.height, 600u);
  size_t ground = 0, black = 0;
  for (size_t i = 0; i + 2 < pic.rgb.size(); i += 3) {
    ground += pic.rgb[i] == 0 && pic.rgb[i + 1] == 7 && pic.rgb[i + 2] == 37;
    black += pic.rgb[i] == 0 && pic.rgb[i + 1] == 0 && pic.rgb[i + 2] == 0;
  }
  EXPECT_GT(ground, pic.rgb.size() / 3 * 9 / 10);
  EXPECT_EQ(black, 0u);
}

TEST(gl_screenshot, the_main_menu_drawn_off_screen_is_written_as_the_first_screenshot) {
  unsetenv("DISPLAY");
  unsetenv("WAYLAND_DISPLAY");
  host_home_t home;
  host_result_t r = run_host(home, "--gfx gl --frames 6 --fixed-dt 0.01 --exec 'main_menu; screenshot'");
  ASSERT_EQ(r.exit_code, 0) << r.output;
  EXPECT_TRUE(r.has("[gfx] gl: ") && r.has("off screen")) << "the OpenGL context names itself\n" << r.output;
  EXPECT_TRUE(r.has("screen shot: /screenshots/klvr_00000.png")) << r.output;
  expect_menu_screenshot(home);
}

// Under a virtual X server: the window opens, draws, takes the screenshot and
// quits when it is closed as a window manager closes it.
TEST(gl_screenshot, the_window_under_a_virtual_display_draws_and_its_close_quits_the_game) {
  if (std::system("command -v xvfb-run >/dev/null 2>&1") != 0) GTEST_SKIP() << "no xvfb-run";
  host_home_t home;
  const std::string out = home.path() + "/output.txt";
  // The display's own libraries (D-Bus, the X server's GL) keep what they took: no leak check of this run.
  const std::string cmd =
      "cd '" + home.path() + "' && ASAN_OPTIONS=detect_leaks=0 XDG_RUNTIME_DIR='" + home.path() + "' XDG_DATA_HOME='" + home.path() + "/xdg' HOME='" +
      home.path() +
      "' xvfb-run -a sh -c \"'" KV_BUILD_BIN_DIR "/kolvar' --data '" KV_SOURCE_DIR
      "/data' --gfx gl --frames 100000 --exec 'main_menu; screenshot' </dev/null & "
      // The close comes once the shot is written, however slow the machine (at most a minute).
      "for i in \\$(seq 600); do grep -q 'screen shot:' '" +
      out + "' && break; sleep 0.1; done; '" KV_BUILD_BIN_DIR "/x_close' Kolvar 20 0.2; wait \\$!\" >'" + out +
      "' 2>&1";
  const int status = std::system(cmd.c_str());
  std::ifstream f(out);
  host_result_t r;
  r.output.assign(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << r.output;
  EXPECT_TRUE(r.has("in a window")) << r.output;
  EXPECT_TRUE(r.has("x_close: closed 'Kolvar'")) << r.output;
  EXPECT_TRUE(r.has("[host] done")) << r.output;
  EXPECT_FALSE(r.has("100000 frames")) << "the close ended the run\n" << r.output;
  expect_menu_screenshot(home);
}

}  // namespace
