// The road world as the map editor drives it: the base controller's segment
// cache (and one preview segment of its own for edges without a slot), its
// bounding trees, the resource server's sign boards and item instances.
#pragma once

#include <cstdint>

#include "road/road_world_calls.h"
#include "road/segments/segment.h"

class base_ctrl_t;

class segment_cache_world_t final : public road_world_calls_t {
 public:
  explicit segment_cache_world_t(base_ctrl_t& ctrl) : ctrl_(ctrl) {}
  ~segment_cache_world_t() override;
  segment_cache_world_t(const segment_cache_world_t&) = delete;
  segment_cache_world_t& operator=(const segment_cache_world_t&) = delete;

  int32_t segment_edge(int32_t slot) const override;
  void set_segment_edge(int32_t slot, int32_t edge) override;
  void build(int32_t slot, int32_t edge, bool no_edge) override;
  bool compute_edge_bounds(int32_t slot, int32_t edge) override;
  void detach(int32_t slot) override;
  void set_visible(int32_t slot, bool visible) override;
  bool segment_visible(int32_t slot) const override;
  void rebuild_item_trees() override;
  bool terrain_grid(int32_t slot, int side, side_grid_view_t* out) const override;
  void shift_sign_instances(int32_t first, int32_t delta) override;
  void release_item_instance(int32_t item) override;
  void place_item_instance(int32_t item) override;

  // The preview slot's segment, for drawing it.
  segment_t& preview() { return preview_; }

 private:
  // The cache slot's segment, the preview's for preview_segment; null for
  // any other slot or before the cache exists.
  segment_t* at(int32_t slot) const;
  base_ctrl_t& ctrl_;
  mutable segment_t preview_;
};
