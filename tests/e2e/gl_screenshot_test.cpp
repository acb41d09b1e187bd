// The host on the OpenGL device off screen: the screenshot command writes the frame it drew.
#include <gtest/gtest.h>
#include <png.h>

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

TEST(gl_screenshot, the_main_menu_drawn_off_screen_is_written_as_the_first_screenshot) {
  host_home_t home;
  host_result_t r = run_host(home, "--gfx gl --frames 6 --fixed-dt 0.01 --exec 'main_menu; screenshot'");
  ASSERT_EQ(r.exit_code, 0) << r.output;
  EXPECT_TRUE(r.has("[gfx] gl: ")) << "the OpenGL context names itself\n" << r.output;
  EXPECT_TRUE(r.has("screen shot: /screenshots/klvr_00000.png")) << r.output;
  picture_t pic;
  ASSERT_TRUE(read_png(home.path() + "/xdg/kolvar/screenshots/klvr_00000.png", &pic));
  EXPECT_EQ(pic.width, 800u);
  EXPECT_EQ(pic.height, 600u);
  // The menu's background window has no picture yet: the frame is its clear colour, black.
  size_t other = 0;
  for (uint8_t b : pic.rgb) other += b != 0;
  EXPECT_EQ(other, 0u);
}

}  // namespace
