// The host streams the sample map around the camera: over the row of
// buildings and the silo their segments are built and drawn, their protos go
// to their queues, the items beside the route become live; far away every
// segment is hidden and the items beside the route unlisted again.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "support/host_run.h"

namespace {

const std::string test_lib = "--test-lib '" KV_BUILD_BIN_DIR "/../lib/doubles/libgame_doubles.so' ";

TEST(road_stream, the_camera_over_the_buildings_row_builds_and_draws_it_and_leaving_hides_it) {
  host_home_t home;
  const std::string trace = home.path() + "/trace.txt";
  // One console line a frame: the fillers give the world its frames.
  host_result_t r = run_host(home, "--fixed-dt 0.033 --frames 12 --trace '" + trace + "' " + test_lib +
                                       "--exec 't_camera 8000 3000 -8000 180 -15; map usa; t_segments; t_segments; t_segments; "
                                       "t_camera 500000 3000 500000 0 0; t_segments; t_segments'");
  ASSERT_EQ(r.exit_code, 0) << r.output;
  // Every edge of the row (one buildings edge) and the model edge, built and
  // drawn in the first frame; then kept; then hidden (the items around the
  // player's truck, which the game streams by, stay live). The items include
  // the No weather area the game adds from the map's prefab and model boxes.
  const std::vector<std::string> lines = {"[doubles] segments built 2 visible 2 live 16",
                                          "[doubles] segments built 0 visible 2 live 16",
                                          "[doubles] camera at 500000 3000 500000",
                                          "[doubles] segments built 0 visible 0 live "};
  auto all = r.lines();
  size_t at = 0;
  for (const std::string& want : lines) {
    while (at < all.size() && all[at].find(want) == std::string::npos) ++at;
    ASSERT_LT(at, all.size()) << "missing, or out of order: " << want << "\n" << r.output;
  }
  const size_t live_at = all[at].find(" live ");
  EXPECT_LT(std::strtol(all[at].c_str() + live_at + 6, nullptr, 10), 16) << all[at];
  EXPECT_FALSE(r.has("Reusing visible segment")) << r.output;
  EXPECT_FALSE(r.has("Empty segment")) << r.output;
  EXPECT_FALSE(r.has("Empty edge")) << r.output;

  // The protos of the buildings and the silo sit in the solid queue of a frame.
  const std::vector<std::string> t = read_lines(trace);
  bool in_solid = false, buildings = false, silo = false;
  for (const std::string& l : t) {
    if (l.rfind("render_queue ", 0) == 0) in_solid = l.rfind("render_queue solid ", 0) == 0;
    if (!in_solid || l.rfind("proto ", 0) != 0) continue;
    buildings |= l.find("/materials/buildings/wall.mat model") != std::string::npos;
    silo |= l.find("/materials/models/silo.mat model") != std::string::npos;
  }
  EXPECT_TRUE(buildings) << "no building proto in the solid queue";
  EXPECT_TRUE(silo) << "no silo proto in the solid queue";
}

TEST(road_stream, the_two_terrain_edges_are_built_and_drawn_with_their_layers_and_railings) {
  host_home_t home;
  const std::string trace = home.path() + "/trace.txt";
  host_result_t r = run_host(home, "--fixed-dt 0.033 --frames 6 --trace '" + trace + "' " + test_lib +
                                       "--exec 't_camera 68000 5000 -6000 180 -20; map usa; t_segments; t_segments'");
  ASSERT_EQ(r.exit_code, 0) << r.output;
  EXPECT_TRUE(r.has("[doubles] segments built 2 visible 2 live")) << r.output;
  EXPECT_FALSE(r.has("Empty segment")) << r.output;
  EXPECT_FALSE(r.has("repeat size")) << r.output;
  int layers = 0, railings = 0;
  std::string queue;
  for (const std::string& l : read_lines(trace)) {
    if (l.rfind("render_queue ", 0) == 0) queue = l.substr(13, l.find(' ', 13) - 13);
    if (queue == "solid_ntl" && l.find("/materials/terrain/grass.mat terrain") != std::string::npos) ++layers;
    if (queue == "solid" && l.find("/materials/railings/guard_rail.mat model") != std::string::npos) ++railings;
  }
  EXPECT_GE(layers, 2) << "each terrain edge's layer in the terrain queue";
  EXPECT_GE(railings, 2) << "each terrain edge's guard rail in the solid queue";
}

}  // namespace
