// What the game controller takes from its map: hazard edges and their looks
// on the timer, switching prefabs, dealer points with their brands and the
// No weather areas of prefabs.
#include <gtest/gtest.h>

#include <vector>

#include "game_fixture.h"
#include "road/map/map_records.h"
#include "road/resources/prefab_def.h"
#include "road/resources/resource_server.h"
#include "road/segments/segment.h"

namespace {

// Feeds the game controller hand-made prefabs and looks and checks what load_prefab_hazards and
// update_road_hazards make of them. SetUp starts the game, swaps the resource server's tables for
// the fixture's own vectors and empties the map; TearDown puts the tables back before the game
// goes down. A test adds edges with prefab_edge, calls load_prefab_hazards to collect them, and
// then reads the controller's lists or the edge records. Changes to edges or points count only
// after another load.
class map_features_test : public game_world_test {
 protected:
  void SetUp() override {
    game_world_test::SetUp();
    put("defs/world/prefabs.def", "def prefabs {\n road_hazard_count:2\n hazard0:\"14;15;16\"\n hazard1:\"2;3\"\n}\n");
    put("makes/brands.def", "def brands {\n brand_count:3\n brand0:\"a\"\n brand1:\"b\"\n brand2:\"c\"\n}\n");
    c = ctrl_of(start());
    ASSERT_NE(c, nullptr);
    rs = c->resource_server;
    ASSERT_NE(rs, nullptr);
    // Kept before the swap below, since the server must not be left pointing into vectors that die
    // with the fixture.
    saved_looks = rs->prefab_looks, saved_prefabs = rs->prefabs;
    saved_look_count = rs->counts[RS_PREFAB_LOOKS], saved_prefab_count = rs->counts[RS_PREFABS];
    // Looks 0 .. 39: look i shows prefab i % 3 (0: five dealers, 1: seven, 2: a No weather box); look 36 prefab 35.
    prefabs.resize(36);
    looks.resize(40);
    for (size_t i = 0; i < looks.size(); ++i) looks[i].prefab = static_cast<int32_t>(i % 3);
    // By the rule above look 36 would show prefab 0 (36 % 3); it is overridden to be the one look
    // of prefab 35.
    looks[36].prefab = 35;
    points[0].assign(5, dealer_point());
    points[1].assign(7, dealer_point());
    // The two corners span 1000 by 500 by 2000 from the prefab's origin, so each axis can be told
    // apart in the resulting area.
    points[2] = {corner(8, 0, 0, 0), corner(9, 1000, 500, 2000)};
    for (int k = 0; k < 3; ++k) {
      // One node at the prefab's origin: it stands on the edge's first node.
      prefabs[k].node_count = 1;
      prefabs[k].nodes = &origin;
      prefabs[k].point_count = static_cast<int32_t>(points[k].size());
      prefabs[k].points = points[k].data();
    }
    // The server gets raw pointers into the vectors, so a test may change elements in place but
    // must not resize them.
    rs->prefab_looks = looks.data(), rs->prefabs = prefabs.data();
    rs->counts[RS_PREFAB_LOOKS] = static_cast<int32_t>(looks.size());
    rs->counts[RS_PREFABS] = static_cast<int32_t>(prefabs.size());
    // With the map's own records gone, the counts in the tests come from their own edges alone.
    c->map.clear_records();
  }
  void TearDown() override {
    // When SetUp stops before the server is found, rs is still null and there is nothing saved to
    // put back.
    if (rs) {
      rs->prefab_looks = saved_looks, rs->prefabs = saved_prefabs;
      rs->counts[RS_PREFAB_LOOKS] = saved_look_count, rs->counts[RS_PREFABS] = saved_prefab_count;
    }
    game_world_test::TearDown();
  }
  static prefab_point_t dealer_point() {
    prefab_point_t p{};
    p.type = 7;
    return p;
  }
  static prefab_point_t corner(uint32_t type, float x, float y, float z) {
    prefab_point_t p{};
    p.type = type;
    p.position[0] = x, p.position[1] = y, p.position[2] = z;
    return p;
  }
  // A prefab edge of the look on a node at x.
  int32_t prefab_edge(int32_t look, float x = 0) {
    const float at[3] = {x, 0, 0};
    const int32_t n = c->find_or_add_node(at);
    const int32_t e = c->alloc_edge();
    edge_t& r = c->map.edge_array[e];
    r.type = EDGE_PREFAB;
    r.look = look;
    r.segment = -1;
    for (int32_t& k : r.nodes) k = -1;
    r.nodes[0] = n;
    r.prefab.origin = 0;
    return e;
  }
  int count_items(int32_t type) const {
    int n = 0;
    for (int32_t i = 0; i < c->map.item_array.count(); ++i) n += c->map.item_array[i].type == type ? 1 : 0;
    return n;
  }

  game_ctrl_t* c = nullptr;
  resource_server_t* rs = nullptr;
  std::vector<prefab_def_t> prefabs;
  std::vector<prefab_look_t> looks;
  std::vector<prefab_point_t> points[3];
  prefab_node_t origin{};
  prefab_look_t* saved_looks = nullptr;
  prefab_def_t* saved_prefabs = nullptr;
  int32_t saved_look_count = 0, saved_prefab_count = 0;
};

TEST_F(map_features_test, a_hazard_edge_takes_one_of_its_looks_every_600_s_unless_its_segment_is_in_view) {
  // Look 14 is the first of the list \"14;15;16\", so the edge becomes a hazard with three looks
  // to choose from.
  const int32_t e = prefab_edge(14);
  c->load_prefab_hazards();
  ASSERT_EQ(c->hazards.count(), 1);
  const hazard_entry_t& h = *c->hazards.begin();
  EXPECT_EQ(h.edge, e);
  ASSERT_EQ(h.look_count, 3);
  EXPECT_EQ(h.looks[0], 14);
  EXPECT_EQ(h.looks[2], 16);
  // In view: kept through the turn.
  segment_t& s = c->segments[0];
  // Visibility is a flag of the segment, so edge and segment are made to name each other before
  // the turn.
  s.edge = e;
  c->map.edge_array[e].segment = 0;
  s.flags |= SEGMENT_VISIBLE;
  // 99 is in neither hazard list, so a look drawn by mistake could not pass for the kept one.
  c->map.edge_array[e].look = 99;
  c->update_road_hazards(599.0f);
  // 599 and 1 add up to the 600 s of a turn, so the turn falls due in this call, while the segment
  // is visible.
  c->update_road_hazards(1.0f);
  EXPECT_EQ(c->map.edge_array[e].look, 99);
  // Out of view at the next turn: one of its looks, its cached segment dropped.
  s.flags = static_cast<uint8_t>(s.flags & ~SEGMENT_VISIBLE);
  c->update_road_hazards(600.0f);
  const int32_t look = c->map.edge_array[e].look;
  EXPECT_TRUE(look == 14 || look == 15 || look == 16) << look;
  // The slot and the edge must agree: the drawn look is the list entry that slot names.
  EXPECT_EQ(h.looks[h.slot], look);
  EXPECT_NE(s.edge, e);
  // Undoes the link made by hand above.
  c->map.edge_array[e].segment = -1;
}

TEST_F(map_features_test, dealer_points_of_five_and_seven_take_brands_in_turn_and_stop_at_128) {
  // Five points and seven make 12. The first edge owns 0 to 4 and the second 5 to 11, hence the
  // last-point indices 4 and 11 below.
  const int32_t a = prefab_edge(0, 0), b = prefab_edge(1, 10000);
  c->load_prefab_hazards();
  ASSERT_EQ(c->dealer_point_count, 12);
  for (int32_t i = 0; i < 12; ++i) EXPECT_EQ(c->dealer_points[i].brand, static_cast<uint32_t>(i % 3)) << i;
  EXPECT_EQ(c->map.edge_array[a].prefab_word, 4);  // its last point
  EXPECT_EQ(c->map.edge_array[b].prefab_word, 11);
  EXPECT_FLOAT_EQ(c->dealer_points[5].position[0], 10000);
  // Points of one prefab coincide: the first of them answers.
  const float near[3] = {10003, 0, 0}, off[3] = {10004, 0, 0};
  EXPECT_EQ(c->find_dealer_point(near), 5);
  EXPECT_EQ(c->find_dealer_point(off), -1);
  // Thirty more edges of five points would bring the total to 12 + 150 = 162, well past the limit
  // of 128.
  for (int k = 0; k < 30; ++k) prefab_edge(0, 20000.0f + 1000.0f * static_cast<float>(k));
  c->load_prefab_hazards();
  EXPECT_EQ(c->dealer_point_count, 128);
}

TEST_F(map_features_test, a_prefab_with_two_corners_adds_a_no_weather_area_and_coincident_corners_none) {
  prefab_edge(2, 5000);
  c->load_prefab_hazards();
  ASSERT_EQ(count_items(ITEM_NO_WEATHER), 1);
  const misc_item_t& item = c->map.item_array[c->map.item_array.count() - 1];
  // Points 1 and 2 are the prefab's corners shifted by the edge's x: 5000 + 0 and 5000 + 1000.
  // Point 0 has the middle height, (0 + 500) / 2 = 250.
  EXPECT_FLOAT_EQ(item.points[1][0], 5000);
  EXPECT_FLOAT_EQ(item.points[2][0], 6000);
  EXPECT_FLOAT_EQ(item.points[2][2], 2000);
  EXPECT_FLOAT_EQ(item.points[0][1], 250);
  // The prefab still points at this vector, so the change is seen by the next load; the map is
  // cleared so that the area found before is not counted again.
  points[2][1].position[0] = points[2][1].position[1] = points[2][1].position[2] = 0;
  c->map.clear_records();
  prefab_edge(2, 5000);
  c->load_prefab_hazards();
  EXPECT_EQ(count_items(ITEM_NO_WEATHER), 0);
}

TEST_F(map_features_test, a_switching_prefab_starts_on_and_switches_by_seeded_draws_after_900_s) {
  const int32_t e = prefab_edge(36);
  c->load_prefab_hazards();
  ASSERT_EQ(c->switching_prefabs.count(), 1);
  EXPECT_EQ(c->map.edge_array[e].prefab_word, 1);
  int off = 0;
  // A fixed seed makes the run repeatable. At one turn in ten, 200 turns give about 20 off, and
  // the bounds leave wide room around that.
  c->randomizer.seed(7);
  for (int k = 0; k < 200; ++k) {
    c->update_road_hazards(900.0f);
    off += c->map.edge_array[e].prefab_word == 0 ? 1 : 0;
  }
  EXPECT_GT(off, 5);  // about one turn in ten
  EXPECT_LT(off, 45);
}

}  // namespace
