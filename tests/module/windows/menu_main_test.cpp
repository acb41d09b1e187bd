// The main menu: its panels' slide by frame time, its buttons and the idle
// hand-back to the intro.
#include <cmath>

#include "windows/menu_helpers.h"
#include "windows/menu_main_handler.h"
#include "windows_kit.h"

namespace {

// Steps the main menu's handler by hand and checks its panels, its idle clock and its answers to
// clicks and keys. SetUp() shows the menu, so each test starts with slide_state at 1: panel 100
// slides in during state 1, panel 110 during state 2, and states 3 and 4 lead to rest at 0. Clicks
// go straight to handle(), whose result tells whether the click was consumed.
class menu_main_test : public windows_test {
 protected:
  void SetUp() override {
    windows_test::SetUp();
    sample("ui/mmain.esc");
    world(WORLD_MENU);
    menu = menu_window(MENU_MAIN, true);
    ASSERT_NE(menu, nullptr);
    h = handler_of<menu_main_handler_t>(menu);
    ASSERT_NE(h, nullptr);
    registry_ui_calls()->wshow(menu, 0);
  }
  float left(int id) {
    ui_view_t* v = view(menu, id);
    // The smaller edge, whichever of x0 and x1 holds it.
    return std::fmin(v->rect.x0, v->rect.x1);
  }
  bool click(int id) {
    ui_act_param_t p;
    return h->handle(view(menu, id), UI_ACT_PRESS, &p);
  }
  c_item_t* menu = nullptr;
  menu_main_handler_t* h = nullptr;
};

TEST_F(menu_main_test, the_panels_slide_by_the_frame_time) {
  EXPECT_EQ(h->slide_state, 1);
  EXPECT_FLOAT_EQ(left(100), 1024.0f);
  EXPECT_FLOAT_EQ(left(110), -1018.0f);
  h->step(0.1f);
  // The panel covers 1024 units in 0.3 s at an even speed, so 0.1 s moves it by 341.33.
  EXPECT_NEAR(left(100), 1024.0f - 341.3333f, 0.01f);
  h->step(0.1f);
  EXPECT_NEAR(left(100), 1024.0f - 682.6667f, 0.01f);
  // A frame longer than what is left ends the first slide.
  h->step(0.4f);
  EXPECT_EQ(h->slide_state, 2);
  EXPECT_FLOAT_EQ(left(100), 0.0f);
  h->step(0.35f);  // s = 0.5
  // Halfway from -1018 to 6: -1018 + 0.5 * 1024 = -506. The time left over from the first slide is
  // not carried into this one.
  EXPECT_NEAR(h->slide_pos, -506.0f, 0.01f);
  EXPECT_NEAR(left(110), -506.0f, 0.01f);
  h->step(0.36f);
  EXPECT_EQ(h->slide_state, 3);
  EXPECT_FLOAT_EQ(left(110), 6.0f);
  h->step(0.01f);
  EXPECT_EQ(h->slide_state, 4);
  h->step(0.01f);
  EXPECT_EQ(h->slide_state, 0);
  // Shown again, the first panel is in at once and only the second slides.
  registry_ui_calls()->whide(menu);
  registry_ui_calls()->wshow(menu, 0);
  EXPECT_EQ(h->slide_state, 1);
  // A single short step is enough for state 1 this time, instead of 0.3 s.
  h->step(0.02f);
  EXPECT_EQ(h->slide_state, 2);
  EXPECT_FLOAT_EQ(left(100), 0.0f);
}

TEST_F(menu_main_test, two_idle_minutes_run_exit_once_the_limit_is_passed) {
  noted_commands_t cmds({"exit", "quit"});
  h->idle_time = 119.5f;
  // Both 119.5 and 0.5 are exact in binary, so the sum is exactly 120 and tests the limit itself.
  h->step(0.5f);
  EXPECT_FLOAT_EQ(h->idle_time, 120.0f);
  EXPECT_TRUE(commands_run().empty()) << "120.0 s exactly is not yet idle";
  h->step(0.02f);
  EXPECT_EQ(commands_run(), std::vector<std::string>{"exit"});
  // The clock starts over, so the next step does not run the command again.
  EXPECT_FLOAT_EQ(h->idle_time, 0.0f);
  // A pointer move starts the clock again.
  h->step(60.0f);
  ui_act_param_t p;
  EXPECT_FALSE(h->handle(view(menu, 10), UI_ACT_POINTER_MOVE, &p));
  EXPECT_FLOAT_EQ(h->idle_time, 0.0f);
}

TEST_F(menu_main_test, buttons_open_their_pages_quit_and_web_sites_pass_the_click) {
  noted_commands_t cmds({"exit", "quit"});
  // Bare windows are enough here: the test only asks whether each page is found and shown.
  put("ui/mnewgame.esc", "def ui.window { name:\"newgame\" }\n");
  put("ui/options/moptionsbase.esc", "def ui.window { name:\"optionsbase\" }\n");
  sample("defs/ui/links.def");
  EXPECT_TRUE(click(10));
  c_item_t* newgame = registry()->find_window("menu", "newgame");
  ASSERT_NE(newgame, nullptr);
  EXPECT_TRUE(shown(newgame));
  EXPECT_FALSE(shown(menu)) << "a page of the menu group takes the menu's place";
  // The new game page has hidden the menu, so it is shown again before the next click.
  registry_ui_calls()->wshow(menu, 0);
  EXPECT_TRUE(click(40));
  c_item_t* options = registry()->find_window("optionsmenu", "optionsbase");
  ASSERT_NE(options, nullptr);
  EXPECT_TRUE(shown(options));
  EXPECT_TRUE(shown(menu)) << "the options frame is shown over the menu";
  for (int id : {20, 30, 50}) EXPECT_TRUE(click(id)) << id;
  EXPECT_TRUE(click(60));
  // Only quit is listed, so none of the buttons clicked before it ran a noted command.
  EXPECT_EQ(commands_run(), std::vector<std::string>{"quit"});
  EXPECT_FALSE(click(2000));
  EXPECT_FALSE(click(2001));
  // 110 is a panel, not a button, so its press is not consumed.
  EXPECT_FALSE(click(110));
  ui_act_param_t p;
  p.word = UI_KEY_ESCAPE;
  EXPECT_FALSE(h->handle(h->get_window(), UI_ACT_KEY_UP, &p));
  p.word = UI_KEY_ENTER;
  EXPECT_FALSE(h->handle(h->get_window(), UI_ACT_KEY_DOWN, &p));
}

}  // namespace
