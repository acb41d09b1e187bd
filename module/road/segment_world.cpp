/*
 * Carries out the map editor's requests on the segments, trees and instance pools that the base
 * controller owns. Calls that name a slot go through at(), which turns the number into a cache
 * segment, the preview segment or null; on null a command does nothing and a query answers -1 or
 * false. Calls that name an item look up its record and pick the server call by the item's type,
 * with the record's instance pointer telling whether there is anything to act on.
 */
#include "road/segment_world.h"

#include "road/base_ctrl.h"
#include "road/resources/instances.h"
#include "road/resources/resource_server.h"

namespace {

// The part whose vertices are the terrain grids: the right side's rows, then the left side's.
constexpr int32_t grid_part = 13;

// The service places: their instance is a target marker.
bool is_target(int32_t type) {
  switch (type) {
    case ITEM_GAS_STATION:
    case ITEM_SERVICE:
    case ITEM_TRUCK_STOP:
    case ITEM_SCALES:
    case ITEM_DEALER:
    case ITEM_HOTEL:
    case ITEM_CUSTOM_STOP:
      return true;
    default:
      return false;
  }
}

}  // namespace

// The preview is not in the controller's cache, so it is detached here with the controller at
// hand. Left to its own destructor it would release without one and skip its signs, objects and
// sprites. The controller must therefore outlive this object.
segment_cache_world_t::~segment_cache_world_t() { preview_.detach(&ctrl_); }

segment_t* segment_cache_world_t::at(int32_t slot) const {
  // Tested before the range check, which would refuse -1. An edge without a slot also stores -1,
  // so passing such an edge's slot number on reaches the preview.
  if (slot == preview_segment) return &preview_;
  if (!ctrl_.segments || slot < 0 || slot >= ctrl_.segment_count) return nullptr;
  return &ctrl_.segments[slot];
}

int32_t segment_cache_world_t::segment_edge(int32_t slot) const {
  const segment_t* s = at(slot);
  return s ? s->edge : -1;
}

void segment_cache_world_t::set_segment_edge(int32_t slot, int32_t edge) {
  if (segment_t* s = at(slot)) s->edge = edge;
}

void segment_cache_world_t::build(int32_t slot, int32_t edge, bool no_edge) {
  segment_t* s = at(slot);
  if (!s || !ctrl_.map.edge_array.valid(edge)) return;
  // The edge the slot held before loses it, as when the stream takes a slot.
  const int32_t held = s->edge;
  // The old edge loses its slot number only if it still names this slot. If slot 4 held edge 10
  // and now takes edge 12, edge 10 is set to -1 when it says 4, but kept when it says 7. The
  // preview is left out, as it is no cache slot.
  if (slot != preview_segment && held != edge && ctrl_.map.edge_array.valid(held) &&
      ctrl_.map.edge_array[held].segment == slot)
    ctrl_.map.edge_array[held].segment = -1;
  s->build(&ctrl_, &ctrl_.map.edge_array[edge], no_edge);
}

bool segment_cache_world_t::compute_edge_bounds(int32_t slot, int32_t edge) {
  segment_t* s = at(slot);
  if (!s || !ctrl_.map.edge_array.valid(edge)) return false;
  return s->compute_edge_bounds(&ctrl_, &ctrl_.map.edge_array[edge]);
}

void segment_cache_world_t::detach(int32_t slot) {
  if (segment_t* s = at(slot)) s->detach(&ctrl_);
}

void segment_cache_world_t::set_visible(int32_t slot, bool visible) {
  if (segment_t* s = at(slot)) s->set_visible(&ctrl_, visible);
}

bool segment_cache_world_t::segment_visible(int32_t slot) const {
  const segment_t* s = at(slot);
  return s && (s->flags & SEGMENT_VISIBLE);
}

void segment_cache_world_t::rebuild_item_trees() { ctrl_.rebuild_item_trees(); }

bool segment_cache_world_t::terrain_grid(int32_t slot, int side, side_grid_view_t* out) const {
  const segment_t* s = at(slot);
  if (!s || !out || side < 0 || side > 1 || s->edge < 0) return false;
  if (s->kind != SEGMENT_ROAD && s->kind != SEGMENT_TERRAIN) return false;
  if (s->part_count <= grid_part || !s->part_positions || !s->part_positions[grid_part]) return false;
  // gen_count quads along the edge need one more row of points.
  const int32_t rows = s->gen_count + 1;
  const int32_t columns = s->gen_words[side];
  if (s->gen_count <= 0 || columns <= 0) return false;
  // The left grid follows all of the right one. With 5 right columns and 11 rows it starts at
  // vertex 55, which is float 165.
  const int32_t first = side == 0 ? 0 : s->gen_words[0] * rows;
  if (s->part_vertex_counts && first + columns * rows > s->part_vertex_counts[grid_part]) return false;
  out->rows = rows;
  out->columns = columns;
  // The view points into the segment's own array without a copy, so it ends when the segment is
  // released or built again.
  out->corners = reinterpret_cast<const float (*)[3]>(s->part_positions[grid_part] + 3 * first);
  return true;
}

void segment_cache_world_t::shift_sign_instances(int32_t first, int32_t delta) {
  if (!ctrl_.resource_server) return;
  // With first 6 and delta -1, boards on records 6 and 9 move to 5 and 8, while one on record 4
  // stays.
  for (sign_instance_t& s : ctrl_.resource_server->sign_pool)
    if (s.sign_record >= first) s.sign_record += delta;
}

void segment_cache_world_t::release_item_instance(int32_t item) {
  resource_server_t* rs = ctrl_.resource_server;
  if (!rs || !ctrl_.map.item_array.valid(item)) return;
  misc_item_t& m = ctrl_.map.item_array[item];
  if (!m.instance) return;
  if (is_target(m.type)) {
    rs->release_target(static_cast<placed_instance_t*>(m.instance));
    m.instance = nullptr;
    return;
  }
  switch (m.type) {
    case ITEM_MOVER:
      rs->release_mover(static_cast<placed_instance_t*>(m.instance));
      break;
    case ITEM_PARTICLES:
      rs->release_particle_system(static_cast<resource_server_t::particle_handle_t>(m.instance));
      break;
    case ITEM_HEADQUARTERS:
      rs->release_headquarters(static_cast<placed_instance_t*>(m.instance), nullptr);
      break;
    case ITEM_HINGE:
      // The physics goes before the instance, while the pointer that names it is still held.
      ctrl_.destroy_hinge_physics(static_cast<hinge_instance_t*>(m.instance));
      rs->release_hinge(static_cast<hinge_instance_t*>(m.instance));
      break;
    default:
      // Nothing of its own: the word is not a handle of the server.
      return;
  }
  // Reached only after a release; the default case has returned with the word untouched. Clearing
  // it makes a second call stop at the null test.
  m.instance = nullptr;
}

void segment_cache_world_t::place_item_instance(int32_t item) {
  resource_server_t* rs = ctrl_.resource_server;
  if (!rs || !ctrl_.map.item_array.valid(item)) return;
  misc_item_t& m = ctrl_.map.item_array[item];
  if (!m.instance) return;
  if (is_target(m.type)) {
    rs->move_target(static_cast<placed_instance_t*>(m.instance), m.points[0]);
    return;
  }
  switch (m.type) {
    case ITEM_PARTICLES:
      rs->move_particle_system(static_cast<resource_server_t::particle_handle_t>(m.instance), m.points[0],
                               m.directions[0]);
      break;
    case ITEM_HEADQUARTERS:
      rs->orient_instance(static_cast<placed_instance_t*>(m.instance), m.points[0], m.directions[0]);
      break;
    case ITEM_HINGE:
      rs->place_instance_at_item(static_cast<hinge_instance_t*>(m.instance), m);
      break;
    case ITEM_MOVER:
      // A mover is remade by the stream where its points now are.
      release_item_instance(item);
      break;
    default:
      break;
  }
}
