// What the map editor asks of the road world's geometry: the segments of the
// cache (and the editor's own preview segment) into which an edge is built and
// from which its bounds are measured, the bounding trees over the records'
// bounds, the live sign-board instances that name sign records by index, and
// the live instances of map items.
// An editor without these calls keeps its records exact and builds nothing.
#pragma once

#include <cstdint>

struct edge_t;

// The editor's preview segment, in place of a cache slot.
inline constexpr int32_t preview_segment = -1;

// One side's terrain grid of a built segment: rows along the edge of
// `columns` corner points each (the side's quad count + 1), row by row.
struct side_grid_view_t {
  int32_t rows = 0;
  int32_t columns = 0;
  const float (*corners)[3] = nullptr;
};

class road_world_calls_t {
 public:
  virtual ~road_world_calls_t() = default;

  // The edge a cache slot holds, -1 for none (segment_t's `edge`).
  virtual int32_t segment_edge(int32_t slot) const = 0;
  // Renumbers the slot's edge after the edge array shifted.
  virtual void set_segment_edge(int32_t slot, int32_t edge) = 0;
  // segment_t::build: the edge into the slot; no_edge for a build that only
  // measures and spawns nothing (the preview segment).
  virtual void build(int32_t slot, int32_t edge, bool no_edge) = 0;
  // segment_t::compute_edge_bounds: rewrites the edge's bounds from the
  // slot's geometry; false when it has none.
  virtual bool compute_edge_bounds(int32_t slot, int32_t edge) = 0;
  // segment_t::detach: the slot holds nothing afterwards.
  virtual void detach(int32_t slot) = 0;
  virtual void set_visible(int32_t slot, bool visible) = 0;
  virtual bool segment_visible(int32_t slot) const = 0;
  // base_ctrl_t::rebuild_item_trees.
  virtual void rebuild_item_trees() = 0;
  // The terrain grid of a cache slot's side (0 right, 1 left); false without one.
  virtual bool terrain_grid(int32_t slot, int side, side_grid_view_t* out) const = 0;
  // Every live sign-board instance whose sign index is at least first moves by delta.
  virtual void shift_sign_instances(int32_t first, int32_t delta) = 0;
  // The map item's live instance, if it has one: released (the stream makes
  // it again), or moved to the item's points and directions.
  virtual void release_item_instance(int32_t item) = 0;
  virtual void place_item_instance(int32_t item) = 0;
};
