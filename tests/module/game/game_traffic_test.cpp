// The game controller and the real traffic joined: roads come to the traffic
// from the segment hooks, a car record is placed and moved by the lane paths
// on the controller's map, and the lane calls the paths make land in the
// traffic's lane lists.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "actors/traffic/traffic.h"
#include "game_fixture.h"
#include "road/map/map_records.h"
#include "road/resources/resource_records.h"
#include "road/resources/resource_server.h"

namespace {

class game_traffic_test : public game_world_test {
 protected:
  void SetUp() override {
    game_world_test::SetUp();
    if (const entity_reg_t* r = entity_find_class("traffic")) entity_unregister(r);
    ASSERT_TRUE(entity_register(&traffic_record));
    c = ctrl_of(start());
    ASSERT_NE(c, nullptr);
    t = dynamic_cast<traffic_t*>(entity_of_item(registry()->traffic));
    ASSERT_NE(t, nullptr);
    ASSERT_NE(c->resource_server, nullptr);
    // One road look of two lanes a side, in place of the fixture's.
    look.dims[0] = 800, look.dims[1] = 0, look.lane_count = 2;
    saved_looks = c->resource_server->road_looks;
    saved_count = c->resource_server->counts[RS_ROAD_LOOKS];
    c->resource_server->road_looks = &look;
    c->resource_server->counts[RS_ROAD_LOOKS] = 1;
  }
  void TearDown() override {
    if (c && c->resource_server) {
      c->resource_server->road_looks = saved_looks;
      c->resource_server->counts[RS_ROAD_LOOKS] = saved_count;
    }
    game_world_test::TearDown();
  }
  int32_t node(float x, float z) {
    const float p[3] = {x, 0, z};
    const int32_t n = c->find_or_add_node(p);
    node_t& r = c->map.node_array[n];
    r.direction[0] = 0, r.direction[1] = 0, r.direction[2] = -1;
    return n;
  }
  // A straight road of 10000 along -z from (x, 0, z0) into road id component.
  int32_t road(int32_t a, int32_t b, int32_t component) {
    const int32_t e = c->alloc_edge();
    edge_t& r = c->map.edge_array[e];
    r.type = EDGE_ROAD;
    r.look = 0;
    r.flags = 0;
    r.segment = -1;
    r.nodes[0] = a, r.nodes[1] = b;
    r.road.length = 10000;
    r.road.component = component;
    c->map.node_array[a].forward_edge = e;
    c->map.node_array[b].backward_edge = e;
    return e;
  }
  traffic_car_t& take(int32_t* index) {
    *index = t->free_cars[--t->free_count];
    t->active_cars[t->active_count++] = *index;
    return t->cars[static_cast<size_t>(*index)];
  }

  game_ctrl_t* c = nullptr;
  traffic_t* t = nullptr;
  road_look_t look{};
  road_look_t* saved_looks = nullptr;
  int32_t saved_count = 0;
};

TEST_F(game_traffic_test, a_car_placed_by_the_controller_drives_on_along_its_road_lane_list) {
  // Road edges between two junctions share their road id.
  const int32_t a = node(1e6f, 0), b = node(1e6f, -10000), d = node(1e6f, -20000);
  const int32_t e0 = road(a, b, 501), e1 = road(b, d, 501);
  c->on_road_segment_built(&c->map.edge_array[e0], 0);
  c->on_road_segment_built(&c->map.edge_array[e1], 0);
  const int32_t r = t->find_road(501);
  ASSERT_GE(r, 0);
  traffic_road_t& road = t->roads[static_cast<size_t>(r)];
  EXPECT_EQ(road.edge_count, 2);
  EXPECT_FLOAT_EQ(road.length, 20000);
  EXPECT_EQ(road.lanes, 2);  // the controller's edge query

  int32_t i = -1;
  traffic_car_t& car = take(&i);
  ASSERT_TRUE(c->place_car_on_edge(car, e0, 1000.0f, 1, 0.5f));
  EXPECT_TRUE(car.path_flags & 1);
  EXPECT_EQ(car.edge, e0);
  EXPECT_NEAR(car.position.z, -5000, 50);
  EXPECT_NEAR(std::fabs(car.position.x - 1e6f), 200, 1);  // the middle of the first lane
  t->append_to_lane(i, 501, 1);
  EXPECT_EQ(road.car_count, 1);

  float z = car.position.z;
  for (int k = 0; k < 80 && car.edge == e0; ++k) {
    c->update_car_path(car, 0.1f);
    EXPECT_LT(car.position.z, z);  // always onward
    z = car.position.z;
  }
  ASSERT_EQ(car.edge, e1);
  EXPECT_LT(car.position.z, -10000);
  EXPECT_EQ(road.car_count, 1);
  EXPECT_EQ(road.first(1), i);
  c->on_road_segment_released(&c->map.edge_array[e0], 0);
  c->on_road_segment_released(&c->map.edge_array[e1], 0);
  EXPECT_EQ(t->roads[static_cast<size_t>(r)].car_count, 1);  // a removed road with its car is kept
}

TEST_F(game_traffic_test, a_road_without_a_look_or_closed_to_traffic_takes_no_car) {
  const int32_t a = node(3e6f, 0), b = node(3e6f, -10000);
  const int32_t e = road(a, b, 701);
  int32_t i = -1;
  traffic_car_t& car = take(&i);
  c->map.edge_array[e].flags = EDGE_NO_TRAFFIC;
  EXPECT_FALSE(c->place_car_on_edge(car, e, 1000.0f, 1, 0.5f));
  c->map.edge_array[e].flags = 0;
  c->map.edge_array[e].look = 5;
  EXPECT_FALSE(c->place_car_on_edge(car, e, 1000.0f, 1, 0.5f));
  EXPECT_FALSE(car.path_flags & 1);
}

TEST_F(game_traffic_test, the_contact_rules_reach_the_traffic_through_its_calls) {
  auto* calls = dynamic_cast<traffic_calls_t*>(entity_of_item(registry()->traffic));
  EXPECT_NE(calls, nullptr);
  EXPECT_EQ(calls, static_cast<traffic_calls_t*>(t));
}

}  // namespace
