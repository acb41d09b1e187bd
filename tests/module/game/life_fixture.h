// The economy with two drivers, the player's (with a truck) and Bob, on the
// five docks of the jobs fixture, with the player's truck and job trailers
// as doubles.
#pragma once

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "doubles/car_actor_double.h"
#include "doubles/trailer_double.h"
#include "economy_fixture.h"
#include "road/segments/segment.h"
#include "support/economy_test_access.h"

// Runs the economy with two drivers, one flagged as the player's, and checks its job bookkeeping.
// SetUp puts the doubles' entity records in place, spawns the truck through the bridge, then ties
// drivers, truck and profile together by pointer, which needs the table of two drivers the jobs
// fixture has made. The helpers read and change that same economy state through fields_of. A test
// moves time with set_clock, shows a dock with build_dock_segment, and calls expect_sound after a
// step to prove that no job pointer was left behind.
class life_test : public jobs_test {
 protected:
  void SetUp() override {
    jobs_test::SetUp();
    // A record already held under the same class name is unregistered first, so that the spawn
    // below finds the double by that name.
    for (const entity_reg_t* r : {&double_car_actor_record, &double_trailer_record}) {
      if (const entity_reg_t* old = entity_find_class(r->type_name)) entity_unregister(old);
      ASSERT_TRUE(entity_register(r));
    }
    put("scripts/game/double_car.esc", "def actors.car { name:\"truck\" }\n");
    put("scripts/game/trailer.esc", "def actors.trailer { name:\"trailer\" }\n");
    ASSERT_TRUE(bridge->spawn_avatar("/scripts/game/double_car.esc"));
    // The cast gives null unless the avatar was made from the double's record, so the assert also
    // proves that the registration above took effect.
    truck = dynamic_cast<double_car_actor_t*>(entity_of_item(registry()->avatar));
    ASSERT_NE(truck, nullptr);
    ASSERT_EQ(fields_of(economy).driver_count, 2);
    // Table order is the reverse of the sorted names: bob, then ann.
    own = &fields_of(economy).drivers[1];
    hired = &fields_of(economy).drivers[0];
    own->flags |= DRIVER_PLAYER;
    // The player's driver goes in first: the profile lists own before hired, the opposite of their
    // order in the drivers table.
    fields_of(economy).profile.drivers.append(own);
    fields_of(economy).profile.drivers.append(hired);
    owned_truck_t* t = fields_of(economy).profile.trucks.append();
    t->driver = own;
    own->truck = t;
    fields_of(economy).mode = CAREER_OWNER;
    every_route(1000);
  }
  void set_clock(uint32_t t) { ctrl->saved.clock = t; }
  // Every job pointer of docks, drivers, trailers and the cursor names a job of a list.
  void expect_sound(const char* step) {
    // Membership is tested by address alone, so a pointer to a job that has left both lists is
    // found out without being read.
    std::set<const job_t*> jobs;
    for (job_t& j : fields_of(economy).offered_jobs) jobs.insert(&j);
    for (job_t& j : fields_of(economy).hauled_jobs) jobs.insert(&j);
    auto known = [&](const job_t* j) { return !j || jobs.count(j); };
    for (int32_t d = 0; d < fields_of(economy).dock_count; ++d)
      for (auto& row : fields_of(economy).docks[d].job_slots)
        for (job_t* j : row) EXPECT_TRUE(known(j)) << step << ": dock " << d;
    for (int32_t i = 0; i < fields_of(economy).driver_count; ++i) {
      EXPECT_TRUE(known(fields_of(economy).drivers[i].planned_job)) << step << ": planned of " << i;
      EXPECT_TRUE(known(fields_of(economy).drivers[i].hauled_job)) << step << ": hauled of " << i;
    }
    EXPECT_TRUE(known(fields_of(economy).expiry_cursor)) << step << ": cursor";
    for (c_item_t* item : fields_of(economy).job_trailers) {
      auto* t = dynamic_cast<double_trailer_t*>(entity_of_item(item));
      ASSERT_NE(t, nullptr) << step;
      EXPECT_TRUE(known(t->job)) << step << ": trailer";
      if (t->job) {
        EXPECT_EQ(t->job->trailer, item) << step;
      }
    }
    // The loop above goes from trailer to job; this one goes from job to trailer, so a link kept
    // on one side only fails either way.
    for (const job_t* j : jobs)
      if (j->trailer) {
        bool listed = false;
        for (c_item_t* item : fields_of(economy).job_trailers) listed = listed || item == j->trailer;
        EXPECT_TRUE(listed) << step << ": a job's trailer off the list";
      }
  }
  double_trailer_t* trailer_of(const job_t* j) const {
    return j && j->trailer ? dynamic_cast<double_trailer_t*>(entity_of_item(j->trailer)) : nullptr;
  }
  // The dock's segment built with a plain shift.
  void build_dock_segment(int32_t dock, float x, float z) {
    edge_t& edge = ctrl->map.edge_array[fields_of(economy).docks[dock].edge];
    // The dock number doubles as segment index, so docks built in one test do not share a matrix.
    edge.segment = dock;
    edge.prefab.dock_number = static_cast<uint16_t>(dock);
    float* m = ctrl->segments[dock].prefab_matrix;
    // Indices 0, 5, 10 and 15 are the diagonal of the 4 x 4 matrix, giving an identity; the shift
    // then goes into 3 and 11, and 7, the height, stays 0.
    for (int k = 0; k < 16; ++k) m[k] = (k % 5 == 0) ? 1.0f : 0.0f;
    m[3] = x, m[11] = z;
    // Called last, because the economy is handed the edge alone and has to find segment, dock
    // number and matrix already filled in.
    economy->on_dock_shown(&edge);
  }
  bool messaged(const std::string& text) const {
    for (const std::string& m : truck->hud_double.messages)
      if (m.find(text) != std::string::npos) return true;
    return false;
  }
  // The times come in the order of the event list, not sorted, and the driver is matched by
  // address.
  std::vector<uint32_t> event_times(const driver_t* d, uint32_t kind) const {
    std::vector<uint32_t> out;
    for (const timed_event_t& e : fields_of(economy).events)
      if (e.driver == d && e.kind == kind) out.push_back(e.time);
    return out;
  }

  double_car_actor_t* truck = nullptr;
  driver_t* own = nullptr;
  driver_t* hired = nullptr;
};
