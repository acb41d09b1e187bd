// A new career from the new-game values, the economy's frame, the weekly
// accounting, the route arrow and a truck make's statistics.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include <strings.h>

#include "base/actor_calls.h"
#include "base/bridge_registry.h"
#include "base/engine_api.h"
#include "base/makes.h"
#include "base/message_box.h"
#include "base/save_calls.h"
#include "base/text_util.h"
#include "game/economy_ctrl.h"
#include "game/game_ctrl.h"
#include "road/base_ctrl.h"
#include "road/resources/def_loading.h"
#include "road/resources/resource_server.h"
#include "vx/codes.h"
#include "vx/def.h"

namespace {

constexpr uint32_t week_minutes = 10080;
constexpr float arrow_turn_rate = 20.0f;  // degrees a second
constexpr float off_route_blink_limit = 120.0f;

bool text_empty(const char* t) { return !t || !*t; }

// The signed difference a - b in (-180, 180].
float wrap_degrees(float d) {
  // fmod keeps the sign, so one correction is enough: -190 becomes 170, 540 becomes 180, and -180
  // becomes 180.
  d = std::fmod(d, 360.0f);
  if (d > 180.0f) d -= 360.0f;
  if (d <= -180.0f) d += 360.0f;
  return d;
}

}  // namespace

// ---- a new career ----

void economy_ctrl_t::economy_new_game() {
  // Companies are loaded for a saved game too; the career itself starts only when the context
  // names no save.
  load_companies();
  def_obj_t* ctx = get_game_context();
  if (ctx && text_empty(ctx->get_value("load_game_name"))) start_career();
}

void economy_ctrl_t::start_new_career() {
  def_obj_t* ctx = get_game_context();
  // The empty driver list keeps a career that already has its player from being started a second
  // time.
  if (ctx && text_empty(ctx->get_value("load_game_name")) && profile.drivers.empty()) start_career();
}

void economy_ctrl_t::start_career() {
  with_base([&](base_ctrl_t& ctrl) {
    def_obj_t* ctx = get_game_context();
    if (!ctx) return;
    copy_text(profile.name, ctx->get_value("player_name") ? ctx->get_value("player_name") : "");
    mode = ctx->get_int("mode");
    fill_initial_jobs();
    // Has to run before own_driver is asked for below, since it puts the player's driver into the
    // profile.
    setup_drivers(ctx->get_value("face_img_name"));
    create_first_truck();
    profile.headquarters_city = -1;
    const char* hq = ctx->get_value("headq_name");
    std::string city_name;
    resource_server_t* server = ctrl.resource_server;
    // Only a city this map places has a place to start from.
    const std::vector<int32_t> cities = ctrl.placed_cities();
    if (!text_empty(hq)) {
      for (const int32_t i : cities)
        if (profile.headquarters_city < 0 && std::strcmp(server->cities[i].name, hq) == 0) profile.headquarters_city = i;
      // A name that matches no placed city falls back to a random placed one. With no placed city
      // at all the index stays -1 and the search below uses the name as given.
      if (profile.headquarters_city < 0 && !cities.empty())
        profile.headquarters_city = cities[v_rand_u(static_cast<uint32_t>(cities.size()))];
      city_name = profile.headquarters_city >= 0 ? server->cities[profile.headquarters_city].name : hq;
    }
    profile.headquarters_item =
        ctrl.find_place_by_name(text_empty(hq) ? nullptr : city_name.c_str(), start_position, &start_orientation);
    if (profile.headquarters_item >= 0 && profile.headquarters_item < ctrl.map.item_array.count())
      item_param(ctrl.map.item_array[profile.headquarters_item], headquarters_level_param) = 1;
    if (mode == CAREER_EMPLOYEE)
      if (driver_t* own = profile.own_driver()) {
        // Due at once; a clock below 35 would wrap round and never be due.
        const uint32_t now = clock();
        // At clock 100 the event gets time 65, at clock 10 it gets 0.
        add_timed_event(own, std::max<uint32_t>(now, 35) - 35, EVENT_NEXT_JOB);
      }
  });
}

void economy_ctrl_t::setup_drivers(const char* face) {
  // The loop ends with the first driver whose picture matches, so at most one is added here; a
  // profile that already has a driver skips it.
  for (int32_t i = 0; i < driver_count && drivers && profile.drivers.empty(); ++i) {
    driver_t& d = drivers[i];
    // The name becomes part of a file path, so one that is not plain is passed over.
    if (!is_plain_name(d.name)) continue;
    const std::string path = std::string("/defs/drivers/") + d.name + ".def";
    if (path.size() > 127) continue;
    def_file_t file(path.c_str(), "driver");
    if (!file.object() || !face || strcasecmp(file.value("img"), face) != 0) continue;
    profile.drivers.append(&d);
    d.flags |= DRIVER_PLAYER;
  }
  // In turn over the cities with docks: one without any has no job to give.
  const std::vector<int32_t> served = cities_with_docks();
  if (served.empty() || !drivers) return;
  const uint32_t n = static_cast<uint32_t>(served.size());
  uint32_t c = randomizer.rand_u(n);
  for (int32_t i = 0; i < driver_count; ++i) {
    if (!(drivers[i].flags & DRIVER_PLAYER)) assign_city_job(&drivers[i], served[c]);
    // The turn moves on for the player's driver too, though he gets no job here. With three served
    // cities and a start at 2, the drivers in order fall on 2, 0, 1, 2.
    c = (c + 1) % n;
  }
}

// ---- the frame ----

void economy_ctrl_t::handler() {
  game_entity_t::handler();
  run_frame(clock());
}

void economy_ctrl_t::run_frame(uint32_t time) {
  if (upgrade_pending) {
    upgrade_pending = false;
    upgrade_player_truck();
  }
  // Compares week numbers, not elapsed time: minute 10079 is week 0 and 10080 is week 1. A clock
  // that jumps several weeks ahead is accounted for once.
  if (time / week_minutes != week_index) weekly_accounting(time);
  if (!profile.drivers.empty()) check_planned_job(time);
  run_timed_events(time);
  expire_offers(time);
  abandon_job(time);
  advance_driver_trip(time);
  if (std::strcmp(cvar_string_value(vxapi::cvar_get("g_target_arrow")), "1") == 0) update_route_arrow();
  show_target_and_card(time);
  // The answer is read only after the box has closed; until then this step is skipped each frame.
  if (win_pending && !(message_box_answer() & MSGBOX_OPEN)) {
    registry_ui_calls()->pshow(-1);
    vxapi::snd_disable_tag(SND_TAG_MENU);
    vxapi::snd_set_current_tag(SND_TAG_WORLD);
    vxapi::_snd_enable_tag(SND_TAG_WORLD, 0);
    const bool quit = message_box_answer() & MSGBOX_THIRD;
    // Cleared on every answer: a kept flag would take the answer again each frame.
    win_pending = false;
    won = true;
    if (quit) vxapi::cmd_execute("exit");
  }
}

void economy_ctrl_t::weekly_accounting(uint32_t time) {
  week_index = time / week_minutes;
  int64_t costs = 0;
  for (owned_truck_t& t : profile.trucks) {
    if (t.driver) costs += t.driver->salary;
    costs += static_cast<int64_t>(static_cast<double>(t.distance_last_week) * 0.3);
    int32_t value = 0;
    float prestige = 0, power = 0, handling = 0, maintenance = 0;
    get_truck_stats(&t, &value, &prestige, &power, &handling, &maintenance);
    // Clamped before use, so a truck's upkeep here lies between 100 and 1000: maintenance 40 costs
    // 9 * 40 + 100 = 460.
    const int64_t m = std::clamp<int64_t>(static_cast<int64_t>(maintenance), 0, 100);
    costs += 9 * m + 100;
    // The running figures must be copied before they are zeroed below, or the finished week would
    // be lost.
    t.jobs_last_week = t.jobs_this_week;
    t.income_last_week = t.income_this_week;
    t.distance_last_week = t.distance_this_week;
    t.jobs_this_week = 0;
    t.income_this_week = 0;
    t.distance_this_week = 0;
  }
  // The sum is kept in 64 bits and cut to the range of the profile's field, so a large fleet
  // cannot wrap the costs into a gain.
  profile.last_week_costs = static_cast<int32_t>(std::min<int64_t>(costs, INT32_MAX));
  // A tenth of the loan is charged as its weekly cost, 25000 on 250000; the loan itself is not
  // reduced.
  profile.loan_cost = profile.loan > 0 ? profile.loan / 10 : 0;
  const int64_t money = static_cast<int64_t>(profile.money) - profile.last_week_costs - profile.loan_cost;
  profile.money = static_cast<int32_t>(std::max<int64_t>(money, INT32_MIN));
  add_money(0, nullptr);
  hud_message("@@ui_economy_stat_updated@@");
  update_headquarters_level();
}

// ---- the route arrow ----

void economy_ctrl_t::update_route_arrow() {
  entity_proc_t* proc = get_process();
  // Without a process no time passes: the arrow can still snap to a heading, but does not turn.
  update_route_arrow(proc ? proc->get_frame_time() : 0.0f);
}

void economy_ctrl_t::update_route_arrow(float dt) {
  driver_t* p = profile.own_driver();
  if (!p || !p->hauled_job || !p->route_edges || p->route_edge_count == 0) {
    arrow_shown = false;
    return;
  }
  int32_t c = -1;
  float truck_at[3] = {0, 0, 0};
  float target[3] = {0, 0, 0};
  bool have_target = false;
  const int32_t count = p->route_edge_count;
  const bool from_end = p->route_flags & ROUTE_FROM_END;
  // The stored index is capped to the last edge, so e[n] stays inside the route even if the route
  // has become shorter.
  int32_t n = std::min<int32_t>(p->next_route_index, count - 1);
  const int32_t k = static_cast<int32_t>(route_look_ahead);
  const uint16_t* e = p->route_edges;
  int32_t aim = -1;
  with_base([&](base_ctrl_t& ctrl) {
    bridge_registry_t* registry = registry_of(this);
    with_calls<car_actor_calls_t>(registry ? registry->avatar : nullptr, [&](car_actor_calls_t& car) {
      const edge_t* edge = car.current_edge();
      const int32_t edges = ctrl.map.edge_array.count();
      // The pointer must lie inside this map's edge array before its index is taken; otherwise c
      // stays -1, which no unsigned route entry equals.
      if (edge && edges > 0 && edge >= &ctrl.map.edge_array[0] && edge <= &ctrl.map.edge_array[edges - 1])
        c = static_cast<int32_t>(edge - &ctrl.map.edge_array[0]);
    });
    with_calls<vehicle_calls_t>(registry ? registry->avatar : nullptr,
                                [&](vehicle_calls_t& v) { v.get_position(truck_at); });
    // One probe a frame along the route for the edge the truck is on.
    if (e[n] != c) {
      // A miss moves the probe one edge further for the next frame, until it would pass the end
      // and restarts at 1. On a forward route of 10 edges with n at 4, frames probe 5, 6, 7, 8, 9
      // and then 5 again. A hit moves n there, so skipped edges are caught up with.
      if (from_end) {
        if (n - k >= 0 && e[n - k] == c) {
          n -= k;
          route_look_ahead = 1;
        } else {
          route_look_ahead = (n - (k + 1) > 0) ? k + 1 : 1;
        }
      } else {
        if (n + k < count && e[n + k] == c) {
          n += k;
          route_look_ahead = 1;
        } else {
          route_look_ahead = (n + k + 1 < count) ? k + 1 : 1;
        }
      }
      p->next_route_index = static_cast<uint16_t>(n);
    }
    // An arrow that was hidden takes its new heading at once instead of swinging round from an old
    // one.
    if (!arrow_shown) heading_snap = true;
    arrow_shown = true;
    if (from_end) {
      // Aims three edges ahead, or fewer near the end of the route: from index 5 at 2, from 1 at
      // 0, and from 0 nowhere, which hides the arrow below.
      aim = n > 2 ? n - 3 : n > 1 ? n - 2 : n > 0 ? n - 1 : -1;
    } else {
      aim = n < count - 3 ? n + 3 : n < count - 2 ? n + 2 : n < count - 1 ? n + 1 : -1;
    }
    if (aim >= 0)
      if (auto* game = dynamic_cast<game_ctrl_t*>(&ctrl)) {
        game->get_edge_start_pos(e[aim], target);
        have_target = true;
      }
  });
  // Compared after n may have moved, so a successful probe counts as on the route in the same
  // frame.
  on_route = e[n] == c;
  if (aim < 0) {
    arrow_shown = false;
    return;
  }
  if (have_target) {
    float d[3] = {target[0] - truck_at[0], target[1] - truck_at[1], target[2] - truck_at[2]};
    const float len = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
    // A truck exactly on the target has no direction; the arrow then keeps its heading and the
    // division by zero is avoided.
    if (len > 0.0f) {
      for (float& x : d) x /= len;
      const float ahead[3] = {0.0f, 0.0f, -1.0f};
      float a = vec3_angle(ahead, d) * 57.295776f;
      // The angle is measured from -z and does not tell left from right, so the side comes from x:
      // a target straight along +x gives -90, along -x 90.
      if (!(d[0] < 0.0f)) a = -a;
      turn_arrow_towards(a, dt);
    }
  }
  if (on_route && n > 0 && n < count - 1) {
    off_route_timer = 0.0f;
    arrow_shown = true;
  } else if (!on_route) {
    off_route_timer += dt;
    // Blinks once a second, hidden in the first half and shown in the second, so 3.2 hides it and
    // 3.7 shows it. After the limit it stays hidden until the truck is back on the route.
    arrow_shown = off_route_timer <= off_route_blink_limit && std::fmod(off_route_timer, 1.0f) >= 0.5f;
  }
}

void economy_ctrl_t::turn_arrow_towards(float a, float dt) {
  if (heading_snap) {
    arrow_heading = a;
    heading_snap = false;
  } else {
    // The short way round, so crossing 180 degrees turns instead of jumping.
    const float diff = wrap_degrees(a - arrow_heading);
    const float step = arrow_turn_rate * dt;
    // At most 20 degrees a second: from 170 towards -170 the difference is 20, and a frame of 0.05
    // seconds turns the arrow to 171.
    arrow_heading = wrap_degrees(arrow_heading + std::clamp(diff, -step, step));
  }
  const float up[3] = {0.0f, 1.0f, 0.0f};
  arrow_orientation.set(up, arrow_heading);
}

// ---- statistics of a make ----

void economy_ctrl_t::get_truck_model_stats(const char* make, int32_t* value, float* prestige, float* power,
                                           float* handling, float* maintenance) const {
  // A temporary truck with the make's own accessories goes through the same calculation as an
  // owned one, so both kinds of figures stay comparable.
  owned_truck_t t;
  std::snprintf(t.make, sizeof t.make, "%s", make ? make : "");
  get_make_accessories(t.parts, t.make, "truck");
  get_truck_stats(&t, value, prestige, power, handling, maintenance);
}
