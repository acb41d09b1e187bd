// The animated button: its frame time from "/defs/but_anim.def" and the
// sprite-sheet walk of its focused look, drawn live.
#include "ui/ui_button_anim.h"
#include "ui_kit.h"

namespace {

class button_anim_test : public ui_kit_test {
 protected:
  c_item_t* anim_window() {
    return window("anim", " def ui.comp.button.anim { id:9 rect:\"0 800 599 1\" n_zml:\"" + quad("FF0000FF") +
                              "\" s_zml:\"<align hstyle=right vstyle=bottom>" + quad("FF00FF00", 100, 100) +
                              "</align>\" }\n");
  }
};

TEST_F(button_anim_test, the_frame_time_comes_from_its_file_and_a_bad_one_keeps_the_default) {
  struct {
    const char* file;  // null: no file
    float speed;
    bool logged;
  } rows[] = {
      {nullptr, 0.0625f, false},
      {"def other { speed:\"0.5\" }\n", 0.0625f, false},
      {"def but_data { speed:\"0.125\" }\n", 0.125f, false},
      {"def but_data { speed:\"0\" }\n", 0.0625f, true},
      {"def but_data { speed:\"-1\" }\n", 0.0625f, true},
      {"def but_data { speed:\"nan\" }\n", 0.0625f, true},
      {"def but_data { speed:\"inf\" }\n", 0.0625f, true},
      {"def but_data { speed:\"fast\" }\n", 0.0625f, true},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.file ? row.file : "no file");
    if (row.file) put("defs/but_anim.def", row.file);
    log_capture_t log;
    c_item_t* made = ui_spawn_ci("ui.comp.button.anim");
    auto* b = dynamic_cast<ui_button_anim_t*>(entity_of_item(made));
    ASSERT_NE(b, nullptr);
    EXPECT_FLOAT_EQ(b->speed(), row.speed);
    EXPECT_EQ(log.contains("/defs/but_anim.def: \"speed\" of but_data is not a positive number"), row.logged);
    // The file is read again for the next row.
    ui_shutdown();
    zml_shutdown();
    vx_mm_reset();
    zml_init();
    ASSERT_TRUE(ui_init());
  }
}

// One step a frame (0.02 s frames, 0.01 s a sheet frame): 24 steps reach
// the 25th frame, which stays until the focus leaves.
TEST_F(button_anim_test, the_sheet_walks_to_its_last_frame_and_holds_it_while_focused) {
  put("defs/but_anim.def", "def but_data { speed:\"0.01\" }\n");
  c_item_t* w = anim_window();
  auto* b = view<ui_button_anim_t>(w, 9);
  ASSERT_NE(b, nullptr);
  input({""});
  ui_window_of(w)->focus(b);
  input({""});
  ASSERT_TRUE(b->drawing & UI_DRAW_LIVE) << "focused and unchecked: drawn live";
  std::vector<std::pair<int, int>> seen;
  for (int i = 0; i < 32; ++i) {
    input({""});
    if (b->hshift() != -2 || b->vshift() != -2 || !seen.empty()) seen.emplace_back(b->hshift(), b->vshift());
  }
  ASSERT_GE(seen.size(), 28u);
  // Five frames a row, five rows; then the last one stays.
  for (int k = 1; k <= 24; ++k)
    EXPECT_EQ(seen[k - 1], std::make_pair(-2 - 102 * (k % 5), -2 - 102 * (k / 5))) << k;
  for (size_t i = 24; i < seen.size(); ++i) EXPECT_EQ(seen[i], std::make_pair(-410, -410)) << "the 25th frame";
  // Drawn live at the sheet's shift: the focused look moved left and up.
  const std::string last = draws_by_frame().back();
  EXPECT_NE(last.find("box 290 411 390 511 color ff00ff00"), std::string::npos) << last;
  ui_window_of(w)->focus(nullptr);
  input({""});
  EXPECT_FALSE(b->drawing & UI_DRAW_LIVE);
  EXPECT_EQ(std::make_pair(b->hshift(), b->vshift()), std::make_pair(-2, -2));
  const std::string left = draws_by_frame().back();
  EXPECT_NE(left.find("color ff0000ff"), std::string::npos) << "the cached normal look: " << left;
}

// A sheet far larger than its button, as window scripts give it: the frame
// under the button is drawn, cut to the button's box, not left out for
// reaching past it.
TEST_F(button_anim_test, a_sheet_larger_than_the_button_is_cut_to_its_box) {
  c_item_t* w = window("sheet", " def ui.comp.button.anim { id:9 rect:\"100 128 500 472\" n_zml:\"" +
                                    quad("FF0000FF", 28, 28) + "\" s_zml:\"" + quad("FF00FF00", 510, 510) + "\" }\n");
  auto* b = view<ui_button_anim_t>(w, 9);
  ASSERT_NE(b, nullptr);
  input({""});
  ui_window_of(w)->focus(b);
  input({"", ""});
  ASSERT_TRUE(b->drawing & UI_DRAW_LIVE);
  const std::string last = draws_by_frame().back();
  EXPECT_NE(last.find("box 100 472 128 500 color ff00ff00"), std::string::npos) << last;
}

// The live text is cut at its 1,024 bytes, however long the focused look.
TEST_F(button_anim_test, a_focused_look_longer_than_the_live_text_is_cut) {
  c_item_t* w = window("long", " def ui.comp.button.anim { id:9 rect:\"0 800 599 1\" s_zml:\"" +
                                   std::string(3000, 'x') + "\" }\n");
  auto* b = view<ui_button_anim_t>(w, 9);
  ASSERT_NE(b, nullptr);
  input({""});
  ui_window_of(w)->focus(b);
  input({""});
  ASSERT_TRUE(b->drawing & UI_DRAW_LIVE);
  const uint64_t renders = vx_zml_render_count();
  input({""});
  EXPECT_EQ(vx_zml_render_count(), renders + 1) << "one live render a frame";
}

}  // namespace
