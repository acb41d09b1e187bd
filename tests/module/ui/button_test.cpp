// Buttons through scripted pointer input: the actions the window's handler
// gets and the look drawn each frame (its colour in the trace).
#include <map>

#include "ui/ui_button.h"
#include "ui_kit.h"

namespace {

// The looks by colour: normal red, focused green, checked and focused blue,
// checked yellow, disabled grey.
const std::map<std::string, std::string> look_names = {
    {"ff0000ff", "n"}, {"ff00ff00", "s"}, {"ffff0000", "s2"}, {"ff00ffff", "p"}, {"ff808080", "d"}};

// With with_s2 false the s2_zml key is left out altogether, so the button has no look of its own
// for checked and focused together.
std::string button_view(int id, const char* type, const char* rect, bool with_s2 = true) {
  return std::string(" def ui.comp.button { id:") + std::to_string(id) + " button_type:\"" + type + "\" rect:\"" +
         rect + "\" n_zml:\"" + quad("FF0000FF") + "\" s_zml:\"" + quad("FF00FF00") + "\" " +
         (with_s2 ? "s2_zml:\"" + quad("FFFF0000") + "\" " : std::string()) + "p_zml:\"" + quad("FF00FFFF") +
         "\" d_zml:\"" + quad("FF808080") + "\" }\n";
}

class button_test : public ui_kit_test {
 protected:
  // The looks drawn in each frame since the mark, by name ("-" for none).
  static std::string looks_since(int first_frame) {
    std::string out;
    for (const std::string& l : draws_by_frame()) {
      // The number follows the six characters of "frame ", and stoi stops at the colon: "frame
      // 12:" gives 12.
      const int frame = std::stoi(l.substr(6));
      if (frame < first_frame) continue;
      // The first colour of the line stands for the whole frame, so this works for windows that
      // draw one button, each of whose looks is a quad of one colour.
      const size_t c = l.find("color ");
      out += out.empty() ? "" : " ";
      // The eight hex digits after "color " are the key, in lower case as the trace prints them. A
      // colour missing from look_names makes at() throw, so an unexpected look cannot slip through
      // as a blank.
      out += c == std::string::npos ? "-" : look_names.at(l.substr(c + 6, 8));
    }
    return out;
  }
};

// Inside the button: screen (200, 150) is (200, 450) in units.
const char* const on = "cursor 200 150";
// Well to the right of the button, whose right edge is at 300.
const char* const off = "cursor 700 550";

// Runs four button types through three scenarios, twelve blocks in all, and compares them as one
// golden. A new type or scenario changes the golden, as does their order.
TEST_F(button_test, presses_by_type) {
  struct scenario_t {
    const char* name;
    bool checked_before;
    std::vector<std::string> input;
  } scenarios[] = {
      {"press and release", false, {on, "down mouse1", "up mouse1", ""}},
      {"press, move off, release", false, {on, "down mouse1", off, "up mouse1", ""}},
      {"press on a checked button", true, {on, "down mouse1", "up mouse1", ""}},
  };
  std::vector<std::string> lines;
  int n = 0;
  for (const char* type : {"normal", "check", "radio", "menu"})
    for (const scenario_t& s : scenarios) {
      const std::string name = "b" + std::to_string(++n);
      c_item_t* w = window(name, button_view(9, type, "100 300 500 400"));
      ASSERT_NE(w, nullptr);
      auto* b = view<ui_button_t>(w, 9);
      ASSERT_NE(b, nullptr);
      // Done before the log is cleared, so whatever setting the state raises stays out of the
      // recorded actions.
      if (s.checked_before) b->set_checked(true);
      // Starts every scenario with the pointer away from the button, so the first look recorded is
      // the change made by moving onto it.
      input({off});
      probe_log().clear();
      // Frames up to here belong to the set-up; looks_since drops everything below this number.
      const int first = frame_count + 1;
      input(s.input);
      lines.push_back(std::string(type) + ", " + s.name + ":");
      for (const std::string& a : actions(UI_ACT_PRESS)) lines.push_back("  " + a);
      lines.push_back("  looks " + looks_since(first));
      ui_wremove(w);
      // Runs a frame without the window and with the pointer away, before the next button is made
      // at the same place.
      input({off});
    }
  expect_golden("button_presses", lines);
}

// Buttons 10 and 11 are radios in group 1 beside check box 12, while radio 14 stands outside the
// group. Both 12 and 14 are checked first, so wrongly clearing either would show.
TEST_F(button_test, a_radio_button_unchecks_only_its_radio_siblings) {
  c_item_t* w = window("radios", " def ui.comp.group { id:1\n" + button_view(10, "radio", "100 150 500 400") +
                                     button_view(11, "radio", "200 250 500 400") +
                                     button_view(12, "check", "300 350 500 400") + " def ui.comp.text { id:13 }\n }\n" +
                                     button_view(14, "radio", "400 450 500 400"));
  auto* a = view<ui_button_t>(w, 10);
  auto* b = view<ui_button_t>(w, 11);
  auto* c = view<ui_button_t>(w, 12);
  auto* outside = view<ui_button_t>(w, 14);
  c->set_checked(true);
  outside->set_checked(true);
  // The result is the state before the call: false here for an unchecked button, and true further
  // down when the checked b is cleared.
  EXPECT_FALSE(a->set_checked(true));
  EXPECT_TRUE(a->is_checked());
  EXPECT_FALSE(b->set_checked(true));
  EXPECT_FALSE(a->is_checked()) << "the other radio of the group";
  EXPECT_TRUE(c->is_checked()) << "a check box keeps its state";
  EXPECT_TRUE(outside->is_checked()) << "a radio of another group keeps its state";
  EXPECT_TRUE(b->set_checked(false));
  // Pressing an already checked radio raises its action again with 1.
  b->set_checked(true);
  probe_log().clear();
  b->press();
  // The fields are the action, the id of the button and its checked state: 2, 11, 1.
  EXPECT_EQ(actions(UI_ACT_PRESS), (std::vector<std::string>{"action 2 11 1"}));
  EXPECT_TRUE(b->is_checked());
}

TEST_F(button_test, a_checked_check_box_without_a_focused_checked_look_shows_its_checked_look) {
  c_item_t* w = window("checks", button_view(9, "check", "100 300 500 400", false) +
                                     button_view(8, "check", "400 600 500 400"));
  view<ui_button_t>(w, 9)->set_checked(true);
  view<ui_button_t>(w, 8)->set_checked(true);
  // The last, empty entry runs a frame with the pointer at rest on button 9.
  input({off, on, ""});
  EXPECT_TRUE(view<ui_button_t>(w, 9)->focused);
  EXPECT_EQ(view<ui_button_t>(w, 9)->current_look(), LOOK_CHECKED);
  // Screen (500, 150) is (500, 450) in units, inside button 8, which spans 400 to 600 by 400 to
  // 500 and does have the s2_zml look.
  input({"cursor 500 150", ""});
  EXPECT_EQ(view<ui_button_t>(w, 8)->current_look(), LOOK_CHECKED_FOCUSED);
  // The pointer still lies on the checked button, so this shows that the disabled look wins over
  // both the checked and the focused one.
  view<ui_button_t>(w, 8)->activate(false);
  input({""});
  EXPECT_EQ(view<ui_button_t>(w, 8)->current_look(), LOOK_DISABLED);
}

TEST_F(button_test, a_steady_window_renders_no_markup_and_rebuilds_no_layer) {
  std::string views;
  for (int i = 0; i < 6; ++i) {
    // Steps of 120 with a width of 90 keep the views apart: 10 to 100, then 130 to 220, up to 610
    // to 700.
    const std::string x = std::to_string(10 + i * 120), x1 = std::to_string(100 + i * 120);
    views += button_view(20 + i, i % 2 ? "check" : "normal", (x + " " + x1 + " 500 400").c_str());
    views += " def ui.comp.text { id:" + std::to_string(40 + i) + " rect:\"" + x + " " + x1 + " 300 200\" text:\"" +
             quad("FF00FF00") + "\" }\n";
  }
  window("steady", views);
  input({off});
  // Read only after the window has drawn, so the first rendering is not counted; the four idle
  // frames below must add nothing.
  const uint64_t renders = vx_zml_render_count(), rebuilds = vx_ui_layer_rebuilds();
  input({"", "", "", ""});
  EXPECT_EQ(vx_zml_render_count(), renders);
  EXPECT_EQ(vx_ui_layer_rebuilds(), rebuilds);
}

}  // namespace
