// The game controller's edge queries on a small map built in code: a chain
// of straight roads along x (their right side is +z), a prefab edge, and
// road looks of the resource server.
#include <gtest/gtest.h>

#include <cmath>

#include "game_fixture.h"
#include "module/road/map/map_builders.h"
#include "road/resources/resource_server.h"

namespace {

// Builds the map by hand and lends the controller small tables of looks and cities, so that each
// expected value can be worked out from the numbers in SetUp. Road i runs from x = 1000 i to 1000
// (i + 1).
class edge_queries_test : public game_world_test {
 protected:
  void SetUp() override {
    game_world_test::SetUp();
    c = static_cast<game_ctrl_t*>(entity_create("game.ctrl"));
    ASSERT_NE(c, nullptr);
    ASSERT_TRUE(c->map.init_storage());
    // Ten nodes, nine roads of 1000 along x, each with look 0.
    build_chain(c->map, 10, 0);
    // Every node points along +x, so the roads are straight and their middles lie exactly halfway.
    for (int32_t i = 0; i < c->map.node_array.count(); ++i) {
      node_t& n = c->map.node_array[i];
      n.direction[0] = 1, n.direction[1] = 0, n.direction[2] = 0;
    }
    // The prefab edge comes after the nine roads and starts at node 0; it serves as the edge that
    // is in the table but is no road.
    prefab = c->map.alloc_edge();
    c->map.edge_array[prefab].type = EDGE_PREFAB;
    c->map.edge_array[prefab].nodes[0] = 0;
    looks[0].dims[0] = 400, looks[0].dims[1] = 350, looks[0].lane_count = 2;
    looks[1].lane_count = 1;
    rs.road_looks = looks;
    // The counts bound the lookups: with 2 looks, index 9 is outside and must be answered as no
    // look.
    rs.counts[RS_ROAD_LOOKS] = 2;
    cities[0].area_type = 2;
    rs.cities = cities;
    rs.counts[RS_CITIES] = 1;
    c->resource_server = &rs;
  }
  // The tables belong to the fixture and are only lent, so they are taken out of the server before
  // it is destroyed. The controller lets go of the server before it is deleted.
  void TearDown() override {
    rs.road_looks = nullptr;
    rs.cities = nullptr;
    c->resource_server = nullptr;
    entity_delete(c);
    game_world_test::TearDown();
  }
  edge_t& edge(int32_t i) { return c->map.edge_array[i]; }

  game_ctrl_t* c = nullptr;
  resource_server_t rs;
  road_look_t looks[2] = {};
  city_def_t cities[1] = {};
  int32_t prefab = -1;
};

TEST_F(edge_queries_test, lanes_and_speed_limits_by_edge_kind) {
  edge(1).flags = 1u << 23;  // ends inside a city
  edge(2).look = -1;
  edge(3).look = 1;
  edge(4).look = 9;  // outside the look table
  struct {
    int32_t edge;
    int32_t lanes;
    // A road in a city gets 1300 whatever its lanes. Elsewhere two lanes give 3000, and one lane
    // or no usable look gives 1500. A prefab or an index outside the table falls back to 0 lanes
    // and 3000.
    int32_t limit;
  } cases[] = {{0, 2, 3000}, {1, 2, 1300}, {2, 0, 1500}, {3, 1, 1500}, {4, 0, 1500},
               {prefab, 0, 3000}, {-1, 0, 3000}, {500, 0, 3000}};
  for (const auto& k : cases) {
    EXPECT_EQ(c->get_edge_lanes(k.edge), k.lanes) << k.edge;
    EXPECT_EQ(c->get_edge_speed_limit(k.edge), k.limit) << k.edge;
  }
  EXPECT_EQ(c->get_edge_lanes_of(nullptr), 0);
  EXPECT_EQ(c->get_edge_lanes_of(&edge(0)), 2);
}

TEST_F(edge_queries_test, start_traffic_and_road_flags_answer_none_outside_the_table) {
  // Only edge 0 gets this bit; the traffic and the flag query both answer true for it and false
  // for edge 1.
  edge(0).flags = 1u << 22;
  float p[3] = {-5, -5, -5};
  c->get_edge_start_pos(2, p);
  EXPECT_FLOAT_EQ(p[0], 2000.0f);
  // An index outside the table leaves the position alone, so the 2000 of edge 2's start is still
  // there.
  c->get_edge_start_pos(600, p);
  EXPECT_FLOAT_EQ(p[0], 2000.0f);
  EXPECT_TRUE(c->get_edge_traffic_bits(0));
  EXPECT_FALSE(c->get_edge_traffic_bits(1));
  EXPECT_FALSE(c->get_edge_traffic_bits(-3));
  EXPECT_TRUE(c->is_road_edge(0));
  EXPECT_FALSE(c->is_road_edge(prefab));
  EXPECT_FALSE(c->is_road_edge(99));
  EXPECT_TRUE(c->road_edge_flagged(0));
  EXPECT_FALSE(c->road_edge_flagged(1));
  EXPECT_FALSE(c->road_edge_flagged(99));
  EXPECT_TRUE(edge_is_road(&edge(0)));
  EXPECT_FALSE(edge_is_road(nullptr));
  EXPECT_FALSE(edge_has_side_index(&edge(0)));
  // A railing on one side is enough; the right side stays as it was.
  edge(0).road.left.railing = 3;
  EXPECT_TRUE(edge_has_side_index(&edge(0)));
}

// Odd edges put the spot on their right (+z here), even ones on their left,
// 400 + 350 + 240 from the centre line and 100 above the side's height.
TEST_F(edge_queries_test, roadside_spots_lie_beside_the_carriageway_by_the_edge_parity) {
  edge(7).road.right.height_offset = 20;
  edge(8).road.left.height_offset = -10;
  struct {
    int32_t edge;
    float x, y, z;
  } cases[] = {{7, 7500, 120, 990}, {8, 8500, 90, -990}};
  for (const auto& k : cases) {
    float p[3];
    orvex::quat_t q;
    c->get_roadside_spot(&edge(k.edge), p, &q);
    EXPECT_NEAR(p[0], k.x, 0.01f) << k.edge;
    EXPECT_NEAR(p[1], k.y, 0.01f) << k.edge;
    EXPECT_NEAR(p[2], k.z, 0.01f) << k.edge;
  }
  // Not a road: the first node and no turn.
  float p[3];
  // Starts as a real turn, so that w = 1 afterwards proves the rotation was reset.
  orvex::quat_t q(0.5f, 0.5f, 0.5f, 0.5f);
  c->get_roadside_spot(&edge(prefab), p, &q);
  EXPECT_FLOAT_EQ(p[0], 0.0f);
  EXPECT_FLOAT_EQ(q.w, 1.0f);
  // A road without look: the curve's middle.
  edge(6).look = -1;
  // With no look there are no widths to go by, so the spot stays on the centre line at z = 0.
  c->get_roadside_spot(&edge(6), p, &q);
  EXPECT_NEAR(p[0], 6500.0f, 0.01f);
  EXPECT_NEAR(p[2], 0.0f, 0.01f);
}

TEST_F(edge_queries_test, a_roadside_pose_faces_away_from_the_neighbour_350_inside_the_carriageway) {
  float p[3];
  orvex::quat_t q;
  // Edge 3's first node is linked to edge 2.
  c->get_roadside_pose(3, 2, p, &q);
  // Half of edge 3, which runs from 3000 to 4000. Sideways it is 400 + 350 - 350 = 400 from the
  // centre line, and the neighbour decides the side: -400 for edge 2, +400 for edge 4 at the other
  // end.
  EXPECT_NEAR(p[0], 3500.0f, 0.01f);
  EXPECT_NEAR(p[2], -400.0f, 0.01f);
  c->get_roadside_pose(3, 4, p, &q);
  EXPECT_NEAR(p[2], 400.0f, 0.01f);
  float far[3] = {1, 2, 3};
  // A prefab has no roadside pose, and the position passed in must stay untouched.
  c->get_roadside_pose(prefab, 2, far, &q);
  EXPECT_FLOAT_EQ(far[0], 1.0f);
}

TEST_F(edge_queries_test, heading_matches_the_side_driven_on) {
  // Both points lie beside the middle of edge 1, 200 to either side of the centre line. Traffic
  // keeps to the right: along the road at +z, against it at -z.
  const float right[3] = {1500, 0, 200}, left[3] = {1500, 0, -200};
  const float along[3] = {1, 0, 0}, against[3] = {-1, 0, 0};
  EXPECT_TRUE(c->heading_matches_side(&edge(1), right, along));
  EXPECT_FALSE(c->heading_matches_side(&edge(1), right, against));
  EXPECT_FALSE(c->heading_matches_side(&edge(1), left, along));
  EXPECT_TRUE(c->heading_matches_side(&edge(1), left, against));
  EXPECT_FALSE(c->heading_matches_side(nullptr, right, along));
  // A prefab has no sides to compare, so every heading matches, even the one a road refuses at
  // this point; a null edge never matches.
  EXPECT_TRUE(c->heading_matches_side(&edge(prefab), right, against));
}

TEST_F(edge_queries_test, roadside_places_by_side_model_and_prefab_lights) {
  struct {
    int16_t right, left;
    bool has;
  } cases[] = {{-1, -1, false}, {3, -1, true}, {2, -1, false}, {7, 0, true}, {7, 2, false}, {6, 9, true}};
  for (const auto& k : cases) {
    edge(0).road.right.model = k.right, edge(0).road.left.model = k.left;
    EXPECT_EQ(c->edge_has_roadside(&edge(0)), k.has) << k.right << " " << k.left;
  }
  EXPECT_FALSE(c->edge_has_roadside(&edge(prefab)));
  // A prefab is judged by its traffic lights instead of by side models.
  edge(prefab).prefab.traffic_lights = 1;
  EXPECT_TRUE(c->edge_has_roadside(&edge(prefab)));
  EXPECT_FALSE(c->edge_has_roadside(static_cast<const edge_t*>(nullptr)));
}

TEST_F(edge_queries_test, the_area_type_is_the_citys_inside_one) {
  c->saved.current_city = 0;
  // Inside a city the edge passed in does not matter: city 0 has area type 2.
  EXPECT_EQ(c->get_player_area_type(5), 2);
  c->saved.current_city = -1;
  // Outside a world there is no truck.
  EXPECT_EQ(c->get_player_area_type(5), 0);
}

TEST_F(edge_queries_test, the_decal_fade_keeps_its_distances_and_factor) {
  EXPECT_FLOAT_EQ(c->decal_far2, 6.25e8f);
  EXPECT_FLOAT_EQ(c->decal_fade, 2.5e-9f);
  const float cam[3] = {1, 2, 3};
  c->set_decal_fade(400.0f, 100.0f, cam);
  // The factor is one over the span between the two distances: 1 / (400 - 100).
  EXPECT_FLOAT_EQ(c->decal_fade, 1.0f / 300.0f);
  EXPECT_FLOAT_EQ(c->decal_camera[2], 3.0f);
}

}  // namespace

namespace {

// A prefab with c curves registers ceil(c / 6) roads of 50000 as its
// segment is built, and unregisters them as it goes; without a definition
// nothing.
TEST_F(game_world_test, a_prefab_segment_registers_one_traffic_road_per_six_curves) {
  game_ctrl_t* c = ctrl_of(start());
  ASSERT_NE(c, nullptr);
  resource_server_t* rs = c->resource_server;
  ASSERT_NE(rs, nullptr);
  prefab_def_t prefab{};
  // Seven curves are one more than a single road covers, so the count must be rounded up to two.
  prefab.curve_count = 7;
  prefab_look_t look{};
  look.prefab = 0;
  // The server is the running world's own. Its tables are swapped for locals and must be put back
  // before the test ends, or it would keep pointers to variables that are gone.
  prefab_def_t* const saved_prefabs = rs->prefabs;
  prefab_look_t* const saved_looks = rs->prefab_looks;
  const int32_t saved_counts[2] = {rs->counts[RS_PREFABS], rs->counts[RS_PREFAB_LOOKS]};
  rs->prefabs = &prefab, rs->prefab_looks = &look;
  rs->counts[RS_PREFABS] = rs->counts[RS_PREFAB_LOOKS] = 1;
  edge_t e{};
  e.type = EDGE_PREFAB;
  e.look = 0;
  c->on_prefab_segment_built(&e, 12);
  c->on_prefab_segment_released(&e, 12);
  // Only one look is in the table, so index 5 finds no prefab, and segment 13 must leave no trace
  // in the list of calls.
  e.look = 5;  // no definition
  c->on_prefab_segment_built(&e, 13);
  rs->prefabs = saved_prefabs, rs->prefab_looks = saved_looks;
  rs->counts[RS_PREFABS] = saved_counts[0], rs->counts[RS_PREFAB_LOOKS] = saved_counts[1];
  // Releasing names the same two roads as building did, in the same order.
  EXPECT_EQ(traffic()->calls, (std::vector<std::string>{"register 301200 50000", "register 301201 50000",
                                                         "unregister 301200 50000", "unregister 301201 50000"}));
}

}  // namespace
