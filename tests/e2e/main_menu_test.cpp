#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "support/host_checks.h"

namespace {

// A key now and then cuts each part of the intro short (the logo pages and,
// with the menu scene, its camera flight; without the scene there is no
// intro); the main menu slides in and its quit button ends the program.
TEST(main_menu, the_intro_leads_to_the_main_menu_whose_quit_button_ends_the_program) {
  host_home_t home;
  // Button 60 sits at x 670..790, y 26..54 from the bottom of the 800 x 600 window.
  std::ofstream(home.path() + "/input.txt") << "10 tap space\n60 tap space\n110 tap space\n160 tap space\n"
                                               "400 cursor 730 560\n402 down mouse1\n404 up mouse1\n";
  const std::string trace = home.path() + "/trace.txt";
  host_result_t r = run_host(home, "--fixed-dt 0.02 --verbose --frames 600 --input input.txt --trace '" + trace + "'");
  ASSERT_EQ(r.exit_code, 0) << r.output;
  expect_in_order(r, {"[ui] show menu_bgr/background", "[ui] show menu/main", "[game] stored \"quit\""});
  EXPECT_FALSE(r.has("[host] 600 frames")) << "quit ends the run before the last frame\n" << r.output;
  EXPECT_FALSE(r.has("[ui] show menu/game")) << r.output;
  // The main menu's panels draw with the frame textures.
  bool panel = false;
  for (const std::string& l : read_lines(trace)) panel |= l.find("/textures/2d/frame_corner.tobj") != std::string::npos;
  EXPECT_TRUE(panel);
}

}  // namespace
