// The frame view: the pieces of its box from the sizes of its textures, and
// the common frame's template over it.
#include <cmath>
#include <cstring>
#include <map>

#include "base/class_record.h"
#include "ui/ui_common.h"
#include "ui/ui_frame.h"
#include "ui_kit.h"
#include "vx/item.h"

namespace {

// Registers the plain frame under a test name, so its pieces can be tested without a template.
const entity_reg_t test_frame_record = class_record<ui_frame_t>("test.frame", 0);

struct box_t {
  float w, h, x, y;  // size, and the left-top corner from the frame's
};

class frame_test : public ui_kit_test {
 protected:
  void SetUp() override {
    ui_kit_test::SetUp();
    ASSERT_TRUE(entity_register(&test_frame_record));
    // A corner piece takes half its texture each way, so this one gives corners of 8 x 8; the
    // sizes and insets expected below follow from it.
    textured("corner", 16, 16);
    textured("hline", 8, 16);
    textured("vline", 16, 8);
    textured("inside", 8, 8);
  }
  static std::string frame_view(int id, const char* rect, const std::string& extra) {
    return std::string(" def test.frame { id:") + std::to_string(id) + " rect:\"" + rect + "\" " + extra + " }\n";
  }
  static std::string all_pieces() {
    return "corner:\"/t/corner.mat\" hline:\"/t/hline.mat\" vline:\"/t/vline.mat\" inside:\"/t/inside.mat\"";
  }
  // The boxes of the frame's markup by material name (the file's base name).
  static std::multimap<std::string, box_t> boxes(const ui_frame_t* f) {
    // A multimap, because one material usually makes several pieces: a single corner texture gives
    // four boxes under one name.
    std::multimap<std::string, box_t> out;
    const zml_buffer_t& b = f->markup();
    for (int i = 0; i < b.count(); ++i) {
      const zml_item_t* it = b.item(i);
      std::string name = it->material && it->material->name ? it->material->name : "";
      // "/t/corner.mat" becomes "corner.mat" here and "corner" on the next line. Without a slash
      // rfind gives npos, and npos + 1 is 0, which keeps the whole name.
      name = name.substr(name.rfind('/') + 1);
      name = name.substr(0, name.find('.'));
      // Works with either order of edges, so a piece whose rectangle is flipped still gives a
      // positive size and its true left-top corner.
      const float w = std::fabs(it->rect.x1 - it->rect.x0), h = std::fabs(it->rect.y0 - it->rect.y1);
      // Units grow upwards, while the result is measured down from the frame's top: a bottom
      // corner 8 high in a frame of 200 has y = 192.
      out.emplace(name, box_t{w, h, std::fmin(it->rect.x0, it->rect.x1) - f->rect.x0,
                              f->rect.y0 - std::fmax(it->rect.y0, it->rect.y1)});
    }
    return out;
  }
};

TEST_F(frame_test, fields_and_defaults) {
  c_item_t* w = window("f", frame_view(1, "100 300 400 200", ""));
  auto* f = view<ui_frame_t>(w, 1);
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(f->tab, -1);
  EXPECT_EQ(f->color, 0xFFFFFFFFu);
  EXPECT_TRUE(f->inside_inset);
  EXPECT_FALSE(f->inside_tile);
  EXPECT_TRUE(f->tile);
  // Cached drawing must show in both places, the drawing mode and the entity flag.
  EXPECT_EQ(f->drawing, UI_DRAW_CACHED);
  EXPECT_TRUE(f->flags & ENT_F_CACHED);
  EXPECT_TRUE(ui_view_t::is_unset(f->area));
}

TEST_F(frame_test, an_empty_frame_hands_nothing_to_its_layer) {
  c_item_t* w = window("f", frame_view(1, "100 300 400 200", "layer:2"));
  frames(2);
  auto* f = view<ui_frame_t>(w, 1);
  EXPECT_FALSE(f->has_content());
  EXPECT_TRUE(f->markup().empty());
  // The layer still has its entry although the frame gives it nothing: the entry's buffer is
  // empty, and the line of the last frame ends straight after its number.
  ui_layer_cache_t* e = ui_window_of(w)->find_layer_cache(2, false);
  ASSERT_NE(e, nullptr);
  EXPECT_TRUE(e->buffer.empty());
  EXPECT_EQ(draws_by_frame().back(), "frame 2:");
}

TEST_F(frame_test, borders_need_room_beyond_the_corners_which_always_draw) {
  struct row_t {
    const char* rect;
    // Corners are 8 x 8, so a side of 16 is used up by two of them. The horizontal borders need
    // more than 16 of width, the vertical ones more than 16 of height, and the inside needs both;
    // at 17 wide, one unit of room is enough.
    int corners, hlines, vlines, insides;
  } rows[] = {
      {"100 300 400 200", 4, 2, 2, 1},  // 200 x 200
      {"100 116 400 200", 4, 0, 2, 0},  // 16 wide: two corner widths, two insets
      {"100 117 400 200", 4, 2, 2, 1},
      {"100 300 216 200", 4, 2, 0, 0},  // 16 high
      {"100 116 216 200", 4, 0, 0, 0},
  };
  for (const row_t& r : rows) {
    c_item_t* w = window("f", frame_view(1, r.rect, all_pieces()));
    frames(1);
    const auto b = boxes(view<ui_frame_t>(w, 1));
    EXPECT_EQ(static_cast<int>(b.count("corner")), r.corners) << r.rect;
    EXPECT_EQ(static_cast<int>(b.count("hline")), r.hlines) << r.rect;
    EXPECT_EQ(static_cast<int>(b.count("vline")), r.vlines) << r.rect;
    EXPECT_EQ(static_cast<int>(b.count("inside")), r.insides) << r.rect;
    ui_wremove(w);
    frames(1);
  }
}

TEST_F(frame_test, an_odd_corner_texture_gives_integer_half_corners) {
  // Both sides are odd, so halving has to round down: 33 gives 16 and 17 gives 8. Fractions would
  // put the pieces off whole units.
  textured("odd", 33, 17);
  c_item_t* w = window("f", frame_view(1, "100 300 400 200", "corner:\"/t/odd.mat\""));
  frames(1);
  auto* f = view<ui_frame_t>(w, 1);
  EXPECT_TRUE(f->corner_piece().present);
  EXPECT_EQ(f->corner_piece().width, 16);
  EXPECT_EQ(f->corner_piece().height, 8);
  std::vector<std::string> lines;
  // Boxes under one name keep the order in which they were added, so the expected list also fixes
  // the order of the corners: left top, left bottom, right top, right bottom. The right column
  // starts at 200 - 16 = 184 and the bottom row at 200 - 8 = 192.
  for (const auto& [name, b] : boxes(f))
    lines.push_back(name + " " + std::to_string(static_cast<int>(b.w)) + "x" + std::to_string(static_cast<int>(b.h)) +
                    " at " + std::to_string(static_cast<int>(b.x)) + "," + std::to_string(static_cast<int>(b.y)));
  EXPECT_EQ(lines, (std::vector<std::string>{"odd 16x8 at 0,0", "odd 16x8 at 0,192", "odd 16x8 at 184,0",
                                             "odd 16x8 at 184,192"}));
}

TEST_F(frame_test, the_inside_starts_inside_the_borders_unless_inset_is_off) {
  for (bool inset : {true, false}) {
    c_item_t* w = window("f", frame_view(1, "100 300 400 200",
                                         all_pieces() + " inside_inset:\"" + (inset ? "true" : "false") + "\""));
    frames(1);
    const auto b = boxes(view<ui_frame_t>(w, 1));
    ASSERT_EQ(b.count("inside"), 1u);
    const box_t in = b.find("inside")->second;
    // The inset equals the 8 units of the borders on every side, leaving 200 - 16 = 184 each way;
    // with it off, the inside fills the whole frame.
    const float at = inset ? 8 : 0;
    EXPECT_FLOAT_EQ(in.x, at) << inset;
    EXPECT_FLOAT_EQ(in.y, at) << inset;
    EXPECT_FLOAT_EQ(in.w, 200 - 2 * at) << inset;
    EXPECT_FLOAT_EQ(in.h, 200 - 2 * at) << inset;
    ui_wremove(w);
    frames(1);
  }
}

TEST_F(frame_test, a_built_frame_moves_its_markup_and_a_pending_rebuild_goes_through_the_base) {
  c_item_t* w = window("f", frame_view(1, "100 300 400 200", all_pieces()));
  frames(1);
  auto* f = view<ui_frame_t>(w, 1);
  // Kept as a number, since the markup it is read from is about to move.
  const float corner_x = f->markup().item(0)->rect.x0;
  const uint64_t renders = vx_zml_render_count();
  // Moves the finished markup along with the rectangle, which costs no rendering.
  f->offset(50, -100, UI_OFFSET_MARKUP | UI_OFFSET_AREA);
  frames(1);
  EXPECT_EQ(vx_zml_render_count(), renders) << "moved, not rendered";
  EXPECT_FLOAT_EQ(f->rect.x0, 150);
  EXPECT_FLOAT_EQ(f->markup().item(0)->rect.x0, corner_x + 50);
  // From here the built markup is out of date, so the next offset cannot simply shift it; it has
  // to be rendered again from the fields.
  f->notify(UI_NOTIFY_REBUILD);
  f->offset(10, 0, UI_OFFSET_MARKUP);
  frames(1);
  EXPECT_GT(vx_zml_render_count(), renders) << "a rebuild was pending: rendered from the fields";
  // 50 from the first move and 10 from the second, each counted once: a rendering at the new place
  // followed by a shift would give 70.
  EXPECT_FLOAT_EQ(f->markup().item(0)->rect.x0, corner_x + 60);
}

TEST_F(frame_test, a_field_edit_renders_again_and_looks_the_materials_up) {
  c_item_t* w = window("f", frame_view(1, "100 300 400 200", "corner:\"/t/corner.mat\""));
  frames(1);
  auto* f = view<ui_frame_t>(w, 1);
  EXPECT_EQ(f->corner_piece().width, 8);
  // Made only after the frame was built with its first material, so the new sizes must come from a
  // fresh lookup: 40 x 12 halves to 20 x 6.
  textured("wide", 40, 12);
  ASSERT_TRUE(f->set_field("corner", "/t/wide.mat"));
  frames(1);
  EXPECT_EQ(f->corner_piece().width, 20);
  EXPECT_EQ(f->corner_piece().height, 6);
  EXPECT_EQ(boxes(f).count("wide"), 4u);
}

// The common frame: a template's colour and pieces, the built-in look without one.
TEST_F(frame_test, a_common_frame_takes_its_template_colour_and_pieces) {
  // The colour is written in decimal: 255 is 0x000000FF. The template leaves out hline and height,
  // which shows the default for a missing piece and the script's value for a missing size.
  put("defs/ui/frm.def", "def template {\n name:\"red\"\n color:\"255\"\n corner:\"/t/corner.mat\"\n"
                         " inside:\"/t/inside.mat\"\n width:\"120\"\n}\n");
  // Gives the default material a texture of known size, 8 x 8, so the corner of the built-in look
  // can be expected to be 4 wide.
  textured("uidefault", 8, 8);
  put("materials/2d/uidefault.mat", "def material {\n shader:\"ui\"\n texture:\"/t/uidefault.tobj\"\n}\n");
  // Look "5" has no template in the file, so the second frame shows the built-in look in full.
  c_item_t* w = window("f", " def ui.comp.common.frame { id:1 look:\"red\" rect:\"100 300 400 200\" value:\"v\" }\n"
                            " def ui.comp.common.frame { id:2 look:\"5\" rect:\"100 300 400 200\" }\n");
  frames(1);
  auto* red = view<ui_common_frame_t>(w, 1);
  EXPECT_EQ(red->color, 0x000000FFu);
  EXPECT_STREQ(red->corner, "/t/corner.mat");
  EXPECT_TRUE(red->corner_piece().present);
  EXPECT_TRUE(red->inside_piece().present);
  EXPECT_STREQ(red->hline, "/materials/2d/uidefault.mat") << "no key: the built-in default";
  EXPECT_TRUE(red->hline_piece().present);
  // The left edge stays at 100 and the template's width of 120 replaces the script's 200.
  EXPECT_FLOAT_EQ(red->rect.x1, 220) << "width from the template";
  EXPECT_EQ(red->size_flags, UI_SIZE_NO_HEIGHT);
  // The colour has to reach every piece, those from the default material included.
  for (int i = 0; i < red->markup().count(); ++i) EXPECT_EQ(red->markup().item(i)->color, 0x000000FFu);
  auto* plain = view<ui_common_frame_t>(w, 2);
  EXPECT_EQ(plain->color, 0xFFFFFFFFu);
  EXPECT_STREQ(plain->corner, "/materials/2d/uidefault.mat");
  EXPECT_FALSE(plain->tile);
  EXPECT_TRUE(plain->inside_inset);
  EXPECT_EQ(plain->corner_piece().width, 4);
  // All pieces of the built-in look share one material name, so a total of 8 also shows that no
  // inside is drawn with it.
  EXPECT_EQ(boxes(plain).count("uidefault"), 8u) << "corners and the four borders";
}

}  // namespace
