#include "frame/mode_commands.h"

#include <gtest/gtest.h>

#include "frame/game_defs.h"
#include "frame/key_bindings.h"
#include "frame_fixture.h"
#include "road/base_ctrl.h"
#include "support/log_capture.h"
#include "vx/def.h"
#include "vx/host.h"
#include "vx/inp.h"
#include "vx/process.h"
#include "vx/ui.h"

namespace {

std::vector<std::string>& said() {
  static std::vector<std::string> v;
  return v;
}

// Derives from the plain double as well as from the interface the mode code calls, so the notes
// show what reached the game's controller.
class ctrl_t : public double_base_ctrl_t, public game_ctrl_calls_t {
 public:
  void show_hud_panel(bool flag) override { said().push_back("panel " + std::to_string(flag)); }
  void grant_all_dealers() override { said().push_back("dealers"); }
};

class economy_t : public double_economy_t, public economy_calls_t {
 public:
  void place_player_truck(bool flag) override { said().push_back("place " + std::to_string(flag)); }
  // Reads the context at the moment of the call, so the note shows what the mode code had stored
  // by then. The brackets around the load name make an empty one visible, as in "career Ann
  // face07.mat Boston 2 []".
  void start_new_career() override {
    const def_obj_t* ctx = get_game_context();
    said().push_back(std::string("career ") + ctx->get_value("player_name") + " " + ctx->get_value("face_img_name") +
                     " " + ctx->get_value("headq_name") + " " + std::to_string(ctx->get_int("mode")) + " [" +
                     ctx->get_value("load_game_name") + "]");
  }
  void apply_cheat(int which) override {
    // Only cheat 3 changes the sum, and by a fixed step, so the total tells how often it was
    // applied.
    if (which == 3) money += 1000;
    said().push_back("cheat " + std::to_string(which));
  }
  // Static, so it can be read without finding the economy object in the current world. It also
  // survives a change of world, and tests set it back to 0 themselves.
  static inline int money = 0;
};

// Enables the in-game menu when it is ready, as the player's truck does,
// unless told otherwise.
class car_t : public double_vehicle_t, public avatar_calls_t {
 public:
  int init(int code) override {
    // The flag is set on init code 10, before the base class handles the same code. A truck
    // outside a bridge has nothing to enable, hence the null check.
    if (code == 10 && enables_menu)
      if (game_bridge_t* b = bridge_of(this)) b->game_menu_enabled = true;
    return double_vehicle_t::init(code);
  }
  void respawn_as_make(const char* make) override { said().push_back(std::string("respawn ") + make); }
  void show_pause(bool flag) override { said().push_back("pause " + std::to_string(flag)); }
  // Has to be changed before the world is built, since it is read once while the truck
  // initialises.
  static inline bool enables_menu = true;
};

// Notes the area parts the "sky" cheat asks for.
class env_t : public double_environment_t, public environment_area_parts_t {
 public:
  void show_area_parts(uint32_t mask) override { said().push_back("parts " + std::to_string(mask)); }
};

// An editor controller that would grant the dealers if it were asked.
class editor_ctrl_t : public double_base_ctrl_t, public game_ctrl_calls_t {
 public:
  void show_hud_panel(bool flag) override { said().push_back("panel " + std::to_string(flag)); }
  void grant_all_dealers() override { said().push_back("dealers"); }
};

class mode_test : public frame_test {
 protected:
  void SetUp() override {
    frame_test::SetUp();
    // Static because each record is registered by its address and must stay valid after SetUp
    // returns.
    static const entity_reg_t records[] = {
        class_record<ctrl_t>("test.ctrl", 0), class_record<economy_t>("test.economy", 0),
        class_record<car_t>("test.car", 0), class_record<env_t>("test.env", ENT_REG_WORLD),
        class_record<editor_ctrl_t>("test.editor_ctrl", 0)};
    for (const entity_reg_t& r : records) entity_register(&r);
    put("/scripts/game/game.esc",
        "def test.ctrl {\n name:\"game\"\n def test.economy { name:\"economy\" }\n def test.env { "
        "name:\"environment\" }\n}\n");
    put("/scripts/game/car_actor.esc", "def test.car { name:\"truck\" }\n");
    put("/scripts/editor/edit.esc", "def editor.ctrl { name:\"editor\" }\n");
    said().clear();
    economy_t::money = 0;
    // Statics keep the values of the previous test, so each test starts from the defaults again.
    car_t::enables_menu = true;
    vxapi::inp_init_devices();
    vxapi::inp_init_input(game_impulses);
    for (int i = 0; i < GAME_COMMAND_COUNT; ++i) vxapi::cmd_register_command(&game_commands[i]);
    // Without the handler a mode command would be stored and never carried out, since the commands
    // themselves build no world.
    set_client_mode_handler(client_mode_handler);
  }
  void TearDown() override {
    // The world goes first, while the classes and services of the base fixture still exist; input
    // is reset last because ending a world still touches the bindings.
    client->destroy_bridge();
    frame_test::TearDown();
    vx_inp_reset();
  }
  // A console line, then the frame that runs what it stored.
  void run(const char* line) {
    vxapi::cmd_execute(line);
    frame();
  }
  bridge_registry_t* registry() const { return client->bridge ? client->bridge->registry : nullptr; }
  // Gives 0 when no world runs, so a mode can be compared without a null check in each test.
  int mode() const { return registry() ? registry()->mode : 0; }
  static bool menu_key_bound() { return vxapi::_inp_search_trigger_command("game_menu", nullptr) != nullptr; }
};

// The word count includes the command itself. No frame runs between the cases, so each line
// overwrites the one before: after "edit a b" the third word must be empty again for "map road",
// and both arguments for "quit".
TEST_F(mode_test, each_command_stores_its_own_words_and_a_later_one_replaces_it) {
  struct {
    const char* line;
    int argc;
    const char* words[3];
  } cases[] = {
      {"edit a b", 3, {"edit", "a", "b"}},
      {"map road", 2, {"map", "road", ""}},
      {"quit", 1, {"quit", "", ""}},
  };
  for (const auto& c : cases) {
    vxapi::cmd_execute(c.line);
    const pending_command_t& p = client->get_pending_command();
    EXPECT_TRUE(p.set) << c.line;
    EXPECT_EQ(p.argc, c.argc) << c.line;
    for (int i = 0; i < 3; ++i) EXPECT_STREQ(p.word[i], c.words[i]) << c.line;
  }
  // Two in one frame: only the later runs.
  vxapi::cmd_execute("edit road");
  vxapi::cmd_execute("map road");
  frame();
  EXPECT_EQ(mode(), WORLD_GAME);
  EXPECT_FALSE(client->get_pending_command().set);
}

// Walks through all four worlds in one run. Command names ignore case, and an unknown word leaves
// the running world untouched.
TEST_F(mode_test, the_mode_cycle_builds_one_world_at_a_time) {
  struct {
    const char* line;
    int mode;
  } steps[] = {{"main_menu", WORLD_MENU},       {"map road", WORLD_GAME},  {"edit road", WORLD_EDITOR},
               {"preview road", WORLD_PREVIEW}, {"MAIN_MENU", WORLD_MENU}, {"bogus", WORLD_MENU}};
  for (const auto& s : steps) {
    game_bridge_t* before = client->bridge;
    run(s.line);
    EXPECT_EQ(mode(), s.mode) << s.line;
    if (std::strcmp(s.line, "bogus") == 0) {
      EXPECT_EQ(client->bridge, before);
    } else {
      EXPECT_NE(client->bridge, before) << s.line;
    }
  }
  EXPECT_EQ(said(), (std::vector<std::string>{"place 0", "panel 0", "place 0", "panel 0"}));
}

// The name decides whether a world is built. Without one the running menu world stays the same
// object, and only the in-game menu is enabled and its key bound.
TEST_F(mode_test, map_without_a_name_only_rebinds_the_menu_key) {
  run("main_menu");
  game_bridge_t* menu = client->bridge;
  EXPECT_FALSE(menu_key_bound());
  run("map");
  EXPECT_EQ(client->bridge, menu);
  EXPECT_EQ(mode(), WORLD_MENU);
  EXPECT_TRUE(menu->game_menu_enabled);
  EXPECT_TRUE(menu_key_bound());
  EXPECT_TRUE(said().empty());
}

// The start fails within one frame, and the main menu is only stored as the next command, so there
// is no world until the frame after. Input has to be on again by then, because starting a map
// switches it off and the menu would not react.
TEST_F(mode_test, a_game_map_that_cannot_spawn_goes_back_to_the_main_menu_with_input_on) {
  log_capture_t cap;
  run("map nowhere");
  EXPECT_EQ(client->bridge, nullptr);
  EXPECT_TRUE(vxapi::inp_is_active());
  EXPECT_TRUE(cap.contains("The map nowhere cannot be started: back to the main menu."));
  EXPECT_EQ(vx_exit_status(), 0) << "asked from the console: the program has not failed";
  frame();
  EXPECT_EQ(mode(), WORLD_MENU);
}

// A save that does not load leaves no empty career: one starts from the
// values the new-game window stored (mode clamped to the level reached).
TEST_F(mode_test, a_save_that_does_not_load_starts_a_new_career_from_the_new_game_values) {
  create_game_def_pool();
  put("/saves/career.sav", "abc");
  const std::pair<const char*, const char*> stored[] = {
      {"g_player_name", "Ann"}, {"g_player_face", "7"}, {"g_player_hq", "Boston"}, {"g_player_mode", "2"}, {"g_level", "1"}};
  // The client's variables are not registered in this fixture: records of the same names stand in.
  static cvar_t records[5];
  for (size_t i = 0; i < 5; ++i) {
    // Registers a record only where the name is still unknown, then sets the value in either case.
    if (!vxapi::cvar_get(stored[i].first)) {
      records[i] = cvar_make_stored(stored[i].first, "", CVAR_TEXT);
      ASSERT_TRUE(vxapi::_cvar_register_variable(&records[i], 0));
    }
    ASSERT_TRUE(vxapi::cvar_get(stored[i].first)->set(stored[i].second));
  }
  struct case_t {
    const char* save;
    const char* why;
  } cases[] = {{"/saves/career.sav", "The save /saves/career.sav cannot be loaded: a new career starts on the map."},
               {"/maps/road.mbd", "'/maps/road.mbd' is not a save game: the map starts without it"}};
  for (const case_t& k : cases) {
    SCOPED_TRACE(k.save);
    // Set again for each case, because the run clears it: the new career has to see an empty load
    // name.
    get_game_context()->set_value("load_game_name", k.save);
    said().clear();
    log_capture_t cap;
    run("map road");
    EXPECT_EQ(mode(), WORLD_GAME);
    EXPECT_TRUE(cap.contains(k.why));
    // The load says why (here: the test world has no environment).
    if (k.save[1] == 's') {
      EXPECT_TRUE(cap.contains("[save] /saves/career.sav: "));
    }
    ASSERT_GE(said().size(), 2u);
    // The stored face number 7 becomes the two-digit material name face07.mat. The career comes
    // first and the truck is placed after it.
    EXPECT_EQ(said()[0], "career Ann face07.mat Boston 2 []");
    EXPECT_EQ(said()[1], "place 0");
    // The exit ends the world and stores the main menu; the extra frame runs it, so the next case
    // does not start from a game world.
    run("exit");
    frame();
  }
  release_game_def_pool();
}

// Leaving takes two frames: in the first the world ends and the follow-up command is stored, in
// the second that command runs. Between them there is no bridge, which is where the stored words
// can be checked.
TEST_F(mode_test, exit_from_a_preview_runs_edit_with_the_map_name_and_from_a_game_the_main_menu) {
  run("preview road");
  ASSERT_EQ(mode(), WORLD_PREVIEW);
  run("exit");
  EXPECT_EQ(client->bridge, nullptr);
  EXPECT_STREQ(client->get_pending_command().word[0], "edit");
  EXPECT_STREQ(client->get_pending_command().word[1], "road");
  frame();
  EXPECT_EQ(mode(), WORLD_EDITOR);
  EXPECT_STREQ(registry()->map_path(), "/maps/road.mbd");

  run("map road");
  run("exit");
  EXPECT_STREQ(client->get_pending_command().word[0], "main_menu");
  run("exit");  // replaces the stored main menu; without a world "exit" runs it
  frame();
  EXPECT_EQ(mode(), WORLD_MENU);
}

// The same recovery as for a game map, but back to the editor, where a preview is started from.
TEST_F(mode_test, a_preview_that_cannot_spawn_goes_back_to_the_editor_with_input_on) {
  log_capture_t cap;
  run("preview nowhere");
  EXPECT_EQ(client->bridge, nullptr);
  EXPECT_TRUE(vxapi::inp_is_active());
  EXPECT_TRUE(cap.contains("The map nowhere cannot be previewed: back to the editor."));
  frame();
  EXPECT_EQ(mode(), WORLD_EDITOR);
}

// The name is taken only at a count of exactly two words. With an extra word the editor still
// opens, but with an empty map path. Input is on right after the start, unlike in a game or
// preview world.
TEST_F(mode_test, edit_takes_the_name_only_when_it_is_the_one_argument) {
  struct {
    const char* line;
    const char* path;
  } cases[] = {{"edit road", "/maps/road.mbd"}, {"edit road extra", ""}, {"edit", ""}};
  for (const auto& c : cases) {
    run(c.line);
    ASSERT_EQ(mode(), WORLD_EDITOR) << c.line;
    EXPECT_STREQ(registry()->map_path(), c.path) << c.line;
    EXPECT_FALSE(menu_key_bound()) << c.line;
    EXPECT_TRUE(vxapi::inp_is_active()) << c.line;
  }
}

TEST_F(mode_test, pause_acts_only_while_the_game_menu_is_enabled) {
  // Keeps the truck from enabling the menu, so the world starts with the flag off and the first
  // pause must change nothing.
  car_t::enables_menu = false;
  run("map road");
  ASSERT_EQ(mode(), WORLD_GAME);
  said().clear();
  run("pause");
  EXPECT_FALSE(client->bridge->paused);
  EXPECT_TRUE(said().empty());

  client->bridge->game_menu_enabled = true;
  // The command toggles: the first run pauses, the second resumes, and the truck is told each
  // time.
  run("pause");
  EXPECT_TRUE(client->bridge->paused);
  run("pause");
  EXPECT_FALSE(client->bridge->paused);
  EXPECT_EQ(said(), (std::vector<std::string>{"pause 1", "pause 0"}));
}

// The word after "cheat" is compared whole and without regard to case, so "star" and "stars" are
// two cheats. A missing word, a truck without a make and an unknown word all do nothing.
TEST_F(mode_test, cheats_act_at_once_and_all_is_six_times_the_money) {
  run("map road");
  ASSERT_EQ(mode(), WORLD_GAME);
  said().clear();
  struct {
    const char* line;
    std::vector<std::string> effect;
  } cases[] = {
      {"cheat", {}},
      {"cheat truck", {}},
      {"cheat truck p351", {"respawn p351"}},
      {"cheat TRAILER", {"cheat 6"}},
      {"cheat drivers", {"cheat 1"}},
      {"cheat stars", {"cheat 5"}},
      {"cheat star", {"cheat 4"}},
      {"cheat nonsense", {}},
      {"cheat dealers", {"dealers"}},
  };
  for (const auto& c : cases) {
    said().clear();
    vxapi::cmd_execute(c.line);
    EXPECT_EQ(said(), c.effect) << c.line;
  }
  economy_t::money = 0;
  vxapi::cmd_execute("cheat money");
  // The gain of one money cheat is measured instead of written down, so the sixfold check holds
  // whatever the single amount is.
  const int once = economy_t::money;
  economy_t::money = 0;
  said().clear();
  vxapi::cmd_execute("cheat all");
  EXPECT_EQ(economy_t::money, 6 * once);
  // The order counts too: with "all" the dealers are opened first and the stars come last.
  EXPECT_EQ(said().front(), "dealers");
  EXPECT_EQ(said().back(), "cheat 5");
}

// A world command given in the frame a world change waits for would act on
// the world about to go: it says so and does nothing; without a world too.
TEST_F(mode_test, a_world_command_while_the_world_changes_or_without_one_says_so) {
  struct {
    const char* before;
    const char* line;
    const char* says;
  } cases[] = {
      {nullptr, "cheat money", "[game] \"cheat\" did not run: no world runs"},
      {"map road", "cheat money", "[game] \"cheat\" did not run: \"map road\" changes the world at the end of this frame"},
      {"map road", "g_set_time 12", "[game] \"g_set_time\" did not run: \"map road\" changes the world"},
      {"exit", "g_set_cloud", "[game] \"g_set_cloud\" did not run: \"exit\" changes the world"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    // A world is built first, and then the second command is only stored, without a frame. The
    // world command that follows thus meets a running world with a change pending, which is the
    // state under test.
    if (c.before) run("map road");  // a world to act on, about to change
    economy_t::money = 0;
    said().clear();
    log_capture_t cap;
    if (c.before) vxapi::cmd_execute(c.before);
    vxapi::cmd_execute(c.line);
    EXPECT_TRUE(cap.contains(c.says)) << cap.text();
    EXPECT_EQ(economy_t::money, 0);
    // Lets the pending change run and then leaves the world, so that nothing stays stored for the
    // next row.
    frame();
    run("exit");
  }
  // Once the map runs, the same line acts.
  run("map road");
  // The counterpart of the refusals above: with a world running and nothing pending, the same line
  // must change the money.
  vxapi::cmd_execute("cheat money");
  EXPECT_GT(economy_t::money, 0);
}

// The game's commands go away together with the world, so a later console line cannot reach a
// client that has already quit.
TEST_F(mode_test, quit_ends_the_world_and_unregisters_every_command_of_the_client) {
  run("map road");
  ASSERT_NE(client->bridge, nullptr);
  run("quit");
  EXPECT_EQ(client->bridge, nullptr);
  EXPECT_FALSE(menu_key_bound());
  for (int i = 0; i < GAME_COMMAND_COUNT; ++i) EXPECT_EQ(vxapi::cmd_get(game_commands[i].name), nullptr) << i;
}

// What each step leaves behind that the player notices: sound tags, context
// defaults, loading stages, input, bindings and the in-game menu.
TEST_F(mode_test, main_menu_switches_to_the_menu_sound_tags) {
  run("map road");
  // Puts the tags into the opposite state first. Otherwise the checks could pass on what was left
  // from before, without main_menu doing anything.
  vxapi::snd_set_current_tag(MODE_TAG_WORLD);
  vxapi::_snd_enable_tag(MODE_TAG_WORLD, 0);
  vxapi::snd_disable_tag(MODE_TAG_MENU);
  run("main_menu");
  vx_snd_world_t w{};
  vx_snd_get_world(&w);
  EXPECT_EQ(w.current_tag, MODE_TAG_MENU);
  EXPECT_TRUE(vx_snd_tag_enabled(MODE_TAG_MENU));
  EXPECT_FALSE(vx_snd_tag_enabled(MODE_TAG_WORLD));
}

// Defaults go only into fields that are still empty: the first map sets face05.mat and mode 3, and
// the second leaves face01.mat and mode 1 as the test set them. The pool is created first because
// there is no context without it.
TEST_F(mode_test, map_fills_the_empty_context_and_keeps_what_is_set) {
  create_game_def_pool();
  def_obj_t* ctx = get_game_context();
  ASSERT_NE(ctx, nullptr);
  run("map road");
  EXPECT_STREQ(ctx->get_value("face_img_name"), "face05.mat");
  EXPECT_STREQ(ctx->get_value("mode"), "3");
  EXPECT_EQ(client->loading_stages, 18);
  EXPECT_FALSE(vxapi::inp_is_active()) << "the world switches input on when it is ready";
  ctx->set_value("face_img_name", "face01.mat");
  ctx->set_int("mode", 1);
  run("map road");
  EXPECT_STREQ(ctx->get_value("face_img_name"), "face01.mat");
  EXPECT_STREQ(ctx->get_value("mode"), "1");
  run("edit road");
  // The bar's length depends on the mode: 17 stages for the editor against 18 for a game map.
  EXPECT_EQ(client->loading_stages, 17);
  release_game_def_pool();
}

TEST_F(mode_test, a_preview_keeps_input_off_until_its_world_is_ready) {
  run("preview road");
  ASSERT_EQ(mode(), WORLD_PREVIEW);
  EXPECT_FALSE(vxapi::inp_is_active());
}

// The mask reaches the environment as a plain number, unchanged: 37 is 32 + 4 + 1, so bits 0, 2
// and 5 are set.
TEST_F(mode_test, the_sky_cheat_passes_its_mask_and_dealers_open_only_in_game_worlds) {
  run("map road");
  said().clear();
  vxapi::cmd_execute("cheat sky 37");
  EXPECT_EQ(said(), (std::vector<std::string>{"parts 37"}));

  // The script is replaced before the editor world is built, because the controller is spawned
  // from it at that point.
  put("/scripts/editor/edit.esc", "def test.editor_ctrl { name:\"editor\" }\n");
  run("edit road");
  ASSERT_EQ(mode(), WORLD_EDITOR);
  said().clear();
  log_capture_t log;
  vxapi::cmd_execute("cheat dealers");
  EXPECT_TRUE(said().empty());
  EXPECT_FALSE(log.contains("Access to all truck dealers was granted."));
}

// The editor's keys must not outlive its world. The preview that follows sets no bindings, so the
// command can only have gone through the restore done when the editor world ended.
TEST_F(mode_test, ending_the_editor_world_brings_the_game_bindings_back) {
  run("edit road");
  ASSERT_EQ(mode(), WORLD_EDITOR);
  // As the editor installs its own set.
  vxapi::_inp_bind_command(vxapi::_inp_get_trigger_name("f5"), "editor_only", 1);
  ASSERT_NE(vxapi::_inp_search_trigger_command("editor_only", nullptr), nullptr);
  run("preview road");  // restores nothing itself
  EXPECT_EQ(vxapi::_inp_search_trigger_command("editor_only", nullptr), nullptr);
}

// The menu world has no in-game menu to open, so the same command must leave its pause count at 0.
TEST_F(mode_test, post_load_opens_the_in_game_menu_except_in_the_menu_world) {
  run("map road");
  ASSERT_EQ(client->bridge->pause_count, 0);
  run("post_load");
  EXPECT_EQ(client->bridge->pause_count, 1) << "the in-game menu pauses the world";
  EXPECT_TRUE(client->bridge->draw_world) << "and leaves it drawn behind the menu";
  EXPECT_TRUE(registry()->truck_icons_dirty);
  run("main_menu");
  run("post_load");
  EXPECT_EQ(client->bridge->pause_count, 0);
}

TEST_F(mode_test, quit_stops_the_music_and_removes_the_pointer) {
  ASSERT_TRUE(ui_init());
  put("/ui/pointer.esc", "def ui.window { }\n");
  ASSERT_TRUE(ui_pinsert(0, "/ui/pointer.esc"));
  put_music("/music/menu.wav");
  client->play_music("/music/menu.wav");
  ASSERT_NE(client->music, nullptr);
  // Makes sure a sound handle exists beforehand, so that the count of 0 after quitting is the work
  // of the command.
  ASSERT_EQ(vx_snd_handle_count(), 1);
  run("quit");
  EXPECT_EQ(client->music, nullptr);
  EXPECT_EQ(vx_snd_handle_count(), 0);
  EXPECT_EQ(ui_pget(0), nullptr);
  // The interface is shut down last, since the quit command still needs it to remove the pointer.
  ui_shutdown();
}

}  // namespace
