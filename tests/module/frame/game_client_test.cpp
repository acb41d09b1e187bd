/*
 * Drives a game client through start-up, console commands, surface-material loading and shutdown,
 * and checks its state, the log, the written files and the recorded graphics and window calls. A
 * test writes its defs, window scripts or autoexec.cfg into a temporary tree first, because
 * start() runs the whole start-up before it returns. Where a test needs the end of a run,
 * vx_processes_shutdown ends the client, and tests that start another one call vx_console_reset in
 * between. The command line, environment, working directory, console and recorders belong to the
 * process, so the fixture puts them back after the test.
 */
#include "frame/game_client.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "base/engine_api.h"
#include "base/text_util.h"
#include "engine/vfs/temp_tree.h"
#include "frame/game_defs.h"
#include "frame/key_bindings.h"
#include "frame/module_state.h"
#include "frame/translate.h"
#include "module_fixture.h"
#include "support/log_capture.h"
#include "vx/gfx_rec.h"
#include "vx/inp.h"
#include "vx/item.h"
#include "vx/lcl.h"
#include "vx/matter.h"
#include "vx/oswindow.h"
#include "vx/ui.h"
#include "vx/win32_script.h"

namespace {

// Puts a program name at index 0, as argv has it, so the options begin at index 1: {"-map", "usa"}
// is passed as three words. An empty list still passes one word, which is how the fixture drops
// the options of an earlier run.
void set_command_line(std::vector<const char*> words) {
  words.insert(words.begin(), "kolvar");
  vx_host_start(static_cast<int>(words.size()), words.data());
}

class game_client_test : public module_test {
 protected:
  void SetUp() override {
    module_test::SetUp();
    tree.mount();
    const char* old = std::getenv("XDG_DATA_HOME");
    had_xdg = old != nullptr;
    // getenv returns a pointer into the environment, which the setenv below may change, so the
    // text is copied first.
    if (old) old_xdg = old;
    setenv("XDG_DATA_HOME", (tree.root() + "/xdg").c_str(), 1);
    ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
    ASSERT_EQ(chdir(tree.root().c_str()), 0);
    set_command_line({});
    gfx_rec_reset();
    vx_oswindow_reset();
    vx_inp_reset();
    lcl_api_request();
    lcl_callback(game_translate);
  }
  // Runs the base class's teardown while the translator and the temporary tree are still in place,
  // then undoes SetUp. The working directory is moved back before the tree is unmounted, so the
  // process is not left standing in the tree's folder.
  void TearDown() override {
    // A run that asked to end leaves no status behind for the next one.
    vx_request_exit(0);
    module_test::TearDown();
    release_local_def();
    lcl_callback(nullptr);
    lcl_api_release();
    vx_console_reset();
    gfx_rec_reset();
    vx_oswindow_reset();
    vx_inp_reset();
    set_command_line({});
    // A variable that was unset before must be removed again; setting it to an empty text would
    // leave it present in the environment.
    if (had_xdg)
      setenv("XDG_DATA_HOME", old_xdg.c_str(), 1);
    else
      unsetenv("XDG_DATA_HOME");
    ASSERT_EQ(chdir(cwd), 0);
    temp_tree_t::unmount();
  }
  std::string home() const { return tree.root() + "/xdg/kolvar"; }
  void data(const std::string& rel, const std::string& text) { temp_tree_t::put(tree.base(), rel, text); }
  // The command line has to be in place before the client starts, since start-up turns it into the
  // first pending command. Nothing here deletes the client: after process_add it is ended through
  // vx_processes_shutdown, and the tests leave the returned pointer alone after that.
  game_client* start(std::vector<const char*> args = {}) {
    set_command_line(args);
    auto* c = new game_client();
    vxapi::process_add(c, 0);
    c->client_startup();
    return c;
  }
  temp_tree_t tree;
  bool had_xdg = false;
  std::string old_xdg;
  char cwd[4096] = {};
};

TEST_F(game_client_test, start_up_in_order) {
  log_capture_t log;
  game_client* c = start();
  EXPECT_EQ(current_client, c);
  EXPECT_STREQ(c->get_name(), "game");
  EXPECT_EQ(c->get_order(), -100);

  std::vector<std::string> order = {"Kolvar init ver.1.07 (rev. 6619) retail version.", "home directory @",
                                    "no init.cfg: nothing to run", "failed to open /autoexec.cfg"};
  // Holds the log position of the previous fragment. It starts at -1, so a first fragment found at
  // position 0 passes, while a missing one leaves its search at -1 and fails.
  long last = -1;
  for (const std::string& part : order) {
    long at = -1;
    for (size_t i = 0; i < log.lines().size(); ++i)
      if (log.lines()[i].find(part) != std::string::npos) at = static_cast<long>(i);
    EXPECT_GT(at, last) << part;
    last = at;
  }

  const std::vector<std::string> want = {"oswindow_init Kolvar game 10",
                                         "init_devices 2",
                                         "device_init rec",
                                         "mode_init 1 0 1",
                                         "pixelformat_choose 32 24 ok",
                                         "oswindow_create 2 0 0x201801 800 600 1",
                                         "oswindow_show window",
                                         "oswindow_activate_main_window"};
  // The trace is cut down to the eight named calls before it is compared, so other recorded calls
  // in between do not matter; an empty difference means a match.
  EXPECT_EQ(gfx_rec_golden_diff(
                want, gfx_rec_trace_calls(gfx_rec_trace(), {"oswindow_init", "init_devices", "device_init", "mode_init",
                                                            "pixelformat_choose", "oswindow_create", "oswindow_show",
                                                            "oswindow_activate_main_window"})),
            "");

  for (const char* dir : {"maps", "saves", "screenshots", "music"})
    EXPECT_TRUE(temp_tree_t::exists(home() + "/" + dir)) << dir;

  c_item_t* refl = c->get_reflection_item();
  ASSERT_NE(refl, nullptr);
  EXPECT_STREQ(vxapi::ci_get_name(refl), "/procedural/reflection.tobj");
  EXPECT_EQ(refl->flags & 0x2212u, 0x2212u);
  ASSERT_NE(c->get_generic_reflection(), nullptr);
  EXPECT_STREQ(vxapi::ci_get_name(c->get_generic_reflection()), "/materials/reflections/generic.tobj");
  EXPECT_EQ(refl->alias, c->get_generic_reflection());

  inp_impulse_t* imp = vxapi::_inp_get_impulse_name("camera_rotate");
  ASSERT_NE(imp, nullptr) << "the game's impulses are known";
  EXPECT_EQ(imp->code, 167);
  EXPECT_EQ(game_def_pool_users(), 1);
  EXPECT_NE(default_game_bindings, nullptr);
  EXPECT_NE(get_game_context(), nullptr);
  EXPECT_STREQ(c->get_pending_command().word[0], "main_menu");
}

// The stored face is a row of the new-game window's faces, or -1: a number
// outside them is refused and the value kept.
TEST_F(game_client_test, a_face_outside_the_drivers_there_are_is_refused) {
  // Three driver defs make three faces, so the accepted numbers below are -1 and 1 to 3; 0 lies
  // between them and is refused.
  for (const char* d : {"ann", "bob", "cid"}) data(std::string("defs/drivers/") + d + ".def", "def driver {\n}\n");
  start();
  cvar_t* face = vxapi::cvar_get("g_player_face");
  ASSERT_NE(face, nullptr);
  const struct {
    const char* text;
    bool taken;
  } cases[] = {{"2", true}, {"-0x10", false}, {"0", false}, {"4", false}, {"3", true}, {"-1", true}, {"0x2", true}};
  // The rows share one client, so a refused value is judged against what the last accepted row
  // left: after "2", the rows "-0x10", "0" and "4" all have to leave "2". An accepted value keeps
  // its spelling, so "0x2" is stored as "0x2".
  for (const auto& c : cases) {
    const std::string before = face->string_value();
    log_capture_t log;
    vxapi::cmd_execute((std::string("g_player_face ") + c.text).c_str());
    EXPECT_EQ(face->string_value(), c.taken ? std::string(c.text) : before) << c.text;
    EXPECT_EQ(log.contains("\"g_player_face\" takes -1 or a face from 1 to 3"), !c.taken) << c.text << log.text();
  }
}

TEST_F(game_client_test, commands_and_variables) {
  start();
  for (const char* name : {"quit", "map", "preview", "exit", "edit", "pause", "main_menu", "game_menu", "post_load",
                           "cheat", "g_set_time", "g_set_fov", "g_set_fp", "g_set_cloud", "screenshot"})
    EXPECT_NE(vxapi::cmd_get(name), nullptr) << name;
  // Beside the game's, the user interface's own "ui".
  EXPECT_NE(vxapi::cmd_get("ui"), nullptr);
  int commands = 0;
  vxapi::cmd_get_list(&commands);
  EXPECT_EQ(commands, GAME_COMMAND_COUNT + 1);

  // One row for each configuration variable: its name, its default and its type. The default is
  // compared as text, so "1.0" and "1" are different here.
  struct {
    const char* name;
    const char* def;
    int type;
  } vars[] = {
      {"g_console", "0", CVAR_INT},
      {"g_minicon", "0", CVAR_INT},
      {"g_fps", "0", CVAR_INT},
      {"g_colbox", "0", CVAR_INT},
      {"g_traffic", "1", CVAR_INT},
      {"g_flyspeed", "5000.0", CVAR_REAL},
      {"g_level", "0", CVAR_INT},
      {"g_quality", "0", CVAR_INT},
      {"g_player_name", "Player", CVAR_TEXT},
      {"g_player_face", "-1", CVAR_INT},
      {"g_player_hq", "", CVAR_TEXT},
      {"g_career_map", "region", CVAR_TEXT},
      {"g_player_mode", "0", CVAR_INT},
      {"g_game_details", "2", CVAR_INT},
      {"g_traffic_density", "1.0", CVAR_REAL},
      {"g_target_arrow", "1", CVAR_INT},
      {"g_trans_auto", "1", CVAR_INT},
      {"g_wipers_auto", "1", CVAR_INT},
      {"g_blinkers_auto", "1", CVAR_INT},
      {"g_cb_enabled", "1", CVAR_INT},
      {"g_fatigue", "0", CVAR_INT},
      {"g_police", "1", CVAR_INT},
      {"g_time_cargo", "1", CVAR_INT},
      {"g_upgrade_anywhere", "0", CVAR_INT},
      {"g_view_dist", "1.0", CVAR_REAL},
      {"g_joy_axis_steer", "16", CVAR_INT},
      {"g_joy_axis_steer_dz", "0.0", CVAR_REAL},
      {"g_joy_axis_steer_sens", "0.6", CVAR_REAL},
      {"g_joy_axis_combine", "0", CVAR_INT},
      {"g_joy_axis_ff", "0", CVAR_INT},
      {"g_joy_axis_throttle", "16", CVAR_INT},
      {"g_joy_axis_throttle_dz", "0.0", CVAR_REAL},
      {"g_joy_ff_gain", "1.0", CVAR_REAL},
      {"g_joy_axis_brake", "16", CVAR_INT},
      {"g_joy_axis_brake_dz", "0.0", CVAR_REAL},
      {"g_steering_func_param", "0.0", CVAR_REAL},
      {"g_mouse_control", "0", CVAR_INT},
      {"g_ode_timings", "0", CVAR_INT},
      {"g_bsizex", "3000000", CVAR_INT},
      {"g_bsizey", "3000000", CVAR_INT},
      {"g_boffx", "0", CVAR_INT},
      {"g_boffy", "0", CVAR_INT},
      {"r_driver", "gl", CVAR_TEXT},
      {"r_device", "gl", CVAR_TEXT},
      {"r_mode", "800x600x32x0", CVAR_TEXT},
      {"r_fullscreen", "1", CVAR_INT},
      {"r_path", "3", CVAR_INT},
      {"r_gamma", "1.0", CVAR_REAL},
  };
  // Adding a variable to the game without a row here, or dropping a row, stops the build.
  static_assert(sizeof vars / sizeof vars[0] == GAME_VARIABLE_COUNT);
  for (const auto& v : vars) {
    cvar_t* cv = vxapi::cvar_get(v.name);
    ASSERT_NE(cv, nullptr) << v.name;
    EXPECT_STREQ(cv->def, v.def) << v.name;
    EXPECT_EQ(cv->type, v.type) << v.name;
    EXPECT_EQ(cv->store, 1) << v.name;
  }
}

// args is the command line, words the first three words of the pending command, and says a log
// line, or null where no message is looked for. A word with a leading dash is not taken as the map
// name: "-map" "-edit" reports the missing name and still acts on -edit. With -edit before a valid
// -map, the map is chosen. "usa;quit" is refused whole, so start-up falls back to main_menu.
TEST_F(game_client_test, first_mode_from_the_command_line) {
  struct {
    std::vector<const char*> args;
    std::vector<std::string> words;
    const char* says;
  } cases[] = {
      {{"-map", "usa"}, {"map", "usa", ""}, nullptr},
      {{"-map"}, {"main_menu", "", ""}, "-map needs a map name after it: ignored"},
      {{"-map", "-edit"}, {"edit", "", ""}, "-map needs a map name after it: ignored"},
      {{"-edit"}, {"edit", "", ""}, nullptr},
      {{"-edit", "-map", "usa"}, {"map", "usa", ""}, nullptr},
      {{}, {"main_menu", "", ""}, nullptr},
      {{"-map", "usa;quit"}, {"main_menu", "", ""}, "-map: 'usa;quit' is not a map name: ignored"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.words[0] + " " + c.words[1]);
    log_capture_t log;
    game_client* client = start(c.args);
    const pending_command_t& p = client->get_pending_command();
    EXPECT_TRUE(p.set);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(p.word[i], c.words[i]);
    if (c.says) {
      EXPECT_TRUE(log.contains(c.says));
    }
    EXPECT_FALSE(vx_quit_requested()) << "the command is only stored";
    vx_processes_shutdown();
    vx_console_reset();
  }
}

// The console window opens unless g_console is "0"; the pointer is made
// hidden; a missing script is logged and start-up goes on; shutdown ends
// every window.
TEST_F(game_client_test, console_window_and_pointer) {
  // The last row asks for the console window but has no scripts, so no window is expected there
  // although g_console is "1".
  struct {
    const char* console;
    bool scripts;
    bool window;
  } cases[] = {{"0", true, false}, {"1", true, true}, {"1", false, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string("g_console ") + c.console + (c.scripts ? "" : ", no scripts"));
    for (const char* rel : {"ui/system/console.esc", "ui/pointers/main.esc"}) {
      // The file of the row before is removed first, so a row without scripts finds none. In the
      // first row there is nothing to remove, and the result is ignored.
      std::remove((tree.base() + "/" + rel).c_str());
      if (c.scripts) data(rel, "def ui.window { rect:\"0 10 10 0\" }\n");
    }
    // g_console is set through autoexec.cfg because the window is decided during start-up, before
    // the test could run a command itself.
    data("autoexec.cfg", std::string("set g_console ") + c.console + "\n");
    log_capture_t log;
    game_client* client = start();
    EXPECT_EQ(client->get_console_window() != nullptr, c.window);
    EXPECT_EQ(ui_wget("system_02", "console"), client->get_console_window());
    if (c.window) {
      ui_window_t* w = ui_window_of(client->get_console_window());
      ASSERT_NE(w, nullptr);
      EXPECT_EQ(w->get_insert_word(), 9u);
      EXPECT_FALSE(w->visible);
    }
    // The pointer depends on its script and not on g_console: the first row has no console window
    // and still has a pointer.
    ui_window_t* pointer = ui_window_of(ui_pget(0));
    ASSERT_EQ(pointer != nullptr, c.scripts);
    if (pointer) {
      EXPECT_FALSE(pointer->visible) << "the pointer waits for a mode to show it";
    }
    if (!c.scripts) {
      EXPECT_TRUE(log.contains("/ui/pointers/main.esc: the window script cannot be read"));
      EXPECT_TRUE(log.contains("/ui/system/console.esc: the window script cannot be read"));
    }
    EXPECT_STREQ(client->get_pending_command().word[0], "main_menu") << "start-up went on";
    vx_processes_shutdown();
    EXPECT_EQ(vx_ui_window_count(), 0);
    vx_console_reset();
  }
}

TEST_F(game_client_test, shutdown_removes_an_open_loading_window) {
  data("ui/loading.esc", "def ui.window { }\n");
  game_client* c = start();
  c->begin_loading(2);
  EXPECT_NE(ui_wget("loading", "start"), nullptr);
  vx_processes_shutdown();
  EXPECT_EQ(vx_ui_window_count(), 0);
}

TEST_F(game_client_test, stored_commands) {
  game_client* c = start();
  vxapi::cmd_execute("map usa extra more");
  const pending_command_t& p = c->get_pending_command();
  EXPECT_TRUE(p.set);
  EXPECT_EQ(p.argc, 4);
  EXPECT_STREQ(p.word[0], "map");
  EXPECT_STREQ(p.word[1], "usa");
  EXPECT_STREQ(p.word[2], "extra");
  std::string long_word(300, 'w');
  vxapi::cmd_execute(("edit " + long_word).c_str());
  EXPECT_STREQ(p.word[0], "edit") << "a later command replaces the earlier one";
  EXPECT_EQ(std::string(p.word[1]), std::string(127, 'w'));
  // "extra" from the earlier command must be gone; a leftover word would look like an argument of
  // edit.
  EXPECT_STREQ(p.word[2], "");
  EXPECT_EQ(p.argc, 2);
}

// index is the recorder's mode number, with -1 expected for a window. "2" is expected to act as
// "1": the setting is on or off, not a mode number.
TEST_F(game_client_test, fullscreen_setting) {
  struct {
    const char* value;
    bool fullscreen;
    int index;
  } cases[] = {{"0", false, -1}, {"1", true, 1}, {"2", true, 1}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.value);
    data("autoexec.cfg", std::string("set r_fullscreen ") + c.value + "\nset r_mode 800x600x32x60\n");
    game_client* client = start();
    EXPECT_EQ(client->get_request().fullscreen, c.fullscreen);
    int refresh;
    bool full;
    EXPECT_EQ(gfx_rec_mode(client->get_device(), &refresh, &full), c.index);
    EXPECT_EQ(full, c.fullscreen);
    EXPECT_EQ(refresh, 60);
    vx_processes_shutdown();
    vx_console_reset();
  }
}

// Five ways for a number to fail: "1e999" is past a double, "1e39" fits a double but is past a
// float's largest value of about 3.4e38, "nan" and "-inf" are spelled out, and "soft" is no
// number.
TEST_F(game_client_test, surface_materials_with_numbers_that_are_not_finite_are_left_out) {
  struct {
    const char* name;
    const char* text;
    const char* says;
  } cases[] = {
      {"ice", "def material { slippery:\"1e999\" }", "ice.def: slippery is \"1e999\", not a finite number"},
      {"tar", "def material { brakery:\"nan\" }", "tar.def: brakery is \"nan\", not a finite number"},
      {"sand", "def material { slowery:\"-inf\" }", "sand.def: slowery is \"-inf\", not a finite number"},
      {"snow", "def material { slippery:\"1e39\" }", "snow.def: slippery is \"1e39\", not a finite number"},
      {"clay", "def material { slippery:\"soft\" }", "clay.def: slippery is \"soft\", not a finite number"},
  };
  // The header counts six matters: asphalt at 0 and the five bad ones at 1 to 5, which is why row
  // i is looked up as matter i + 1.
  std::string db = "matters 6\n0 asphalt\n";
  for (int i = 0; i < 5; ++i) {
    db += std::to_string(i + 1) + " " + cases[i].name + "\n";
    data(std::string("defs/materials/") + cases[i].name + ".def", cases[i].text);
  }
  data("defs/matter.db", db);
  data("defs/materials/asphalt.def", "def material { slippery:\" 0.9 \" }");
  log_capture_t log;
  game_client* c = start();
  // A refused material still keeps its place in the array, so the count stays at 6.
  ASSERT_EQ(c->get_surface_count(), 6);
  EXPECT_FLOAT_EQ(c->get_surfaces()[0].slippery, 0.9f);
  for (int i = 0; i < 5; ++i) {
    EXPECT_TRUE(log.contains(cases[i].says)) << cases[i].name;
    EXPECT_EQ(matter_get_data(i + 1), nullptr) << cases[i].name;
  }
  c->release_surface_materials();
}

// The indices have a gap: 0, 1 and 3, with no 2. The array is addressed by matter index, so three
// matters need 4 records, the highest index plus one.
TEST_F(game_client_test, surface_materials_by_matter_index) {
  data("defs/matter.db", "matters 3\n0 asphalt\n1 mud\n3 grass\n");
  data("defs/materials/asphalt.def",
       "def material { slippery:\"0.9\" brakery:\"1.5\" slowery:\"0.1\" decal:\"/materials/decals/tyre.mat\" "
       "wheel_particle:\"" +
           std::string(80, 'p') + "\" }");
  // The block is named other, not material, so mud's 0.2 must not reach its record.
  data("defs/materials/mud.def", "def other { slippery:\"0.2\" }");
  data("defs/materials/grass.def", "def material { slippery:\"0.5\" wheel_particle:\"grass_dust\" }");
  game_client* c = start();
  ASSERT_EQ(c->get_surface_count(), 4);
  const surface_data_t* s = c->get_surfaces();
  EXPECT_FLOAT_EQ(s[0].slippery, 0.9f);
  EXPECT_FLOAT_EQ(s[0].brakery, 1.5f);
  EXPECT_FLOAT_EQ(s[0].slowery, 0.1f);
  ASSERT_NE(s[0].decal, nullptr);
  EXPECT_STREQ(vxapi::ci_get_name(s[0].decal), "/materials/decals/tyre.mat");
  EXPECT_EQ(std::string(s[0].wheel_particle), std::string(63, 'p'));
  EXPECT_FLOAT_EQ(s[1].slippery, 0.0f) << "a matter without a material keeps an empty record";
  EXPECT_FLOAT_EQ(s[3].slippery, 0.5f);
  EXPECT_EQ(s[3].decal, nullptr);
  EXPECT_STREQ(s[3].wheel_particle, "grass_dust");

  // Matter 1 has no usable material and matter 2 does not exist; both give null, where 0 and 3
  // give data.
  ASSERT_NE(matter_get_data(0), nullptr);
  EXPECT_EQ(matter_get_data(1), nullptr);
  EXPECT_EQ(matter_get_data(2), nullptr);
  ASSERT_NE(matter_get_data(3), nullptr);
  EXPECT_STREQ(matter_get_data(3)->wheel_particle, "grass_dust");

  // Release drops the records and the matter database; the load after it must count 4 again and
  // not add to the earlier ones.
  c->release_surface_materials();
  EXPECT_EQ(c->get_surfaces(), nullptr);
  EXPECT_EQ(get_used_matter_count(), 0) << "the matter database is released";
  c->load_surface_materials();
  EXPECT_EQ(c->get_surface_count(), 4) << "a second load starts afresh";
}

TEST_F(game_client_test, no_video_mode_ends_the_program) {
  struct {
    const char* name;
    const char* autoexec;
    bool no_modes;
  } cases[] = {
      {"no such driver", "set r_driver vulkan\n", false},
      {"no mode at all, though a window would do", "", true},
  };
  data("scripts/local.def", "def translate { sys_no_graphics:\"Graphics could not start.\" }");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    data("autoexec.cfg", c.autoexec);
    gfx_rec_reset();
    if (c.no_modes) gfx_rec_set_modes({});
    w32::begin_script();
    // The answer is queued before start(), because the box opens and is answered while start-up is
    // running.
    w32::answer_message_box(IDOK);
    log_capture_t log;
    game_client* client = start();
    auto boxes = w32::calls_of("MessageBoxA");
    EXPECT_TRUE(w32::end_script().empty());
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_NE(boxes[0].args.find("\"Graphics could not start.\", \"Kolvar\", 0x2010"), std::string::npos)
        << boxes[0].args;
    EXPECT_TRUE(log.contains("[vid] Graphics could not start."));
    EXPECT_TRUE(vx_quit_requested());
    EXPECT_EQ(vx_exit_status(), 1);
    EXPECT_FALSE(client->get_pending_command().set) << "start-up stops at the video";
    EXPECT_EQ(game_def_pool_users(), 0);

    // The ordered shutdown still stores the configuration.
    vx_processes_shutdown();
    EXPECT_TRUE(temp_tree_t::exists(home() + "/config.cfg"));
    EXPECT_EQ(current_client, nullptr);
    // Status 1 is put back to 0, so the same check in the next row cannot pass on this row's
    // status.
    vx_request_exit(0);
    vx_processes_shutdown();
    vx_console_reset();
    release_local_def();
  }
}

// The first start finds no /config.cfg for autoexec.cfg to run; the shutdown writes one, and the
// second start reads it.
TEST_F(game_client_test, shutdown_in_order_and_configuration_read_back) {
  data("autoexec.cfg", "exec /config.cfg\n");
  game_client* c = start();
  ASSERT_NE(c->get_generic_reflection(), nullptr);
  vxapi::cmd_execute("g_fps 1");
  vxapi::cmd_execute("set g_player_name \"Road Runner\"");
  gfx_rec_trace_clear();
  log_capture_t log;
  vx_processes_shutdown();
  EXPECT_EQ(current_client, nullptr);
  // The reverse of start-up: frame buffer and window go first, then mode, device and devices, and
  // the window system last.
  const std::vector<std::string> want = {"fbuffer_destroy",     "oswindow_destroy main", "mode_shutdown",
                                         "device_shutdown rec", "shutdown_devices",      "oswindow_shutdown"};
  EXPECT_EQ(gfx_rec_golden_diff(want, gfx_rec_trace_calls(gfx_rec_trace(), {"fbuffer_destroy", "oswindow_destroy",
                                                                            "mode_shutdown", "device_shutdown",
                                                                            "shutdown_devices", "oswindow_shutdown"})),
            "");
  EXPECT_EQ(game_def_pool_users(), 0);
  EXPECT_EQ(user_bindings, nullptr);
  std::string cfg = temp_tree_t::get(home() + "/config.cfg");
  EXPECT_NE(cfg.find("set g_fps \"1\""), std::string::npos) << cfg;
  EXPECT_TRUE(temp_tree_t::exists(home() + "/controls.def"));
  EXPECT_FALSE(temp_tree_t::exists(home() + "/controls.def.tmp"));

  // Forgets the values held in the console, so g_fps can be 1 again only through the file. The
  // player name has a space in it and so also tests the quotes.
  vx_console_reset();
  start();
  EXPECT_STREQ(cvar_string_value(vxapi::cvar_get("g_fps")), "1") << "the stored value comes back";
  EXPECT_STREQ(cvar_string_value(vxapi::cvar_get("g_player_name")), "Road Runner");
}

}  // namespace
