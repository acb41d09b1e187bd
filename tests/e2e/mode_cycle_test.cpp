#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <vector>

#include "support/host_checks.h"

namespace {

const std::string test_lib = "--test-lib '" KV_BUILD_BIN_DIR "/../lib/doubles/libgame_doubles.so' ";

std::string user_folder(const host_home_t& home) { return home.path() + "/xdg/kolvar"; }

// The map "test" in the player's own maps folder.
void put_test_map(const host_home_t& home) {
  std::filesystem::create_directories(user_folder(home) + "/maps");
  std::filesystem::copy_file(KV_SOURCE_DIR "/data/maps/usa.mbd", user_folder(home) + "/maps/test.mbd");
}

TEST(mode_cycle, every_mode_in_turn_builds_and_ends_its_world_and_saves_through_the_driver) {
  host_home_t home;
  put_test_map(home);
  host_result_t r = run_host(home, "--fixed-dt 0.01 " + test_lib +
                                       "--exec 'main_menu; map test; pause; pause; game_menu; game_menu; t_save s1; "
                                       "t_load s1; exit; edit test; preview test; exit; quit'");
  EXPECT_EQ(r.exit_code, 0) << r.output;
  expect_in_order(r, {
                         "[doubles] registered",
                         "[game] world 'menu' (mode 1) runs",
                         "[game] world 'menu' ends",
                         "Map /maps/test.mbd successfuly loaded",
                         "[doubles] police ready in world 'test'",
                         "[game] world 'test' (mode 2) runs",
                         "[doubles] truck ready in world 'test'",
                         "[doubles] truck set on the ground",
                         "[doubles] pause sign 1",
                         "[doubles] pause sign 0",
                         "[doubles] save /saves/s1.sav written",
                         "[doubles] load /saves/s1.sav read",
                         "[doubles] car actor after load",
                         "[game] world 'test' ends",
                         "[game] world 'editor' (mode 3) runs",
                         "[game] world 'editor' ends",
                         "[game] world 'test' (mode 4) runs",
                         "[game] world 'test' ends",
                         "[host] done",
                     });
  // version, the game controller's clock (08:00 of a new game: a few frames
  // of 0.01 s are less than a game minute), fatigue, police, timed cargo,
  // free upgrade
  EXPECT_EQ(header_words(user_folder(home) + "/saves/s1.sav"), (std::vector<uint32_t>{2111, 480, 0, 1, 1, 0}));
}

// Frames of 0.1 s run three physics steps each, and g_ode_timings 1 logs
// them; a saved clock comes back with its load.
TEST(mode_cycle, the_game_controller_steps_its_physics_and_keeps_its_clock_through_a_save) {
  host_home_t home;
  put_test_map(home);
  host_result_t r = run_host(home, "--fixed-dt 0.1 --verbose " + test_lib +
                                       "--exec 'map test; g_ode_timings 1; t_save s1; t_load s1; g_ode_timings 0; "
                                       "quit'");
  EXPECT_EQ(r.exit_code, 0) << r.output;
  expect_in_order(r, {"Map /maps/test.mbd successfuly loaded", "[game] world 'test' (mode 2) runs",
                      "ODE physics current step in", "ODE physics current step in", "ODE physics current step in",
                      "ODE physics 3 steps in", "of them is active",
                      "[doubles] save /saves/s1.sav written", "[doubles] load /saves/s1.sav read"});
  EXPECT_FALSE(r.has("Game ctrl header not found")) << r.output;
  const std::vector<uint32_t> header = header_words(user_folder(home) + "/saves/s1.sav");
  ASSERT_EQ(header.size(), 6u);
  // Each frame is 0.133 game minutes: the clock has moved, but by less than an hour.
  EXPECT_GE(header[1], 480u);
  EXPECT_LT(header[1], 540u);
}

// As the load window starts a saved career: the context names the save's
// path and "map" builds the world around it.
TEST(mode_cycle, a_map_with_a_save_in_the_context_loads_it_instead_of_placing_the_truck) {
  host_home_t home;
  put_test_map(home);
  host_result_t r =
      run_host(home, "--fixed-dt 0.01 " + test_lib +
                         "--exec 'map test; t_save s1; main_menu; t_context load_game_name /saves/s1.sav; "
                         "map test; t_context load_game_name ../s1.sav; map test; quit'");
  EXPECT_EQ(r.exit_code, 0) << r.output;
  expect_in_order(r, {"[doubles] truck set on the ground", "[doubles] save /saves/s1.sav written",
                      "[doubles] context load_game_name = /saves/s1.sav", "[game] world 'test' (mode 2) runs",
                      "[doubles] car actor after load", "[doubles] context load_game_name = ../s1.sav",
                      "'../s1.sav' is not a save game: the map starts without it", "[doubles] truck set on the ground"});
  // Between the loaded world and the refused path the truck is placed once only.
  const std::string& out = r.output;
  const size_t loaded = out.find("[doubles] context load_game_name = /saves/s1.sav");
  const size_t refused = out.find("[doubles] context load_game_name = ../s1.sav");
  ASSERT_NE(loaded, std::string::npos);
  EXPECT_EQ(out.substr(loaded, refused - loaded).find("truck set on the ground"), std::string::npos) << out;
}

TEST(mode_cycle, exit_from_a_preview_returns_to_the_editor_on_the_same_map) {
  host_home_t home;
  put_test_map(home);
  host_result_t r = run_host(home, "--frames 4 --fixed-dt 0.01 --verbose " + test_lib + "--exec 'preview test; exit'");
  EXPECT_EQ(r.exit_code, 0) << r.output;
  expect_in_order(r, {"[game] world 'test' (mode 4) runs", "[game] world 'test' ends",
                      "[game] stored \"edit test\" for the next frame", "[game] world 'editor' (mode 3) runs"});
}

TEST(mode_cycle, a_preview_that_cannot_spawn_goes_back_to_the_editor) {
  host_home_t home;
  host_result_t r = run_host(home, "--frames 4 --fixed-dt 0.01 " + test_lib + "--exec 'preview nowhere'");
  EXPECT_EQ(r.exit_code, 0) << r.output;
  expect_in_order(r, {"map name : nowhere is not valid!", "The map nowhere cannot be previewed: back to the editor.",
                      "[game] world 'editor' (mode 3) runs"});
}

// As ./play runs it: the product module on the sample data, a console line
// typed once the game runs.
TEST(mode_cycle, the_product_module_reaches_the_main_menu_and_quits_from_stdin) {
  host_home_t home;
  host_result_t r = run_host_typed(home, "", "", 0.1, "quit", "[game] world 'menu' (mode 1) runs");
  EXPECT_EQ(r.exit_code, 0) << r.output;
  expect_in_order(r, {"[game] world 'menu' (mode 1) runs", "[game] world 'menu' ends", "[host] done"});
  EXPECT_FALSE(r.has("[doubles]"));
}

}  // namespace
