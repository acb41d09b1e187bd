/*
 * Lays out short markup texts in a box of known size and compares the items with rects, colours
 * and flags worked out by hand. Further tests cover the bounds of a whole text, boxes in reference
 * units, translated keys and malformed tags. Most go through the fixture's render, which sets the
 * bounds, lays out the text and copies the items; the others take these steps themselves, in the
 * same order, because the layout depends on the bounds set before it.
 */
#include <cstring>

#include "zml_fixture.h"

namespace {

// One item of a layout: the index, then what it must be.
struct expect_t {
  int index;
  int kind;  // a character, or ZML_KIND_NONE
  // In the order of ui_rect_t. y grows upwards, so y0 is the top edge and the larger of the two.
  float x0, x1, y0, y1;
  uint32_t color;
  uint32_t flags;
};

// count is the number of all items, hidden ones and blanks included, while items lists just those
// worth checking.
struct case_t {
  const char* name;
  const char* text;
  float box_w;
  int count;
  std::vector<expect_t> items;
};

// The same digits as in the markup: the attribute FF0000FF is stored as 0xFF0000FF, with no bytes
// swapped.
constexpr uint32_t white = 0xFFFFFFFFu, red = 0xFF0000FFu, green = 0xFF00FF00u;

// Some rows worked out. Centred "ab" is 12 wide and starts at (200 - 12) / 2 = 94. In a box of 30,
// "aaa bbb" would need 42, so it breaks at the blank, which stays as an item on the first line.
// "abcde" has no blank to break at, so in a box of 24 'e' runs over and is hidden, yet still
// counted. Line eight starts at 100 - 7 * 13 = 9 and ends at -2, below the box. Blanks at the end
// of a right-aligned line take no room, so 'd' reaches 200.
TEST_F(zml_test, tags_lay_out_into_lines_of_items) {
  // Box 200 x 100 px, top-left at (0, 100); glyphs 6 x 11, lines 13 apart.
  const case_t cases[] = {
      {"plain", "ab", 200, 2, {{0, 'a', 0, 6, 100, 89, white, 0}, {1, 'b', 6, 12, 100, 89, white, 0}}},
      {"colour",
       "<color value=FF0000FF>a</color>b",
       200,
       2,
       {{0, 'a', 0, 6, 100, 89, red, 0}, {1, 'b', 6, 12, 100, 89, white, 0}}},
      {"upper case", "<COLOR VALUE=FF00FF00>A</COLOR>", 200, 1, {{0, 'A', 0, 6, 100, 89, green, 0}}},
      {"break", "a<br>b", 200, 2, {{1, 'b', 0, 6, 87, 76, white, 0}}},
      {"newline", "a\nb", 200, 2, {{1, 'b', 0, 6, 87, 76, white, 0}}},
      {"return", "ab<ret>c", 200, 3, {{2, 'c', 0, 6, 100, 89, white, 0}}},
      {"centre", "<align hstyle=center>ab</align>", 200, 2, {{0, 'a', 94, 100, 100, 89, white, 0}}},
      {"right bottom", "<align hstyle=right vstyle=bottom>ab</align>", 200, 2, {{1, 'b', 194, 200, 11, 0, white, 0}}},
      {"vertical centre", "<align vstyle=center>a</align>", 200, 1, {{0, 'a', 0, 6, 55.5f, 44.5f, white, 0}}},
      {"offset",
       "<offset hshift=5 vshift=4>a</offset>b",
       200,
       2,
       {{0, 'a', 5, 11, 96, 85, white, 0}, {1, 'b', 6, 12, 100, 89, white, 0}}},
      {"image",
       "<img src=/none.mat width=20 height=30>a",
       200,
       2,
       {{0, ZML_KIND_NONE, 0, 20, 100, 70, white, ZML_ITEM_IMAGE}, {1, 'a', 20, 26, 81, 70, white, 0}}},
      {"image colour",
       "<img src=/none.mat width=4 height=4 color=FF00FF00>",
       200,
       1,
       {{0, ZML_KIND_NONE, 0, 4, 100, 96, green, ZML_ITEM_IMAGE}}},
      {"wrap at a space", "aaa bbb", 30, 7, {{3, ' ', 18, 24, 100, 89, white, 0}, {4, 'b', 0, 6, 87, 76, white, 0}}},
      {"overflow",
       "abcde",
       24,
       5,
       {{3, 'd', 18, 24, 100, 89, white, 0}, {4, 'e', 24, 30, 100, 89, white, ZML_ITEM_HIDDEN}}},
      {"below the box",
       "a<br>b<br>c<br>d<br>e<br>f<br>g<br>h",
       200,
       8,
       {{7, 'h', 0, 6, 9, -2, white, ZML_ITEM_HIDDEN}}},
      {"verbatim", "<VERBATIM><b></VERBATIM>", 200, 3, {{1, 'b', 6, 12, 100, 89, white, 0}}},
      {"log colour marker", "\\ra", 200, 1, {{0, 'a', 0, 6, 100, 89, red, 0}}},
      // A style change in mid-line places the rest of that line by it; the next line goes below both.
      {"right part of a line",
       "<offset hshift=6>ab<align hstyle=right>cd  </align><br>e",
       200,
       7,
       {{0, 'a', 6, 12, 100, 89, white, 0}, {3, 'd', 194, 200, 100, 89, white, 0}, {6, 'e', 6, 12, 87, 76, white, 0}}},
      {"same style goes on", "a<align hstyle=left>b</align>", 200, 2, {{1, 'b', 6, 12, 100, 89, white, 0}}},
  };
  for (const case_t& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<zml_item_t> items = render(c.text, c.box_w);
    // Must stop the test on a mismatch, because the indices below are used unchecked.
    ASSERT_EQ(static_cast<int>(items.size()), c.count);
    for (const expect_t& e : c.items) {
      const zml_item_t& it = items[static_cast<size_t>(e.index)];
      EXPECT_EQ(it.kind, e.kind) << e.index;
      EXPECT_FLOAT_EQ(it.rect.x0, e.x0) << e.index;
      EXPECT_FLOAT_EQ(it.rect.x1, e.x1) << e.index;
      EXPECT_FLOAT_EQ(it.rect.y0, e.y0) << e.index;
      EXPECT_FLOAT_EQ(it.rect.y1, e.y1) << e.index;
      EXPECT_EQ(it.color, e.color) << e.index;
      EXPECT_EQ(it.flags, e.flags) << e.index;
    }
  }
}

TEST_F(zml_test, colour_image_align_and_breaks_give_the_expected_bounds) {
  ui_rect_t box{0, 200, 100, 0};
  zml_set_bounds(800, 600, &box, false);
  const char* text =
      "<align hstyle=center><color value=FF0000FF>abcd</color><br>"
      "<img src=/none.mat width=40 height=20><br>xy</align>";
  ASSERT_TRUE(zml_render(text));
  zml_buffer_t b;
  ASSERT_TRUE(zml_buffer_get(&b, false));
  // Three lines: 24 px of glyphs, a 40 x 20 image, then 12 px of glyphs, each centred.
  ASSERT_EQ(b.count(), 7);
  EXPECT_EQ(b.item(0)->color, red);
  EXPECT_FLOAT_EQ(b.item(0)->rect.x0, 88);
  EXPECT_FLOAT_EQ(b.item(4)->rect.x0, 80);
  // One text line down, 100 - 13. The image line then takes its height of 20 plus the gap of 2,
  // which is the 22 used for the third line.
  EXPECT_FLOAT_EQ(b.item(4)->rect.y0, 87);
  EXPECT_FLOAT_EQ(b.item(5)->rect.x0, 94);
  EXPECT_FLOAT_EQ(b.item(5)->rect.y0, 100 - 13 - 22);
  ui_rect_t r;
  ASSERT_TRUE(b.get_bounds(&r));
  // The image is the widest line, (200 - 40) / 2 = 80 to 120, and sets both sides. The bottom is
  // that of the last glyphs, with no gap after them.
  EXPECT_FLOAT_EQ(r.x0, 80);
  EXPECT_FLOAT_EQ(r.x1, 120);
  EXPECT_FLOAT_EQ(r.y0, 100);
  EXPECT_FLOAT_EQ(r.y1, 100 - 13 - 22 - 11);
  // Measuring gives the same bounds and keeps the current result.
  ui_rect_t m;
  ASSERT_TRUE(zml_get_bounds(text, &m));
  EXPECT_FLOAT_EQ(m.x0, r.x0);
  EXPECT_FLOAT_EQ(m.y1, r.y1);
  zml_buffer_t again;
  ASSERT_TRUE(zml_buffer_get(&again, false));
  EXPECT_EQ(again.count(), 7);
}

TEST_F(zml_test, reference_scaled_boxes_give_reference_units) {
  // A window of twice the reference size: a 6-pixel glyph is 3 units wide.
  ui_rect_t box{100, 300, 500, 400};
  zml_set_bounds(1600, 1200, &box, true);
  zml_render("a");
  zml_buffer_t b;
  zml_buffer_get(&b, false);
  ASSERT_EQ(b.count(), 1);
  EXPECT_FLOAT_EQ(b.item(0)->rect.x0, 100);
  EXPECT_FLOAT_EQ(b.item(0)->rect.x1, 103);
  EXPECT_FLOAT_EQ(b.item(0)->rect.y0, 500);
  EXPECT_FLOAT_EQ(b.item(0)->rect.y1, 494.5f);
  EXPECT_FLOAT_EQ(b.scale_x(), 2);
}

// Knows a single key and answers null for others. The result is a literal, so the pointer stays
// valid after the call.
const char* translate(const char* key) {
  if (std::strcmp(key, "greet") == 0) return "Hi!";
  return nullptr;
}

TEST_F(zml_test, localisation_keys_are_translated_through_the_callback) {
  lcl_callback(translate);
  struct {
    const char* text;
    bool localized;
    const char* shown;
  } cases[] = {
      {"@@greet@@", true, "Hi!"},
      {"<color value=FF0000FF>@@greet@@</color>", true, "Hi!"},
      {"@@greet@@", false, "@@greet@@"},
      {"<VERBATIM>@@greet@@</VERBATIM>", true, "@@greet@@"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    // Holds for later renders too, so each row sets it, and the test puts it back to true at the
    // end.
    zml_localized(c.localized);
    std::string shown;
    // For a glyph, kind is the character code, so joining the kinds gives back the text as laid
    // out.
    for (const zml_item_t& it : render(c.text)) shown += static_cast<char>(it.kind);
    EXPECT_EQ(shown, c.shown);
  }
  zml_localized(true);
}

TEST_F(zml_test, a_malformed_tag_is_logged_once_and_the_rest_is_laid_out) {
  // Two kinds of recovery. A tag that is closed but wrong is dropped and the text after it laid
  // out. One that never closes, also where an open quote swallows the '>', has no end to skip to,
  // so its characters are laid out as text.
  struct {
    const char* text;
    const char* shown;  // the characters laid out
    const char* cause;
  } cases[] = {
      {"<color value=XYZ>ab", "ab", "not hexadecimal"},
      {"<colr value=FF>ab", "ab", "unknown tag"},
      {"a<color value=FF", "a<color value=FF", "does not end"},
      {"<img src=\"/x.mat>ab", "<img src=\"/x.mat>ab", "quoted value"},
      {"<br clear=all>ab", "ab", "takes no attributes"},
      {"<align hstyle=middle>ab</align>", "ab", "unknown alignment"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    log_capture_t log;
    std::string shown;
    for (const zml_item_t& it : render(c.text)) shown += static_cast<char>(it.kind);
    EXPECT_EQ(shown, c.shown);
    ASSERT_EQ(log.lines().size(), 1u);
    EXPECT_NE(log.lines()[0].find("[zml] malformed markup"), std::string::npos);
    EXPECT_NE(log.lines()[0].find(c.cause), std::string::npos) << log.lines()[0];
    EXPECT_NE(log.lines()[0].find(c.text), std::string::npos) << log.lines()[0];
    // A text drawn every frame is reported once.
    render(c.text);
    // The same text adds no second line, while the next row, with a text of its own, has to be
    // logged again.
    EXPECT_EQ(log.lines().size(), 1u);
  }
}

TEST_F(zml_test, a_less_than_sign_before_a_blank_is_text) {
  log_capture_t log;
  std::string shown;
  for (const zml_item_t& it : render("a < b")) shown += static_cast<char>(it.kind);
  EXPECT_EQ(shown, "a < b");
  // Taken as plain text from the start, so unlike an unclosed tag it leaves nothing in the log.
  EXPECT_TRUE(log.lines().empty());
}

}  // namespace
