// What the segment files share and no other subsystem uses.
#pragma once

#include <cmath>
#include <cstdint>
#include <cstring>

#include "base/engine_api.h"
#include "road/map/map_records.h"
#include "road/resources/block_carver.h"
#include "road/resources/resource_records.h"
#include "road/segments/segment.h"

struct c_item_t;
struct r_packet_t;
struct r_proto_t;
class base_ctrl_t;
class resource_server_t;

// Pins the controller's engine item for a scope (nothing without one).
class ctrl_pin_t {
 public:
  explicit ctrl_pin_t(base_ctrl_t* ctrl);
  ~ctrl_pin_t();
  ctrl_pin_t(const ctrl_pin_t&) = delete;
  ctrl_pin_t& operator=(const ctrl_pin_t&) = delete;

 private:
  c_item_t* item_;
};

// The edge's place in the controller's array, -1 when it lies outside.
int32_t edge_index_of(const base_ctrl_t* ctrl, const edge_t* edge);

// What every generator's build object starts from: the segment it fills, the
// controller and its resources (present), the edge and its index.
struct edge_build_t {
  edge_build_t(segment_t& s, base_ctrl_t* ctrl, edge_t* e, bool no_edge);
  segment_t& s;
  base_ctrl_t* const ctrl;
  edge_t* const e;
  const bool no_edge;
  resource_server_t& rs;
  const int32_t index;
};
// The map node of an edge's node slot, null for an empty slot. A template
// built for the editor's preview (no edge) has node -1: the array's guard
// record, which the editor places at the cursor.
struct node_t;
node_t* slot_node_of(base_ctrl_t* ctrl, int32_t node, bool no_edge);
// Drop one reference (the last frees it) and clear the pointer.
void drop_packet(r_packet_t*& packet);
void drop_proto(r_proto_t*& proto);

// Sizes the segment's one block by a measuring pass of carve, allocates it
// zeroed and carves it into the segment; null when it cannot be had.
template <class F>
void* alloc_geometry(segment_t& s, F carve) {
  block_carver_t measure;
  carve(measure);
  void* block = vxapi::mem_sys_alloc(measure.offset ? measure.offset : 1);
  if (!block) return nullptr;
  std::memset(block, 0, measure.offset);
  s.geometry = block;
  block_carver_t c{static_cast<char*>(block)};
  carve(c);
  return block;
}

// The quads across a side's terrain grid: what sizes its arrays and what
// fills them, whatever the record holds.
static_assert(map_side_quad_limit == TERRAIN_PROFILE_ENTRIES, "one profile entry a quad");
inline int32_t side_quads(const side_block_t& side) {
  return side.quad_count > 0 ? (side.quad_count < map_side_quad_limit ? side.quad_count : map_side_quad_limit) : 0;
}

// The same for a prefab slot's strip (byte 0 of its terrain word).
inline int32_t slot_quads(uint32_t slot_terrain) {
  const int32_t q = prefab_slot_quad_count(slot_terrain);
  return q < map_side_quad_limit ? q : map_side_quad_limit;
}

// The cross-section steps of an edge of length L at step, or -1 for a length
// that is not finite or longer than a map may hold.
inline int32_t edge_steps(float length, float step) {
  if (!(length >= 0.0f && length <= map_coordinate_limit)) return -1;
  return static_cast<int32_t>(std::ceil(length * (1.0f / step)));
}

// nearest (v) mod 256, the row or column of a noise table (any finite v;
// 0 for one that is not).
inline uint32_t noise_cell(float v) {
  if (std::fabs(v) < 2.0e9f) return static_cast<uint32_t>(static_cast<int32_t>(std::nearbyint(v))) & 0xFF;
  if (!std::isfinite(v)) return 0;
  return static_cast<uint32_t>(static_cast<int32_t>(std::fmod(std::nearbyint(static_cast<double>(v)), 256.0))) & 0xFF;
}
