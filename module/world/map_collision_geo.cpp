/*
 * Answers collision queries on a world map by turning the tree's item words into triangles of its
 * meshes. A query acquires the owner, lets fill look the triangle up while the mesh is acquired,
 * and releases the owner last. Refitting takes leaf boxes from the triangles themselves and inner
 * boxes from the children, and may load meshes on the way.
 */
#include "world/map_collision_geo.h"

#include <algorithm>

#include "base/item_lock.h"
#include "vx/math.h"
#include "world/map_entity.h"

map_collision_geo_t::map_collision_geo_t(c_item_t* owner) : owner_(owner) {
  // The owner is acquired only to read its path. With a null owner, or one whose data is no map_e,
  // no tree is loaded.
  if (map_e* map = acquire_owner()) {
    aabb_tree_load(map->path);
    release_owner();
  }
}

map_collision_geo_t::~map_collision_geo_t() = default;

// A non-null result must be paired with release_owner. When the item's data is not a map_e the
// acquire is undone here, so callers release nothing on null.
map_e* map_collision_geo_t::acquire_owner() {
  if (!owner_) return nullptr;
  auto* e = static_cast<entity_t*>(citem_acquire(owner_));
  map_e* map = e ? dynamic_cast<map_e*>(e) : nullptr;
  if (e && !map) citem_release(owner_);
  return map;
}

void map_collision_geo_t::release_owner() { citem_release(owner_); }

bool map_collision_geo_t::fill(map_e* map, cd_item_rec_t* rec) {
  // Item 0x00030006 means entry 3 and the triangle whose corners are named at index positions 6, 7
  // and 8.
  const uint32_t entry = rec->item >> 16, i = rec->item & 0xFFFF;
  if (entry >= map->entries().size()) return false;
  const map_mesh_entry_t e = map->entries()[entry];
  // A broken mesh was logged once when it failed.
  if (e.mesh >= map->mesh_count() || map->slot(e.mesh).broken) return false;
  gdata_table_t* table = map->acquire_mesh(e.mesh);
  if (!table) {
    log_error("unable to get data for chunk %u", static_cast<unsigned>(e.mesh));
    return false;
  }
  bool done = false;
  if (e.part < table->part_count) {
    const gdata_part_t* part = table->parts[e.part];
    // Out-of-range positions name no triangle.
    if (i + 2u < part->index_count && part->indices[i] < part->vertex_count &&
        part->indices[i + 1] < part->vertex_count && part->indices[i + 2] < part->vertex_count) {
      const float* a = part->positions + 3 * part->indices[i];
      const float* b = part->positions + 3 * part->indices[i + 1];
      const float* c = part->positions + 3 * part->indices[i + 2];
      // The corners are pointers into the mesh, whose use ends below; a caller that reads them has
      // to keep the mesh loaded, as intersect_segment does.
      if (rec->requests & CD_REQ_VERTICES) {
        rec->vertices[0] = a;
        rec->vertices[1] = b;
        rec->vertices[2] = c;
        rec->vertex_count = 3;
      }
      if (rec->requests & CD_REQ_SURFACE) rec->surface_code = part->surface;
      if (rec->requests & CD_REQ_PLANE) points_compute_equation(a, c, b, rec->plane, 0.0f);
      if (rec->requests & CD_REQ_CLEAR_TAG) rec->tag = 0xFFFFFFFFu;
      if (rec->requests & CD_REQ_BOX) {
        bounds5_reset(rec->box);
        for (const float* p : {a, b, c}) bounds5_extend(rec->box, p);
      }
      done = true;
    }
  }
  map->release_mesh(e.mesh);
  return done;
}

void map_collision_geo_t::get_item(cd_item_rec_t* rec, int) {
  rec->kind = CD_KIND_TRIANGLE;
  map_e* map = acquire_owner();
  if (!map) return;
  fill(map, rec);
  release_owner();
}

int32_t map_collision_geo_t::intersect_segment(const float* start, const float* delta, uint32_t item, float* t,
                                               uint32_t) {
  map_e* map = acquire_owner();
  if (!map) return 0;
  cd_item_rec_t rec{};
  rec.item = item;
  rec.requests = CD_REQ_VERTICES;
  int32_t hit = 0;
  // The corners point into the mesh: it stays acquired for the test.
  const uint32_t entry = item >> 16;
  // This use nests with the one fill takes: for a mesh not otherwise in use the count goes 1, 2
  // and back to 1, so the corners outlast fill.
  const bool held = entry < map->entries().size() && map->acquire_mesh(map->entries()[entry].mesh);
  if (held && fill(map, &rec))
    hit = segment_triangle_test(rec.vertices[0], rec.vertices[1], rec.vertices[2], start, delta, t) ? 1 : 0;
  if (held) map->release_mesh(map->entries()[entry].mesh);
  release_owner();
  return hit;
}

bool map_collision_geo_t::refit_node(aabb_node_t* node) {
  if (!node) return true;
  if (aabb_is_leaf(node)) {
    map_e* map = acquire_owner();
    if (!map) return false;
    bool result = true;
    bounds5_t acc = node->box;
    // Starting from an empty box lets the leaf shrink as well as grow; items without a triangle
    // are skipped and add nothing.
    bounds5_reset(acc);
    const uint32_t* items = aabb_leaf_items(node);
    for (uint16_t k = 0; k < aabb_leaf_count(node); ++k) {
      const uint32_t entry = items[k] >> 16;
      if (entry < map->entries().size()) {
        const uint16_t m = map->entries()[entry].mesh;
        if (m < map->mesh_count() && !map->slot(m).loaded) {
          // Loading happens here rather than inside fill so that it can be reported through the
          // result; fill then finds the mesh ready.
          map->load_mesh(m);
          result = false;
        }
      }
      cd_item_rec_t rec{};
      rec.item = items[k];
      rec.requests = CD_REQ_BOX;
      if (!fill(map, &rec)) continue;
      for (int a = 0; a < 5; ++a) {
        acc.min[a] = std::min(acc.min[a], rec.box.min[a]);
        acc.max[a] = std::max(acc.max[a], rec.box.max[a]);
      }
    }
    std::copy_n(acc.min, 5, node->box.min);
    std::copy_n(acc.max, 5, node->box.max);
    release_owner();
    return result;
  }
  // Both children refit whatever the first reports; a load in either makes the node's answer false.
  const bool lower = refit_node(aabb_lower(node));
  const bool upper = refit_node(aabb_upper(node));
  const aabb_node_t* lo = aabb_lower(node);
  const aabb_node_t* hi = aabb_upper(node);
  // The children's boxes are read only after both have been refitted. An inner node needs both
  // children.
  for (int a = 0; a < 5; ++a) {
    node->box.min[a] = std::min(lo->box.min[a], hi->box.min[a]);
    node->box.max[a] = std::max(lo->box.max[a], hi->box.max[a]);
  }
  return lower && upper;
}

void map_collision_geo_t::rotate_data(const float*) {
  log_message("WARNING: map_e collision data rotation not supported");
}
