#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "support/host_checks.h"

namespace {

// The menu scene's flight is the test library's double until its view is
// built. A key ends the first logo page; the second and the 2-second flight
// run out; the main menu slides in and its quit button ends the program.
TEST(main_menu, the_intro_leads_to_the_main_menu_whose_quit_button_ends_the_program) {
  host_home_t home;
  // Button 60 sits at x 670..790, y 26..54 from the bottom of the 800 x 600 window.
  std::ofstream(home.path() + "/input.txt") << "10 tap space\n400 cursor 730 560\n402 down mouse1\n404 up mouse1\n";
  const std::string trace = home.path() + "/trace.txt";
  host_result_t r = run_host(home, "--fixed-dt 0.02 --verbose --frames 600 --input input.txt --test-lib '" KV_BUILD_BIN_DIR
                                   "/../lib/doubles/libgame_doubles.so' --trace '" + trace + "'");
  ASSERT_EQ(r.exit_code, 0) << r.output;
  expect_in_order(r, {"[ui] show menu_bgr/background", "[ui] show menu/main", "quit"});
  EXPECT_FALSE(r.has("unknown view type")) << r.output;
  EXPECT_FALSE(r.has("[host] 600 frames")) << "quit ends the run before the last frame\n" << r.output;
  // The intro's logos, then the main menu's panels with the frame textures.
  long logo = -1, panel = -1, at = 0;
  for (const std::string& l : read_lines(trace)) {
    if (logo < 0 && l.find("/textures/ui/logo_publisher.tobj") != std::string::npos) logo = at;
    if (panel < 0 && l.find("/textures/2d/frame_corner.tobj") != std::string::npos) panel = at;
    ++at;
  }
  EXPECT_GE(logo, 0);
  EXPECT_GT(panel, logo);
}

}  // namespace
