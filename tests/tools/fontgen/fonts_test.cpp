// The sample fonts as the engine reads them: every size of the list, its
// Latin-1 glyphs, its metrics and its layouts.
#include <gtest/gtest.h>
#include <png.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "engine/vfs/temp_tree.h"
#include "support/log_capture.h"
#include "vx/api.h"
#include "vx/item.h"
#include "vx/zml.h"

namespace {

// Loads each font named in tools/fontgen/fonts.txt through the engine once for the whole suite,
// then checks its glyphs, metrics and layouts. Suite set-up fills the shared statics, and the
// tests only read them. Layout checks go through render(), which turns tagged text into a list of
// positioned items. The expected values come from the font's own metrics and from the atlas PNGs,
// which are decoded here directly with libpng.
struct listed_t {
  std::string name, face;
  int pixels = 0;
};

// Keeps the order of the file. Empty lines and lines starting with // are skipped; the rest split
// at white space, so "default DejaVuSans.ttf 12" gives that name, that face and 12 pixels. A file
// that does not open gives an empty list, which the first test catches through its check that
// fonts_ is not empty.
std::vector<listed_t> font_list() {
  std::vector<listed_t> v;
  std::ifstream f(KV_SOURCE_DIR "/tools/fontgen/fonts.txt");
  for (std::string line; std::getline(f, line);) {
    if (line.empty() || line.rfind("//", 0) == 0) continue;
    std::istringstream words(line);
    listed_t l;
    words >> l.name >> l.face >> l.pixels;
    v.push_back(l);
  }
  return v;
}

struct atlas_t {
  int w = 0, h = 0;
  std::vector<unsigned char> rgba;
  // Four bytes a texel, row after row, alpha last: in an atlas 256 wide, texel (2, 1) is at (256 +
  // 2) * 4 + 3 = 1035. The caller keeps x and y inside the atlas.
  int alpha(int x, int y) const {
    return rgba[(static_cast<size_t>(y) * static_cast<size_t>(w) + static_cast<size_t>(x)) * 4 + 3];
  }
};

bool read_png(const std::string& path, atlas_t* out) {
  png_image img{};
  img.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&img, path.c_str())) return false;
  // Must be set between the two libpng calls: the first fills in the header, and the format chosen
  // here decides both the buffer size and the conversion to RGBA.
  img.format = PNG_FORMAT_RGBA;
  out->w = static_cast<int>(img.width);
  out->h = static_cast<int>(img.height);
  out->rgba.resize(PNG_IMAGE_SIZE(img));
  return png_image_finish_read(&img, nullptr, out->rgba.data(), 0, nullptr) != 0;
}

// Leaves out both control ranges, 0 to 31 and 127 to 159.
bool latin1(int c) { return (c >= 32 && c < 127) || c >= 160; }
// The space and the no-break space: they advance the pen but have no ink.
bool blank(int c) { return c == ' ' || c == 0xA0; }

// The engine over the sample data, fonts loaded once for all tests.
class sample_fonts : public ::testing::Test {
 protected:
  // The order matters: the data path and the fallback device come first, then the layout code and
  // its reference size, and only then the fonts. The log capture starts just before the fonts are
  // looked up, and its lines are copied before it goes out of scope.
  static void SetUpTestSuite() {
    home_ = new temp_tree_t;
    vx_vfs_reset();
    vx_host_set_option("data", KV_SOURCE_DIR "/data");
    ASSERT_TRUE(vfs_set_fallback_device(home_->home().c_str()));
    zml_init();
    zml_set_reference_mode(800, 600);
    log_capture_t log;
    for (const listed_t& l : font_list()) fonts_[l.name] = zml_find_font(l.name.c_str());
    load_log_ = log.lines();
  }
  // Takes things down in the reverse order, unmounting the temporary tree before the object that
  // owns it is deleted.
  static void TearDownTestSuite() {
    zml_shutdown();
    vx_mm_reset();
    temp_tree_t::unmount();
    delete home_;
  }

  // The text laid out in a pixel box of w x 100 whose top-left corner is (0, 100).
  static std::vector<zml_item_t> render(const std::string& text, float w = 2000) {
    // The y axis points up, so the top edge is 100 and the bottom 0. The 800 x 600 bounds equal
    // the reference size given in set-up, which lets tests compare rects with font metrics in
    // pixels.
    ui_rect_t box{0, w, 100, 0};
    zml_set_bounds(800, 600, &box, false);
    zml_render(text.c_str());
    zml_buffer_t b;
    zml_buffer_get(&b, false);
    std::vector<zml_item_t> out;
    // Items are copied out, so one result can still be read after the next call to render.
    for (int i = 0; i < b.count(); ++i) out.push_back(*b.item(i));
    return out;
  }

  static temp_tree_t* home_;
  // Keyed by the name in the list. The fonts belong to the engine; nothing here frees them.
  static std::map<std::string, const zml_font_t*> fonts_;
  static std::vector<std::string> load_log_;
};

temp_tree_t* sample_fonts::home_ = nullptr;
std::map<std::string, const zml_font_t*> sample_fonts::fonts_;
std::vector<std::string> sample_fonts::load_log_;

TEST_F(sample_fonts, every_listed_font_reads_back_with_its_atlas) {
  // The message after << is evaluated only when the check fails, so front() is not called on an
  // empty log.
  EXPECT_TRUE(load_log_.empty()) << load_log_.front();
  ASSERT_FALSE(fonts_.empty());
  for (const auto& [name, f] : fonts_) {
    SCOPED_TRACE(name);
    ASSERT_NE(f, zml_builtin_font());
    ASSERT_NE(f->material, nullptr);
    // The font tag names it by its key as well.
    std::vector<zml_item_t> items = render("<font @@__fnt_" + name + "@@>A</font>");
    ASSERT_EQ(items.size(), 1u);
    EXPECT_EQ(items[0].material, f->material);
  }
  // An unknown font is the default one.
  EXPECT_EQ(zml_find_font("no_such_font"), fonts_.at("default"));
}

TEST_F(sample_fonts, every_latin1_glyph_has_its_ink_in_the_part_drawn_and_is_anti_aliased) {
  for (const auto& [name, f] : fonts_) {
    SCOPED_TRACE(name);
    std::string mat = f->material->name;
    atlas_t atlas;
    // The atlas lies beside the material: the last four characters of the material's name give way
    // to ".png". The name has to start with a slash, as it is appended straight to the data
    // directory.
    ASSERT_TRUE(read_png(KV_SOURCE_DIR "/data" + mat.substr(0, mat.size() - 4) + ".png", &atlas));
    ASSERT_EQ(atlas.w, f->atlas_w);
    ASSERT_EQ(atlas.h, f->atlas_h);
    long grey = 0;
    for (int c = f->first; c < f->first + f->count; ++c) {
      SCOPED_TRACE(c);
      if (!latin1(c)) {
        // Control characters are not in the font.
        EXPECT_EQ(f->advance[c], 0);
        continue;
      }
      ASSERT_GT(f->advance[c], 0);
      // Cells fill the atlas row by row. With 16 columns, the glyph 33 places after the first sits
      // in column 1 of row 2.
      const int i = c - f->first, cx = (i % f->columns) * f->cell_w, cy = (i / f->columns) * f->cell_h;
      // Sums the alpha within the glyph's ink columns and beside them. Ink outside would be lost
      // when only that part is drawn. For a blank the ink width is 0, so every texel counts as
      // outside and the check for 0 proves the whole cell empty.
      long inside = 0, outside = 0;
      for (int y = 0; y < f->cell_h; ++y)
        for (int x = 0; x < f->cell_w; ++x) {
          const int a = atlas.alpha(cx + x, cy + y);
          (x >= f->ink_x[c] && x < f->ink_x[c] + f->ink_w[c] ? inside : outside) += a;
          grey += a > 0 && a < 255;
        }
      EXPECT_EQ(outside, 0);
      if (blank(c)) {
        EXPECT_EQ(f->ink_w[c], 0);
      } else {
        EXPECT_GT(f->ink_w[c], 0);
        EXPECT_GT(inside, 0);
      }
    }
    // One partly covered texel in the whole font is enough to show that it is anti-aliased.
    EXPECT_GT(grey, 0);
  }
}

TEST_F(sample_fonts, a_character_outside_the_font_shows_its_question_mark) {
  const zml_font_t* f = fonts_.at("default");
  // One byte from each control range, 127 to 159 and below 32; both must fall back to the same
  // glyph.
  std::vector<zml_item_t> items = render("\x81\x01");
  ASSERT_EQ(items.size(), 2u);
  float q[4];
  ASSERT_TRUE(f->uv_of('?', q));
  for (const zml_item_t& it : items) {
    EXPECT_EQ(it.material, f->material);
    EXPECT_FLOAT_EQ(it.uv[0], q[0]);
    EXPECT_FLOAT_EQ(it.rect.x1 - it.rect.x0, f->ink_width('?'));
  }
}

TEST_F(sample_fonts, wide_letters_advance_further_and_line_height_grows_with_the_size) {
  // Sizes are compared only within a face, since line heights of different faces need not follow
  // the pixel size.
  std::map<std::string, std::vector<listed_t>> by_face;
  for (const listed_t& l : font_list()) by_face[l.face].push_back(l);
  for (auto& [face, list] : by_face) {
    for (const listed_t& l : list) {
      SCOPED_TRACE(l.name);
      const zml_font_t* f = fonts_.at(l.name);
      if (face.find("Mono") != std::string::npos) {
        EXPECT_EQ(f->width_of('W'), f->width_of('i'));
      } else {
        EXPECT_GT(f->width_of('W'), f->width_of('i'));
        EXPECT_FALSE(f->kerning.empty());
      }
      // Each pair comes up in both orders, so the case of l larger than o needs no branch of its
      // own.
      for (const listed_t& o : list) {
        const zml_font_t* g = fonts_.at(o.name);
        const int lf = f->height + f->leading, lg = g->height + g->leading;
        if (l.pixels < o.pixels) {
          EXPECT_LT(lf, lg) << o.name;
        } else if (l.pixels == o.pixels) {
          EXPECT_EQ(lf, lg) << o.name;
        }
      }
    }
  }
}

TEST_F(sample_fonts, a_line_is_as_wide_as_its_advances_and_kerning) {
  // The literal is split after \xF8 because the b of "bing" is a hex digit and would be read as
  // part of the escape. Each Latin-1 byte is one character, so the item count must equal the byte
  // count, spaces included.
  const std::string text =
      "AVATAR Tj, Wavy \"Fo\" \xC6r\xF8sk\xF8"
      "bing \xAB\xE9t\xE9\xBB \xFF!";
  for (const auto& [name, f] : fonts_) {
    SCOPED_TRACE(name);
    int width = 0, kerned = 0;
    for (size_t i = 0; i < text.size(); ++i) {
      // Plain char may be signed; without the cast, bytes from 0x80 up would become negative
      // character codes.
      const auto c = static_cast<unsigned char>(text[i]);
      width += f->width_of(c);
      if (i) kerned += f->kerning_of(static_cast<unsigned char>(text[i - 1]), c);
    }
    // Makes sure that for these fonts the width check below covers kerning that is not 0.
    if (name.rfind("big", 0) == 0) {
      EXPECT_NE(kerned, 0);
    }
    const std::string tagged = "<font " + name + ">" + text + "</font>";
    std::vector<zml_item_t> left = render(tagged);
    ASSERT_EQ(left.size(), text.size());
    const auto last = static_cast<unsigned char>(text.back());
    // Taking the ink offset off the rect's left edge gives the pen position, and adding the
    // advance gives the end of the line: with a rect at 92, an offset of 2 and an advance of 8,
    // the line ends at 98.
    EXPECT_FLOAT_EQ(left.back().rect.x0 - f->ink_left(last) + f->width_of(last), width + kerned);
    // Right-aligned, the line starts its width left of the box's edge.
    std::vector<zml_item_t> right = render("<align hstyle=right>" + tagged + "</align>", 1000);
    ASSERT_EQ(right.size(), text.size());
    EXPECT_FLOAT_EQ(right.front().rect.x0 - f->ink_left('A'), 1000 - (width + kerned));
  }
}

// The view drawn in software: each glyph's texels copied to its rect.
TEST_F(sample_fonts, a_text_view_draws_the_atlas_one_texel_a_pixel_without_glyphs_crossing) {
  const std::string text =
      "Quick brown fox: \xC0 la claire fontaine, \xDC"
      "ber M\xFC"
      "hlen & Gro\xDF, \xA9 1234567890 {[(?!)]}";
  const char* dump = std::getenv("KV_WRITE_TEXT_VIEWS");
  for (const auto& [name, f] : fonts_) {
    SCOPED_TRACE(name);
    std::string mat = f->material->name;
    atlas_t atlas;
    ASSERT_TRUE(read_png(KV_SOURCE_DIR "/data" + mat.substr(0, mat.size() - 4) + ".png", &atlas));
    std::vector<zml_item_t> items = render("<font " + name + ">" + text + "</font>");
    ASSERT_EQ(items.size(), text.size());
    const int w = 2000, h = f->cell_h * f->scale;
    // For each pixel, the item that last drew on it and the highest alpha so far; -1 means
    // untouched.
    std::vector<int> owner(static_cast<size_t>(w * h), -1);
    std::vector<unsigned char> view(static_cast<size_t>(w * h), 0);
    int meetings = 0, grey = 0;
    for (size_t i = 0; i < items.size(); ++i) {
      const zml_item_t& it = items[i];
      if (!it.material) continue;
      const float qw = it.rect.x1 - it.rect.x0, qh = it.rect.y0 - it.rect.y1;
      // The uv span measured in texels must equal the rect in pixels, or the plain copy below
      // would not match what is drawn.
      EXPECT_FLOAT_EQ((it.uv[2] - it.uv[0]) * static_cast<float>(atlas.w), qw);
      EXPECT_FLOAT_EQ((it.uv[3] - it.uv[1]) * static_cast<float>(atlas.h), qh);
      // Adding a half before the cast rounds to the nearest texel: 36.9999 becomes 37, not 36.
      const auto ax = static_cast<int>(it.uv[0] * static_cast<float>(atlas.w) + 0.5f);
      const auto ay = static_cast<int>(it.uv[1] * static_cast<float>(atlas.h) + 0.5f);
      // Turns the upward y into rows below the box's top; a rect whose top is at 102 gives -2.
      const auto x0 = static_cast<int>(it.rect.x0), y0 = static_cast<int>(100 - it.rect.y0);
      // The cells reach above the line box by their rows over it.
      ASSERT_EQ(y0, f->cell_y);
      // Rows count from the top of the cell, not from y0, so cells reaching above the box still
      // land inside the view.
      for (int y = 0; y < static_cast<int>(qh); ++y)
        for (int x = 0; x < static_cast<int>(qw); ++x) {
          const int a = atlas.alpha(ax + x, ay + y);
          // Clear texels must not take over a pixel's owner.
          if (!a) continue;
          const auto p = static_cast<size_t>(y * w + x0 + x);
          // Neighbours may share a pixel of their faint edges, but their
          // outlines do not cross: the coverages there add up to one at most.
          if (owner[p] >= 0 && owner[p] != static_cast<int>(i) && view[p] + a > 255) {
            // Alphas of 120 and 100 add up to 220 and pass; 200 and 100 make 300 and count as a
            // meeting.
            ++meetings;
            ADD_FAILURE() << "'" << text[static_cast<size_t>(owner[p])] << "' and '" << text[i] << "' meet";
          }
          owner[p] = static_cast<int>(i);
          view[p] = static_cast<unsigned char>(std::max<int>(view[p], a));
          grey += a < 255;
        }
    }
    EXPECT_EQ(meetings, 0);
    EXPECT_GT(grey, 0);
    if (dump) {
      // KV_WRITE_TEXT_VIEWS=DIR keeps each view as DIR/NAME.png to look at.
      png_image img{};
      img.version = PNG_IMAGE_VERSION;
      img.width = w;
      img.height = static_cast<png_uint_32>(h);
      img.format = PNG_FORMAT_GRAY;
      png_image_write_to_file(&img, (std::string(dump) + "/" + name + ".png").c_str(), 0, view.data(), 0, nullptr);
    }
  }
}

}  // namespace
