#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "support/host_checks.h"

namespace {

// In a running game the grave key opens the console (inserted at start-up
// by g_console); "quit" typed into its line and Enter runs the command, and
// the host ends with status 0 before its last frame.
TEST(console_quit, quit_typed_into_the_console_of_a_game_ends_the_host) {
  host_home_t home;
  std::ofstream(home.path() + "/init.cfg") << "set g_console 1\n";
  // No pointer on the line: showing the console gives it the keys.
  std::string script = "300 tap grave\n";
  int frame = 304;
  for (const char* k : {"q", "u", "i", "t", "enter"}) {
    script += std::to_string(frame) + " tap " + k + "\n";
    frame += 2;
  }
  std::ofstream(home.path() + "/input.txt") << script;
  host_result_t r = run_host(home, "--fixed-dt 0.033 --verbose --frames 600 --input input.txt --exec 'map usa'");
  ASSERT_EQ(r.exit_code, 0) << r.output;
  expect_in_order(r, {"successfuly loaded", "[ui] show system_02/console", "[game] stored \"quit\""});
  EXPECT_FALSE(r.has("[host] 600 frames")) << "quit ends the run before the last frame\n" << r.output;
}

}  // namespace
