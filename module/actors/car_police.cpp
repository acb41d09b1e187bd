// The player's truck's side of the police: posting the police car,
// the wrong-way offence and the ticket scene.
#include <cstdio>

#include "actors/car_actor.h"
#include "actors/police_world.h"
#include "actors/vehicle_world.h"
#include "base/bridge_registry.h"
#include "base/game_text.h"
#include "base/item_lock.h"
#include "base/save_calls.h"

namespace {

constexpr float posting_interval = 240.0f;
constexpr float posting_distance2 = 4e8f;  // 20,000
constexpr float wrong_way_limit = 155.0f;
constexpr float ticket_seconds = 5.0f;
constexpr int32_t roadside_camera = 15;
constexpr uint32_t fine_colour = 0xFF0000FFu;

// Null when there is no world or it does not offer the police calls; callers have to test for
// that.
police_world_t* police_world_of(vehicle_world_t* w) { return dynamic_cast<police_world_t*>(w); }

}  // namespace

// Posts a police car from time to time and counts wrong-way driving. The detector is updated
// before the option is tested, so it runs with the police switched off too.
void car_actor_t::police_check() {
  update_detector();
  if (!game_opt_police) return;
  bridge_registry_t* r = registry_of(this);
  police_world_t* pw = police_world_of(world());
  if (!r || !pw) return;
  const float t = dt();
  const orvex::vec_t at = get_position();
  with_pinned<police_calls_t>(r->police, [&](police_calls_t& police) {
    if (police.is_pursuing() || police.is_waiting()) return;
    // Time counts here just while the police are neither pursuing nor waiting.
    police_activation_timer += t;
    if (police_activation_timer <= posting_interval) return;
    edge_t* edge = nullptr;
    with_pinned<police_traffic_calls_t>(r->traffic, [&](police_traffic_calls_t& traffic) {
      edge = traffic.random_traffic_edge();
    });
    // An unsuitable edge leaves the timer running: the next frame draws again.
    if (!edge || !world()->edge_is_road(edge) || pw->edge_side_indexed(edge) || pw->get_edge_lanes_of(edge) <= 1)
      return;
    float spot[3] = {at.x, at.y, at.z};
    orvex::quat_t facing;
    pw->get_roadside_spot(edge, spot, &facing);
    const orvex::vec_t p{spot[0], spot[1], spot[2]};
    // A spot within 20,000 units of the truck gets no car, yet the timer restarts, so the next try
    // is 240 seconds away.
    if ((p - at).length_sq() > posting_distance2) police.post_at(spot, facing);
    police_activation_timer = 0.0f;
  });

  const float position[3] = {at.x, at.y, at.z};
  // The offence needs 155 unbroken seconds: one frame off the road surface or facing the right way
  // starts the count again.
  if ((rear_category & CAT_ROAD_SURFACE) && !pw->heading_matches_side(current_edge(), position, chassis_heading.data())) {
    wrong_way_timer += t;
    if (wrong_way_timer > wrong_way_limit) {
      with_pinned<police_calls_t>(r->police, [](police_calls_t& p) { p.begin_pursuit(2, 1000, 0, -1); });
      wrong_way_timer = 0.0f;
    }
  } else {
    wrong_way_timer = 0.0f;
  }
}

void car_actor_t::police_penalty_message(int32_t offence, int32_t fine) {
  // A second offence during a ticket is dropped here; it would otherwise store the roadside camera
  // as the mode to return to.
  if (ticket_message != -1) return;
  saved_camera_mode = camera_mode;
  set_camera_mode(roadside_camera);
  ticket_message = offence;
  ticket_timer = 0.0f;
  if (police_world_t* pw = police_world_of(world())) pw->show_police_ticket(offence, fine);
  char money[96];
  format_money_colored(-fine, money, sizeof money, fine_colour);
  char line[256];
  std::snprintf(line, sizeof line,
                "@@ui_police_penalty@@ <color value=FFF00FFF>@@ui_prestige@@: %d <color value=FFFFFFFF>@@ui_and@@ %s",
                -2, money);
  show_message(line);
  registry_set_paused(registry_of(this), true, false);
}

// Advances a ticket that is being shown and, after 5 seconds, undoes what police_penalty_message
// set up: the message, the camera, the displayed ticket and the pause. Setting ticket_message back
// to -1 lets the next offence in.
void car_actor_t::update_ticket() {
  hold = true;
  ticket_timer += dt();
  if (ticket_timer <= ticket_seconds) return;
  ticket_message = -1;
  set_camera_mode(saved_camera_mode);
  bridge_registry_t* r = registry_of(this);
  if (r) with_pinned<police_calls_t>(r->police, [](police_calls_t& p) { p.end_ticket(); });
  if (police_world_t* pw = police_world_of(world())) pw->show_police_ticket(-1, 0);
  registry_set_paused(r, false, false);
  hold = false;
}
