// Fonts with bearings and kerning: the part of each cell drawn and the pen.
#include <string>
#include <vector>

#include "zml_fixture.h"

namespace {

// Cells for ' ' .. 'C' (32 .. 67), 10 x 12 texels, the pen 2 columns in.
// ' ' advances 3; 'A' 6 drawing columns 1 to 8, 'B' 7 drawing 2 to 6, 'C' 8
// drawing 0 to 9; every other character is not in the font.
std::string kerned_font(const std::string& kerning, const std::string& line = "12 0") {
  std::string widths, ink;
  for (int c = 32; c < 68; ++c) {
    const int w = c == ' ' ? 3 : c == 'A' ? 6 : c == 'B' ? 7 : c == 'C' ? 8 : 0;
    const std::string part = c == 'A' ? "1 8" : c == 'B' ? "2 5" : c == 'C' ? "0 10" : "0 0";
    widths += (widths.empty() ? "" : " ") + std::to_string(w);
    ink += (ink.empty() ? "" : " ") + part;
  }
  return "def font {\n material:\"k.mat\"\n first:\"32\"\n count:\"36\"\n columns:\"6\"\n cell:\"10 12\"\n"
         " atlas:\"64 128\"\n baseline:\"9\"\n leading:\"1\"\n line:\"" +
         line + "\"\n origin:\"2\"\n widths:\"" + widths + "\"\n ink:\"" + ink + "\"\n kerning:\"" + kerning +
         "\"\n}\n";
}

std::vector<float> lefts(const std::vector<zml_item_t>& items) {
  std::vector<float> v;
  for (const zml_item_t& it : items) v.push_back(it.rect.x0);
  return v;
}

TEST_F(zml_test, a_glyph_draws_its_ink_from_its_bearing_and_the_pen_moves_by_advance_and_kerning) {
  // The first shift given for a pair holds.
  put("fonts/k.font", kerned_font("65 66 -2 66 66 1 65 66 5"));
  const zml_font_t* f = zml_find_font("k");
  ASSERT_NE(f, zml_builtin_font());
  EXPECT_EQ(f->kerning_of('A', 'B'), -2);
  EXPECT_EQ(f->kerning_of('B', 'A'), 0);
  float uv[4];
  ASSERT_TRUE(f->uv_of('A', uv));
  EXPECT_FLOAT_EQ(uv[0], 31.0f / 64);  // cell 33: column 3 of row 5, from column 1
  EXPECT_FLOAT_EQ(uv[2], 39.0f / 64);
  ASSERT_TRUE(f->uv_of('C', uv));
  EXPECT_FLOAT_EQ(uv[0], 50.0f / 64);  // cell 35: column 5 of row 5
  EXPECT_FLOAT_EQ(uv[1], 60.0f / 128);

  std::vector<zml_item_t> items = render("<font k>ABBC</font>");
  ASSERT_EQ(items.size(), 4u);
  // Pens 0, 6 - 2, 4 + 7 + 1, 12 + 7; each part drawn from pen + column - origin.
  EXPECT_EQ(lefts(items), (std::vector<float>{-1, 4, 12, 17}));
  EXPECT_FLOAT_EQ(items[0].rect.x1, 7);
  EXPECT_FLOAT_EQ(items[3].rect.x1, 27);
  // The cell's full height stands on the line's bottom.
  EXPECT_FLOAT_EQ(items[0].rect.y0, 100);
  EXPECT_FLOAT_EQ(items[0].rect.y1, 88);
  for (const zml_item_t& it : items) EXPECT_EQ(it.flags & ZML_ITEM_HIDDEN, 0u);

  // The line's width is the advances and shifts: right-aligned, C's part ends 1 short of the edge.
  items = render("<align hstyle=right><font k>ABBC</font></align>");
  ASSERT_EQ(items.size(), 4u);
  EXPECT_FLOAT_EQ(items[3].rect.x0, 200 - 27 + 17);
}

TEST_F(zml_test, kerning_joins_neighbours_of_one_font_on_one_line_only) {
  put("fonts/k.font", kerned_font("65 66 -2 32 66 4"));
  put("fonts/k2.font", kerned_font(""));
  struct {
    const char* text;
    std::vector<float> lefts;
  } cases[] = {
      {"<font k>A<color value=ff0000ff>B</color></font>", {-1, 4}},  // a colour keeps the pair
      {"<font k>A</font><font k2>B</font>", {-1, 6}},                // another font does not
      {"<font k>A<img src=/none.mat width=2 height=2>B</font>", {-1, 6, 8}},
      {"<font k>A<br>B</font>", {-1, 0}},
      {"<font k> B</font>", {0, 7}},  // the blank covers its advance
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(lefts(render(c.text)), c.lefts);
  }
}

TEST_F(zml_test, a_wrapped_word_keeps_its_kerning_and_starts_its_line_unshifted) {
  put("fonts/k.font", kerned_font("65 66 -2 32 65 4"));
  // "AB" then a blank (kerned against 'A' after it), "AB" again: the second word wraps.
  std::vector<zml_item_t> items = render("<font k>AB AB</font>", 20);
  ASSERT_EQ(items.size(), 5u);
  EXPECT_EQ(lefts(items), (std::vector<float>{-1, 4, 11, -1, 4}));
  EXPECT_FLOAT_EQ(items[3].rect.y0, 100 - 13);
}

TEST_F(zml_test, lines_are_spaced_by_the_line_box_and_cells_reach_past_it) {
  // A line box of 9 rows from row 2 of the 12-row cells: 2 rows above it, 1 below.
  put("fonts/k.font", kerned_font("", "9 2"));
  const zml_font_t* f = zml_find_font("k");
  EXPECT_EQ(f->height, 9);
  EXPECT_EQ(f->cell_y, -2);
  std::vector<zml_item_t> items = render("<font k>A<br>B </font>");
  ASSERT_EQ(items.size(), 3u);
  EXPECT_FLOAT_EQ(items[0].rect.y0, 102);
  EXPECT_FLOAT_EQ(items[0].rect.y1, 90);
  // The next line 9 + 1 rows down; the blank covers its line box.
  EXPECT_FLOAT_EQ(items[1].rect.y0, 92);
  EXPECT_FLOAT_EQ(items[2].rect.y0, 90);
  EXPECT_FLOAT_EQ(items[2].rect.y1, 81);
  // Nothing is hidden for reaching past the box's top.
  for (const zml_item_t& it : items) EXPECT_EQ(it.flags & ZML_ITEM_HIDDEN, 0u);
}

}  // namespace
