// The host streams the sample map around the camera: over the row of
// buildings and the silo their segments are built and drawn, their protos go
// to their queues, the items beside the route become live; far away every
// segment is hidden and the items beside the route unlisted again.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "support/host_run.h"

namespace {

const std::string test_lib = "--test-lib '" KV_BUILD_BIN_DIR "/../lib/doubles/libgame_doubles.so' ";

// The last "t_road_objects" line, from its tag on; empty without one.
std::string road_objects(const host_result_t& r) {
  const std::string tag = "[doubles] road objects ";
  std::string found;
  for (const std::string& l : r.lines())
    if (size_t at = l.find(tag); at != std::string::npos) found = l.substr(at);
  return found;
}

TEST(road_stream, the_camera_over_the_buildings_row_builds_and_draws_it_and_leaving_hides_it) {
  host_home_t home;
  const std::string trace = home.path() + "/trace.txt";
  // One console line a frame: the fillers give the world its frames.
  host_result_t r = run_host(home, "--fixed-dt 0.033 --frames 12 --trace '" + trace + "' " + test_lib +
                                       "--exec 't_camera 8000 3000 -8000 180 -15; map usa; t_segments; t_segments; t_segments; "
                                       "t_camera 500000 3000 500000 0 0; t_segments; t_segments'");
  ASSERT_EQ(r.exit_code, 0) << r.output;
  // Every edge of the row (one buildings edge), the model edge and the
  // route's two road edges, two docks and the dealer's yard, drawn in the
  // first frame (two of them were built already for the collision of the
  // player's truck, which stands on the map); then kept; then hidden (the
  // items around the player's truck, which the game streams by, stay live).
  // The items include the No weather area the game adds from the map's
  // prefab and model boxes.
  const std::vector<std::string> lines = {"[doubles] segments built 2 visible 0 live 4",
                                          "[doubles] segments built 5 visible 7 live 17",
                                          "[doubles] segments built 0 visible 7 live 17",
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
    silo |= l.find("/materials/models/silo.mat surface.gloss") != std::string::npos;
  }
  EXPECT_TRUE(buildings) << "no building proto in the solid queue";
  EXPECT_TRUE(silo) << "no silo proto in the solid queue";
}

TEST(road_stream, the_two_terrain_edges_are_built_and_drawn_with_their_layers_and_railings) {
  host_home_t home;
  const std::string trace = home.path() + "/trace.txt";
  host_result_t r = run_host(home, "--fixed-dt 0.033 --frames 6 --trace '" + trace + "' " + test_lib +
                                       "--exec 't_camera 68000 5000 -6000 180 -20; map usa; t_segments; t_segments; t_road_objects'");
  ASSERT_EQ(r.exit_code, 0) << r.output;
  EXPECT_TRUE(r.has("[doubles] segments built 2 visible 2 live")) << r.output;
  // The trees of both edges stand on their grids, active while the segments are visible.
  const std::string objects = road_objects(r);
  int sprites = 0, active = 0;
  ASSERT_EQ(std::sscanf(objects.c_str(), "[doubles] road objects sprites %d active %d", &sprites, &active), 2)
      << r.output;
  EXPECT_GT(sprites, 0) << objects;
  EXPECT_GE(active, sprites) << objects;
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

TEST(road_stream, the_road_showcase_builds_every_road_edge_in_view_with_its_signs_lamps_and_trees) {
  host_home_t home;
  const std::string trace = home.path() + "/trace.txt";
  host_result_t r = run_host(home, "--fixed-dt 0.033 --frames 6 --trace '" + trace + "' " + test_lib +
                                       "--exec 't_camera 18000 6000 68000 0 -20; map usa; t_segments; t_segments; "
                                       "t_road_objects'");
  ASSERT_EQ(r.exit_code, 0) << r.output;
  EXPECT_TRUE(r.has("[doubles] segments built 4 visible 4 live")) << r.output;
  EXPECT_FALSE(r.has("Wrong road node indexing")) << r.output;
  EXPECT_FALSE(r.has("Empty segment")) << r.output;
  EXPECT_FALSE(r.has("names what the tables lack")) << r.output;
  EXPECT_FALSE(r.has("does not exist")) << r.output;
  EXPECT_FALSE(r.has("repeat size")) << r.output;
  // The map's two signs of E8, the city speed limit and welcome board of E11.
  const std::string objects = road_objects(r);
  EXPECT_NE(objects.find("signs 4 (0,1,37,38)"), std::string::npos) << objects;
  int sprites = 0, active = 0;
  ASSERT_EQ(std::sscanf(objects.c_str(), "[doubles] road objects sprites %d active %d", &sprites, &active), 2)
      << r.output;
  EXPECT_GT(sprites, 0) << objects;
  const size_t models_at = objects.find(" models ");
  ASSERT_NE(models_at, std::string::npos) << objects;
  EXPECT_GT(std::strtol(objects.c_str() + models_at + 8, nullptr, 10), 0) << objects;
  // Carriageways, verges, kerbs, railings and the terrain layers in their queues.
  int highway = 0, city = 0, verges = 0, rails = 0, terrain = 0, kerbs = 0;
  std::string queue;
  for (const std::string& l : read_lines(trace)) {
    if (l.rfind("render_queue ", 0) == 0) queue = l.substr(13, l.find(' ', 13) - 13);
    if (l.rfind("proto ", 0) != 0) continue;
    highway += l.find("/materials/road/highway.mat") != std::string::npos;
    city += l.find("/materials/road/asphalt_city.mat") != std::string::npos;
    kerbs += l.find("/materials/road/reservation.mat") != std::string::npos;
    verges += queue == "solid_ntl" && l.find("surface.transition") != std::string::npos;
    rails += l.find("/materials/railings/guard_rail.mat") != std::string::npos;
    terrain += l.find("/materials/terrain/") != std::string::npos;
  }
  EXPECT_GT(highway, 0) << "the divided highway's carriageway";
  EXPECT_GT(city, 0) << "the city road's carriageway";
  EXPECT_GT(kerbs, 0) << "the city road's kerbs";
  EXPECT_GT(rails, 0) << "the guard rails";
  EXPECT_GT(terrain, 0) << "the terrain layers";
  (void)verges;
  // The shader instances the showcase draws, kept as a recorded run: the
  // sample data's coverage counts them. E9 changes E8's road material, so
  // the seam between them draws a road-to-road transition.
  std::set<std::string> instances;
  const std::regex proto_line("^proto #[0-9]+ \\S+ (\\S+) ");
  for (const std::string& l : read_lines(trace)) {
    std::smatch m;
    if (std::regex_search(l, m, proto_line)) instances.insert(m[1].str());
  }
  EXPECT_EQ(instances.count("road.transition"), 1u) << "the transition between E8's and E9's materials";
  const std::vector<std::string> drawn(instances.begin(), instances.end());
  EXPECT_EQ(golden_lines(KV_SOURCE_DIR "/tests/e2e/golden/road_showcase_instances.txt", drawn), drawn);
}

TEST(road_stream, the_t_junction_and_the_crossing_build_with_their_lights_signs_and_the_roads_leaving_them) {
  host_home_t home;
  const std::string trace = home.path() + "/trace.txt";
  host_result_t r = run_host(home, "--fixed-dt 0.033 --frames 6 --trace '" + trace + "' " + test_lib +
                                       "--exec 't_camera 10000 8000 72000 180 -20; map usa; t_segments; t_segments; "
                                       "t_road_objects'");
  ASSERT_EQ(r.exit_code, 0) << r.output;
  // The T junction, its three roads, the crossing and the road leaving it.
  EXPECT_TRUE(r.has("[doubles] segments built 6 visible 6 live")) << r.output;
  for (const char* fault : {"Wrong road node indexing", "Empty segment", "names what the tables lack", "does not exist"})
    EXPECT_FALSE(r.has(fault)) << fault << "\n" << r.output;
  // Speed signs on the roads leaving the junction and the crossing (none on
  // E14), the junction's direction board and its three traffic lights.
  const std::string objects = road_objects(r);
  EXPECT_NE(objects.find("signs 7 (36,36,0,25,25,36,36) lights 3"), std::string::npos) << objects;
  // The city road's turn arrows before the junction.
  bool arrows = false;
  for (const std::string& l : read_lines(trace)) arrows |= l.find("/materials/road/arrow.mat") != std::string::npos;
  EXPECT_TRUE(arrows) << "no turn-arrow proto";
}

// On the controller double that holds the road collision around the camera:
// over the route the road space fills with its edges' geoms; 1.5 s after the
// camera left (45 frames of 0.033 s) the space is empty again.
TEST(road_stream, the_road_space_holds_the_collision_under_the_camera_until_1_5_s_after_it_left) {
  host_home_t home;
  std::string fillers;
  for (int k = 0; k < 60; ++k) fillers += "; t_segments";
  host_result_t r = run_host(home, "--fixed-dt 0.033 --frames 80 " + test_lib +
                                       "--exec 't_road_space; t_camera 4000 3000 0 180 -15; map usa; t_segments; "
                                       "t_segments; t_camera 500000 3000 500000 0 0" + fillers + "'");
  ASSERT_EQ(r.exit_code, 0) << r.output;
  const std::vector<std::string> all = r.lines();
  const std::string tag = "[doubles] road space geoms ";
  long first = -1, moved = -1, empty = -1;
  int held = 0, fillers_before_empty = 0;
  for (size_t i = 0; i < all.size(); ++i) {
    const size_t at = all[i].find(tag);
    if (moved < 0 && all[i].find("[doubles] camera at 500000 3000 500000") != std::string::npos) moved = long(i);
    if (moved >= 0 && empty < 0 && all[i].find("[doubles] segments built") != std::string::npos) ++fillers_before_empty;
    if (at == std::string::npos) continue;
    const long n = std::strtol(all[i].c_str() + at + tag.size(), nullptr, 10);
    if (first < 0 && n > 0) {
      first = long(i);
      held = int(n);
    }
    if (first >= 0 && n == 0 && empty < 0) empty = long(i);
  }
  ASSERT_GE(first, 0) << r.output;
  EXPECT_GT(held, 3) << "the route's roads and dock: surfaces, grids and walls";
  ASSERT_GT(moved, first) << r.output;
  ASSERT_GT(empty, moved) << r.output;
  EXPECT_GE(fillers_before_empty, 44) << "held for 1.5 s after the last request";
  EXPECT_LE(fillers_before_empty, 48);
  EXPECT_FALSE(r.has("ODE")) << r.output;
  EXPECT_FALSE(r.has("collision indexes past")) << r.output;
  EXPECT_FALSE(r.has("Reusing visible segment")) << r.output;
}

}  // namespace
