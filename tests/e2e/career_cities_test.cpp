// The cities a career lists are the ones its map places: the city
// definitions serve every map, and the short test map places two of them.
#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "support/host_run.h"

namespace {

// The shot's texts name america's two cities and none that only the region places.
void expect_americas_cities(const std::string& text) {
  for (const char* city : {"Springfield", "Riverton"}) EXPECT_NE(text.find(city), std::string::npos) << city << "\n" << text;
  for (const char* city : {"Stonebridge", "Timber Falls", "Valley Oaks", "Westport"})
    EXPECT_EQ(text.find(city), std::string::npos) << city << " is no city of this map\n" << text;
}

// The planning page's map, shot with its texts: its two cities named, none of the region's others.
TEST(career_cities, the_planning_page_of_an_america_career_names_only_americas_cities) {
  host_home_t home;
  const std::string file = home.path() + "/drawn.txt";
  std::ofstream(home.path() + "/planning.inp") << "1 wait \"world 'america'\" 3000\n60 tap n\n"
                                                  "1 wait \"[ui] show menu/notebook\" 300\n20 cursor 560 24\n"
                                                  "22 tap mouse1\n1 wait \"[ui] show notebook/planning\" 300\n"
                                                  "30 cursor 790 590\n60 tap f10\n";
  host_result_t r = run_host(home, "--fixed-dt 0.033 --frames 900 --verbose --input '" + home.path() + "/planning.inp' --drawn-text '" +
                                       file + "' -map america");
  ASSERT_EQ(r.exit_code, 0) << r.output;
  ASSERT_TRUE(r.has("[ui] show notebook/planning")) << r.output;
  const std::string text = read_text(file);
  ASSERT_NE(text.find("# frame "), std::string::npos) << r.output;
  expect_americas_cities(text);
}

// The new-game window's city box lists the cities of the map the career will run on.
TEST(career_cities, the_new_game_city_box_lists_the_career_maps_cities) {
  host_home_t home;
  const std::string file = home.path() + "/drawn.txt";
  std::ofstream(home.path() + "/newgame.inp") << "10 tap space\n1 wait \"[ui] show menu/main\" 900\n20 cursor 80 560\n"
                                                 "22 tap mouse1\n1 wait \"[ui] show menu/newgame\" 300\n"
                                                 "20 cursor 230 202\n22 tap mouse1\n40 tap f10\n";
  host_result_t r = run_host(home, "--fixed-dt 0.033 --frames 900 --verbose --input '" + home.path() +
                                       "/newgame.inp' --drawn-text '" + file + "' --exec 'g_career_map america'");
  ASSERT_EQ(r.exit_code, 0) << r.output;
  const std::string text = read_text(file);
  ASSERT_NE(text.find("Random city"), std::string::npos) << "the box is open\n" << text << r.output;
  expect_americas_cities(text);
}

}  // namespace
