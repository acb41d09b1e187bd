// What the segment files share and no other subsystem uses.
#pragma once

#include <cstdint>
#include <cstring>

#include "base/engine_api.h"
#include "road/resources/block_carver.h"
#include "road/segments/segment.h"

struct c_item_t;
struct edge_t;
struct r_packet_t;
struct r_proto_t;
class base_ctrl_t;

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
