// The new-game window: careers by level, the faces and cities, the option
// boxes, and what starting writes.
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "base/save_calls.h"
#include "frame/game_client.h"
#include "frame/game_defs.h"
#include "ui/ui_dropdown.h"
#include "ui/ui_inputline.h"
#include "vx/def.h"
#include "windows/menu_helpers.h"
#include "windows/menu_newgame_handler.h"
#include "windows_kit.h"

namespace {

// Tests set the g_ variables first and then call show(), because the window reads them as it is
// shown. show() also fills w, and button() and act() look their views up in it, so neither works
// before the first show().
class newgame_test : public windows_test {
 protected:
  void SetUp() override {
    windows_test::SetUp();
    for (const entity_reg_t* r : {&menu_newgame_handler_record, &ui_common_inputline_record,
                                  &ui_common_dropdown_record})
      ASSERT_TRUE(entity_register(r));
    for (const char* f : {"ui/mnewgame.esc", "defs/ui/inp.def", "defs/cities/springfield.def",
                          "defs/cities/riverton.def"})
      sample(f);
    // Eight driver files give the face list its rows 0 to 7; the two city files above, with the
    // random entry in front, give the city list three.
    for (int i = 1; i <= 8; ++i) {
      char name[40];
      std::snprintf(name, sizeof name, "defs/drivers/driver%02d.def", i);
      sample(name);
    }
    // Leaving the window shows the main menu, so a bare window of that name has to exist.
    put("ui/mmain.esc", "def ui.window { name:\"main\" }\n");
    for (int i = 0; i < GAME_VARIABLE_COUNT; ++i)
      if (!vxapi::cvar_get(game_variables[i].name)) vxapi::_cvar_register_variable(&game_variables[i], 0);
    // Variables stay registered from one test to the next, and the loop above skips those it
    // finds, so the values an earlier test left are put back to their defaults here.
    for (const char* name : {"g_player_name", "g_player_face", "g_player_hq", "g_player_mode", "g_level", "g_fatigue",
                             "g_police", "g_time_cargo", "g_upgrade_anywhere"})
      set(name, vxapi::cvar_get(name)->def);
    create_game_def_pool();
    world(WORLD_MENU);
  }
  void TearDown() override {
    release_game_def_pool();
    windows_test::TearDown();
  }
  static void set(const char* name, const char* value) { vxapi::cvar_get(name)->set(value); }
  static std::string var(const char* name) { return vxapi::cvar_get(name)->string_value(); }
  menu_newgame_handler_t* show() {
    w = menu_window(MENU_NEWGAME, true);
    // Hidden first, so that the showing below is a real one even when the window is already up,
    // and the handler reads the variables again. The window and its handler stay the same, so a
    // handler pointer from an earlier call still holds.
    registry_ui_calls()->whide(w);
    registry_ui_calls()->wshow(w, UI_SHOW_FOCUS);
    return handler_of<menu_newgame_handler_t>(w);
  }
  ui_button_t* button(int id) { return view<ui_button_t>(w, id); }
  // Hands the event straight to the handler with view id as its sender. word is the new check
  // state for an option box and the key code for a key event.
  bool act(menu_newgame_handler_t* h, int id, int type, uint32_t word = 0) {
    ui_act_param_t p;
    p.word = word;
    return h->handle(view(w, id), type, &p);
  }
  c_item_t* w = nullptr;
};

// The stored career 2 is not open at level 0, so the window falls back on career 0 instead of
// keeping a choice whose button is inactive.
TEST_F(newgame_test, level_0_offers_only_the_employee_and_says_why) {
  set("g_level", "0");
  set("g_player_mode", "2");
  menu_newgame_handler_t* h = show();
  ASSERT_NE(h, nullptr);
  EXPECT_TRUE(button(140)->is_active());
  EXPECT_TRUE(button(140)->is_checked());
  EXPECT_FALSE(button(150)->is_active());
  EXPECT_FALSE(button(160)->is_active());
  EXPECT_EQ(h->mode, 0);
  // The help hangs on view 161, not on the inactive button 160. Losing the focus writes a single
  // space, not an empty text.
  EXPECT_FALSE(act(h, 161, UI_ACT_FOCUS));
  EXPECT_EQ(view<ui_common_text_t>(w, 165)->value, "@@ui_ng_boss_help_disabled@@");
  act(h, 161, UI_ACT_UNFOCUS);
  EXPECT_EQ(view<ui_common_text_t>(w, 165)->value, " ");
}

TEST_F(newgame_test, level_2_starts_the_owner_operator_career_into_the_context) {
  noted_commands_t cmds({"map"});
  set("g_level", "2");
  set("g_player_mode", "1");
  set("g_player_face", "7");
  menu_newgame_handler_t* h = show();
  EXPECT_TRUE(button(150)->is_checked());
  EXPECT_EQ(h->mode, 1);
  auto* faces = view<ui_dropdown_t>(w, 110);
  ASSERT_EQ(faces->list()->row_count(), 8);
  EXPECT_EQ(h->face_img_name, "face07.mat") << "stored face 7 is row 6";
  auto* cities = view<ui_dropdown_t>(w, 120);
  ASSERT_EQ(cities->list()->row_count(), 3);
  ui_list_item_t first;
  first.mask = LIST_ZML;
  cities->list()->get_item(0, &first);
  EXPECT_EQ(first.zml, "* @@ui_random_city@@ *");
  h->headq_name = "Riverton";
  view<ui_inputline_t>(w, 100)->set_text("A driver whose name is far too long for the profile", false);
  EXPECT_TRUE(act(h, 180, UI_ACT_PRESS));
  def_obj_t* ctx = get_game_context();
  // The context counts careers from 1, the variable and the handler from 0: mode 1 is 2 here and
  // stays "1" in g_player_mode.
  EXPECT_EQ(ctx->get_int("mode"), 2);
  EXPECT_EQ(var("g_player_mode"), "1");
  // The digits come from the image name, so the stored 7 returns as "07". Read as octal that is
  // still 7, which is why the next showing finds row 6 again.
  EXPECT_EQ(var("g_player_face"), "07");
  EXPECT_STREQ(ctx->get_value("face_img_name"), "face07.mat");
  EXPECT_STREQ(ctx->get_value("headq_name"), "Riverton");
  EXPECT_EQ(var("g_player_hq"), "Riverton");
  EXPECT_STREQ(ctx->get_value("load_game_name"), "");
  // The 51 characters typed are cut to 31, and the variable gets the same cut text as the context.
  EXPECT_EQ(std::strlen(ctx->get_value("player_name")), 31u);
  EXPECT_EQ(var("g_player_name"), ctx->get_value("player_name"));
  EXPECT_EQ(commands_run(), std::vector<std::string>{"map region"});
  EXPECT_FALSE(shown(w));
  // Shown again, the stored face selects its row.
  show();
  EXPECT_EQ(h->face_img_name, "face07.mat");
  EXPECT_EQ(faces->list()->selected_row(), 6);
  // The career map is g_career_map's one plain word; anything else starts the region.
  const std::pair<const char*, const char*> maps[] = {
      {"america", "map america"}, {"../saves/x", "map region"}, {"usa; quit", "map region"}, {"", "map region"}};
  for (const auto& [value, command] : maps) {
    set("g_career_map", value);
    // The log still holds the command of the start before, and that start hid the window, so both
    // are renewed for each value.
    commands_run().clear();
    show();
    EXPECT_TRUE(act(h, 180, UI_ACT_PRESS)) << value;
    EXPECT_EQ(commands_run(), std::vector<std::string>{command}) << value;
  }
}

TEST_F(newgame_test, a_stored_face_or_city_outside_the_rows_takes_a_valid_row) {
  // Faces are stored from 1, so these would be rows -1, 98 and -6, outside 0 to 7. No city file is
  // named Atlantis either. The checks take any row in range, since which one is picked is not
  // fixed.
  for (const char* face : {"0", "99", "-5"}) {
    set("g_player_face", face);
    set("g_player_hq", "Atlantis");
    menu_newgame_handler_t* h = show();
    const int row = view<ui_dropdown_t>(w, 110)->list()->selected_row();
    EXPECT_GE(row, 0) << face;
    EXPECT_LT(row, 8) << face;
    EXPECT_EQ(h->face_img_name.rfind("face", 0), 0u) << face;
    const int city = view<ui_dropdown_t>(w, 120)->list()->selected_row();
    EXPECT_GE(city, 0);
    EXPECT_LT(city, 3);
  }
  // A face of another name keeps the stored face unknown.
  noted_commands_t cmds({"map"});
  menu_newgame_handler_t* h = show();
  h->face_img_name = "portrait.mat";
  act(h, 180, UI_ACT_PRESS);
  EXPECT_EQ(var("g_player_face"), "-1");
  // Two digits that would read as a bad octal number keep the digit alone.
  h = show();
  h->face_img_name = "face08.mat";
  act(h, 180, UI_ACT_PRESS);
  EXPECT_EQ(var("g_player_face"), "8");
}

TEST_F(newgame_test, option_boxes_follow_their_variables_and_write_them) {
  set("g_fatigue", "5");
  vxapi::process_store_cfg("/config.cfg");  // 5 is what the configuration keeps
  set("g_police", "0");
  vxapi::process_store_cfg("/config.cfg");
  menu_newgame_handler_t* h = show();
  // Showing the window must not flatten the 5 to 1: the box is checked for a value other than 0,
  // and the variable changes only when the box is pressed.
  EXPECT_EQ(var("g_fatigue"), "5");
  EXPECT_TRUE(button(200)->is_checked());
  EXPECT_FALSE(button(210)->is_checked());
  act(h, 200, UI_ACT_PRESS, 0);
  EXPECT_EQ(var("g_fatigue"), "0");
  act(h, 210, UI_ACT_PRESS, 1);
  EXPECT_EQ(var("g_police"), "1");
  // Starting fixes the game options from the variables.
  noted_commands_t cmds({"map"});
  act(h, 180, UI_ACT_PRESS);
  EXPECT_FALSE(game_opt_fatigue);
  EXPECT_TRUE(game_opt_police);
}

TEST_F(newgame_test, escape_and_back_touch_neither_the_context_nor_the_player) {
  for (bool escape : {true, false}) {
    menu_newgame_handler_t* h = show();
    view<ui_inputline_t>(w, 100)->set_text("Someone", false);
    // Only the handler's own choice changes here; the variable must still read "0" after leaving.
    h->mode = 2;
    if (escape) {
      EXPECT_TRUE(act(h, 100, UI_ACT_KEY_UP, UI_KEY_ESCAPE));
    } else {
      EXPECT_TRUE(act(h, 170, UI_ACT_PRESS));
    }
    EXPECT_EQ(var("g_player_name"), "Player");
    EXPECT_EQ(var("g_player_mode"), "0");
    // Null, not an empty text: the key was never written to the context.
    EXPECT_EQ(get_game_context()->get_value("player_name"), nullptr);
    EXPECT_TRUE(shown(registry()->find_window("menu", "main")));
  }
}

}  // namespace
