// What a save brings up to date first: components, city marks, dock cities,
// no-weather boxes, short edges and the traffic bit.
#include <gtest/gtest.h>

#include "module/editor/network_fixture.h"
#include "support/log_capture.h"

namespace {

// Checks the passes that the controller makes over a map: numbering joined roads, deleting short
// edges, filling in misc items, marking cities and traffic, and numbering docks. A test builds a
// small network with the fixture's helpers, runs a pass on ctrl and reads the result back by
// index. The passes write into the map itself, so their order can matter: road numbers given first
// outlive a deletion that follows. The city helper adds a City item with a box around its point.
// The last test works on plain arrays and needs no map.
class map_validation_test : public network_test {
 public:
  int32_t city(const float p[3], uint32_t index, float half) {
    const int32_t i = ctrl.alloc_misc_item();
    // The reference points into item_array, so nothing may be added to that array while m is in
    // use.
    misc_item_t& m = ctrl.map.item_array[i];
    m.type = ITEM_CITY;
    std::memcpy(m.points[0], p, sizeof m.points[0]);
    m.params[3] = index;
    bounds5_reset(m.bounds);
    const float lo[3] = {p[0] - half, p[1] - half, p[2] - half}, hi[3] = {p[0] + half, p[1] + half, p[2] + half};
    // lo and hi are opposite corners on the ground plane; a and b add the other two. Their height
    // 0 stays within the box while the point's own height is no more than half.
    const float a[3] = {lo[0], 0, hi[2]}, b[3] = {hi[0], 0, lo[2]};
    for (const float* c : {lo, hi, a, b}) bounds5_extend(m.bounds, c);
    return i;
  }
};

TEST_F(map_validation_test, roads_meeting_share_a_number_and_a_prefab_between_them_splits_them) {
  const int32_t a = node(0, 0, 0), b = node(1000, 0, 0), c = node(2000, 0, 0);
  const int32_t r0 = road(a, b), r1 = road(b, c);
  const int32_t j = prefab(PREFAB_JUNCTION, node(0, 0, 9000));
  // r3 ends at the prefab's first node and r2 begins at its second, so only the prefab joins them.
  const int32_t r2 = road(e(j).nodes[1], node(5000, 0, 9000));
  const int32_t r3 = road(node(-5000, 0, 9000), e(j).nodes[0]);
  ctrl.number_road_components();
  EXPECT_EQ(e(r0).road.component, 100000);
  EXPECT_EQ(e(r1).road.component, 100000);
  // Numbers start at 100000 and here follow the order in which the roads were added, so r2 comes
  // before r3.
  EXPECT_EQ(e(r2).road.component, 100001);
  EXPECT_EQ(e(r3).road.component, 100002);
}

TEST_F(map_validation_test, a_short_road_deleted_after_numbering_leaves_the_numbers) {
  const int32_t a = node(0, 0, 0), b = node(1000, 0, 0), c = node(1100, 0, 0), d = node(3000, 0, 0);
  road(a, b);
  road(b, c);
  road(c, d);
  ctrl.number_road_components();
  // Only the middle road, 100 long, is below the limit. The two left no longer meet but keep their
  // common number, because nothing numbers them again.
  ctrl.delete_small_edges();
  ASSERT_EQ(edges(), 2);
  EXPECT_EQ(e(0).road.component, 100000);
  EXPECT_EQ(e(1).road.component, 100000);
}

TEST_F(map_validation_test, edges_below_200_go_with_one_line_each_at_the_same_index) {
  for (int k = 0; k < 4; ++k) road(node(0, 0, 5000.0f * k), node(1000, 0, 5000.0f * k));
  for (int k = 4; k < 7; ++k) road(node(0, 0, 5000.0f * k), node(150, 0, 5000.0f * k));
  const int32_t keep = road(node(0, 0, 50000), node(100, 0, 50000));
  const int32_t tiny = road(node(0, 0, 60000), node(100, 0, 60000));
  // The lengths are set by hand to test the limit: 200 stays and 199.9 goes, although both roads
  // span 100 between their nodes.
  e(keep).road.length = 200.0f;
  e(tiny).road.length = 199.9f;
  const int32_t bld = add(EDGE_BUILDINGS, node(0, 0, 70000), node(50, 0, 70000));
  log_capture_t log;
  ctrl.delete_small_edges();
  int fours = 0;
  // Each deletion moves the later edges down one, so the roads first at 4, 5 and 6 are all
  // reported as 4.
  for (const std::string& l : log.lines()) fours += l.find("Road edge # 4 is too small and will be deleted ...") != std::string::npos;
  EXPECT_EQ(fours, 3) << log.text();  // three in a row, all at index 4
  // After those three, the kept road is at 4 and the tiny one at 5. Once that goes, the buildings
  // edge takes index 5 and is reported there.
  EXPECT_TRUE(log.contains("Road edge # 5 is too small and will be deleted ...")) << log.text();
  EXPECT_TRUE(log.contains("Buildings edge # 5 is too small and will be deleted ...")) << log.text();
  EXPECT_EQ(edges(), 5);
  EXPECT_EQ(e(4).road.length, 200.0f);
  (void)bld;
  EXPECT_EQ(faults(), "");
}

TEST_F(map_validation_test, a_no_weather_area_gets_its_box_and_headquarters_level_0) {
  const int32_t w = ctrl.alloc_misc_item();
  misc_item_t& m = ctrl.map.item_array[w];
  m.type = ITEM_NO_WEATHER;
  m.points[0][0] = m.points[0][2] = 1000;
  m.params[4] = 500;
  m.params[5] = 300;
  const int32_t h = ctrl.alloc_misc_item();
  ctrl.map.item_array[h].type = ITEM_HEADQUARTERS;
  ctrl.map.item_array[h].params[4] = 3;
  ctrl.prepare_misc_items();
  const misc_item_t& n = ctrl.map.item_array[w];
  // The two params are half sizes in x and z: 1000 - 500 = 500 and 1000 - 300 = 700. The height
  // runs from -2000 to 2000, and the last point is the centre.
  const float want[3][3] = {{500, -2000, 700}, {1500, 2000, 1300}, {1000, 0, 1000}};
  for (int p = 0; p < 3; ++p)
    for (int k = 0; k < 3; ++k) EXPECT_EQ(n.points[p + 1][k], want[p][k]) << p << k;
  EXPECT_EQ(ctrl.map.item_array[h].params[4], 0u);
}

TEST_F(map_validation_test, city_marks_and_dock_cities) {
  make_docks();
  const float c0[3] = {0, 0, 0}, c1[3] = {20000, 0, 0};
  city(c0, 7, 5000);
  city(c1, 9, 5000);
  // The first city reaches to x = 5000, so one node is inside and one outside; one is enough to
  // mark the edge.
  const int32_t half_in = road(node(4000, 0, 0), node(8000, 0, 0));
  const int32_t out = road(node(9000, 0, 9000), node(9500, 0, 9000));
  const int32_t dock = prefab(PREFAB_BEND, node(16000, 0, 0));
  // A mark left over from before, on a road outside both cities, which the pass has to clear.
  e(out).flags |= EDGE_IN_CITY;
  ctrl.prepare_misc_items();
  EXPECT_TRUE(e(half_in).flags & EDGE_IN_CITY);
  EXPECT_FALSE(e(out).flags & EDGE_IN_CITY);
  EXPECT_TRUE(n(e(half_in).nodes[0]).flags & NODE_IN_CITY);
  EXPECT_FALSE(n(e(half_in).nodes[1]).flags & NODE_IN_CITY);
  // The dock at x = 16000 lies in the second city's box, 15000 to 25000, and takes that city's
  // index, 9.
  EXPECT_EQ(e(dock).material, 9);
  // Without City items every mark goes and docks get -1.
  ctrl.map.item_array.clear();
  ctrl.prepare_misc_items();
  EXPECT_FALSE(e(half_in).flags & EDGE_IN_CITY);
  EXPECT_FALSE(n(e(half_in).nodes[0]).flags & NODE_IN_CITY);
  EXPECT_EQ(e(dock).material, -1);
}

TEST_F(map_validation_test, the_traffic_bit_marks_no_traffic_roads_and_docks) {
  make_docks();
  const int32_t quiet = road(node(0, 0, 0), node(1000, 0, 0));
  const int32_t busy = road(node(0, 0, 5000), node(1000, 0, 5000));
  const int32_t dock = prefab(PREFAB_BEND, node(0, 0, 9000));
  e(quiet).flags |= EDGE_NO_TRAFFIC;
  // The edge itself allows traffic, so this bit is out of date and must be cleared: nodes take it
  // from their edges.
  n(e(busy).nodes[0]).flags |= NODE_NO_TRAFFIC;
  ctrl.update_node_traffic_flags();
  EXPECT_TRUE(n(e(quiet).nodes[1]).flags & NODE_NO_TRAFFIC);
  EXPECT_FALSE(n(e(busy).nodes[0]).flags & NODE_NO_TRAFFIC);
  // A dock's node gets the bit although its edge was never flagged.
  EXPECT_TRUE(n(e(dock).nodes[1]).flags & NODE_NO_TRAFFIC);
}

}  // namespace

namespace {

TEST_F(map_validation_test, docks_are_numbered_to_129_and_later_ones_get_none) {
  make_docks();
  std::vector<int32_t> docks;
  // 132 docks are two more than the numbers 0 to 129 can serve.
  for (int k = 0; k < 132; ++k) docks.push_back(prefab(PREFAB_BEND, node(0, 0, 3000.0f * k)));
  log_capture_t log;
  ctrl.check_loading_docks(false);
  EXPECT_EQ(e(docks[0]).prefab.dock_number, 0);
  EXPECT_EQ(e(docks[129]).prefab.dock_number, 129);
  // 65535 is what a dock without a number holds.
  EXPECT_EQ(e(docks[130]).prefab.dock_number, 65535);
  EXPECT_EQ(e(docks[131]).prefab.dock_number, 65535);
  EXPECT_TRUE(log.contains("Too many loading docks.")) << log.text();
  ctrl.check_loading_docks(true);
  // With true, even the first dock loses the number it had.
  EXPECT_EQ(e(docks[0]).prefab.dock_number, 65535);
}

TEST(pick_nearest_unvisited, the_nearest_reached_edge_first_in_list_order) {
  // 65535 marks an edge that has not been reached.
  const uint16_t distance[5] = {65535, 7, 3, 3, 65535};
  const int32_t open[4] = {4, 3, 2, 1};
  int32_t at = -1;
  // In list order the distances are 65535, 3, 3 and 7. Edges 3 and 2 tie, and edge 3 wins because
  // it comes first, at position 1.
  EXPECT_EQ(pick_nearest_unvisited(distance, open, 4, &at), 3);
  EXPECT_EQ(at, 1);
  const int32_t far[2] = {0, 4};
  at = 9;
  EXPECT_EQ(pick_nearest_unvisited(distance, far, 2, &at), -1);
  // When no listed edge has been reached, the position is left as the caller set it.
  EXPECT_EQ(at, 9);
}

}  // namespace
