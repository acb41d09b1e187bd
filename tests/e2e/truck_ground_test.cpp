// A truck started on each sample map, and on the map the editor journey
// builds, stands on the ground: it settles at its standing height over the
// road world's ground (neither falling nor lifted), and no drawn ground of the
// game world (the precompiled world's ground, hill and water, the height-map
// terrain) rises above the surface it stands on within ten metres of it, so
// nothing buries its wheels or cuts through it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "support/host_checks.h"
#include "support/host_run.h"

namespace {

// The chassis of the career's truck stands this high over flat ground.
constexpr float standing = 197.0f;

TEST(truck_ground, a_truck_started_on_each_sample_map_and_an_editor_map_stands_on_the_ground) {
  host_home_t home;
  // The editor journey builds and saves "journey" into the home's maps.
  host_result_t built = run_host(home, "-edit --fixed-dt 0.02 --frames 400 --input '" KV_SOURCE_DIR
                                       "/tests/e2e/editor_journey.inp' --win32 '" KV_SOURCE_DIR
                                       "/tests/e2e/editor_journey.w32'");
  ASSERT_EQ(built.exit_code, 0) << built.output;
  ASSERT_TRUE(std::filesystem::exists(home.path() + "/xdg/kolvar/maps/journey.mbd")) << built.output;
  for (const char* map : {"usa", "america", "journey"}) {
    const std::string trace = home.path() + "/" + map + ".trace";
    host_result_t r = run_host(home, std::string("-map ") + map + " --fixed-dt 0.033 --frames 200 --verbose --trace '" +
                                         trace + "' --trace-geometry");
    ASSERT_EQ(r.exit_code, 0) << map << "\n" << r.output;
    const std::vector<car_line_t> at = car_lines_of(r);
    ASSERT_GE(at.size(), 4u) << map << "\n" << r.output;
    const car_line_t& last = at.back();
    EXPECT_NEAR(last.y, at[at.size() - 2].y, 2.0f) << map << ": standing, not falling";
    // Every sample start lies on ground at height 0.
    EXPECT_NEAR(last.y, standing, 8.0f) << map << ": at its standing height over the ground";
    // "draw ... box x0 y0 x1 y1": the x and height ranges of what a draw read.
    const float ground = last.y - standing;
    float highest = -1e9f;
    int near = 0;
    std::string material;
    for (const std::string& l : read_lines(trace)) {
      if (l.rfind("proto #", 0) == 0) {
        const size_t a = l.find(' ', 7) + 1;
        material = l.substr(a, l.find(' ', a) - a);
      }
      const size_t box = l.find(" box ");
      float x0, y0, x1, y1;
      if (l.rfind("draw ", 0) != 0 || box == std::string::npos || !is_game_world_ground(material) ||
          std::sscanf(l.c_str() + box, " box %f %f %f %f", &x0, &y0, &x1, &y1) != 4)
        continue;
      if (x1 < last.x - 1000.0f || x0 > last.x + 1000.0f) continue;
      highest = std::max(highest, y1);
      ++near;
    }
    EXPECT_GT(near, 0) << map << ": the game world's ground is drawn around the truck";
    EXPECT_LT(highest, ground) << map << ": the game world's ground rises above the truck's wheels";
  }
}

}  // namespace
