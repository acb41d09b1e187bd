// The road map view in a running game: the overview window's map of the
// product's own game logs no window-script fault, and over the whole sample
// map it draws its road blocks, its icons and the player's arrow (golden).
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <regex>
#include <string>
#include <vector>

#include "support/host_checks.h"
#include "support/host_run.h"
#include "vx/gfx_rec.h"

namespace {

TEST(area_map_world, the_game_controllers_map_window_builds_its_area_map_without_a_fault) {
  host_home_t home;
  host_result_t r = run_host(home, "--fixed-dt 0.033 --frames 40 --verbose --exec 'map usa'");
  ASSERT_EQ(r.exit_code, 0) << r.output;
  EXPECT_TRUE(r.has("Map /maps/usa.mbd successfuly loaded")) << r.output;
  EXPECT_TRUE(r.has("[ui] show gameui_map/map")) << r.output;
  EXPECT_FALSE(r.has("unknown view type")) << r.output;
  EXPECT_FALSE(r.has("gmap.esc")) << r.output;
}

// The lines of the last frame that the map's own render and its icons
// drew: the protos of its materials, in order, without their serial
// numbers (they count every proto the program made).
std::vector<std::string> map_lines(const std::vector<std::string>& trace) {
  size_t last = 0;
  for (size_t i = 0; i < trace.size(); ++i)
    if (trace[i] == "begin_frame") last = i;
  std::vector<std::string> out;
  for (size_t i = last; i < trace.size(); ++i)
    if (trace[i].find("/materials/ui/map/") != std::string::npos ||
        trace[i].find("/materials/ui/company/") != std::string::npos)
      out.push_back(std::regex_replace(trace[i], std::regex("#[0-9]+"), "#"));
  return out;
}

TEST(area_map_world, over_the_whole_sample_map_it_draws_road_blocks_icons_and_the_arrow) {
  host_home_t home;
  const std::string trace = home.path() + "/trace.txt";
  const std::string maps = home.path() + "/xdg/kolvar/maps";
  std::system(("mkdir -p '" + maps + "' && cp '" KV_SOURCE_DIR "/data/maps/usa.mbd' '" + maps + "/test.mbd'").c_str());
  host_result_t r = run_host(home, "--fixed-dt 0.033 --frames 12 --trace '" + trace + "' --test-lib '" KV_BUILD_BIN_DIR
                                   "/../lib/doubles/libgame_doubles.so' --exec 'map test; t_after 3 t_area_map'");
  ASSERT_EQ(r.exit_code, 0) << r.output;
  EXPECT_TRUE(r.has("[doubles] area map rebuilt")) << r.output;
  const std::vector<std::string> lines = map_lines(read_lines(trace));
  const std::string golden_path = KV_SOURCE_DIR "/tests/e2e/golden/area_map_frame.txt";
  if (std::getenv("KV_WRITE_GOLDEN")) {
    std::ofstream out(golden_path);
    for (const std::string& l : lines) out << l << "\n";
  }
  EXPECT_EQ(gfx_rec_golden_diff(read_lines(golden_path), lines), "");
  auto has = [&](const std::string& part) {
    for (const std::string& l : lines)
      if (l.find(part) != std::string::npos) return true;
    return false;
  };
  for (const char* drawn : {"/materials/ui/map/road.mat", "/materials/ui/map/arrow_gps.mat",
                            "/materials/ui/map/gas_ico.mat", "/materials/ui/map/city_icon.mat"})
    EXPECT_TRUE(has(drawn)) << drawn;
}

}  // namespace
