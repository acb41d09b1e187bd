/*
 * Sets up and tears down the storage of one loaded map in numbered stages, advances its moving
 * parts each frame and answers queries over its records. Init at -10 allocates the segment slots
 * and the resource server and at 0 loads the definitions; destroy at 0 lets the map go and at 10
 * frees the memory. The live lists hold indices into the map's item array, so clearing the records
 * must also empty the lists and drop the trees. Queries that need city names or the environment go
 * through a small adapter built for the call.
 */
#include "road/base_ctrl.h"

#include <new>

#include "base/bridge_registry.h"
#include "base/item_lock.h"
#include "road/engine_services.h"
#include "road/map/map_file.h"
#include "road/map/value_noise.h"
#include "road/segments/segment.h"
#include "road/resources/instances.h"
#include "road/resources/resource_server.h"

// Not built here yet, marked "later:" where it belongs: the resource
// server's per-frame animations, movers and particles.

namespace {

const int init_codes[] = {-10, 0, 10};
const int destroy_codes[] = {0, 10};

// The map queries' view of the world around the records: the city
// definitions of the resource server and the environment of the
// controller's own world, pinned for each call.
class ctrl_world_t final : public map_world_t {
 public:
  explicit ctrl_world_t(const base_ctrl_t& ctrl) : ctrl_(ctrl) {}

  const char* city_name(int32_t city) const override {
    const city_def_t* c = city_of(city);
    return c ? c->name : nullptr;
  }
  const char* city_welcome(int32_t city) const override {
    const city_def_t* c = city_of(city);
    return c ? c->welcome : nullptr;
  }

  // The environment is locked only for this call, and the unlock is reached even when the lock
  // gave no data. The cast is checked because an environment need not implement the interface; one
  // that does not is left unchanged.
  void show_area_parts(uint32_t mask) override {
    bridge_registry_t* registry = registry_of(&ctrl_);
    if (!registry || !registry->environment) return;
    citem_lock_t lock;
    citem_lock(lock, registry->environment);
    if (lock.data)
      if (auto* env = dynamic_cast<environment_area_parts_t*>(static_cast<entity_t*>(lock.data)))
        env->show_area_parts(mask);
    citem_unlock(lock);
  }

 private:
  // Only filled records: a city index no definition file claimed names no city.
  const city_def_t* city_of(int32_t city) const {
    // The index is tested against the table before the record is read, and a record with an empty
    // file name counts as unfilled. With no resource server loaded, every city is therefore
    // unknown.
    const resource_server_t* rs = ctrl_.resource_server;
    if (!rs || !rs->cities || city < 0 || city >= rs->count(RS_CITIES)) return nullptr;
    return rs->cities[city].file_name[0] ? &rs->cities[city] : nullptr;
  }
  const base_ctrl_t& ctrl_;
};

}  // namespace

// The counts 3 and 2 are written by hand and must match the lengths of the two code arrays.
const level_list_t base_ctrl_t::init_list = {&game_entity_t::init_list, 3, init_codes};
const level_list_t base_ctrl_t::destroy_list = {&entity_t::destroy_list, 2, destroy_codes};

// A negative slot count becomes 0; init then allocates no cache and the loops over segments do
// nothing.
base_ctrl_t::base_ctrl_t(int32_t slots) : segment_count(slots > 0 ? slots : 0) {
  // The bridge draws the map through the derived controller's own draw, not
  // as an ordinary entity.
  draw_flags &= static_cast<uint8_t>(~ENT_DRAW);
}

// Each helper leaves its pointers null, and destroy clears the noise flag, so nothing is freed
// twice when the destroy codes did run.
base_ctrl_t::~base_ctrl_t() {
  // A controller whose init failed may never see its destroy codes.
  free_trees();
  free_segments();
  free_resource_server();
  if (noise_held_) release_noise_tables();
}

// The slots were built by placement new in raw memory, so each is detached and destroyed by hand
// before the block is freed. It also copes with a half-finished init, where the order block exists
// but the slots do not.
void base_ctrl_t::free_segments() {
  if (segments) {
    for (int32_t i = 0; i < segment_count; ++i) {
      segments[i].detach(this);
      segments[i].~segment_t();
    }
    vxapi::mem_sys_free(segments);
  }
  segments = nullptr;
  if (segment_order) vxapi::mem_sys_free(segment_order);
  segment_order = nullptr;
  // Only cleared, never freed: it points into the segment_order block, which has just gone.
  segment_distance = nullptr;
}

// Empties the slots without giving up their memory. With all false, slots whose edge is -1 are
// skipped as they hold nothing.
void base_ctrl_t::detach_segments(bool all) {
  for (int32_t i = 0; segments && i < segment_count; ++i) {
    segment_t& s = segments[i];
    if (!all && s.edge == -1) continue;
    s.detach(this);
    s.flags &= static_cast<uint8_t>(~SEGMENT_VISIBLE);
  }
}

void base_ctrl_t::free_resource_server() {
  if (!resource_server) return;
  resource_server->~resource_server_t();
  vxapi::mem_sys_free(resource_server);
  resource_server = nullptr;
}

const level_list_t* base_ctrl_t::get_init_list() const { return &init_list; }
const level_list_t* base_ctrl_t::get_destroy_list() const { return &destroy_list; }

// The base class goes first and its non-zero result ends the call. Storage that already exists is
// kept, so repeating a code neither allocates twice nor loses the old blocks. After a failure the
// destructor frees whatever was made.
int base_ctrl_t::init(int code) {
  if (int r = game_entity_t::init(code)) return r;
  if (code == -10) {
    if (segment_count > 0 && !segment_order) {
      const size_t n = static_cast<size_t>(segment_count);
      // One block holds both arrays: with 256 slots and 4-byte elements, the order takes the first
      // 1024 bytes and the distances the next 1024.
      segment_order = static_cast<int32_t*>(vxapi::mem_sys_alloc((sizeof(int32_t) + sizeof(float)) * n));
      if (segment_order) segment_distance = reinterpret_cast<float*>(segment_order + n);
      // The slots are asked for only if the first block was granted, so a single null test covers
      // both failures and free_segments releases whichever part exists.
      void* slots = segment_order ? vxapi::mem_sys_alloc(sizeof(segment_t) * n) : nullptr;
      if (!slots) {
        error("Not enough memory for %d segment slots", segment_count);
        free_segments();
        return -1;
      }
      segments = static_cast<segment_t*>(slots);
      for (int32_t i = 0; i < segment_count; ++i) {
        new (&segments[i]) segment_t();
        // The order starts as the identity, since later sorts only rearrange it and every slot
        // index must appear exactly once.
        segment_order[i] = i;
      }
    }
    if (!resource_server) {
      void* mem = vxapi::mem_sys_alloc(sizeof(resource_server_t));
      if (!mem) {
        error("Not enough memory for the resource server");
        return -1;
      }
      resource_server = new (mem) resource_server_t();
    }
    if (!map.init_storage()) return -1;
  } else if (code == 0) {
    // The flag stores whether the tables were really acquired, so a failed attempt is not matched
    // by a release.
    if (!noise_held_) noise_held_ = acquire_noise_tables();
    if (resource_server) resource_server->load();
  }
  return 0;
}

// Undoes init in reverse, with the base class last. Code 0 detaches the segments while the
// definitions and the map records are still there, then lets those go; the slots, trees and server
// object stay until code 10.
void base_ctrl_t::destroy(int code) {
  if (code == 0) {
    detach_segments(true);
    // The LRU list is not one of the nine that live_list walks, so it has to be emptied
    // separately.
    segment_lru.remove_all();
    if (resource_server) resource_server->unload();
    map.release();
    for (int k = 0; k < live_list_count; ++k) live_list(k)->remove_all();
    if (noise_held_) release_noise_tables();
    noise_held_ = false;
  } else if (code == 10) {
    free_trees();
    free_segments();
    free_resource_server();
  }
  game_entity_t::destroy(code);
}

// Outside a process the time step is 0, so nothing advances. The light phase is updated before the
// server check because it belongs to the map and needs no resource server.
void base_ctrl_t::handler() {
  game_entity_t::handler();
  entity_proc_t* proc = get_process();
  const double dt = proc ? proc->get_frame_time() : 0.0;
  update_light_phase(dt);
  if (!resource_server) return;
  const float step = static_cast<float>(dt);
  misc_item_t* items = map.item_array.data();
  const int32_t count = map.item_array.count();
  resource_server->update_animated_models(step);
  resource_server->update_movers(step, items, count, live_movers);
  resource_server->update_particles(step, items, count, live_particles);
}

void base_ctrl_t::update_light_phase(double dt) { map.light_phase.update(dt); }

bool base_ctrl_t::register_in_bridge_registry() {
  bridge_registry_t* registry = registry_of(this);
  if (!registry) {
    error("base controller outside a world: not registered");
    return false;
  }
  return registry->register_base_ctrl(get_item());
}

// The revision is raised even if there was no tree. A later tree may be allocated at the address
// just freed, so the pointer alone could not tell a walk kept over the old tree from one over the
// new.
void base_ctrl_t::free_trees() {
  if (edge_tree) vxapi::mem_sys_free(edge_tree);
  if (item_tree) vxapi::mem_sys_free(item_tree);
  edge_tree = item_tree = nullptr;
  edges_changed();
}

// The table must have exactly live_list_count entries: the walks over all lists use the result
// without a null test, and a missing entry would be null.
live_list_t* base_ctrl_t::live_list(int k) {
  live_list_t* lists[live_list_count] = {&live_sky_switches, &live_targets,      &live_cut_planes,
                                         &live_movers,       &live_particles,    &live_no_weather,
                                         &live_cities,       &live_headquarters, &live_hinges};
  return k >= 0 && k < live_list_count ? lists[k] : nullptr;
}

// Detaches only the slots that hold an edge, and does so before the records are cleared. The
// definitions stay loaded; only the instances made from them are dropped.
void base_ctrl_t::clear_map() {
  detach_segments(false);
  map.clear_records();
  if (resource_server) resource_server->clear_instances();
  for (int k = 0; k < live_list_count; ++k) live_list(k)->remove_all();
  // The trees name records that are gone; nothing may walk them before the
  // next load rebuilds them.
  free_trees();
}

const road_look_t* base_ctrl_t::get_edge_road_look(const edge_t* edge) const {
  const resource_server_t* rs = resource_server;
  if (!edge || !rs || !rs->road_looks) return nullptr;
  // A look outside the table is no look, as -1 is.
  return edge->look >= 0 && edge->look < rs->count(RS_ROAD_LOOKS) ? &rs->road_looks[edge->look] : nullptr;
}

// Follows two tables and checks the index at each step: look 5 reads prefab_looks[5], and if that
// names prefab 12 the result is prefabs[12]. The pointer belongs to the resource server.
const prefab_def_t* base_ctrl_t::get_edge_prefab(const edge_t* edge) const {
  const resource_server_t* rs = resource_server;
  if (!edge || !rs || edge->type != EDGE_PREFAB || !rs->prefab_looks || !rs->prefabs) return nullptr;
  if (edge->look < 0 || edge->look >= rs->count(RS_PREFAB_LOOKS)) return nullptr;
  const int32_t prefab = rs->prefab_looks[edge->look].prefab;
  return prefab >= 0 && prefab < rs->count(RS_PREFABS) ? &rs->prefabs[prefab] : nullptr;
}

bool prefab_has_dock_point(const prefab_def_t* prefab) {
  if (!prefab) return false;
  // Points past the 102nd are not looked at.
  const int32_t n = prefab->point_count < 102 ? prefab->point_count : 102;
  for (int32_t i = 0; i < n; ++i)
    if (prefab->points[i].type == PREFAB_POINT_SPAWN || prefab->points[i].type == PREFAB_POINT_DOCK) return true;
  return false;
}

// An edge that is not a prefab, or whose look is out of range, gives a null prefab and therefore
// false.
bool base_ctrl_t::is_loading_dock(const edge_t* edge) const { return prefab_has_dock_point(get_edge_prefab(edge)); }

// A result of 0 still counts as success; only a negative one skips the rebuild, leaving the trees
// as they were. An import rebuilds them too, since the new records must be found beside the old.
int32_t base_ctrl_t::load_map(const char* path, const float* offset) {
  const int32_t n = map_load(map, path, offset);
  if (n >= 0) rebuild_item_trees();
  return n;
}

int32_t base_ctrl_t::save_map(const char* path) { return map_save(map, path); }

// Nothing needs to follow a segment's coming or going here; a derived controller overrides these
// hooks to react.
void base_ctrl_t::on_road_segment_built(edge_t*, int32_t) {}
void base_ctrl_t::on_road_segment_released(edge_t*, int32_t) {}
void base_ctrl_t::on_prefab_segment_built(edge_t*, int32_t) {}
void base_ctrl_t::on_prefab_segment_released(edge_t*, int32_t) {}
int32_t base_ctrl_t::add_edge_sign(edge_t*) { return -1; }
void base_ctrl_t::remove_edge_sign(edge_t*, int32_t) {}

void base_ctrl_t::get_camera_position(float out[3]) const {
  for (int k = 0; k < 3; ++k) out[k] = camera_position[k];
}

void base_ctrl_t::get_viewer_position(float out[3]) const { out[0] = out[1] = out[2] = 0.0f; }

void base_ctrl_t::get_viewer_orientation(orvex::quat_t* out) const { out->set_identity(); }

namespace {

// Without physics an instance is never awake and has no body.
template <class I>
void clear_physics(I* inst) {
  if (!inst) return;
  inst->flags &= static_cast<uint8_t>(~INSTANCE_AWAKE);
  inst->body = nullptr;
}

// An instance without a body is left entirely alone, its awake flag included.
template <class I>
void drop_physics(I* inst) {
  if (inst && inst->body) clear_physics(inst);
}

}  // namespace

void base_ctrl_t::create_sign_physics(sign_instance_t* sign) { clear_physics(sign); }
void base_ctrl_t::destroy_sign_physics(sign_instance_t* sign) { drop_physics(sign); }
void base_ctrl_t::create_traffic_light_physics(traffic_light_instance_t* light) { clear_physics(light); }
void base_ctrl_t::destroy_traffic_light_physics(traffic_light_instance_t* light) { drop_physics(light); }
// The item's instance is cast without a check of its type, so the item must be a hinge. An
// instance that has not been made yet is null and is ignored.
void base_ctrl_t::create_hinge_physics(misc_item_t* hinge) {
  if (hinge) clear_physics(static_cast<hinge_instance_t*>(hinge->instance));
}
void base_ctrl_t::destroy_hinge_physics(hinge_instance_t* hinge) { drop_physics(hinge); }

bool base_ctrl_t::accept_mover(const misc_item_t&) const { return true; }
bool base_ctrl_t::accept_particles(const misc_item_t&) const { return true; }

// No mark is ever made here, so callers must accept null, and the fade, draw and release methods
// below have nothing to do.
projected_mark_t* base_ctrl_t::project_onto_road(const float*, const float*, const orvex::quat_t&, bool) {
  return nullptr;
}
void base_ctrl_t::set_decal_fade(float, float, const float*) {}
void base_ctrl_t::draw_decal_faded(projected_mark_t*, c_item_t*, float) {}
void base_ctrl_t::draw_decal_tinted(projected_mark_t*, c_item_t*, const uint32_t*) {}
void base_ctrl_t::release_decal(projected_mark_t*) {}
vdatalist_t<hazard_entry_t>* base_ctrl_t::get_hazard_list() { return nullptr; }
bool base_ctrl_t::is_point_enabled(int32_t) const { return true; }

// Erasing keeps the order of the map's list. Before the definitions are loaded no city has a name,
// so the result is empty.
std::vector<int32_t> base_ctrl_t::placed_cities() const {
  std::vector<int32_t> out = map.placed_cities();
  const ctrl_world_t world(*this);
  std::erase_if(out, [&](int32_t city) { return world.city_name(city) == nullptr; });
  return out;
}

// The first live city that returns a text wins, so where boxes overlap the order of the live list
// decides. Outside all of them the default text is returned.
const char* base_ctrl_t::city_welcome_text(const float p[3]) const {
  ctrl_world_t world(*this);
  for (int32_t i : live_cities)
    if (const char* text = map.city_item_welcome(i, p, world)) return text;
  return default_welcome_text;
}

// Searches all items, not just the live ones, and measures to each item's first point. The limit
// of 1e13 is a squared distance, about 3.16 million units. On a tie the lower index stays, because
// only a strictly smaller distance replaces it. The result points into the item array, so it
// should not be kept across changes to the map.
const misc_item_t* base_ctrl_t::nearest_place(const float p[3]) const {
  const misc_item_t* best = nullptr;
  float best_d2 = 1e13f;
  for (int32_t i = 0; i < map.item_array.count(); ++i) {
    const misc_item_t& item = map.item_array[i];
    if (item_marker_kind(item.type) < 0) continue;
    const float dx = item.points[0][0] - p[0], dy = item.points[0][1] - p[1], dz = item.points[0][2] - p[2];
    const float d2 = dx * dx + dy * dy + dz * dz;
    if (d2 < best_d2) {
      best_d2 = d2;
      best = &item;
    }
  }
  return best;
}

// With no live sky switch nothing is called, and the environment's area parts stay as they were
// last set.
void base_ctrl_t::update_area_bits(const float p[3]) {
  ctrl_world_t world(*this);
  for (int32_t i : live_sky_switches) map.sky_switch_area_bits(i, p, world);
}

// Unlike nearest_place there is no distance limit: the first valid item is taken however far away
// it is, and p need not lie inside its box.
const misc_item_t* base_ctrl_t::nearest_no_weather_area(const float p[3]) const {
  const misc_item_t* best = nullptr;
  float best_d2 = 0.0f;
  for (int32_t i : live_no_weather) {
    // Passes over a list entry whose index is no longer valid in the item array.
    if (!map.item_array.valid(i)) continue;
    const misc_item_t& item = map.item_array[i];
    const no_weather_box_t box(item);
    float d2 = 0.0f;
    for (int a = 0; a < 3; ++a) d2 += (box.centre[a] - p[a]) * (box.centre[a] - p[a]);
    if (!best || d2 < best_d2) best = &item, best_d2 = d2;
  }
  return best;
}

// The quaternion travels as a plain array in the order w, x, y, z. It starts from the caller's
// value, so a search that leaves it untouched writes the same orientation back; the pointer must
// therefore be non-null and already hold a value.
int32_t base_ctrl_t::find_place_by_name(const char* name, float pos[3], orvex::quat_t* orientation) {
  ctrl_world_t world(*this);
  float q[4] = {orientation->w, orientation->x, orientation->y, orientation->z};
  const int32_t hq = map.find_place_by_name(name, pos, q, world);
  *orientation = orvex::quat_t(q[0], q[1], q[2], q[3]);
  return hq;
}
