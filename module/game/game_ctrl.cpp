/*
 * Runs a loaded game world: it brings up an ODE rigid-body world, loads the map, and then turns
 * each frame's time into fixed physics steps, clock minutes and fatigue. Init code -10 makes the
 * physics world and code 10 loads the map and what depends on it; destroy code 0 takes down the
 * physics and what the controller itself holds. Within a step the moving bodies first get road
 * geometry prepared around them, then contacts are made, solved and discarded. The player's truck,
 * police and economy are reached through the bridge registry, so the viewer and edge queries
 * preset a neutral answer for when they are absent.
 */
#include "game/game_ctrl.h"

#include <ode/ode.h>

#include <cmath>
#include <cstring>

#include "base/actor_calls.h"
#include "base/bridge_registry.h"
#include "base/class_record.h"
#include "base/engine_api.h"
#include "base/light_values.h"
#include "base/ode_runtime.h"
#include "base/text_util.h"
#include "base/world_calls.h"
#include "game/contact_rules.h"
#include "game/economy_ctrl.h"
#include "game/road_marks.h"
#include "road/resources/resource_draw.h"
#include "road/resources/resource_server.h"
#include "vx/gfx.h"
#include "vx/text.h"

// Not built here yet, each a hook of its own: the economy's new career, and
// the resource server's physical instances (their bodies, world_bodies.h)
// and their draw.

namespace {

// The element counts in the level lists below (3 and 1) are written by hand and must follow these
// arrays.
const int init_codes[] = {-10, 0, 10};
const int destroy_codes[] = {0};

// Twice the usual 981 cm/s^2: a falling body gains about 65 cm/s in one step of 0.033 s.
constexpr float world_gravity = -1962.0f;  // cm/s^2
constexpr float world_cfm = 1e-6f;
// The share of a joint's error ODE tries to remove in one step: of a 10 cm error, about 8 cm.
constexpr float world_erp = 0.8f;

// A missing cvar counts as off, and so does a value other than 1.
bool ode_timings_on() {
  const cvar_t* v = vxapi::cvar_get("g_ode_timings");
  return v && v_atoi(cvar_string_value(v)) == 1;
}

double cycles_ms(uint64_t cycles) { return static_cast<double>(vxapi::tmr_cycles_to_usec(cycles)) * 0.001; }

// The item the registry holds in a slot, with a reference of our own.
c_item_t* take_ref(c_item_t* item) {
  if (item) vxapi::ci_inc_refs(item);
  return item;
}

// Takes the pointer by reference and nulls it, so a second destroy finds nothing left to release.
void drop_ref(c_item_t*& item) {
  if (item) vxapi::ci_dec_refs(item);
  item = nullptr;
}

// Nulls the caller's handle as well, which makes repeated calls harmless.
void stop_sound(snd_handle_t*& s) {
  if (!s) return;
  vxapi::snd_stop(s);
  vxapi::snd_delete(s);
  s = nullptr;
}

}  // namespace

const level_list_t game_ctrl_t::init_list = {&base_ctrl_t::init_list, 3, init_codes};
const level_list_t game_ctrl_t::destroy_list = {&base_ctrl_t::destroy_list, 1, destroy_codes};
const entity_reg_t game_ctrl_record = class_record<game_ctrl_t>("game.ctrl", 0);

// Both ends are inclusive by whole hours, and the day part of the clock falls away: 1740 is hour
// 29, so 5, still night; 1800 is hour 6, day.
bool clock_is_night(uint32_t clock) {
  const uint32_t hour = (clock / 60) % 24;
  return hour >= 21 || hour <= 5;
}

game_ctrl_t::game_ctrl_t() : base_ctrl_t(game_segment_count) {
  // Both lists hold the same record type, but each with a size worked out from its own capacity,
  // so a mark has to return to the list or spares of its own size.
  small_marks.init_mm(mark_record_size(small_mark_capacity), 32);
  large_marks.init_mm(mark_record_size(large_mark_capacity), 4);
  spare_small_marks.reserve(max_spare_small_marks);
  spare_large_marks.reserve(max_spare_large_marks);
}

game_ctrl_t::~game_ctrl_t() {
  // A controller whose init failed may never see destroy 0.
  destroy_all_object_physics();
  // Comes after the instances have given up their bodies: dWorldDestroy frees the bodies left in
  // the world, and an instance destroyed later would hold a dead handle. After a normal destroy 0
  // the world is already null and this returns at once.
  destroy_physics_world();
  delete[] dealer_points;
}

const char* game_ctrl_t::get_default_name() const { return "game_ctrl"; }
const level_list_t* game_ctrl_t::get_init_list() const { return &init_list; }
const level_list_t* game_ctrl_t::get_destroy_list() const { return &destroy_list; }

// ---- life cycle ----

bool game_ctrl_t::create_physics_world() {
  // A repeated call keeps the existing world, so a bench may make it before init -10 does.
  if (world) return true;
  if (!ode_acquire()) {
    error("ODE cannot be set up: no physics world");
    return false;
  }
  // Remembers that this controller owes ODE one release; destroy_physics_world pays it and clears
  // the flag.
  ode_held_ = true;
  world = dWorldCreate();
  // The top space holds the bodies and the road space: few enough for a
  // simple space, whose collide allocates nothing (a hash space builds its
  // table on the heap at every step). The road space's many geoms stay
  // hashed; a body meets them through dSpaceCollide2, which walks them
  // without a table.
  collision_world = dSimpleSpaceCreate(nullptr);
  // Nesting makes the road space itself one geom of the top space, which is why step_physics and
  // the teardown meet it in the top space's list.
  road_collision_world = dHashSpaceCreate(collision_world);
  // Geoms belong to whoever made them; a destroyed space leaves them alone.
  dSpaceSetCleanup(collision_world, 0);
  dSpaceSetCleanup(road_collision_world, 0);
  probe_triangles = collect_probe_triangles;
  // Bodies at rest become disabled. step_physics lists only enabled ones, so a resting body also
  // stops asking for road segments.
  dWorldSetAutoDisableFlag(world, 1);
  contact_group = dJointGroupCreate(0);
  dWorldSetGravity(world, 0, world_gravity, 0);
  dWorldSetCFM(world, world_cfm);
  dWorldSetERP(world, world_erp);
  dWorldSetQuickStepNumIterations(world, physics_iterations);
  contact_world = {world, contact_group};
  // Made in no space, so the step's dSpaceCollide does not pair it with the bodies, and
  // destroy_physics_world has to destroy it on its own.
  probe_geom = dCreateBox(nullptr, 1, 1, 1);
  dGeomSetCategoryBits(probe_geom, probe_category);
  return true;
}

void game_ctrl_t::destroy_physics_world() {
  if (!world) return;
  // Geoms still listed belong to their owners; only the spaces go.
  for (dSpaceID space : {road_collision_world, collision_world})
    if (space)
      while (dSpaceGetNumGeoms(space) > 0) dSpaceRemove(space, dSpaceGetGeom(space, 0));
  // By now the loop has emptied both spaces, and has also taken the road space out of the top one,
  // so each can be destroyed separately.
  dJointGroupDestroy(contact_group);
  dSpaceDestroy(road_collision_world);
  dSpaceDestroy(collision_world);
  dWorldDestroy(world);
  dGeomDestroy(probe_geom);
  contact_group = nullptr;
  contact_world = {};
  road_collision_world = collision_world = nullptr;
  world = nullptr;
  probe_geom = nullptr;
  if (ode_held_) ode_release();
  ode_held_ = false;
}

int game_ctrl_t::init(int code) {
  // The base goes first and its nonzero result ends this level before anything here is set up.
  if (int r = base_ctrl_t::init(code)) return r;
  bridge_registry_t* registry = registry_of(this);
  if (code == -10) {
    if (!create_physics_world()) return -1;
    // A second base controller is refused (logged by the registry) and still runs.
    register_in_bridge_registry();
    gas_flow_sound = vxapi::_snd_new("/sounds/ui/gas_flow.ogg", SND_F_LOOP, 10);
  } else if (code == 0) {
    registry_ui_calls()->pshow(-1);
    if (registry) notebook_window = registry->insert_window("menu", "notebook", 4, "/ui/notebook/notebook.esc");
  } else if (code == 10) {
    // From here the order matters: the map is loaded before its features are prepared and the item
    // trees rebuilt, and the map window has to exist before attach_map_view looks for its view.
    clear_map();
    if (registry) traffic = take_ref(registry->traffic);
    // A negative result is an error and becomes init's own result. Any other value is passed on as
    // the offset at which the economy reads its route plans from the same map path.
    const int32_t n = load_map(registry ? registry->map_path() : "", nullptr);
    if (n < 0) return n;
    read_route_plans(n);
    build_music_list();
    prepare_map_features();
    rebuild_item_trees();
    if (registry) map_window = take_ref(registry->insert_window("gameui_map", "map", 0x34, "/ui/gmap.esc"));
    attach_map_view();
    world_spawn_police(this, "/scripts/game/police.esc");
    reset_map_position();
    // Comes after read_route_plans, so the economy has been given the map's plans before its new
    // game begins.
    start_new_career();
    saved.map_shown = true;
    if (map_window) registry_ui_calls()->wshow(map_window, 0);
  }
  return 0;
}

void game_ctrl_t::destroy(int code) {
  // The instances outlive the world only as records.
  if (code == 0) destroy_all_object_physics();
  // The base is torn down while the traffic reference is still held, so a segment release hook
  // called from there can still unregister its roads.
  base_ctrl_t::destroy(code);
  if (code != 0) return;
  release_city_shadow();
  // Cleared before the references go, because it points at a component of the map window and could
  // otherwise outlive it.
  map_area = nullptr;
  drop_ref(map_view);
  drop_ref(map_window);
  hazards.remove_all();
  switching_prefabs.remove_all();
  stop_sound(music_track);
  music_on = false;
  music_names.clear();
  music_count = 0;
  stop_sound(dock_sound);
  stop_sound(city_sound);
  destroy_physics_world();
  spare_small_marks.clear();
  spare_large_marks.clear();
  small_marks.remove_all();
  large_marks.remove_all();
  drop_ref(traffic);
  stop_sound(gas_flow_sound);
  delete[] dealer_points;
  dealer_points = nullptr;
  // Pointer and count are cleared together: is_point_enabled and grant_all_dealers trust the count
  // alone before they index the array.
  dealer_point_count = 0;
}

// ---- per frame ----

void game_ctrl_t::handler() {
  // Physics runs before the clock and the clock before the night flag, so the updates further down
  // see the hour of this frame, while the base handler still sees the flag of the last one.
  base_ctrl_t::handler();
  entity_proc_t* proc = get_process();
  // Without a process no time passes, but the updates still run.
  const float dt = proc ? proc->get_frame_time() : 0.0f;
  last_steps = step_physics(dt);
  if (saved.impulse_guard > 0.0f) saved.impulse_guard -= dt;
  advance_clock(dt);
  show_clock(saved.clock, nullptr);
  game_night_flag = clock_is_night(saved.clock) ? 1 : 0;
  update_cut_plane_sides();
  update_impulses();
  update_map_window();
  // The notebook opens once the bridge has drawn the owned trucks' pictures.
  if (notebook_pending && notebook_window) {
    const bridge_registry_t* registry = registry_of(this);
    // Without a registry there are no pictures to wait for, so the window opens at once.
    if (!registry || !registry->truck_icons_dirty) {
      registry_ui_calls()->wshow(notebook_window, 0x20000000);
      notebook_pending = false;
    }
  }
  update_services();
  update_fatigue();
  update_hazards(dt);
  update_city_sounds(dt);
  update_music();
}

int game_ctrl_t::step_physics(float dt) {
  if (!world) return 0;
  const bool timings = ode_timings_on();
  const uint64_t loop_start = timings ? vxapi::tmr_get_cycles() : 0;
  // Time left over from earlier frames counts too. A frame of 0.1 s from an empty accumulator
  // gives three steps and keeps 0.001 s; one of 0.2 s gives five, finds 0.035 s still waiting and
  // drops it.
  step_accumulator += dt;
  int steps = 0;
  while (step_accumulator > world_step_seconds) {
    if (steps == physics_max_steps) {
      // A stall is not caught up: the time beyond the cap is dropped.
      step_accumulator = 0.0f;
      break;
    }
    const uint64_t step_start = timings ? vxapi::tmr_get_cycles() : 0;
    step_accumulator -= world_step_seconds;
    // The walk adds road geoms to the spaces, so the moving bodies are listed first.
    moving_geoms_.clear();
    const int n = dSpaceGetNumGeoms(collision_world);
    for (int i = 0; i < n; ++i) {
      dGeomID g = dSpaceGetGeom(collision_world, i);
      // Passes over the nested road space, which is listed here as a geom but carries no body.
      if (dGeomIsSpace(g)) continue;
      dBodyID body = dGeomGetBody(g);
      if (body && dBodyIsEnabled(body)) moving_geoms_.push_back(g);
    }
    for (dGeomID g : moving_geoms_) prepare_segments_around(g);
    // Nothing changes the road space while the pairs are made: one read of
    // it serves every body geom that reaches it.
    contact_world.road = road_index_.read(road_collision_world) ? &road_index_ : nullptr;
    // The near callback puts its contact joints into contact_group, so this has to come before
    // dWorldQuickStep, which solves them.
    dSpaceCollide(collision_world, &contact_world, world_near_callback);
    // The index is valid only for the collide pass: the pointer goes before the index is dropped,
    // so no later callback can read a stale one.
    contact_world.road = nullptr;
    road_index_.drop();
    dWorldQuickStep(world, world_step_seconds);
    // Contacts live for a single step. Left in the group they would pile up and keep holding
    // bodies that have since parted.
    dJointGroupEmpty(contact_group);
    physics_step_update();
    ++steps;
    if (timings) verbose("ODE physics current step in %f ms.", cycles_ms(vxapi::tmr_get_cycles() - step_start));
  }
  if (timings) {
    message("ODE physics %d steps in %f ms. %d objects in collision_world and %d in road_collision_world.", steps,
            cycles_ms(vxapi::tmr_get_cycles() - loop_start), dSpaceGetNumGeoms(collision_world),
            dSpaceGetNumGeoms(road_collision_world));
    int active = 0;
    const int n = dSpaceGetNumGeoms(road_collision_world);
    for (int i = 0; i < n; ++i) active += dGeomIsEnabled(dSpaceGetGeom(road_collision_world, i)) ? 1 : 0;
    message("%d of them is active", active);
  }
  return steps;
}

// Called after the solver in each step, so zero to five times a frame, and everything here sees
// the bodies' new positions. Work that should happen once a frame belongs in handler.
void game_ctrl_t::physics_step_update() {
  bridge_registry_t* registry = registry_of(this);
  if (registry) {
    with_kept_calls(registry->avatar, avatar_vehicle_cast_, [](vehicle_calls_t& v) { v.physics_step(); });
    with_kept_calls(registry->police, police_vehicle_cast_, [](vehicle_calls_t& v) { v.physics_step(); });
  }
  step_job_trailers();
  with_calls<traffic_calls_t>(traffic, [](traffic_calls_t& t) { t.post_physics_step(); });
  update_physical_instances();
}

void game_ctrl_t::prepare_segments_around(dxGeom* geom) {
  dReal aabb[6];
  dGeomGetAABB(geom, aabb);
  // ODE orders the box as min x, max x, min y, max y, min z, max z, so the lows sit at the even
  // places.
  const float lo[3] = {static_cast<float>(aabb[0]), static_cast<float>(aabb[2]), static_cast<float>(aabb[4])};
  const float hi[3] = {static_cast<float>(aabb[1]), static_cast<float>(aabb[3]), static_cast<float>(aabb[5])};
  bounds5_t b;
  bounds5_of_box(b, lo, hi);
  if (item_tree) {
    bounds5_t wide = b;
    // One margin fits all five axes because the two diagonal ones are halved: moving x and z out
    // by 5000 each moves (x + z) / 2 and (x - z) / 2 out by 5000 as well. Items are thus activated
    // well before a body reaches them, while the edges use the tight box.
    for (int k = 0; k < 5; ++k) wide.min[k] -= 5000.0f, wide.max[k] += 5000.0f;
    activate_misc_items(item_tree, wide);
  }
  walk_collision_tree(edge_tree, b);
}

bool game_ctrl_t::is_night() const { return game_night_flag != 0; }

void game_ctrl_t::draw() {
  // A mirror pass leaves the stored position alone, so update_cut_plane_sides keeps working from
  // the main camera.
  if (mirror_pass == 0) gfx_get_camera(camera_position);
  bounds5_t view;
  compute_view_bounds(view);
  update_visible_segments(view);
  float viewer[3];
  get_viewer_position(viewer);
  draw_resources_in_world(this, viewer, interpolation_factor());
}

float game_ctrl_t::interpolation_factor() const {
  // The share of the next step already waiting in the accumulator: 0.0165 s gives 0.5. The clamp
  // keeps the blend in range whatever the accumulator holds.
  const float f = step_accumulator / world_step_seconds;
  return f < 0.0f ? 0.0f : f > 1.0f ? 1.0f : f;
}

void game_ctrl_t::compute_view_bounds(bounds5_t& out) const {
  // The early returns below leave the caller with this reset box.
  bounds5_reset(out);
  if (!edge_tree && !item_tree) return;
  gfx_camera_t cam{};
  gfx_get_camera_info(&cam);
  if (!cam.inverse || cam.width <= 0.0f) return;
  // The field of view is in degrees and spans the width; the half height follows from the aspect
  // ratio. The four corners lie on the far plane, down the negative z axis of the eye.
  const float half_w = std::tan(cam.fov * 0.5f * 0.017453292f) * cam.z_far;
  const float half_h = cam.height * half_w / cam.width;
  float lo[3] = {cam.position[0], cam.position[1], cam.position[2]};
  float hi[3] = {lo[0], lo[1], lo[2]};
  for (int c = 0; c < 4; ++c) {
    const float eye[3] = {c & 1 ? half_w : -half_w, c & 2 ? half_h : -half_h, -cam.z_far};
    float p[3];
    _mult_point_matrix_fast(p, eye, cam.inverse);
    for (int k = 0; k < 3; ++k) lo[k] = std::fmin(lo[k], p[k]), hi[k] = std::fmax(hi[k], p[k]);
  }
  for (int k = 0; k < 3; ++k) out.min[k] = lo[k], out.max[k] = hi[k];
  // Axes 3 and 4 are the diagonals (x + z) / 2 and (x - z) / 2. The lowest difference pairs the
  // low x with the high z: x 0..10 and z 0..4 give 0..7 and -2..5.
  out.min[3] = (lo[0] + lo[2]) * 0.5f, out.max[3] = (hi[0] + hi[2]) * 0.5f;
  out.min[4] = (lo[0] - hi[2]) * 0.5f, out.max[4] = (hi[0] - lo[2]) * 0.5f;
}

// ---- clock and fatigue ----

void game_ctrl_t::advance_clock(float dt) {
  // Only whole minutes move to the clock and the rest waits here, so short frames lose nothing:
  // two frames of 0.5 s add 0.667 each, which makes one minute and leaves 0.333.
  saved.clock_fraction += dt * (1.0f / 60.0f) * 80.0f;
  const int32_t n = static_cast<int32_t>(saved.clock_fraction);
  saved.clock += static_cast<uint32_t>(n);
  saved.clock_fraction -= static_cast<float>(n);
}

void game_ctrl_t::set_clock_next_day(uint32_t minute) {
  // The day goes up by one even if minute is still ahead today: clock 2000 is in day 1, so minute
  // 480 gives 2 * 1440 + 480 = 3360.
  saved.clock = minute + (saved.clock / minutes_per_day + 1) * minutes_per_day;
  // Keeps update_fatigue from counting the skipped hours as time awake.
  saved.fatigue_clock = saved.clock;
}

// The running total since day 0, not the minute within a day: 08:00 of day 2 gives 3360.
int32_t game_ctrl_t::get_day_minutes() const { return static_cast<int32_t>(saved.clock); }

void game_ctrl_t::update_fatigue() {
  // Counts the minutes since the last call, so a jump of the clock adds fatigue unless
  // fatigue_clock is moved along with it. Fatigue builds up even with the option off, and is not
  // capped here.
  const uint32_t d = saved.clock - saved.fatigue_clock;
  saved.fatigue_clock = saved.clock;
  saved.fatigue += static_cast<float>(d) * 0.0013888889f;
  if (game_opt_fatigue) with_hud([&](car_hud_calls_t& h) { h.set_fatigue(saved.fatigue); });
}

int32_t game_ctrl_t::get_sleep_minutes() const {
  if (!game_opt_fatigue) return 0;
  // Full fatigue or more asks for six hours; below that the need is proportional, so 0.5 gives 180
  // minutes.
  if (saved.fatigue >= 1.0f) return 360;
  return static_cast<int32_t>(360.0f * saved.fatigue);
}

void game_ctrl_t::show_clock(uint32_t minutes, c_item_t* view) {
  with_hud([&](car_hud_calls_t& h) { h.set_clock(minutes, view); });
}

void game_ctrl_t::show_hud_panel(bool show) {
  with_hud([&](car_hud_calls_t& h) { h.show_fatigue_panel(show); });
}

void game_ctrl_t::grant_all_dealers() {
  for (int32_t i = 0; i < dealer_point_count; ++i) dealer_points[i].flags |= DEALER_VISITED;
}

template <class F>
void game_ctrl_t::with_hud(F&& fn) const {
  // Runs fn at most once, and not at all without a registry, a player's car or its HUD; callers
  // get no sign of which.
  bridge_registry_t* registry = registry_of(this);
  if (!registry) return;
  with_kept_calls(registry->avatar, avatar_car_cast_, [&](car_actor_calls_t& car) {
    if (car_hud_calls_t* hud = car.hud()) fn(*hud);
  });
}

// ---- viewer and cities ----

void game_ctrl_t::get_viewer_position(float out[3]) const {
  // Set first because the call below may not run: without a truck the viewer stands at the origin.
  out[0] = out[1] = out[2] = 0.0f;
  bridge_registry_t* registry = registry_of(this);
  if (registry) with_kept_calls(registry->avatar, avatar_vehicle_cast_, [&](vehicle_calls_t& v) { v.get_position(out); });
}

void game_ctrl_t::get_viewer_orientation(orvex::quat_t* out) const {
  out->set_identity();
  bridge_registry_t* registry = registry_of(this);
  if (registry)
    with_kept_calls(registry->avatar, avatar_vehicle_cast_, [&](vehicle_calls_t& v) { v.get_orientation(out); });
}

// Works from a registry alone, without a controller, so it makes the cast anew each time;
// get_player_edge uses the controller's kept cast.
edge_t* player_edge_of(const bridge_registry_t* registry) {
  edge_t* edge = nullptr;
  if (registry)
    with_calls<car_actor_calls_t>(registry->avatar, [&](car_actor_calls_t& car) { edge = car.current_edge(); });
  return edge;
}

edge_t* game_ctrl_t::get_player_edge() const {
  edge_t* edge = nullptr;
  if (const bridge_registry_t* registry = registry_of(this))
    with_kept_calls(registry->avatar, avatar_car_cast_, [&](car_actor_calls_t& car) { edge = car.current_edge(); });
  return edge;
}

int32_t game_ctrl_t::get_player_city() const {
  float p[3];
  get_viewer_position(p);
  // The same five axes as the item bounds. The diagonals cut the corners off the box, so a point
  // inside in x and z can still be outside the city.
  const float q[5] = {p[0], p[1], p[2], (p[0] + p[2]) * 0.5f, (p[0] - p[2]) * 0.5f};
  for (int32_t i : live_cities) {
    if (i < 0 || i >= map.item_array.count()) continue;
    const misc_item_t& item = map.item_array[i];
    bool inside = true;
    for (int k = 0; k < 5 && inside; ++k) inside = q[k] >= item.bounds.min[k] && q[k] <= item.bounds.max[k];
    // The first live city that holds the point wins, in list order; its parameter 4 is the answer,
    // not its index in the map.
    if (inside) return static_cast<int32_t>(item_param(item, 4));
  }
  return -1;
}

bool game_ctrl_t::in_city_shadow(const float position[3]) const {
  if (!city_shadow_bytes) return false;
  const float u = (position[0] - city_shadow_transform[0]) * city_shadow_transform[1];
  const float v = (position[2] - city_shadow_transform[2]) * city_shadow_transform[3];
  // Written as a negated test so that a NaN coordinate is refused too, before it can become an
  // index.
  if (!(u >= 0.0f && u < 1.0f && v >= 0.0f && v < 1.0f)) return false;
  // Scaling by 255 rather than 256 keeps the cell at 254 or below: u = 0.5 gives 127.5, halfway
  // between columns 127 and 128.
  const float fx = u * 255.0f, fy = v * 255.0f;
  const int i = static_cast<int>(std::floor(fx)), j = static_cast<int>(std::floor(fy));
  const float ax = fx - static_cast<float>(i), ay = fy - static_cast<float>(j);
  // i and j stay below 255, so their neighbours are inside the image.
  auto at = [&](int x, int y) { return static_cast<float>(city_shadow_bytes[y * 256 + x]); };
  const float top = at(i, j) * (1 - ax) + at(i + 1, j) * ax;
  const float bottom = at(i, j + 1) * (1 - ax) + at(i + 1, j + 1) * ax;
  // Shadow means a blended value below 25.6 on the image's scale of 0 to 255.
  return (top * (1 - ay) + bottom * ay) / 256.0f < 0.1f;
}

void game_ctrl_t::update_cut_plane_sides() {
  for (int32_t i : live_cut_planes) {
    if (i < 0 || i >= map.item_array.count()) continue;
    misc_item_t& item = map.item_array[i];
    item_param(item, 1) = static_cast<uint32_t>(cut_plane_side(camera_position[0], camera_position[1], camera_position[2], item));
  }
}

bool game_ctrl_t::accept_mover(const misc_item_t& item) const {
  // The two flags work separately: 0x80 admits an item at night and 0x100 bars it by day. With
  // neither it moves by day only, with both at night only, and with 0x80 alone at all hours.
  if (game_night_flag) return (item.flags & 0x80) != 0;
  return (item.flags & 0x100) == 0;
}

void game_ctrl_t::set_decal_fade(float far_distance2, float near_distance2, const float camera[3]) {
  decal_far2 = far_distance2;
  decal_near2 = near_distance2;
  // Both limits are squared distances and must differ, or this divides by zero. The header's
  // defaults show the sum: 1 / (6.25e8 - 2.25e8) = 2.5e-9.
  decal_fade = 1.0f / (far_distance2 - near_distance2);
  for (int k = 0; k < 3; ++k) decal_camera[k] = camera[k];
}

vdatalist_t<hazard_entry_t>* game_ctrl_t::get_hazard_list() { return &hazards; }

bool game_ctrl_t::is_point_enabled(int32_t point) const {
  // The range test comes first, so -1, meaning no dealer point, gives false.
  return point >= 0 && point < dealer_point_count && (dealer_points[point].flags & DEALER_VISITED) != 0;
}

// ---- segment hooks ----

void game_ctrl_t::on_road_segment_built(edge_t* edge, int32_t) {
  if (!edge) return;
  with_calls<traffic_calls_t>(traffic, [&](traffic_calls_t& t) {
    // on_road_segment_released has to pass the same component, edge and length, so change the two
    // together.
    t.register_road(edge->road.component, edge, edge->road.length);
  });
}

void game_ctrl_t::on_road_segment_released(edge_t* edge, int32_t) {
  if (!edge) return;
  with_calls<traffic_calls_t>(traffic, [&](traffic_calls_t& t) {
    t.unregister_road(edge->road.component, edge, edge->road.length);
  });
}

void game_ctrl_t::prefab_roads(edge_t* edge, int32_t index, bool built) {
  const prefab_def_t* prefab = get_edge_prefab(edge);
  if (!prefab) return;
  if (prefab_has_dock_point(prefab)) dock_shown(edge, built);
  // One road for every six curves, rounded up: 13 curves give 3.
  const int32_t roads = (prefab->curve_count + 5) / 6;
  with_calls<traffic_calls_t>(traffic, [&](traffic_calls_t& t) {
    for (int32_t k = 0; k < roads; ++k) {
      // Each prefab gets a block of a hundred numbers: index 12 has 301200, 301201 and so on.
      // Building and releasing must work out the same numbers, and k has to stay below 100 or it
      // runs into the next index's block.
      const int32_t road = (index + 3000) * 100 + k;
      if (built)
        t.register_road(road, edge, 50000.0f);
      else
        t.unregister_road(road, edge, 50000.0f);
    }
  });
}

void game_ctrl_t::on_prefab_segment_built(edge_t* edge, int32_t index) { prefab_roads(edge, index, true); }
void game_ctrl_t::on_prefab_segment_released(edge_t* edge, int32_t index) { prefab_roads(edge, index, false); }

// ---- hooks of the parts still to come ----

void game_ctrl_t::read_route_plans(int32_t offset) {
  bridge_registry_t* registry = registry_of(this);
  if (!registry || offset < 0) return;
  with_calls<entity_t>(registry->economy, [&](entity_t& e) {
    // The registry holds the economy as a plain entity; one of another type is passed over without
    // an error.
    if (auto* economy = dynamic_cast<economy_ctrl_t*>(&e)) economy->load_route_plans(registry->map_path(), offset);
  });
}
void game_ctrl_t::start_new_career() {
  bridge_registry_t* registry = registry_of(this);
  if (!registry) return;
  with_calls<entity_t>(registry->economy, [&](entity_t& e) {
    if (auto* economy = dynamic_cast<economy_ctrl_t*>(&e)) economy->economy_new_game();
  });
}
void game_ctrl_t::update_music() { advance_track(); }
void game_ctrl_t::step_job_trailers() {
  bridge_registry_t* registry = registry_of(this);
  if (registry)
    with_kept_calls(registry->economy, economy_cast_, [](economy_ctrl_t& economy) { economy.step_job_trailers(); });
}
void game_ctrl_t::dock_shown(edge_t* edge, bool shown) {
  bridge_registry_t* registry = registry_of(this);
  if (registry)
    with_calls<entity_t>(registry->economy, [&](entity_t& e) {
      auto* economy = dynamic_cast<economy_ctrl_t*>(&e);
      if (!economy) return;
      if (shown)
        economy->on_dock_shown(edge);
      else
        economy->on_dock_hidden(edge);
    });
}
