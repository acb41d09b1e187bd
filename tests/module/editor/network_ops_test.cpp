// Node and edge operations of the editor on small networks built in code;
// the topology checker runs after every case.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>

#include "module/editor/network_fixture.h"
#include "support/log_capture.h"

namespace {

// One row of the case table: a name that becomes part of the test's name, and a body that builds a
// small network, edits it and checks the result. The body receives the fixture by reference
// because it is a plain lambda and no member of it. Each case gets a fresh fixture, so the indices
// of nodes, edges, signs and stamps start at 0 again.
struct edge_case_t {
  const char* name;
  std::function<void(network_test&)> run;
};

// Joins the network fixture with the case table. Googletest builds a new object for each row, and
// the holds test below runs the row on it.
class network_case_test : public network_test, public ::testing::WithParamInterface<edge_case_t> {};

// A sign record of the edge at the end of the array.
int32_t add_sign(network_test& t, int32_t edge) {
  editor_ctrl_t& c = t.ctrl;
  const int32_t s = c.alloc_sign();
  c.map.sign_array[s].edge = edge;
  // first_sign is set by the first sign only, and later signs leave it alone. Add the signs of one
  // edge in succession if they are to lie side by side in the array.
  if (c.map.edge_array[edge].road.first_sign == -1) c.map.edge_array[edge].road.first_sign = s;
  return s;
}

int32_t add_stamps(network_test& t, int32_t edge, int32_t def) {
  editor_ctrl_t& c = t.ctrl;
  const int32_t b = c.alloc_stamp_block();
  for (int k = 0; k < stamps_per_block; ++k) c.map.stamp_array[b + k] = stamp_t{def, 7, k, 1};
  // This replaces any block the edge already had, so call it once for an edge.
  c.map.edge_array[edge].road.first_stamp = b;
  return b;
}

const edge_case_t edge_cases[] = {
    {"deleting_the_only_edge_of_two_nodes_removes_both_and_lowers_later_indices",
     [](network_test& t) {
       // The nodes get indices 0 to 3 and the roads 0 and 1. After the deletion c and d have moved
       // down to 0 and 1, and the second road to 0; the z of 5000 proves that the right pair
       // survived.
       const int32_t a = t.node(0, 0, 0), b = t.node(1000, 0, 0);
       const int32_t c = t.node(0, 0, 5000), d = t.node(1000, 0, 5000);
       const int32_t first = t.road(a, b);
       t.road(c, d);
       t.ctrl.delete_edge(first);
       ASSERT_EQ(t.nodes(), 2);
       ASSERT_EQ(t.edges(), 1);
       EXPECT_EQ(t.e(0).nodes[0], 0);
       EXPECT_EQ(t.e(0).nodes[1], 1);
       EXPECT_EQ(t.n(0).position[2], 5000.0f);
       EXPECT_EQ(t.n(0).forward_edge, 0);
       EXPECT_EQ(t.n(1).backward_edge, 0);
     }},
    {"deleting_a_road_takes_its_signs_and_stamps_and_lowers_later_blocks",
     [](network_test& t) {
       const int32_t r0 = t.road(t.node(0, 0, 0), t.node(1000, 0, 0));
       const int32_t r1 = t.road(t.node(0, 0, 3000), t.node(1000, 0, 3000));
       // The first road owns sign 0 and stamps 0 to 3, the second signs 1 and 2 and stamps 4 to 7.
       // Once the first road is gone, what the second owns must start at 0 in both arrays.
       add_sign(t, r0);
       add_stamps(t, r0, 1);
       add_sign(t, r1);
       add_sign(t, r1);
       add_stamps(t, r1, 2);
       // The placed signs refer to sign records by index, so 1 and 2 must become 0 and 1 when
       // record 0 goes.
       t.segments.sign_instances = {1, 2};
       t.ctrl.delete_edge(r0);
       ASSERT_EQ(t.edges(), 1);
       EXPECT_EQ(t.ctrl.map.sign_array.count(), 2);
       EXPECT_EQ(t.e(0).road.first_sign, 0);
       EXPECT_EQ(t.ctrl.map.sign_array[0].edge, 0);
       EXPECT_EQ(t.ctrl.map.sign_array[1].edge, 0);
       EXPECT_EQ(t.segments.sign_instances, (std::vector<int32_t>{0, 1}));
       EXPECT_EQ(t.e(0).road.first_stamp, 0);
       ASSERT_EQ(t.ctrl.map.stamp_array.count(), 4);
       EXPECT_EQ(t.ctrl.map.stamp_array[0].stamp_def, 2);
     }},
    {"deleting_the_forward_edge_over_a_buildings_backward_edge_turns_it_forward",
     [](network_test& t) {
       const int32_t a = t.node(0, 0, 0), b = t.node(1000, 0, 0), c = t.node(2000, 0, 0);
       const int32_t buildings = t.add(EDGE_BUILDINGS, a, b);
       const int32_t r = t.road(b, c);
       // The direction is copied because the deletion changes it in the node itself.
       const float before[3] = {t.n(b).direction[0], t.n(b).direction[1], t.n(b).direction[2]};
       t.ctrl.delete_edge(r);
       // The buildings edge was made before the road, so its index stays valid after the road is
       // removed.
       EXPECT_EQ(t.n(b).forward_edge, buildings);
       EXPECT_EQ(t.n(b).backward_edge, -1);
       for (int k = 0; k < 3; ++k) EXPECT_FLOAT_EQ(t.n(b).direction[k], -before[k]);
       EXPECT_EQ(t.nodes(), 4);  // c went; a, b and the two handles stay
     }},
    {"find_node_at_ignores_height_and_needs_a_squared_distance_below_a_tenth",
     [](network_test& t) {
       const int32_t low = t.node(0, 0, 0);
       t.road(low, t.node(1000, 0, 0));
       // find_or_add_node would find the low node: append the high one.
       const int32_t high = t.ctrl.map.node_array.append();
       t.n(high).position[1] = 500;
       t.n(high).forward_edge = t.n(high).backward_edge = -1;
       t.road(high, t.node(0, 500, 2000));
       const float p[3] = {0, 100, 0};
       EXPECT_EQ(t.ctrl.find_node_at(p, -1), low);
       // The second argument names a node to pass over, so the search yields the other node at the
       // same x and z.
       EXPECT_EQ(t.ctrl.find_node_at(p, low), high);
       // The limit applies to the square of the distance: 0.0999 is inside and 0.1001 outside,
       // which is a plain distance of about 0.316.
       const float in[3] = {std::sqrt(0.0999f), 0, 0}, out[3] = {std::sqrt(0.1001f), 0, 0};
       EXPECT_EQ(t.ctrl.find_node_at(in, -1), low);
       EXPECT_EQ(t.ctrl.find_node_at(out, -1), -1);
     }},
    {"joining_two_edge_starts_fails_and_changes_nothing",
     [](network_test& t) {
       const int32_t a = t.node(0, 0, 0), c = t.node(0, 0, 3000);
       t.road(a, t.node(1000, 0, 0));
       t.road(c, t.node(1000, 0, 3000));
       // The 99 is a marker that shows whether a failed join writes to its result.
       int32_t out = 99;
       EXPECT_FALSE(t.ctrl.join_nodes(a, c, &out));
       EXPECT_EQ(out, 99);
       EXPECT_EQ(t.nodes(), 4);
     }},
    {"a_plain_end_dragged_onto_an_edge_start_merges_into_the_start_at_its_height",
     [](network_test& t) {
       const int32_t a = t.node(0, 0, 0), b = t.node(1000, 0, 0);
       const int32_t c = t.node(-1000, 50, 0), d = t.node(0.1f, 50, 0);
       const int32_t ab = t.road(a, b), cd = t.road(c, d);
       int32_t out = -1;
       ASSERT_TRUE(t.ctrl.join_nodes(d, a, &out));
       // The result is the edge of the dragged node, not that of the target.
       EXPECT_EQ(out, cd);
       ASSERT_EQ(t.nodes(), 3);
       // The merge removes a node record, which can shift indices, so the merged node is looked up
       // through its edge and not through a or d.
       const int32_t m = t.e(ab).nodes[0];
       EXPECT_EQ(t.e(cd).nodes[1], m);
       EXPECT_EQ(t.n(m).forward_edge, ab);
       EXPECT_EQ(t.n(m).backward_edge, cd);
       EXPECT_EQ(t.n(m).position[0], 0.0f);
       // The x comes from the edge start and the height of 50 from the plain end. The next case
       // drags the other way and expects the same.
       EXPECT_EQ(t.n(m).position[1], 50.0f);
     }},
    {"an_edge_start_dragged_onto_a_plain_end_merges_the_same_way",
     [](network_test& t) {
       const int32_t a = t.node(0, 0, 0), b = t.node(1000, 0, 0);
       const int32_t c = t.node(-1000, 50, 0), d = t.node(0.1f, 50, 0);
       const int32_t ab = t.road(a, b), cd = t.road(c, d);
       // A caller that does not need the edge may pass null for the result.
       ASSERT_TRUE(t.ctrl.join_nodes(a, d, nullptr));
       ASSERT_EQ(t.nodes(), 3);
       const int32_t m = t.e(ab).nodes[0];
       EXPECT_EQ(t.e(cd).nodes[1], m);
       EXPECT_EQ(t.n(m).position[0], 0.0f);
       EXPECT_EQ(t.n(m).position[1], 50.0f);
     }},
    {"a_prefab_joined_onto_a_prefab_lifts_its_other_nodes_by_the_difference",
     [](network_test& t) {
       const int32_t p1 = t.prefab(PREFAB_BEND, t.node(0, 0, 0));
       const int32_t p2 = t.prefab(PREFAB_BEND, t.node(5000, 200, 0));
       const int32_t q1 = t.e(p1).nodes[1], q2 = t.e(p2).nodes[1];
       int32_t out = -1;
       ASSERT_TRUE(t.ctrl.join_nodes(q2, q1, &out));
       EXPECT_EQ(out, p2);
       ASSERT_EQ(t.nodes(), 3);
       EXPECT_EQ(t.e(p2).nodes[1], t.e(p1).nodes[1]);
       // The dragged node drops from 200 to 0 to meet its target, so the prefab's other node
       // changes by the same -200.
       EXPECT_EQ(t.n(t.e(p2).nodes[0]).position[1], 0.0f);
     }},
    {"rotations_wrap_into_whole_degrees_0_to_359",
     [](network_test& t) {
       const int32_t o = t.node(0, 0, 0);
       const int32_t p = t.prefab(PREFAB_BEND, o);
       t.e(p).prefab.rotation_y = 5;
       t.e(p).prefab.rotation_z = 350;
       t.ctrl.rotate_prefab_edge(o, -10, 30);
       // 5 - 10 = -5 wraps up to 355, and 350 + 30 = 380 wraps down to 20.
       EXPECT_EQ(t.e(p).prefab.rotation_y, 355);
       EXPECT_EQ(t.e(p).prefab.rotation_z, 20);
     }},
    {"a_new_buildings_edge_gets_handles_100_up_and_away",
     [](network_test& t) {
       const int32_t a = t.node(0, 0, 0), b = t.node(1000, 0, 0);
       const int32_t e = t.add(EDGE_BUILDINGS, a, b);
       ASSERT_EQ(t.nodes(), 4);
       for (int k = 0; k < 2; ++k) {
         // Slots 0 and 1 hold the two ends and slots 2 and 3 their handles, in the same order.
         const node_t& h = t.n(t.e(e).nodes[2 + k]);
         EXPECT_EQ(h.position[0], 1000.0f * k + 100.0f);
         EXPECT_EQ(h.position[1], 100.0f);
         EXPECT_EQ(h.position[2], 100.0f);
         EXPECT_TRUE(h.flags & NODE_BUILDINGS_HANDLE);
         EXPECT_EQ(h.forward_edge, e);
       }
       EXPECT_EQ(t.e(e).buildings.seed, 1);
       // The ends are 1000 apart, and the length starts at 1.
       EXPECT_NEAR(t.e(e).buildings.length, 1001.0f, 0.5f);
     }},
    {"a_prefab_reuses_nodes_within_the_squared_tenth",
     [](network_test& t) {
       // The junction's node 1 falls on (1000, 0, 0). This node is off by 0.2 and 0.1, squared
       // 0.04 + 0.01 = 0.05, which is below the limit of 0.1.
       const int32_t near = t.node(1000.2f, 0, 0.1f);
       // The road ends at the node, which leaves its forward side free for the prefab.
       t.road(t.node(3000, 0, 0), near);
       const int32_t p = t.prefab(PREFAB_JUNCTION, t.node(0, 0, 0));
       EXPECT_EQ(t.e(p).nodes[1], near);
       EXPECT_EQ(t.n(near).forward_edge, p);
       EXPECT_EQ(t.nodes(), 4);
     }},
    {"breaking_a_node_pulls_the_forward_edge_onto_a_new_node_in_place",
     [](network_test& t) {
       const int32_t a = t.node(0, 0, 0), b = t.node(1000, 0, 0), c = t.node(2000, 0, 0);
       const int32_t ab = t.road(a, b), bc = t.road(b, c);
       // break_node takes its node from the tool's selection and leaves the new node selected
       // there.
       t.ctrl.tool.selected_index = b;
       t.ctrl.break_node();
       const int32_t fresh = t.ctrl.tool.selected_index;
       // a, b and c have indices 0 to 2, so the added node is 3.
       ASSERT_EQ(fresh, 3);
       EXPECT_EQ(t.e(bc).nodes[0], fresh);
       EXPECT_EQ(t.n(b).backward_edge, ab);
       EXPECT_EQ(t.n(b).forward_edge, -1);
       EXPECT_EQ(t.n(fresh).forward_edge, bc);
       EXPECT_EQ(t.n(fresh).position[0], 1000.0f);
     }},
};

TEST_P(network_case_test, holds) {
  // A failed ASSERT inside a case leaves only its lambda, so the topology check below still runs.
  GetParam().run(*this);
  EXPECT_EQ(faults(), "");
}

// Googletest accepts only letters, digits and underscores in these names and wants them unique, so
// a new row in the table must keep to that.
INSTANTIATE_TEST_SUITE_P(edge_cases, network_case_test, ::testing::ValuesIn(edge_cases),
                         [](const ::testing::TestParamInfo<edge_case_t>& i) { return std::string(i.param.name); });

TEST_F(network_test, a_prefab_of_more_than_six_nodes_is_refused_with_its_name) {
  log_capture_t log;
  const int32_t o = node(0, 0, 0);
  EXPECT_EQ(prefab(PREFAB_TOO_BIG, o), -1);
  EXPECT_TRUE(log.contains("/prefabs/seven.pfb")) << log.text();
  // A refusal must come before anything is written: no prefab nodes are added, and the node it was
  // to stand on gets no flags.
  EXPECT_EQ(nodes(), 1);
  EXPECT_EQ(n(o).flags, 0u);
}

TEST_F(network_test, road_names_go_once_round_a_ring_as_along_an_open_road) {
  // Four roads in a ring, and an open road of three beside it; nodes start without a name.
  int32_t ring[4], open[4];
  for (int k = 0; k < 4; ++k) {
    // The corners run (0, 0), (1000, 0), (1000, 1000), (0, 1000) in x and z.
    ring[k] = node(1000.0f * (k == 1 || k == 2), 0, 1000.0f * (k >= 2));
    open[k] = node(5000.0f + 1000.0f * k, 0, 0);
  }
  // The modulo closes the ring with a road from node 3 back to node 0. The name must stop after
  // one round, as a ring has no end to stop it.
  for (int k = 0; k < 4; ++k) road(ring[k], ring[(k + 1) % 4]);
  for (int k = 0; k < 3; ++k) road(open[k], open[k + 1]);
  n(ring[1]).road_name = 7;
  ctrl.apply_node_road_name(ring[1]);
  n(open[1]).road_name = 7;
  ctrl.apply_node_road_name(open[1]);
  // The name runs on from the node's forward edge.
  for (int k = 0; k < 4; ++k) {
    EXPECT_EQ(n(ring[k]).road_name, 7) << k;
    // Starting at node 1 the name goes forward to nodes 2 and 3, and node 0 behind it stays
    // unnamed.
    EXPECT_EQ(n(open[k]).road_name, k == 0 ? -1 : 7) << k;
  }
  // Named at either end, the whole road takes the name.
  for (int end : {0, 3}) {
    // The two ends use different names, 8 and 11, so the second round cannot pass on what the
    // first one left.
    n(open[end]).road_name = 8 + end;
    ctrl.apply_node_road_name(open[end]);
    for (int k = 0; k < 4; ++k) EXPECT_EQ(n(open[k]).road_name, 8 + end) << end << " " << k;
  }
  EXPECT_EQ(faults(), "");
}

TEST_F(network_test, a_state_border_and_a_junction_stop_the_road_name) {
  const int32_t a = node(0, 0, 0), b = node(1000, 0, 0), c = node(2000, 0, 0), d = node(3000, 0, 0);
  road(a, b);
  const int32_t border = road(b, c);
  road(c, d);
  e(border).flags |= EDGE_STATE_BORDER;
  n(a).road_name = -1;
  // The walk starts on edge 0, from a to b. It names b but does not cross the border edge, so c
  // keeps -1.
  ctrl.propagate_road_name(3, -1, 0);
  EXPECT_EQ(n(b).road_name, 3);
  EXPECT_EQ(n(c).road_name, -1);
  // A road out of a junction prefab's node does not enter the junction.
  const int32_t j = prefab(PREFAB_JUNCTION, node(0, 0, 9000));
  const int32_t out = road(e(j).nodes[1], node(3000, 0, 9000));
  ctrl.propagate_road_name(4, -1, out);
  // The junction's node is also an end of the road and takes the name, but the name goes no
  // further into the prefab.
  EXPECT_EQ(n(e(j).nodes[1]).road_name, 4);
  EXPECT_EQ(n(e(j).nodes[0]).road_name, -1);
  EXPECT_EQ(faults(), "");
}

TEST_F(network_test, reapplying_the_template_keeps_the_roads_signs_and_stamps) {
  const int32_t r = road(node(0, 0, 0), node(1000, 0, 0));
  const int32_t s = ctrl.alloc_sign();
  ctrl.map.sign_array[s].edge = r;
  e(r).road.first_sign = s;
  const int32_t block = ctrl.alloc_stamp_block();
  for (int k = 0; k < stamps_per_block; ++k) ctrl.map.stamp_array[block + k] = stamp_t{-1, -1, 0, 0};
  e(r).road.first_stamp = block;
  // A filled default would give a new road a stamp block of its own. The count of 4 below shows
  // that the road keeps its old block and gets no second one.
  ctrl.default_stamps[0] = stamp_t{3, 4, 1, 1};
  ctrl.template_for(EDGE_ROAD)->look = 5;
  ctrl.apply_template_to_edge(r);
  EXPECT_EQ(e(r).look, 5);
  EXPECT_EQ(e(r).road.first_sign, s);
  EXPECT_EQ(e(r).road.first_stamp, block);
  EXPECT_EQ(ctrl.map.stamp_array.count(), 4);
  EXPECT_EQ(ctrl.changed, 1);
  EXPECT_EQ(faults(), "");
}

TEST_F(network_test, a_new_road_takes_the_default_stamps_unless_it_is_a_terrain_road) {
  // One filled default is enough to make a block, and the stamp keeps its place in it: default 2
  // becomes stamp 2.
  ctrl.default_stamps[2] = stamp_t{3, 4, 1, 1};
  const int32_t r = road(node(0, 0, 0), node(1000, 0, 0));
  ASSERT_EQ(e(r).road.first_stamp, 0);
  EXPECT_EQ(ctrl.map.stamp_array[2].stamp_def, 3);
  // The terrain flag is set on the template, because a new road takes its flags from there before
  // the stamps are decided.
  ctrl.template_for(EDGE_ROAD)->flags = EDGE_TERRAIN;
  const int32_t t = road(node(0, 0, 3000), node(1000, 0, 3000));
  EXPECT_EQ(e(t).road.first_stamp, -1);
  EXPECT_EQ(e(r).road.first_sign, -1);
  EXPECT_EQ(faults(), "");
}

TEST_F(network_test, operations_given_an_index_outside_their_array_do_nothing) {
  const int32_t a = node(0, 0, 0), b = node(1000, 0, 0);
  road(a, b);
  const float p[3] = {5, 5, 5};
  // One index lies below the arrays, one is the first past the two nodes, and one is far outside.
  for (int32_t bad : {-1, 2, 1000}) {
    ctrl.delete_edge(bad);
    ctrl.mark_connected_nodes(bad);
    ctrl.mark_edges_dirty(bad, 0, false);
    ctrl.move_node_to(bad, p);
    ctrl.raise_node(bad, 10);
    ctrl.refresh_node_edges(bad);
    ctrl.rebuild_edge(bad);
    ctrl.apply_template_to_edge(bad);
    ctrl.rotate_prefab_edge(bad, 10, 10);
    ctrl.rotate_model_edge(bad, 1, 1, 1);
    ctrl.raise_model_node(bad, 1);
    ctrl.link_edge_nodes(bad, -1);
    ctrl.remove_node_record(bad);
    ctrl.remove_edge_signs(bad);
    ctrl.assign_buildings_number(bad);
    ctrl.update_edge_length(bad);
    ctrl.propagate_road_name(1, -1, bad);
    ctrl.apply_node_road_name(bad);
    // The other node is valid in both calls, so the bad index alone must cause the refusal, on
    // either side.
    EXPECT_FALSE(ctrl.join_nodes(bad, a, nullptr));
    EXPECT_FALSE(ctrl.join_nodes(a, bad, nullptr));
    // break_node has no argument, so the bad index reaches it through the selection.
    ctrl.tool.selected_index = bad;
    ctrl.break_node();
    ctrl.add_edge_between(bad, a);
  }
  EXPECT_EQ(nodes(), 2);
  EXPECT_EQ(edges(), 1);
  EXPECT_EQ(faults(), "");
}

TEST_F(network_test, an_edge_cannot_begin_twice_at_a_node_nor_two_roads_end_at_one) {
  const int32_t a = node(0, 0, 0), b = node(1000, 0, 0), c = node(2000, 0, 0);
  road(a, b);
  // A node takes one edge that begins there and one that ends there. The road fills the beginning
  // at a and the ending at b, which leaves the opposite side of each node free.
  EXPECT_FALSE(ctrl.can_begin_edge(a));
  EXPECT_TRUE(ctrl.can_begin_edge(b));
  EXPECT_FALSE(ctrl.can_end_edge(b));
  EXPECT_TRUE(ctrl.can_end_edge(a));
  road(b, c);
  EXPECT_FALSE(ctrl.can_begin_edge(b));  // both edges taken
  EXPECT_EQ(ctrl.find_edge_from_node(b), 1);
  // Only edges that begin at the node count, and at c a road merely ends.
  EXPECT_EQ(ctrl.find_edge_from_node(c), -1);
}

TEST_F(network_test, moving_a_prefab_node_moves_the_whole_prefab_and_a_handle_its_end) {
  const int32_t o = node(0, 0, 0);
  const int32_t j = prefab(PREFAB_JUNCTION, o);
  const float to[3] = {1000, 0, 1000};
  // Node 2 goes from (0, 0, 1000) to (1000, 0, 1000). That shift of 1000 along x applies to the
  // whole prefab, so its origin lands at x 1000 and node 1 at 2000.
  ctrl.move_node_to(e(j).nodes[2], to);
  EXPECT_EQ(n(o).position[0], 1000.0f);
  EXPECT_EQ(n(o).position[2], 0.0f);
  EXPECT_EQ(n(e(j).nodes[1]).position[0], 2000.0f);
  const int32_t a = node(0, 0, 9000), b = node(1000, 0, 9000);
  const int32_t bld = add(EDGE_BUILDINGS, a, b);
  // The handle stood at (100, 100, 9100). It moves by 100 in x and z, and its own end a follows
  // while the far end b stays.
  const float h[3] = {200, 100, 9200};
  ctrl.move_node_to(e(bld).nodes[2], h);
  EXPECT_EQ(n(a).position[0], 100.0f);
  EXPECT_EQ(n(b).position[0], 1000.0f);
  EXPECT_EQ(faults(), "");
}

TEST_F(network_test, a_prefab_laid_out_turned_places_its_nodes_turned) {
  const int32_t o = node(100, 0, 100);
  const int32_t j = prefab(PREFAB_JUNCTION, o, 0, 90);
  // A quarter turn about y takes +x to -z.
  const node_t& east = n(e(j).nodes[1]);
  EXPECT_NEAR(east.position[0], 100.0f, 0.01f);
  // Node 1 lies 1000 along +x in the prefab. Turned, that is -1000 along z, and 100 - 1000 = -900.
  EXPECT_NEAR(east.position[2], -900.0f, 0.01f);
  EXPECT_NEAR(east.direction[2], -1.0f, 1e-5f);
  // Origin node 1: the prefab's node 1 sits on o.
  const int32_t o2 = node(0, 0, 20000);
  const int32_t k = prefab(PREFAB_JUNCTION, o2, 1);
  // The edge's slots are counted from the origin node, so slot 1 holds prefab node 2 here. Its
  // offset from prefab node 1 is (0 - 1000, 1000 - 0), which gives x -1000 and z 20000 + 1000.
  EXPECT_NEAR(n(e(k).nodes[1]).position[0], -1000.0f, 0.01f);
  EXPECT_NEAR(n(e(k).nodes[1]).position[2], 21000.0f, 0.01f);
  EXPECT_EQ(faults(), "");
}

TEST_F(network_test, a_model_sits_on_one_node_and_rises_with_it) {
  const int32_t o = node(0, 0, 0);
  // A model has no second node, so -1 is passed for it.
  const int32_t m = add(EDGE_MODEL, o, -1);
  ASSERT_EQ(m, 0);
  EXPECT_TRUE(n(o).flags & NODE_EDGE_START);
  // The caller gets the exact height, and the readout shows it rounded to 250.
  EXPECT_EQ(ctrl.raise_model_node(o, 250.4f), 250.4f);
  EXPECT_EQ(ctrl.item_height_readout, 250);
  ctrl.rotate_model_edge(o, 1, 2, 3);
  EXPECT_EQ(e(m).model.rotation[2], 3.0f);
  // A node that carries no model gives 0.
  EXPECT_EQ(ctrl.raise_model_node(node(5, 5, 5000), 1), 0.0f);
}

}  // namespace

namespace {

TEST_F(network_test, raising_a_node_lifts_it_alone_and_shows_the_rounded_height) {
  const int32_t a = node(0, 0, 0), b = node(1000, 0, 0);
  const int32_t r = road(a, b);
  EXPECT_FLOAT_EQ(ctrl.raise_node(b, 12.6f), 12.6f);
  EXPECT_EQ(ctrl.height_readout, 13);
  EXPECT_EQ(n(a).position[1], 0.0f);
  // A climb of 12.6 over 1000 adds less than 0.1 to the length, so about 1001.1 is expected with
  // the starting 1.
  EXPECT_NEAR(e(r).road.length, std::sqrt(1000.0f * 1000.0f + 12.6f * 12.6f) + 1.0f, 0.5f);
  EXPECT_EQ(faults(), "");
}

// An edit rebuilds the roads up to three edges away and no further.
TEST_F(network_test, dirty_marking_reaches_three_edges_beyond_the_first) {
  std::vector<int32_t> chain;
  int32_t at = node(0, 0, 0);
  const int32_t first = at;
  for (int k = 1; k <= 6; ++k) {
    const int32_t next = node(1000.0f * static_cast<float>(k), 0, 0);
    chain.push_back(road(at, next));
    at = next;
  }
  // The flags are cleared so that only the marks of the call below are counted.
  for (int32_t r : chain) e(r).flags &= ~EDGE_DIRTY;
  ctrl.mark_edges_dirty(first, 0, false);
  std::string marked;
  for (int32_t r : chain) marked += (e(r).flags & EDGE_DIRTY) ? '1' : '0';
  // The first road counts as distance 0 and the next three as 1 to 3, which makes four marked
  // roads. The last two stay unmarked.
  EXPECT_EQ(marked, "111100") << dump();
}

}  // namespace
