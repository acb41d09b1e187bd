/*
 * Stands in for a game world's entities and for the registry's window calls, and writes what
 * happens to them as text lines a test can compare. register_double_classes fills the class table;
 * after that each singleton reacts to init codes: at -10 it enters itself in the bridge registry,
 * and at 10 the controller loads its map and the environment hands over its light and fog. Destroy
 * code 0 undoes the handover and is traced. The window half works apart from this:
 * install_double_ui swaps in a call table whose functions act on entities kept in one shared list
 * until wremove or remove_double_ui deletes them.
 */
#include "doubles/singletons.h"

#include <algorithm>
#include <cmath>
#include <map>

#include "base/engine_api.h"
#include "base/world_calls.h"
#include "vx/gfx.h"
#include "vx/math.h"
#include "frame/class_registry.h"
#include "frame/game_bridge.h"
#include "road/resources/resource_draw.h"
#include "road/resources/resource_server.h"
#include "world/particle_system.h"
#include "vx/entity.h"

namespace {

// destroy() below acts on code 0, so this array and that test must agree, and the count in the
// list must match the array's length.
const int destroy_codes[] = {0};
const level_list_t double_destroy_list = {&entity_t::destroy_list, 1, destroy_codes};

const char* slot_name(double_slot_t slot) {
  switch (slot) {
    case DOUBLE_BASE_CTRL:
      return "base_ctrl";
    case DOUBLE_ECONOMY:
      return "economy";
    case DOUBLE_ENVIRONMENT:
      return "environment";
    case DOUBLE_TRAFFIC:
      return "traffic";
    case DOUBLE_EDITOR_HUD:
      return "editor_hud";
    default:
      return "none";
  }
}

const entity_reg_t double_records[] = {
    class_record<double_base_ctrl_t>("game.ctrl", 0),  class_record<double_editor_ctrl_t>("editor.ctrl", 0),
    class_record<double_economy_t>("economy.ctrl", 0), class_record<double_environment_t>("environment", ENT_REG_WORLD),
    class_record<double_traffic_t>("traffic", 0),      class_record<double_editor_hud_t>("ui.handler.editor.hud", 0),
    class_record<double_player_truck_t>("actors.car", 0),   class_record<double_police_t>("actors.police", 0),
};

}  // namespace

// Built on first use, so it does not depend on the order of static initialisation. Nothing here
// empties it, unlike ui_trace, so lines pile up from one world to the next unless the caller
// clears it.
std::vector<std::string>& doubles_trace() {
  static std::vector<std::string> t;
  return t;
}

// Registers at -10 before the base init runs. A missing registry ends the init with 1, but a
// refused registration does not: it shows only in registered and in the trace.
int double_singleton_t::init(int code) {
  if (code == -10 && slot_ != DOUBLE_NONE) {
    bridge_registry_t* r = registry_of(this);
    if (!r) return 1;
    c_item_t* me = get_item();
    switch (slot_) {
      case DOUBLE_BASE_CTRL:
        registered = r->register_base_ctrl(me);
        break;
      case DOUBLE_ECONOMY:
        registered = r->register_economy(me);
        break;
      case DOUBLE_ENVIRONMENT:
        registered = r->register_environment(me);
        break;
      case DOUBLE_TRAFFIC:
        registered = r->register_traffic(me);
        break;
      case DOUBLE_EDITOR_HUD:
        registered = r->register_editor_hud(me);
        break;
      default:
        break;
    }
    doubles_trace().push_back(std::string(slot_name(slot_)) + (registered ? " registered" : " refused"));
  }
  return game_entity_t::init(code);
}

const level_list_t* double_singleton_t::get_destroy_list() const { return &double_destroy_list; }

void double_singleton_t::destroy(int code) {
  if (code == 0) doubles_trace().push_back(std::string(slot_name(slot_)) + " destroyed");
}

// The base controller goes first, and its non-zero result is passed on before anything is
// registered or loaded.
int double_base_ctrl_t::init(int code) {
  if (int r = base_ctrl_t::init(code)) return r;
  if (code == -10) {
    if (!registry_of(this)) return 1;
    registered = register_in_bridge_registry();
    doubles_trace().push_back(registered ? "base_ctrl registered" : "base_ctrl refused");
  } else if (code == 10) {
    bridge_registry_t* r = registry_of(this);
    if (!r) return 1;
    doubles_trace().push_back(std::string("map ") + r->map_path());
    // Runs even when the stored path is empty, so nothing of an earlier map stays behind.
    clear_map();
    // The order of the tests matters: an empty path is never loaded and counts as success, and a
    // failed load stops the init only when map_required_ is set.
    if (r->map_path()[0] && load_map(r->map_path(), nullptr) < 0 && map_required_) return -1;
  }
  return 0;
}

// Builds a box around the eye and the four far corners. The half width is tan(25 degrees) * 55000,
// about 25647; a 1600 by 900 view then gets a half height of about 14426.
bounds5_t double_view_bounds(const float position[3], const float eye_to_world[16], float width, float height) {
  constexpr float fov = 50.0f, far_distance = 55000.0f;
  const float hw = std::tan(fov * 0.5f * 0.017453292f) * far_distance;
  // A zero width would divide by zero, so the view is taken as square.
  const float hh = width > 0 ? height * hw / width : hw;
  float pts[5][3] = {{position[0], position[1], position[2]}};
  // Corners in eye space, where the camera looks along negative z.
  const float corners[4][3] = {{-hw, -hh, -far_distance}, {hw, -hh, -far_distance},
                               {-hw, hh, -far_distance},  {hw, hh, -far_distance}};
  // Index 0 already holds the eye itself, so the corners go in from 1.
  for (int k = 0; k < 4; ++k) _mult_point_matrix_fast(pts[k + 1], corners[k], eye_to_world);
  bounds5_t b{};
  float lo[3], hi[3];
  for (int a = 0; a < 3; ++a) {
    lo[a] = hi[a] = pts[0][a];
    for (const auto& p : pts) lo[a] = std::min(lo[a], p[a]), hi[a] = std::max(hi[a], p[a]);
    b.min[a] = lo[a];
    b.max[a] = hi[a];
  }
  // Entries 3 and 4 bound (x + z) / 2 and (x - z) / 2. They come from the box, not the five
  // points, so they can be wider than needed but never too narrow: points (0, 0) and (10, 10) both
  // have a difference of 0, yet entry 4 spans -5 to 5.
  b.min[3] = (lo[0] + lo[2]) / 2;
  b.max[3] = (hi[0] + hi[2]) / 2;
  b.min[4] = (lo[0] - hi[2]) / 2;
  b.max[4] = (hi[0] - lo[2]) / 2;
  return b;
}

void double_base_ctrl_t::draw() {
  gfx_camera_t cam{};
  gfx_get_camera_info(&cam);
  for (int k = 0; k < 3; ++k) camera_position[k] = cam.position[k];
  bounds5_t view{};
  bounds5_reset(view);
  // With neither tree, or without a camera matrix, the view stays as bounds5_reset left it.
  if ((edge_tree || item_tree) && cam.inverse) view = double_view_bounds(cam.position, cam.inverse, cam.width, cam.height);
  update_visible_segments(view);
  // As the game controller does, from the camera standing in for the truck, without interpolation.
  draw_resources_in_world(this, camera_position, 0.0f);
  int32_t live = 0;
  for (int k = 0; k < live_list_count; ++k) live += live_list(k)->count();
  const int32_t movers = resource_server ? resource_server->mover_pool.count() : 0;
  const int32_t systems = resource_server ? resource_server->particle_systems.count() : 0;
  const int32_t now[5] = {stream_stats.built, stream_stats.visible, live, movers, systems};
  // logged_ starts as five times -1, which no count equals, so the first draw logs; later draws
  // log only when a figure changes, not every frame.
  if (std::equal(now, now + 5, logged_)) return;
  std::copy(now, now + 5, logged_);
  vxapi::message("[doubles] segments built %d visible %d live %d movers %d particles %d", now[0], now[1], now[2],
                 now[3], now[4]);
}

void double_base_ctrl_t::destroy(int code) {
  if (code == 0) doubles_trace().push_back("base_ctrl destroyed");
  base_ctrl_t::destroy(code);
}

int double_environment_t::init(int code) {
  const int r = double_singleton_t::init(code);
  // Only a successful base init leads to the handover. A missing bridge is no error; handed_over
  // then stays false.
  if (code == 10 && r == 0)
    if (game_bridge_t* b = bridge_of(this)) {
      b->set_sun_light(&sun);
      b->set_fog(&fog);
      b->set_reflection_entity(get_item());
      handed_over = true;
    }
  return r;
}

void double_environment_t::destroy(int code) {
  // The flag keeps destroy from resetting what this entity never set, and clearing it makes a
  // second call with code 0 skip the resets. They run in the reverse order of the handover, while
  // sun and fog still exist.
  if (code == 0 && handed_over)
    if (game_bridge_t* b = bridge_of(this)) {
      b->reset_reflection_entity(get_item());
      b->reset_fog();
      b->reset_sun_light();
      handed_over = false;
    }
  double_singleton_t::destroy(code);
}

// The reset also forgets the window class, which is why make_window looks it up each time.
void register_double_classes() {
  vx_entity_classes_reset();
  for (const entity_reg_t& r : double_records) entity_register(&r);
}

// ---- windows ----

namespace {

class window_entity_t : public entity_t {
 public:
  double_window_t window;
};

// Creation and destruction must pair up: an object built in memory given by the caller gets only
// its destructor run, while one made with new is deleted.
const entity_reg_t window_record = {
    "test.double_window",
    0,
    0,
    nullptr,
    nullptr,
    sizeof(window_entity_t),
    [](void* m) -> entity_t* { return m ? new (m) window_entity_t() : new window_entity_t(); },
    [](entity_t* e, bool placed) {
      if (placed)
        e->~entity_t();
      else
        delete e;
    }};

std::vector<std::string>& trace() { return ui_trace(); }

// The cast is unchecked, so the item must belong to a window made by make_window; a null entity
// stays null.
window_entity_t* window_of(c_item_t* item) { return static_cast<window_entity_t*>(entity_of_item(item)); }

std::string name_of(c_item_t* w) {
  window_entity_t* e = window_of(w);
  return e ? e->window.name : "?";
}

// Windows the UI still holds, in order of insertion. make_window adds to it, and the removal
// functions decide by it what to delete.
std::vector<c_item_t*>& held() {
  static std::vector<c_item_t*> v;
  return v;
}

// Null names become empty strings. If the entity cannot be created, null is returned and nothing
// is held.
c_item_t* make_window(const char* group, const char* name, const char* script, bool visible) {
  if (!entity_find_class(window_record.type_name)) entity_register(&window_record);
  auto* e = static_cast<window_entity_t*>(entity_create(window_record.type_name));
  if (!e) return nullptr;
  e->window = {group ? group : "", name ? name : "", script ? script : "", visible};
  held().push_back(e->get_item());
  return e->get_item();
}

// The strings must not be null here, as they are joined into the trace line first. Flags and add
// are only recorded, and the window starts hidden: "menu_bgr", "background", 0, "", 1 gives
// "insert menu_bgr/background 0  1", with two spaces around the empty script.
c_item_t* winsert(const char* group, const char* name, uint32_t flags, const char* script, int add) {
  trace().push_back(std::string("insert ") + group + "/" + name + " " + std::to_string(flags) + " " + script + " " +
                    std::to_string(add));
  return make_window(group, name, script, false);
}

// The name is read before the entity goes. An item that is not held gets its trace line but no
// delete.
void wremove(c_item_t* w) {
  trace().push_back("remove " + name_of(w));
  auto it = std::find(held().begin(), held().end(), w);
  if (it == held().end()) return;
  held().erase(it);
  entity_delete(window_of(w));
}

void wshow(c_item_t* w, int mode) {
  trace().push_back("show " + name_of(w) + " " + std::to_string(mode));
  if (window_entity_t* e = window_of(w)) e->window.visible = true;
}

void whide(c_item_t* w) {
  trace().push_back("hide " + name_of(w));
  if (window_entity_t* e = window_of(w)) e->window.visible = false;
}

void wfocus(c_item_t* w) { trace().push_back("focus " + name_of(w)); }
void pshow(int mode) { trace().push_back("pointer " + std::to_string(mode)); }

bool is_visible(c_item_t* w) {
  window_entity_t* e = window_of(w);
  return e && e->window.visible;
}

// The pointer reaches into the window's own string, so it must not be used after the window is
// deleted or its group changed.
const char* group_name(c_item_t* w) {
  window_entity_t* e = window_of(w);
  return e ? e->window.group.c_str() : nullptr;
}

const char* window_name(c_item_t* w) {
  window_entity_t* e = window_of(w);
  return e ? e->window.name.c_str() : nullptr;
}

// Filled by position. Several entries share a signature, such as wremove, whide and wfocus, so a
// swapped pair would still compile.
const registry_ui_calls_t double_calls = {winsert, wremove,    wshow,      whide,      wfocus,
                                          pshow,   is_visible, group_name, window_name};

}  // namespace

std::vector<std::string>& ui_trace() {
  static std::vector<std::string> t;
  return t;
}

void install_double_ui() {
  ui_trace().clear();
  set_registry_ui_calls(&double_calls);
}

// Loops over a copy so that a change to held() during a delete cannot upset the iteration. These
// deletions write no "remove" lines.
void remove_double_ui() {
  for (c_item_t* w : std::vector<c_item_t*>(held())) entity_delete(window_of(w));
  held().clear();
  set_registry_ui_calls(nullptr);
}

double_window_t* double_window(c_item_t* item) {
  window_entity_t* e = window_of(item);
  return e ? &e->window : nullptr;
}

// Leaves no line in ui_trace, but the window is held and counted like the others.
c_item_t* double_ui_insert(const char* group, const char* name, bool visible) {
  return make_window(group, name, "", visible);
}

int double_ui_window_count() { return static_cast<int>(held().size()); }

void double_player_truck_t::set_camera_mode_quiet(int mode) {
  seen.push_back("set " + std::to_string(mode));
  camera_mode = mode;
}

// Noted before the base call, with the mode and mirror pass in force at that moment.
void double_player_truck_t::get_camera_placement(placement_t* out) const {
  seen.push_back("mode " + std::to_string(camera_mode) + " pass " + std::to_string(mirror_pass));
  double_vehicle_t::get_camera_placement(out);
}

void double_player_truck_t::draw() {
  seen.push_back("draw pass " + std::to_string(mirror_pass));
  double_vehicle_t::draw();
}

// Drops the one reference each truck holds on its icon material, if it has one.
double_economy_t::~double_economy_t() {
  for (double_owned_truck_t& t : owned)
    if (t.icon_material) vxapi::ci_dec_refs(t.icon_material);
}

// Material and dirty flag go out as addresses, so the caller can write them back into the truck.
// They stay valid only while the owned vector is not resized.
bool double_economy_t::owned_truck_icon(int index, owned_truck_icon_t* out) {
  if (index < 0 || index >= owned_truck_count() || !out) return false;
  double_owned_truck_t& t = owned[static_cast<size_t>(index)];
  out->make = t.make;
  out->accessories = t.accessories;
  out->colour = t.colour;
  out->icon_material = &t.icon_material;
  out->icon_dirty = &t.icon_dirty;
  out->icon_index = t.icon_index;
  return true;
}

// Builds nothing: only the make is kept, and success is always reported.
bool double_police_t::create_truck(const char* make, const char (*)[32], int, uint32_t, const orvex::vec_t&,
                                   const orvex::quat_t&) {
  built.push_back(std::string("create_truck ") + make);
  vxapi::message("[doubles] police create_truck %s", make);
  return true;
}

bool double_police_t::create_from_desc(const char* description, const orvex::vec_t&, const orvex::quat_t&) {
  built.push_back(std::string("create_from_desc ") + description);
  vxapi::message("[doubles] police create_from_desc %s", description);
  return true;
}

void double_police_t::destroy_physics_model() {
  built.emplace_back("destroy_physics_model");
  vxapi::message("[doubles] police destroy_physics_model");
}

void double_police_t::disable_geoms() {
  built.emplace_back("disable_geoms");
  vxapi::message("[doubles] police disable_geoms");
}

// Offence 3 with fine 250 is kept as "3 250"; the last two arguments are ignored.
void double_police_t::begin_pursuit(int32_t offence, int32_t fine, int32_t, int32_t) {
  pursuits.push_back(std::to_string(offence) + " " + std::to_string(fine));
  vxapi::message("[doubles] police pursuit %d %d", offence, fine);
}

void double_moving_t::repair(float amount) {
  repairs.push_back(amount);
  damage = std::max(0.0f, damage - amount);
  vxapi::message("[doubles] vehicle repair %g", static_cast<double>(amount));
}
