// The sample fonts on the OpenGL device: a window of one text line per font
// and size, shown by the console's key and taken as a screenshot. Each line
// is drawn anti-aliased (grey edges between black and white), its glyphs keep
// apart, and within each family the ink grows with the size.
#include <gtest/gtest.h>
#include <png.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "support/host_run.h"

namespace {

const char* const fonts[] = {"sml_0", "sml_1", "sml_2", "sml_3", "mid_0", "mid_1",   "mid_2",
                             "mid_3", "big_0", "big_1", "big_2", "big_3", "default", "mono"};
constexpr int font_count = sizeof fonts / sizeof fonts[0];
constexpr int row_step = 40;  // reference units between lines, more than the biggest font

struct grey_t {
  unsigned width = 0, height = 0;
  std::vector<uint8_t> v;  // row 0 at the top
  uint8_t at(unsigned x, unsigned y) const { return v[y * width + x]; }
};

bool read_grey(const std::string& path, grey_t* out) {
  png_image img{};
  img.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&img, path.c_str())) return false;
  img.format = PNG_FORMAT_GRAY;
  out->width = img.width, out->height = img.height;
  out->v.resize(PNG_IMAGE_SIZE(img));
  return png_image_finish_read(&img, nullptr, out->v.data(), 0, nullptr) != 0;
}

// The ink of one band of rows: its height in rows, the columns that hold
// ink, and whether partly covered pixels are there.
struct band_t {
  int top = -1, bottom = -1;
  int grey = 0, white = 0;
  std::vector<bool> inked_columns;
};

band_t band_of(const grey_t& g, unsigned y0, unsigned y1) {
  band_t b;
  b.inked_columns.assign(g.width, false);
  for (unsigned y = y0; y < y1 && y < g.height; ++y)
    for (unsigned x = 0; x < g.width; ++x) {
      const uint8_t p = g.at(x, y);
      if (!p) continue;
      if (b.top < 0) b.top = static_cast<int>(y);
      b.bottom = static_cast<int>(y);
      b.inked_columns[x] = true;
      if (p == 255)
        ++b.white;
      else
        ++b.grey;
    }
  return b;
}

// Runs of inked columns: "il" in a proportional font keeps one glyph apart from the next.
int ink_runs(const band_t& b) {
  int runs = 0;
  for (size_t x = 0; x < b.inked_columns.size(); ++x)
    if (b.inked_columns[x] && (x == 0 || !b.inked_columns[x - 1])) ++runs;
  return runs;
}

TEST(gl_fonts, each_font_draws_anti_aliased_glyphs_that_keep_apart_and_grow_with_the_size) {
  unsetenv("DISPLAY");
  unsetenv("WAYLAND_DISPLAY");
  host_home_t home;
  const std::string user = home.path() + "/xdg/kolvar";
  std::filesystem::create_directories(user + "/ui/system");
  // The console's window, read from the home before the sample data: one line a font.
  std::string script = "def ui.window {\n name:\"console\"\n rect:\"0 800 600 0\"\n";
  for (int i = 0; i < font_count; ++i) {
    const int top = 595 - row_step * i;
    script += " def ui.comp.text { id:" + std::to_string(10 + i) + " rect:\"10 790 " + std::to_string(top) + " " +
              std::to_string(top - row_step + 2) + "\" text:\"<font " + fonts[i] + ">i l i l i l W</font>\" }\n";
  }
  script += "}\n";
  std::ofstream(user + "/ui/system/console.esc") << script;
  // The menu's background without its 3D scene: the glyphs stand on black.
  std::ofstream(user + "/ui/mbackground.esc") << "def ui.window {\n name:\"background\"\n}\n";
  std::ofstream(home.path() + "/init.cfg") << "set g_console 1\n";
  std::ofstream(home.path() + "/input.txt") << "2 tap grave\n";
  host_result_t r = run_host(home,
                             "--gfx gl --frames 8 --fixed-dt 0.01 --input input.txt "
                             "--exec 'main_menu; set g_fps 0; set g_fps 0; set g_fps 0; screenshot'");
  ASSERT_EQ(r.exit_code, 0) << r.output;
  ASSERT_TRUE(r.has("screen shot: /screenshots/klvr_00000.png")) << r.output;
  EXPECT_FALSE(r.has("cannot be read")) << r.output;

  grey_t g;
  ASSERT_TRUE(read_grey(user + "/screenshots/klvr_00000.png", &g));
  ASSERT_EQ(g.width, 800u);
  ASSERT_EQ(g.height, 600u);
  std::vector<int> heights;
  for (int i = 0; i < font_count; ++i) {
    SCOPED_TRACE(fonts[i]);
    // Reference units are window pixels here (800 x 600); y counts from the bottom.
    const unsigned y0 = static_cast<unsigned>(600 - (595 - row_step * i));
    const band_t b = band_of(g, y0, y0 + row_step - 2);
    ASSERT_GE(b.top, 0) << "nothing drawn";
    EXPECT_GT(b.grey, 0) << "no anti-aliased edge";
    // Seven inked glyphs: i, l, i, l, i, l and W, each its own run of columns.
    EXPECT_EQ(ink_runs(b), 7);
    heights.push_back(b.bottom - b.top + 1);
  }
  // Neighbouring sizes a pixel apart may ink the same rows; the family as a whole grows.
  for (int family = 0; family < 3; ++family) {
    for (int s = 1; s < 4; ++s)
      EXPECT_GE(heights[family * 4 + s], heights[family * 4 + s - 1]) << fonts[family * 4 + s];
    EXPECT_GT(heights[family * 4 + 3], heights[family * 4]) << fonts[family * 4];
  }
}

}  // namespace
