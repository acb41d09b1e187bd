// A job's life: planned by a driver, picked up (with an empty transfer first
// when the driver waits in another city), its trailer put at its dock,
// expired, abandoned, hitched by the player and delivered; and the part of
// the career's frame that runs these checks.
//
// Jobs live by value in two engine lists, so the pick-up moves a job to a
// new address: every pointer to it is made to follow, and a job that leaves
// its list leaves no pointer behind.
#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstring>
#include <vector>

#include "base/actor_calls.h"
#include "base/bridge_registry.h"
#include "base/engine_api.h"
#include "base/game_text.h"
#include "base/item_lock.h"
#include "game/economy_ctrl.h"
#include "game/game_ctrl.h"
#include "road/base_ctrl.h"
#include "road/resources/prefab_def.h"
#include "road/resources/resource_server.h"
#include "road/segments/segment.h"

namespace {

constexpr float delivery_radius2 = 490000.0f;  // 700 units
constexpr float marker_radius2 = 1e8f;         // 10000 units

// Counts 0.0027 hours per unit and cuts off the fraction: 1100 units take 178 minutes. Up to 6
// units give 0, which start_trip has to raise for empty trips.
uint32_t trip_minutes(int32_t distance) {
  return static_cast<uint32_t>(static_cast<float>(static_cast<uint32_t>(distance)) * 0.0027f * 60.0f);
}

float distance2(const float a[3], const float b[3]) {
  const float d[3] = {a[0] - b[0], a[1] - b[1], a[2] - b[2]};
  return d[0] * d[0] + d[1] * d[1] + d[2] * d[2];
}

}  // namespace

// Gathers the places whose job pointers must follow when a job moves or leaves its list: the dock
// slots, the drivers array and the profile's drivers. It is built anew for each move or drop, so
// its arrays and counts are current.
job_holders_t economy_ctrl_t::job_holders() {
  return job_holders_t{docks, dock_count, drivers, driver_count, &profile.drivers};
}

// Copies the job's plan into the driver's route fields and puts the driver on its first edge.
// Without a plan it returns false before any field is written, so the driver keeps the earlier
// route.
bool economy_ctrl_t::read_route(driver_t* driver, const job_t* job) {
  plan_view_t plan;
  if (!route_of(job, &plan)) {
    vxapi::error("Get plan error");
    return false;
  }
  driver->route_length = plan.length;
  driver->route_edge_count = plan.count;
  driver->route_edges = plan.edges;
  driver->route_metres = plan.metres;
  if (plan.from_end)
    driver->route_flags |= ROUTE_FROM_END;
  else
    driver->route_flags &= static_cast<uint8_t>(~ROUTE_FROM_END);
  driver->edge_end_distance = 0.0f;
  // A plan read from its end starts on its last edge: 5 edges give index 4. The test of the count
  // keeps an empty plan at 0, since 0 - 1 would become 65535 in 16 bits.
  const uint16_t first = plan.from_end && plan.count ? static_cast<uint16_t>(plan.count - 1) : 0;
  driver->next_route_index = driver->current_route_index = first;
  return true;
}

// ---- planning and pick-up ----

bool economy_ctrl_t::plan_job(driver_t* driver, job_t* job) {
  // For a hired driver this also arranges the pick-up: an empty transfer when an idle driver is in
  // another city, else a timed event. False means that nothing was tied, because of a null
  // argument or a job already planned.
  if (!driver || !job) return false;
  job_ready_notice = true;
  if (job->flags & JOB_PLANNED) return false;
  job->flags |= JOB_PLANNED;
  job->driver = driver;
  driver->planned_job = job;
  // The player gets no event: the trip starts in on_trailer_hitched, when the trailer is taken.
  if (driver->flags & DRIVER_PLAYER) return true;
  // A hired driver's trip is not driven in the world: no trailer waits for the player to take.
  remove_job_trailer(job);
  remove_timed_events_of_kind(driver, EVENT_MID_TRIP);
  remove_timed_events_of_kind(driver, EVENT_PICK_UP);
  job_t* hauled = driver->hauled_job;
  // Where the driver will stand once free: the end of a loaded haul, or the driver's own dock when
  // idle or only on an empty transfer, which is called off next.
  const int32_t start = hauled && !(hauled->flags & JOB_TRANSFER) ? hauled->destination_dock : driver->dock;
  if (hauled && (hauled->flags & JOB_TRANSFER)) {
    driver->hauled_job = nullptr;
    // Only a job that lives in the hauled list may be dropped from it. The driver's pointer is
    // cleared before, so the driver counts as free in the city test below.
    if (jobs.is_hauled(hauled)) {
      remove_job_trailer(hauled);
      jobs.drop(jobs.hauled(), hauled, job_holders());
    }
  }
  if (!driver->hauled_job && get_dock_city(start) != get_dock_city(job->source_dock)) {
    start_transfer(driver, start, job->source_dock, clock());
    // start_transfer put its own job in planned_job and start_trip emptied it again, so the real
    // plan is written back for the end of the transfer.
    driver->planned_job = job;
    job->driver = driver;
    return true;
  }
  // The pick-up comes 20 minutes after the current haul's deadline, or after the job is ready:
  // ready at 600 gives 620. start_trip relies on the same 20 minutes when it limits the trip.
  const uint32_t at = driver->hauled_job ? driver->hauled_job->deadline + 20 : job->ready_time + 20;
  add_timed_event(driver, at, EVENT_PICK_UP);
  return true;
}

// Turns the driver's planned job into a hauled one, after three cases that end early: a driver
// still hauling tries again 20 minutes later, one without a plan is given a job from a random
// city, and a hired one in another city is sent over empty. A time of 0 keeps the last step from
// queueing the trip's events.
void economy_ctrl_t::start_trip(driver_t* driver, uint32_t time) {
  if (!driver) return;
  if (driver->hauled_job) {
    add_timed_event(driver, time + 20, EVENT_PICK_UP);
    return;
  }
  job_t* job = driver->planned_job;
  if (!job) {
    // A city with docks: one without any has no job to give.
    const std::vector<int32_t> served = cities_with_docks();
    if (!served.empty()) assign_city_job(driver, served[randomizer.rand_u(static_cast<uint32_t>(served.size()))]);
    return;
  }
  const bool player = driver->flags & DRIVER_PLAYER;
  // A dock of -1 gives no city to compare, so no transfer is made. The transfer calls start_trip
  // again, but its source is the driver's own dock, so this branch is not entered a second time.
  if (!player && driver->dock != -1 && get_dock_city(job->source_dock) != get_dock_city(driver->dock)) {
    start_transfer(driver, driver->dock, job->source_dock, time);
    if (driver->hauled_job && (driver->hauled_job->flags & JOB_TRANSFER)) {
      driver->planned_job = job;
      job->driver = driver;
      // A started transfer has its arrival already unless it was started without events.
      if (time == 0) add_timed_event(driver, driver->trip_start + driver->trip_duration, EVENT_ARRIVAL);
    }
    return;
  }
  // Flags, driver and both of the driver's pointers are set before the move, so the job takes its
  // new state along and hauled_job is among the pointers made to follow.
  job->flags = (job->flags & ~JOB_PLANNED) | JOB_PICKED_UP;
  if (!player) remove_job_trailer(job);
  job->driver = driver;
  driver->planned_job = nullptr;
  driver->hauled_job = job;
  job = jobs.move_to_hauled(job, job_holders());
  driver->trip_start = time;
  driver->trip_duration = 1;
  driver->route_progress = 0.0f;
  if (read_route(driver, job)) driver->trip_duration = trip_minutes(job->distance);
  // An empty trip over a route of no length would arrive as it starts, and
  // a driver finding no job there would set out on the next one in the same
  // minute, for ever: it takes a minute.
  if ((job->flags & JOB_TRANSFER) && driver->trip_duration == 0) driver->trip_duration = 1;
  // The deadline counts the route in whole hours and the pick-up comes 20
  // minutes after the job is ready, so at the route's pace a driver who set
  // out on time would miss it on many lengths (1100 m is one). One who set
  // out on time keeps it; a later start stays late by as much.
  if (!player && !(job->flags & JOB_TRANSFER) && job->deadline > job->ready_time + 20)
    driver->trip_duration = std::min(driver->trip_duration, job->deadline - (job->ready_time + 20));
  if (!(job->flags & JOB_TRANSFER) && job->source_dock >= 0 && job->source_dock < dock_count && docks &&
      job->row < dock_rows) {
    loading_dock_t& dock = docks[job->source_dock];
    bool held = false;
    // The slots are compared with the new address, as the docks are among the holders updated by
    // the move. Going downwards, a removal that closes the gap cannot shift an unchecked slot past
    // the loop.
    for (int32_t slot = 2; slot >= 0; --slot)
      if (dock.job_slots[job->row][slot] == job) dock_remove_job_slot(dock, job->row, slot), held = true;
    if (held) top_up_dock_row(job->source_dock, job->row);
  }
  // The events come at 70 percent and at the end: a trip of 178 minutes has them 124 and 178
  // minutes after its start.
  if (time != 0 && !player) {
    add_timed_event(driver, driver->trip_start + driver->trip_duration * 70 / 100, EVENT_MID_TRIP);
    add_timed_event(driver, driver->trip_start + driver->trip_duration, EVENT_ARRIVAL);
  }
}

bool economy_ctrl_t::plan_job_in_city(driver_t* driver, uint32_t) {
  if (!driver || !driver->hauled_job) return false;
  return plan_job_after(driver, driver->hauled_job->destination_dock, driver->hauled_job->deadline);
}

// Plans the free offer in the dock's city that is ready soonest after the given minute. True means
// that the driver has a plan, also when it was there before the call. No pick-up event is queued
// here.
bool economy_ctrl_t::plan_job_after(driver_t* driver, int32_t at_dock, uint32_t after) {
  if (!driver) return false;
  if (driver->planned_job) return true;
  const int32_t city = get_dock_city(at_dock);
  if (city < 0 || city >= city_count || !city_docks) return false;
  job_t* best = nullptr;
  const index_list_t& list = city_docks[city];
  for (uint32_t k = 0; k < list.count; ++k) {
    const int32_t dock = static_cast<int32_t>(list.items[k]);
    if (dock < 0 || dock >= dock_count) continue;
    const loading_dock_t& d = docks[dock];
    for (int32_t row = 0; row < d.row_count && row < dock_rows; ++row)
      for (job_t* j : d.job_slots[row]) {
        // The ready time must be strictly later: with after at 600, an offer ready at 600 is
        // passed over and one ready at 601 will do.
        if (!j || j->driver || j->ready_time <= after) continue;
        if (mode != CAREER_EMPLOYEE && driver->prestige < j->minimum_prestige) continue;
        if (!best || j->ready_time < best->ready_time) best = j;
      }
  }
  if (!best) return false;
  if (best->flags & JOB_PLANNED) vxapi::error("Job already planned !!!!!");
  best->flags |= JOB_PLANNED;
  best->driver = driver;
  driver->planned_job = best;
  remove_job_trailer(best);
  return true;
}

// Makes an empty trip between two docks as a job without cargo and starts it at once. It takes
// over planned_job, so a caller with a plan of its own must write that back, as plan_job and
// start_trip do.
void economy_ctrl_t::start_transfer(driver_t* driver, int32_t from, int32_t to, uint32_t time) {
  if (!driver) return;
  job_t* job = jobs.new_offer();
  job->source_dock = from;
  job->destination_dock = to;
  plan_view_t plan;
  if (from == to) {
    job->distance = 0;  // already there: an empty trip of no length
  } else if (get_plan(job, &plan)) {
    job->distance = static_cast<int32_t>(std::min<uint32_t>(plan.length, INT32_MAX));
  } else {
    vxapi::error("Unknown job route!");
    job->distance = 1000;
  }
  job->cargo = job_no_cargo;
  job->row = 0;
  job->ready_time = time;
  // Whole hours plus 62 minutes: 1100 units are 2.97 hours, cut to 2, so the deadline comes 182
  // minutes after the start, against a trip of 178. The 62 covers the almost 60 minutes that the
  // cut can take away.
  job->deadline = time + 60 * static_cast<uint32_t>(static_cast<float>(job->distance) * 0.0027f) + 62;
  job->flags |= JOB_PLANNED | JOB_TRANSFER;
  job->driver = driver;
  driver->planned_job = job;
  start_trip(driver, time);
}

// Starts at the city last entered in live_cities and goes round the others with docks until one
// has a job that is ready late enough. Without a last city it asks again 40 minutes later.
void economy_ctrl_t::assign_employee_job(driver_t* driver, uint32_t time) {
  if (!driver || city_count <= 0 || !city_docks) return;
  int32_t start = -1;
  uint32_t sleep = 0;
  bool any_city = false;
  with_base([&](base_ctrl_t& ctrl) {
    if (const int32_t* last = ctrl.live_cities.last()) {
      any_city = true;
      if (*last >= 0 && *last < ctrl.map.item_array.count())
        start = static_cast<int32_t>(item_param(ctrl.map.item_array[*last], 4));
    }
    if (auto* game = dynamic_cast<game_ctrl_t*>(&ctrl)) sleep = static_cast<uint32_t>(std::max(game->get_sleep_minutes(), 0));
  });
  if (!any_city) {
    hud_message("@@ui_go_to_closest_city@@");
    add_timed_event(driver, time + 40, EVENT_NEXT_JOB);
    return;
  }
  const int32_t n = city_count;
  auto with_docks = [&](int32_t from) {
    for (int32_t k = 0; k < n; ++k) {
      // Brings a start that is negative or past the end back into range: with 5 cities, starting
      // at 5 tries 0, 1, 2, 3 and 4.
      const int32_t c = ((from % n) + n + k) % n;
      if (city_docks[c].count) return c;
    }
    return -1;
  };
  int32_t city = with_docks(start < 0 ? 0 : start);
  if (city < 0) {
    vxapi::error("Unable to find city dock for employee!");
    return;
  }
  const int32_t first = city;
  // with_docks wraps round, so coming back to first means that each city with docks has had its
  // turn, also when there is only one.
  for (;;) {
    const index_list_t& list = city_docks[city];
    for (uint32_t k = 0; k < list.count && !driver->planned_job; ++k)
      plan_job_after(driver, static_cast<int32_t>(list.items[k]), sleep + time + 40);
    if (driver->planned_job) break;
    vxapi::message("Cannot assign any job for employee, trying other cities....");
    city = with_docks(city + 1);
    if (city < 0) {
      vxapi::error("Unable to find city dock for employee!");
      return;
    }
    if (city == first) break;
  }
  if (job_t* job = driver->planned_job) {
    // Takes back the half that job_pay adds for overweight: 1500 becomes 1000. The flag goes with
    // it, so a later call for the same job cuts nothing more.
    if (job->flags & JOB_OVERWEIGHT) {
      job->flags &= ~JOB_OVERWEIGHT;
      job->pay = static_cast<int32_t>(static_cast<float>(job->pay) * 0.6666667f);
    }
    hud_message("@@ui_new_job_for_you@@");
    with_job_card([&](c_item_t* view, hud_job_card_calls_t&) { fill_job_card(view, job, false, true); });
  } else {
    hud_message("@@ui_unable_find_job@@");
    vxapi::error("Unable to find job for employee!");
  }
}

// ---- the checks of each frame ----

void economy_ctrl_t::check_planned_job(uint32_t time) {
  driver_t* own = profile.own_driver();
  job_t* job = own ? own->planned_job : nullptr;
  if (!job) return;
  if (job_ready_notice && time >= job->ready_time) {
    hud_message("@@ui_job_is_ready@@");
    job_ready_notice = false;
  }
  // A plan expires in the very minute of the deadline, while expire_offers removes the job only in
  // a later minute.
  if (time < job->deadline) return;
  remove_job_trailer(job);
  if (mode == CAREER_EMPLOYEE) {
    hud_message("@@ui_planned_job_exp_warn@@");
    with_job_card([](c_item_t* view, hud_job_card_calls_t&) { hide_job_card(view); });
    // Asked for even without a HUD: an employee is never left without a next job.
    add_timed_event(own, time + 2, EVENT_NEXT_JOB);
  } else {
    hud_message("@@ui_planned_job_exp@@");
  }
  unplan_job(own);
}

// Works in two passes, because the removals change job_trailers, which must not happen while it is
// walked. The first pass refreshes the windows of trailers still at their start and collects the
// others; the second takes those away and, for the player's job, charges its full pay.
void economy_ctrl_t::abandon_job(uint32_t time) {
  std::vector<c_item_t*> left;
  for (c_item_t* item : job_trailers) {
    with_calls<trailer_calls_t>(item, [&](trailer_calls_t& t) {
      if (t.has_left_start()) {
        left.push_back(item);
      } else if (job_t* job = t.get_job()) {
        update_job_status(t.card_view(), job, time, true);
      }
    });
  }
  for (c_item_t* item : left) {
    job_t* job = nullptr;
    with_calls<trailer_calls_t>(item, [&](trailer_calls_t& t) { job = t.get_job(); });
    // The job must point back at this item. If it has another trailer, the item is treated as
    // having no job, so the job's real trailer stays.
    if (job && job->trailer != item) job = nullptr;
    if (job && job->driver && (job->driver->flags & DRIVER_PLAYER)) {
      if (mode == CAREER_EMPLOYEE) add_timed_event(job->driver, clock() + 20, EVENT_NEXT_JOB);
      char fine[96], text[256];
      format_money_colored(-job->pay, fine, sizeof fine, 0xFFFFFFFFu);
      std::snprintf(text, sizeof text, "@@ui_job_abandoned@@. @@ui_fine@@ : %s", fine);
      hud_message(text);
      add_money(job->pay == INT32_MIN ? INT32_MAX : -job->pay, nullptr);
      const bool hauled = jobs.is_hauled(job);
      // The trailer, then the driver's hold on the job, then the job itself.
      remove_job_trailer(job);
      if (job->driver->hauled_job == job) job->driver->hauled_job = nullptr;
      if (hauled) jobs.drop(jobs.hauled(), job, job_holders());
      target_on = false;
      target_position[0] = target_position[1] = target_position[2] = 0.0f;
      release_target_marker();
    } else if (job) {
      remove_job_trailer(job);
    } else {
      job_trailers.remove_ptr(item);
      eblock_t* block = nullptr;
      if (citem_acquire(item)) {
        if (entity_t* e = entity_of_item(item)) block = e->get_block();
        citem_release(item);
      }
      if (block && block->process()) block->process()->destroy_eblock(block);
    }
  }
}

// Looks at up to 10 offers in a call and continues from the cursor in the next, so a long list is
// spread over several calls. Expired offers make room for new ones, and ready ones at a shown dock
// get their trailer.
void economy_ctrl_t::expire_offers(uint32_t time) {
  vdatalist_t<job_t>& offered_jobs = jobs.offered();
  if (offered_jobs.count() < 2) {
    jobs.set_expiry_cursor(nullptr);
    return;
  }
  job_t* job = jobs.expiry_cursor() ? jobs.expiry_cursor() : offered_jobs.first();
  for (int n = 0; n < 10 && job; ++n) {
    job_t* next = offered_jobs.next(job);
    if (!next) next = offered_jobs.first();
    const int32_t d = job->source_dock;
    // Only the job in the first slot of its row can expire; the others are kept until they stand
    // there.
    const bool leads = !(job->flags & JOB_TRANSFER) && d >= 0 && d < dock_count && docks && job->row < dock_rows &&
                       docks[d].job_slots[job->row][0] == job;
    if (time > job->deadline && leads) {
      const int32_t row = job->row;
      if (job->driver && job->driver->planned_job == job) unplan_job(job->driver);
      dock_remove_job_slot(docks[d], row, 0);
      // The saved cursor may be the very job about to be dropped; a new one is stored after the
      // loop.
      jobs.set_expiry_cursor(nullptr);
      remove_job_trailer(job);
      jobs.drop(jobs.offered(), job, job_holders());
      top_up_dock_row(d, row);
      // Here the dropped job was the only one in the list and next still points at it, so the list
      // is asked again after the row was filled up.
      if (next == job) next = offered_jobs.first();
    } else if (time > job->ready_time && (job->flags & JOB_SHOWN) && !job->trailer &&
               (!(job->flags & JOB_PLANNED) || (job->driver && (job->driver->flags & DRIVER_PLAYER)))) {
      place_job_trailer(job);
    }
    job = next;
  }
  jobs.set_expiry_cursor(job);
}

// The dock's edge leads to a segment and its prefab, and the job's row picks one of the prefab's
// spawn points. If a link is missing the job stays without a trailer, and expire_offers can try
// again.
void economy_ctrl_t::place_job_trailer(job_t* job) {
  if (!job || job->trailer || job->source_dock < 0 || job->source_dock >= dock_count || !docks) return;
  float position[3];
  orvex::quat_t orientation;
  bool found = false;
  with_base([&](base_ctrl_t& ctrl) {
    const int32_t e = docks[job->source_dock].edge;
    if (e < 0 || e >= ctrl.map.edge_array.count()) return;
    const edge_t& edge = ctrl.map.edge_array[e];
    if (edge.segment < 0 || edge.segment >= ctrl.segment_count || !ctrl.segments) return;
    const prefab_def_t* prefab = ctrl.get_edge_prefab(&edge);
    if (!prefab) return;
    int32_t rank = 0;
    for (int32_t p = 0; p < prefab->point_count && !found; ++p) {
      const prefab_point_t& point = prefab->points[p];
      if (point.type != PREFAB_POINT_SPAWN) continue;
      // rank counts spawn points only: for row 1 the first compares 0 and is passed, the second
      // compares 1 and is taken.
      if (rank++ != job->row) continue;
      const float* m = ctrl.segments[edge.segment].prefab_matrix;
      _mult_point_matrix_fast(position, point.position, m);
      orvex::quat_t turn;
      turn.set_matrix(m);
      orientation = turn * point.orientation;
      found = true;
    }
  });
  if (found) spawn_job_trailer(job, position, orientation);
}

// ---- hitching and delivery ----

void economy_ctrl_t::on_trailer_hitched(job_t* job) {
  if (!job) return;
  if (driver_t* own = profile.own_driver()) {
    // This job was let go away from the target, where on_trailer_unhitched cleared hauled_job; it
    // is taken up again without a new trip start.
    if (job->flags & JOB_PICKED_UP) {
      own->hauled_job = job;
      if (!own->route_edges) read_route(own, job);
    } else {
      // Taken from whoever had planned it.
      if (job->driver && job->driver != own && job->driver->planned_job == job) unplan_job(job->driver);
      if (own->planned_job && own->planned_job != job) unplan_job(own);
      own->planned_job = job;
      job->driver = own;
      start_trip(own, 0);
      // start_trip moved the job to the hauled list, so the old pointer must not be used any more.
      job = own->hauled_job;
    }
    if (job && job->destination_dock >= 0 && job->destination_dock < dock_count && docks) {
      target_on = true;
      std::memcpy(target_position, docks[job->destination_dock].position, sizeof target_position);
    }
  }
  if (job) with_job_card([&](c_item_t* view, hud_job_card_calls_t&) { fill_job_card(view, job, false, false); });
  redraw_map();
}

// Letting go within 700 units of the target delivers the job. Elsewhere only the player's hold on
// it ends: the job stays in the hauled list with its trailer, to be hitched again or given up
// through abandon_job.
void economy_ctrl_t::on_trailer_unhitched(job_t* job, const float position[3]) {
  if (!job) return;
  driver_t* own = profile.own_driver();
  if (own && (job->flags & JOB_PICKED_UP)) {
    if (!target_on || distance2(position, target_position) >= delivery_radius2)
      own->hauled_job = nullptr;
    else
      deliver(job, own);
  }
  with_job_card([](c_item_t* view, hud_job_card_calls_t&) { hide_job_card(view); });
}

bool economy_ctrl_t::near_target(const float position[3]) const {
  return target_on && distance2(position, target_position) < delivery_radius2;
}

// Settles pay, fines, prestige and the message while the job still exists, then clears the
// pointers to it and drops it. The job must be in the hauled list, and the caller's pointer is
// dead when this returns.
void economy_ctrl_t::deliver(job_t* job, driver_t* player) {
  remove_job_trailer(job);
  // The formulas read the player's hauled job: it is this one.
  player->hauled_job = job;
  int32_t damage_fine = 0, late_fine = 0;
  const int32_t income = get_delivery_income(player, job->damage, &damage_fine, &late_fine, 0);
  const int32_t gained = (job->flags & JOB_NO_PRESTIGE) ? 0 : get_delivery_prestige(player, job->damage);
  // Worked out in 64 bits and then clamped. A late timed job of 10000 with damage 0.1 loses 500
  // and 9000, which leaves 500.
  const int64_t net64 = static_cast<int64_t>(income) - damage_fine - late_fine;
  const int32_t net = static_cast<int32_t>(std::clamp<int64_t>(net64, INT32_MIN, INT32_MAX));
  record_delivery(job->driver ? job->driver->truck : nullptr, *job, net);
  add_money(net, nullptr);
  add_prestige(gained, nullptr);
  char money[96], damage[96] = "", late[96] = "", prestige[16] = "", text[2048];
  format_money(income, money, sizeof money);
  if (damage_fine) format_money_colored(-damage_fine, damage, sizeof damage, 0xFFFFFFFFu);
  if (late_fine) format_money_colored(-late_fine, late, sizeof late, 0xFFFFFFFFu);
  if (gained) std::snprintf(prestige, sizeof prestige, "%c%d", gained > 0 ? '+' : '-', gained > 0 ? gained : -gained);
  std::snprintf(text, sizeof text, "@@ui_delivery_income@@ %s %s%s %s%s <color value=FFF00FFF>%s%s", money,
                damage_fine ? "@@ui_damage_fine@@: " : "", damage, late_fine ? "@@ui_ontime_fine_bonus@@: " : "",
                late, gained ? "@@ui_prestige@@: " : "", prestige);
  hud_message(text);
  update_headquarters_level();
  if (mode == CAREER_EMPLOYEE) {
    if (job->damage < 0.3f && late_fine == 0) upgrade_pending = true;
    if (job->driver) add_timed_event(job->driver, clock() + 5, EVENT_NEXT_JOB);
  }
  // Both holds are cleared before the drop, as job->driver may be someone other than the player
  // who brought the load.
  if (job->driver && job->driver->hauled_job == job) job->driver->hauled_job = nullptr;
  if (player->hauled_job == job) player->hauled_job = nullptr;
  remove_job_trailer(job);
  jobs.drop(jobs.hauled(), job, job_holders());
  release_target_marker();
  target_on = false;
  target_position[0] = target_position[1] = target_position[2] = 0.0f;
  redraw_map();
}

void economy_ctrl_t::redraw_map() const {
  with_base([](base_ctrl_t& ctrl) {
    if (auto* game = dynamic_cast<game_ctrl_t*>(&ctrl)) game->reset_map_position();
  });
}

void economy_ctrl_t::release_target_marker() {
  if (!target_marker) return;
  with_base([&](base_ctrl_t& ctrl) {
    if (ctrl.resource_server) ctrl.resource_server->release_target(target_marker);
  });
  target_marker = nullptr;
}

// Calls fn only when there is a HUD with a job card and a view. Work that must happen in any case
// belongs outside fn, like the event queued in check_planned_job.
void economy_ctrl_t::with_job_card(fn_ref<void(c_item_t*, hud_job_card_calls_t&)> fn) const {
  with_hud([&](car_hud_calls_t& hud) {
    if (auto* card = dynamic_cast<hud_job_card_calls_t*>(&hud))
      if (c_item_t* view = card->job_card_view()) fn(view, *card);
  });
}

// ---- the frame ----

void economy_ctrl_t::show_target_and_card(uint32_t time) {
  // The target marker stands on the map while the viewer is near it.
  with_base([&](base_ctrl_t& ctrl) {
    if (!ctrl.resource_server) return;
    float viewer[3];
    ctrl.get_viewer_position(viewer);
    // The marker is spawned once when the viewer comes within 10000 units, and released when the
    // viewer leaves or the target is switched off.
    const bool near = target_on && distance2(viewer, target_position) < marker_radius2;
    if (near && !target_marker) target_marker = ctrl.resource_server->spawn_target(7, target_position);
    if (!near && target_marker) {
      ctrl.resource_server->release_target(target_marker);
      target_marker = nullptr;
    }
  });
  const owned_truck_t* truck = profile.own_truck();
  const driver_t* own = truck ? truck->driver : nullptr;
  const job_t* job = own ? own->hauled_job : nullptr;
  if (!job && own && mode == CAREER_EMPLOYEE) job = own->planned_job;
  // One captured reference: the call's function object then fits in place
  // and a frame allocates nothing for it.
  struct card_args_t {
    economy_ctrl_t* self;
    const job_t* job;
    uint32_t time;
  } const args{this, job, time};
  with_job_card([&args](c_item_t* view, hud_job_card_calls_t& card) {
    if (args.job) args.self->update_job_status(view, args.job, args.time, false);
    card.set_job_card_flag(args.job != nullptr);
  });
}
