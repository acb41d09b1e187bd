// The player truck's trailer coupling, its trail of past placements, the
// recovery onto the last safe one, and the rebuilding and replacing of its model.
#include <algorithm>
#include <cstring>
#include <new>

#include "actors/car_actor.h"
#include "actors/car_hud.h"
#include "actors/traffic/traffic.h"
#include "actors/trailer_actor.h"
#include "actors/vehicle_world.h"
#include "base/bridge_registry.h"
#include "base/engine_api.h"
#include "base/item_lock.h"
#include "base/makes.h"
#include "base/text_util.h"
#include "base/truck_model.h"

namespace {

// Kept squared because update_placement_history compares it with length_sq(), which needs no root.
constexpr float history_step2 = 12250000.0f;  // 3500 squared
constexpr int history_size = 15;

// Compares the setting's text, not its number: the exact string "2" turns the detail on, and a
// value such as "2.0" does not.
bool high_wheel_detail() { return !std::strcmp(cvar_string_value(vxapi::cvar_get("g_game_details")), "2"); }

// The game controller pinned for the scope, when there is one.
using ctrl_pin_t = scoped_item_pin_t;

// Gives up one counted reference and clears the caller's own pointer, taken by reference, so a
// second call on the same field does nothing.
void drop_ref(c_item_t*& item) {
  if (item) vxapi::ci_dec_refs(item);
  item = nullptr;
}

}  // namespace

// ---- placements ----

void car_actor_t::destroy_physics_model() {
  if (ticket_message != -1) {
    // Once: a later teardown or the scene's own end must not resume again.
    ticket_message = -1;
    registry_set_paused(registry_of(this), false, false);
  }
  driven_vehicle_t::destroy_physics_model();
}

// The make's own description under "/makes/truck/".
void car_actor_t::load_description(const char* description, const char*, const char*) {
  driven_vehicle_t::load_description(description, nullptr, "truck");
}

// The trail is a ring that grows by distance, not time: a slot is written once the truck is more
// than 3500 units from the newest one, so a parked truck adds nothing.
void car_actor_t::update_placement_history() {
  const orvex::vec_t& at = drawn.position;
  if ((at - placement_history[placement_history_index].position).length_sq() <= history_step2) return;
  // Slot 14 is followed by slot 0, which overwrites the oldest placement.
  placement_history_index = (placement_history_index + 1) % history_size;
  placement_history[placement_history_index] = {at, drawn.orientation};
  // Only odd slots may renew the safe placement, and only upright with the rear on a road surface.
  // The step from 14 to 0 puts two even slots in a row, so after slot 13 the next chance is slot
  // 1.
  if (placement_history_index % 2 == 0 || overturned || !(rear_category & CAT_ROAD_SURFACE)) return;
  truck_safe = {get_position(), get_orientation()};
  if (!trailer_hitched || !coupled_trailer) return;
  with_pinned<vehicle_t>(coupled_trailer, [&](vehicle_t& t) {
    // An overturned trailer keeps its earlier safe placement, so trailer_safe can be older than
    // truck_safe.
    if (!t.is_overturned()) trailer_safe = {t.get_position(), t.get_orientation()};
  });
}

// The index is a slot of the ring, not an age, and is clamped: -3 reads slot 0 and 20 reads slot
// 14. Either output pointer may be null.
void car_actor_t::get_history_entry(int index, orvex::vec_t* position, orvex::quat_t* orientation) const {
  const vehicle_placement_t& e = placement_history[std::clamp(index, 0, history_size - 1)];
  if (position) *position = e.position;
  if (orientation) *orientation = e.orientation;
}

// Fills every slot, so placement_history_index can stay where it is and no placement from before
// the call survives. trailer_safe is left alone.
void car_actor_t::reset_safe_placements() {
  const vehicle_placement_t now{get_position(), get_orientation()};
  for (vehicle_placement_t& e : placement_history) e = now;
  truck_safe = now;
}

void car_actor_t::recover() {
  if (hud_) hud_->show_center_text(nullptr);
  // A trailer that was let go is moved too, as long as it is still remembered; the coupled one
  // goes first.
  if (c_item_t* t = coupled_trailer ? coupled_trailer : remembered_trailer)
    with_pinned<vehicle_t>(t, [&](vehicle_t& v) { v.place_bodies(trailer_safe.position, trailer_safe.orientation, true); });
  place_bodies(truck_safe.position, truck_safe.orientation, true);
  const float tank = model ? model->fuel_tank : 0.0f;
  // Lifts the fuel to half a tank but never lowers it: with a tank of 400, 50 becomes 200 and 300
  // stays.
  fuel = std::max(fuel, tank * 0.5f);
  // Repairs only down to 0.75; lighter damage is kept.
  damage = std::min(damage, 0.75f);
  if (hud_) {
    hud_->set_damage(damage);
    // The gauge takes a percentage, and the test keeps a truck without a tank from dividing by
    // zero.
    hud_->set_fuel(tank > 0.0f ? fuel / tank * 100.0f : 0.0f, false);
  }
  if (bridge_registry_t* r = registry_of(this)) with_pinned<traffic_t>(r->traffic, [](traffic_t& t) { t.remove_all_cars(); });
  // Both flags are cleared together, so comparing them shows no change of state.
  overturned = previous_overturned = false;
  cruise_control = false;
}

// ---- hitching ----

void car_actor_t::hitch_trailer(c_item_t* item) {
  const char* name = nullptr;
  // When coupling fails, the flag, both references and truck_safe stay as they were.
  if (!couple_trailer(item, [&](vehicle_t& trailer) {
        trailer_safe = {trailer.get_position(), trailer.get_orientation()};
        name = trailer.get_name();
      }))
    return;
  attach_request = false;
  truck_safe = {get_position(), get_orientation()};
  // coupled_trailer owns one counted reference. Hitching the same item again must not take a
  // second one, since release_hitch hands on just one.
  if (coupled_trailer != item) {
    vxapi::ci_inc_refs(item);
    drop_ref(coupled_trailer);
    coupled_trailer = item;
  }
  // This may be the very item just hitched; the reference held by coupled_trailer keeps it alive.
  drop_ref(remembered_trailer);
  trailer_hitched = true;
  vxapi::verbose("[car] trailer %s hitched", name);
}

void car_actor_t::release_hitch() {
  // A second call stops here, before the joint or the references are touched again.
  if (!trailer_hitched) return;
  trailer_hitched = false;
  if (hitch_joint) {
    ctrl_pin_t pin(game_ctrl);
    dJointDestroy(hitch_joint);
  }
  // Cleared before the trailer's and the base class's own release run, so neither finds a
  // destroyed joint in this field.
  hitch_joint = nullptr;
  with_pinned<vehicle_t>(coupled_trailer, [](vehicle_t& t) { t.release_hitch(); });
  drop_ref(remembered_trailer);
  // The reference moves from one field to the other, so the count is not changed. The previously
  // remembered trailer had to be dropped first.
  remembered_trailer = coupled_trailer;
  coupled_trailer = nullptr;
  driven_vehicle_t::release_hitch();
  vxapi::verbose("[car] trailer released");
}

void car_actor_t::report_trailer_nearby(uint8_t hint) {
  if (trailer_hitched) return;
  trailer_nearby = true;
  hitch_hint = hint;
}

// Drops only the remembered trailer; a coupled one has to go through release_hitch.
void car_actor_t::forget_trailer(c_item_t* item) {
  if (item && item == remembered_trailer) drop_ref(remembered_trailer);
}

bool car_actor_t::is_trailer_drawn(c_item_t* item) const { return !(camera_mode == 5 && item == coupled_trailer); }

// Stays null without a hitched trailer, or when the callback is not run.
job_t* car_actor_t::get_trailer_job() const {
  job_t* job = nullptr;
  if (trailer_hitched) with_pinned<trailer_actor_t>(coupled_trailer, [&](trailer_actor_t& t) { job = t.get_job(); });
  return job;
}

// ---- the economy's view ----

car_hud_calls_t* car_actor_t::hud() { return hud_.get(); }

edge_t* car_actor_t::current_edge() const { return static_cast<edge_t*>(last_road_data); }

// ---- models ----

bool car_actor_t::swap_truck(truck_model_t* m, const orvex::vec_t& position, const orvex::quat_t& orientation) {
  vehicle_world_t* w = world();
  // Checked before anything is torn down, so a refusal leaves the old truck whole. This method
  // owns m from the start and deletes it here; the caller must not.
  if (m->unfit || !w || !w->physics_world()) {
    vxapi::error("[car] %s: the truck '%s' cannot be built; the old one drives on", get_name(), m->make);
    delete m;
    return false;
  }
  // The bodies go, and the hitch joint with them: the trailer is hitched again.
  c_item_t* trailer = trailer_hitched ? coupled_trailer : nullptr;
  if (trailer) {
    // Between release_hitch and hitch_trailer the item is held only as remembered_trailer, which
    // forget_trailer can drop; this extra reference covers the gap.
    vxapi::ci_inc_refs(trailer);
    release_hitch();
  }
  destroy_physics_model();
  model = m;
  model_owned = true;
  truck_model_t::set_wheel_detail(high_wheel_detail());
  const bool ok = setup_physics(position, orientation);
  update_cabin();
  if (trailer) {
    if (ok) hitch_trailer(trailer);
    // Given back whether or not the bodies were built; after a failure the trailer is left
    // released.
    vxapi::ci_dec_refs(trailer);
  }
  // False from here means the physics setup failed with m already installed, unlike the early
  // return, which keeps the old truck.
  return ok;
}

// Changes the model, cabin and torque table but leaves the bodies, the hitch and the placement
// alone, unlike swap_truck.
void car_actor_t::rebuild_model(const char* make, const accessory_names_t names, uint32_t colour) {
  auto* m = new truck_model_t;
  m->build(make, names, MAKE_NAMES, colour, "truck", 0);
  if (m->unfit) {
    vxapi::error("[car] %s: the truck '%s' cannot be built; the old one drives on", get_name(), make ? make : "");
    delete m;
    return;
  }
  truck_model_t::set_wheel_detail(high_wheel_detail());
  // A model not marked as owned is only let go, not deleted.
  if (model_owned) delete model;
  model = m;
  model_owned = true;
  update_cabin();
  build_torque_table();
}

void car_actor_t::replace_truck(const char* make, const accessory_names_t names, uint32_t colour) {
  replace_truck(make, names, MAKE_NAMES, colour);
}

void car_actor_t::replace_truck(const char* make, const char (*accessories)[32], int count, uint32_t colour) {
  auto* m = new truck_model_t;
  // A null accessory list forces the count to 0, whatever the caller passed.
  m->build(make, accessories, accessories ? count : 0, colour, "truck", 0);
  if (!swap_truck(m, drawn.position, drawn.orientation)) return;
  // Reached only after a successful swap, so a refused make costs the old truck neither its fuel
  // nor its damage state.
  damage = 0.0f;
  fuel = model->fuel_tank;
  if (hud_) hud_->set_damage(0.0f);
  refresh_hud_gauges();
  build_torque_table();
}

void car_actor_t::new_truck(const char* make, const accessory_names_t names, uint32_t colour, const float position[3],
                            const orvex::quat_t& orientation) {
  new_truck(make, names, MAKE_NAMES, colour, orvex::vec_t(position), orientation);
}

// Keeps the position but not the heading, and leaves fuel and damage alone, unlike replace_truck.
void car_actor_t::respawn_as_make(const char* make) {
  make_name_t names[MAKE_NAMES];
  // The accessory lookup runs only for a plain name; otherwise the count is 0 and the unfilled
  // array is not to be read.
  const int n = make && is_plain_name(make) ? get_make_accessories(names, make, "truck") : 0;
  auto* m = new truck_model_t;
  m->build(make ? make : "", names, n, 0xFFFFFFFF, "truck", 0);
  if (swap_truck(m, get_position(), orvex::quat_t{})) vxapi::message("[car] %s respawns as %s", get_name(), make);
}
