// The job life cycle: planning, pick-up, transfers, expiry, abandonment,
// hitching and delivery, and the pointers to jobs after every step.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "life_fixture.h"
#include "module/road/resources/board_windows.h"
#include "support/economy_test_access.h"
#include "support/log_capture.h"
#include "vx/def.h"
#include "vx/esc.h"
#include "vx/ui.h"

namespace {

// Follows one offered job through the player's hands. The job starts on the offered list, gets a
// trailer once its time has come, moves to the hauled list at the hitch and is paid when the
// trailer is uncoupled near the target. Counts and money are read before each step, so the checks
// after it compare against the state just before.
TEST_F(life_test, a_job_from_trailer_at_its_dock_to_delivery) {
  economy->fill_initial_jobs();
  expect_sound("filled");
  build_dock_segment(0, 5000, 7000);
  job_t* job = fields_of(economy).docks[0].job_slots[0][0];
  ASSERT_NE(job, nullptr);
  // Not ready yet: no trailer.
  set_clock(job->ready_time);
  economy->handler();
  EXPECT_EQ(job->trailer, nullptr);
  // The comparison with ready_time is strict: at exactly ready_time the handler places no trailer,
  // and one minute later it does.
  set_clock(job->ready_time + 1);
  economy->handler();
  double_trailer_t* trailer = trailer_of(job);
  ASSERT_NE(trailer, nullptr);
  // Row 0 takes the first trailer spot (-600, 0, 2000) through the segment's matrix, raised to the hitch.
  EXPECT_NEAR(trailer->at[0], 5000.0f - 600.0f, 0.1f);
  EXPECT_NEAR(trailer->at[2], 7000.0f + 2000.0f - double_trailer_t::hitch_distance, 0.1f);
  expect_sound("trailer placed");
  // Both counts are taken before the hitch. The offered count must come out the same afterwards,
  // because one job leaves the row and its refill adds another, while the trailer count must drop
  // by one only at the delivery.
  const int offered = fields_of(economy).offered_jobs.count();
  const int trailers = fields_of(economy).job_trailers.count();
  // The hitch and the delivery each make the map window redraw.
  auto map_drawn_reset = [&] { return ctrl->map_drawn_at[1] == -6.6666669e8f; };
  // Zeroed first, so that finding the reset value afterwards proves that the hitch wrote it. The
  // same is done again before the delivery.
  ctrl->map_drawn_at[1] = 0.0f;
  trailer->report_hitched();
  expect_sound("hitched");
  EXPECT_TRUE(map_drawn_reset());
  ASSERT_EQ(fields_of(economy).hauled_jobs.count(), 1);
  // The pointer is read again because the job now belongs to the hauled list. From here on the
  // driver, the list and the trailer must all name the same record.
  job = own->hauled_job;
  ASSERT_EQ(job, fields_of(economy).hauled_jobs.first());
  EXPECT_EQ(trailer->job, job);
  EXPECT_TRUE(job->flags & JOB_PICKED_UP);
  EXPECT_EQ(fields_of(economy).offered_jobs.count(), offered);  // the row refilled
  EXPECT_NE(fields_of(economy).docks[0].job_slots[0][2], nullptr);
  ASSERT_TRUE(fields_of(economy).target_on);
  const float* target = fields_of(economy).docks[job->destination_dock].position;
  EXPECT_EQ(fields_of(economy).target_position[2], target[2]);
  EXPECT_TRUE(own->route_edges != nullptr);
  // Uncoupled away from the target: stays picked up, nobody's hauled job, no pay.
  const int32_t money = economy->get_money();
  // Being 5000 off along x is far outside the delivery radius, which ends at 700. The job
  // therefore stays in the hauled list while the driver lets go of it, and hitching the same
  // trailer again gives it back to him.
  trailer->at[0] = target[0] + 5000.0f;
  trailer->report_uncoupled();
  expect_sound("uncoupled away");
  EXPECT_EQ(own->hauled_job, nullptr);
  EXPECT_EQ(fields_of(economy).hauled_jobs.count(), 1);
  EXPECT_EQ(economy->get_money(), money);
  trailer->report_hitched();
  EXPECT_EQ(own->hauled_job, job);
  // Uncoupled at the target: paid.
  const int32_t pay = job->pay;
  for (int k = 0; k < 3; ++k) trailer->at[k] = target[k];
  // An offset of 100 is still inside the radius, so the delivery doesn't depend on hitting the
  // target point exactly.
  trailer->at[0] += 100.0f;
  ctrl->map_drawn_at[1] = 0.0f;
  trailer->report_uncoupled();
  expect_sound("delivered");
  EXPECT_TRUE(map_drawn_reset());
  EXPECT_EQ(economy->get_money(), money + pay);
  EXPECT_TRUE(fields_of(economy).hauled_jobs.empty());
  EXPECT_EQ(fields_of(economy).job_trailers.count(), trailers - 1);
  EXPECT_EQ(own->hauled_job, nullptr);
  EXPECT_FALSE(fields_of(economy).target_on);
  EXPECT_EQ(fields_of(economy).profile.jobs_total, 1);
  EXPECT_EQ(fields_of(economy).profile.own_truck()->jobs_this_week, 1);
  EXPECT_TRUE(messaged("@@ui_delivery_income@@"));
  EXPECT_EQ(truck->hud_double.money, money + pay);
  EXPECT_EQ(fields_of(economy).offered_jobs.count(), offered);
}

TEST_F(life_test, a_hired_driver_in_another_city_makes_a_transfer_first) {
  economy->fill_initial_jobs();
  set_clock(600);
  // Bob stands at the receiver (city 1); the job leaves from the shipper (city 0).
  hired->dock = 1;
  job_t* job = fields_of(economy).docks[0].job_slots[0][0];
  // The planning page reaches it through its planning calls; a second plan of the job is refused.
  auto* planner = dynamic_cast<job_planning_calls_t*>(economy);
  ASSERT_NE(planner, nullptr);
  // The driver is at dock 1 and the job starts at dock 0. Planning therefore gives him an empty
  // haul from 1 to 0 at once and keeps the real job as his planned one. The second call returns
  // false because the job is already planned.
  EXPECT_TRUE(planner->plan_job(hired, job));
  EXPECT_FALSE(planner->plan_job(hired, job));
  expect_sound("planned");
  ASSERT_NE(hired->hauled_job, nullptr);
  EXPECT_TRUE(hired->hauled_job->flags & JOB_TRANSFER);
  EXPECT_EQ(hired->hauled_job->source_dock, 1);
  EXPECT_EQ(hired->hauled_job->destination_dock, 0);
  EXPECT_EQ(hired->planned_job, job);
  EXPECT_EQ(job->driver, hired);
  // The transfer's trip: 1000 m is 162 minutes, mid-trip at 70 %.
  EXPECT_EQ(event_times(hired, EVENT_ARRIVAL), (std::vector<uint32_t>{600 + 162}));
  // The length of the trip is 1000 x 0.0027 x 60 = 162 minutes, and 70 % of that is 113.4, cut
  // down to 113.
  EXPECT_EQ(event_times(hired, EVENT_MID_TRIP), (std::vector<uint32_t>{600 + 113}));
  // A pick-up while the transfer runs moves on by 20.
  economy->remove_timed_events(hired);
  // He is still hauling the transfer, so start_trip can't begin the planned job. It puts the
  // pick-up off to 700 + 20 instead. The events were cleared just before, so the 720 found here
  // must come from this call.
  economy->start_trip(hired, 700);
  EXPECT_EQ(event_times(hired, EVENT_PICK_UP), (std::vector<uint32_t>{720}));
  economy->remove_timed_events(hired);
}

TEST_F(life_test, pick_up_times_trip_events_and_a_trip_of_no_length) {
  economy->fill_initial_jobs();
  hired->dock = 0;
  job_t* first = fields_of(economy).docks[0].job_slots[0][0];
  economy->plan_job(hired, first);
  // The driver already stands at the job's source dock, so no transfer is needed and the pick-up
  // is set 20 minutes after the job becomes ready.
  EXPECT_EQ(event_times(hired, EVENT_PICK_UP), (std::vector<uint32_t>{first->ready_time + 20}));
  // A 100-minute trip (618 m) from 1000.
  economy->remove_timed_events(hired);
  every_route(618);
  // The job carries its own distance beside the route's length, so both are set to 618. The trip
  // then takes 618 x 0.0027 x 60 = 100.1 minutes, cut down to 100, with its middle event at 70.
  first->distance = 618;
  economy->start_trip(hired, 1000);
  expect_sound("trip");
  ASSERT_NE(hired->hauled_job, nullptr);
  EXPECT_EQ(hired->trip_duration, 100u);
  EXPECT_EQ(event_times(hired, EVENT_MID_TRIP), (std::vector<uint32_t>{1070}));
  EXPECT_EQ(event_times(hired, EVENT_ARRIVAL), (std::vector<uint32_t>{1100}));
  EXPECT_TRUE(hired->route_flags & ROUTE_FROM_END);
  // A route marked ROUTE_FROM_END is walked backwards, so the next entry at the start is the last
  // one.
  EXPECT_EQ(hired->next_route_index, hired->route_edge_count - 1);
  // Planned while hauling: the pick-up follows the hauled job's deadline.
  job_t* next = fields_of(economy).docks[0].job_slots[1][0];
  economy->remove_timed_events(hired);
  economy->plan_job(hired, next);
  // The hauled job decides here, not the planned one: its deadline is the latest time at which the
  // driver should be free, and the usual 20 minutes are added to that.
  EXPECT_EQ(event_times(hired, EVENT_PICK_UP), (std::vector<uint32_t>{hired->hauled_job->deadline + 20}));
  // A route of 0 metres: a trip of no minutes, arriving as it starts.
  economy->remove_timed_events(hired);
  driver_t* other = own;
  // Without the player flag the second driver goes through the same trip code as a hired one,
  // which gives the test a driver who isn't hauling anything yet.
  own->flags &= ~DRIVER_PLAYER;
  other->dock = 2;
  job_t* zero = fields_of(economy).docks[2].job_slots[0][0];
  every_route(0);
  zero->distance = 0;
  economy->plan_job(other, zero);
  economy->remove_timed_events(other);
  economy->start_trip(other, 2000);
  EXPECT_EQ(other->trip_duration, 0u);
  EXPECT_EQ(event_times(other, EVENT_ARRIVAL), (std::vector<uint32_t>{2000}));
  economy->remove_timed_events(other);
  economy->remove_timed_events(hired);
  expect_sound("zero trip");
}

// Source and destination are both dock 3, a pair with no entry in the route table. The transfer
// gets distance 0 and no route edges without a lookup, hence no complaint in the log. It lasts one
// minute, unlike a loaded trip over a route of 0 metres, which lasts none.
TEST_F(life_test, an_empty_trip_to_the_dock_it_starts_from_reads_no_route_and_takes_a_minute) {
  log_capture_t log;
  hired->dock = 3;
  economy->start_transfer(hired, 3, 3, 900);
  ASSERT_NE(hired->hauled_job, nullptr);
  EXPECT_EQ(hired->hauled_job->distance, 0);
  EXPECT_EQ(hired->route_edge_count, 0);
  EXPECT_EQ(hired->trip_duration, 1u);
  EXPECT_EQ(event_times(hired, EVENT_ARRIVAL), (std::vector<uint32_t>{901}));
  EXPECT_FALSE(log.contains("plan")) << log.text();
  EXPECT_FALSE(log.contains("Unknown job route")) << log.text();
  economy->remove_timed_events(hired);
  // A lookup of that pair in the route table is still refused.
  plan_view_t plan;
  EXPECT_FALSE(economy->get_plan(hired->hauled_job, &plan));
}

TEST_F(life_test, a_hired_driver_setting_out_on_time_keeps_the_deadline_at_any_length) {
  economy->fill_initial_jobs();
  hired->dock = 0;
  // 1100 m: two whole hours and 62 minutes, against 178 minutes at the route's pace.
  for (int32_t length : {618, 1100, 2222, 3700, 10000, 25900}) {
    job_t* job = fields_of(economy).docks[0].job_slots[0][0];
    ASSERT_NE(job, nullptr);
    every_route(static_cast<uint32_t>(length));
    job->distance = length;
    job->flags |= JOB_TIMED;
    // The hours are cut to whole ones before 62 minutes are added. For 1100 m that is 2.97 hours,
    // cut to 2, so the deadline lies 182 minutes after ready_time. With the pick-up at 20 minutes,
    // 162 are left for a trip that would take 178 at the normal pace.
    job->deadline = job->ready_time + 60 * static_cast<uint32_t>(static_cast<float>(length) * 0.0027f) + 62;
    for (uint32_t delay : {0u, 30u}) {
      if (delay) {
        // The trip of the first pass took the former lead job out of the row, so slot 0 now holds
        // another one. It has to be given the same length and deadline before it can serve for the
        // delayed start.
        job = fields_of(economy).docks[0].job_slots[0][0];
        job->distance = length;
        job->flags |= JOB_TIMED;
        job->deadline = job->ready_time + 60 * static_cast<uint32_t>(static_cast<float>(length) * 0.0027f) + 62;
      }
      economy->remove_timed_events(hired);
      hired->planned_job = nullptr;
      ASSERT_TRUE(economy->plan_job(hired, job));
      // Copied while the job is still an offer. After start_trip the job is reached through
      // hired->hauled_job, not through the old pointer.
      const uint32_t deadline = job->deadline;
      economy->remove_timed_events(hired);
      economy->start_trip(hired, job->ready_time + 20 + delay);
      ASSERT_NE(hired->hauled_job, nullptr);
      const std::vector<uint32_t> arrival = event_times(hired, EVENT_ARRIVAL);
      ASSERT_EQ(arrival.size(), 1u);
      int32_t damage_fine = 0, late_fine = 0;
      economy->get_delivery_income(hired, 0.0f, &damage_fine, &late_fine, arrival[0]);
      // At the route's pace, or in the span from the planned pick-up to the deadline when that is shorter.
      const uint32_t pace = static_cast<uint32_t>(static_cast<float>(length) * 0.0027f * 60.0f);
      const uint32_t span = deadline - (hired->hauled_job->ready_time + 20);
      // At 618 m the pace of 100 minutes is shorter than the span of 102 and decides. At 1100 m
      // the span of 162 is shorter than the 178 minutes at the route's pace, so the trip is
      // shortened to fit.
      EXPECT_EQ(hired->trip_duration, std::min(pace, span)) << length;
      EXPECT_EQ(late_fine > 0, arrival[0] > deadline) << length;
      if (delay == 0) {
        EXPECT_LE(arrival[0], deadline) << length;
        EXPECT_EQ(late_fine, 0) << length;
      } else if (length == 1100) {
        // The trip is shortened to the planned span and no further, so it doesn't make up for a
        // late start. At 1100 m, leaving 30 minutes late means arriving exactly 30 minutes after
        // the deadline.
        EXPECT_EQ(arrival[0], deadline + delay) << "a late start stays late";
        EXPECT_GT(late_fine, 0);
      }
      economy->remove_timed_events(hired);
      // The link between driver and job is cut on both sides, which leaves the driver free for the
      // next round while the record itself stays in the hauled list.
      hired->hauled_job->driver = nullptr;
      hired->hauled_job = nullptr;
    }
  }
}

TEST_F(life_test, the_first_found_of_equal_ready_times_is_planned_in_the_city) {
  economy->fill_initial_jobs();
  // City 1 holds docks 1 and 2; only dock 2 (single) offers jobs. Make two of them ready together.
  job_t* a = fields_of(economy).docks[2].job_slots[0][0];
  job_t* b = fields_of(economy).docks[2].job_slots[0][1];
  b->ready_time = a->ready_time;
  job_t hauled;
  hauled.destination_dock = 1;
  // One minute before the shared ready_time, so both offers come after the hauled job and both
  // qualify. With equal times the search keeps the one it meets first, which is slot 0.
  hauled.deadline = a->ready_time - 1;
  hired->hauled_job = &hauled;
  EXPECT_TRUE(economy->plan_job_in_city(hired, 0));
  EXPECT_EQ(hired->planned_job, a);
  EXPECT_TRUE(a->flags & JOB_PLANNED);
  // The hauled job is a local variable. The driver's pointer to it is cleared before the plan is
  // undone, and again before the test ends, so nothing keeps the address after the variable is
  // gone.
  hired->hauled_job = nullptr;
  economy->unplan_job(hired);
  // Nothing ready after the hauled job's deadline.
  hauled.deadline = UINT32_MAX;
  hired->hauled_job = &hauled;
  EXPECT_FALSE(economy->plan_job_in_city(hired, 0));
  hired->hauled_job = nullptr;
}

TEST_F(life_test, the_players_planned_job_runs_out_by_career) {
  economy->fill_initial_jobs();
  // Both careers go through the same steps: at ready_time the player is told and keeps the plan,
  // and at the deadline itself he loses it. An employee is warned and gets a request for a next
  // job 2 minutes later, while an owner just gets the message.
  for (int32_t career : {CAREER_EMPLOYEE, CAREER_OWNER}) {
    fields_of(economy).mode = career;
    job_t* job = fields_of(economy).docks[0].job_slots[0][0];
    economy->plan_job(own, job);
    truck->hud_double.messages.clear();
    economy->check_planned_job(job->ready_time);
    EXPECT_TRUE(messaged("@@ui_job_is_ready@@"));
    EXPECT_EQ(own->planned_job, job);
    economy->check_planned_job(job->deadline);
    EXPECT_EQ(own->planned_job, nullptr);
    EXPECT_FALSE(job->flags & JOB_PLANNED);
    if (career == CAREER_EMPLOYEE) {
      EXPECT_TRUE(messaged("@@ui_planned_job_exp_warn@@"));
      EXPECT_EQ(event_times(own, EVENT_NEXT_JOB), (std::vector<uint32_t>{job->deadline + 2}));
    } else {
      EXPECT_TRUE(messaged("@@ui_planned_job_exp@@"));
      EXPECT_FALSE(messaged("@@ui_planned_job_exp_warn@@"));
    }
    economy->remove_timed_events(own);
  }
}

TEST_F(life_test, offers_expire_while_they_lead_their_row_and_one_never_does) {
  economy->fill_initial_jobs();
  const int offered = fields_of(economy).offered_jobs.count();
  job_t* lead = fields_of(economy).docks[0].job_slots[0][0];
  job_t* second = fields_of(economy).docks[0].job_slots[0][1];
  const uint32_t deadline = lead->deadline;
  economy->plan_job(hired, lead);
  // The search for expired offers keeps its place in expiry_cursor from one call to the next, so
  // one call need not reach the lead job. Three calls give it room to do so.
  for (int frame = 0; frame < 3; ++frame) economy->expire_offers(deadline + 1);
  expect_sound("expired");
  EXPECT_EQ(fields_of(economy).docks[0].job_slots[0][0], second);
  // An expired offer must also be taken from the driver who had planned it, or he would keep a
  // pointer to a job that is no longer offered.
  EXPECT_EQ(hired->planned_job, nullptr);
  EXPECT_EQ(fields_of(economy).offered_jobs.count(), offered);
  // A single offer stays whatever the time.
  while (fields_of(economy).offered_jobs.count() > 1)
    fields_of(economy).offered_jobs.remove(fields_of(economy).offered_jobs.last());
  // The removed offers are still named by the dock rows. Every slot is cleared, and then the one
  // job left is put back at the head of the row given by its own source_dock and row.
  for (int32_t d = 0; d < fields_of(economy).dock_count; ++d)
    for (auto& row : fields_of(economy).docks[d].job_slots)
      for (job_t*& j : row) j = nullptr;
  job_t* only = fields_of(economy).offered_jobs.first();
  fields_of(economy).docks[only->source_dock].job_slots[only->row][0] = only;
  // The largest possible time is past any deadline an offer can have, so the job survives purely
  // because it is the last one.
  economy->expire_offers(UINT32_MAX);
  EXPECT_EQ(fields_of(economy).offered_jobs.count(), 1);
  EXPECT_EQ(fields_of(economy).expiry_cursor, nullptr);
}

// A row whose refill once found no cargo still leads with slot 0 and keeps
// its jobs in order of readiness, whether its lead expires or is picked up.
TEST_F(life_test, a_row_whose_refill_found_no_cargo_still_leads_with_slot_0) {
  enum class leave_t { expire, pick_up };
  for (leave_t way : {leave_t::expire, leave_t::pick_up}) {
    SCOPED_TRACE(way == leave_t::expire ? "expire" : "pick up");
    // The second way of leaving must not inherit anything from the first. Everything that can
    // point to a job is cleared together, meaning lists, cursor, driver and slots, before the rows
    // are filled anew.
    fields_of(economy).offered_jobs.remove_all();
    fields_of(economy).hauled_jobs.remove_all();
    fields_of(economy).events.remove_all();
    fields_of(economy).expiry_cursor = nullptr;
    hired->planned_job = hired->hauled_job = nullptr;
    hired->dock = -1;
    for (int32_t d = 0; d < fields_of(economy).dock_count; ++d)
      for (auto& row : fields_of(economy).docks[d].job_slots)
        for (job_t*& j : row) j = nullptr;
    economy->fill_initial_jobs();
    loading_dock_t& dock = fields_of(economy).docks[0];
    job_t** r = dock.job_slots[0];
    const std::vector<float> chances = dock.chances;
    // Removes the lead job in the chosen way and checks that another has taken slot 0. A failed
    // ASSERT inside the lambda returns from the lambda only, not from the test.
    auto leave = [&] {
      job_t* lead = r[0];
      ASSERT_NE(lead, nullptr);
      if (way == leave_t::expire) {
        for (int frame = 0; frame < 4 && r[0] == lead; ++frame) economy->expire_offers(lead->deadline + 1);
      } else {
        // The plan is set by hand, with the driver's pointer, the job's driver and the flag
        // agreeing. Afterwards hauled_job is cleared, because a driver who is still hauling would
        // have his next pick-up put off by 20 minutes instead of starting the trip.
        hired->planned_job = lead;
        lead->driver = hired;
        lead->flags |= JOB_PLANNED;
        economy->start_trip(hired, lead->ready_time + 20);
        hired->hauled_job = nullptr;
      }
      ASSERT_NE(r[0], lead);
    };
    // With every chance at 0 the refill finds no cargo, so the row shrinks from three jobs to two
    // and slot 2 is empty. With every chance at 1 the next departure has to fill both gaps, giving
    // three jobs again.
    dock.chances.assign(chances.size(), 0.0f);
    leave();
    EXPECT_EQ(r[2], nullptr);
    dock.chances.assign(chances.size(), 1.0f);
    leave();
    for (int k = 0; k < 3; ++k) ASSERT_NE(r[k], nullptr) << k;
    // Within a row each job becomes ready only after the deadline of the one before it. A refill
    // that filled the gaps in the wrong order would break this.
    EXPECT_GT(r[1]->ready_time, r[0]->deadline);
    EXPECT_GT(r[2]->ready_time, r[1]->deadline);
    dock.chances = chances;
    expect_sound("refilled");
  }
}

TEST_F(life_test, a_trailer_left_behind_fines_the_whole_pay_into_debt) {
  economy->fill_initial_jobs();
  build_dock_segment(0, 0, 0);
  job_t* job = fields_of(economy).docks[0].job_slots[0][0];
  economy->expire_offers(job->ready_time + 1);
  double_trailer_t* trailer = trailer_of(job);
  ASSERT_NE(trailer, nullptr);
  const int trailers = fields_of(economy).job_trailers.count();
  trailer->report_hitched();
  job = own->hauled_job;
  job->pay = 50000;
  // Adding the negative balance plus 1000 leaves exactly 1000, whatever the fixture started with.
  // The fine of 50000 then brings the money to -49000, which shows that it isn't held at zero.
  economy->add_money(-economy->get_money() + 1000, nullptr);
  trailer->report_left_behind();
  economy->abandon_job(job->ready_time + 100);
  expect_sound("abandoned");
  EXPECT_EQ(economy->get_money(), 1000 - 50000);
  EXPECT_TRUE(fields_of(economy).hauled_jobs.empty());
  EXPECT_EQ(fields_of(economy).job_trailers.count(), trailers - 1);
  EXPECT_EQ(own->hauled_job, nullptr);
  EXPECT_FALSE(fields_of(economy).target_on);
  EXPECT_TRUE(messaged("@@ui_job_abandoned@@. @@ui_fine@@ : "));
}

// Deliveries by the player: a hauled job made in code, its trailer uncoupled at the target.
class delivery_test : public life_test {
 protected:
  // Net money, the HUD line, and whether it was a delivery.
  bool deliver(int32_t pay, uint32_t flags, float damage, uint32_t deadline, int32_t distance, float off = 0.0f) {
    // Puts a hauled job straight into the list, without planning or a trailer entity. The target
    // lies at (0, 100, 200) and the trailer at (off, 100, 200), so off is the distance between
    // them. The hauled list must be empty on entry, since an empty list afterwards is what counts
    // as delivered.
    job_t* job = fields_of(economy).hauled_jobs.append();
    *job = job_t{};
    job->source_dock = 0;
    job->destination_dock = 1;
    job->pay = pay;
    job->flags = flags | JOB_PICKED_UP;
    job->damage = damage;
    job->deadline = deadline;
    job->distance = distance;
    job->driver = own;
    own->hauled_job = job;
    fields_of(economy).target_on = true;
    for (int k = 0; k < 3; ++k) fields_of(economy).target_position[k] = 100.0f * static_cast<float>(k);
    float at[3] = {fields_of(economy).target_position[0] + off, fields_of(economy).target_position[1],
                   fields_of(economy).target_position[2]};
    truck->hud_double.messages.clear();
    money_before = economy->get_money();
    prestige_before = economy->get_prestige();
    miles_before = fields_of(economy).profile.distance_total;
    economy->on_trailer_unhitched(job, at);
    const bool delivered = fields_of(economy).hauled_jobs.empty();
    // A refused delivery leaves the job in the list. It is removed here together with the driver's
    // pointer, so that the next call starts with an empty list again.
    if (!delivered) fields_of(economy).hauled_jobs.remove_all(), own->hauled_job = nullptr;
    return delivered;
  }
  int32_t net() const { return economy->get_money() - money_before; }
  int32_t gained() const { return economy->get_prestige() - prestige_before; }
  // Holds the last HUD message of the latest deliver call, because deliver clears the messages
  // first. It is empty when nothing was shown.
  std::string line() const { return truck->hud_double.messages.empty() ? "" : truck->hud_double.messages.back(); }
  int32_t money_before = 0, prestige_before = 0, miles_before = 0;
};

TEST_F(delivery_test, income_fines_prestige_and_miles) {
  set_clock(5000);
  own->prestige = 40;
  fields_of(economy).profile.prestige = 40;
  ASSERT_TRUE(deliver(10000, 0, 0.25f, 0, 1000));
  // The damage fine is 0.8 x damage x pay, here 0.8 x 0.25 x 10000 = 2000. The job isn't timed, so
  // a deadline of 0 costs nothing and the line doesn't mention one.
  EXPECT_EQ(net(), 8000);
  EXPECT_NE(line().find("@@ui_damage_fine@@: "), std::string::npos) << line();
  EXPECT_EQ(line().find("@@ui_ontime_fine_bonus@@"), std::string::npos) << line();
  // The clock stands at 5000, so a deadline of 5000 still counts as on time. The untimed row of
  // 1000 at damage 0.1 loses 80 and nets 920. Its timed twin gains 100 x 0.9 x 1.5 / 40 = 3.4
  // prestige, cut down to 3.
  const struct {
    int32_t pay;
    uint32_t flags;
    float damage;
    uint32_t deadline;
    int32_t net, prestige;
  } cases[] = {
      {1234, JOB_TIMED, 0.25f, 4990, -30, 0},  // ten minutes late
      {1234, JOB_TIMED, 0.25f, 5000, 1080, 2},  // on time: 1 / 40 x 0.75 x 1.5
      {1000, 0, 0.1f, 0, 920, 2},               // 100 x 0.9 / 40
      {1000, JOB_TIMED, 0.1f, 6000, 950, 3},
      {1000, JOB_NO_PRESTIGE, 0.1f, 0, 920, 0},
  };
  for (const auto& c : cases) {
    // Prestige is the divisor of the gain and grows with each delivery, so it goes back to 40
    // before every case to keep the expected numbers independent of their order.
    own->prestige = fields_of(economy).profile.prestige = 40;
    ASSERT_TRUE(deliver(c.pay, c.flags, c.damage, c.deadline, 1000));
    EXPECT_EQ(net(), c.net) << c.pay << " " << c.deadline;
    EXPECT_EQ(gained(), c.prestige) << c.pay << " " << c.deadline << " " << line();
  }
  // The divisor is at least 15: 100 / 15.
  own->prestige = fields_of(economy).profile.prestige = 5;
  ASSERT_TRUE(deliver(1000, 0, 0.0f, 0, 1000));
  EXPECT_EQ(gained(), 6);
  EXPECT_NE(line().find("@@ui_prestige@@: +6"), std::string::npos) << line();
  // 100000 metres count 8388 miles.
  ASSERT_TRUE(deliver(1000, 0, 0.0f, 0, 100000));
  EXPECT_EQ(fields_of(economy).profile.distance_total - miles_before, 8388);
  EXPECT_EQ(fields_of(economy).profile.own_truck()->distance_total,
            static_cast<uint32_t>(fields_of(economy).profile.distance_total));
}

// A late, damaged delivery nets a loss: the truck's income goes below zero
// and stays there, and held at the ends of its 32 bits rather than wrapping.
TEST_F(delivery_test, a_late_damaged_delivery_counts_a_loss_in_the_trucks_income) {
  set_clock(5000);
  own->prestige = fields_of(economy).profile.prestige = 40;
  owned_truck_t* t = own->truck;
  ASSERT_NE(t, nullptr);
  t->income_this_week = t->income_total = 0;
  ASSERT_TRUE(deliver(1234, JOB_TIMED, 0.25f, 4990, 1000));
  ASSERT_EQ(net(), -30);
  EXPECT_EQ(t->income_this_week, -30);
  EXPECT_EQ(t->income_total, -30);
  EXPECT_EQ(fields_of(economy).profile.income_total, -30);
  // A loss of 30 from 10 above the lowest value would go 20 below it, so the total stops at
  // INT32_MIN. The weekly counter has room and goes on from -30 to -60.
  t->income_total = INT32_MIN + 10;
  ASSERT_TRUE(deliver(1234, JOB_TIMED, 0.25f, 4990, 1000));
  EXPECT_EQ(t->income_total, INT32_MIN);
  EXPECT_EQ(t->income_this_week, -60);
}

TEST_F(delivery_test, the_radius_the_employees_upgrade_and_a_driver_without_truck) {
  set_clock(5000);
  // The radius is exclusive: 700 is refused and 699 is accepted.
  EXPECT_FALSE(deliver(1000, 0, 0.0f, 0, 1000, 700.0f));
  EXPECT_EQ(net(), 0);
  EXPECT_TRUE(deliver(1000, 0, 0.0f, 0, 1000, 699.0f));
  EXPECT_FALSE(economy->near_target(fields_of(economy).target_position));  // the target went with the delivery
  fields_of(economy).mode = CAREER_EMPLOYEE;
  // The limit of 0.3 is exclusive as well. Damage of 0.29 earns the employee an upgrade and 0.3
  // doesn't, and he gains no prestige either way.
  for (auto [damage, upgrade] : {std::pair{0.29f, true}, {0.3f, false}}) {
    fields_of(economy).upgrade_pending = false;
    ASSERT_TRUE(deliver(1000, 0, damage, 0, 1000));
    EXPECT_EQ(fields_of(economy).upgrade_pending, upgrade) << damage;
    EXPECT_EQ(gained(), 0);
  }
  // Each employee delivery asks for the next job 5 minutes on.
  EXPECT_EQ(event_times(own, EVENT_NEXT_JOB), (std::vector<uint32_t>{5005, 5005}));
  economy->remove_timed_events(own);
  // Without a truck the counters of the truck are skipped.
  own->truck = nullptr;
  fields_of(economy).mode = CAREER_OWNER;
  EXPECT_TRUE(deliver(1000, 0, 0.0f, 0, 1000));
  EXPECT_EQ(net(), 1000);
}

TEST_F(delivery_test, uncoupling_hides_the_job_card_whether_or_not_it_delivers) {
  static const entity_reg_t records[] = {class_record<board_group_t>("test.hud_window", 0),
                                         class_record<ui_view_t>("test.hud_view", 0)};
  // A class is registered once per process, so it is skipped when already known. The records are
  // static because the registry is given their addresses.
  for (const entity_reg_t& r : records)
    if (!entity_find_class(r.type_name)) entity_register(&r);
  const std::string text = "def test.hud_window {\n def test.hud_view { id:1000 }\n}\n";
  def_pool_t pool;
  esc_spawn_t spawn;
  ASSERT_TRUE(pool.read_from(text.data(), static_cast<uint32_t>(text.size()), "hud"));
  ASSERT_TRUE(esc_spawn_object(pool.object_at(0), "hud", &spawn));
  truck->hud_double.card_view = spawn.entities[0]->get_item();
  c_item_t* card_item = find_child_by_id(spawn.entities[0], 1000, false);
  auto* card = card_item ? dynamic_cast<ui_view_t*>(entity_of_item(card_item)) : nullptr;
  ASSERT_NE(card, nullptr);
  for (auto [off, delivers] : {std::pair{5000.0f, false}, {0.0f, true}}) {
    card->show(true);
    EXPECT_EQ(deliver(1000, 0, 0.0f, 0, 1000, off), delivers);
    EXPECT_FALSE(card->is_visible()) << off;
  }
  // The HUD double must let go of the card before the entities are unspawned, or it would keep a
  // pointer to a destroyed view.
  truck->hud_double.card_view = nullptr;
  esc_unspawn(&spawn);
}

// Plans, pick-ups, expiries, abandonments and deliveries in a seeded random order.
TEST_F(life_test, every_job_pointer_stays_true_through_a_random_run) {
  economy->fill_initial_jobs();
  build_dock_segment(0, 0, 0);
  build_dock_segment(2, 0, 0);
  // The seed is fixed and mt19937 gives the same sequence everywhere, so a failure comes back at
  // the same step. The name passed to expect_sound tells which step and operation broke the
  // pointers.
  std::mt19937 random(20261227);
  uint32_t time = 480;
  for (int step = 0; step < 400; ++step) {
    time += random() % 40;
    const uint32_t op = random() % 7;
    const std::string name = "step " + std::to_string(step) + " op " + std::to_string(op);
    set_clock(time);
    // Collected anew in every step, because jobs leave the offered list and the old addresses
    // can't be carried over.
    std::vector<job_t*> offers;
    for (job_t& j : fields_of(economy).offered_jobs) offers.push_back(&j);
    switch (op) {
      case 0:
        if (!offers.empty()) economy->plan_job(hired, offers[random() % offers.size()]);
        break;
      case 1:
        hired->dock = static_cast<int32_t>(random() % 3);
        economy->start_trip(hired, time);
        break;
      case 2:
        economy->handler();
        break;
      case 3:
        for (c_item_t* item : fields_of(economy).job_trailers)
          if (random() % 3 == 0) dynamic_cast<double_trailer_t*>(entity_of_item(item))->report_left_behind();
        economy->abandon_job(time);
        break;
      case 4:
        if (!fields_of(economy).job_trailers.empty()) {
          auto* t = dynamic_cast<double_trailer_t*>(entity_of_item(*fields_of(economy).job_trailers.first()));
          // The player may hitch a trailer whose job is unplanned or planned by himself. One
          // planned for another driver is passed over.
          if (t && t->job && !(t->job->flags & JOB_PLANNED && t->job->driver != own)) t->report_hitched();
        }
        break;
      case 5:
        if (own->hauled_job && own->hauled_job->trailer) {
          double_trailer_t* t = trailer_of(own->hauled_job);
          // About half of the uncouplings happen with the trailer moved onto the target, which
          // makes them deliveries. In the others it stays where it stands.
          if (random() % 2)
            std::copy(fields_of(economy).target_position, fields_of(economy).target_position + 3, t->at);
          t->report_uncoupled();
        }
        break;
      case 6:
        if (hired->hauled_job) {
          // A hired driver's arrival as the trips will end it: the job leaves the hauled list.
          job_t* j = hired->hauled_job;
          hired->hauled_job = nullptr;
          hired->dock = j->destination_dock;
          economy->remove_timed_events(hired);
          economy->remove_job_trailer(j);
          for (job_t& h : fields_of(economy).hauled_jobs)
            if (&h == j) {
              // The loop must stop right after the removal, since its iterator still refers to the
              // record just taken out.
              fields_of(economy).hauled_jobs.remove(j);
              break;
            }
        }
        break;
    }
    expect_sound(name.c_str());
    if (HasFailure()) break;
  }
  economy->remove_timed_events(hired);
  economy->remove_timed_events(own);
}

}  // namespace
