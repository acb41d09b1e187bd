// The player's truck from the economy's side (first truck, placing,
// upgrades) and the other drivers' trips (timed events, their place along
// the route, arrivals, restarts and the swap).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "life_fixture.h"
#include "support/economy_test_access.h"
#include "support/log_capture.h"

namespace {

// Starts each test with a profile that has no drivers and no trucks, so that a test can choose
// between having no truck at all and setting one up through own_truck.
class player_truck_test : public life_test {
 protected:
  void SetUp() override {
    life_test::SetUp();
    put("makes/truck/fcl/description.def", "def truck {\n name:\"Falcon\"\n price:1000\n access0:\"engine1\"\n access1:\"cab0\"\n}\n");
    put("makes/truck/p351/description.def", "def truck {\n name:\"Pony\"\n price:2000\n access0:\"cab1\"\n}\n");
    put("makes/truck/fcl/gearbox0/!desc.def", "def accessory {\n name:\"Gears\"\n}\n");
    // The two accessory lists go together by position: engine may rise to level 3 and gearbox to
    // level 2. The truck list gives the order of makes, with p351 coming after fcl as the last
    // one.
    put("defs/economy.def",
        "def economy {\n truck_upgrades:\"fcl;p351\"\n acc_upgrades:\"engine;gearbox\"\n acc_levels:\"3;2\"\n}\n");
    fields_of(economy).profile.drivers.remove_all();
    fields_of(economy).profile.trucks.remove_all();
    // The truck records went with the list, so the driver's pointer is cleared along with them.
    own->truck = nullptr;
  }
  // Adds the player as driver and a truck linked to him both ways. Parts go into the slots in the
  // order given, and an empty string leaves its slot free. It is meant to be called once per test,
  // since each call adds the driver again.
  owned_truck_t* own_truck(const char* make, std::vector<const char*> parts) {
    fields_of(economy).profile.drivers.append(own);
    owned_truck_t* t = fields_of(economy).profile.trucks.append();
    std::strcpy(t->make, make);
    for (size_t k = 0; k < parts.size(); ++k) std::strcpy(t->parts[k], parts[k]);
    t->driver = own;
    own->truck = t;
    return t;
  }
  // Free slots are left out, so the result shows which parts are installed and in what order, but
  // not their slot numbers.
  std::vector<std::string> parts_of(const owned_truck_t* t) const {
    std::vector<std::string> out;
    for (const auto& p : t->parts)
      if (p[0]) out.emplace_back(p);
    return out;
  }
};

TEST_F(player_truck_test, the_first_truck_by_career_and_none_without_a_driver) {
  economy->create_first_truck();
  EXPECT_TRUE(fields_of(economy).profile.trucks.empty());
  fields_of(economy).profile.drivers.append(own);
  for (int32_t mode : {CAREER_EMPLOYEE, CAREER_OWNER}) {
    fields_of(economy).mode = mode;
    economy->create_first_truck();
    owned_truck_t* t = fields_of(economy).profile.own_truck();
    ASSERT_NE(t, nullptr);
    EXPECT_STREQ(t->make, mode == CAREER_EMPLOYEE ? "p351" : "fcl");
    EXPECT_EQ(parts_of(t), mode == CAREER_EMPLOYEE ? std::vector<std::string>{"cab1"}
                                                   : (std::vector<std::string>{"engine1", "cab0"}));
    EXPECT_EQ(t->driver, own);
    EXPECT_EQ(own->truck, t);
    // The truck is removed so that the second career also begins without one. The truck number
    // isn't taken back, which is why it stands at 2 after two trucks were made.
    fields_of(economy).profile.trucks.remove_first();
  }
  EXPECT_EQ(fields_of(economy).next_truck_number, 2u);
}

TEST_F(player_truck_test, the_employee_upgrade_steps_through_levels_then_makes) {
  owned_truck_t* t = own_truck("fcl", {"engine1", "cab0"});
  // engine 1 > gearbox 0: the gearbox, the last entry, goes into a free slot.
  economy->upgrade_player_truck();
  // The truck has an engine of level 1 and no gearbox, so the gearbox is furthest behind. It
  // enters at level 0 in the first free slot, after the two parts already there.
  EXPECT_EQ(parts_of(t), (std::vector<std::string>{"engine1", "cab0", "gearbox0"}));
  EXPECT_EQ(truck->calls.back(), "rebuild_model fcl");
  EXPECT_TRUE(messaged("@@ui_new_upgrade_for_you@@ : Gears"));
  std::strcpy(t->parts[2], "gearbox1");
  economy->upgrade_player_truck();
  // Engine and gearbox are now both at level 1. The tie goes to the engine, which comes first in
  // the list, and its new level replaces the old one in the same slot.
  EXPECT_STREQ(t->parts[0], "engine2");
  // Every level reached: the next make with its own parts.
  std::strcpy(t->parts[0], "engine3");
  std::strcpy(t->parts[2], "gearbox2");
  economy->upgrade_player_truck();
  EXPECT_STREQ(t->make, "p351");
  // A new make doesn't take over the old parts: engine3 and gearbox2 are gone, and the truck has
  // just the parts from its own description.
  EXPECT_EQ(parts_of(t), std::vector<std::string>{"cab1"});
  EXPECT_EQ(truck->calls.back(), "replace_truck p351");
  EXPECT_TRUE(messaged("@@ui_new_truck_for_you@@ : Pony"));
  // The last make stays.
  std::strcpy(t->parts[1], "engine3");
  std::strcpy(t->parts[2], "gearbox2");
  truck->calls.clear();
  economy->upgrade_player_truck();
  EXPECT_STREQ(t->make, "p351");
  EXPECT_TRUE(truck->calls.empty());
}

TEST_F(player_truck_test, every_slot_taken_installs_nothing) {
  owned_truck_t* t = own_truck("fcl", {});
  // Every slot gets a part, then slot 0 becomes an engine so that a gearbox would be due. With no
  // free slot for it the upgrade neither overwrites a part nor touches the model.
  for (int k = 0; k < owned_truck_parts; ++k) std::snprintf(t->parts[k], sizeof t->parts[k], "cab%d", k);
  std::strcpy(t->parts[0], "engine1");
  economy->upgrade_player_truck();
  EXPECT_EQ(parts_of(t).size(), 64u);
  EXPECT_TRUE(truck->calls.empty());
}

TEST_F(player_truck_test, placing_builds_the_own_truck_at_the_start_and_grounds_it) {
  fields_of(economy).start_position[1] = 300.0f;
  economy->place_player_truck(false);
  // With no truck in the profile one is built from the fcl description and then put on the ground.
  EXPECT_EQ(truck->calls, (std::vector<std::string>{"create_from_desc fcl",
                                                    "place_on_ground", "reset_safe_placements"}));
  own_truck("p351", {"cab1", "", "wheels2"});
  truck->calls.clear();
  economy->place_player_truck(true);
  // The old physics model has to go before the new truck is created. The 2 in the second call
  // matches the two parts in use, as the empty string between them doesn't count. The height is
  // taken from the start position.
  EXPECT_EQ(truck->calls, (std::vector<std::string>{"destroy_physics_model", "create_truck p351 2"}));
  EXPECT_EQ(truck->at[1], 300.0f);
  truck->calls.clear();
  economy->refresh_player_truck(2);
  economy->refresh_player_truck(1);
  // An argument of 2 replaces the whole truck, while 1 only rebuilds the model of the present one.
  EXPECT_EQ(truck->calls, (std::vector<std::string>{"replace_truck p351", "rebuild_model p351"}));
}

// A start place with no ground under it (an editor map's start beside its
// docks): the truck starts half way along the nearest road that has ground,
// and the log says so; with ground nowhere it stays where it was put, warned.
TEST_F(player_truck_test, a_start_without_ground_moves_the_truck_onto_the_nearest_road) {
  log_capture_t log;
  // The append returns the index of the first new node, so the road runs from n to n + 1. It lies
  // along x from 5000 to 7000 at z = 0, and the start place is 3000 to the side of its middle.
  const int32_t n = ctrl->map.node_array.append(2);
  const float ends[2][3] = {{5000, 0, 0}, {7000, 0, 0}};
  for (int k = 0; k < 2; ++k) std::memcpy(ctrl->map.node_array[n + k].position, ends[k], sizeof ends[k]);
  const int32_t e = ctrl->map.edge_array.append(1);
  ctrl->map.edge_array[e].type = EDGE_ROAD;
  ctrl->map.edge_array[e].flags = 0;
  ctrl->map.edge_array[e].nodes[0] = n;
  ctrl->map.edge_array[e].nodes[1] = n + 1;
  const float start[3] = {6000, 0, 3000};
  std::memcpy(fields_of(economy).start_position, start, sizeof start);
  // Ground is reported at exactly one point, (6000, 0, 0), the middle of the road. The truck can
  // only end up there if the search tries the half-way point.
  truck->ground_at = [](const float* at) { return at[0] == 6000.0f && at[2] == 0.0f; };
  economy->place_player_truck(false);
  EXPECT_EQ(truck->at[0], 6000.0f);
  EXPECT_EQ(truck->at[2], 0.0f);
  ASSERT_GE(truck->calls.size(), 2u);
  EXPECT_EQ(truck->calls[truck->calls.size() - 2], "place_on_ground");
  EXPECT_EQ(truck->calls.back(), "reset_safe_placements");
  EXPECT_TRUE(log.contains("No ground under the start place (6000, 0, 3000): the truck starts at (6000, 0, 0)"))
      << log.text();
  truck->ground_at = [](const float*) { return false; };
  truck->calls.clear();
  economy->place_player_truck(false);
  EXPECT_TRUE(log.contains("No ground under the start place (6000, 0, 3000) nor on the roads near it")) << log.text();
  // The search over nearby roads is bounded: at most 9 placings in all, counting the one at the
  // start place. When none finds ground, the truck has to be put back at its original position.
  EXPECT_LE(std::count(truck->calls.begin(), truck->calls.end(), "place_on_ground"), 9);
  EXPECT_EQ(truck->at[2], 3000.0f) << "back at the start place";
  EXPECT_EQ(truck->calls.back(), "reset_safe_placements");
}

// ---- hired drivers ----

class trips_test : public life_test {
 protected:
  // Gives the hired driver a truck, linked both ways, and marks him as hired, which is what makes
  // his deliveries count. The jobs are filled in last, so each test starts with offers on the
  // docks.
  void SetUp() override {
    life_test::SetUp();
    hired->flags |= DRIVER_HIRED;
    owned_truck_t* t = fields_of(economy).profile.trucks.append();
    std::strcpy(t->make, "fcl");
    t->driver = hired;
    hired->truck = t;
    economy->fill_initial_jobs();
  }
  // The hired driver hauling the first job of dock 0 (to a dock of city 1) from time.
  job_t* haul(uint32_t time) {
    // Standing at dock 0, the job's own source, spares him a transfer first. The planned pick-up
    // is removed and the trip started by hand at the given time. Its arrival event stays pending,
    // so callers that deliver by hand remove it first.
    hired->dock = 0;
    job_t* job = fields_of(economy).docks[0].job_slots[0][0];
    economy->plan_job(hired, job);
    economy->remove_timed_events(hired);
    economy->start_trip(hired, time);
    return hired->hauled_job;
  }
};

TEST_F(trips_test, a_hired_drivers_arrival_pays_counts_and_plans_again) {
  set_clock(100);
  job_t* job = haul(100);
  ASSERT_NE(job, nullptr);
  const int32_t destination = job->destination_dock;
  const int32_t money = fields_of(economy).profile.money;
  int32_t fine = 0, late = 0;
  // Worked out for an undamaged load, so it is an upper limit. The real delivery may draw some
  // damage at random, which is why the money is checked against a range and the truck's income
  // against the exact difference.
  const int32_t income = economy->get_delivery_income(hired, 0.0f, &fine, &late, 200);
  economy->remove_timed_events(hired);
  economy->deliver_job(hired, 200);
  expect_sound("delivered");
  EXPECT_EQ(hired->hauled_job, nullptr);
  EXPECT_EQ(hired->dock, destination);
  EXPECT_GT(fields_of(economy).profile.money, money);
  EXPECT_LE(fields_of(economy).profile.money, money + income);
  EXPECT_EQ(hired->truck->jobs_total, 1u);
  EXPECT_EQ(fields_of(economy).profile.jobs_total, 1);
  EXPECT_EQ(hired->truck->income_total, fields_of(economy).profile.money - money);
  EXPECT_TRUE(messaged("@@ui_delivered@@"));
  // His next job or an empty transfer, with its pick-up.
  EXPECT_NE(hired->planned_job, nullptr);
  EXPECT_FALSE(event_times(hired, EVENT_PICK_UP).empty());
  // A second arrival finds nothing.
  economy->deliver_job(hired, 201);
  economy->remove_timed_events(hired);
}

TEST_F(trips_test, an_unhired_driver_and_a_transfer_deliver_unpaid) {
  // First a driver who isn't hired hauls a real job, then a hired one makes an empty transfer.
  // Neither brings money, a message or a counted job, yet both end up at the destination dock with
  // something planned next.
  for (bool transfer : {false, true}) {
    if (transfer) {
      hired->flags |= DRIVER_HIRED;
      economy->start_transfer(hired, 0, 1, 300);
    } else {
      hired->flags &= ~DRIVER_HIRED;
      haul(300);
    }
    ASSERT_NE(hired->hauled_job, nullptr);
    if (!transfer) economy->unplan_job(hired);
    const int32_t to = hired->hauled_job->destination_dock;
    const int32_t money = fields_of(economy).profile.money;
    economy->remove_timed_events(hired);
    truck->hud_double.messages.clear();
    economy->deliver_job(hired, 400);
    EXPECT_EQ(fields_of(economy).profile.money, money) << transfer;
    EXPECT_TRUE(truck->hud_double.messages.empty()) << transfer;
    EXPECT_EQ(hired->dock, to) << transfer;
    EXPECT_EQ(hired->truck->jobs_total, 0u) << transfer;
    EXPECT_NE(hired->planned_job, nullptr) << transfer;
    economy->remove_timed_events(hired);
    // The plan made by the delivery is undone, so that the second round starts with a free driver.
    economy->unplan_job(hired);
    expect_sound("unpaid");
  }
}

TEST_F(trips_test, events_due_run_in_list_order_also_those_they_add) {
  set_clock(500);
  // A trip of no length: its arrival, due as it starts, runs in the same call.
  every_route(0);
  hired->dock = 0;
  job_t* job = fields_of(economy).docks[0].job_slots[0][0];
  job->distance = 0;
  const int32_t to = job->destination_dock;
  economy->plan_job(hired, job);
  economy->remove_timed_events(hired);
  // The pick-up at 500 starts a trip of no length, whose arrival is added to the list for 500 as
  // well. The same run must reach it, otherwise the driver would still be hauling afterwards.
  economy->add_timed_event(hired, 500, EVENT_PICK_UP);
  economy->add_timed_event(own, 500, 77);
  economy->add_timed_event(own, 500, 78);
  // Due at 900, this one must survive the run. It also keeps the list from being empty, so the
  // loop over the remaining events really checks something.
  economy->add_timed_event(own, 900, 79);
  economy->run_timed_events(500);
  expect_sound("events");
  EXPECT_EQ(hired->hauled_job, nullptr);
  EXPECT_EQ(hired->dock, to);
  ASSERT_FALSE(fields_of(economy).events.empty());
  for (const timed_event_t& e : fields_of(economy).events) EXPECT_GT(e.time, 500u);
  economy->remove_timed_events(hired);
  economy->remove_timed_events(own);
}

// Between docks joined by routes of no length and with no job anywhere, a
// driver's empty trips follow each other a minute apart instead of all
// within the same minute, so the events due come to an end.
TEST_F(trips_test, empty_trips_of_no_length_without_any_job_take_a_minute_each) {
  set_clock(500);
  job_t* job = haul(500);
  ASSERT_NE(job, nullptr);
  // With no job in any slot, planning can't find work and falls back to an empty transfer.
  for (int32_t d = 0; d < fields_of(economy).dock_count; ++d)
    for (auto& row : fields_of(economy).docks[d].job_slots)
      for (job_t*& j : row) j = nullptr;
  every_route(0);
  job->distance = 0;
  economy->remove_timed_events(hired);
  economy->deliver_job(hired, 500);
  ASSERT_NE(hired->planned_job, nullptr);
  ASSERT_TRUE(hired->planned_job->flags & JOB_TRANSFER);
  economy->remove_timed_events(hired);
  economy->start_trip(hired, 500);
  ASSERT_NE(hired->hauled_job, nullptr);
  EXPECT_EQ(hired->trip_duration, 1u);
  ASSERT_EQ(event_times(hired, EVENT_ARRIVAL), std::vector<uint32_t>{501});
  // Runs 200 minutes in one call. Each empty trip arrives at least a minute after it starts, so
  // the chain of arrivals and new trips gets past 700 and the call returns. Without that minute
  // each new arrival would be due at once.
  economy->run_timed_events(700);
  ASSERT_NE(hired->hauled_job, nullptr);
  EXPECT_TRUE(hired->hauled_job->flags & JOB_TRANSFER);
  for (const timed_event_t& e : fields_of(economy).events) EXPECT_GT(e.time, 700u);
  expect_sound("empty trips");
  economy->remove_timed_events(hired);
}

TEST_F(trips_test, a_driver_moves_along_his_route_and_shows_near_the_player) {
  // Four entries whose far ends lie at 0, 40, 140 and 240 metres.
  static const uint16_t edges[4] = {5, 6, 7, 8};
  static const uint32_t metres[4] = {0, 40, 140, 240};
  job_t job;
  job.flags = JOB_TRANSFER;
  const struct {
    bool from_end;
    float progress;
    uint16_t current;
  } cases[] = {{false, 50.0f / 240, 2}, {false, 1.0f, 3}, {false, 0.0f, 0}, {true, 50.0f / 240, 3},
               {true, 150.0f / 240, 2}, {true, 1.0f, 1}, {true, 7.0f, 1}};
  // Progress times 240 gives the metres driven. From the front, 50 m lies past the end at 40 and
  // before the one at 140, so entry 2 is current. From the end, 50 m driven means 190 m from the
  // start, which is entry 3. A progress of 7 gives the same entry as 1.
  for (const auto& c : cases) {
    driver_t d;
    std::strcpy(d.name, "bob");
    d.hauled_job = &job;
    d.route_edges = edges;
    d.route_metres = metres;
    d.route_edge_count = 4;
    d.route_length = 240;
    d.route_flags = c.from_end ? ROUTE_FROM_END : 0;
    d.next_route_index = d.current_route_index = c.from_end ? 3 : 0;
    d.route_progress = c.progress;
    economy->update_driver_truck(&d);
    EXPECT_EQ(d.current_route_index, c.current) << c.from_end << " " << c.progress;
    EXPECT_LE(d.next_route_index, 4) << c.from_end << " " << c.progress;
  }
}

TEST_F(trips_test, a_restart_plans_from_the_headquarters_city) {
  job_t* job = haul(100);
  ASSERT_NE(job, nullptr);
  fields_of(economy).profile.headquarters_city = 1;
  economy->restart_driver_at_hq(hired);
  expect_sound("restarted");
  EXPECT_EQ(hired->hauled_job, nullptr);
  ASSERT_NE(hired->planned_job, nullptr);
  // The restart puts him at the source dock of his new job directly, so he needs no transfer to
  // get there. The haul he was on is dropped.
  EXPECT_EQ(hired->dock, hired->planned_job->source_dock);
  EXPECT_FALSE(event_times(hired, EVENT_PICK_UP).empty());
  economy->remove_timed_events(hired);
}

TEST_F(trips_test, the_swap_is_refused_off_a_loading_dock) {
  haul(100);
  const std::string make = hired->truck->make;
  // A truck standing on no edge can't be at a loading dock. The swap must then change nothing: the
  // driver keeps his job and truck, and the player's truck gets no call.
  truck->edge = nullptr;
  economy->swap_with_driver(hired);
  EXPECT_NE(hired->hauled_job, nullptr);
  EXPECT_EQ(hired->truck->make, make);
  EXPECT_TRUE(truck->calls.empty());
  economy->remove_timed_events(hired);
}

}  // namespace

namespace {

// On a loading dock the player gives up his own job for its full pay, then
// drives the hired driver's truck with the driver's job, which pays but
// brings no prestige; the driver starts again from that dock.
TEST_F(trips_test, on_a_dock_the_swap_fines_the_players_job_and_hands_him_the_drivers_without_prestige) {
  set_clock(100);
  job_t* theirs = haul(100);
  ASSERT_NE(theirs, nullptr);
  const uint32_t their_cargo = theirs->cargo;
  job_t* mine = nullptr;
  for (job_t& j : fields_of(economy).offered_jobs)
    if (!mine && !j.driver) mine = &j;
  ASSERT_NE(mine, nullptr);
  ASSERT_TRUE(economy->plan_job(own, mine));
  economy->start_trip(own, 100);
  ASSERT_NE(own->hauled_job, nullptr);
  // Read before the swap, as the job is gone afterwards. It must be above 0, or the later check of
  // the money couldn't tell a fine from none.
  const int32_t fine = own->hauled_job->pay;
  ASSERT_GT(fine, 0);
  // The two trucks get different makes, so the checks afterwards show that they really changed
  // hands.
  std::strcpy(hired->truck->make, "kt2000");
  std::strcpy(own->truck->make, "fcl");
  edge_t& dock = ctrl->map.edge_array[fields_of(economy).docks[0].edge];
  // Makes the edge of dock 0 count as a loading dock, which the assertion after it confirms. The
  // player's truck is then set on it, since the swap is refused anywhere else.
  dock.prefab.dock_number = 0;
  ASSERT_TRUE(ctrl->is_loading_dock(&dock));
  truck->edge = &dock;
  fields_of(economy).mode = CAREER_OWNER;
  const int32_t money = fields_of(economy).profile.money;
  truck->calls.clear();
  truck->hud_double.messages.clear();
  economy->swap_with_driver(hired);
  expect_sound("swapped");

  EXPECT_EQ(fields_of(economy).profile.money, money - fine);
  EXPECT_TRUE(messaged("@@ui_job_abandoned@@. @@ui_fine@@ : ")) << "the player's own job is fined";
  ASSERT_NE(own->hauled_job, nullptr);
  EXPECT_EQ(own->hauled_job->cargo, their_cargo);
  EXPECT_EQ(own->hauled_job->driver, own);
  EXPECT_TRUE(own->hauled_job->flags & JOB_NO_PRESTIGE);
  EXPECT_EQ(hired->hauled_job, nullptr);
  EXPECT_EQ(hired->dock, 0) << "the driver starts again from the dock";
  EXPECT_STREQ(own->truck->make, "kt2000");
  EXPECT_STREQ(hired->truck->make, "fcl");
  ASSERT_FALSE(truck->calls.empty());
  EXPECT_EQ(truck->calls.front(), "new_truck kt2000");
  EXPECT_NE(truck->trailer, nullptr) << "the job's trailer is hitched";

  // Uncoupled at its target it pays and brings no prestige.
  job_t* job = own->hauled_job;
  // Damage and deadline are taken out of the job, so no fine can eat up the pay. Prestige is set
  // to 20, where an ordinary job paying 1000 would add 100 / 20 = 5, so an unchanged value comes
  // from the flag.
  job->damage = 0.0f;
  job->flags &= ~JOB_TIMED;
  own->prestige = 20;
  const int32_t prestige = economy->get_prestige();
  const int32_t before = economy->get_money();
  // The target is switched on by hand and moved to the origin, and the trailer is reported at that
  // same point, so the distance is 0.
  fields_of(economy).target_on = true;
  for (int k = 0; k < 3; ++k) fields_of(economy).target_position[k] = 0.0f;
  economy->on_trailer_unhitched(job, fields_of(economy).target_position);
  expect_sound("delivered");
  EXPECT_EQ(own->hauled_job, nullptr);
  EXPECT_GT(economy->get_money(), before);
  EXPECT_EQ(economy->get_prestige(), prestige);
  economy->remove_timed_events(hired);
  economy->unplan_job(hired);
}

// A hired driver of prestige 50 without recorded damage damages his load by
// a draw of 0 .. 0.1 (read back from the damage fine of a big untimed pay);
// prestige 100 damages nothing; recorded damage is kept.
TEST_F(trips_test, a_hired_drivers_delivery_draws_damage_by_his_prestige) {
  struct row_t {
    int16_t prestige;
    float recorded;
    float low, high;
  } rows[] = {{50, 0.0f, 0.0f, 0.1f}, {100, 0.0f, 0.0f, 0.0f}, {0, 0.25f, 0.25f, 0.25f}};
  // The damage is worked back from the fine, which is 0.8 x damage x pay. With a pay of 1000000 a
  // fine of 20000 means a damage of 0.025, so even small draws can be told apart.
  constexpr int32_t pay = 1000000;
  for (const row_t& row : rows) {
    float largest = 0.0f;
    // The draw is random, so each row is repeated twelve times with a fresh job. Every draw must
    // lie within its limits, and for prestige 50 the largest must pass 0.01, which would catch a
    // draw stuck at 0.
    for (int k = 0; k < 12; ++k) {
      set_clock(1000);
      job_t* job = haul(1000);
      ASSERT_NE(job, nullptr);
      hired->prestige = row.prestige;
      job->pay = pay;
      job->damage = row.recorded;
      job->flags &= ~JOB_TIMED;
      const int32_t money = fields_of(economy).profile.money;
      economy->remove_timed_events(hired);
      economy->deliver_job(hired, 1001);
      const int32_t net = fields_of(economy).profile.money - money;
      const float damage = static_cast<float>(pay - net) / (0.8f * pay);
      EXPECT_GE(damage, row.low - 1e-5f) << row.prestige;
      EXPECT_LE(damage, row.high + 1e-5f) << row.prestige;
      largest = std::max(largest, damage);
      // The delivery plans the driver's next job. Event and plan are both removed so that haul can
      // set up a new trip in the next round.
      economy->remove_timed_events(hired);
      economy->unplan_job(hired);
    }
    if (row.prestige == 50) {
      EXPECT_GT(largest, 0.01f) << "twelve draws not all near 0";
    }
  }
  expect_sound("damaged");
}

// Placing resets the police too unless it waits at a roadside spot; it is
// built from its own description with its geoms out of contacts.
TEST_F(player_truck_test, placing_rebuilds_the_police_unless_it_waits_by_the_road) {
  auto* police = dynamic_cast<double_police_t*>(entity_of_item(registry()->police));
  ASSERT_NE(police, nullptr);
  for (bool waiting : {false, true}) {
    police->waiting = waiting;
    // Cleared before each placing, so the list holds the calls of that placing alone. Police
    // waiting by the road must get no call at all.
    police->built.clear();
    economy->place_player_truck(true);
    if (waiting) {
      EXPECT_TRUE(police->built.empty());
    } else {
      EXPECT_EQ(police->built, (std::vector<std::string>{"destroy_physics_model",
                                                         "create_from_desc police",
                                                         "disable_geoms"}));
    }
  }
  police->built.clear();
  police->waiting = false;
  economy->place_player_truck(false);
  // With false there is no old physics model to destroy, so the list begins with the build. The
  // geoms are disabled after it, because they exist only once the model is built.
  EXPECT_EQ(police->built,
            (std::vector<std::string>{"create_from_desc police", "disable_geoms"}));
}

}  // namespace

namespace {

// Three game days of the economy's minutes for a hired driver with his own
// truck: he delivers at least once, each delivery is a line on the HUD, and
// the money grows by the net his truck has earned.
TEST_F(trips_test, a_hired_driver_over_three_game_days_delivers_and_earns_his_net) {
  const uint32_t start = 480;
  set_clock(start);
  ASSERT_NE(haul(start), nullptr);
  const int32_t money = economy->get_money();
  truck->hud_double.messages.clear();
  // Covers 3 x 1440 = 4320 minutes one at a time. In each minute the clock is set first, then the
  // due events run, and then the trip moves on with the same time.
  for (uint32_t t = start; t <= start + 3 * 1440; ++t) {
    set_clock(t);
    economy->run_timed_events(t);
    economy->advance_driver_trip(t);
  }
  expect_sound("three days");
  int delivered_lines = 0;
  for (const std::string& m : truck->hud_double.messages)
    if (m.find("@@ui_delivered@@") != std::string::npos) ++delivered_lines;
  EXPECT_GE(hired->truck->jobs_total, 1u);
  EXPECT_EQ(delivered_lines, static_cast<int>(hired->truck->jobs_total));
  // The player does nothing during these days, so the whole change in money must equal what the
  // truck has booked. A delivery paid but not counted, or counted but not paid, would show here.
  EXPECT_EQ(economy->get_money() - money, hired->truck->income_total);
  economy->remove_timed_events(hired);
}

}  // namespace
