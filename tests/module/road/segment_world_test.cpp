// The editor's face onto the road world over a real controller's segment
// cache: slots and their edges, visibility, the preview slot, sign boards
// renumbered and service-place instances released.
#include <gtest/gtest.h>

#include "module/editor/editor_world.h"
#include "road/resources/instances.h"
#include "road/resources/resource_server.h"
#include "road/segment_world.h"

namespace {

// Drives the editor's world interface over a started controller and checks the result in the
// controller's own segments, map and resource server. The world object keeps a slot and the edge
// that names it in step, and treats the preview slot as one that never holds an edge. The same
// object renumbers sign instances and moves or releases the instance of a map item.
class segment_world_test : public editor_world_test {};

TEST_F(segment_world_test, slots_hold_their_edges_and_visibility_and_the_preview_holds_none) {
  ASSERT_NE(start(), nullptr);
  editor_ctrl_t* c = ctrl();
  segment_cache_world_t world(*c);
  // -1 stands for no edge: in a slot not yet given one, past the end of the cache, and in the
  // preview slot.
  EXPECT_EQ(world.segment_edge(5), -1);
  EXPECT_EQ(world.segment_edge(c->segment_count), -1);
  EXPECT_EQ(world.segment_edge(preview_segment), -1);
  world.set_segment_edge(5, 3);
  EXPECT_EQ(world.segment_edge(5), 3);
  EXPECT_EQ(c->segments[5].edge, 3);
  world.set_visible(5, true);
  EXPECT_TRUE(world.segment_visible(5));
  world.detach(5);
  EXPECT_EQ(world.segment_edge(5), -1);
  // Outside the cache nothing is touched.
  world.set_segment_edge(-7, 1);
  world.set_visible(c->segment_count + 1, true);
  EXPECT_FALSE(world.segment_visible(c->segment_count + 1));
  side_grid_view_t g;
  // Slot 5 was given an edge and detached but never built, so it has no terrain to hand out.
  EXPECT_FALSE(world.terrain_grid(5, 0, &g));
}

TEST_F(segment_world_test, building_into_a_slot_takes_it_from_the_edge_that_held_it) {
  ASSERT_NE(start(), nullptr);
  editor_ctrl_t* c = ctrl();
  segment_cache_world_t world(*c);
  const float a[3] = {0, 0, 0}, b[3] = {1000, 0, 0}, d[3] = {2000, 0, 0};
  c->road_world = nullptr;
  c->tool.edit_item_type = EDGE_ROAD;
  // The second call finds the node at b again, so the two edges meet there.
  c->add_edge_between(c->find_or_add_node(a), c->find_or_add_node(b));
  c->add_edge_between(c->find_or_add_node(b), c->find_or_add_node(d));
  ASSERT_EQ(c->map.edge_array.count(), 2);
  // The link runs both ways: the edge names its slot and the slot names its edge, so the test sets
  // both.
  c->map.edge_array[0].segment = 4;
  world.set_segment_edge(4, 0);
  world.build(4, 1, false);
  // Edge 0 must lose its claim when edge 1 is built here, or two edges would name slot 4.
  EXPECT_EQ(c->map.edge_array[0].segment, -1);
  EXPECT_NE(world.segment_edge(4), 0);
  // The preview slot measures without holding the edge.
  world.build(preview_segment, 0, true);
  EXPECT_EQ(world.segment_edge(preview_segment), -1);
  world.detach(4);
}

TEST_F(segment_world_test, sign_boards_from_the_first_index_move_and_targets_are_released) {
  ASSERT_NE(start(), nullptr);
  editor_ctrl_t* c = ctrl();
  ASSERT_NE(c->resource_server, nullptr);
  segment_cache_world_t world(*c);
  resource_server_t& rs = *c->resource_server;
  // Appended straight to the pool, since the shift needs nothing but their record numbers. They
  // are removed by hand below.
  sign_instance_t* low = rs.sign_pool.append();
  sign_instance_t* high = rs.sign_pool.append();
  low->sign_record = 1;
  high->sign_record = 4;
  // Records from 2 upwards gain 3: the 4 becomes 7, while the 1 lies below and stays.
  world.shift_sign_instances(2, 3);
  EXPECT_EQ(low->sign_record, 1);
  EXPECT_EQ(high->sign_record, 7);
  rs.sign_pool.remove(low);
  rs.sign_pool.remove(high);

  const int32_t i = c->alloc_misc_item();
  ASSERT_GE(i, 0);
  misc_item_t& m = c->map.item_array[i];
  m.type = ITEM_GAS_STATION;
  const float p[3] = {100, 0, 200};
  m.instance = rs.spawn_target(0, p);
  ASSERT_NE(m.instance, nullptr);
  const float q[3] = {300, 0, 400};
  // The item's first point now differs from where the instance was spawned, so the x of 300 below
  // shows that placing moved it.
  for (int k = 0; k < 3; ++k) m.points[0][k] = q[k];
  world.place_item_instance(i);
  EXPECT_FLOAT_EQ(static_cast<placed_instance_t*>(m.instance)->position[0], 300.0f);
  world.release_item_instance(i);
  // The item's pointer is cleared along with the release, so nothing can reach the instance
  // through it afterwards.
  EXPECT_EQ(c->map.item_array[i].instance, nullptr);
}

}  // namespace
