#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <string>

#include "support/host_checks.h"

namespace {

// In a running game the radio opens on "j" and the emergency call on "f9"
// (the new career's money covers the call); Escape closes each.
TEST(game_windows, the_radio_and_the_emergency_call_open_on_their_keys_and_close_on_escape) {
  host_home_t home;
  std::ofstream(home.path() + "/input.txt") << "300 tap j\n320 tap esc\n340 tap f9\n360 tap esc\n";
  host_result_t r = run_host(home, "--fixed-dt 0.033 --verbose --frames 380 --input input.txt --exec 'map usa'");
  ASSERT_EQ(r.exit_code, 0) << r.output;
  expect_in_order(r, {"successfuly loaded", "[ui] show radio/game", "[ui] hide radio/game", "[ui] show service/call911",
                      "[ui] hide service/call911"});
  EXPECT_FALSE(r.has("Cannot open '/ui/")) << r.output;
  EXPECT_FALSE(r.has("@@ui_not_enough_money@@")) << r.output;
}

}  // namespace

namespace {

// The map key hides and shows the overview map in turn (in a city the first
// press only widens it); the radio key opens the radio.
TEST(game_windows, the_map_and_radio_keys_show_their_windows) {
  host_home_t home;
  std::ofstream(home.path() + "/input.txt") << "300 tap m\n320 tap m\n340 tap m\n360 tap j\n";
  host_result_t r = run_host(home, "--fixed-dt 0.033 --verbose --frames 380 --input input.txt --exec 'map usa'");
  ASSERT_EQ(r.exit_code, 0) << r.output;
  expect_in_order(r, {"successfuly loaded", "[ui] show gameui_map/map", "[ui] hide gameui_map/map",
                      "[ui] show gameui_map/map", "[ui] show radio/game"});
}

}  // namespace

namespace {

// The bug report has no key of its own: a key the player binds to it in his
// controls file opens it (the impulse exists before the file is read).
TEST(game_windows, a_key_bound_to_the_bug_report_in_the_players_controls_opens_it) {
  host_home_t home;
  const std::string user = home.path() + "/xdg/kolvar";
  ASSERT_EQ(std::system(("mkdir -p '" + user + "'").c_str()), 0);
  std::ofstream(user + "/controls.def") << "def impulses {\n def k { impulse:\"bugreport\" }\n}\n";
  std::ofstream(home.path() + "/input.txt") << "300 tap k\n340 tap esc\n";
  host_result_t r = run_host(home, "--fixed-dt 0.033 --verbose --frames 360 --input input.txt --exec 'map usa'");
  ASSERT_EQ(r.exit_code, 0) << r.output;
  EXPECT_FALSE(r.has("Unknown impulse 'bugreport'")) << r.output;
  expect_in_order(r, {"successfuly loaded", "[ui] show system_04/bugreport"});
}

}  // namespace
