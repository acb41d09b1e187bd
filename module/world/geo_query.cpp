/*
 * Finds the items of one geom's tree that a box or a segment may touch, working in the geom's
 * local space. A begin call moves the query there, gets a root and lets collect gather the
 * matching leaves; next then tests the items of those leaves and keeps its place in current and
 * index between calls. The leaves point into the tree, so an acquired root stays held until reset
 * gives it back.
 */
#include "world/geo_query.h"

#include <algorithm>
#include <cmath>

#include "world/cd_geo.h"

namespace {

bool boxes_overlap(const bounds5_t& a, const bounds5_t& b) {
  // Touching counts as overlap.
  for (int i = 0; i < 5; ++i)
    if (a.min[i] > b.max[i] || a.max[i] < b.min[i]) return false;
  return true;
}

bool point_inside(const bounds5_t& b, const float* p) {
  // The fourth and fifth axes are half the sum and half the difference of x and z: (4, 0, 2) gives
  // 3 and 1.
  const float v[5] = {p[0], p[1], p[2], (p[0] + p[2]) * 0.5f, (p[0] - p[2]) * 0.5f};
  for (int i = 0; i < 5; ++i)
    if (v[i] < b.min[i] || v[i] > b.max[i]) return false;
  return true;
}

}  // namespace

cd_query_t::~cd_query_t() {
  if (active || root_acquired) reset();
}

// Needs geom and box set, since a missing root is asked for by the box. A node from the caller is
// used as it is and not released by the query.
bool cd_query_t::acquire_root(aabb_node_t** node) {
  if (*node) {
    root_acquired = false;
    return true;
  }
  // Marked before asking, so that reset releases even when no root comes.
  root_acquired = true;
  *node = geom->get_root_for_box(&root_handle, box.min, box.max);
  return *node != nullptr;
}

bool cd_query_t::begin_segment(cd_geo_t* g, const float* a, const float* b, aabb_node_t* node, uint32_t f) {
  if (active || root_acquired) reset();
  flags = f;
  kind = SEGMENT;
  geom = g;
  active = true;
  current = 0;
  index = 0;
  stopped = false;
  leaves.clear();
  for (int i = 0; i < 3; ++i) {
    start[i] = a[i] - g->position[i];
    end[i] = b[i] - g->position[i];
    delta[i] = end[i] - start[i];
    // A component of 1e-5 or less gets 0 instead of a huge or infinite factor; the slab test then
    // takes the start's own coordinates as the crossing.
    inverse_delta[i] = std::fabs(delta[i]) > 1e-5f ? 1.0f / delta[i] : 0.0f;
  }
  bounds5_reset(box);
  bounds5_extend(box, start);
  bounds5_extend(box, end);
  if (!acquire_root(&node)) return false;
  return collect(node);
}

bool cd_query_t::begin_box(cd_geo_t* g, const float* a, const float* b, aabb_node_t* node) {
  if (active || root_acquired) reset();
  kind = BOX;
  active = true;
  current = 0;
  index = 0;
  stopped = false;
  leaves.clear();
  geom = g;
  float lo[3], hi[3];
  for (int i = 0; i < 3; ++i) {
    start[i] = a[i] - g->position[i];
    end[i] = b[i] - g->position[i];
    lo[i] = std::min(a[i], b[i]);
    hi[i] = std::max(a[i], b[i]);
  }
  const float* p = g->position;
  const float d4 = (p[0] + p[2]) * 0.5f, d5 = (p[0] - p[2]) * 0.5f;
  for (int i = 0; i < 3; ++i) {
    box.min[i] = lo[i] - p[i];
    box.max[i] = hi[i] - p[i];
  }
  box.min[3] = (lo[0] + lo[2]) * 0.5f - d4;
  box.max[3] = (hi[0] + hi[2]) * 0.5f - d4;
  // The smallest x - z pairs the lowest x with the highest z: x 0..4 and z 0..2 give -1..2 for a
  // geom at the origin.
  box.min[4] = (lo[0] - hi[2]) * 0.5f - d5;
  box.max[4] = (hi[0] - lo[2]) * 0.5f - d5;
  if (!acquire_root(&node)) return false;
  return collect(node);
}

void cd_query_t::reset() {
  // Released once, however often reset is called.
  if (root_acquired && geom) geom->release_root(root_handle);
  root_acquired = false;
  root_handle = nullptr;
  active = false;
  kind = NONE;
  stopped = false;
  leaves.clear();
  current = 0;
  index = 0;
}

bool cd_query_t::collect(aabb_node_t* node) {
  // A root may itself stand for another block's tree.
  node = aabb_resolve(node);
  if (kind == BOX && !boxes_overlap(box, node->box)) return false;
  if (kind == SEGMENT && !segment_box_test(node)) return false;
  if (!aabb_is_leaf(node)) {
    // Both sides are walked before the results are joined; a short-circuit would lose the upper
    // side's leaves.
    const bool lo = collect(aabb_lower(node));
    const bool up = collect(aabb_upper(node));
    return lo || up;
  }
  leaves.push_back(node);
  current = leaves.size();
  return true;
}

bool cd_query_t::segment_box_test(const aabb_node_t* node) const {
  const bounds5_t& b = node->box;
  if (!boxes_overlap(box, b)) return false;
  if (point_inside(b, start) || point_inside(b, end)) return true;
  return segment_slab_test(node, 0, 2, 1) || segment_slab_test(node, 2, 0, 1) || segment_slab_test(node, 1, 0, 2);
}

bool cd_query_t::segment_slab_test(const aabb_node_t* node, int a, int b, int c) const {
  const bounds5_t& n = node->box;
  for (const float plane : {n.max[a], n.min[a]}) {
    // With both ends on one side the plane is not crossed. From 0 to 10 with the plane at 4, k is
    // 0.4.
    if ((start[a] < plane) == (end[a] < plane)) continue;
    const float k = (plane - start[a]) * inverse_delta[a];
    const float pb = start[b] + k * delta[b];
    const float pc = start[c] + k * delta[c];
    if (n.min[b] <= pb && pb <= n.max[b] && n.min[c] <= pc && pc <= n.max[c]) return true;
  }
  return false;
}

bool cd_query_t::next(cd_item_rec_t* rec, float* t) {
  if (!active) return false;
  for (;;) {
    if (current == 0) return false;
    if (kind == SEGMENT && stopped) return false;
    const aabb_node_t* leaf = leaves[current - 1];
    if (index >= static_cast<int32_t>(aabb_leaf_count(leaf))) {
      // Leaves without items are stepped over.
      --current;
      index = 0;
      continue;
    }
    const uint32_t word = aabb_leaf_items(leaf)[index];
    if (kind == BOX) {
      // A lone item needs no box test of its own, as the leaf's box has already met the query; in
      // larger leaves get_item is asked for each item's box so that it can be tested.
      const bool single = aabb_leaf_count(leaf) < 2;
      if (!single) rec->requests |= CD_REQ_BOX;
      rec->item = word;
      ++index;
      geom->get_item(rec, 1);
      if (single || boxes_overlap(rec->box, box)) return true;
      continue;
    }
    if (kind != SEGMENT) return false;
    float hit = 0.0f;
    const int32_t r = geom->intersect_segment(start, delta, word, &hit, flags);
    ++index;
    if (r > 0) {
      rec->item = word;
      geom->get_item(rec, 1);
      // This hit is still handed out; the next call ends at the stopped test above.
      stopped = r == CD_HIT_STOP;
      if (t) *t = hit;
      return true;
    }
    if (r == CD_MISS_STOP) {
      stopped = true;
      return false;
    }
  }
}
