// Lane driving on the straight-road double with its fake light phase:
// speeds, following, lights and stop signs, obstacles, lane changes, near
// cars and wrecks.
#include <gtest/gtest.h>

#include <ode/ode.h>

#include <cmath>

#include "actors/ai_actor.h"
#include "actors/vehicle.h"
#include "module/actors/traffic/traffic_fixture.h"
#include "support/log_capture.h"

namespace {

// The tests share one layout. start builds the world, road_of lays a chain of edges towards -z and
// registers it as one road, and car_at puts cars on it. A test then sets the fields that matter to
// its case, calls one step of the controller or whole frames through drive, and reads the record
// back through car.
class traffic_driving_test : public traffic_test {
 protected:
  // Needs start first, since road and traffic are null until then. The edges go under road id 1,
  // which becomes roads[0]; that index is the 0 handed to place_car. Edge k runs from z = -10000 k
  // to -10000 (k + 1), so edge 1 at fraction 0.5 is z = -15000.
  void road_of(int n = 10, int32_t lanes = 2) {
    edges = road->add_straight(0, 0, 10000, n, lanes);
    for (int32_t e : edges) traffic->register_road(1, e, 10000);
    // The player far off to the side, standing.
    road->viewer[0] = 1.0e6f;
    // Moving the viewer alone is not enough: the tests call this after each such move before they
    // step a car by hand, so that the controller's player points follow.
    traffic->update_player_points();
  }
  // edge_k counts along the chain and is not an edge id. take_car makes the record active, and
  // place_car then links it into the lane list, where the car behind finds it as its car_ahead.
  // The result indexes traffic->cars.
  int32_t car_at(int32_t edge_k, float fraction, int32_t lane = 1) {
    const int32_t i = take_car(edges[static_cast<size_t>(edge_k)], lane, fraction);
    traffic->place_car(edges[static_cast<size_t>(edge_k)], 0, i, lane);
    return i;
  }
  traffic_car_t& car(int32_t i) { return traffic->cars[static_cast<size_t>(i)]; }
  std::vector<int32_t> edges;
};

// above is the start speed relative to a target of 1000, negative for a slower car; the other
// value is the speed expected after a single update_speed call.
struct brake_case_t {
  float above;
  float after_one_tenth;
};

class brake_test : public traffic_driving_test, public ::testing::WithParamInterface<brake_case_t> {};

TEST_P(brake_test, a_car_above_its_target_brakes_gently_within_20_and_hard_beyond) {
  ASSERT_TRUE(start());
  // A record in no list and on no edge will do, since update_speed works on the car handed to it;
  // the test sets just the speed and its target.
  traffic_car_t c;
  c.target_speed = 1000.0f;
  c.speed = 1000.0f + GetParam().above;
  traffic->update_speed(c, 0.01f);
  EXPECT_NEAR(c.speed, GetParam().after_one_tenth, 1e-3);
}

// At 20 above, 1020 loses 2 and becomes 1018; at 100 above, 1100 loses 70 and becomes 1030. At 21
// above the hard brake applies as well, but it ends on the target of 1000 and does not drop below
// it. A car 50 too slow gains 2, from 950 to 952.
INSTANTIATE_TEST_SUITE_P(brakes, brake_test,
                         ::testing::Values(brake_case_t{20.0f, 1018.0f}, brake_case_t{21.0f, 1000.0f},
                                           brake_case_t{100.0f, 1030.0f}, brake_case_t{-50.0f, 952.0f}));

// leader merely tells record 0 from the rest: for another value the car ahead is whatever record
// the free stack hands out, so the 5 in the table is not looked up as an index.
struct follow_case_t {
  int32_t leader;  // record of the car ahead
  float gap;
  uint8_t state;   // of the follower after one wait step
  float target;    // -1: its own cruising target
};

class follow_test : public traffic_driving_test, public ::testing::WithParamInterface<follow_case_t> {};

TEST_P(follow_test, a_follower_waits_stops_or_takes_the_speed_ahead) {
  const follow_case_t& p = GetParam();
  ASSERT_TRUE(start());
  road_of();
  int32_t ahead;
  // Record 0 has follow distances of its own, so this branch has to use that very record. It is
  // placed and made active by hand, because take_car would give the top of the free stack.
  if (p.leader == 0) {
    road->place_car_on_edge(car(0), edges[3], 200.0f, 1, 0.5f);
    traffic->active_cars[traffic->active_count++] = 0;
    traffic->place_car(edges[3], 0, 0, 1);
    ahead = 0;
    // Placed with a speed of 200 and no target given, record 0 comes out of place_car with a
    // target of 1000.
    EXPECT_EQ(car(0).target_speed, 1000.0f);
  } else {
    ahead = car_at(3, 0.5f);
  }
  car(ahead).speed = 300.0f;
  // The follower goes gap behind the leader's 0.5 on the same edge: 3990 gives 0.5 - 0.399 =
  // 0.101. Gaps over 5000 make the fraction negative, as 0.5 - 0.6335 = -0.1335 does.
  const int32_t f = take_car(edges[3], 1, 0.5f - p.gap / 10000.0f);
  traffic->place_car(edges[3], 0, f, 1);
  // Both state functions are expected to find the leader through this link; without it the car
  // would be a leader itself and the rows would test nothing.
  ASSERT_EQ(car(f).car_ahead, ahead);
  car(f).state = CAR_WAIT;
  traffic->wait_state(f);
  EXPECT_EQ(car(f).state, p.state);
  if (p.target < 0) {
    // The cruising target is worked out on a copy, so that the follower's own value stays as
    // wait_state left it and the two can be compared.
    traffic_car_t own = car(f);
    traffic->update_target_speed(own);
    EXPECT_EQ(car(f).target_speed, own.target_speed);
  } else {
    EXPECT_EQ(car(f).target_speed, p.target);
  }
  // In state 1 a follower inside the follow distance starts waiting.
  car(f).state = CAR_DRIVE;
  traffic->drive_state(f);
  EXPECT_EQ(car(f).state, p.state);
}

// For an ordinary leader the follow distance lies between 3990 and 4010, and at 1490 the follower
// is told to stop. Behind record 0 the limits are longer: following starts between 6315 and 6335,
// and 3344 is already close enough to stop. In between the target is 500, although the leader does
// 300.
INSTANTIATE_TEST_SUITE_P(follows, follow_test,
                         ::testing::Values(follow_case_t{5, 4010.0f, CAR_DRIVE, -1.0f},
                                           follow_case_t{5, 3990.0f, CAR_WAIT, 500.0f},
                                           follow_case_t{5, 1490.0f, CAR_WAIT, 0.0f},
                                           follow_case_t{0, 6335.0f, CAR_DRIVE, -1.0f},
                                           follow_case_t{0, 6315.0f, CAR_WAIT, 500.0f},
                                           follow_case_t{0, 3344.0f, CAR_WAIT, 0.0f}));

// from_stop is the distance left to stop_point, which the test puts at the end of the car's edge.
struct light_case_t {
  float from_stop;
  bool green;
  uint8_t state;
};

class light_test : public traffic_driving_test, public ::testing::WithParamInterface<light_case_t> {};

TEST_P(light_test, a_leader_waits_at_a_red_light_within_4000) {
  const light_case_t& p = GetParam();
  ASSERT_TRUE(start());
  road_of();
  road->signals.push_back({edges[2], 3, {}});
  // Bit n of the mask is the green of signal n, so signal 3 is green with 1 << 3 and red with an
  // empty mask.
  road->map.light_phase.mask = p.green ? (1u << 3) : 0u;
  // 3999 short of the stop is fraction 1 - 0.3999 = 0.6001 of the 10000 long edge.
  const int32_t i = car_at(2, 1.0f - p.from_stop / 10000.0f);
  // The number must be that of the signal pushed above, as it picks the mask bit the car obeys; 0
  // makes it a stop sign instead, as in the stop sign test.
  car(i).right_of_way = 3;
  car(i).stop_point = car(i).end_point;
  car(i).lanes_ahead.push_back(0);
  traffic->drive_state(i);
  EXPECT_EQ(car(i).state, p.state);
}

// The first two rows bracket the 4000 at a red light. The third repeats the first place with a
// green light, so the light alone makes the difference.
INSTANTIATE_TEST_SUITE_P(lights, light_test,
                         ::testing::Values(light_case_t{3999.0f, false, CAR_WAIT},
                                           light_case_t{4001.0f, false, CAR_DRIVE},
                                           light_case_t{3999.0f, true, CAR_DRIVE}));

TEST_F(traffic_driving_test, at_a_stop_sign_a_car_stops_after_11_s_waits_4_s_then_goes) {
  ASSERT_TRUE(start());
  road_of();
  // 5000 short of the sign: it stops for the sign's time, not for its line.
  const int32_t i = car_at(2, 0.5f);
  car(i).right_of_way = 0;
  car(i).stop_point = car(i).end_point;
  car(i).lanes_ahead.push_back(0);
  // The timer is set by hand on both sides of the 11 s limit, so no frames need to be run.
  car(i).light_timer = 10.9f;
  traffic->drive_state(i);
  EXPECT_EQ(car(i).state, CAR_DRIVE);
  car(i).light_timer = 11.1f;
  traffic->drive_state(i);
  EXPECT_EQ(car(i).state, CAR_WAIT);
  // The restart from 0 matters because the same timer then measures the 4 s wait; left at 11.1 it
  // would let the car go at the next wait_state.
  EXPECT_EQ(car(i).light_timer, 0.0f);
  for (float t : {0.5f, 3.9f}) {
    car(i).light_timer = t;
    traffic->wait_state(i);
    EXPECT_EQ(car(i).state, CAR_WAIT);
    EXPECT_EQ(car(i).target_speed, 0.0f);
  }
  car(i).light_timer = 4.1f;
  traffic->wait_state(i);
  EXPECT_EQ(car(i).state, CAR_DRIVE);
}

// The point lies at this distance from the car, turned this many degrees away from its heading;
// clear means that it is not in the way.
struct point_case_t {
  float distance;
  float degrees_off;
  bool clear;
};

class point_test : public traffic_driving_test, public ::testing::WithParamInterface<point_case_t> {};

TEST_P(point_test, a_point_straight_ahead_within_3000_is_in_the_way) {
  ASSERT_TRUE(start());
  const float a = GetParam().degrees_off * 3.14159265f / 180.0f;
  const orvex::vec_t c(0, 0, 0), h(0, 0, -1);
  // With the heading along -z, an angle a off it puts the point at (d sin a, 0, -d cos a); at 0
  // degrees that is straight ahead.
  const orvex::vec_t p(GetParam().distance * std::sin(a), 0, -GetParam().distance * std::cos(a));
  // The start values are far beyond those of the cases (3001 squared is about 9.0e6), so the speed
  // passed to point_clear has to replace the old one.
  traffic->obstacle_dist2 = 3.37e38f;
  traffic->obstacle_speed = 1e9f;
  EXPECT_EQ(traffic->point_clear(p, c, h, 123.0f), GetParam().clear);
  // Expected for the clear rows too: the speed is taken over whether or not the point blocks the
  // car.
  EXPECT_EQ(traffic->obstacle_speed, 123.0f);
}

// The first pair brackets the reach of 3000. The second pair brackets the width: at 2000 away, 10
// degrees is about 347 to the side and clear, while 5 degrees is about 174 and in the way.
INSTANTIATE_TEST_SUITE_P(points, point_test,
                         ::testing::Values(point_case_t{2999.0f, 0.0f, false}, point_case_t{3001.0f, 0.0f, true},
                                           point_case_t{2000.0f, 10.0f, true}, point_case_t{2000.0f, 5.0f, false}));

TEST_F(traffic_driving_test, a_lane_change_lights_the_blinker_of_its_side_and_the_car_is_an_obstacle_until_resumed) {
  ASSERT_TRUE(start());
  road_of();
  const int32_t i = car_at(1, 0.2f, 1);
  car(i).speed = 1000.0f;
  // The lane number changes at once, while the blinker, lane_change and the loose list mark a car
  // still on its way over. Going from lane 1 to lane 2 lights the right side.
  traffic->change_lane(i, 2, false);
  EXPECT_EQ(car(i).lane, 2);
  EXPECT_TRUE(car(i).blinker_right);
  EXPECT_FALSE(car(i).blinker_left);
  EXPECT_TRUE(car(i).lane_change);
  EXPECT_TRUE(traffic->in_loose_list(i));
  // A car behind it in lane 1 sees it in its way.
  const int32_t back = car_at(1, 0.1f, 1);
  // The false result comes with a change of state: the car behind is put into CAR_BLOCKED. It
  // stands 1000 behind, and the car ahead already counts as lane 2, so the lane list of lane 1
  // would not show it.
  EXPECT_FALSE(traffic->check_obstacles(back));
  EXPECT_EQ(car(back).state, CAR_BLOCKED);
  // Ends the change: the car leaves the loose list and its blinker goes out, after which the car
  // behind has a clear way again.
  traffic->resume_car(i);
  EXPECT_FALSE(traffic->in_loose_list(i));
  EXPECT_FALSE(car(i).blinker_right);
  EXPECT_TRUE(traffic->check_obstacles(back));
  // Back to lane 1 once nothing in it is within 5000.
  car(i).lane_change = false;
  traffic->change_lane(i, 1, false);
  EXPECT_EQ(car(i).lane, 2);
  // The car behind was 1000 away in lane 1, well inside the 5000, and so the change above was
  // refused. Unlinking it empties the lane, and the same call now succeeds with the left blinker.
  traffic->unlink_car(back, true);
  traffic->change_lane(i, 1, false);
  EXPECT_EQ(car(i).lane, 1);
  EXPECT_TRUE(car(i).blinker_left);
  EXPECT_FALSE(car(i).blinker_right);
}

TEST_F(traffic_driving_test, a_change_beyond_lane_2_is_refused_and_logged_once) {
  ASSERT_TRUE(start());
  road_of(10, 3);
  const int32_t i = car_at(1, 0.2f, 3);
  log_capture_t log;
  // Five refused calls must leave one log line, so that a car asking again and again does not fill
  // the log.
  for (int k = 0; k < 5; ++k) traffic->change_lane(i, 4, false);
  int lines = 0;
  for (const std::string& l : log.lines()) lines += l.find("car is changing lane to 4 lane!!!!") != std::string::npos;
  EXPECT_EQ(lines, 1);
  EXPECT_EQ(car(i).lane, 3);
  // Driving never asks a lane-3 car to go further out.
  log.clear();
  // Many calls give a lane change that is not made at every step a chance to show up.
  for (int k = 0; k < 200; ++k) traffic->drive_state(i);
  EXPECT_FALSE(log.contains("changing lane")) << log.text();
  traffic->force_lane(i, 3);
  EXPECT_TRUE(log.contains("car is forced to 3 lane!!!!"));
}

TEST_F(traffic_driving_test, cars_drive_along_their_lanes_and_halt_at_a_red_light) {
  ASSERT_TRUE(start());
  road_of(6);
  // The car is not told about this signal by hand as in light_test; it has to find the stop itself
  // when it gets there.
  road->signals.push_back({edges[3], 1, {}});
  road->map.light_phase.mask = 0;
  // The player stands beside the road.
  road->viewer[0] = 5000.0f;
  road->viewer[2] = -25000.0f;
  const int32_t i = car_at(1, 0.5f);
  bridge->timer.delta = 0.05f;
  const float z0 = car(i).position.z;
  // 2000 frames of 0.05 are 100 s, enough to come from the middle of edge 1 to the light and stand
  // still there.
  for (int k = 0; k < 2000; ++k) traffic->drive();
  // Travel is towards -z, so a smaller z is progress: more than a whole edge from the start at
  // -15000.
  EXPECT_LT(car(i).position.z, z0 - 10000.0f);
  // Stopped short of the end of edge 3, where the light is.
  EXPECT_EQ(car(i).edge, edges[3]);
  EXPECT_EQ(car(i).speed, 0.0f);
  EXPECT_EQ(car(i).state, CAR_WAIT);
  // Green: it drives on.
  road->map.light_phase.mask = 1u << 1;
  for (int k = 0; k < 400; ++k) traffic->drive();
  EXPECT_NE(car(i).edge, edges[3]);
}

// ---- near cars and wrecks ----

TEST_F(traffic_driving_test, a_car_entering_the_near_ring_gets_its_body_and_leaving_loses_it) {
  ASSERT_TRUE(start());
  road_of();
  // This is the car's own spot, the middle of edge 1 at z = -15000.
  road->viewer[0] = 0.0f;
  road->viewer[2] = -15000.0f;
  traffic->update_player_points();
  const int32_t i = car_at(1, 0.5f);
  bridge->timer.delta = 0.05f;
  traffic->near_and_far(i, 0.05f);
  // A near car is one whose geom is in a space and whose body is enabled. The far state further
  // down takes the geom out and disables the body but keeps both objects, so they can still be
  // asked about.
  ASSERT_NE(dGeomGetSpace(car(i).geom), nullptr);
  EXPECT_TRUE(dBodyIsEnabled(car(i).body));
  const dReal* p = dBodyGetPosition(car(i).body);
  // The body is set 1.1 half heights above the car's road position, a little more than half the
  // model's height.
  EXPECT_NEAR(p[1], car(i).position.y + traffic->models[car(i).model].half_height * 1.1f, 1e-3);
  const dReal* v = dBodyGetLinearVel(car(i).body);
  // The squared length is compared with exact zero: the body starts without any velocity of its
  // own.
  EXPECT_EQ(v[0] * v[0] + v[1] * v[1] + v[2] * v[2], 0.0);
  road->viewer[2] = 30000.0f;
  traffic->update_player_points();
  traffic->near_and_far(i, 0.05f);
  EXPECT_EQ(dGeomGetSpace(car(i).geom), nullptr);
  EXPECT_FALSE(dBodyIsEnabled(car(i).body));
  // A wreck keeps its body wherever the player is.
  road->viewer[2] = -15000.0f;
  traffic->update_player_points();
  traffic->near_and_far(i, 0.05f);
  // Stopping turns the car into a wreck: both blinkers on and out of its lane list, so that the
  // cars behind no longer follow it through car_ahead.
  traffic->stop_car(i);
  EXPECT_TRUE(car(i).wrecked);
  EXPECT_TRUE(car(i).blinker_left && car(i).blinker_right);
  EXPECT_FALSE(car(i).linked);
  road->viewer[2] = 30000.0f;
  traffic->update_player_points();
  // The same move of the player took the body away from the driving car above; here the geom must
  // stay in its space.
  traffic->near_and_far(i, 0.05f);
  EXPECT_NE(dGeomGetSpace(car(i).geom), nullptr);
}

TEST_F(traffic_driving_test, a_wreck_beyond_10000_is_freed_and_within_it_keeps_its_shadow) {
  for (float d : {9999.0f, 10001.0f}) {
    ASSERT_TRUE(start());
    road_of();
    const int32_t i = car_at(1, 0.5f);
    traffic->stop_car(i);
    // No near_and_far call has set up a body here, so both positions are put on the car itself;
    // its distance to the player is then d whichever of them is used.
    car(i).body_position = car(i).body_position_prev = car(i).position;
    road->viewer[0] = car(i).position.x;
    road->viewer[1] = car(i).position.y;
    road->viewer[2] = car(i).position.z + d;
    traffic->update_player_points();
    bridge->timer.delta = 0.05f;
    traffic->drive();
    if (d > 10000.0f) {
      EXPECT_EQ(traffic->active_count, 0) << d;
    } else {
      EXPECT_EQ(traffic->active_count, 1) << d;
      EXPECT_NE(car(i).shadow_mark, nullptr) << d;
    }
    // The loop calls start again for the second distance, which makes a new bridge, so this one is
    // given up and its pointer cleared first.
    bridge->unlock();
    bridge = nullptr;
  }
}

TEST_F(traffic_driving_test, record_127_lights_up_59_5_s_after_dusk) {
  ASSERT_TRUE(start());
  road_of();
  traffic_car_t& c = car(127);
  // The record number is the point of the test, so the car is placed by hand and not taken from
  // the free stack. It is active but in no lane list.
  road->place_car_on_edge(c, edges[2], 600.0f, 1, 0.5f);
  traffic->active_cars[traffic->active_count++] = 127;
  c.light_flags = 0;
  traffic->dark = true;
  // Halves add up exactly in floating point, so 119 frames give 59.5 without rounding and the
  // limit can be tested to the frame.
  bridge->timer.delta = 0.5f;
  // 119 frames: 59.5 s exactly; the switch comes with the next.
  for (int k = 0; k < 119; ++k) traffic->drive();
  EXPECT_FALSE(c.light_flags & 2);
  traffic->drive();
  EXPECT_TRUE(c.light_flags & 2);
}

TEST_F(traffic_driving_test, the_read_back_takes_the_near_bodies_positions) {
  ASSERT_TRUE(start());
  road_of();
  road->viewer[0] = 0.0f;
  road->viewer[2] = -15000.0f;
  traffic->update_player_points();
  const int32_t i = car_at(1, 0.5f);
  traffic->near_and_far(i, 0.05f);
  // Moves the ODE body directly with no world step in between, so the values read below can only
  // come from the copy made by post_physics_step.
  dBodySetPosition(car(i).body, 1, 2, 3);
  traffic->post_physics_step();
  EXPECT_EQ(car(i).body_position.x, 1.0f);
  EXPECT_EQ(car(i).body_position.z, 3.0f);
}

}  // namespace

namespace {

// The yield test at a signal keeps its side vector's components as they are,
// (heading.z, 0, heading.x): for a car heading along +x it yields to a player
// on its +z side and not to one on its -z side.
struct yield_case_t {
  // Offset of the player's front from the car, with the car heading along +x: dx is ahead or
  // behind, dz to the side.
  float dx, dz;
  bool yields;
};

class yield_test : public traffic_driving_test, public ::testing::WithParamInterface<yield_case_t> {};

TEST_P(yield_test, a_waiting_leader_at_a_signal_yields_by_the_side_vector_as_built) {
  ASSERT_TRUE(start());
  road_of();
  const int32_t i = car_at(1, 0.2f);
  traffic_car_t& c = car(i);
  c.direction = orvex::vec_t(1, 0, 0);
  c.right_of_way = 3;
  // The light is green and the stop point is 50000 away, which leaves the player as the one reason
  // to hold.
  road->map.light_phase.mask = 1u << 3;
  c.stop_point = orvex::vec_t(c.position.x + 50000.0f, 0, c.position.z);
  c.state = CAR_WAIT;
  // An odd value that is not 0, so a target of 0 afterwards shows that wait_state wrote it.
  c.target_speed = 777.0f;
  traffic->player_front = orvex::vec_t(c.position.x + GetParam().dx, 0, c.position.z + GetParam().dz);
  traffic->player_heading = orvex::vec_t(1, 0, 0);
  traffic->player_speed = 400.0f;
  traffic->wait_state(i);
  if (GetParam().yields) {
    EXPECT_EQ(c.target_speed, 0.0f);
    EXPECT_EQ(c.state, CAR_WAIT);
  } else {
    EXPECT_EQ(c.state, CAR_DRIVE);
  }
}

// For heading (1, 0, 0) the side vector is (0, 0, 1). The first row gives 3000 along it and
// yields, the second -3000 and does not. The third is on the yielding side with 1000 but 3000
// behind the car, so it does not count.
INSTANTIATE_TEST_SUITE_P(yields, yield_test,
                         ::testing::Values(yield_case_t{1000.0f, 3000.0f, true}, yield_case_t{1000.0f, -3000.0f, false},
                                           yield_case_t{-3000.0f, 1000.0f, false}));

}  // namespace

namespace {

// Just enough of a vehicle to hold light_bits; its cabin update does nothing.
class light_bits_truck_t : public vehicle_t {
 public:
  void update_cabin() override {}
};

TEST_F(traffic_driving_test, the_computer_trucks_lights_follow_record_0) {
  ASSERT_TRUE(start());
  // Static, because the registry is given a pointer to the record, which must still be there after
  // this test ends.
  static const entity_reg_t record = class_record<light_bits_truck_t>("test.light_bits_truck", 0);
  entity_register(&record);
  auto* truck = dynamic_cast<light_bits_truck_t*>(entity_create("test.light_bits_truck"));
  ASSERT_NE(truck, nullptr);
  traffic->ai_truck = truck->get_item();
  traffic->cars[0].blinker_left = true;
  traffic->cars[0].light_flags = 2;
  traffic->blink_timer = 3.7f;
  traffic->post_physics_step();
  // 9 is 1 for light_flags 2 plus 8 for the left blinker in its lit phase. At 3.2 the blinkers are
  // in their dark phase, so the 1 is left even with the right one switched on as well.
  EXPECT_EQ(truck->light_bits, 9);
  traffic->blink_timer = 3.2f;
  traffic->cars[0].blinker_right = true;
  traffic->post_physics_step();
  EXPECT_EQ(truck->light_bits, 1);
  // Cleared before the truck is deleted, so that the traffic does not keep the item of an entity
  // that is gone.
  traffic->ai_truck = nullptr;
  entity_delete(truck);
}

}  // namespace

namespace {

TEST_F(traffic_driving_test, a_chassis_driven_into_a_near_car_makes_a_wreck_with_its_hazards_on) {
  ASSERT_TRUE(start());
  road_of();
  road->viewer[0] = 0.0f;
  road->viewer[2] = -14000.0f;
  traffic->update_player_points();
  const int32_t i = car_at(1, 0.5f);
  // The car stands still, so the contact comes from the chassis alone.
  car(i).speed = car(i).target_speed = 0.0f;
  traffic->near_and_far(i, 0.033f);
  ASSERT_NE(dGeomGetSpace(car(i).geom), nullptr);
  // A chassis box behind the car, rolling into it.
  dBodyID body = dBodyCreate(road->physics_world());
  dMass m;
  dMassSetBox(&m, 1, 250, 300, 800);
  // dMassSetBox first fills the mass from a density of 1; this scales it to a total of 300 and the
  // inertia with it.
  dMassAdjust(&m, 300);
  dBodySetMass(body, &m);
  dGeomID box = dCreateBox(road->physics_space(), 250, 300, 800);
  dGeomSetBody(box, body);
  dGeomSetCategoryBits(box, 0x400);
  const orvex::vec_t& p = car(i).body_position;
  // Behind the car means +z, as it faces -z. Half the chassis is 400 and half the longest test car
  // 250, so at least 550 is left between them at the start.
  dBodySetPosition(body, p.x, p.y + 50, p.z + 1200);
  dBodySetLinearVel(body, 0, 0, -3000);
  // Stops at the first step that makes the wreck, and gives up after 30.
  for (int k = 0; k < 30 && !car(i).wrecked; ++k) road->world_step();
  EXPECT_TRUE(car(i).wrecked);
  EXPECT_TRUE(car(i).blinker_left && car(i).blinker_right);
  // The wreck moves from the lane list to the loose list: it is still an obstacle but no longer
  // counts as a car of the road.
  EXPECT_TRUE(traffic->in_loose_list(i));
  EXPECT_FALSE(car(i).linked);
  EXPECT_EQ(traffic->roads[0].car_count, 0);
  // The test made the box and the body itself, so it also destroys them, the geom before the body
  // it is attached to.
  dGeomDestroy(box);
  dBodyDestroy(body);
}

}  // namespace

namespace {

TEST_F(traffic_driving_test, record_0_keeps_its_place_on_its_path_while_the_computer_truck_stands) {
  // A record of that name may be registered already; it is taken out so that the register call
  // below can succeed.
  if (const entity_reg_t* r = entity_find_class("actors.ai")) entity_unregister(r);
  ASSERT_TRUE(entity_register(&ai_actor_record));
  ASSERT_TRUE(start());
  road_of(10, 1);  // one lane: record 0 has no lane to change to
  auto* truck = dynamic_cast<ai_actor_t*>(entity_create("actors.ai"));
  ASSERT_NE(truck, nullptr);
  road->viewer[0] = 3000.0f;  // near enough that record 0 stays on the road
  traffic->update_player_points();
  traffic_car_t& c = car(0);
  ASSERT_TRUE(road->place_car_on_edge(c, edges[0], 600.0f, 1, 0.5f));
  c.state = CAR_DRIVE;
  c.target_speed = 600.0f;
  traffic->active_cars[traffic->active_count++] = 0;
  traffic->ai_truck = truck->get_item();
  truck->stopped = true;
  EXPECT_TRUE(traffic->ai_truck_stopped());
  const float at = c.distance;
  for (int k = 0; k < 3; ++k) {
    // Cleared before each call, with the truck standing as well as rolling, so that the stopped
    // flag is the one thing that differs between the two parts.
    c.moved = 0;
    traffic->drive_car(0, 0.1f);
  }
  EXPECT_FLOAT_EQ(c.distance, at);
  truck->stopped = false;
  c.moved = 0;
  traffic->drive_car(0, 0.1f);
  EXPECT_GT(c.distance, at);
  EXPECT_TRUE(traffic->ai_truck_active || traffic->active_count > 0);
  // The truck was made here, not spawned by the traffic: not the traffic's to end.
  traffic->ai_truck = nullptr;
  entity_delete(truck);
}

}  // namespace

namespace {

// A lane change needs the target lane clear for 5000 around the car.
TEST_F(traffic_driving_test, a_lane_change_waits_for_5000_clear_in_the_target_lane) {
  ASSERT_TRUE(start());
  road_of();
  const int32_t i = car_at(3, 0.5f, 1);
  const struct {
    // Distance of the other car ahead in the target lane. 6000 makes the fraction 0.5 + 0.6 = 1.1,
    // past the end of the edge.
    float along;
    bool allowed;
  } cases[] = {{2000.0f, false}, {4800.0f, false}, {6000.0f, true}};
  for (const auto& c : cases) {
    const int32_t other = car_at(3, 0.5f + c.along / 10000.0f, 2);
    EXPECT_EQ(traffic->lane_change_allowed(i, 2, false), c.allowed) << c.along;
    // Taken away again so that the next case has a single car in lane 2.
    traffic->free_car(other);
  }
}

// Edge flag bit 19 holds a car's target to 1000 on a faster road.
TEST_F(traffic_driving_test, edge_flag_19_caps_the_target_speed_at_1000) {
  ASSERT_TRUE(start());
  road_of();
  const int32_t i = car_at(3, 0.5f, 1);
  // The run without the flag comes first and shows that this road allows 3000; the flag then
  // brings the same car down to 1000.
  for (const bool flagged : {false, true}) {
    car(i).edge_flags = flagged ? (1u << 19) : 0u;
    traffic->update_target_speed(car(i));
    EXPECT_FLOAT_EQ(car(i).target_speed, flagged ? 1000.0f : 3000.0f) << flagged;
  }
}

}  // namespace

namespace {

// A car waiting at a green light holds on for the player's truck coming
// up on its left the car's own way; one going the other way it lets pass.
TEST_F(traffic_driving_test, a_waiting_car_holds_for_the_truck_only_when_it_heads_the_cars_way) {
  ASSERT_TRUE(start());
  road_of();
  road->signals.push_back({edges[2], 3, {}});
  road->map.light_phase.mask = 1u << 3;
  for (const float heading : {1.0f, -1.0f}) {
    const int32_t i = car_at(2, 0.5f);
    traffic_car_t& c = car(i);
    c.right_of_way = 3;
    c.stop_point = c.end_point;
    c.lanes_ahead.push_back(0);
    c.target_speed = 1234.0f;
    // The truck 3000 to the car's left, moving along the car's way (or against it).
    const orvex::vec_t d = c.direction;
    // For a car heading (0, 0, -1) this offset is (-1, 0, 0) times 3000, its left side. The side
    // vector of yield_test, (heading.z, 0, heading.x), comes out the same for this heading.
    traffic->player_front = c.position + orvex::vec_t(d.z, 0.0f, -d.x) * 3000.0f;
    traffic->player_heading = d * heading;
    traffic->player_speed = 1000.0f;
    c.state = CAR_WAIT;
    traffic->wait_state(i);
    if (heading > 0.0f) {
      EXPECT_EQ(c.target_speed, 0.0f) << "the truck comes its way";
    } else {
      EXPECT_GT(c.target_speed, 0.0f) << "the truck goes the other way";
    }
    // The next heading starts with a fresh car at the same place, so the old one must not stay
    // there as its neighbour.
    traffic->free_car(i);
  }
}

}  // namespace

namespace {

// A car blocked by the standing truck ahead honks (and flashes) at it, once,
// when the truck faces it; a truck standing its way it waits behind quietly.
TEST_F(traffic_driving_test, a_blocked_car_honks_once_at_a_truck_facing_it) {
  ASSERT_TRUE(start());
  road_of();
  for (const float heading : {-1.0f, 1.0f}) {
    const int32_t i = car_at(2, 0.5f);
    traffic_car_t& c = car(i);
    const orvex::vec_t ahead = c.position + c.direction * 800.0f;
    // The front, rear and trailer points are put together 800 ahead, so the truck blocks the car
    // whichever of them is looked at.
    traffic->player_front = traffic->player_rear = traffic->player_trailer = ahead;
    traffic->player_heading = c.direction * heading;
    traffic->player_speed = 0.0f;
    c.seen_flags = 0;
    // Set high so that a flash shows as a fall below 50; with the truck standing the car's way it
    // must stay where it is.
    c.flash_timer = 50.0f;
    c.lane_flags |= 1;  // no lane change meanwhile
    ASSERT_FALSE(traffic->check_obstacles(i));
    // The honk need not come at the first step, so the state is run many times; the quiet case has
    // to stay quiet for as long.
    for (int n = 0; n < 2000; ++n) traffic->blocked_state(i);
    EXPECT_EQ((c.seen_flags & 2) != 0, heading < 0.0f) << heading;
    EXPECT_EQ(c.flash_timer < 50.0f, heading < 0.0f) << heading;
    traffic->free_car(i);
  }
  traffic->player_front = traffic->player_rear = traffic->player_trailer = orvex::vec_t(1.0e6f, 0.0f, 0.0f);
}

}  // namespace

namespace {

// Held up by a slower car in the outer lane, a car pulls over to the inner
// one to pass; the computer-driven truck's record 0 stays behind it.
class overtake_test : public traffic_driving_test, public ::testing::WithParamInterface<bool> {};

TEST_P(overtake_test, a_car_held_up_overtakes_but_record_0_stays_in_its_lane) {
  const bool record_0 = GetParam();
  ASSERT_TRUE(start());
  road_of();
  // The slow car is alone in lane 2 at 0.5 and the follower comes to 0.25, a gap of 2500. Lane 1
  // is empty, so nothing there can refuse the change.
  const int32_t ahead = car_at(3, 0.5f, 2);
  car(ahead).speed = 300.0f;
  int32_t f = 0;
  if (record_0) {
    road->place_car_on_edge(car(0), edges[3], 200.0f, 2, 0.25f);
    traffic->active_cars[traffic->active_count++] = 0;
    traffic->place_car(edges[3], 0, 0, 2);
  } else {
    f = take_car(edges[3], 2, 0.25f);
    traffic->place_car(edges[3], 0, f, 2);
  }
  ASSERT_EQ(car(f).car_ahead, ahead);
  car(f).speed = 1000.0f;
  car(f).state = CAR_WAIT;
  traffic->wait_state(f);
  // Lane 2 is the outer lane, so overtaking means ending up in lane 1.
  EXPECT_EQ(car(f).lane, record_0 ? 2 : 1);
}

INSTANTIATE_TEST_SUITE_P(overtakes, overtake_test, ::testing::Bool());

}  // namespace
