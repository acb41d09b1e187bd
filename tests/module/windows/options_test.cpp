// The options frame with its tabs, and the game page's table, its far plane
// and its cancel.
#include <filesystem>

#include "base/light_values.h"
#include "base/message_box.h"
#include "doubles/scene_double.h"
#include "frame/game_client.h"
#include "ui/ui_dropdown.h"
#include "ui/ui_slider.h"
#include "windows/menu_helpers.h"
#include "windows/menu_options4_handler.h"
#include "windows/menu_optionsbase_handler.h"
#include "windows/msgbox_handler.h"
#include "windows_kit.h"

namespace {

class options_test : public windows_test {
 protected:
  void SetUp() override {
    windows_test::SetUp();
    for (const entity_reg_t* r : {&menu_optionsbase_handler_record, &menu_options4_handler_record,
                                  &ui_common_dropdown_record, &double_scene_view_record})
      ASSERT_TRUE(entity_register(r));
    for (const char* f : {"ui/options/moptionsbase.esc", "ui/options/moptions1.esc", "ui/options/moptions2.esc",
                          "ui/options/moptions3.esc", "ui/options/moptions4.esc", "ui/mmain.esc",
                          "ui/mbackground.esc", "defs/ui/sld.def"})
      sample(f);
    put("ui/mgame.esc", "def ui.window { name:\"game\" }\n");
    scene_background();
    // Every variable is registered before the first one is set, and names already registered by an
    // earlier test are skipped.
    for (int i = 0; i < GAME_VARIABLE_COUNT; ++i)
      if (!vxapi::cvar_get(game_variables[i].name)) vxapi::_cvar_register_variable(&game_variables[i], 0);
    for (int i = 0; i < GAME_VARIABLE_COUNT; ++i) vxapi::cvar_get(game_variables[i].name)->set(game_variables[i].def);
    // What "/config.cfg" holds is what a cancel returns to.
    vxapi::process_store_cfg("/config.cfg");
    // A global that outlives the test, so each test starts it from the same number.
    view_far_distance = 20000.0f;
  }
  static std::string var(const char* name) { return vxapi::cvar_get(name)->string_value(); }
  c_item_t* page(int n) { return registry()->find_window("menu", ("options" + std::to_string(n)).c_str()); }
  // Goes through the window's own handler, so the same helper serves the frame and its pages. The
  // result says whether the handler consumed the press.
  bool press(c_item_t* w, int id, uint32_t word = 0) {
    ui_act_param_t p;
    p.word = word;
    return ui_window_of(w)->get_handler()->handle(view(w, id), UI_ACT_PRESS, &p);
  }
  // The world mode is set before the page is made and shown, since the details setting behaves
  // differently in a game and in the menu.
  menu_options4_handler_t* game_page(int mode) {
    world(mode);
    c_item_t* w = menu_window({"menu", "options4", "/ui/options/moptions4.esc", 0}, true);
    registry_ui_calls()->wshow(w, 0);
    return handler_of<menu_options4_handler_t>(w);
  }
  // Null until a message box has been made, so callers that can't be sure of one test the pointer
  // first.
  c_item_t* box() { return registry()->find_window("dialog", "msgbox"); }
};

TEST_F(options_test, the_frame_opens_on_the_video_page_in_place_of_the_menu_and_back_restores_it) {
  world(WORLD_MENU);
  c_item_t* bg = menu_window(MENU_BACKGROUND, true);
  registry_ui_calls()->wshow(bg, 0);
  open_menu_window(MENU_MAIN, 0);
  c_item_t* main = menu_window(MENU_MAIN, false);
  open_menu_window(MENU_OPTIONS, 0);
  c_item_t* frame = menu_window(MENU_OPTIONS, false);
  ASSERT_NE(frame, nullptr);
  // Opening the frame makes all four pages at once. Asserted because the checks below use the
  // pages without testing for null.
  for (int n = 1; n <= 4; ++n) ASSERT_NE(page(n), nullptr) << n;
  EXPECT_TRUE(shown(frame));
  EXPECT_TRUE(shown(page(1)));
  EXPECT_FALSE(shown(main)) << "the video page takes the main menu's place";
  EXPECT_FALSE(shown(bg));
  // The shown tab changes nothing; another shows its page in the first's place.
  EXPECT_TRUE(press(frame, 3000));
  EXPECT_TRUE(shown(page(1)));
  // Tab ids count from 3000 for page 1, so 3002 is page 3.
  EXPECT_TRUE(press(frame, 3002));
  EXPECT_TRUE(shown(page(3)));
  EXPECT_FALSE(shown(page(1)));
  // A press from a control that is not a tab is left unconsumed.
  EXPECT_FALSE(press(frame, 10));
  // Back: the menu and the background return, the frame writes the configuration.
  std::filesystem::remove(tree.home() + "/config.cfg");
  show_menu();
  EXPECT_FALSE(shown(frame));
  EXPECT_TRUE(shown(main));
  EXPECT_TRUE(shown(bg));
  // SetUp had already written this file and the test removed it just before show_menu, so finding
  // it again proves a new write.
  EXPECT_TRUE(std::filesystem::exists(tree.home() + "/config.cfg"));
  // Reopened after the sound page: the video page again, the same windows.
  const int windows = vx_ui_window_count();
  open_menu_window(MENU_OPTIONS, 0);
  EXPECT_TRUE(shown(page(1)));
  EXPECT_FALSE(shown(page(3)));
  // The count was taken before reopening; an equal count means no second frame or page was made.
  EXPECT_EQ(vx_ui_window_count(), windows);
}

// The game page by its table: what each control writes and where the far
// plane goes.
TEST_F(options_test, the_view_distance_moves_the_far_plane_and_clears_the_quality) {
  game_page(WORLD_MENU);
  struct {
    int percent;
    const char* text;
    float far_plane;
  } cases[] = {{60, "0.6", 41000.0f}, {0, "0", 20000.0f}, {100, "1", 55000.0f}};
  for (const auto& c : cases) {
    // Set again for each case; otherwise the "-1" of the case before would satisfy the check
    // below.
    vxapi::cvar_get("g_quality")->set("2");
    auto* s = view<ui_slider_t>(page(4), 120);
    s->set_value(c.percent, true);
    EXPECT_EQ(var("g_view_dist"), c.text);
    EXPECT_FLOAT_EQ(view_far_distance, c.far_plane);
    EXPECT_EQ(var("g_quality"), "-1");
  }
  view<ui_slider_t>(page(4), 140)->set_value(35, true);
  EXPECT_EQ(var("g_traffic_density"), "0.35");
  press(page(4), 200, 0);
  EXPECT_EQ(var("g_trans_auto"), "0");
}

TEST_F(options_test, details_in_a_game_warn_and_set_the_view_distance_and_the_scene_wheels) {
  // The game comes first, so the menu round also shows that no warning from it is still visible.
  for (int mode : {WORLD_GAME, WORLD_MENU}) {
    SCOPED_TRACE(mode);
    game_page(mode);
    c_item_t* bg = menu_window(MENU_BACKGROUND, true);
    auto* scene = view<double_scene_view_t>(bg, 300);
    ASSERT_NE(scene, nullptr);
    // Starts as true so that details 1 has to turn it off; details 2 below then has to turn it on
    // again.
    scene->high_wheels = true;
    set_game_details(1);
    EXPECT_EQ(var("g_game_details"), "1");
    // Halfway along the range: 20000 plus 0.5 times 35000.
    EXPECT_FLOAT_EQ(view_far_distance, 37500.0f);
    EXPECT_FALSE(scene->high_wheels);
    const bool warned = box() && shown(box());
    EXPECT_EQ(warned, mode == WORLD_GAME);
    if (warned) {
      EXPECT_EQ(view<ui_common_text_t>(box(), 110)->value, "@@ui_after_game_restart@@");
    }
    set_game_details(2);
    EXPECT_TRUE(scene->high_wheels);
  }
}

TEST_F(options_test, back_and_escape_are_consumed_cancel_asks_and_yes_restores_everything) {
  menu_options4_handler_t* h = game_page(WORLD_GAME);
  c_item_t* bg = menu_window(MENU_BACKGROUND, true);
  auto* scene = view<double_scene_view_t>(bg, 300);
  view<ui_slider_t>(page(4), 120)->set_value(60, true);
  set_game_details(0);
  press(page(4), 230, 0);
  // In a game the details change has raised its warning in the same message box that the cancel
  // question uses, so the warning is closed before asking. With WORLD_MENU there might be no box
  // here to hide.
  registry_ui_calls()->whide(box());
  EXPECT_FALSE(press(page(4), 1100)) << "the cancel question is not consumed";
  frames(1);
  ui_act_param_t p;
  // Answers the question by pressing button 10 of the box, the yes. The frame before it lets the
  // question appear, and the two after it let the page act on the answer.
  handler_of<msgbox_handler_t>(box())->handle(view(box(), 10), UI_ACT_PRESS, &p);
  frames(2);
  // This is the stored default text. A slider moved to 100 writes "1", so the text shows that the
  // restore did not go through the slider.
  EXPECT_EQ(var("g_view_dist"), "1.0");
  EXPECT_EQ(var("g_game_details"), "2");
  EXPECT_EQ(var("g_cb_enabled"), "1");
  // Moving the view distance writes "-1" here, so restoring the distance must not leave that
  // behind.
  EXPECT_EQ(var("g_quality"), "0");
  EXPECT_FLOAT_EQ(view_far_distance, 55000.0f) << "the far plane follows the restored distance";
  EXPECT_TRUE(scene->high_wheels);
  EXPECT_EQ(view<ui_slider_t>(page(4), 120)->get_value(), 100);
  EXPECT_TRUE(press(page(4), 1001));
  // The same event object is used again with a key in its word; escape is heard on key up, with
  // the window itself as the sender.
  p.word = UI_KEY_ESCAPE;
  EXPECT_TRUE(h->handle(h->get_window(), UI_ACT_KEY_UP, &p));
}

}  // namespace
