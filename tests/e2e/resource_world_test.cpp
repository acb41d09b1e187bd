// The host on the sample data with the test library: "map usa" runs the real
// road world, whose resource server loads every world definition.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "support/host_run.h"

namespace {

const std::string test_lib = "--test-lib '" KV_BUILD_BIN_DIR "/../lib/doubles/libgame_doubles.so' ";

// The number after the first line holding part, or -1.
long number_after(const host_result_t& r, const std::string& part) {
  for (const std::string& l : r.lines())
    if (size_t at = l.find(part); at != std::string::npos)
      return std::strtol(l.c_str() + at + part.size(), nullptr, 10);
  return -1;
}

TEST(resource_world, map_usa_loads_the_definitions_in_two_passes_and_its_end_frees_every_item) {
  host_home_t home;
  // The menu worlds' background without the menu scene, whose random makes
  // would cache other items in each menu world.
  std::filesystem::create_directories(home.path() + "/xdg/kolvar/ui");
  std::ofstream(home.path() + "/xdg/kolvar/ui/mbackground.esc")
      << "def ui.window {\n name:\"background\"\n handler:\"ui.handler.mbackground\"\n}\n";
  host_result_t r = run_host(home, "--fixed-dt 0.033 --frames 12 " + test_lib +
                                       "--exec 'main_menu; map usa; main_menu; t_items; map usa; main_menu; t_items'");
  ASSERT_EQ(r.exit_code, 0) << r.output;
  const std::vector<std::string> passes = {"Loading resource server data ....",
                                           "Loading road data bounds ....",
                                           "Loading terrain data bounds ....",
                                           "Loading city data bounds ....",
                                           "Loading company data bounds ....",
                                           "Loading stamp data bounds ....",
                                           "Loading movers data bounds ....",
                                           "Loading movers ....",
                                           "Loading roads ....",
                                           "Loading terrains ....",
                                           "Loading railings ....",
                                           "Loading buildings ....",
                                           "Loading models ....",
                                           "Loading prefabs ....",
                                           "Loading signs ....",
                                           "Loading city props ....",
                                           "Loading company props ....",
                                           "Loading vegetation ....",
                                           "Loading hinges ....",
                                           "Loading stamps ....",
                                           "Loading target models ....",
                                           "Loading headquarters models ....",
                                           "resource server memory usage : ",
                                           "Map /maps/usa.mbd successfuly loaded",
                                           "[game] world 'usa' (mode 2) runs",
                                           "[game] world 'usa' ends"};
  auto all = r.lines();
  size_t at = 0;
  for (const std::string& want : passes) {
    while (at < all.size() && all[at].find(want) == std::string::npos) ++at;
    ASSERT_LT(at, all.size()) << "missing, or out of order: " << want << "\n" << r.output;
  }
  EXPECT_GT(number_after(r, "resource server memory usage : "), 0) << r.output;
  EXPECT_FALSE(r.has("[resource server]")) << r.output;
  for (const char* fault :
       {"Cannot open", "Incorrect prefab version", "is broken", "wrong look definition", "wrong model look definition",
        "wrong mover look definition", "Wrong sign look", "wrong look index"})
    EXPECT_FALSE(r.has(fault)) << fault << "\n" << r.output;

  // The item count in the menu before the second game and in the menu after
  // it: the first game leaves what is cached for good (the loading window's
  // fonts and looks), the second must leave the count as it found it.
  std::vector<long> items;
  for (const std::string& l : all)
    if (size_t p = l.find("[doubles] items "); p != std::string::npos)
      items.push_back(std::strtol(l.c_str() + p + 16, nullptr, 10));
  ASSERT_EQ(items.size(), 2u) << r.output;
  EXPECT_EQ(items[1], items[0]) << r.output;
}

TEST(resource_world, worlds_come_and_go_on_the_one_ode_setup_of_the_module) {
  host_home_t home;
  host_result_t r = run_host(home, "--fixed-dt 0.033 --frames 10 " + test_lib +
                                       "--exec 't_ode; map usa; t_ode; main_menu; map usa; main_menu; t_ode'");
  ASSERT_EQ(r.exit_code, 0) << r.output;
  std::vector<long> holds;
  for (const std::string& l : r.lines())
    if (size_t p = l.find("[doubles] ode holds "); p != std::string::npos)
      holds.push_back(std::strtol(l.c_str() + p + 20, nullptr, 10));
  // The module's hold, with the game controller's beside it while a game runs.
  EXPECT_EQ(holds, (std::vector<long>{1, 2, 1})) << r.output;
  EXPECT_FALSE(r.has("ODE error")) << r.output;
  EXPECT_FALSE(r.has("ODE debug")) << r.output;
}

}  // namespace
