// The road registry and the lane lists under random sequences of the list
// operations, and the errors of lists that cannot be kept.
#include <gtest/gtest.h>

#include <random>

#include "module/actors/traffic/traffic_fixture.h"
#include "road/map/map_records.h"
#include "support/log_capture.h"

namespace {

// Positive lanes run towards -z and negative ones towards +z, so the checks turn both into a
// progress that grows along the direction of travel. place adds cars through the same calls as the
// controller's own spawning, and expect_lists_sound can be called after any operation.
class traffic_lanes_test : public traffic_test {
 protected:
  // How far a car has come along its direction of travel on the -z chains.
  static float progress(const traffic_car_t& c) { return c.lane >= 0 ? -c.position.z : c.position.z; }

  // Every list ordered front to rear, links symmetric, counts exact.
  void expect_lists_sound() {
    int linked = 0;
    for (int32_t r = 0; r < traffic->road_count; ++r) {
      traffic_road_t& road = traffic->roads[static_cast<size_t>(r)];
      int in_road = 0;
      // Goes through the whole range of lane numbers, 0 included, so a car hung into a lane it
      // should not be in is counted as well.
      for (int32_t lane = -3; lane <= 3; ++lane) {
        int32_t prev = -1;
        int steps = 0;
        for (int32_t x = road.first(lane); x >= 0; x = traffic->cars[static_cast<size_t>(x)].car_behind) {
          // A broken link could make the walk endless; 200 steps end it with a failure that names
          // the lane.
          ASSERT_LT(++steps, 200) << "a loop in road " << r << " lane " << lane;
          const traffic_car_t& c = traffic->cars[static_cast<size_t>(x)];
          // The front car must have -1 ahead, and every later one the car the walk has just left.
          EXPECT_EQ(c.car_ahead, prev) << "car " << x;
          EXPECT_TRUE(c.linked) << "car " << x;
          EXPECT_EQ(c.road, r) << "car " << x;
          EXPECT_EQ(c.lane, lane) << "car " << x;
          if (prev >= 0) {
            // Equal progress is allowed, since two cars may be placed on the same spot.
            EXPECT_GE(progress(traffic->cars[static_cast<size_t>(prev)]), progress(c)) << "car " << x;
          }
          prev = x;
          ++in_road;
        }
        // For an empty lane prev is still -1, which last must return too.
        EXPECT_EQ(road.last(lane), prev) << "road " << r << " lane " << lane;
      }
      EXPECT_EQ(road.car_count, in_road) << "road " << r;
      linked += in_road;
    }
    int flagged = 0;
    // Counted over the whole car array, so a car that claims to be linked but hangs in no list is
    // found as well.
    for (const traffic_car_t& c : traffic->cars) flagged += c.linked ? 1 : 0;
    EXPECT_EQ(flagged, linked);
  }

  // r is the index in traffic->roads, not the road's id. With no free record left it places
  // nothing and returns -1.
  int32_t place(int32_t e, int32_t r, int32_t lane, float fraction) {
    if (traffic->free_count == 0) return -1;
    const int32_t i = take_car(e, lane, fraction);
    traffic->place_car(e, r, i, lane);
    return i;
  }
};

TEST_F(traffic_lanes_test, random_sequences_keep_every_list_ordered_linked_and_counted) {
  ASSERT_TRUE(start());
  // Road 10 holds edges a0..a2, road 20 the edges b0..b2 that follow along -z.
  const std::vector<int32_t> e = road->add_straight(0, 0, 10000, 6, 2);
  // The order of registration gives road 10 index 0 and road 20 index 1, as place expects them
  // further down.
  for (int k = 0; k < 3; ++k) traffic->register_road(10, e[static_cast<size_t>(k)], 10000);
  for (int k = 3; k < 6; ++k) traffic->register_road(20, e[static_cast<size_t>(k)], 10000);
  // A fixed seed, and plain remainders of the generator instead of library distributions, give the
  // same sequence on each run, so a failing round can be repeated.
  std::mt19937 rng(69);
  auto pick = [&](int n) { return static_cast<int>(rng() % static_cast<unsigned>(n)); };
  auto uniform = [&](float a, float b) { return a + (b - a) * static_cast<float>(rng() % 10000) / 10000.0f; };
  auto random_linked = [&]() {
    std::vector<int32_t> l;
    for (const traffic_car_t& c : traffic->cars)
      if (c.linked) l.push_back(c.index);
    return l.empty() ? -1 : l[static_cast<size_t>(pick(static_cast<int>(l.size())))];
  };
  for (int round = 0; round < 3000; ++round) {
    // Out of ten, four numbers place a car, two take one off the front, two unlink one and two
    // change its lane.
    const int op = pick(10);
    if (op < 4) {
      const int k = pick(6);
      // Gives 1, 2, -1 or -2.
      const int32_t lane = (pick(2) + 1) * (pick(2) ? 1 : -1);
      place(e[static_cast<size_t>(k)], k < 3 ? 0 : 1, lane, uniform(0.05f, 0.95f));
    } else if (op < 6) {
      // The front car leaves its road for the next one, entering at its start.
      const int32_t i = random_linked();
      if (i < 0) continue;
      traffic_car_t& c = traffic->cars[static_cast<size_t>(i)];
      // Road and lane are read before the pop, because a popped car has its road set to -1.
      const int32_t from_road = traffic->roads[static_cast<size_t>(c.road)].id;
      const int32_t lane = c.lane;
      if (!traffic->pop_lane_leader(i)) {
        // Not the front car: it was unlinked, and a wreck stays off the lists.
        traffic->free_car(i);
        continue;
      }
      const bool forward = lane > 0;
      // True for a forward car on road 10 and a backward car on road 20, the two that have another
      // road in front of them. The others are at the end of the chain and are freed.
      if ((from_road == 10) == forward) {
        // Forward cars come in on the first edge of road 20, backward ones on the last edge of
        // road 10.
        const int32_t next = forward ? e[3] : e[2];
        road->place_car_on_edge(c, next, 600.0f, lane, 0.0f);
        // append_to_lane wants the road's id, unlike place_car, which takes its index.
        traffic->append_to_lane(i, forward ? 20 : 10, lane);
      } else {
        traffic->free_car(i);
      }
    } else if (op < 8) {
      const int32_t i = random_linked();
      if (i >= 0) traffic->unlink_car(i, true);
    } else {
      const int32_t i = random_linked();
      if (i < 0) continue;
      const traffic_car_t& c = traffic->cars[static_cast<size_t>(i)];
      // Swaps 1 with 2 and -1 with -2: 3 - 1 = 2 and -3 - (-1) = -2. The side of the road stays
      // the same.
      const int32_t to = c.lane > 0 ? 3 - c.lane : -3 - c.lane;
      ASSERT_TRUE(traffic->move_to_lane(i, to));
      // As the path service does once the change is over: the car on its new lane's path.
      traffic_car_t& moved = traffic->cars[static_cast<size_t>(i)];
      // The car keeps its share of the path, since the new lane's path may have another length.
      road->place_car_on_edge(moved, moved.edge, moved.speed, to, moved.distance / moved.path_length);
      traffic->remove_from_loose_list(i);
    }
    expect_lists_sound();
    // Stops at the first bad round; later ones would only repeat the damage.
    if (HasFailure()) FAIL() << "after round " << round;
  }
}

TEST_F(traffic_lanes_test, a_placed_car_goes_between_the_cars_of_its_edge_by_distance) {
  ASSERT_TRUE(start());
  const std::vector<int32_t> e = road->add_straight(0, 0, 10000, 3, 2);
  for (int32_t x : e) traffic->register_road(1, x, 10000);
  // Placed out of order on purpose: 0.8, 0.2, then 0.5 between them. The cars on the next and
  // previous edges must go to the front and the rear of the list.
  const int32_t a = place(e[1], 0, 1, 0.8f), b = place(e[1], 0, 1, 0.2f), c = place(e[1], 0, 1, 0.5f);
  const int32_t d = place(e[2], 0, 1, 0.5f), f = place(e[0], 0, 1, 0.5f);
  traffic_road_t& r = traffic->roads[0];
  std::vector<int32_t> order;
  for (int32_t x = r.first(1); x >= 0; x = traffic->cars[static_cast<size_t>(x)].car_behind) order.push_back(x);
  // Front to rear: d on edge 2, then 0.8, 0.5 and 0.2 on edge 1, then f on edge 0.
  EXPECT_EQ(order, (std::vector<int32_t>{d, a, c, b, f}));
  expect_lists_sound();
}

TEST_F(traffic_lanes_test, registration_adds_an_edge_once_and_a_removed_road_comes_back_with_its_cars) {
  ASSERT_TRUE(start());
  const std::vector<int32_t> e = road->add_straight(0, 0, 10000, 2, 3);
  traffic->register_road(7, e[0], 10000);
  traffic->register_road(7, e[0], 10000);
  traffic->register_road(-1, e[1], 10000);
  ASSERT_EQ(traffic->road_count, 1);
  // The second call for the same edge and the one with road id -1 leave no trace: one edge, and a
  // length of 10000 and not 20000.
  EXPECT_EQ(traffic->roads[0].edge_count, 1);
  EXPECT_EQ(traffic->roads[0].length, 10000.0f);
  EXPECT_EQ(traffic->roads[0].lanes, 3);
  const int32_t car = place(e[0], 0, 2, 0.5f);
  traffic->unregister_road(7, e[0], 10000);
  // The entry is marked and not erased, so the road keeps its index and its lane lists, and the
  // car is still there when the road is registered again.
  EXPECT_TRUE(traffic->roads[0].removed);
  traffic->register_road(7, e[0], 10000);
  EXPECT_FALSE(traffic->roads[0].removed);
  EXPECT_EQ(traffic->roads[0].first(2), car);
  // The prefab group's length is the same whatever the prefab.
  traffic->register_road((e[1] + 3000) * 100, e[1], 50000);
  // The length is the 50000 handed in and not the 10000 of the edge itself.
  EXPECT_EQ(traffic->roads[1].length, 50000.0f);
}

TEST_F(traffic_lanes_test, unregistering_what_is_not_there_is_logged_and_changes_nothing) {
  ASSERT_TRUE(start());
  const std::vector<int32_t> e = road->add_straight(0, 0, 10000, 2, 1);
  traffic->register_road(3, e[0], 10000);
  log_capture_t log;
  // Two ways to fail, each with its own message: a road that is not registered, and a known road
  // that does not have the edge.
  traffic->unregister_road(4, e[0], 10000);
  traffic->unregister_road(3, e[1], 10000);
  EXPECT_TRUE(log.contains("Unregister failed on road 4 edgeid " + std::to_string(e[0]))) << log.text();
  EXPECT_TRUE(log.contains("No edge with id " + std::to_string(e[1]) + " on road 3")) << log.text();
  EXPECT_EQ(traffic->roads[0].edge_count, 1);
  // Edge -1 takes away one edge, but never below none.
  traffic->unregister_road(3, -1, 10000);
  EXPECT_EQ(traffic->roads[0].edge_count, 0);
  traffic->unregister_road(3, -1, 10000);
  EXPECT_EQ(traffic->roads[0].edge_count, 0);
}

TEST_F(traffic_lanes_test, popping_a_car_that_is_not_in_front_unlinks_it_and_keeps_it) {
  ASSERT_TRUE(start());
  const std::vector<int32_t> e = road->add_straight(0, 0, 10000, 1, 1);
  traffic->register_road(1, e[0], 10000);
  const int32_t front = place(e[0], 0, 1, 0.9f), back = place(e[0], 0, 1, 0.1f);
  // A false result still has an effect: the car is taken out of its list but stays active, so the
  // caller has to decide what becomes of it.
  EXPECT_FALSE(traffic->pop_lane_leader(back));
  EXPECT_FALSE(traffic->cars[static_cast<size_t>(back)].linked);
  EXPECT_EQ(traffic->active_count, 2);
  // Unlinked but not freed: unlinking it again frees nothing either.
  traffic->unlink_car(back, false);
  EXPECT_EQ(traffic->active_count, 2);
  EXPECT_EQ(traffic->roads[0].car_count, 1);
  EXPECT_TRUE(traffic->pop_lane_leader(front));
  EXPECT_EQ(traffic->roads[0].car_count, 0);
  EXPECT_EQ(traffic->roads[0].first(1), -1);
  EXPECT_EQ(traffic->cars[static_cast<size_t>(front)].road, -1);
}

TEST_F(traffic_lanes_test, appending_to_a_road_that_is_not_registered_frees_the_car) {
  ASSERT_TRUE(start());
  const std::vector<int32_t> e = road->add_straight(0, 0, 10000, 1, 1);
  traffic->register_road(1, e[0], 10000);
  const int32_t car = place(e[0], 0, 1, 0.5f);
  // The car must be off its old list before it is appended elsewhere. Road 99 does not exist, so
  // it has nowhere to go and is freed, which sets its edge to -1.
  ASSERT_TRUE(traffic->pop_lane_leader(car));
  traffic->append_to_lane(car, 99, 1);
  EXPECT_EQ(traffic->active_count, 0);
  EXPECT_EQ(traffic->cars[static_cast<size_t>(car)].edge, -1);
}

TEST_F(traffic_lanes_test, a_car_in_the_middle_without_a_follower_is_not_the_loser) {
  ASSERT_TRUE(start());
  const std::vector<int32_t> e = road->add_straight(0, 0, 10000, 1, 1);
  traffic->register_road(1, e[0], 10000);
  place(e[0], 0, 1, 0.9f);
  const int32_t mid = place(e[0], 0, 1, 0.5f);
  const int32_t rear = place(e[0], 0, 1, 0.1f);
  // Breaks the list by hand: mid now looks like the last car, while the road still has rear as its
  // last. The message must name both.
  traffic->cars[static_cast<size_t>(mid)].car_behind = -1;
  log_capture_t log;
  traffic->unlink_car(mid, false);
  EXPECT_TRUE(log.contains("Removing car " + std::to_string(mid) + " that is not loser but has no previous. Loser is " +
                           std::to_string(rear)))
      << log.text();
}

TEST_F(traffic_lanes_test, lanes_on_edges_that_do_not_meet_empty_the_traffic) {
  ASSERT_TRUE(start());
  const std::vector<int32_t> a = road->add_straight(0, 0, 10000, 1, 1);
  const std::vector<int32_t> b = road->add_straight(50000, 0, 10000, 1, 1);
  traffic->register_road(1, a[0], 10000);
  traffic->register_road(1, b[0], 10000);
  // The first car goes into an empty list and needs no comparison. The second has to be ordered
  // against it, and no chain of edges leads from one to the other.
  place(a[0], 0, 1, 0.5f);
  log_capture_t log;
  place(b[0], 0, 1, 0.5f);
  EXPECT_TRUE(log.contains("Unconsistent map - edge disconnection detected!! - traffic will not work!")) << log.text();
  // The whole traffic is emptied, the first car included, and the lists must be sound afterwards.
  EXPECT_EQ(traffic->active_count, 0);
  EXPECT_EQ(traffic->roads[0].car_count, 0);
  expect_lists_sound();
}

TEST_F(traffic_lanes_test, a_loop_of_edges_empties_the_traffic) {
  ASSERT_TRUE(start());
  // A square of four road edges, and one edge apart from it.
  const float p[4][3] = {{0, 0, 0}, {0, 0, -10000}, {10000, 0, -10000}, {10000, 0, 0}};
  std::vector<int32_t> ring;
  // The remainder joins the last corner to the first, which closes the square.
  for (int k = 0; k < 4; ++k) ring.push_back(road->add_road(p[k], p[(k + 1) % 4], 1));
  const std::vector<int32_t> apart = road->add_straight(90000, 0, 10000, 1, 1);
  for (int32_t x : ring) traffic->register_road(1, x, 10000);
  traffic->register_road(1, apart[0], 10000);
  place(apart[0], 0, 1, 0.5f);
  log_capture_t log;
  // Following the edges round the square comes back to the start without meeting the edge where
  // the other car is, so the search must notice the loop instead of running on.
  place(ring[0], 0, 1, 0.5f);
  EXPECT_TRUE(log.contains("Unconsistent map - cycle detected!!")) << log.text();
  EXPECT_EQ(traffic->active_count, 0);
}

TEST_F(traffic_lanes_test, next_road_edge_stops_at_prefabs_and_ends) {
  ASSERT_TRUE(start());
  const std::vector<int32_t> e = road->add_straight(0, 0, 10000, 2, 1);
  const float from[3] = {0, 0, -20000}, to[3] = {0, 0, -30000};
  // The prefab starts at z = -20000, where the second road edge ends, so it does follow e[1] and
  // is refused for its type.
  const int32_t prefab = road->add_edge_of_type(EDGE_PREFAB, from, to);
  EXPECT_EQ(next_road_edge(*road, e[0], true), e[1]);
  EXPECT_EQ(next_road_edge(*road, e[1], false), e[0]);
  EXPECT_EQ(next_road_edge(*road, e[0], false), -1);
  EXPECT_EQ(next_road_edge(*road, e[1], true), -1);
  EXPECT_EQ(next_road_edge(*road, prefab, false), -1);
  // An edge of -1 is accepted and gives -1 back, so a walk along the chain can go on from its own
  // end.
  EXPECT_EQ(next_road_edge(*road, -1, true), -1);
}

}  // namespace
