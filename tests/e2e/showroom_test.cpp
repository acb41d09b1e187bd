#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "support/host_checks.h"

namespace {

// From the main menu: the showroom (button 30), its trailers (180) and the
// next make (200), then Escape back to the main menu. While the showroom
// is shown (its check button's tick is drawn) the make view draws the
// trailer and the menu background's scene is not drawn.
TEST(showroom, the_main_menu_opens_the_showroom_which_draws_the_make_instead_of_the_background) {
  host_home_t home;
  // Buttons from the bottom of the 800 x 600 window: 30 at x 280..400, y
  // 26..54; 180 at x 150..270, y 562..590; 200 at x 460..500, y 536..560.
  std::ofstream(home.path() + "/input.txt") << "10 tap space\n60 tap space\n110 tap space\n160 tap space\n"
                                               "400 cursor 340 560\n402 down mouse1\n404 up mouse1\n"
                                               "420 cursor 210 24\n422 down mouse1\n424 up mouse1\n"
                                               "440 cursor 480 52\n442 down mouse1\n444 up mouse1\n"
                                               "470 tap esc\n";
  const std::string trace = home.path() + "/trace.txt";
  host_result_t r = run_host(home, "--fixed-dt 0.02 --verbose --frames 520 --input input.txt --trace '" + trace + "'");
  ASSERT_EQ(r.exit_code, 0) << r.output;
  expect_in_order(r, {"[ui] show menu/main", "[ui] show menu/showroom", "[ui] hide menu_bgr/background",
                      "[ui] show menu_bgr/background", "[ui] hide menu/showroom", "[ui] show menu/main"});
  EXPECT_FALSE(r.has("Cannot open")) << r.output;

  std::vector<std::string> frames;
  for (const std::string& l : read_lines(trace)) {
    if (l.rfind("begin_frame", 0) == 0) frames.emplace_back();
    if (!frames.empty()) frames.back() += l + "\n";
  }
  int showroom_frames = 0, trailer_frames = 0, background_frames = 0;
  for (const std::string& f : frames) {
    const bool background = f.find("/materials/buildings/roof.mat") != std::string::npos;
    background_frames += background;
    if (f.find("/materials/2d/tick.mat") == std::string::npos) continue;
    ++showroom_frames;
    trailer_frames += f.find("/makes/trailer/boxtrailer/") != std::string::npos;
    EXPECT_FALSE(background) << "the background's scene is hidden behind the showroom";
  }
  EXPECT_GT(showroom_frames, 30);
  EXPECT_GT(trailer_frames, 20);
  EXPECT_GT(background_frames, 100) << "before and after the showroom";
}

}  // namespace
