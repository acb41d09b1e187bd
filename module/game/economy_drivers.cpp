// The other drivers' trips in game time: the timed events that move them, a
// driver's place along his route and his truck on the road near the player,
// the arrival with a hired driver's pay, the restart at the headquarters
// city and the player taking over a hired driver's truck at a dock.
#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstring>
#include <string>

#include "base/actor_calls.h"
#include "base/bridge_registry.h"
#include "base/engine_api.h"
#include "base/game_text.h"
#include "game/economy_ctrl.h"
#include "game/game_ctrl.h"
#include "road/base_ctrl.h"
#include "road/map/map_records.h"
#include "road/resources/def_loading.h"
#include "road/resources/resource_server.h"
#include "vx/containers.h"

namespace {

// Keeps the drivers' trips going along two paths. run_timed_events takes due events off the list
// and plans, starts or delivers a trip, and a delivery queues the next pick-up, so the chain
// carries itself on. advance_driver_trip turns the clock into a place along the route for one
// driver per call, and update_driver_truck walks his route to that place and asks traffic for a
// truck when the player is near. restart_driver_at_hq and swap_with_driver break a chain and begin
// it anew from a chosen dock, using a placeholder job as the trip just ended.
constexpr float near_player2 = 1e10f;  // 1000 m

// Left squared to spare the root; near_player2 is squared to match. Its 1e10 is 100000 units, so
// 100 units make a metre.
float distance2(const float a[3], const float b[3]) {
  const float d[3] = {a[0] - b[0], a[1] - b[1], a[2] - b[2]};
  return d[0] * d[0] + d[1] * d[1] + d[2] * d[2];
}

int32_t clamp_net(int64_t v) { return static_cast<int32_t>(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX)); }

}  // namespace

// ---- timed events ----

void economy_ctrl_t::run_timed_events(uint32_t time) {
  // The first event is read afresh on each pass because handlers change the list. An event they
  // add that is already due runs in this same call, so a clock that jumped ahead is caught up. The
  // loop stops at the first event not yet due, which needs the earliest to stand first.
  for (timed_event_t* e = events.first(); e && e->time <= time; e = events.first()) {
    const timed_event_t due = *e;
    // Out of the list before it runs: the handlers add and remove events of their own.
    events.remove(e);
    // Handlers get the time the event was due, not the current time, so trips keep their own dates
    // when events run late.
    switch (due.kind) {
      case EVENT_MID_TRIP:
        // Plans the next job while the present one is still on the road. If nothing is found,
        // planned_job stays empty and deliver_job tries again on arrival.
        if (plan_job_in_city(due.driver, due.time) && due.driver->planned_job)
          add_timed_event(due.driver, due.driver->planned_job->ready_time + 20, EVENT_PICK_UP);
        break;
      case EVENT_PICK_UP:
        start_trip(due.driver, due.time);
        break;
      case EVENT_ARRIVAL:
        deliver_job(due.driver, due.time);
        break;
      case EVENT_NEXT_JOB:
        assign_employee_job(due.driver, due.time);
        break;
      default:
        break;
    }
  }
}

// Serves one driver per call and moves the cursor on, so with 50 drivers each is brought up to
// date every 50 calls.
void economy_ctrl_t::advance_driver_trip(uint32_t time) {
  if (driver_count <= 0 || !drivers) return;
  if (driver_cursor >= static_cast<uint32_t>(driver_count)) driver_cursor = 0;
  driver_t* d = &drivers[driver_cursor];
  driver_cursor = (driver_cursor + 1) % static_cast<uint32_t>(driver_count);
  if ((d->flags & (DRIVER_PLAYER | DRIVER_FROZEN)) || !d->hauled_job) return;
  // A trip of no length would never end: it takes at least a minute.
  const uint32_t duration = std::max<uint32_t>(d->trip_duration, 1);
  // A trip begun at 600 that takes 120 stands at 0.25 at time 630. Before the start the unsigned
  // difference wraps round, so the next line takes 0 instead of this value.
  const float progress = static_cast<float>(time - d->trip_start) / static_cast<float>(duration);
  d->route_progress = time < d->trip_start ? 0.0f : std::clamp(progress, 0.0f, 1.0f);
  update_driver_truck(d);
}

// ---- a driver's truck on the road ----

void economy_ctrl_t::update_driver_truck(driver_t* d) {
  if (!d || !d->route_edges || !d->route_metres || d->route_edge_count == 0) return;
  const uint16_t count = d->route_edge_count;
  // The index equals the count once the last entry has been reached; nothing is left to walk or to
  // spawn on.
  if (d->next_route_index >= count) return;
  const float length = static_cast<float>(d->route_length);
  const float target = length * std::clamp(d->route_progress, 0.0f, 1.0f);
  const bool from_end = d->route_flags & ROUTE_FROM_END;
  // Each step reaches the far end of the next entry; past either end the next index is the count.
  while (d->edge_end_distance < target && d->next_route_index < count) {
    const uint16_t k = d->next_route_index;
    d->current_route_index = k;
    if (from_end) {
      // route_metres holds the distance from the stored start to the end of each entry. With {100,
      // 250, 400} and a length of 400, reading backwards ends entry 2 at 400 - 250 = 150, entry 1
      // at 300 and entry 0 at 400.
      d->edge_end_distance = k == 0 ? length : length - static_cast<float>(d->route_metres[k - 1]);
      d->next_route_index = k == 0 ? count : static_cast<uint16_t>(k - 1);
    } else {
      d->edge_end_distance = static_cast<float>(d->route_metres[k]);
      d->next_route_index = static_cast<uint16_t>(k + 1);
    }
  }
  bridge_registry_t* registry = registry_of(this);
  if (!registry) return;
  float at[3] = {0, 0, 0}, player[3] = {0, 0, 0};
  bool have_edge = false, have_player = false;
  with_base([&](base_ctrl_t& ctrl) {
    if (auto* game = dynamic_cast<game_ctrl_t*>(&ctrl)) {
      game->get_edge_start_pos(d->route_edges[d->current_route_index], at);
      have_edge = true;
    }
  });
  with_calls<vehicle_calls_t>(registry->avatar, [&](vehicle_calls_t& v) {
    v.get_position(player);
    have_player = true;
  });
  // Written as a negated "less than" so that a distance that is not a number also returns.
  if (!have_edge || !have_player || !(distance2(at, player) < near_player2)) return;
  const job_t* job = d->hauled_job;
  if (!job) return;
  // Stays null for a transfer, which hauls nothing, and for a cargo index outside the table.
  truck_model_calls_t* trailer = nullptr;
  if (!(job->flags & JOB_TRANSFER) && job->cargo < cargo_count && cargos)
    trailer = cargos[job->cargo].trailers[(job->flags & JOB_SECOND_TRAILER) ? 1 : 0];
  char make[32] = "";
  char parts[owned_truck_parts][32] = {};
  uint32_t colour = 0;
  if (d->truck) {
    std::memcpy(make, d->truck->make, sizeof make);
    std::memcpy(parts, d->truck->parts, sizeof parts);
    colour = d->truck->colour;
  } else {
    // A driver without a truck of his own gets a random make, parts and colour.
    pick_random_truck(d, make, parts, &colour);
  }
  bool spawned = false;
  with_calls<driver_truck_spawn_calls_t>(registry->traffic, [&](driver_truck_spawn_calls_t& t) {
    spawned = t.spawn_ai_truck(d, trailer, make, parts, colour, d->route_edges, count, from_end,
                               d->next_route_index);
  });
  if (spawned) with_hud([&](car_hud_calls_t& hud) { hud.cb_driver_chatter(d); });
}

// ---- arrival ----

void economy_ctrl_t::plan_next_or_transfer(driver_t* d, const job_t* from, uint32_t time) {
  // A planned job needs its pick-up queued here, 20 after it is ready, so 600 gives 620.
  // create_transfer_job queues its own.
  if (plan_job_in_city(d, time) && d->planned_job)
    add_timed_event(d, d->planned_job->ready_time + 20, EVENT_PICK_UP);
  else
    create_transfer_job(d, from, time);
}

// Ends the trip: first the pay, then the next plan, then the job itself is dropped. The job must
// live until the plan is made, since a transfer starts from its destination.
void economy_ctrl_t::deliver_job(driver_t* d, uint32_t time) {
  if (!d || !d->hauled_job) return;
  job_t* job = d->hauled_job;
  d->dock = job->destination_dock;
  remove_job_trailer(job);
  if ((d->flags & DRIVER_HIRED) && !(job->flags & JOB_TRANSFER)) {
    // Without recorded damage a figure is drawn that shrinks as prestige grows: at most 50 * 0.002
    // = 0.1 for prestige 50, and none for 100.
    const float damage = job->damage > 0.0f ? job->damage : v_rand() * static_cast<float>(100 - d->prestige) * 0.002f;
    int32_t damage_fine = 0, late_fine = 0;
    const int32_t income = get_delivery_income(d, damage, &damage_fine, &late_fine, time);
    // Widened to 64 bits before the subtraction, so that large fines are clamped instead of
    // wrapping.
    const int32_t net = clamp_net(static_cast<int64_t>(income) - damage_fine - late_fine);
    // Without a truck there is no record and no message, but the money below is still booked.
    if (owned_truck_t* truck = d->truck) {
      record_delivery(truck, *job, net);
      if (!(d->flags & DRIVER_PLAYER)) {
        char name[64] = "", cargo_name[64] = "Unknown Cargo", city[64] = "";
        get_driver_name(d->name, name, sizeof name, nullptr, 0);
        if (job->cargo < cargo_count && cargos) {
          const std::string path = std::string("/defs/cargos/") + cargos[job->cargo].name + ".def";
          def_file_t file(path.c_str(), "cargo");
          if (file.object() && file.value("name")[0]) std::snprintf(cargo_name, sizeof cargo_name, "%s", file.value("name"));
        }
        const int32_t c = get_dock_city(job->destination_dock);
        with_base([&](base_ctrl_t& ctrl) {
          const resource_server_t* server = ctrl.resource_server;
          if (server && c >= 0 && c < server->counts[RS_CITIES] && server->cities)
            std::snprintf(city, sizeof city, "%s", server->cities[c].name);
        });
        char money[96], fine[96] = "", late[96] = "", text[2048];
        format_money(income, money, sizeof money);
        // A fine of zero leaves its text empty, and its label is left out below as well.
        if (damage_fine) format_money_colored(-damage_fine, fine, sizeof fine, 0xFFFFFFFFu);
        if (late_fine) format_money_colored(-late_fine, late, sizeof late, 0xFFFFFFFFu);
        std::snprintf(text, sizeof text, "%s @@ui_delivered@@ %s @@ui_to@@ %s. (%s%s%s%s%s)", name, cargo_name, city,
                      money, damage_fine ? " @@ui_damage_fine@@: " : "", fine,
                      late_fine ? " @@ui_ontime_fine_bonus@@: " : "", late);
        hud_message(text);
      }
    }
    add_money(net, nullptr);
  }
  // Skipped when the mid-trip event already planned a job, whose pick-up was queued at that time.
  if (!d->planned_job) plan_next_or_transfer(d, job, time);
  // Cleared before the drop, so the driver does not point at a job that is gone.
  d->hauled_job = nullptr;
  remove_job_trailer(job);
  jobs.drop(jobs.hauled(), job, job_holders());
}

// ---- restarts ----

namespace {

// The first dock of the city, or of the next city with docks; -1 without any.
int32_t first_dock_from(const index_list_t* city_docks, int32_t city_count, int32_t city) {
  if (!city_docks || city_count <= 0) return -1;
  if (city < 0 || city >= city_count) city = 0;
  // Goes once round from the given city: with 5 cities and city 3 it tries 3, 4, 0, 1, 2.
  for (int32_t k = 0; k < city_count; ++k) {
    const index_list_t& list = city_docks[(city + k) % city_count];
    if (list.count) return static_cast<int32_t>(list.items[0]);
  }
  return -1;
}

}  // namespace

// Drops what the driver had planned, hauled and queued, then plans afresh from the headquarters.
// With no dock on the map he is left without a job or an event.
void economy_ctrl_t::restart_driver_at_hq(driver_t* d) {
  if (!d) return;
  const uint32_t time = clock();
  unplan_job(d);
  if (job_t* job = d->hauled_job) {
    d->hauled_job = nullptr;
    remove_job_trailer(job);
    jobs.drop(jobs.hauled(), job, job_holders());
  }
  // Must come before the planning below, which queues the new pick-up; done later it would remove
  // that one too.
  remove_timed_events(d);
  const int32_t dock = first_dock_from(city_docks, city_count, profile.headquarters_city);
  if (dock < 0) {
    vxapi::error("No loading dock for driver %s to start from: he waits.", d->name);
    return;
  }
  // Stands for a trip that has just ended at the starting dock. It lives on the stack, so
  // hauled_job may point to it during the planning and must be cleared before this method returns.
  job_t placeholder;
  placeholder.destination_dock = dock;
  placeholder.deadline = time;
  d->hauled_job = &placeholder;
  plan_next_or_transfer(d, &placeholder, time);
  d->hauled_job = nullptr;
  if (d->planned_job) d->dock = d->planned_job->source_dock;
}

// The player, standing at a loading dock, gets the driver's truck, route and jobs out on the road.
// The driver gets the look of the player's truck and begins again from that dock.
void economy_ctrl_t::swap_with_driver(driver_t* d) {
  if (!d || !d->truck) return;
  driver_t* own = profile.own_driver();
  owned_truck_t* own_truck = own ? own->truck : nullptr;
  bridge_registry_t* registry = registry_of(this);
  if (!own || !own_truck || !registry) return;
  game_ctrl_t* game = nullptr;
  const edge_t* edge = nullptr;
  int32_t dock = -1;
  with_base([&](base_ctrl_t& ctrl) {
    game = dynamic_cast<game_ctrl_t*>(&ctrl);
    with_player_truck([&](car_actor_calls_t& car) { edge = car.current_edge(); });
    if (edge && ctrl.is_loading_dock(edge)) dock = edge->prefab.dock_number;
  });
  // The last check before anything changes: a player who is not at a known dock keeps everything
  // as it was.
  if (!game || !edge || dock < 0 || dock >= dock_count) return;
  with_base([&](base_ctrl_t&) {
    with_calls<entity_t>(registry->avatar, [&](entity_t& e) {
      auto* car = dynamic_cast<car_actor_calls_t*>(&e);
      if (!car) return;
      if (job_t* job = own->hauled_job) {
        car->unhitch_trailer();
        remove_job_trailer(job);
        // Giving up a job costs its whole pay: one worth 5000 takes 5000 from the account.
        add_money(-job->pay, nullptr);
        char fine[96], text[160];
        format_money_colored(-job->pay, fine, sizeof fine, 0xFFFFFFFFu);
        std::snprintf(text, sizeof text, "@@ui_job_abandoned@@. @@ui_fine@@ : %s", fine);
        // At most 127 characters shown.
        text[127] = '\0';
        if (car_hud_calls_t* hud = car->hud()) hud->add_message(text, true);
        own->hauled_job = nullptr;
        remove_job_trailer(job);
        jobs.drop(jobs.hauled(), job, job_holders());
        release_target_marker();
        target_on = false;
        target_position[0] = target_position[1] = target_position[2] = 0.0f;
      }
      unplan_job(own);
      int32_t e0 = d->route_edges && d->current_route_index < d->route_edge_count
                       ? d->route_edges[d->current_route_index]
                       : -1;
      int32_t e1 = driver_next_route_edge(d);
      // When the current edge is no road, the pose is taken from the next two edges of the route
      // instead.
      if (!game->is_road_edge(e0)) {
        e0 = e1;
        e1 = driver_second_route_edge(d);
      }
      float spot[3] = {0, 0, 0};
      orvex::quat_t orientation;
      game->get_roadside_pose(e0, e1, spot, &orientation);
      // Raised by 200 units, 2 m. The trailer positions below are measured from this raised spot.
      spot[1] += 200.0f;
      // Must run before the swap below, while d->truck still describes the truck being taken over.
      car->new_truck(d->truck->make, d->truck->parts, d->truck->colour, spot, orientation);
      owned_truck_t& a = *d->truck;
      owned_truck_t& b = *own_truck;
      // Make, parts and colour change hands; the other fields of the two records stay with their
      // owners.
      std::swap(a.make, b.make);
      std::swap(a.parts, b.parts);
      std::swap(a.colour, b.colour);
      a.rebuild = b.rebuild = 1;
      registry->truck_icons_dirty = true;
      own->route_edges = d->route_edges;
      own->route_metres = d->route_metres;
      // The route arrays now belong to the player's driver. Clearing the old pointers keeps two
      // drivers from sharing them, and update_driver_truck returns early without them.
      d->route_edges = nullptr;
      d->route_metres = nullptr;
      // Copies the reading direction alone; the other route flags of the player's driver are kept.
      own->route_flags = static_cast<uint8_t>((own->route_flags & ~ROUTE_FROM_END) | (d->route_flags & ROUTE_FROM_END));
      own->route_edge_count = d->route_edge_count;
      own->route_length = d->route_length;
      own->current_route_index = d->current_route_index;
      own->edge_end_distance = d->edge_end_distance;
      own->next_route_index = d->next_route_index;
      own->hauled_job = d->hauled_job;
      if (job_t* job = own->hauled_job) {
        job->driver = own;
        d->hauled_job = nullptr;
        job->flags |= JOB_NO_PRESTIGE;
      }
      if (job_t* planned = d->planned_job) {
        // Released from the old driver first, then planned for the new one; the local pointer
        // carries the job across.
        unplan_job(d);
        plan_job(own, planned);
      }
      if (job_t* job = own->hauled_job) {
        const orvex::vec_t base(spot);
        // The trailer is made 700 units from the truck along its turned third axis, then its
        // bodies are moved to 500 units before hitching.
        const orvex::vec_t made = base + orientation.rotate(orvex::vec_t{0.0f, 0.0f, 700.0f});
        const orvex::vec_t placed = base + orientation.rotate(orvex::vec_t{0.0f, 0.0f, 500.0f});
        const float made_at[3] = {made.x, made.y, made.z}, placed_at[3] = {placed.x, placed.y, placed.z};
        if (c_item_t* trailer = spawn_job_trailer(job, made_at, orientation)) {
          with_calls<trailer_calls_t>(trailer, [&](trailer_calls_t& t) { t.place_bodies(placed_at, orientation); });
          car->hitch_trailer(trailer);
          with_calls<vehicle_calls_t>(trailer, [](vehicle_calls_t& v) { v.place_on_ground(); });
        }
      }
    });
  });
  // The driver starts again from this dock.
  const uint32_t time = clock();
  // Serves the same purpose as in restart_driver_at_hq, and must be cleared again before it goes
  // out of scope.
  job_t placeholder;
  placeholder.destination_dock = dock;
  placeholder.deadline = time;
  // These events belong to the trip just handed over. They go before the planning queues a new
  // pick-up.
  remove_timed_events(d);
  d->hauled_job = &placeholder;
  plan_next_or_transfer(d, &placeholder, time);
  d->hauled_job = nullptr;
}
