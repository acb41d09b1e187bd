// The views that draw their own geometry: progress bar, gauge, double bar,
// arrow and colour picker, through the real user interface and the
// recording driver's draw lines.
#include <cmath>

#include "ui/ui_arrow.h"
#include "ui/ui_color_pick.h"
#include "ui/ui_double_bar.h"
#include "ui/ui_gauge.h"
#include "ui/ui_progress.h"
#include "ui_kit.h"

namespace {

// Draws views that build their own vertices in a scripted window and checks what reaches the
// recording driver. SetUp registers the view types and writes the materials, then notes how many
// prototypes and packets are live. The view tests open a window from script text, change a view by
// setters, fields or pointer input, run a frame and compare its draw lines with a literal or a
// golden list. The golden tests finish by removing the window and comparing the live counts with
// the noted ones, so those must be taken before a window exists.
class geometry_views_test : public ui_kit_test {
 protected:
  void SetUp() override {
    ui_kit_test::SetUp();
    // The types have to be registered before a window script names them. A failed registration
    // leaves SetUp at once, so the materials and counts below are then not set up.
    for (const entity_reg_t* r :
         {&ui_progress_record, &ui_gauge_record, &ui_double_bar_record, &ui_arrow_record, &ui_color_pick_record})
      ASSERT_TRUE(entity_register(r));
    material("materials/ui/white", 4, 4);
    material("materials/ui/progress", 16, 8);
    material("materials/ui/notebook/arrow", 16, 16);
    material("materials/ui/notebook/truck_full", 24, 12);
    // Taken after the base set-up and before a test opens its window, so whatever the kit itself
    // keeps on the device is part of the baseline.
    protos_before = gfx_rec_live_protos();
    packets_before = gfx_rec_live_packets();
  }
  // PATH.mat of the "ui" pass over a white w x h texture.
  void material(const std::string& path, int w, int h) {
    // The last path component: "materials/ui/notebook/arrow" gives "arrow". The image is named
    // relative to the .tobj beside it, while the .mat names the .tobj by its full path from the
    // root.
    const std::string name = path.substr(path.rfind('/') + 1);
    put(path + ".png", png_bytes(w, h, 0xFFFFFFFFu));
    put(path + ".tobj", "def texture {\n image:\"" + name + ".png\"\n}\n");
    put(path + ".mat", "def material {\n shader:\"ui\"\n texture:\"/" + path + ".tobj\"\n}\n");
  }
  // The window removed, nothing of its views is left on the device.
  void expect_removed_clean(c_item_t* w) {
    ui_wremove(w);
    // The counts are read two frames after the removal, which gives the release time to take
    // effect.
    frames(2);
    EXPECT_EQ(gfx_rec_live_protos(), protos_before);
    EXPECT_EQ(gfx_rec_live_packets(), packets_before);
  }
  // The draw lines of one frame after the change.
  std::string next_frame() {
    gfx_rec_trace_clear();
    frames(1);
    const std::vector<std::string> lines = draws_by_frame();
    // Keeps what follows the first colon of the last frame's line, including the leading blank,
    // which is why the expected strings begin with one. A frame without draws gives an empty
    // string.
    return lines.empty() ? "" : lines.back().substr(lines.back().find(':') + 1);
  }

  int protos_before = 0;
  int packets_before = 0;
};

TEST_F(geometry_views_test, a_progress_bar_shows_the_left_part_of_its_texture) {
  // A rect is written left, right, top, bottom, with y growing upwards: this bar covers x 100 to
  // 500 and y 280 to 300.
  c_item_t* w = window("bar", "def ui.comp.progress { id:1 rect:\"100 500 300 280\" }\n");
  ASSERT_TRUE(w);
  auto* bar = view<ui_progress_t>(w, 1);
  ASSERT_TRUE(bar);
  std::vector<std::string> lines;
  // The values 2 and -0.25 lie outside 0..1, so the golden list also fixes what an overfull and a
  // negative bar draw.
  for (float f : {0.0f, 0.25f, 1.0f, 2.0f, -0.25f}) {
    bar->set_value(f);
    lines.push_back(std::to_string(f) + ":" + next_frame());
    if (f == 0.25f) {
      // Pairs of u and v: two vertices on the left edge, then two on the right. At a value of 0.25
      // the right edge stands at u 0.25, so the texture is cut off there and not squeezed.
      const float want[8] = {0, 1, 0, 0, 0.25f, 1, 0.25f, 0};
      for (int i = 0; i < 8; ++i) EXPECT_FLOAT_EQ(bar->texcoords()[i], want[i]) << i;
    }
  }
  bar->visible = false;
  lines.push_back("hidden:" + next_frame());
  expect_golden("progress", lines);
  expect_removed_clean(w);
}

TEST_F(geometry_views_test, a_previewed_window_shows_sample_values) {
  c_item_t* w = window("preview",
                       "def ui.comp.progress { id:1 rect:\"100 500 300 280\" }\n"
                       "def ui.comp.double_bar { id:2 rect:\"100 300 260 240\" }\n");
  ASSERT_TRUE(w);
  ui_window_of(w)->preview = true;
  // The preview flag is set after the window was built, so each view is told that its rectangle
  // changed and works out its geometry again with the sample value.
  view(w, 1)->changed(UI_CHANGED_RECT);
  view(w, 2)->changed(UI_CHANGED_RECT);
  // The box gives left, bottom, right, top. The progress bar reaches 300, half of its 400 units;
  // the double bar reaches 240, which is 70 percent of its 200 units.
  EXPECT_EQ(next_frame(), " box 100 280 300 300 color ffffffff | box 100 240 240 260");
  EXPECT_EQ(view<ui_double_bar_t>(w, 2)->vertex_count(), 8u);
}

TEST_F(geometry_views_test, the_loading_bar_moves_through_the_clients_plug) {
  c_item_t* w = window("load", "def ui.comp.progress { id:110 rect:\"270 530 280 265\" }\n");
  ASSERT_TRUE(w);
  ui_window_t* win = ui_window_of(w);
  c_item_t* item = win->find_view(110)->get_item();
  ASSERT_TRUE(item);
  // What the loading screen calls (frame/client_frame.h is not the ui's to include).
  auto* bar = dynamic_cast<ui_progress_t*>(entity_of_item(item));
  ASSERT_TRUE(bar);
  bar->set_value(0.5f);
  // The bar spans x 270 to 530, so half of its 260 units ends at 400.
  EXPECT_EQ(next_frame(), " box 270 265 400 280 color ffffffff");
}

TEST_F(geometry_views_test, the_gauge_points_swings_and_jumps) {
  textured("needle", 8, 40);
  c_item_t* w = window("gauge",
                       "def ui.comp.gauge { id:1 rect:\"300 500 400 200\" material:\"/t/needle.mat\" xref_pos:4 "
                       "yref_pos:36 }\n"
                       "def ui.comp.gauge { id:2 rect:\"0 100 100 0\" }\n");
  ASSERT_TRUE(w);
  auto* g = view<ui_gauge_t>(w, 1);
  ASSERT_TRUE(g);
  g->set_value(50);
  // The default sweep starts at -90 degrees and 100 units cover 180 degrees, 1.8 degrees a unit:
  // 50 gives 0 and 100 gives 90.
  EXPECT_FLOAT_EQ(g->target_angle(), 0.0f);
  g->set_value(100);
  EXPECT_FLOAT_EQ(g->target_angle(), 90.0f);
  EXPECT_FLOAT_EQ(g->set_value(150), 100.0f);
  EXPECT_FLOAT_EQ(g->value, 100.0f);
  g->set_value(-5);
  EXPECT_FLOAT_EQ(g->value, 0.0f);
  // The setter returns the minimum it replaces, -90, while the field then holds 400 clamped to
  // 360. Below, -10 is clamped to 0.
  EXPECT_FLOAT_EQ(g->set_min(400), -90.0f);
  EXPECT_FLOAT_EQ(g->min, 360.0f);
  g->set_min(-10);
  EXPECT_FLOAT_EQ(g->min, 0.0f);
  g->set_min(-90);
  g->min = -90.0f;  // the setter holds angles in 0..360; the field keeps the default's sweep
  // The value is 0 here, so dividing it by the range would be 0/0. An empty range has to leave the
  // needle at its minimum angle.
  g->set_range(0);
  EXPECT_FLOAT_EQ(g->target_angle(), -90.0f);
  g->set_range(100);
  EXPECT_EQ(g->set_user_word(7), 7);

  // At 0.02 s a frame the swing from 0 to 90 degrees takes 30 frames (0.6 s).
  g->set_value_at_once(50);
  std::vector<std::string> lines = {"at once 50:" + next_frame()};
  EXPECT_FLOAT_EQ(g->current_angle(), 0.0f);
  g->set_value(100);
  int frames_to_90 = 0;
  // The bound of 100 frames ends the loop when the needle never arrives; the check on 30 then
  // fails and the test does not hang.
  while (g->current_angle() < 90.0f && frames_to_90 < 100) {
    lines.push_back("swing:" + next_frame());
    ++frames_to_90;
  }
  EXPECT_EQ(frames_to_90, 30);
  g->set_value_at_once(0);
  lines.push_back("at once 0:" + next_frame());
  EXPECT_FLOAT_EQ(g->current_angle(), -90.0f);
  expect_golden("gauge", lines);
  expect_removed_clean(w);
}

TEST_F(geometry_views_test, the_double_bar_draws_base_and_change) {
  c_item_t* w = window("dbar", "def ui.comp.double_bar { id:1 rect:\"100 300 220 200\" }\n");
  ASSERT_TRUE(w);
  auto* bar = view<ui_double_bar_t>(w, 1);
  ASSERT_TRUE(bar);
  // One bar setting and the geometry it must give. Four vertices mean the normal part alone, eight
  // add the second part; second_color is compared just when there are eight.
  struct case_t {
    float base, change;
    bool lower_is_better;
    uint32_t vertices;
    uint32_t second_color;
  };
  // A gain is green and a loss red, swapped when lower is better. A base of 1.5 leaves no room for
  // a second part, 0.9 with 0.3 still has the last tenth, and a change of 0.0005 is too small to
  // get a quad.
  const case_t cases[] = {
      {0.3f, 0.2f, false, 8, 0xFF20F020u}, {0.5f, -0.2f, false, 8, 0xFF2020F0u}, {0.5f, -0.2f, true, 8, 0xFF20F020u},
      {1.5f, 0.2f, false, 4, 0},           {0.9f, 0.3f, false, 8, 0xFF20F020u},  {0.5f, 0.0005f, false, 4, 0},
  };
  std::vector<std::string> lines;
  for (const case_t& c : cases) {
    bar->set_values(c.base, c.change, c.lower_is_better);
    EXPECT_EQ(bar->vertex_count(), c.vertices) << c.base << " " << c.change;
    for (int i = 0; i < 4; ++i) EXPECT_EQ(bar->colors()[i], 0xFFFFFFFFu);
    if (c.vertices == 8) {
      EXPECT_EQ(bar->colors()[4], c.second_color) << c.base << " " << c.change;
    }
    const std::string drawn = next_frame();
    // The parts as drawn, one quad each: the normal part first.
    const float* p = bar->positions();
    // Positions are x, y, z for each vertex and a quad lists its left pair first, so index 0 is
    // the left x and 6 the right x. The second quad starts at vertex 4, giving 12 and 18.
    std::string parts = "normal " + std::to_string(p[0]) + ".." + std::to_string(p[6]);
    if (c.vertices == 8) parts += ", second " + std::to_string(p[12]) + ".." + std::to_string(p[18]);
    lines.push_back(std::to_string(c.base) + " " + std::to_string(c.change) + (c.lower_is_better ? " lower" : "") +
                    ": " + parts + " |" + drawn);
  }
  expect_golden("double_bar", lines);
  expect_removed_clean(w);
}

TEST_F(geometry_views_test, the_arrow_runs_between_its_points) {
  c_item_t* w = window("arrow", "def ui.comp.arrow { id:1 rect:\"0 800 600 0\" }\n");
  ASSERT_TRUE(w);
  auto* a = view<ui_arrow_t>(w, 1);
  ASSERT_TRUE(a);
  std::vector<std::string> lines;
  a->set_arrow(100, 100, 300, 100, 2, 0xFF00FF00u, 0.0f);
  // A width of 2 counts to each side of the line, hence y 98 to 102. The shaft stops at x 268, 32
  // short of the end point.
  const float shaft[12] = {100, 98, 0, 100, 102, 0, 268, 98, 0, 268, 102, 0};
  lines.push_back("t 0:" + next_frame());
  for (int i = 0; i < 12; ++i) EXPECT_FLOAT_EQ(a->quad_positions(ui_arrow_t::SHAFT)[i], shaft[i]) << i;
  for (float t : {0.5f, 1.0f, -1.0f}) {
    a->set_arrow(100, 100, 300, 100, 2, 0xFF00FF00u, t);
    lines.push_back("t " + std::to_string(t) + ":" + next_frame());
  }
  // With both points equal there is no direction to normalise; the golden list holds what is drawn
  // then.
  a->set_arrow(150, 150, 150, 150, 2, 0xFF00FF00u, 0.5f);
  lines.push_back("start = end:" + next_frame());
  // An arrow with a real length is set again before hiding, so the hidden frame is decided by the
  // flag and not by the zero length above.
  a->set_arrow(100, 100, 300, 100, 2, 0xFF00FF00u, 0.5f);
  a->visible = false;
  lines.push_back("hidden:" + next_frame());
  expect_golden("arrow", lines);
  expect_removed_clean(w);
}

TEST_F(geometry_views_test, hsv_converts_both_ways) {
  // Hue runs over six sectors: yellow 1, green 2, blue 4, magenta 5. Pure red comes out as 6 and
  // grey as 0, so converting back has to turn a hue of 6 into red again.
  const struct {
    float rgb[3];
    float h, s, v;
  } cases[] = {
      {{1, 0, 0}, 6, 1, 1}, {{0, 1, 0}, 2, 1, 1}, {{0, 0, 1}, 4, 1, 1}, {{0.5f, 0.5f, 0.5f}, 0, 0, 0.5f},
      {{1, 1, 0}, 1, 1, 1}, {{1, 0, 1}, 5, 1, 1},
  };
  for (const auto& c : cases) {
    float h = 0, s = 0, v = 0;
    rgb_to_hsv(c.rgb, &h, &s, &v);
    EXPECT_FLOAT_EQ(h, c.h);
    EXPECT_FLOAT_EQ(s, c.s);
    EXPECT_FLOAT_EQ(v, c.v);
    float back[3];
    hsv_to_rgb(h, s, v, back);
    for (int i = 0; i < 3; ++i) EXPECT_NEAR(back[i], c.rgb[i], 1e-6f) << c.h;
  }
  float grey[3];
  hsv_to_rgb(-1, 1, 0.25f, grey);
  EXPECT_FLOAT_EQ(grey[0], 0.25f);
  const float red[3] = {1, 0, 0};
  // Red sits in the lowest byte and alpha, at full, in the highest.
  EXPECT_EQ(rgb_word(red), 0xFF0000FFu);
}

TEST_F(geometry_views_test, the_colour_picker_sets_reads_and_picks) {
  textured("hue_mark", 32, 8);
  textured("sv_mark", 8, 8);
  c_item_t* w = window("pick",
                       "def ui.comp.color.pick { id:1 rect:\"100 300 300 200\" hue_cursor:\"/t/hue_mark.mat\" "
                       "sv_cursor:\"/t/sv_mark.mat\" }\n");
  ASSERT_TRUE(w);
  auto* p = view<ui_color_pick_t>(w, 1);
  ASSERT_TRUE(p);
  std::vector<std::string> lines;
  p->set_color(0xFF0000FFu);
  EXPECT_FLOAT_EQ(p->hue(), 6.0f);
  EXPECT_FLOAT_EQ(p->saturation(), 1.0f);
  EXPECT_FLOAT_EQ(p->value(), 1.0f);
  EXPECT_EQ(p->get_color(), 0xFF0000FFu);
  // Setting the colour from code does not raise the flag; a pick with the pointer does.
  EXPECT_FALSE(p->color_changed);
  lines.push_back("red:" + next_frame());
  // The bar's 762 indices and the square's 5,766 are 254 and 1,922 triangles.
  for (const std::string& l : draws())
    if (l.rfind("draw", 0) == 0) lines.push_back("  " + l);
  p->set_color(0xFF808080u);
  EXPECT_FLOAT_EQ(p->hue(), 0.0f);
  EXPECT_FLOAT_EQ(p->saturation(), 0.0f);
  lines.push_back("grey:" + next_frame());

  // A press and a drag in the square pick; the pointer's y runs down from the top.
  gfx_rec_trace_clear();
  // The window is 600 high, so pointer y 320 is y 280 in the view. The square is 64 wide from x
  // 100, giving a saturation of 50/64, and (280 - 200) / 100 gives a value of 0.8. The drag
  // overrides the press at x 132.
  input({"cursor 132 350", "down mouse1", "cursor 150 320", "up mouse1", ""});
  EXPECT_TRUE(p->color_changed);
  EXPECT_FLOAT_EQ(p->saturation(), 50.0f / 64.0f);
  EXPECT_NEAR(p->value(), 0.8f, 1e-5f);
  lines.push_back("picked:" + next_frame());

  // With two buttons held a move does not pick: only the press at x 120 did.
  input({"cursor 120 350", "down mouse1", "down mouse2", "cursor 160 330", "up mouse2", "up mouse1", ""});
  EXPECT_FLOAT_EQ(p->saturation(), 20.0f / 64.0f);

  // A pick in the bar turns the hue and recolours the square.
  input({"cursor 290 350", "down mouse1", "up mouse1", ""});
  // Pointer y 350 is y 250, the middle of the view's height, and half of the hue range of 6 is 3.
  EXPECT_NEAR(p->hue(), 3.0f, 1e-5f);
  expect_golden("color_pick", lines);
  expect_removed_clean(w);
}

TEST_F(geometry_views_test, a_picker_without_cursors_draws_its_two_meshes) {
  c_item_t* w = window("pick", "def ui.comp.color.pick { id:1 rect:\"100 120 300 200\" }\n");
  ASSERT_TRUE(w);
  auto* p = view<ui_color_pick_t>(w, 1);
  // Narrower than hue_width: the bar and the square cover the whole view.
  EXPECT_FLOAT_EQ(p->bar_rect().x0, 100.0f);
  EXPECT_FLOAT_EQ(p->square_rect().x1, 120.0f);
  EXPECT_EQ(next_frame(), " box 100 200 120 300 | box 100 200 120 300");
}

TEST_F(geometry_views_test, a_pick_in_a_flat_picker_changes_nothing) {
  // Top and bottom are both 300, so the clicks land on the view's only line, one in the square and
  // one in the bar. Dividing by the height would be 0/0, so the hue must keep its earlier 3.
  c_item_t* w = window("pick", "def ui.comp.color.pick { id:1 rect:\"100 300 300 300\" }\n");
  ASSERT_TRUE(w);
  auto* p = view<ui_color_pick_t>(w, 1);
  input({"cursor 120 300", "down mouse1", "up mouse1", "cursor 290 300", "down mouse1", "up mouse1", ""});
  EXPECT_FALSE(p->color_changed);
  EXPECT_FLOAT_EQ(p->hue(), 3.0f);
  EXPECT_TRUE(std::isfinite(p->saturation()) && std::isfinite(p->value()));
}

TEST_F(geometry_views_test, a_material_that_does_not_load_draws_nothing) {
  c_item_t* w = window("none",
                       "def ui.comp.gauge { id:1 rect:\"0 100 100 0\" material:\"/t/missing.mat\" }\n"
                       "def ui.comp.gauge { id:2 rect:\"0 100 100 0\" }\n");
  ASSERT_TRUE(w);
  EXPECT_EQ(next_frame(), "");
  // A material named later is taken at the next frame.
  textured("needle", 8, 40);
  ui_view_t* g = view(w, 2);
  ASSERT_TRUE(evalue_set(g->get_evalue_root(), g, "material", "/t/needle.mat"));
  frames(1);
  EXPECT_NE(next_frame().find(" box "), std::string::npos);
}

TEST_F(geometry_views_test, a_pick_in_a_square_without_width_changes_nothing) {
  // The square shrinks to the line x 100, where the click lands exactly. Its saturation would be 0
  // divided by 0.
  c_item_t* w = window("pick", "def ui.comp.color.pick { id:1 rect:\"100 300 300 200\" sv_width:0 }\n");
  ASSERT_TRUE(w);
  auto* p = view<ui_color_pick_t>(w, 1);
  input({"cursor 100 350", "down mouse1", "up mouse1", ""});
  EXPECT_FALSE(p->color_changed);
  EXPECT_FLOAT_EQ(p->saturation(), 0.0f);
}

}  // namespace
