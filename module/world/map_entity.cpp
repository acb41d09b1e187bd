/*
 * Runs a world map: reads its mesh list, loads meshes on first use, draws what the camera can see
 * and unloads meshes that have lain idle. Each mesh has a slot in slots_, and code that reads a
 * mesh brackets the use with acquire_mesh and release_mesh. Drawing walks the visibility tree, or
 * queues the protos kept from the last main-view walk again while camera, view and
 * meshes_revision_ still match. A change to what the slots hold must therefore raise
 * meshes_revision_.
 */
#include "world/map_entity.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <span>
#include <string>

#include "base/class_record.h"
#include "base/engine_api.h"
#include "base/item_lock.h"
#include "base/light_values.h"
#include "base/world_calls.h"
#include "vx/gfx.h"
#include "vx/math.h"
#include "vx/render.h"
#include "world/map_collision_geo.h"
#include "world/physproc.h"
#include "world/world_types.h"

namespace {

const int init_codes[] = {-10};
const int destroy_codes[] = {0};

// Drops the slot's reference; a queued proto may still hold the packet.
void drop_packet(r_packet_t* p) {
  if (p) vxapi::gfx_free_packet(p);
}

// A camera held by a standing truck wanders in the last bits of its floats:
// this close, the walk finds the parts it found before.
constexpr float standing = 0.01f, turned = 1e-6f;

bool same_camera(const float* kept, const float* now) {
  for (int k = 0; k < 16; ++k) {
    // Elements 3, 7 and 11 are the translation and may drift by 0.01; the other elements of the
    // first three rows get 1e-6, and the last row must match exactly. The negated comparison makes
    // a NaN count as a change.
    const float limit = k == 3 || k == 7 || k == 11 ? standing : k >= 12 ? 0.0f : turned;
    if (!(std::fabs(kept[k] - now[k]) <= limit)) return false;
  }
  return true;
}

bool same_view(const gfx_view_t& a, const gfx_view_t& b) {
  return a.z_near == b.z_near && a.z_far == b.z_far && a.fov == b.fov && a.flags[0] == b.flags[0] &&
         a.flags[1] == b.flags[1] && !std::memcmp(a.viewport, b.viewport, sizeof a.viewport);
}

}  // namespace

const level_list_t map_e::init_list = {&game_entity_t::init_list, 1, init_codes};
const level_list_t map_e::destroy_list = {&entity_t::destroy_list, 1, destroy_codes};

map_e::map_e() { map_build_noise_table(); }

map_e::~map_e() {
  // A map that never reached its destroy still gives back what it holds.
  if (collision_) collision_->release();
  collision_ = nullptr;
  drop_kept_walk();
  for (uint32_t m = 0; m < slots_.size(); ++m) unload_mesh(m);
  drop_vtree();
}

const char* map_e::get_type() const { return "world.map"; }
const level_list_t* map_e::get_init_list() const { return &init_list; }
const level_list_t* map_e::get_destroy_list() const { return &destroy_list; }

float map_e::now() const {
  const entity_proc_t* p = get_process();
  if (!p) return 0.0f;
  return p->timer.slow ? static_cast<float>(p->timer.get_current_time_slow()) : p->timer.get_current_time();
}

float map_e::frame_time() const { return get_process() ? get_process()->get_frame_time() : 0.0f; }

void map_e::insert_proto(r_proto_t* proto) { world_queue_proto(this, proto); }

c_item_t* map_e::mesh_geometry(uint32_t mesh) { return in_range(mesh) ? slots_[mesh].geometry : nullptr; }

bool map_e::read_mesh_list() {
  char name[256];
  std::snprintf(name, sizeof name, "%s/mesh.dat", path);
  c_item_t* item = vxapi::mm_precache(name);
  const auto* data = item ? static_cast<const uint8_t*>(citem_acquire(item)) : nullptr;
  std::string why = "cannot be read";
  map_mesh_list_t list;
  const bool ok = data && map_mesh_list_parse(std::span(data, item->size), &list, &why);
  if (data) citem_release(item);
  if (item) vxapi::ci_dec_refs(item);
  if (!ok) {
    error("map_e: \"%s\": %s", name, why.c_str());
    return false;
  }
  // Kept protos and mesh numbers belong to the old slots, so they go before the slots are
  // replaced.
  drop_kept_walk();
  ++meshes_revision_;
  list_ = std::move(list);
  has_list_ = true;
  slots_.assign(list_.mesh_count, map_mesh_slot_t{});
  // A tree walk touches each mesh and queues each listed part once at most:
  // its kept copy does not grow in a frame.
  kept_.meshes.reserve(list_.mesh_count);
  kept_.protos.reserve(list_.entries.size());
  return true;
}

// Undoes init's two holds on the item, the acquire and then the reference, and clears the word so
// that a second call returns early.
void map_e::drop_vtree() {
  c_item_t* v = vtree_item();
  if (!v) return;
  citem_release(v);
  vxapi::ci_dec_refs(v);
  world_words[WORD_VTREE] = 0;
}

// The steps depend on each other: the tree item is acquired only after the mesh list is read, and
// the collision object, which resolves its items through that list, comes last. Having no tree
// item is no error, as walk has a branch for it; a tree item that cannot be acquired fails the
// init.
int map_e::init(int code) {
  if (int r = game_entity_t::init(code)) return r;
  if (code != -10) return 0;
  char name[256];
  std::snprintf(name, sizeof name, "%s/%s", path, "vtree.bsp");
  if (c_item_t* v = vxapi::mm_map_fld(name, map_vtree_item_create, static_cast<map_owner_t*>(this))) {
    world_words[WORD_VTREE] = reinterpret_cast<uintptr_t>(v);
    // The tree reads the entry count from "mesh.dat": it loads once that is read.
  }
  if (!read_mesh_list()) {
    drop_vtree();
    return -1;
  }
  if (c_item_t* v = vtree_item()) {
    // Pinned for the map's lifetime.
    if (!citem_acquire(v)) {
      error("map_e failed to create/load vis %s", name);
      // The acquire failed, so only the reference is given back; drop_vtree would release the item
      // as well.
      vxapi::ci_dec_refs(v);
      world_words[WORD_VTREE] = 0;
      return -1;
    }
  }
  collision_ = new map_collision_geo_t(get_item());
  if (!collision_) {
    error("map_e: no memory for the collision object of \"%s\"", path);
    return -1;
  }
  if (physproc_t* physics = world_physics(this)) physproc_insert(*physics, collision_);
  return 0;
}

// The flag keeps the error to one per slot and stops load_mesh from trying again until a new mesh
// list replaces the slots.
void map_e::mark_broken(map_mesh_slot_t& s, const char* file, const char* what) {
  if (!s.broken) error("map_e: %s \"%s\" cannot be loaded; the mesh is left out", what, file);
  s.broken = true;
  ++meshes_revision_;
}

// Gives null only for a number out of range. A broken mesh still returns its slot, so callers have
// to test loaded. Geometry and lightmap are both needed: if the second fails, the first is given
// back.
map_mesh_slot_t* map_e::load_mesh(uint32_t m) {
  if (!in_range(m)) return nullptr;
  map_mesh_slot_t& s = slots_[m];
  if (s.loaded) {
    s.last_use = now();
    return &s;
  }
  if (s.broken) return &s;
  char name[256];
  std::snprintf(name, sizeof name, "%s/mesh%04x.gdt", path, m);
  c_item_t* geo = vxapi::mm_map_fld(name, map_geometry_item_create, static_cast<map_owner_t*>(this));
  if (!geo || !citem_acquire(geo)) {
    if (geo) vxapi::ci_dec_refs(geo);
    mark_broken(s, name, "mesh");
    return &s;
  }
  s.geometry = geo;
  std::snprintf(name, sizeof name, "%s/lmap%04x", path, m);
  c_item_t* lmap = vxapi::mm_map_fld(name, map_lmap_item_create, static_cast<map_owner_t*>(this));
  if (!lmap || !citem_acquire(lmap)) {
    if (lmap) vxapi::ci_dec_refs(lmap);
    citem_release(geo);
    vxapi::ci_dec_refs(geo);
    s.geometry = nullptr;
    mark_broken(s, name, "lightmap");
    return &s;
  }
  s.lightmap = lmap;
  ++lmap->counter;
  const auto* table = static_cast<const gdata_table_t*>(geo->data);
  s.vpackets.assign(table->part_count, nullptr);
  s.ipackets.assign(table->part_count, nullptr);
  // Both packet arrays are indexed by part number, which lets queue_part use one index for the
  // two. A failed allocation leaves null in its place.
  for (uint32_t p = 0; p < table->part_count; ++p) {
    const r_packet_driver_t* vd = (table->parts[p]->flags & GDATA_PART_LIGHTMAPPED) ? &map_vpd_lmap : &map_vpd_vertex;
    for (auto [arr, driver] : {std::pair{&s.vpackets, vd}, std::pair{&s.ipackets, &map_ipd}}) {
      r_packet_t* packet = vxapi::gfx_alloc_packet(driver, nullptr, static_cast<int>(p));
      if (packet) packet->set_item(geo);
      (*arr)[p] = packet;
    }
  }
  s.last_use = now();
  s.loaded = true;
  s.use_count = 0;
  ++meshes_revision_;
  last_load_time = s.last_use;
  return &s;
}

// Loads the mesh if needed and counts a use. Only the first use pins the items and only the last
// release_mesh unpins them. Each non-null result needs its own release_mesh, or the idle sweep in
// handler will pass the mesh over.
gdata_table_t* map_e::acquire_mesh(uint32_t m) {
  map_mesh_slot_t* s = load_mesh(m);
  if (!s || !s->loaded) return nullptr;
  // The slot's own pins keep both resident; a use adds one of its own.
  if (s->use_count++ == 0) {
    citem_acquire(s->lightmap);
    return static_cast<gdata_table_t*>(citem_acquire(s->geometry));
  }
  return static_cast<gdata_table_t*>(s->geometry->data);
}

void map_e::release_mesh(uint32_t m) {
  if (!in_range(m)) return;
  map_mesh_slot_t& s = slots_[m];
  if (!s.loaded || s.use_count == 0) return;
  if (--s.use_count == 0) {
    citem_release(s.geometry);
    citem_release(s.lightmap);
  }
}

// Unloads whatever the use count, so table pointers from acquire_mesh are dead afterwards. Packets
// go before the geometry they were set on, and the lightmap's children are removed before its
// reference is dropped. The raised revision keeps a walk recorded with these parts from being
// replayed.
void map_e::unload_mesh(uint32_t m) {
  if (!in_range(m)) return;
  map_mesh_slot_t& s = slots_[m];
  if (!s.loaded) return;
  ++meshes_revision_;
  while (s.use_count) release_mesh(m);
  for (r_packet_t* p : s.ipackets) drop_packet(p);
  for (r_packet_t* p : s.vpackets) drop_packet(p);
  s.ipackets.clear();
  s.vpackets.clear();
  if (c_item_t* l = s.lightmap) {
    citem_release(l);
    // The groups' references are their parts': they go with the geometry.
    while (c_item_t* child = l->first_child) vxapi::ci_remove_child(l, child);
    vxapi::ci_dec_refs(l);
    s.lightmap = nullptr;
  }
  if (c_item_t* g = s.geometry) {
    citem_release(g);
    vxapi::ci_dec_refs(g);
    s.geometry = nullptr;
  }
  s.loaded = false;
}

void map_e::handler() {
  idle_countdown -= frame_time();
  const float t = now();
  if (idle_countdown < 0.0f) {
    for (uint32_t m = 0; m < slots_.size(); ++m) {
      const map_mesh_slot_t& s = slots_[m];
      // Sweeps come about one idle_limit apart, so an unused mesh lasts between one and roughly
      // two limits. With a limit of 10 and sweeps at 20 and 30, a mesh last used at 12 survives
      // the first (22 < 20 is false) and goes at the second.
      if (s.loaded && s.use_count == 0 && s.last_use + idle_limit < t) unload_mesh(m);
    }
    idle_countdown = idle_limit;
  }
  if (collision_ && last_load_time + 2.0f < t) collision_->tidy();
  entity_t::handler();
}

void map_e::queue_if_visible(uint32_t p, gdata_part_t* part, const map_mesh_slot_t& s) {
  // A part can be reached more than once in a walk. The mark is set before the visibility test, so
  // it is tested and queued at most once per draw_visible call, even when out of sight.
  if (part->frame_mark == frame_counter) return;
  part->frame_mark = frame_counter;
  const bool visible = part->distance_limit == 0
                           ? gfx_sphere_visible(part->centre, part->radius, proto_matrix)
                           : gfx_sphere_visible_dist(part->centre, part->radius,
                                                     static_cast<float>(part->distance_limit), proto_matrix);
  if (visible) queue_part(p, part, part->material, s.vpackets.data(), s.ipackets.data());
}

bool map_e::kept_walk_holds() const {
  const gfx_view_t* view = gfx_view_get();
  return kept_.valid && kept_.meshes_revision == meshes_revision_ && view && same_view(kept_.view, *view) &&
         same_camera(kept_.camera, gfx_camera_inverse());
}

void map_e::drop_kept_walk() {
  for (r_proto_t* p : kept_.protos) vxapi::gfx_free_proto(p);
  kept_.protos.clear();
  kept_.meshes.clear();
  kept_.valid = false;
}

void map_e::keep_walk() {
  std::memcpy(kept_.camera, gfx_camera_inverse(), sizeof kept_.camera);
  if (const gfx_view_t* view = gfx_view_get()) kept_.view = *view;
  kept_.meshes_revision = meshes_revision_;
  kept_.valid = true;
}

void map_e::touch(uint32_t m) {
  // kept_serial_ changes with each recorded walk, so marks from earlier walks expire without being
  // cleared.
  if (!recording_ || slots_[m].kept_mark == kept_serial_) return;
  slots_[m].kept_mark = kept_serial_;
  kept_.meshes.push_back(m);
}

void map_e::replay_walk() {
  // The walk would have used each of its meshes again now.
  const float t = now();
  // A replay does not go through load_mesh; without fresh stamps here, a still camera would let
  // handler unload the very meshes being drawn.
  for (uint32_t m : kept_.meshes) slots_[m].last_use = t;
  for (r_proto_t* p : kept_.protos) insert_proto(p);
}

void map_e::draw_visible() {
  ++frame_counter;
  if (slots_.empty()) return;
  // Only the main view in world coordinates: a mirror's camera or a model
  // matrix made for this frame alone would not stand.
  const bool main_view = !proto_matrix && mirror_pass == 0;
  if (main_view && kept_walk_holds()) {
    replay_walk();
    return;
  }
  if (main_view) {
    drop_kept_walk();
    ++kept_serial_;
    ++walks;
  }
  // touch and queue_part record only while this is set, so a mirror pass adds nothing to the kept
  // main walk.
  recording_ = main_view;
  walk();
  recording_ = false;
  if (main_view) keep_walk();
}

// With a tree, the eye's leaf is found by descending the planes, child 0 when the eye is right of
// one and child 1 otherwise, and the clusters listed there are drawn. Without one, the loop tries
// to load every mesh and considers only parts flagged GDATA_PART_NO_VTREE.
void map_e::walk() {
  c_item_t* v = vtree_item();
  if (const void* tree = v ? citem_acquire(v) : nullptr) {
    float eye[3];
    gfx_get_camera(eye);
    const vtree_plane_t* node = vtree_plane_root(tree);
    while (node && !node->leaf()) node = vtree_child(node, point_right(eye, node->plane()) ? 0 : 1);
    const auto* header = static_cast<const vtree_header_t*>(tree);
    if (node)
      for (uint16_t i = 0; i < node->count(); ++i)
        if (node->clusters()[i] < header->cluster_count)
          draw_cluster_node(vtree_sphere_root(vtree_cluster(tree, node->clusters()[i])));
    citem_release(v);
    return;
  }
  for (uint32_t m = 0; m < slots_.size(); ++m) {
    gdata_table_t* table = acquire_mesh(m);
    if (!table) continue;
    touch(m);
    for (uint32_t p = 0; p < table->part_count; ++p)
      if (table->parts[p]->flags & GDATA_PART_NO_VTREE) queue_if_visible(p, table->parts[p], slots_[m]);
    release_mesh(m);
  }
}

// A node whose sphere is out of sight cuts off everything below it, so the meshes named there are
// not loaded for its sake.
void map_e::draw_cluster_node(const vtree_sphere_t* node) {
  if (!node || !gfx_sphere_visible(node->centre, node->radius, proto_matrix)) return;
  if (node->leaf()) {
    for (uint16_t i = 0; i < node->count(); ++i) {
      const uint16_t e = node->entries()[i];
      if (e >= list_.entries.size()) continue;
      const map_mesh_entry_t entry = list_.entries[e];
      gdata_table_t* table = acquire_mesh(entry.mesh);
      if (!table) continue;
      touch(entry.mesh);
      if (entry.part < table->part_count) queue_if_visible(entry.part, table->parts[entry.part], slots_[entry.mesh]);
      release_mesh(entry.mesh);
    }
    return;
  }
  draw_cluster_node(vtree_child(node, 1));
  draw_cluster_node(vtree_child(node, 0));
}

void map_e::queue_part(uint32_t p, gdata_part_t* part, c_item_t* material, r_packet_t* const* vpackets,
                       r_packet_t* const* ipackets) {
  if (part->index_count == 0) {
    // Said once per part, not every frame it is visible.
    uint32_t m = 0;
    while (m < slots_.size() && slots_[m].vpackets.data() != vpackets) ++m;
    // The slot was found by comparing array addresses, so vpackets must be a slot's own data().
    // Mesh 2, part 5 gives the key 0x20005.
    if (zero_index_logged_.insert(m << 16 | p).second) error("gdata with 0 indices encountered !!!");
    return;
  }
  r_proto_t* proto = vxapi::gfx_alloc_proto();
  if (!proto) return;
  proto->set_vpacket(0, vpackets[p]);
  proto->set_ipacket(ipackets[p]);
  proto->set_material(material);
  proto->flags2 = 0;
  proto->matrix = proto_matrix;
  if (part->lightmap && (part->flags & GDATA_PART_LIGHTMAPPED)) proto->set_lmap(part->lightmap);
  insert_proto(proto);
  // A recorded proto stays with kept_ until drop_kept_walk frees it, so it can be queued again;
  // otherwise this reference is given up as soon as the proto is queued.
  if (recording_)
    kept_.protos.push_back(proto);
  else
    vxapi::gfx_free_proto(proto);
}

void map_e::destroy(int code) {
  if (code == 0) {
    if (collision_) {
      // The collision object leaves physics before it is released, and goes before the meshes
      // whose triangles it reads.
      if (physproc_t* physics = world_physics(this)) physproc_remove(*physics, collision_);
      collision_->release();
      collision_ = nullptr;
    }
    drop_kept_walk();
    for (uint32_t m = 0; m < slots_.size(); ++m) unload_mesh(m);
    slots_.clear();
    list_ = {};
    has_list_ = false;
    drop_vtree();
  }
  entity_t::destroy(code);
}

const entity_reg_t map_record = world_class_record<map_e>("world.map", true);
