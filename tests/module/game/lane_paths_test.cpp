// Lane paths of traffic cars on the small network of the lane-world double:
// placement and lane offsets, driving across edges and through the junction
// prefab, forced lanes, lane changes, curve choice and the look-ahead.
#include "game/lane_paths.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "doubles/lane_world_double.h"
#include "module/frame/module_fixture.h"
#include "support/log_capture.h"

namespace {

using calls_t = std::vector<std::string>;

class lane_paths_test : public module_test {
 protected:
  // Puts a new car on a road edge. At the default speed of 1000, placing also drives a first step
  // of 5, so fraction 0.5 of a 10000 edge gives distance 5005 and 0.9 gives 9005. The failure
  // check is an EXPECT because an ASSERT cannot be used in a function that returns a value.
  car_path_t placed(int32_t edge, int32_t lane, float fraction, float speed = 1000.0f) {
    car_path_t car;
    EXPECT_TRUE(place_car_on_edge(net, car, edge, speed, lane, fraction));
    return car;
  }
  void expect_near(const orvex::vec_t& v, float x, float y, float z, float tol = 1.0f) {
    EXPECT_NEAR(v.x, x, tol);
    EXPECT_NEAR(v.y, y, tol);
    EXPECT_NEAR(v.z, z, tol);
  }
  // The id under which a curve of the junction prefab e1 appears in lanes_ahead, built from the
  // prefab's road id and the lane number that stands for the curve.
  int32_t lane_id(int32_t curve) {
    return lane_ahead_id(prefab_road_id(net.e1, curve), prefab_lane(curve));
  }

  // A fresh network for each test, so tests change flags, looks and curves without putting them
  // back.
  lane_network_t net;
  log_capture_t log;
};

TEST_F(lane_paths_test, placement_takes_the_first_step_along_the_lane) {
  car_path_t car = placed(net.e0, 1, 0.5f);
  EXPECT_FLOAT_EQ(car.distance, 5005.0f);
  EXPECT_EQ(car.entry_node, net.n0);
  EXPECT_TRUE(car.path_ready);
  expect_near(car.position, -11000 + 5005, 0, 550);
  expect_near(car.direction, 1, 0, 0, 1e-4f);

  // A negative lane drives against the edge. Distance counts from the node the car entered by, so
  // 5005 is measured back from n1 at x = -1000, giving x = -6005.
  car_path_t back = placed(net.e0, -1, 0.5f);
  EXPECT_EQ(back.entry_node, net.n1);
  expect_near(back.position, -1000 - 5005, 0, -550);
}

// The lateral offset is measured to the right of the driving direction, so it is positive for both
// signs of the lane. Lane -1 lies at z = -550 only because its car faces the other way.
TEST_F(lane_paths_test, lanes_lie_400_apart_beyond_dimension_1) {
  struct lane_case_t {
    int32_t lane;
    float lateral;
    float z;  // across the edge, which runs along +x
  };
  for (lane_case_t c : {lane_case_t{1, 550, 550}, {2, 950, 950}, {-1, 550, -550}, {-2, 950, -950}}) {
    car_path_t car = placed(net.e0, c.lane, 0.25f);
    EXPECT_FLOAT_EQ(car.lateral_start, c.lateral) << c.lane;
    EXPECT_FLOAT_EQ(car.lateral_change, 0.0f) << c.lane;
    EXPECT_NEAR(car.position.z, c.z, 0.5f) << c.lane;
  }
}

// Half a lane, 200, is added to the look's dimension. From 0 to 350 the car starts at 200, heads
// for 550 and is at (200 + 550) / 2 = 375 halfway. A step from 350 to 351 is not above 1, so no
// blend takes place and the car stays at 550.
TEST_F(lane_paths_test, a_change_of_look_blends_along_the_edge_above_1) {
  struct blend_case_t {
    float before, own;
    float at_start, at_half;
  };
  for (blend_case_t c : {blend_case_t{0, 350, 200, 375}, {350, 351, 550, 550}}) {
    lane_world_double_t w;
    w.add_look(c.before);
    w.add_look(c.own);
    const int32_t a = w.add_node(0, 0, 0, 1, 0, 0), b = w.add_node(10000, 0, 0, 1, 0, 0),
                  d = w.add_node(20000, 0, 0, 1, 0, 0);
    w.add_road(a, b, 10000, 0, 7);
    const int32_t e = w.add_road(b, d, 10000, 1, 7);
    car_path_t car;
    ASSERT_TRUE(place_car_on_edge(w, car, e, 0.0f, 1, 0.0f));
    EXPECT_FLOAT_EQ(car.lateral_start, c.at_start);
    EXPECT_NEAR(car.position.z, c.at_start, 0.5f);
    // The distance is set by hand, and an update of zero time then works out the position there
    // without driving on.
    car.distance = 5000.0f;
    update_car_path(w, car, 0.0f);
    EXPECT_NEAR(car.position.z, c.at_half, 0.5f) << c.before << " to " << c.own;
  }
}

// Each refusal has its own cause: a prefab edge, an index that does not exist, a road closed to
// traffic and a road without a look. A refused car is left with edge -1.
TEST_F(lane_paths_test, only_road_edges_with_a_look_that_take_traffic_take_a_car) {
  car_path_t car;
  EXPECT_FALSE(place_car_on_edge(net, car, net.e1, 1000, 1, 0.5f));
  EXPECT_FALSE(place_car_on_edge(net, car, 99, 1000, 1, 0.5f));
  net.edge(net.e3).flags |= EDGE_NO_TRAFFIC;
  EXPECT_FALSE(place_car_on_edge(net, car, net.e3, 1000, 1, 0.5f));
  net.edge(net.e2).look = -1;
  EXPECT_FALSE(place_car_on_edge(net, car, net.e2, 1000, 1, 0.5f));
  EXPECT_EQ(car.edge, -1);
}

// The sign tells which way along the edge the neighbour lies: e1 touches the first node of e2, so
// the car takes lane -1, and e4 touches the second, which gives 1.
TEST_F(lane_paths_test, placed_from_an_edge_the_car_drives_towards_the_neighbour) {
  car_path_t car;
  int32_t sign = 0;
  ASSERT_TRUE(place_car_from_edge(net, car, net.e2, net.e1, 1000, &sign, 0.5f));
  EXPECT_EQ(sign, -1);
  EXPECT_EQ(car.lane, -1);
  ASSERT_TRUE(place_car_from_edge(net, car, net.e2, net.e4, 1000, &sign, 0.5f));
  EXPECT_EQ(sign, 1);
}

TEST_F(lane_paths_test, time_left_at_an_edge_end_is_driven_on_the_next_edge_in_the_same_frame) {
  car_path_t car = placed(net.e2, 1, 0.9f);  // 9005 along
  update_car_path(net, car, 1.5f);           // 995 to the end, 505 beyond
  EXPECT_EQ(car.edge, net.e4);
  EXPECT_EQ(car.entry_node, net.n4);
  EXPECT_NEAR(car.distance, 505.0f, 0.01f);
  expect_near(car.position, 11505, 0, 550);
  // Going from one road edge straight to the next makes no lane calls, unlike entering or leaving
  // the prefab.
  EXPECT_TRUE(net.traffic.calls.empty());
}

TEST_F(lane_paths_test, road_junction_road_ends_on_the_lane_of_the_exit_road) {
  car_path_t car = placed(net.e0, 1, 0.9f);
  // Numbers in draws are handed out in place of random ones. Here 0.1 picks the first next curve
  // of the entry curve, and 0.9 would pick the second, the right turn.
  net.draws = {0.1f};  // straight on
  // 995 to the prefab, 500 and 1500 through it, 505 on the road beyond.
  update_car_path(net, car, 3.5f);
  // At speed 1000 the 3.5 are 3500 units: 995 + 500 + 1500 = 2995 are used up to the end of the
  // prefab, which leaves 505 for e2.
  EXPECT_EQ(car.edge, net.e2);
  EXPECT_EQ(car.lane, 1);
  EXPECT_EQ(car.entry_node, net.n2);
  EXPECT_EQ(car.piece, -1);
  EXPECT_NEAR(car.distance, 505.0f, 0.05f);
  expect_near(car.position, 1505, 0, 550);
  // A change of lane list is a pop followed by an append. Curves count as negative lanes under the
  // prefab's road id, -3 for the entry curve and -2 for the straight one, before the car joins
  // lane 1 of the exit road.
  EXPECT_EQ(net.traffic.calls, (calls_t{"pop", "append 300100 -3", "pop", "append 300100 -2", "pop",
                                        "append 100001 1"}));
}

TEST_F(lane_paths_test, the_right_turn_leaves_on_lane_1_of_the_side_road) {
  car_path_t car = placed(net.e0, 1, 0.9f);
  net.draws = {0.9f};
  update_car_path(net, car, 1.5f + 0.7f);  // 995 + 500 + 600, 105 beyond
  EXPECT_EQ(car.edge, net.e3);
  EXPECT_EQ(car.lane, 1);
  EXPECT_NEAR(car.distance, 105.0f, 0.05f);
  expect_near(car.position, -550, 0, 1105);
  EXPECT_EQ(net.traffic.calls.back(), "append 100002 1");
}

// 3300 units take the car 995 to the prefab, 2000 through it and 305 along e0. It enters e0 at
// that edge's second node and drives against it, so the outgoing lane 1 becomes -1.
TEST_F(lane_paths_test, leaving_at_a_road_s_second_node_negates_the_lane) {
  car_path_t car = placed(net.e2, -1, 0.9f);  // westwards into the prefab at node 1
  update_car_path(net, car, 1.0f + 2.0f + 0.3f);
  EXPECT_EQ(car.edge, net.e0);
  EXPECT_EQ(car.lane, -1);
  expect_near(car.position, -1305, 0, -550);
  EXPECT_EQ(net.traffic.calls.back(), "append 100000 -1");
}

TEST_F(lane_paths_test, a_curve_that_no_node_lists_as_exit_stops_the_car) {
  // Takes the straight curve out of the exit list of node 1. The curve can still be driven, but at
  // its end no lane can be found for the car.
  net.prefab().node(1).lanes[1][0] = -1;
  car_path_t car = placed(net.e0, 1, 0.9f);
  net.draws = {0.1f};
  update_car_path(net, car, 3.5f);
  EXPECT_EQ(car.edge, -1);
  EXPECT_TRUE(log.contains("Curve straight on prefab /prefabs/fixture.pfb has a connection problem !!")) << log.text();
}

// Lane 3 has no curve leading into the prefab, so the car drops off the network once the 995 units
// to the edge's end are used. A further update must accept edge -1 and leave it.
TEST_F(lane_paths_test, a_lane_without_entry_curve_leaves_the_network) {
  car_path_t car = placed(net.e0, 3, 0.9f);
  update_car_path(net, car, 1.0f);
  EXPECT_EQ(car.edge, -1);
  update_car_path(net, car, 1.0f);
  EXPECT_EQ(car.edge, -1);
}

TEST_F(lane_paths_test, a_standing_car_and_empty_pieces_keep_the_path_finite) {
  net.prefab().curve(net.c_enter).point_count = 0;  // passed at once
  // 0.99995 of 10000 is 9999.5, and at speed 0 placing adds no first step, so the car stands half
  // a unit before the prefab.
  car_path_t car = placed(net.e0, 1, 0.99995f, 0.0f);
  for (int i = 0; i < 3; ++i) update_car_path(net, car, 1.0f);
  EXPECT_EQ(car.edge, net.e0);
  EXPECT_TRUE(std::isfinite(car.position.x));
  car.speed = 1000.0f;
  net.draws = {0.1f};
  update_car_path(net, car, 0.5f);
  EXPECT_EQ(car.edge, net.e1);
  EXPECT_EQ(car.prefab_curve, net.c_straight);
  // 0.5 of time at speed 1000 is 500 units: 0.5 to the end of the road, none for the entry curve
  // without points, and 499.5 on the straight curve.
  EXPECT_NEAR(car.distance, 499.5f, 0.1f);
}

// Two roads of length 0 lead into each other, so changing edges never uses up any of the step.
// Placing at speed 1000 already drives, which is why the car is off the network without an update.
TEST_F(lane_paths_test, a_car_that_would_loop_without_end_stops_with_a_log_line) {
  lane_world_double_t w;
  w.add_look(350);
  const int32_t a = w.add_node(0, 0, 0, 1, 0, 0), b = w.add_node(1, 0, 0, 1, 0, 0);
  w.add_road(a, b, 0, 0, 1);
  w.add_road(b, a, 0, 0, 1);
  car_path_t car;
  place_car_on_edge(w, car, 0, 1000, 1, 0.0f);
  EXPECT_EQ(car.edge, -1);
  EXPECT_TRUE(log.contains("it stops")) << log.text();
}

struct force_case_t {
  const char* name;
  uint32_t entry_flags;
  bool close_exits;
  int32_t lane;
  calls_t calls;
};

// An entry curve marked as not from this lane sends the car one lane further out, and closed exits
// swap lanes 1 and 2. The two checks call separately, so on lane 2 the forces to 3 and then to 1
// both reach the traffic.
TEST_F(lane_paths_test, free_cars_are_forced_off_lanes_that_do_not_continue) {
  for (const force_case_t& c : {force_case_t{"open", 0x6, false, 1, {}},
                                {"not from this lane", 0x6 | CURVE_NOT_FROM_LANE, false, 1, {"force 2"}},
                                {"closed exits, lane 1", 0x6, true, 1, {"force 2"}},
                                {"closed exits, lane 2", 0x6, true, 2, {"force 1"}},
                                {"both", 0x4006, true, 2, {"force 3", "force 1"}}}) {
    // Each case gets its own network, as the flags and the recorded calls would otherwise carry
    // over.
    lane_network_t w;
    w.prefab().curve(w.c_enter).flags = c.entry_flags;
    // Both exits ahead of the entry curve are closed together. With one still open the lane would
    // lead on.
    for (int32_t n : {w.n2, w.n3}) w.node(n).flags = c.close_exits ? uint32_t{NODE_NO_TRAFFIC} : 0u;
    car_path_t car;
    ASSERT_TRUE(place_car_on_edge(w, car, w.e0, 1000, c.lane, 0.5f));
    EXPECT_TRUE(car.junction_ahead) << c.name;
    EXPECT_EQ(w.traffic.calls, c.calls) << c.name;
  }
}

// What counts is the entry two places on in the route, the road after the junction. The entry
// curve leads only to node 1, so e2 is reached and e3 is not. With from_end set the route is read
// downwards from index 2, and a route that ends in the junction forces nothing.
TEST_F(lane_paths_test, route_cars_are_forced_when_the_junction_does_not_lead_two_entries_on) {
  struct route_case_t {
    std::vector<uint16_t> route;
    uint8_t from_end;
    calls_t calls;
  };
  const uint16_t e0 = static_cast<uint16_t>(net.e0), e1 = static_cast<uint16_t>(net.e1),
                 e2 = static_cast<uint16_t>(net.e2), e3 = static_cast<uint16_t>(net.e3);
  net.prefab().curve(net.c_enter).flags = 0x2;  // leaves only at node 1
  for (const route_case_t& c : {route_case_t{{e0, e1, e2}, 0, {}},
                                {{e0, e1, e3}, 0, {"force 2"}},
                                {{e3, e1, e0}, 1, {"force 2"}},
                                {{e0, e1}, 0, {}}}) {
    net.traffic.calls.clear();
    car_path_t car;
    car.free_driving = 0;
    car.route = {c.route.data(), static_cast<int32_t>(c.route.size()), c.from_end, c.from_end ? 2 : 0};
    ASSERT_TRUE(place_car_on_edge(net, car, net.e0, 1000, 1, 0.5f));
    EXPECT_EQ(net.traffic.calls, c.calls) << c.route.size() << " from end " << int(c.from_end);
  }
}

// The index moves one place per call, and only while its entry is not the car's edge. It does not
// search: with edge 42, which is not in the route, it goes to the last entry and stays there. Read
// from the end, it stops at 0.
TEST_F(lane_paths_test, route_index_follows_the_edge_one_entry_at_a_time) {
  const std::vector<uint16_t> route{7, static_cast<uint16_t>(net.e0), 9};
  car_path_t car;
  car.edge = net.e0;
  car.route = {route.data(), 3, 0, 0};
  advance_car_route(car);
  EXPECT_EQ(car.route.index, 1);
  advance_car_route(car);
  EXPECT_EQ(car.route.index, 1);
  car.edge = 42;
  advance_car_route(car);
  advance_car_route(car);
  EXPECT_EQ(car.route.index, 2);  // not past the end
  car.route.from_end = 1;
  car.route.index = 0;
  advance_car_route(car);
  EXPECT_EQ(car.route.index, 0);
}

// From 1000, speed 1000 gives 2000, raised to 2400, so the change ends at 3400, while speed 1500
// gives 3000 and ends at 4000. From 9000 the 2400 would pass the end of the edge, so the change
// ends at 10000.
TEST_F(lane_paths_test, a_lane_change_ends_2_x_speed_ahead_but_at_least_2400) {
  struct change_case_t {
    float speed, from;
    float ends_at;
    float end_x;
  };
  for (change_case_t c : {change_case_t{1000, 1000, 3400, -11000 + 3400}, {1500, 1000, 4000, -11000 + 4000},
                          {1000, 9000, 10000, -1000}}) {
    car_path_t car = placed(net.e0, 1, 0.0f, c.speed);
    car.distance = c.from;
    // The change starts from the car's position, so that position has to match the new distance
    // before the plan is made.
    update_car_path(net, car, 0.0f);
    car.lane = 2;  // as the traffic sets it
    plan_lane_change(net, car);
    EXPECT_TRUE(car.lane_change);
    // The distance jumps to the end of the change as soon as it is planned. Progress in between is
    // measured along the curve across the lanes.
    EXPECT_FLOAT_EQ(car.distance, c.ends_at) << c.speed;
    expect_near(car.end_point, c.end_x, 0, 950);
    expect_near(car.start_point, -11000 + c.from, 0, 550);
    EXPECT_GT(car.path_length, c.ends_at - c.from) << c.speed;
    // Moving 400 sideways adds little: over 1000 units the straight line is already about 1077, so
    // the curve has to fit between that and 1100.
    EXPECT_LT(car.path_length, c.ends_at - c.from + 100.0f) << c.speed;
  }
}

TEST_F(lane_paths_test, a_lane_change_is_driven_to_its_end_then_the_car_goes_on_in_the_new_lane) {
  car_path_t car = placed(net.e0, 1, 0.1f);
  car.lane = 2;
  plan_lane_change(net, car);
  const float length = car.path_length, resumes_at = car.distance;
  // At speed 1000 this is half the length of the change, so the car should be about midway between
  // 550 and 950.
  update_car_path(net, car, length / 2000.0f);
  EXPECT_TRUE(car.lane_change);
  EXPECT_GT(car.position.z, 600.0f);
  EXPECT_LT(car.position.z, 900.0f);
  update_car_path(net, car, length / 2000.0f + 0.1f);
  EXPECT_FALSE(car.lane_change);
  // The traffic hears of the change once, when it ends, and the remaining 0.1 is then driven as
  // 100 units along the new lane.
  EXPECT_EQ(net.traffic.calls, calls_t{"resume"});
  EXPECT_NEAR(car.distance, resumes_at + 100.0f, 0.5f);
  EXPECT_NEAR(car.position.z, 950.0f, 0.5f);
}

TEST_F(lane_paths_test, a_lane_change_needs_a_road_look) {
  car_path_t car = placed(net.e0, 1, 0.1f);
  // The look goes only after placing, since a road without one would have refused the car.
  net.edge(net.e0).look = -1;
  plan_lane_change(net, car);
  EXPECT_FALSE(car.lane_change);
}

TEST_F(lane_paths_test, two_next_curves_take_the_first_three_times_in_four) {
  prefab_curve_t& k = net.prefab().curve(net.c_enter);
  int first = 0;
  // No numbers are queued here, so the shares are measured over 10000 choices, with a tolerance
  // wide enough for their normal spread.
  for (int i = 0; i < 10000; ++i) first += pick_next_curve_free(net, k, net.prefab().record, net.e1) == net.c_straight;
  EXPECT_NEAR(first / 10000.0, 0.75, 0.015);

  // The draw of 0.1 asks for the straight curve. Its exit is now closed, so the choice moves to
  // the right turn.
  net.node(net.n2).flags = NODE_NO_TRAFFIC;  // the first is not usable
  net.draws = {0.1f};
  EXPECT_EQ(pick_next_curve_free(net, k, net.prefab().record, net.e1), net.c_right);
  // The draw of 0.9 asks for the right turn, which is not usable either. The choice still moves to
  // the other curve and is not checked a second time.
  net.prefab().curve(net.c_right).flags |= CURVE_NOT_FROM_LANE;  // neither: the other one all the same
  net.draws = {0.9f};
  EXPECT_EQ(pick_next_curve_free(net, k, net.prefab().record, net.e1), net.c_straight);
}

// Two draws in a row: the first takes curve one with 0.75. The rest is split the same way, 0.25 *
// 0.75 = 0.1875 for the second and 0.25 * 0.25 = 0.0625 for the third.
TEST_F(lane_paths_test, three_next_curves_take_75_18_75_and_6_25_percent) {
  prefab_fixture_t& p = net.prefab();
  const int32_t third = p.add_curve("third", 0x2, {{{-500, 0, 550}, {1, 0, 0}, {1000, 0, 550}, {1, 0, 0}, 1500}});
  // The reference is taken after the third curve has been added, so it holds whatever adding does
  // to the stored curves.
  prefab_curve_t& k = p.curve(net.c_enter);
  k.next[2] = third;
  int count[3] = {};
  for (int i = 0; i < 10000; ++i) {
    const int32_t c = pick_next_curve_free(net, k, p.record, net.e1);
    ++count[c == net.c_straight ? 0 : c == net.c_right ? 1 : 2];
  }
  EXPECT_NEAR(count[0] / 10000.0, 0.75, 0.015);
  EXPECT_NEAR(count[1] / 10000.0, 0.1875, 0.015);
  EXPECT_NEAR(count[2] / 10000.0, 0.0625, 0.01);

  // From the start, the first usable in cyclic order; none usable: the start.
  p.curve(third).flags |= CURVE_NOT_FROM_LANE;
  // Two draws of 0.9 start at the third curve. It is not usable, and the next one in the cycle is
  // the first.
  net.draws = {0.9f, 0.9f};
  EXPECT_EQ(pick_next_curve_free(net, k, p.record, net.e1), net.c_straight);
  for (int32_t c : {net.c_straight, net.c_right}) p.curve(c).flags |= CURVE_NOT_FROM_LANE;
  // 0.9 and then 0.1 start at the second curve. With all three marked, the search comes round
  // without a hit and keeps that start.
  net.draws = {0.9f, 0.1f};
  EXPECT_EQ(pick_next_curve_free(net, k, p.record, net.e1), net.c_right);
}

// Bit n of a curve's flags says that it leads to node n, so 0x2 reaches e2 and 0x4 reaches e3. A
// curve that leads to the next route edge is taken even if it is marked as not from this lane.
// That mark counts only for e0, which neither curve reaches: the second is taken, or the first
// when the second is marked.
TEST_F(lane_paths_test, route_cars_take_the_curve_to_the_next_route_edge) {
  prefab_fixture_t& p = net.prefab();
  prefab_curve_t& k = p.curve(net.c_enter);
  const uint16_t e0 = static_cast<uint16_t>(net.e0), e1 = static_cast<uint16_t>(net.e1),
                 e2 = static_cast<uint16_t>(net.e2), e3 = static_cast<uint16_t>(net.e3);
  struct route_case_t {
    uint16_t to;
    uint32_t straight_flags;
    uint32_t right_flags;
    int32_t expected;
  };
  const int32_t s = net.c_straight, r = net.c_right;
  for (route_case_t c : {route_case_t{e2, 0x2, 0x4, s}, {e3, 0x2, 0x4, r}, {e0, 0x2, 0x4, r},
                         {e2, 0x2, 0x4 | CURVE_NOT_FROM_LANE, s}, {e3, 0x2, 0x4 | CURVE_NOT_FROM_LANE, r},
                         {e0, 0x2, 0x4 | CURVE_NOT_FROM_LANE, s}}) {
    p.curve(s).flags = c.straight_flags;
    p.curve(r).flags = c.right_flags;
    const uint16_t route[3] = {e1, c.to, e0};
    car_path_t car;
    car.route = {route, 3, 0, 0};
    EXPECT_EQ(pick_next_curve_on_route(net, car, k, p.record, net.e1), c.expected) << c.to << " " << c.right_flags;
  }
  // Three: the first that leads there, else the first.
  const int32_t third = p.add_curve("third", 0x4, {{{-500, 0, 550}, {1, 0, 0}, {-550, 0, 1000}, {0, 0, 1}, 600}});
  // Only the third curve now leads to e3, while the first two both lead to e2. That tells a match
  // found in the last place from the first of several matches and from the fallback.
  p.curve(s).flags = 0x2, p.curve(r).flags = 0x2;
  p.curve(net.c_enter).next[2] = third;
  for (auto [to, expected] : {std::pair<uint16_t, int32_t>{e3, third}, {e2, s}, {e0, s}}) {
    const uint16_t route[2] = {e1, to};
    car_path_t car;
    car.route = {route, 2, 0, 0};
    EXPECT_EQ(pick_next_curve_on_route(net, car, p.curve(net.c_enter), p.record, net.e1), expected) << to;
  }
}

// The model in the slot of the entry node picks the light: 1 is the one with two heads, 0 the one
// with a single head, and -1 counts as two heads. One head gives a value two lower, as in 7
// against 5 at node 1. The stop point is the end of lane 1 even for the car on lane 2.
TEST_F(lane_paths_test, right_of_way_at_a_traffic_light_prefab) {
  net.lights.resize(2);
  net.lights[0].flags = TRAFFIC_LIGHT_ONE_HEAD;
  net.lights[1].flags = 0;
  net.edge(net.e1).prefab.traffic_lights = 1;
  struct light_case_t {
    const char* name;
    int32_t edge, lane;
    int16_t model;  // of the slot the car comes in by
    int16_t right_of_way;
    orvex::vec_t stop;
  };
  const orvex::vec_t west_stop{-1000, 0, 550}, east_stop{1000, 0, -550}, north_stop{-550, 0, 1000};
  for (const light_case_t& c : {light_case_t{"node 0 counts as one head", net.e0, 1, 1, 5, west_stop},
                                {"node 0, lane 2", net.e0, 2, 1, 5, west_stop},
                                {"node 1, two heads", net.e2, -1, 1, 7, east_stop},
                                {"node 1, one head", net.e2, -1, 0, 5, east_stop},
                                {"node 2, two heads", net.e3, -1, 1, 3, north_stop},
                                {"node 2, one head", net.e3, -1, 0, 1, north_stop},
                                {"node 2, no model", net.e3, -1, -1, 3, north_stop}}) {
    // The slot is the prefab node that the car's road meets: e0 at node 0, e2 at node 1 and e3 at
    // node 2.
    const int32_t slot = c.edge == net.e0 ? 0 : c.edge == net.e2 ? 1 : 2;
    net.edge(net.e1).prefab.traffic_light_models[slot] = c.model;
    car_path_t car = placed(c.edge, c.lane, 0.9f);
    look_ahead_junction(net, car);
    EXPECT_EQ(car.right_of_way, c.right_of_way) << c.name;
    expect_near(car.stop_point, c.stop.x, c.stop.y, c.stop.z);
  }
}

// At 5005 the junction is 4995 away, too far to look into, and the old values must still be
// cleared. At 9005 it is 995 away: the lanes are listed, but without lights there is no right of
// way to report.
TEST_F(lane_paths_test, far_from_the_junction_or_without_lights) {
  car_path_t car = placed(net.e0, 1, 0.5f);
  car.right_of_way = 9;
  car.lanes_ahead = {1, 2};
  look_ahead_junction(net, car);
  EXPECT_EQ(car.right_of_way, -1);
  EXPECT_TRUE(car.lanes_ahead.empty());
  car = placed(net.e0, 1, 0.9f);
  look_ahead_junction(net, car);
  EXPECT_EQ(car.right_of_way, -1);
  EXPECT_FALSE(car.lanes_ahead.empty());
}

TEST_F(lane_paths_test, lanes_ahead_of_a_road_car_run_through_the_curves_within_reach) {
  car_path_t car = placed(net.e0, 1, 0.9f);  // at x = -1995
  // A curve left over from earlier driving, which a car on a road must not keep.
  car.prefab_curve = net.c_straight;
  look_ahead_junction(net, car);
  EXPECT_EQ(car.prefab_curve, -1);
  // The first two places are for merging curves and are 0 here. Then each branch is followed to
  // its end before the next one: the entry curve, straight on and its road, the right turn and its
  // road.
  EXPECT_EQ(car.lanes_ahead,
            (std::vector<int32_t>{0, 0, lane_id(net.c_enter), lane_id(net.c_straight), lane_ahead_id(100001, 1),
                                  lane_id(net.c_right), lane_ahead_id(100002, 1)}));
  // The lane fills the low byte, so the entry curve's lane -3 appears as 256 - 3 = 253.
  EXPECT_EQ(lane_id(net.c_enter), 300100 * 256 + 253);
}

TEST_F(lane_paths_test, lanes_ahead_in_the_prefab_list_the_merging_curves) {
  prefab_fixture_t& p = net.prefab();
  // The straight curve now names two merging curves, one of them the entry curve that the car
  // itself is on. Only the other, c_west, should show up in the list.
  p.curve(net.c_straight).other[0] = net.c_enter;
  p.curve(net.c_straight).other[1] = net.c_west;
  p.curve(net.c_enter).flags |= CURVE_RIGHT_OF_WAY;
  car_path_t car = placed(net.e0, 1, 0.9f);
  net.draws = {0.1f};
  update_car_path(net, car, 1.0f);  // 5 into the entry curve
  ASSERT_EQ(car.prefab_curve, net.c_enter);
  look_ahead_junction(net, car);
  // The flag on the entry curve gives 0 while the car is on it. The straight curve has no such
  // flag, so the value goes back to -1 further down.
  EXPECT_EQ(car.right_of_way, 0);
  EXPECT_EQ(car.lanes_ahead, (std::vector<int32_t>{lane_id(net.c_west), 0, lane_id(net.c_straight),
                                                   lane_ahead_id(100001, 1), lane_id(net.c_right),
                                                   lane_ahead_id(100002, 1)}));

  update_car_path(net, car, 1.0f);  // on the straight curve, which leaves the prefab
  ASSERT_EQ(car.prefab_curve, net.c_straight);
  look_ahead_junction(net, car);
  EXPECT_EQ(car.right_of_way, -1);
  // No curve follows inside the prefab, so both merging places are 0 and only the exit road is
  // left.
  EXPECT_EQ(car.lanes_ahead, (std::vector<int32_t>{0, 0, lane_ahead_id(100001, 1)}));
}

// Translations sit in elements 3, 7 and 11. Without a segment, rotations of zero leave the prefab
// unturned, and since its origin node already lies on the first map node the result is the
// identity.
TEST_F(lane_paths_test, a_prefab_is_placed_by_its_segment_or_by_its_rotations_and_origin_node) {
  prefab_fixture_t& p = net.prefab();
  edge_t& e = net.edge(net.e1);
  float m[16];
  prefab_placement(net, e, p.record, m);
  for (int i = 0; i < 16; ++i) EXPECT_NEAR(m[i], i % 5 == 0 ? 1.0f : 0.0f, 1e-5f) << i;

  e.prefab.rotation_y = 90;
  // Node 1 becomes the point that lands on the first map node at x = -1000, whatever the rotation
  // does to the rest of the prefab.
  e.prefab.origin = 1;
  prefab_placement(net, e, p.record, m);
  float at[3];
  _mult_point_matrix_fast(at, p.node(1).position, m);
  EXPECT_NEAR(at[0], -1000, 0.01f);  // the origin node on the first map node
  EXPECT_NEAR(at[2], 0, 0.01f);
  float d[3];
  const float x[3] = {1, 0, 0};
  _mult_normal_matrix_fast(d, x, m);
  EXPECT_NEAR(std::fabs(d[2]), 1.0f, 1e-5f);  // turned a quarter about y

  // The rotation and the origin are still set on the edge. A matrix from the segment takes their
  // place entirely.
  lane_world_double_t::matrix_t seg{};
  matrix_set_identity(seg.m);
  seg.m[3] = 123.0f;
  net.segment_matrices[net.e1] = seg;
  prefab_placement(net, e, p.record, m);
  EXPECT_FLOAT_EQ(m[3], 123.0f);
}

TEST_F(lane_paths_test, curve_pieces_are_placed_by_the_prefab_matrix) {
  lane_world_double_t::matrix_t seg{};
  matrix_set_identity(seg.m);
  seg.m[7] = 50.0f;  // raised by 50
  net.segment_matrices[net.e1] = seg;
  car_path_t car = placed(net.e0, 1, 0.9f);
  net.draws = {0.1f};
  // 1250 units less the 995 up to the prefab leave 255 on the entry curve, so x is -1000 + 255 =
  // -745. The height of 50 comes only from the matrix.
  update_car_path(net, car, 1.0f + 0.25f);  // 255 into the entry curve
  EXPECT_EQ(car.edge, net.e1);
  EXPECT_EQ(car.curve_flags, 0x6u);
  EXPECT_FLOAT_EQ(car.path_length, 500.0f);
  expect_near(car.position, -745, 50, 550);
  // The tangent is the direction scaled to a third of the piece's length of 500.
  expect_near(car.start_tangent, 500.0f / 3.0f, 0, 0, 0.01f);
}

}  // namespace
