// Spawning in the ring around the player, the spacing by density, day and
// lanes, and the maintenance pass that thins full roads and drops removed ones.
#include <gtest/gtest.h>

#include <cmath>

#include "module/actors/traffic/traffic_fixture.h"

namespace {

// Straight-line distance over x, y and z, to be compared with the ring's limits of 20000 and
// 48000.
float distance(const orvex::vec_t& p, const float v[3]) {
  return std::sqrt((p.x - v[0]) * (p.x - v[0]) + (p.y - v[1]) * (p.y - v[1]) + (p.z - v[2]) * (p.z - v[2]));
}

// Keeps the edge ids of the road under test, so that a test can pick a spot by index: edge k
// starts k x 5000 down the road.
class traffic_spawn_test : public traffic_test {
 protected:
  // A long two-lane road of 20 edges of 5000 along -z from the origin, one road id.
  void long_road(int32_t lanes = 2) {
    edges = road->add_straight(0, 0, 5000, 20, lanes);
    // The edges share road id 1, so their cars are counted in one record, roads[0], which the
    // tests read.
    for (int32_t e : edges) traffic->register_road(1, e, 5000);
  }
  std::vector<int32_t> edges;
};

TEST_F(traffic_spawn_test, cars_appear_only_in_the_ring_of_20000_to_48000) {
  ASSERT_TRUE(start());
  long_road();
  // Half-way along the 100000 of road. The ring then covers z from -2000 to -30000 and from -70000
  // to -98000, and both stretches lie on the road.
  road->viewer[2] = -50000.0f;
  traffic->update_player_points();
  // A single call may place nothing, so spawning is tried many times. The check for more than
  // three cars keeps the loop below from passing on an empty list.
  for (int k = 0; k < 400; ++k) traffic->spawn();
  ASSERT_GT(traffic->active_count, 3);
  for (int32_t a = 0; a < traffic->active_count; ++a) {
    const traffic_car_t& c = traffic->cars[static_cast<size_t>(traffic->active_cars[a])];
    const float d = distance(c.position, road->viewer);
    EXPECT_GE(d, 20000.0f);
    EXPECT_LE(d, 48000.0f);
    EXPECT_EQ(c.state, CAR_DRIVE);
    EXPECT_TRUE(c.linked);
    // Squaring drops the sign: lanes -2, -1, 1 and 2 pass, 0 does not.
    EXPECT_GE(c.lane * c.lane, 1);
    EXPECT_LE(c.lane * c.lane, 4);
  }
  EXPECT_EQ(traffic->roads[0].car_count, traffic->active_count);
}

struct spacing_case_t {
  const char* density;
  bool dark;
  int32_t lanes;
  float gap;  // behind the car already there, same lane
  bool allowed;
};

class spacing_test : public traffic_spawn_test, public ::testing::WithParamInterface<spacing_case_t> {};

TEST_P(spacing_test, the_spacing_follows_density_darkness_and_lanes) {
  const spacing_case_t& p = GetParam();
  set_var("g_traffic_density", p.density);
  ASSERT_TRUE(start());
  // 60 edges make 300000, enough for the widest gap: 100600 puts the new car at 120600 and the
  // viewer at 150600.
  edges = road->add_straight(0, 0, 5000, 60, p.lanes);
  for (int32_t e : edges) traffic->register_road(1, e, 5000);
  traffic->dark = p.dark;
  // One car 20000 down the road; the new one gap further, the viewer 30000 beyond it.
  const int32_t there = take_car(edges[4], 1, 0.0f);
  traffic->place_car(edges[4], 0, there, 1);
  const float s = 20000.0f + p.gap;
  const int32_t e = static_cast<int32_t>(s / 5000.0f);
  // The candidate is read from the top of the free list without being taken off it. density_allows
  // is asked about a car that has a position but has not been through place_car.
  const int32_t fresh = traffic->free_cars[traffic->free_count - 1];
  traffic_car_t& c = traffic->cars[static_cast<size_t>(fresh)];
  // For a gap of 9990, s is 29990: edge 5, and 4990 / 5000 = 0.998 of the way along it.
  road->place_car_on_edge(c, edges[static_cast<size_t>(e)], 600.0f, 1, std::fmod(s, 5000.0f) / 5000.0f);
  // 30000 lies inside the ring, so a refusal can only come from the spacing.
  road->viewer[2] = -(s + 30000.0f);
  // Starts as the opposite of the wanted answer, so a call that leaves it unwritten fails.
  bool in_range = false;
  EXPECT_EQ(traffic->density_allows(fresh, &in_range), p.allowed);
  EXPECT_TRUE(in_range);
}

// The rows come in pairs just under and just over a limit: 10000 by day on two lanes, 20000 with
// darkness or a single lane, 40000 with both, and somewhere between 100400 and 100600 at half
// density.
INSTANTIATE_TEST_SUITE_P(spacings, spacing_test,
                         ::testing::Values(spacing_case_t{"1.0", false, 2, 9990.0f, false},
                                           spacing_case_t{"1.0", false, 2, 10010.0f, true},
                                           // x 4 squared at night and on one lane: twice the spacing
                                           spacing_case_t{"1.0", true, 2, 19990.0f, false},
                                           spacing_case_t{"1.0", true, 2, 20010.0f, true},
                                           spacing_case_t{"1.0", false, 1, 19990.0f, false},
                                           spacing_case_t{"1.0", false, 1, 20010.0f, true},
                                           spacing_case_t{"1.0", true, 1, 39990.0f, false},
                                           spacing_case_t{"1.0", true, 1, 40010.0f, true},
                                           spacing_case_t{"0.5", false, 2, 100400.0f, false},
                                           spacing_case_t{"0.5", false, 2, 100600.0f, true},
                                           // above 1 it is held to 1, never a negative spacing
                                           spacing_case_t{"3.0", false, 2, 9990.0f, false}));

TEST_F(traffic_spawn_test, outside_the_ring_the_car_is_refused_and_the_timer_runs_on) {
  ASSERT_TRUE(start());
  long_road();
  for (float d : {19990.0f, 48010.0f}) {
    const int32_t fresh = traffic->free_cars[traffic->free_count - 1];
    traffic_car_t& c = traffic->cars[static_cast<size_t>(fresh)];
    // The car stands at the start of an empty road, with the viewer on the +z side where no road
    // runs. The distances are 10 short of 20000 and 10 past 48000, and with no other car about the
    // spacing cannot be the cause.
    road->place_car_on_edge(c, edges[0], 600.0f, 1, 0.0f);
    road->viewer[2] = d;
    bool in_range = true;
    EXPECT_FALSE(traffic->density_allows(fresh, &in_range));
    EXPECT_FALSE(in_range);
  }
}

TEST_F(traffic_spawn_test, below_a_density_of_001_nothing_spawns_and_the_timer_is_not_restarted) {
  // The text "many" is no number and has to act like a density below 0.01.
  for (const char* value : {"0.005", "many"}) {
    set_var("g_traffic_density", value);
    ASSERT_TRUE(start());
    long_road();
    road->viewer[2] = -50000.0f;
    bridge->timer.delta = 0.1f;
    traffic->spawn_timer = 1.0f;
    // 20 calls of 0.1 add 2 to the 1.0 set above. A restart on the way would leave the timer short
    // of 3.
    for (int k = 0; k < 20; ++k) traffic->handler();
    EXPECT_EQ(traffic->active_count, 0) << value;
    EXPECT_NEAR(traffic->spawn_timer, 3.0f, 1e-3) << value;
    // The next value calls start() again, so this round's bridge is unlocked and let go first.
    bridge->unlock();
    bridge = nullptr;
  }
}

TEST_F(traffic_spawn_test, a_full_pool_restarts_the_timer) {
  ASSERT_TRUE(start());
  long_road();
  traffic->free_count = 0;
  // True although no car was placed. In the handler below the timer goes from 1.0 to 1.1 and must
  // then have been restarted to end under 0.2.
  EXPECT_TRUE(traffic->spawn());
  bridge->timer.delta = 0.1f;
  traffic->spawn_timer = 1.0f;
  traffic->handler();
  EXPECT_LT(traffic->spawn_timer, 0.2f);
}

TEST_F(traffic_spawn_test, without_a_model_or_an_accepted_draw_no_car_is_placed) {
  put("defs/ai/cars.def", "def cars {\n car_count:0\n}\n");
  ASSERT_TRUE(start());
  long_road();
  road->viewer[2] = -50000.0f;
  traffic->update_player_points();
  uint8_t m = 7;
  EXPECT_FALSE(traffic->choose_model(edges[0], &m));
  for (int k = 0; k < 50; ++k) traffic->spawn();
  EXPECT_EQ(traffic->active_count, 0);
}

TEST_F(traffic_spawn_test, a_small_set_of_models_that_refuses_every_draw_gives_no_car) {
  put_car("sedan", car_body_text(180, 140, 420, 4), 0, 0.0f);
  put("defs/ai/cars.def", "def cars {\n car_count:1\n car0:\"sedan\"\n}\n");
  ASSERT_TRUE(start());
  long_road();
  uint8_t m = 7;
  // The one listed model is refused each time. choose_model has to give up and return false;
  // drawing until something is accepted would never end here.
  for (int k = 0; k < 50; ++k) EXPECT_FALSE(traffic->choose_model(edges[0], &m));
}

TEST_F(traffic_spawn_test, a_placed_car_without_car_colours_is_white) {
  ASSERT_TRUE(start());
  long_road();
  bridge->registry->color_count = 0;
  const int32_t i = take_car(edges[2], 1, 0.5f);
  // A value that is not white, so the white found below must have been written by place_car.
  traffic->cars[static_cast<size_t>(i)].colour = 0x12345678u;
  traffic->place_car(edges[2], 0, i, 1);
  EXPECT_EQ(traffic->cars[static_cast<size_t>(i)].colour, 0xFFFFFFFFu);
}

TEST_F(traffic_spawn_test, a_full_road_loses_one_unseen_front_car_a_pass_never_record_0) {
  ASSERT_TRUE(start());
  // One lane of 10000: room for (int)(1 x 10000 / 3000 + 1) = 4 cars.
  const std::vector<int32_t> e = road->add_straight(0, 0, 10000, 1, 1);
  traffic->register_road(1, e[0], 10000);
  std::vector<int32_t> placed;
  for (int k = 0; k < 6; ++k) {
    // From 0.9 down to 0.4 of the edge, so placed[0] is the front car and placed[1] takes its
    // place once it is gone.
    const int32_t i = take_car(e[0], 1, 0.9f - 0.1f * static_cast<float>(k));
    traffic->place_car(e[0], 0, i, 1);
    placed.push_back(i);
  }
  ASSERT_EQ(traffic->roads[0].car_count, 6);
  // Seen cars stay.
  traffic->maintain_roads();
  EXPECT_EQ(traffic->active_count, 6);
  for (int32_t i : placed) traffic->cars[static_cast<size_t>(i)].seen_flags = 0;
  traffic->maintain_roads();
  EXPECT_EQ(traffic->active_count, 5);
  EXPECT_EQ(traffic->roads[0].car_count, 5);
  EXPECT_EQ(traffic->roads[0].first(1), placed[1]);
  traffic->maintain_roads();
  EXPECT_EQ(traffic->active_count, 4);
  // Four cars fit the road, so this pass finds nothing to remove although the cars are still
  // unseen.
  traffic->maintain_roads();
  EXPECT_EQ(traffic->active_count, 4);
}

TEST_F(traffic_spawn_test, the_computer_trucks_record_in_front_is_never_culled) {
  ASSERT_TRUE(start());
  const std::vector<int32_t> e = road->add_straight(0, 0, 10000, 1, 1);
  traffic->register_road(1, e[0], 10000);
  traffic_car_t& zero = traffic->cars[0];
  road->place_car_on_edge(zero, e[0], 200.0f, 1, 0.95f);
  // Record 0 is not drawn from the pool with take_car, so it is entered in the active list by
  // hand.
  traffic->active_cars[traffic->active_count++] = 0;
  traffic->place_car(e[0], 0, 0, 1);
  for (int k = 0; k < 5; ++k) traffic->place_car(e[0], 0, take_car(e[0], 1, 0.1f * static_cast<float>(k + 1)), 1);
  // Record 0 is unseen as well, so being seen cannot be what keeps it. Six cars exceed the room
  // for four, yet the pass removes none, not even one behind it.
  for (traffic_car_t& c : traffic->cars) c.seen_flags = 0;
  traffic->maintain_roads();
  EXPECT_EQ(traffic->active_count, 6);
  EXPECT_EQ(traffic->roads[0].first(1), 0);
}

TEST_F(traffic_spawn_test, a_removed_road_with_cars_is_kept_and_dropped_once_empty) {
  ASSERT_TRUE(start());
  const std::vector<int32_t> a = road->add_straight(0, 0, 10000, 1, 1);
  const std::vector<int32_t> b = road->add_straight(50000, 0, 10000, 1, 1);
  traffic->register_road(1, a[0], 10000);
  traffic->register_road(2, b[0], 10000);
  const int32_t on_a = take_car(a[0], 1, 0.5f);
  traffic->place_car(a[0], 0, on_a, 1);
  const int32_t on_b = take_car(b[0], 1, 0.5f);
  traffic->place_car(b[0], 1, on_b, 1);
  traffic->unregister_road(1, a[0], 10000);
  // Unregistering only marks the record while a car is still on it.
  ASSERT_TRUE(traffic->roads[0].removed);
  for (int k = 0; k < 3; ++k) traffic->maintain_roads();
  EXPECT_EQ(traffic->road_count, 2);
  traffic->unlink_car(on_a, true);
  for (int k = 0; k < 3; ++k) traffic->maintain_roads();
  ASSERT_EQ(traffic->road_count, 1);
  EXPECT_EQ(traffic->roads[0].id, 2);
  // A car stores its road as an index into roads. When the first record goes, the second moves
  // from 1 to 0, and its cars must be renumbered or they would point past the end.
  EXPECT_EQ(traffic->cars[static_cast<size_t>(on_b)].road, 0);
  EXPECT_EQ(traffic->roads[0].first(1), on_b);
}

}  // namespace
