/*
 * Keeps the economy's tables, profile, jobs and timed events alive for the life of the controller
 * entity, and offers the small operations on them. init registers the controller first and loads
 * the definitions at a later level; destroy gives back references, then tables, then lists.
 * Drivers, docks and cargos sit in arrays that other records point into or index, so lookups check
 * the range and answer null or -1. Other actors are reached through the registry for the length of
 * one callback.
 */
#include "game/economy_ctrl.h"

#include <cstdlib>
#include <cstring>
#include <new>

#include "base/actor_calls.h"
#include "base/bridge_registry.h"
#include "base/class_record.h"
#include "base/client_calls.h"
#include "base/engine_api.h"
#include "base/text_util.h"
#include "base/world_calls.h"
#include "road/base_ctrl.h"
#include "road/map/map_sections.h"
#include "road/resources/resource_server.h"
#include "vx/gfx.h"

namespace {

// Level -10 registers the economy and level 0 loads its definitions; init tells the two apart by
// these codes.
const int init_codes[] = {-10, 0};
const int destroy_codes[] = {0};

}  // namespace

const level_list_t economy_ctrl_t::init_list = {&game_entity_t::init_list, 2, init_codes};
const level_list_t economy_ctrl_t::destroy_list = {&entity_t::destroy_list, 1, destroy_codes};
const entity_reg_t economy_ctrl_record = class_record<economy_ctrl_t>("economy.ctrl", 0);

// ---- index lists ----

index_list_t::index_list_t(uint32_t room) {
  items = static_cast<uint32_t*>(std::malloc(sizeof(uint32_t) * room));
  // A failed allocation leaves a capacity of 0, and append then tries again with room for 8.
  capacity = items ? room : 0;
}

index_list_t::~index_list_t() { std::free(items); }

bool index_list_t::append(uint32_t v) {
  if (count == capacity) {
    const uint32_t room = capacity ? capacity * 2 : 8;
    auto* grown = static_cast<uint32_t*>(std::realloc(items, sizeof(uint32_t) * room));
    // On failure realloc leaves the old block alone, so the list keeps its entries and only the
    // new value is missing.
    if (!grown) return false;
    items = grown, capacity = room;
  }
  items[count++] = v;
  return true;
}

cargo_t::~cargo_t() {
  for (truck_model_calls_t*& t : trailers) {
    delete t;
    t = nullptr;
  }
}

// ---- the profile ----

int32_t player_profile_t::get_loan_limit() const {
  // -0.05 as single precision rounds to just above -0.05: 20 still counts as one step.
  const float step = -0.049999997f;
  // The cast cuts towards zero, so the limit grows in whole steps: prestige 0 gives 100000,
  // prestige 30 gives -1.5, cut to -1, and so 200000.
  return (1 - static_cast<int32_t>(static_cast<float>(prestige) * step)) * 100000;
}

driver_t* player_profile_t::own_driver() const { return drivers.empty() ? nullptr : *drivers.first(); }

owned_truck_t* player_profile_t::own_truck() const {
  return trucks.empty() ? nullptr : const_cast<owned_truck_t*>(trucks.first());
}

// ---- driver routes ----

namespace {

int32_t route_step(const driver_t* d, int steps) {
  if (!d || !d->route_edges) return -1;
  // A route driven from its end counts down: at index 2, two steps on is entry 0 and three would
  // be -1, past the route.
  const int32_t at = d->current_route_index + ((d->route_flags & ROUTE_FROM_END) ? -steps : steps);
  return at >= 0 && at < d->route_edge_count ? d->route_edges[at] : -1;
}

}  // namespace

int32_t driver_next_route_edge(const driver_t* d) { return route_step(d, 1); }
int32_t driver_second_route_edge(const driver_t* d) { return route_step(d, 2); }

void driver_set_spawned(driver_t* d, bool spawned) {
  if (!d) return;
  if (spawned)
    d->route_flags |= ROUTE_SPAWNED;
  else
    d->route_flags &= static_cast<uint8_t>(~ROUTE_SPAWNED);
}

// ---- the controller ----

economy_ctrl_t::economy_ctrl_t() : randomizer(static_cast<uint32_t>(vxapi::tmr_read())) {}

economy_ctrl_t::~economy_ctrl_t() { free_tables(); }

const char* economy_ctrl_t::get_default_name() const { return "economy_ctrl"; }
const level_list_t* economy_ctrl_t::get_init_list() const { return &init_list; }
const level_list_t* economy_ctrl_t::get_destroy_list() const { return &destroy_list; }

int economy_ctrl_t::init(int code) {
  // The base class goes first, and its non-zero answer stops this level before anything is
  // registered or loaded.
  if (int r = game_entity_t::init(code)) return r;
  if (code == -10) {
    bridge_registry_t* registry = registry_of(this);
    // A second economy is refused (logged by the registry) and answers 0.
    if (registry) registry->register_economy(get_item());
  } else if (code == 0) {
    loading_message("@@ui_loading_cargos@@");
    load_economy_defs();
    fill_truck_shelf();
  }
  return 0;
}

void economy_ctrl_t::destroy(int code) {
  game_entity_t::destroy(code);
  // Cleanup belongs to level 0 alone; other codes end with the base class.
  if (code != 0) return;
  discard();
  for (vdatalist_t<job_t>* list : {&jobs.offered(), &jobs.hauled()})
    for (job_t& j : *list)
      if (j.trailer) vxapi::ci_dec_refs(j.trailer), j.trailer = nullptr;
  if (arrow_model) vxapi::zsm_free(arrow_model);
  arrow_model = nullptr;
  if (arrow_material) vxapi::ci_dec_refs(arrow_material);
  arrow_material = nullptr;
  // The jobs held the trailers' one reference each.
  job_trailers.remove_all();
  release_truck_items();
  // Deletes the drivers that profile.drivers points to, so that list must be emptied before this
  // call returns, as happens below.
  free_tables();
  if (target_marker)
    with_base([&](base_ctrl_t& ctrl) {
      if (ctrl.resource_server) ctrl.resource_server->release_target(target_marker);
    });
  target_marker = nullptr;
  profile.trucks.remove_all();
  profile.drivers.remove_all();
  jobs.clear();
  events.remove_all();
  truck_shelf.clear();
  truck_shelf_filled = false;
}

void economy_ctrl_t::free_tables() {
  // Pointers and counts are reset together, so the range checks fail afterwards and the destructor
  // can run this again after destroy without a double delete.
  delete[] cargos;
  cargos = nullptr;
  cargo_count = 0;
  delete[] city_docks;
  city_docks = nullptr;
  city_count = 0;
  delete[] docks;
  docks = nullptr;
  dock_count = 0;
  delete[] route_plans;
  route_plans = nullptr;
  delete[] drivers;
  drivers = nullptr;
  driver_count = 0;
}

void economy_ctrl_t::draw() {
  // The arrow belongs to the main view, so a mirror pass skips it.
  if (mirror_pass != 0 || !arrow_shown || !arrow_model) return;
  const cvar_t* v = vxapi::cvar_get("g_target_arrow");
  if (std::strcmp(cvar_string_value(v), "1") != 0) return;
  const float eye[3] = {0, 270, -1000};
  float at[3];
  // The point is given in camera space, 270 up and 1000 ahead along -z. The inverse camera matrix
  // takes it into the world, so the arrow stays at the same place on the screen.
  _mult_point_matrix_fast(at, eye, gfx_camera_inverse());
  orvex::quat_t tilt;
  const float ypr[3] = {-15.0f, 0.0f, 0.0f};
  tilt.set_ypr(ypr);
  const orvex::quat_t q = arrow_orientation * tilt;
  matrix_set_quat(arrow_matrix, q);
  // The position goes into the fourth column of the row-major matrix, after the rotation has been
  // written.
  arrow_matrix[3] = at[0], arrow_matrix[7] = at[1], arrow_matrix[11] = at[2];
  world_draw_model(this, arrow_model, arrow_matrix, 0xFFFFFFFFu, 0);
}

// ---- small operations ----

bool economy_ctrl_t::job_allowed(const job_t* job) const {
  if (!job) return false;
  // An employee may take just the jobs already assigned to his own driver; in other modes the
  // driver does not matter.
  if (mode != CAREER_EMPLOYEE) return true;
  const driver_t* own = profile.own_driver();
  return own && job->driver == own;
}

int32_t economy_ctrl_t::get_player_voice() const {
  const driver_t* own = profile.own_driver();
  return own ? own->voice : 0;
}

bool economy_ctrl_t::player_voice_female() const {
  const driver_t* own = profile.own_driver();
  return own && own->voice < 2;
}

int32_t economy_ctrl_t::get_job_pickup_item() const {
  const owned_truck_t* truck = profile.own_truck();
  // Looks at the planned job, not a hauled one, so the answer is -1 again once the plan is
  // dropped.
  if (!truck || !truck->driver || !truck->driver->planned_job) return -1;
  const int32_t dock = truck->driver->planned_job->source_dock;
  return dock >= 0 && dock < dock_count && docks ? docks[dock].edge : -1;
}

timed_event_t* economy_ctrl_t::add_timed_event(driver_t* driver, uint32_t time, uint32_t kind) {
  for (timed_event_t& e : events)
    if (e.time >= time) return events.insert_before(&e, timed_event_t{time, driver, kind});
  return events.append(timed_event_t{time, driver, kind});
}

void economy_ctrl_t::remove_timed_events(const driver_t* driver) {
  events.remove_if([&](const timed_event_t& e) { return e.driver == driver; });
}

void economy_ctrl_t::remove_timed_events_of_kind(const driver_t* driver, uint32_t kind) {
  events.remove_if([&](const timed_event_t& e) { return e.driver == driver && e.kind == kind; });
}

void economy_ctrl_t::unplan_job(driver_t* driver) {
  if (!driver || !driver->planned_job) return;
  job_t* job = driver->planned_job;
  // Job and driver point at each other, so both links must be cleared together, or one would still
  // claim the other.
  job->driver = nullptr;
  job->flags &= ~JOB_PLANNED;
  driver->planned_job = nullptr;
  // The player's timed events are left in place; for other drivers the trip's events go with the
  // plan.
  if (!(driver->flags & DRIVER_PLAYER)) {
    remove_timed_events_of_kind(driver, EVENT_MID_TRIP);
    remove_timed_events_of_kind(driver, EVENT_PICK_UP);
  }
}

void economy_ctrl_t::step_job_trailers() {
  for (c_item_t* t : job_trailers) with_calls<vehicle_calls_t>(t, [](vehicle_calls_t& v) { v.physics_step(); });
}

void economy_ctrl_t::with_base(fn_ref<void(base_ctrl_t&)> fn) const {
  bridge_registry_t* registry = registry_of(this);
  // fn does not run when the base controller is absent or of another class, so callers must give
  // their results a default beforehand.
  with_calls<entity_t>(registry ? registry->base_ctrl : nullptr, [&](entity_t& e) {
    if (auto* ctrl = dynamic_cast<base_ctrl_t*>(&e)) fn(*ctrl);
  });
}

void economy_ctrl_t::with_hud(fn_ref<void(car_hud_calls_t&)> fn) const {
  bridge_registry_t* registry = registry_of(this);
  if (!registry) return;
  with_calls<car_actor_calls_t>(registry->avatar, [&](car_actor_calls_t& car) {
    if (car_hud_calls_t* hud = car.hud()) fn(*hud);
  });
}

void economy_ctrl_t::hud_message(const char* text) const {
  with_hud([&](car_hud_calls_t& h) { h.add_message(text, true); });
}

const driver_t* economy_ctrl_t::driver_at(int32_t index) const {
  return index >= 0 && index < driver_total() ? &drivers[index] : nullptr;
}

driver_t* economy_ctrl_t::driver_at(int32_t index) {
  return index >= 0 && index < driver_total() ? &drivers[index] : nullptr;
}

const loading_dock_t* economy_ctrl_t::dock_at(int32_t index) const {
  return index >= 0 && index < dock_total() ? &docks[index] : nullptr;
}

const cargo_t* economy_ctrl_t::cargo_at(uint32_t index) const {
  // The count is checked for being positive before the cast, as a negative one would become a huge
  // unsigned bound.
  return cargos && cargo_count > 0 && index < static_cast<uint32_t>(cargo_count) ? &cargos[index] : nullptr;
}

const index_list_t* economy_ctrl_t::docks_of_city(int32_t city) const {
  return city >= 0 && city < city_total() ? &city_docks[city] : nullptr;
}
