#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "support/host_run.h"

namespace {

// The game script's height map over the sample terrain: its hundred cells
// are logged, and the cells in view queue in "solid_ntl", drawn by the lit
// record with world texture-coordinate planes.
TEST(terrain_world, the_sample_terrain_draws_lit_with_texgen_planes_in_solid_ntl) {
  host_home_t home;
  const std::string trace = home.path() + "/trace.txt";
  host_result_t r = run_map_test(home, 4, trace);
  ASSERT_EQ(r.exit_code, 0) << r.output;
  EXPECT_NE(r.output.find("[terrain] Height map cell count = 100"), std::string::npos) << r.output;
  EXPECT_EQ(r.output.find("height image"), std::string::npos) << r.output;
  EXPECT_EQ(r.output.find("Reusing visible cell segment!"), std::string::npos) << r.output;
  const std::vector<std::string> lines = read_lines(trace);
  int terrain = 0, planes = 0;
  bool in_ntl = false;
  for (size_t i = 0; i < lines.size(); ++i) {
    const std::string& l = lines[i];
    if (l.rfind("render_queue ", 0) == 0) in_ntl = l.rfind("render_queue solid_ntl ", 0) == 0;
    if (l.find("/materials/terrain/grass_dry.mat terrain lit") == std::string::npos) continue;
    EXPECT_TRUE(in_ntl) << "line " << i << ": " << l;
    ++terrain;
    ASSERT_LT(i + 4, lines.size());
    EXPECT_EQ(lines[i + 3], "vertex_stream 121 0:01000306 2:01000306 3:11000401");
    EXPECT_EQ(lines[i + 4], "index_stream 600");
    for (size_t k = i + 1; k < lines.size() && lines[k] != "end_statechange"; ++k)
      planes += lines[k].rfind("texgen_plane 0 ", 0) == 0;
  }
  EXPECT_GT(terrain, 0);
  EXPECT_EQ(planes, 2 * terrain) << "an s and a t plane for every terrain proto";
}

}  // namespace
