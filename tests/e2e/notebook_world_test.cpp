// The notebook in the product's own game: the key n opens it over the
// paused world (frames with the user interface and without the world's
// pass), Escape closes it and the world is drawn again.
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "support/host_checks.h"
#include "support/host_run.h"

namespace {

TEST(notebook_world, the_key_n_opens_the_notebook_over_the_paused_world_and_escape_closes_it) {
  host_home_t home;
  const std::string trace = home.path() + "/trace.txt";
  std::ofstream(home.path() + "/input.txt") << "120 tap n\n160 tap esc\n";
  host_result_t r = run_host(home, "--fixed-dt 0.033 --frames 200 --verbose --input input.txt --trace '" + trace +
                                       "' --exec 'map usa'");
  ASSERT_EQ(r.exit_code, 0) << r.output;
  expect_in_order(r, {"[game] world 'usa' (mode 2) runs", "[ui] show menu/notebook", "[ui] show notebook/roadmap",
                      "[ui] hide menu/notebook", "[ui] hide notebook/roadmap"});
  EXPECT_FALSE(r.has("unknown window type")) << r.output;
  // Per frame: whether the world's pass ran, whether the UI drew.
  std::string world, ui;
  for (const std::string& l : read_lines(trace)) {
    if (l == "begin_frame") {
      world += '.';
      ui += '.';
    }
    if (world.empty()) continue;
    if (l.rfind("render_queue skybox", 0) == 0) world.back() = 'W';
    if (l.rfind("draw ", 0) == 0) ui.back() = 'U';
  }
  // The world runs, stops while the notebook is open, and comes back.
  const size_t first = world.find('W');
  ASSERT_NE(first, std::string::npos) << world;
  const size_t gap = world.find('.', first);
  ASSERT_NE(gap, std::string::npos) << world;
  const size_t back = world.find('W', gap);
  ASSERT_NE(back, std::string::npos) << world;
  EXPECT_GE(back - gap, 30u) << world;
  for (size_t f = gap; f < back; ++f) EXPECT_EQ(ui[f], 'U') << f;
}

}  // namespace

namespace {

// A boss career of the product's own economy (the map's default career):
// the key n draws the truck pictures, then the notebook's frames follow with
// the user interface and without the world's pass; Escape brings the world back.
TEST(notebook_world, in_a_boss_career_the_truck_pictures_are_drawn_before_the_notebooks_first_frame) {
  host_home_t home;
  const std::string trace = home.path() + "/trace.txt";
  std::ofstream(home.path() + "/input.txt") << "120 tap n\n160 tap esc\n";
  host_result_t r = run_host(home, "--fixed-dt 0.033 --frames 200 --verbose --input input.txt --trace '" + trace +
                                       "' --exec 'map usa'");
  ASSERT_EQ(r.exit_code, 0) << r.output;
  expect_in_order(r, {"Cargo subsystem initialized in", "[game] world 'usa' (mode 2) runs", "[ui] show menu/notebook",
                      "[ui] hide menu/notebook"});
  // Per frame: the truck pictures' pass, the world's pass, the UI.
  std::string icons, world, ui;
  for (const std::string& l : read_lines(trace)) {
    if (l == "begin_frame") {
      icons += '.';
      world += '.';
      ui += '.';
    }
    if (world.empty()) continue;
    if (l.rfind("viewport 5 5000 60 ", 0) == 0) icons.back() = 'I';
    if (l.rfind("render_queue skybox", 0) == 0) world.back() = 'W';
    if (l.rfind("draw ", 0) == 0) ui.back() = 'U';
  }
  const size_t first = world.find('W');
  ASSERT_NE(first, std::string::npos) << world;
  // The notebook's first frame: the first without the world's pass once it ran.
  const size_t open = world.find('.', first);
  ASSERT_NE(open, std::string::npos) << world;
  const size_t picture = icons.rfind('I', open);
  ASSERT_NE(picture, std::string::npos) << icons;
  EXPECT_GT(picture, first) << "drawn again for the notebook, not only after the load\n" << icons;
  const size_t back = world.find('W', open);
  ASSERT_NE(back, std::string::npos) << world;
  for (size_t f = open; f < back; ++f) EXPECT_EQ(ui[f], 'U') << f;
}

}  // namespace
