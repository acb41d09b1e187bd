#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "support/host_checks.h"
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

// On each sample map the game's height-map terrain and the ground, road strip,
// hill and water of its precompiled world lie under the roads: the highest of
// their drawn vertices is below the lowest road surface drawn (asphalt on one
// map, dirt on the other), so none of them cuts through a road or the truck.
TEST(terrain_world, on_each_sample_map_the_height_map_terrain_lies_under_the_roads) {
  for (const char* map : {"usa", "america"}) {
    host_home_t home;
    const std::string maps = home.path() + "/xdg/kolvar/maps";
    std::filesystem::create_directories(maps);
    std::filesystem::copy_file(std::string(KV_SOURCE_DIR "/data/maps/") + map + ".mbd", maps + "/test.mbd");
    const std::string trace = home.path() + "/trace.txt";
    host_result_t r = run_host(home, "--fixed-dt 0.033 --frames 6 --trace '" + trace +
                                         "' --trace-geometry --test-lib '" KV_BUILD_BIN_DIR
                                         "/../lib/doubles/libgame_doubles.so' --exec 'map test; t_calm'");
    ASSERT_EQ(r.exit_code, 0) << map << "\n" << r.output;
    // "draw ... box x0 y0 x1 y1" gives the heights of the vertices a draw read.
    float terrain_top = -1e9f, road_bottom = 1e9f;
    int terrain = 0, road = 0, world_ground = 0;
    std::string material;
    for (const std::string& l : read_lines(trace)) {
      if (l.rfind("proto #", 0) == 0)
        material = l.substr(l.find(' ', 7) + 1, l.find(' ', l.find(' ', 7) + 1) - l.find(' ', 7) - 1);
      const size_t at = l.find(" box ");
      float x0, y0, x1, y1;
      if (l.rfind("draw ", 0) != 0 || at == std::string::npos ||
          std::sscanf(l.c_str() + at, " box %f %f %f %f", &x0, &y0, &x1, &y1) != 4)
        continue;
      if (is_game_world_ground(material))
        terrain_top = std::max(terrain_top, y1), ++terrain, world_ground += material == "/materials/world/surface.mat";
      if (material == "/materials/road/asphalt.mat" || material == "/materials/road/dirt.mat")
        road_bottom = std::min(road_bottom, y0), ++road;
    }
    ASSERT_GT(terrain, 0) << map;
    ASSERT_GT(road, 0) << map;
    EXPECT_LT(terrain_top, road_bottom) << map;
    EXPECT_GT(world_ground, 0) << map << ": the precompiled world's ground is drawn";
  }
}

}  // namespace
