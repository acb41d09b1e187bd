/*
 * Follows a laid-out markup result to what gets drawn: items are copied into a buffer of limited
 * bytes, read from a movable position, and grouped by material into protos on a render queue,
 * whose vertex and index streams are then inspected. Font files are covered as well, since their
 * metrics decide the rects and texture coordinates of the items. Rendering has to come before
 * zml_buffer_get, which copies the current result.
 */
#include "vx/render.h"
#include "vx/shd.h"
#include "zml_fixture.h"

namespace {

constexpr uint32_t white = 0xFFFFFFFFu;

TEST_F(zml_test, a_buffer_refuses_what_does_not_fit_its_bytes) {
  // Room for exactly two items, so the third quad and the three glyphs of "abc" are both too much.
  zml_buffer_t small(2 * ZML_ITEM_BYTES);
  const ui_rect_t r{0, 1, 1, 0};
  EXPECT_TRUE(small.insert_quad(r, nullptr, white));
  EXPECT_TRUE(small.insert_quad(r, nullptr, white));
  EXPECT_FALSE(small.insert_quad(r, nullptr, white));
  render("abc");
  // A result that does not fit leaves the buffer as it was.
  EXPECT_FALSE(zml_buffer_get(&small, false));
  EXPECT_FALSE(zml_buffer_get(&small, true));
  EXPECT_EQ(small.count(), 2);
  // Still the first quad: an image item, not the glyph 'a'.
  EXPECT_EQ(small.item(0)->flags, ZML_ITEM_IMAGE);
  zml_buffer_t big;
  EXPECT_TRUE(zml_buffer_get(&big, false));
  // With true the result goes behind what the buffer already holds: 3 and 3 make 6.
  EXPECT_TRUE(zml_buffer_get(&big, true));
  EXPECT_EQ(big.count(), 6);
}

TEST_F(zml_test, offset_moves_the_items_from_the_read_position_on) {
  render("abc");
  zml_buffer_t b;
  zml_buffer_get(&b, false);
  b.set_position(1);
  // Item 0 lies before the position and stays at 0. Item 1 goes from 6 to 16, and the top of item
  // 2 from 100 to 95.
  b.offset(10, -5);
  EXPECT_FLOAT_EQ(b.item(0)->rect.x0, 0);
  EXPECT_FLOAT_EQ(b.item(1)->rect.x0, 16);
  EXPECT_FLOAT_EQ(b.item(2)->rect.y0, 95);
  // next() walks from the same position, so it must go back to 0 for the whole text to be seen.
  b.set_position(0);
  std::string walked;
  while (zml_item_t* it = b.next()) walked += static_cast<char>(it->kind);
  EXPECT_EQ(walked, "abc");
}

TEST_F(zml_test, a_font_file_gives_the_metrics_and_cells) {
  put("fonts/big.font",
      "def font {\n material:\"font.mat\"\n first:\"32\"\n count:\"3\"\n columns:\"3\"\n cell:\"8 10\"\n"
      " atlas:\"32 16\"\n baseline:\"8\"\n leading:\"1\"\n scale:\"2\"\n widths:\"4 5 8\"\n}\n");
  const zml_font_t* f = zml_find_font("big");
  ASSERT_NE(f, zml_builtin_font());
  // Metrics come out multiplied by the scale of 2: cell height 10 gives 20, leading 1 gives 2, and
  // the width 5 of '!' gives 10.
  EXPECT_EQ(f->height, 20);
  EXPECT_EQ(f->leading, 2);
  EXPECT_EQ(f->width_of('!'), 10);
  float uv[4];
  ASSERT_TRUE(f->uv_of('!', uv));
  // '!' is the second cell, so it starts at texel 8 of 32. Its right edge is 8 + 5 = 13, from its
  // own width and not the cell's 8. Texture coordinates ignore the scale.
  EXPECT_FLOAT_EQ(uv[0], 0.25f);
  EXPECT_FLOAT_EQ(uv[2], 13.0f / 32);
  EXPECT_FLOAT_EQ(uv[3], 10.0f / 16);
  // An untranslated font key names its font too.
  std::vector<zml_item_t> items = render("<font @@__fnt_big@@>!\"</font>a");
  ASSERT_EQ(items.size(), 3u);
  EXPECT_FLOAT_EQ(items[0].rect.x1, 10);
  EXPECT_FLOAT_EQ(items[0].rect.y1, 80);
  EXPECT_FLOAT_EQ(items[1].rect.x1, 26);
  // The default font's glyph sits on the line's bottom.
  EXPECT_FLOAT_EQ(items[2].rect.x0, 26);
  // The line is 20 high and ends at 80, and the built-in glyph is 11 high: 80 + 11 = 91.
  EXPECT_FLOAT_EQ(items[2].rect.y0, 91);
}

TEST_F(zml_test, a_bad_font_file_is_logged_and_the_built_in_font_stands_in) {
  // Each body breaks one rule. In "small" four columns of 8 need 32 texels of an atlas 16 wide; in
  // "inkout" the second pair ends at 4 + 5 = 9 in a cell of 8; in "line" 7 rows from row 2 end at
  // 9 of 8; "inkshort" and "kernpair" stop in the middle of a group.
  struct {
    const char* file;
    const char* body;
    const char* cause;
  } cases[] = {
      {"nocell", "first:\"32\" count:\"3\" columns:\"3\" atlas:\"32 16\"", "cell"},
      {"wide", "first:\"32\" count:\"2\" columns:\"2\" cell:\"8 8\" atlas:\"16 8\" widths:\"1 2 3\"", "more values"},
      {"range", "first:\"200\" count:\"100\" columns:\"10\" cell:\"8 8\" atlas:\"80 80\"", "first and count"},
      {"small", "first:\"32\" count:\"4\" columns:\"4\" cell:\"8 8\" atlas:\"16 8\"", "atlas"},
      {"escape", "first:\"32\" count:\"1\" columns:\"1\" cell:\"8 8\" atlas:\"8 8\" material:\"../x.mat\"", "material"},
      {"inkout", "first:\"32\" count:\"2\" columns:\"2\" cell:\"8 8\" atlas:\"16 8\" ink:\"0 8 4 5\"", "ink"},
      {"inkshort", "first:\"32\" count:\"2\" columns:\"2\" cell:\"8 8\" atlas:\"16 8\" ink:\"0 8 4\"", "ink"},
      {"advance", "first:\"32\" count:\"1\" columns:\"1\" cell:\"256 8\" atlas:\"256 8\" widths:\"256\"", "widths"},
      {"line", "first:\"32\" count:\"1\" columns:\"1\" cell:\"8 8\" atlas:\"8 8\" line:\"7 2\"", "line"},
      {"origin", "first:\"32\" count:\"1\" columns:\"1\" cell:\"8 8\" atlas:\"8 8\" origin:\"9\"", "origin"},
      {"kernpair", "first:\"32\" count:\"1\" columns:\"1\" cell:\"8 8\" atlas:\"8 8\" kerning:\"65 66\"", "kerning"},
      {"kernchar", "first:\"32\" count:\"1\" columns:\"1\" cell:\"8 8\" atlas:\"8 8\" kerning:\"65 -1 2\"", "kerning"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    put(std::string("fonts/") + c.file + ".font", std::string("def font {\n") + c.body + "\n}\n");
    log_capture_t log;
    std::vector<zml_item_t> items = render((std::string("<font ") + c.file + ">a").c_str());
    ASSERT_EQ(items.size(), 1u);
    // 6 pixels is the built-in glyph's width, so the text is still drawn.
    EXPECT_FLOAT_EQ(items[0].rect.x1, 6);
    ASSERT_FALSE(log.lines().empty());
    EXPECT_NE(log.lines()[0].find(std::string("/fonts/") + c.file + ".font"), std::string::npos) << log.lines()[0];
    EXPECT_NE(log.lines()[0].find(c.cause), std::string::npos) << log.lines()[0];
  }
}

TEST_F(zml_test, a_bin_buffer_draws_one_proto_per_run_of_a_material) {
  put("a.mat", "def material {\n}\n");
  put("b.mat", "def material {\n}\n");
  render(
      "<img src=/a.mat width=10 height=10><img src=/a.mat width=10 height=10><img src=/b.mat width=5 height=5>"
      "<img src=/a.mat width=900 height=5>");
  zml_buffer_t b;
  zml_buffer_get(&b, false);
  ASSERT_EQ(b.count(), 4);
  zml_bin_buffer_t bin;
  ASSERT_TRUE(bin.precache(&b, 0, 0));
  // The last image lies outside the box and is left out.
  EXPECT_EQ(bin.quad_count(), 3);
  // The runs are a, a and then b. Were the hidden image kept, it would open a third batch, because
  // a run ends where the material changes even if that material came earlier.
  EXPECT_EQ(bin.batch_count(), 2);
  r_queue_t* q = gfx_queue_alloc();
  gfx_cache_push();
  bin.draw(q, 1, 2);
  ASSERT_EQ(q->get_count(), 2u);
  EXPECT_EQ(q->get(0)->material, b.item(0)->material);
  vertex_stream_t vs{};
  ASSERT_TRUE(shd_build_vertex_stream(&vs, q->get(0), 1u << GFX_FIBRE_POSITION, 0));
  EXPECT_EQ(vs.vertex_count, 8u);
  const auto* p = static_cast<const float*>(vs.fibres[GFX_FIBRE_POSITION].data);
  // Corners clockwise from the top left, moved by (1, 2) pixels.
  EXPECT_FLOAT_EQ(p[0], 1);
  EXPECT_FLOAT_EQ(p[1], 102);
  // Three floats a position, so index 6 is the third corner, bottom right: 10 + 1 and 90 + 2.
  EXPECT_FLOAT_EQ(p[6], 11);
  EXPECT_FLOAT_EQ(p[7], 92);
  // Two triangles a quad, over its four corners.
  index_stream_t is{};
  ASSERT_TRUE(shd_build_index_stream(&is, q->get(0)));
  ASSERT_EQ(is.index_count, 12u);
  EXPECT_EQ(std::vector<uint16_t>(is.data, is.data + 12),
            (std::vector<uint16_t>{0, 1, 2, 0, 2, 3, 4, 5, 6, 4, 6, 7}));
  gfx_queue_flush(q);
  // A markup buffer flushes the same way, from its read position on, in its units.
  b.set_position(2);
  b.flush(q, 3, 0);
  ASSERT_EQ(q->get_count(), 1u);
  ASSERT_TRUE(shd_build_vertex_stream(&vs, q->get(0), 1u << GFX_FIBRE_POSITION, 0));
  EXPECT_EQ(vs.vertex_count, 4u);
  // Items 2 and 3 remain from this position, and the hidden one is skipped. The image of b.mat
  // starts at 10 + 10 = 20, moved by 3.
  EXPECT_FLOAT_EQ(static_cast<const float*>(vs.fibres[GFX_FIBRE_POSITION].data)[0], 23);
  gfx_queue_flush(q);
  gfx_cache_pop();
  gfx_queue_free(q);
}

}  // namespace
