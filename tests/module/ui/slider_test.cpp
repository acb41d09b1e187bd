// The slider: its value from the knob's place, keys, drags with their
// actions, track presses that step towards the pointer, and the common
// slider's markups by its shape.
#include "base/class_record.h"
#include "ui/ui_common.h"
#include "ui/ui_slider.h"
#include "ui_kit.h"

namespace {

// Gives the bare slider class a script name, so it can be tested without the looks of the common
// slider.
const entity_reg_t plain_slider_record = class_record<ui_slider_t>("test.slider", 0);

class slider_test : public ui_kit_test {
 protected:
  void SetUp() override {
    ui_kit_test::SetUp();
    ASSERT_TRUE(entity_register(&plain_slider_record));
    ASSERT_TRUE(entity_register(&ui_common_slider_record));
  }
  // A slider of a 20 x 20 red knob (green focused, blue dragged) on a grey
  // track filling the rectangle (x0 x1 top bottom).
  c_item_t* slider(const std::string& rect, const std::string& extra = "", bool with_track = true) {
    const std::string track = with_track ? " n_background:\"" + quad("ff808080", w_of(rect), h_of(rect)) + "\"" : "";
    return window("s", " def test.slider { id:1 rect:\"" + rect + "\" n_zml:\"" + quad("ff0000ff", 20, 20) +
                           "\" s_zml:\"" + quad("ff00ff00", 20, 20) + "\" p_zml:\"" + quad("ffff0000", 20, 20) +
                           "\" d_zml:\"" + quad("ff404040", 20, 20) + "\"" + track + extra + " }\n");
  }
  static int w_of(const std::string& r) {
    float x0, x1, y0, y1;
    sscanf(r.c_str(), "%f %f %f %f", &x0, &x1, &y0, &y1);
    return static_cast<int>(x1 - x0);
  }
  // y grows upwards and the top comes before the bottom, so "100 300 500 480" is 500 - 480 = 20
  // high.
  static int h_of(const std::string& r) {
    float x0, x1, y0, y1;
    sscanf(r.c_str(), "%f %f %f %f", &x0, &x1, &y0, &y1);
    return static_cast<int>(y0 - y1);
  }
  static std::vector<std::string> values() { return actions(UI_ACT_PRESS); }
};

TEST_F(slider_test, the_value_follows_the_knob_place_and_an_empty_range_holds_it_at_the_start) {
  c_item_t* w = slider("100 300 500 480");
  frames(1);
  auto* s = view<ui_slider_t>(w, 1);
  s->max = 4;
  s->set_value(1, false);
  // The slider keeps the knob's position, not the value: 1 of 4 is 0.25, and the same 0.25 of a
  // range of 10 reads as 2.5, rounded to 3.
  s->max = 10;
  EXPECT_FLOAT_EQ(s->position(), 0.25f);
  EXPECT_EQ(s->get_value(), 3) << "floor(2.5 + 0.5)";
  s->max = 100;
  // set_value() returns the value from before the call, here 0.25 of 100, and 150 of 100 leaves
  // the position at 1.5.
  EXPECT_EQ(s->set_value(150, false), 25) << "the old value";
  EXPECT_FLOAT_EQ(s->position(), 1.5f) << "nothing clamps it";
  // An empty range has no width to divide by; position 0 and the one value 7 are the result
  // whatever is set.
  s->max = s->min = 7;
  s->set_value(9, false);
  EXPECT_FLOAT_EQ(s->position(), 0.0f);
  EXPECT_EQ(s->get_value(), 7);
  EXPECT_TRUE(values().empty()) << "no notify, no action";
}

TEST_F(slider_test, a_track_no_longer_than_the_knob_holds_it_at_the_start) {
  c_item_t* w = slider("100 120 500 480");
  frames(1);
  auto* s = view<ui_slider_t>(w, 1);
  // A view 20 wide less a knob of 20 leaves no pixels to move over, so neither set_value(40) nor a
  // drag of 5 pixels can shift the knob.
  ASSERT_EQ(s->track_length(), 0);
  s->set_value(40, false);
  input({"cursor 110 110", "down mouse1", "cursor 115 110", "up mouse1"});
  EXPECT_EQ(s->get_value(), 0);
  EXPECT_FLOAT_EQ(s->position(), 0.0f);
}

TEST_F(slider_test, keys_step_by_tick_and_stop_at_the_ends) {
  // An expect of -1 marks a key the slider does not take. Otherwise the step is held at the ends:
  // 97 + 5 stops at 100 and 3 - 5 at 0. In the backwards range 10 to 0, right from 5 by 2 gives 3,
  // and left from 9 stops at 10.
  struct row_t {
    const char* rect;
    int min, max, start;
    unsigned tick;
    const char* key;
    int expect;
  } rows[] = {
      {"100 300 500 480", 0, 100, 100, 1, "rarrow", 100},  // at the end: stays, still heard
      {"100 300 500 480", 0, 100, 97, 5, "rarrow", 100},
      {"100 300 500 480", 0, 100, 3, 5, "larrow", 0},
      {"100 300 500 480", 0, 100, 50, 5, "darrow", -1},  // up and down only move a vertical slider
      {"100 120 500 300", 0, 100, 50, 5, "darrow", 55},
      {"100 120 500 300", 0, 100, 50, 5, "uarrow", 45},
      {"100 300 500 480", 10, 0, 5, 2, "rarrow", 3},  // backwards: right goes towards max
      {"100 300 500 480", 10, 0, 9, 2, "larrow", 10},
      {"100 300 500 480", 4, 4, 4, 2, "rarrow", 4},
  };
  for (const row_t& r : rows) {
    // The log runs on from row to row, so it is emptied before the actions are counted.
    probe_log().clear();
    c_item_t* w = slider(r.rect, " tick:" + std::to_string(r.tick));
    frames(1);
    auto* s = view<ui_slider_t>(w, 1);
    s->min = r.min;
    s->max = r.max;
    s->set_value(r.start, false);
    // The key goes to the focused view, so the slider needs the focus before the tap.
    ui_window_of(w)->focus(s);
    input({std::string("tap ") + r.key, ""});
    if (r.expect < 0) {
      EXPECT_EQ(s->get_value(), r.start);
      EXPECT_TRUE(values().empty());
      EXPECT_EQ(actions(UI_ACT_KEY_DOWN).size(), 1u) << "passed on";
      ui_wremove(w);
      frames(1);
      continue;
    }
    EXPECT_EQ(s->get_value(), r.expect) << r.rect << " " << r.key << " from " << r.start;
    // One action even where the value did not change, as in the first row. The value is logged
    // unsigned, hence the cast.
    EXPECT_EQ(values(), std::vector<std::string>{"action 2 " + std::to_string(s->get_rid()) + " " +
                                                 std::to_string(static_cast<uint32_t>(r.expect))})
        << r.key;
    EXPECT_TRUE(actions(UI_ACT_KEY_DOWN).empty()) << "the key is consumed";
    // The window is removed and a frame drawn, so the next row can open "s" again with its own
    // rectangle.
    ui_wremove(w);
    frames(1);
  }
}

TEST_F(slider_test, a_drag_tells_its_start_and_its_end_and_draws_the_knob_live_meanwhile) {
  // The knob on a material of its own, so that the trace shows it apart.
  textured("knob", 20, 20);
  c_item_t* w = slider("100 300 500 480", " n_zml:\"<img src=/t/knob.mat width=20 height=20>\""
                                          " s_zml:\"<img src=/t/knob.mat width=20 height=20 color=ff00ff00>\""
                                          " p_zml:\"<img src=/t/knob.mat width=20 height=20 color=ffff0000>\"");
  frames(1);
  auto* s = view<ui_slider_t>(w, 1);
  ASSERT_EQ(s->track_length(), 180);
  gfx_rec_trace_clear();
  // The knob is taken at its middle, 110, and dropped at 200: 90 of the 180 pixels, so half of the
  // range, 50. The stop at 160 sends no value.
  input({"cursor 110 110", "down mouse1", "cursor 160 110", "cursor 200 110", "up mouse1", ""});
  const std::string rid = std::to_string(s->get_rid());
  EXPECT_EQ(actions(UI_ACT_DRAG_START), std::vector<std::string>{"action 5 " + rid + " 1"});
  EXPECT_EQ(values(), std::vector<std::string>{"action 2 " + rid + " 50"}) << "only at the end";
  EXPECT_EQ(actions(UI_ACT_DRAG_END), std::vector<std::string>{"action 6 " + rid + " 0"});
  EXPECT_FALSE(s->is_dragging());
  // The pointer has to be released with the button, or later input would still go to the slider.
  EXPECT_EQ(ui_window_of(w)->get_captured(), nullptr);
  expect_golden("slider_drag", draws_by_frame());
}

TEST_F(slider_test, with_action_on_drag_every_move_tells_the_value) {
  c_item_t* w = slider("100 300 500 480", " action_on_drag:true");
  input({"cursor 110 110", "down mouse1", "cursor 146 110", "cursor 200 110", "up mouse1"});
  const std::string rid = std::to_string(view<ui_slider_t>(w, 1)->get_rid());
  // The press itself tells 0, the move of 36 pixels 36 / 180 = 20, the move to 200 tells 50, and
  // the release repeats 50. A handler must therefore accept the same value twice.
  EXPECT_EQ(values(), (std::vector<std::string>{"action 2 " + rid + " 0", "action 2 " + rid + " 20",
                                                "action 2 " + rid + " 50", "action 2 " + rid + " 50"}));
}

TEST_F(slider_test, a_press_below_the_knob_of_a_vertical_slider_steps_towards_max_until_the_knob_holds_it) {
  // 200 high, knob 20: a track of 180 over 0..9, 20 pixels a unit.
  c_item_t* w = slider("100 120 500 300", " tick:1");
  frames(1);
  auto* s = view<ui_slider_t>(w, 1);
  s->max = 9;
  s->set_value(0, false);
  ASSERT_TRUE(s->is_vertical());
  // The pointer 75 below the top: the knob holds it at 3 (top 440, bottom 420).
  input({"cursor 110 175", "down mouse1"});
  EXPECT_TRUE(s->is_track_pressed());
  // 40 frames are 0.8 s, time for more than three steps, so stopping at 3 is due to the knob. At 2
  // it spans 460 to 440 and does not yet hold the pointer at 425.
  frames(40);
  EXPECT_EQ(s->get_value(), 3);
  EXPECT_FALSE(s->is_track_pressed()) << "the knob reached the pointer";
  const std::string rid = std::to_string(s->get_rid());
  EXPECT_EQ(values(), (std::vector<std::string>{"action 2 " + rid + " 1", "action 2 " + rid + " 2",
                                                "action 2 " + rid + " 3"}));
  input({"up mouse1"});
}

TEST_F(slider_test, a_track_press_repeats_every_fifteen_hundredths_and_ends_on_release) {
  c_item_t* w = slider("100 300 500 480", " tick:1");
  frames(1);
  auto* s = view<ui_slider_t>(w, 1);
  s->max = 9;
  s->set_value(0, false);
  // Frames of 0.02 s: the first step at once, the next after 8 frames.
  input({"cursor 290 110", "down mouse1", "", "", "", "", "", "", "", "", "up mouse1", "", "", "", "", "", "", "", "",
         ""});
  EXPECT_EQ(s->get_value(), 2);
  EXPECT_FALSE(s->is_track_pressed());
}

TEST_F(slider_test, without_a_track_markup_the_view_is_the_track) {
  c_item_t* w = slider("100 300 500 480", "", false);
  frames(1);
  auto* s = view<ui_slider_t>(w, 1);
  // The view's 200 less the knob's 20, the same as with a track markup.
  EXPECT_EQ(s->track_length(), 180);
  s->max = 9;
  // 295 lies in the knob's last place, 280 to 300, and not in the one before, 260 to 280, so the
  // steps have to go all the way to 9.
  input({"cursor 295 110", "down mouse1"});
  frames(80);
  EXPECT_EQ(s->get_value(), 9) << "stepped to the view's end";
  const ui_rect_t k = s->knob_at(s->position());
  EXPECT_FLOAT_EQ(k.x1, 300);
  input({"up mouse1"});
}

TEST_F(slider_test, the_common_slider_takes_the_keys_of_its_shape) {
  // The template leaves out some keys on purpose: it has a margin for the horizontal shape and a
  // background for the vertical one, so each shape falls back to a built-in for the other.
  put("defs/ui/sld.def",
      "def template {\n name:\"t\"\n n_zml_horiz:\"h:%0\"\n n_zml_vert:\"v:%0\"\n margin_horiz:\"3\"\n"
      " n_background_vert:\"" + quad("ff808080", 20, 200) + "\"\n}\n");
  c_item_t* w = window("c", " def ui.comp.common.slider { id:1 look:\"t\" value:\"V%s\" rect:\"100 300 500 480\" }\n");
  frames(1);
  auto* s = view<ui_common_slider_t>(w, 1);
  // %0 takes the slider's value text, while its %s stays in the markup.
  EXPECT_EQ(s->n_zml, "h:V%s");
  EXPECT_EQ(s->margin, 3);
  EXPECT_NE(s->s_zml.find("color=3000ffff>"), std::string::npos) << "the built-in focused knob: " << s->s_zml;
  EXPECT_NE(s->n_background.find("color=30ff0000>"), std::string::npos) << s->n_background;
  // Turning the rectangle from 200 x 20 to 20 x 200 changes the shape, and after the next frame
  // the vertical keys have replaced the horizontal ones, margin included.
  ASSERT_TRUE(s->set_field("rect", "100 120 500 300"));
  frames(1);
  EXPECT_EQ(s->n_zml, "v:V%s");
  EXPECT_EQ(s->margin, 0) << "the built-in margin";
  EXPECT_EQ(s->n_background, quad("ff808080", 20, 200));
  EXPECT_TRUE(s->is_vertical());
}

}  // namespace
