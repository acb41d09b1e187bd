/*
 * Runs the ambient traffic around the player from a fixed pool of car records, moved between a
 * free list and an active list by index. Init registers the controller, then loads roads, car
 * models and sounds and creates the pool; each frame the handler refreshes the player's position,
 * tends the roads, tries to spawn a car and drives the active ones. Record 0 is set apart for the
 * computer-driven truck and never enters the free list. Work that needs the game controller goes
 * through a counted pin, which also refreshes the cached casts. Destroy and the destructor share
 * one teardown that can run twice.
 */
#include "actors/traffic/traffic.h"

#include <ode/ode.h>

#include <cmath>
#include <cstring>

#include "actors/environment/environment.h"
#include "actors/traffic/traffic_pin.h"
#include "actors/traffic/traffic_world.h"
#include "actors/vehicle.h"
#include "actors/vehicle_world.h"
#include "base/bridge_registry.h"
#include "base/class_record.h"
#include "base/economy_records.h"
#include "base/engine_api.h"
#include "base/item_lock.h"
#include "base/makes.h"
#include "base/text_util.h"
#include "base/truck_model.h"
#include "road/resources/def_loading.h"
#include "vx/codes.h"
#include "vx/render.h"

namespace {

const int init_codes[] = {-2, 0};
const int destroy_codes[] = {0};

// The order matters: init assigns these by position to the shadow, the car light and the bike
// light.
const char* const decal_paths[3] = {"/materials/decals/blob_shadow.mat", "/materials/decals/ai_light.mat",
                                    "/materials/decals/ai_light_bike.mat"};
const char* const flare_paths[3] = {"/models/ai/flares/light.mat", "/models/ai/flares/blinker.mat",
                                    "/models/ai/flares/brake.mat"};
const char* const horn_paths[3] = {"/sounds/environment/aihorn1.ogg", "/sounds/environment/aihorn2.ogg",
                                   "/sounds/environment/aihorn3.ogg"};

// Room for the look-ahead of a car: enough junction entries that filling
// them never allocates.
constexpr size_t look_ahead_room = 64;

const char* traffic_switch() { return cvar_string_value(vxapi::cvar_get("g_traffic")); }

bool switch_reads(const char* value) {
  const char* v = traffic_switch();
  return v && std::strcmp(v, value) == 0;
}

c_item_t* precached_material(const char* path) {
  c_item_t* item = vxapi::mm_precache(path);
  if (item) gfx_material_precache(item);
  return item;
}

}  // namespace

// The upper clamp covers a draw of exactly 1: with n = 5, 0.99 gives 4, while 1.0 would give 5 and
// is brought back to 4. An n of zero or less also gives 0, so callers must check for an empty list
// themselves.
int32_t traffic_random_index(int32_t n) {
  if (n <= 0) return 0;
  const int32_t i = static_cast<int32_t>(vxapi::sys_rand() * static_cast<float>(n));
  return i < 0 ? 0 : (i >= n ? n - 1 : i);
}

const level_list_t traffic_t::init_list = {&game_entity_t::init_list, 2, init_codes};
const level_list_t traffic_t::destroy_list = {&entity_t::destroy_list, 1, destroy_codes};

const entity_reg_t traffic_record = class_record<traffic_t>("traffic", 0);

// Traffic starts running unless g_traffic reads "0"; an unset or other value counts as on.
traffic_t::traffic_t() { running = !switch_reads("0"); }

traffic_t::~traffic_t() {
  // A controller that never reached its destroy still gives back what it holds.
  destroy_records();
}

const char* traffic_t::get_default_name() const { return "traffic"; }
const char* traffic_t::get_type() const { return "traffic"; }
const level_list_t* traffic_t::get_init_list() const { return &init_list; }
const level_list_t* traffic_t::get_destroy_list() const { return &destroy_list; }

// The new reference is taken before the old one is dropped, so passing the controller already held
// cannot release it in between. Clearing cast_entity_ makes the next pin redo the casts.
void traffic_t::set_controller(c_item_t* ctrl) {
  if (ctrl) vxapi::ci_inc_refs(ctrl);
  if (ctrl_item_) vxapi::ci_dec_refs(ctrl_item_);
  ctrl_item_ = ctrl;
  cast_entity_ = nullptr;
}

// Every non-null result must be matched by one unpin_ctrl; traffic_ctrl_pin_t does this by scope.
// The first call takes a reference to the registry's controller and keeps it until
// destroy_records. On failure nothing stays pinned.
base_ctrl_t* traffic_t::pin_ctrl() {
  if (!ctrl_item_) {
    bridge_registry_t* r = registry_of(this);
    if (!r || !r->base_ctrl) return nullptr;
    ctrl_item_ = r->base_ctrl;
    vxapi::ci_inc_refs(ctrl_item_);
  }
  auto* e = static_cast<entity_t*>(citem_acquire(ctrl_item_));
  if (!e) return nullptr;
  // Every car asks for the controller several times a frame: its casts are
  // made once per controller entity, not on every pin.
  if (e != cast_entity_) {
    cast_entity_ = e;
    cast_base_ = dynamic_cast<base_ctrl_t*>(e);
    cast_traffic_world_ = dynamic_cast<traffic_world_t*>(e);
    cast_vehicle_world_ = dynamic_cast<vehicle_world_t*>(e);
  }
  if (cast_base_) {
    ++ctrl_pins_;
    return cast_base_;
  }
  // The entity is not a base_ctrl_t, so the acquire above is undone here; unpin_ctrl will not be
  // called for a null result.
  citem_release(ctrl_item_);
  return nullptr;
}

// The count keeps a surplus call from releasing a pin that was never taken.
void traffic_t::unpin_ctrl() {
  if (ctrl_pins_ <= 0) return;
  --ctrl_pins_;
  citem_release(ctrl_item_);
}

// The pin is needed even for this cached pointer, because pin_ctrl is what fills the casts. It
// ends on return, so a caller that needs the controller held must keep its own.
traffic_world_t* traffic_t::traffic_world() {
  traffic_ctrl_pin_t ctrl(*this);
  return ctrl ? cast_traffic_world_ : nullptr;
}

vehicle_world_t* traffic_t::vehicle_world() {
  traffic_ctrl_pin_t ctrl(*this);
  return ctrl ? cast_vehicle_world_ : nullptr;
}

// The base class goes first and its error stops the level. Code -2 only registers the controller,
// so others can find it; the resources wait for code 0.
int traffic_t::init(int code) {
  if (int r = game_entity_t::init(code)) return r;
  if (code == -2) {
    if (bridge_registry_t* r = registry_of(this)) r->register_traffic(get_item());
  } else if (code == 0) {
    for (int k = 0; k < 3; ++k) {
      c_item_t* m = precached_material(decal_paths[k]);
      (k == 0 ? shadow_material : k == 1 ? light_material : bike_light_material) = m;
    }
    {
      // Held over the whole block; the pins taken inside, as by create_records, nest within it.
      traffic_ctrl_pin_t ctrl(*this);
      roads.assign(TRAFFIC_ROAD_CAPACITY, traffic_road_t{});
      road_capacity = TRAFFIC_ROAD_CAPACITY;
      road_count = 0;
      load_ai_cars();
      for (int k = 0; k < 3; ++k) flare_materials[k] = precached_material(flare_paths[k]);
      create_records();
    }
    make_name_t names[MAKE_NAMES];
    const int n = get_make_accessories(names, "kt2000", "truck");
    debug_truck_model = new truck_model_t;
    const char* details = cvar_string_value(vxapi::cvar_get("g_game_details"));
    truck_model_t::set_wheel_detail(details && std::strcmp(details, "2") == 0);
    debug_truck_model->build("kt2000", names, n, 0xFFFFFFFFu, "truck", 0);
    for (int k = 0; k < 3; ++k) horns[k] = vxapi::_snd_new(horn_paths[k], SND_F_POSITIONAL, SND_TAG_WORLD);
  }
  return 0;
}

// Without a physics world the cars get neither body nor geom, which is why the rest of the code
// tests both before using them.
void traffic_t::create_records() {
  cars.clear();
  cars.resize(TRAFFIC_CARS);
  vehicle_world_t* w = vehicle_world();
  dWorldID world = w ? w->physics_world() : nullptr;
  for (int32_t i = 0; i < TRAFFIC_CARS; ++i) {
    traffic_car_t& c = cars[static_cast<size_t>(i)];
    c.index = i;
    c.lanes_ahead.reserve(look_ahead_room);
    if (world) {
      c.body = dBodyCreate(world);
      dMass m;
      // The box sets how the mass is spread, and the adjust then scales the total to 50 (500 * 200
      // * 800 at density 1 would be 80,000,000), with the inertia scaled along.
      dMassSetBox(&m, 1.0, 500.0, 200.0, 800.0);
      dMassAdjust(&m, 50.0);
      dBodySetMass(c.body, &m);
      // Only near cars move their bodies.
      dBodyDisable(c.body);
      // Created in no space, so it collides with nothing through one until it is added; free_car
      // takes it out again.
      c.geom = dCreateBox(nullptr, 100.0, 100.0, 100.0);
      dGeomSetBody(c.geom, c.body);
      dGeomSetCategoryBits(c.geom, 0x200);
      c.geom_data = {get_item(), i};
      // The geom keeps the address of a field inside the car record, so the cars vector must not
      // grow or move while geoms exist.
      dGeomSetData(c.geom, &c.geom_data);
    }
  }
  free_count = 0;
  // Starts at 1 because record 0 belongs to the computer-driven truck.
  for (int32_t i = 1; i < TRAFFIC_CARS; ++i) free_cars[free_count++] = i;
  active_count = 0;
  loose_count = 0;
}

// Each pointer and count is cleared once its resource is given back, so a second call finds
// nothing to release.
void traffic_t::destroy_records() {
  // A physics world that has ended took the bodies with it; geoms in no
  // space are still ours.
  vehicle_world_t* w = ctrl_item_ ? vehicle_world() : nullptr;
  const bool world_alive = w && w->physics_world();
  for (traffic_car_t& c : cars) {
    c.lanes_ahead.clear();
    if (c.engine_sound) vxapi::snd_delete(c.engine_sound);
    c.engine_sound = nullptr;
    release_marks(c);
    if (c.geom) {
      if (dGeomGetSpace(c.geom)) dSpaceRemove(dGeomGetSpace(c.geom), c.geom);
      dGeomDestroy(c.geom);
    }
    if (c.body && world_alive) dBodyDestroy(c.body);
    c.geom = nullptr;
    c.body = nullptr;
  }
  cars.clear();
  for (ai_car_model_t& m : models) {
    free_model(m.model);
    free_model(m.wheel_model);
  }
  models.clear();
  model_count = 0;
  roads.clear();
  road_count = road_capacity = 0;
  for (c_item_t** m : {&shadow_material, &light_material, &bike_light_material, &flare_materials[0],
                       &flare_materials[1], &flare_materials[2]})
    drop_item(*m);
  delete debug_truck_model;
  debug_truck_model = nullptr;
  for (snd_handle_t*& h : horns) {
    if (h) vxapi::snd_delete(h);
    h = nullptr;
  }
  // The controller reference goes last: finding the physics world and releasing the decals above
  // both need it.
  if (ctrl_item_) vxapi::ci_dec_refs(ctrl_item_);
  ctrl_item_ = nullptr;
  cast_entity_ = nullptr;
}

void traffic_t::destroy(int code) {
  if (code == 0) {
    // The world ends the truck and its trailer; only the references are ours.
    for (c_item_t** h : {&ai_trailer, &ai_truck})
      if (*h) {
        vxapi::ci_dec_refs(*h);
        *h = nullptr;
      }
    destroy_records();
  }
  entity_t::destroy(code);
}

// Only "0" stops running traffic and only "1" restarts it; any other value leaves the state as it
// is. A restart takes effect on the next frame.
void traffic_t::handler() {
  game_entity_t::handler();
  if (!running) {
    if (switch_reads("1")) running = true;
    return;
  }
  if (switch_reads("0")) {
    running = false;
    remove_all_cars();
    return;
  }
  // If the environment is absent or cannot be pinned, dark keeps its last value.
  if (bridge_registry_t* r = registry_of(this); r && r->environment) {
    citem_lock_t pin;
    if (citem_lock(pin, r->environment).data)
      if (auto* env = dynamic_cast<environment_t*>(static_cast<entity_t*>(pin.data))) dark = env->dark;
    citem_unlock(pin);
  }
  const float dt = get_process() ? get_process()->get_frame_time() : 0.0f;
  update_player_points();
  {
    traffic_ctrl_pin_t ctrl(*this);
    if (ctrl) {
      // The modulo folds minutes past midnight back into one day: 1500 minutes is hour 25, which
      // becomes 1.
      const uint8_t hour = static_cast<uint8_t>((ctrl->get_day_minutes() / 60) % 24);
      // The search runs when the hour changes, and again on each frame while no model is set. The
      // first model with a matching hour wins.
      if (hour != current_hour || happy_model == 0xFF) {
        current_hour = hour;
        happy_model = 0xFF;
        for (int32_t m = 0; m < model_count; ++m)
          if (models[static_cast<size_t>(m)].happy_hour == hour) {
            happy_model = static_cast<uint8_t>(m);
            break;
          }
      }
      maintain_roads();
      spawn_timer += dt;
      // A failed spawn leaves the timer alone, so it is tried again next frame. Success restarts
      // it at a random 0 to 0.2 to vary the gaps: with a period of 5 the threshold is 2, and a
      // restart at 0.15 leaves 1.85 to wait.
      if (spawn_timer > 0.4f * spawn_period && spawn()) spawn_timer = vxapi::sys_rand() * 0.2f;
      drive();
    }
  }
  blink_timer += dt;
  if (blink_timer > 10.0f) blink_timer = 0.0f;
}

// Takes the points from the player's vehicle when it has a chassis, else puts front and rear both
// at the viewer with speed 0. The trailer point is not touched in that second case.
void traffic_t::update_player_points() {
  bridge_registry_t* r = registry_of(this);
  bool from_vehicle = false;
  if (r && r->avatar) {
    citem_lock_t pin;
    if (citem_lock(pin, r->avatar).data)
      if (auto* v = dynamic_cast<vehicle_t*>(static_cast<entity_t*>(pin.data)); v && v->chassis) {
        v->get_traffic_info(&player_front, &player_rear, &player_trailer, &player_speed);
        from_vehicle = true;
      }
    citem_unlock(pin);
  }
  if (!from_vehicle) {
    traffic_ctrl_pin_t ctrl(*this);
    float p[3] = {0, 0, 0};
    if (ctrl) ctrl->get_viewer_position(p);
    player_front = player_rear = orvex::vec_t(p);
    player_speed = 0.0f;
  }
  const float hx = player_front.x - player_rear.x, hy = player_front.y - player_rear.y,
              hz = player_front.z - player_rear.z;
  const float len = std::sqrt(hx * hx + hy * hy + hz * hz);
  // Unit vector from rear to front. The viewer case has zero length and gets a default vector
  // instead of a division by zero.
  player_heading = len > 0.0f ? orvex::vec_t(hx / len, hy / len, hz / len) : orvex::vec_t();
}

// ---- the pool ----

void traffic_t::release_marks(traffic_car_t& c) {
  // Returns early so that cars without decals cost no controller pin.
  if (!c.shadow_mark && !c.light_mark) return;
  traffic_ctrl_pin_t ctrl(*this);
  if (ctrl) {
    ctrl->release_decal(c.shadow_mark);
    ctrl->release_decal(c.light_mark);
  }
  c.shadow_mark = c.light_mark = nullptr;
}

// Returns a record to the pool, undoing what an active car holds: loose-list entry, decals, place
// in the collision space. Body, geom and record stay for reuse.
void traffic_t::free_car(int32_t index) {
  if (index < 0 || index >= static_cast<int32_t>(cars.size())) return;
  traffic_car_t& c = cars[static_cast<size_t>(index)];
  remove_from_loose_list(index);
  release_marks(c);
  if (index == 0) {
    ai_truck_active = false;
    if (ai_truck_driver) {
      // The driver record lives in the economy's tables.
      bridge_registry_t* r = registry_of(this);
      c_item_t* economy = r ? r->economy : nullptr;
      const bool pinned = economy && citem_acquire(economy);
      driver_set_spawned(ai_truck_driver, false);
      if (pinned) citem_release(economy);
    }
    ai_truck_driver = nullptr;
    // The computer-driven truck and its trailer go with their record.
    entity_proc_t* p = get_process();
    for (c_item_t** h : {&ai_trailer, &ai_truck})
      if (*h) {
        if (p) p->entity_destroy(*h);
        vxapi::ci_dec_refs(*h);
        *h = nullptr;
      }
  }
  if (c.geom && dGeomGetSpace(c.geom)) {
    dSpaceRemove(dGeomGetSpace(c.geom), c.geom);
    if (c.body) dBodyDisable(c.body);
  }
  // Closes the gap and keeps the order: freeing 7 from {3, 7, 9} leaves {3, 9}. The index joins
  // the free list only if it was found active, so freeing a car twice cannot list it twice.
  for (int32_t k = 0; k < active_count; ++k)
    if (active_cars[k] == index) {
      std::memmove(&active_cars[k], &active_cars[k + 1], sizeof(int32_t) * static_cast<size_t>(active_count - k - 1));
      --active_count;
      if (index != 0 && free_count < TRAFFIC_CARS) free_cars[free_count++] = index;
      break;
    }
}

// Takes the first entry each time because the list closes up behind it; the loop relies on
// unlink_car shortening that list.
void traffic_t::remove_all_cars() {
  while (active_count > 0) unlink_car(active_cars[0], true);
}

void traffic_t::remove_ai_truck_car() {
  if (ai_truck_active) unlink_car(0, true);
}

// Refusing duplicates is what lets remove_from_loose_list stop at its first match.
void traffic_t::add_to_loose_list(int32_t index) {
  if (in_loose_list(index) || loose_count >= TRAFFIC_CARS) return;
  loose_cars[loose_count++] = index;
}

bool traffic_t::in_loose_list(int32_t index) const {
  for (int32_t k = 0; k < loose_count; ++k)
    if (loose_cars[k] == index) return true;
  return false;
}

void traffic_t::remove_from_loose_list(int32_t index) {
  for (int32_t k = 0; k < loose_count; ++k)
    if (loose_cars[k] == index) {
      std::memmove(&loose_cars[k], &loose_cars[k + 1], sizeof(int32_t) * static_cast<size_t>(loose_count - k - 1));
      --loose_count;
      return;
    }
}

// Makes at most five random draws, skipping roads without edges, edges with traffic bits set and
// invalid indexes. Null can therefore come back even when usable roads exist, and callers must
// expect it.
edge_t* traffic_t::random_traffic_edge() {
  traffic_ctrl_pin_t ctrl(*this);
  if (!ctrl || road_count <= 0) return nullptr;
  traffic_world_t* w = dynamic_cast<traffic_world_t*>(ctrl.get());
  for (int draw = 0; draw < 5; ++draw) {
    const traffic_road_t& r = roads[static_cast<size_t>(traffic_random_index(road_count))];
    if (r.edge_count <= 0 || r.edges[0] == -1) continue;
    const int32_t e = r.edges[traffic_random_index(r.edge_count)];
    if (w && w->get_edge_traffic_bits(e)) continue;
    if (!ctrl->map.edge_array.valid(e)) continue;
    return &ctrl->map.edge_array[e];
  }
  return nullptr;
}

// Here i is a place in the active list, not a record index as in get_car_position, and it can mean
// another car after one is freed.
bool traffic_t::get_active_car_position(int32_t i, float out[3]) const {
  if (i < 0 || i >= active_count) return false;
  const traffic_car_t& c = cars[static_cast<size_t>(active_cars[i])];
  // A wrecked car is read from its geom, which follows the physics body, rather than from the
  // stored position.
  if (c.wrecked && c.geom) {
    const dReal* p = dGeomGetPosition(c.geom);
    for (int k = 0; k < 3; ++k) out[k] = static_cast<float>(p[k]);
  } else {
    out[0] = c.position.x, out[1] = c.position.y, out[2] = c.position.z;
  }
  return true;
}

// A bad index leaves out untouched, so the caller should set it beforehand; the orientation and
// velocity getters behave the same.
void traffic_t::get_car_position(int32_t index, float out[3]) const {
  if (index < 0 || index >= static_cast<int32_t>(cars.size())) return;
  const orvex::vec_t& p = cars[static_cast<size_t>(index)].position;
  out[0] = p.x, out[1] = p.y, out[2] = p.z;
}

void traffic_t::get_car_orientation(int32_t index, orvex::quat_t* out) const {
  if (index >= 0 && index < static_cast<int32_t>(cars.size())) *out = cars[static_cast<size_t>(index)].orientation;
}

void traffic_t::get_car_velocity(int32_t index, float out[3]) const {
  if (index < 0 || index >= static_cast<int32_t>(cars.size())) return;
  const traffic_car_t& c = cars[static_cast<size_t>(index)];
  out[0] = c.direction.x * c.speed, out[1] = c.direction.y * c.speed, out[2] = c.direction.z * c.speed;
}

void traffic_t::set_target_speed(int32_t index, float speed) {
  if (index >= 0 && index < static_cast<int32_t>(cars.size())) cars[static_cast<size_t>(index)].target_speed = speed;
}

// ---- save section ----

bool traffic_t::save(save_writer_t& out) {
  // The tag goes with its zero byte; no car is saved.
  out.write_bytes(save_tag_traffic, TRAFFIC_TAG_SIZE);
  return out.ok();
}

// The whole tag must match, including its zero byte. On a mismatch the reader has already moved
// on, so the caller must stop at false rather than read the next section.
bool traffic_t::load(save_reader_t& in, uint32_t /*version*/) {
  char tag[TRAFFIC_TAG_SIZE];
  if (!in.read_bytes(tag, TRAFFIC_TAG_SIZE) || std::memcmp(tag, save_tag_traffic, TRAFFIC_TAG_SIZE) != 0) {
    error("Traffic header not found ! Save file corrupted.");
    return false;
  }
  return true;
}
