// Edge curves, node directions around edited edges, rebuilding into cached
// and preview segments, and the whole-map refresh.
#include <gtest/gtest.h>

#include <cmath>

#include "module/editor/network_fixture.h"
#include "support/log_capture.h"

namespace {

// Looks for one exact call anywhere in the record, for cases where other builds may surround it
// and their order doesn't matter.
bool has_call(const road_world_double_t& s, const std::string& call) {
  for (const std::string& c : s.calls)
    if (c == call) return true;
  return false;
}

TEST_F(network_test, a_straight_road_of_10000_measures_10001) {
  const int32_t r = road(node(0, 0, 0), node(10000, 0, 0));
  // The tolerance of 0.5 is smaller than the extra 1, so a plain chord length of 10000 would fail.
  // The second measurement runs along z and gives the same answer, so the result does not hang on
  // the road's axis.
  EXPECT_NEAR(e(r).road.length, 10001.0f, 0.5f);
  const float p0[3] = {0, 0, 0}, d0[3] = {0, 0, 1}, p1[3] = {0, 0, 10000};
  EXPECT_NEAR(ctrl.curve_length(p0, d0, p1), 10001.0f, 0.5f);
}

TEST_F(network_test, a_node_shared_with_a_prefab_keeps_the_prefabs_direction) {
  const int32_t j = prefab(PREFAB_BEND, node(0, 0, 0));
  // The road starts at the prefab's own second node, so both edges have a say in that node's
  // direction.
  const int32_t q = e(j).nodes[1];
  const float before[3] = {n(q).direction[0], n(q).direction[1], n(q).direction[2]};
  const int32_t r = road(q, node(500, 0, 5000));
  const float to[3] = {3000, 0, 5000};
  // Moving the far end swings the road's chord away from the prefab's line. A node held by roads
  // alone would turn with it, as the next case shows.
  ctrl.move_node_to(e(r).nodes[1], to);
  ctrl.refresh_node_edges(e(r).nodes[1]);
  // The road turned it round when it began there; it stays on the prefab's line.
  for (int k = 0; k < 3; ++k) EXPECT_FLOAT_EQ(std::fabs(n(q).direction[k]), std::fabs(before[k])) << k;
  EXPECT_EQ(faults(), "");
}

TEST_F(network_test, a_hairpin_node_keeps_its_direction_and_a_plain_one_follows_its_chords) {
  // The chords run along +x into m and almost exactly along -x out of it, so together they give no
  // usable direction.
  const int32_t a = node(0, 0, 0), m = node(1000, 0, 0), b = node(0, 0, 10);
  road(a, m);
  road(m, b);
  // Set by hand to +z, across both chords, so that a recomputed direction could not pass for the
  // kept one.
  n(m).direction[0] = 0;
  n(m).direction[2] = 1;
  ctrl.refresh_node_edges(m);
  EXPECT_EQ(n(m).direction[0], 0.0f);
  EXPECT_EQ(n(m).direction[2], 1.0f);
  // Straightened out, the chords agree and the node takes their direction.
  const float p[3] = {2000, 0, 0};
  ctrl.move_node_to(b, p);
  ctrl.refresh_node_edges(m);
  EXPECT_NEAR(n(m).direction[0], 1.0f, 1e-6f);
  EXPECT_EQ(faults(), "");
}

TEST_F(network_test, a_buildings_handle_keeps_its_direction) {
  const int32_t bld = add(EDGE_BUILDINGS, node(0, 0, 0), node(1000, 0, 0));
  // The handle is the third node of a buildings edge. Its direction is set straight up, which no
  // chord on this flat ground could produce.
  const int32_t h = e(bld).nodes[2];
  n(h).direction[0] = 0;
  n(h).direction[1] = 1;
  n(h).direction[2] = 0;
  ctrl.refresh_node_edges(e(bld).nodes[0]);
  EXPECT_EQ(n(h).direction[1], 1.0f);
  EXPECT_EQ(faults(), "");
}

TEST_F(network_test, an_edge_with_a_cached_segment_builds_there_and_others_in_the_preview_without_vegetation) {
  // Set on the template before the road is made, because the new road takes its vegetation from
  // there.
  ctrl.template_for(EDGE_ROAD)->road.right.vegetation = 4;
  const int32_t r = road(node(0, 0, 0), node(1000, 0, 0));
  // Segment -1 is the preview, built with vegetation -1. The edge itself must still hold 4
  // afterwards, so the preview's setting may not leak into the record.
  EXPECT_TRUE(has_call(segments, "build -1 edge 0 no_edge 1 vegetation -1")) << ::testing::PrintToString(segments.calls);
  EXPECT_EQ(e(r).road.right.vegetation, 4);
  // The bounds reach 50 past the road's ends: 0 - 50 and 1000 + 50.
  EXPECT_EQ(e(r).bounds.min[0], -50.0f);
  EXPECT_EQ(e(r).bounds.max[0], 1050.0f);
  segments.calls.clear();
  // The link has two halves that must agree: the edge names its segment and the segment names its
  // edge.
  e(r).segment = 7;
  segments.edges[7] = r;
  ctrl.rebuild_edge(r);
  EXPECT_EQ(segments.calls, (std::vector<std::string>{"build 7 edge 0 no_edge 0 vegetation 4", "measure 7 edge 0"}));
  EXPECT_EQ(faults(), "");
}

TEST_F(network_test, cached_segments_refresh_only_with_changes_and_the_map_stays_changed) {
  const int32_t r = road(node(0, 0, 0), node(1000, 0, 0));
  e(r).segment = 3;
  segments.edges[3] = r;
  // Making the road has already logged a preview build, which would spoil the check for an empty
  // record.
  segments.calls.clear();
  ctrl.changed = 0;
  ctrl.refresh_cached_segments();
  EXPECT_TRUE(segments.calls.empty());
  ctrl.changed = 1;
  ctrl.refresh_cached_segments();
  EXPECT_EQ(segments.calls, (std::vector<std::string>{"build 3 edge 0 no_edge 0 vegetation -1", "measure 3 edge 0"}));
  // The refresh reads the changed flag but must not clear it, since redrawing the segments doesn't
  // save the map.
  EXPECT_EQ(ctrl.changed, 1);
}

TEST_F(network_test, deleting_an_edge_detaches_its_segment_and_renumbers_the_later_ones) {
  const int32_t r0 = road(node(0, 0, 0), node(1000, 0, 0));
  const int32_t r1 = road(node(0, 0, 5000), node(1000, 0, 5000));
  e(r0).segment = 2;
  segments.edges[2] = r0;
  segments.visible[2] = 1;
  e(r1).segment = 5;
  segments.edges[5] = r1;
  // The second road slides from index 1 to 0, so segment 5 must be told its new number, while
  // segment 2 loses its edge and is hidden.
  ctrl.delete_edge(r0);
  EXPECT_EQ(segments.edges[2], -1);
  EXPECT_EQ(segments.visible[2], 0);
  EXPECT_EQ(segments.edges[5], 0);
  EXPECT_EQ(faults(), "");
}

TEST_F(network_test, the_whole_map_refresh_deletes_empty_edges_from_the_first_again_and_unused_nodes) {
  // Edges 0 and 1 come out empty: after edge 0 goes, the new edge 0 is tested too.
  const int32_t r0 = road(node(0, 0, 0), node(1000, 0, 0));
  const int32_t r1 = road(node(0, 0, 3000), node(1000, 0, 3000));
  const int32_t r2 = road(node(0, 0, 6000), node(1000, 0, 6000));
  // This look makes the segment builder return an empty result, which is what gets an edge
  // deleted.
  e(r0).look = e(r1).look = segments.empty_look;
  e(r2).segment = 4;
  segments.edges[4] = r2;
  // Created as node 6. Once the four nodes of the two deleted roads are gone it is node 2, the
  // number the log names.
  node(7, 7, 9000);  // used by no edge
  ctrl.changed = 0;
  log_capture_t log;
  ctrl.refresh_whole_map();
  ASSERT_EQ(edges(), 1);
  EXPECT_EQ(n(e(0).nodes[0]).position[2], 6000.0f);
  EXPECT_EQ(nodes(), 2);
  // The surviving road loses its cached segment on both sides of the link, though its geometry was
  // fine.
  EXPECT_EQ(e(0).segment, -1);
  EXPECT_EQ(segments.edges[4], -1);
  EXPECT_EQ(ctrl.changed, 1);
  EXPECT_GE(segments.tree_rebuilds, 1);
  const std::vector<std::string> want = {"Refreshing whole map. Please wait....", "Edge 0 will be deleted",
                                         "Edge 0 will be deleted", "Node 2 is not used any more and will be deleted",
                                         "Refresh done."};
  size_t at = 0;
  // Matches the wanted lines in order and lets others stand between them. One log line can satisfy
  // only one entry, so the repeated "Edge 0" needs two deletions.
  for (const std::string& l : log.lines())
    if (at < want.size() && l.find(want[at]) != std::string::npos) ++at;
  EXPECT_EQ(at, want.size()) << log.text();
  EXPECT_EQ(faults(), "");
}

TEST_F(network_test, the_whole_map_refresh_reports_bad_road_indexing_and_a_wrong_first_sign) {
  const int32_t a = node(0, 0, 0), b = node(1000, 0, 0);
  const int32_t r = road(a, b);
  n(b).forward_edge = r;  // node 0 and node 1 both hold the road forward
  const int32_t s = ctrl.alloc_sign();
  // The road claims this sign as its first while the sign names edge 5, which does not exist here.
  ctrl.map.sign_array[s].edge = 5;
  e(r).road.first_sign = s;
  // The answer has to be queued before the refresh, which raises the message box while it runs.
  w32::answer_message_box(IDOK);
  log_capture_t log;
  ctrl.refresh_whole_map();
  EXPECT_TRUE(log.contains("Wrong road node indexing ! Edge #0")) << log.text();
  EXPECT_TRUE(log.contains("Edge 0 has wrong sign id")) << log.text();
  // Only the sign fault raises a box; the node indexing fault is just logged. Neither one deletes
  // the road.
  ASSERT_EQ(w32::calls_of("MessageBoxA").size(), 1u);
  EXPECT_NE(w32::calls_of("MessageBoxA")[0].args.find("Sign indexing problem!"), std::string::npos);
  EXPECT_EQ(edges(), 1);
}

}  // namespace
