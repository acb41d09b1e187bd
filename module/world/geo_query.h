// The geometry query iterator: walks a geom's tree and hands out, one by
// one, the items that a box or a segment may touch. First every leaf whose
// box meets the query is collected; then the items of those leaves are
// stepped through, the newest collected leaf first.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "base/bounds5.h"
#include "world/aabb_builder.h"

class cd_geo_t;
struct cd_item_rec_t;

class cd_query_t {
 public:
  enum kind_t : uint16_t { NONE = 0, BOX = 1, SEGMENT = 4 };

  cd_query_t() = default;
  // A query still running is reset (its root released).
  ~cd_query_t();
  cd_query_t(const cd_query_t&) = delete;
  cd_query_t& operator=(const cd_query_t&) = delete;

  // Prepares a segment query from world point a to b, from node or from the
  // geom's root for the segment's box. False when nothing can be met.
  bool begin_segment(cd_geo_t* geom, const float* a, const float* b, aabb_node_t* node, uint32_t flags);
  // Prepares a box query over the world corners a and b, in any order.
  bool begin_box(cd_geo_t* geom, const float* a, const float* b, aabb_node_t* node);
  // The next item into rec (item word set, then the geom's get_item with the
  // caller's request bits); t gets a segment query's hit. False at the end.
  bool next(cd_item_rec_t* rec, float* t);
  // Ends the query; needed after every begin, also one that failed.
  void reset();

  bool collect(aabb_node_t* node);
  bool segment_box_test(const aabb_node_t* node) const;
  bool segment_slab_test(const aabb_node_t* node, int a, int b, int c) const;

  cd_geo_t* geom = nullptr;
  bool active = false;
  uint16_t kind = NONE;
  bool root_acquired = false;
  void* root_handle = nullptr;
  std::vector<aabb_node_t*> leaves;  // in order of collection; stepped from the back
  size_t current = 0;                // one past the leaf being stepped through; 0 at the end
  int32_t index = 0;                 // next item within that leaf
  bounds5_t box{};                   // local query box
  float start[3] = {};
  float end[3] = {};
  float delta[3] = {};
  float inverse_delta[3] = {};
  uint32_t flags = 0;
  bool stopped = false;

 private:
  bool acquire_root(aabb_node_t** node);
};
