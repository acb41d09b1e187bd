// Bringing edited edges up to date: their curve lengths, the directions of
// the nodes around them, their geometry and bounds; and the whole-map check
// that re-indexes the network and drops what is broken.
#include <cmath>
#include <cstring>

#include "base/vec_math.h"
#include "editor/dialogs/editor_dialog.h"
#include "editor/editor_ctrl.h"

namespace {

// The number of samples times curve_step has to come to 1, so these two constants change together.
constexpr int curve_samples = 300;
constexpr float curve_step = 0.0033333334f;
constexpr int16_t no_vegetation = -1;  // 65535 in the record's 16 bits

}  // namespace

// Adds up the straight pieces between 300 points on the curve, starting one step in because p0 is
// the first previous point. If the samples run straight between ends 30 apart, the result is about
// 31. Turning the end node alone does not change the length.
float editor_ctrl_t::curve_length(const float p0[3], const float d0[3], const float p1[3]) const {
  // The length starts at 1; the start direction serves both ends.
  float sum = 1.0f;
  float previous[3] = {p0[0], p0[1], p0[2]};
  float t = curve_step;
  for (int k = 0; k < curve_samples; ++k) {
    float q[3], d[3];
    smooth_curve(p0, d0, p1, d0, t, q, nullptr);
    sum += std::sqrt(vec_length_sq(vec_sub(q, d, previous)));
    std::memcpy(previous, q, sizeof q);
    t += curve_step;
  }
  return sum;
}

// An edge of another type, or one with a missing node, is left as it is.
void editor_ctrl_t::update_edge_length(int32_t edge) {
  edge_t* e = edge_at(edge);
  if (!e || (e->type != EDGE_ROAD && e->type != EDGE_BUILDINGS)) return;
  const node_t* a = node_at(e->nodes[0]);
  const node_t* b = node_at(e->nodes[1]);
  if (!a || !b) return;
  const float length = curve_length(a->position, a->direction, b->position);
  if (e->type == EDGE_ROAD)
    e->road.length = length;
  else
    e->buildings.length = length;
}

// The edge is built into the slot first, then its bounds are computed from that slot.
void editor_ctrl_t::build_and_measure(int32_t slot, int32_t edge) {
  road_world->build(slot, edge, slot == preview_segment);
  road_world->compute_edge_bounds(slot, edge);
}

// The length is updated even without a road_world. An edge that holds a slot is rebuilt in place;
// any other is built in preview_segment just to get its bounds.
void editor_ctrl_t::rebuild_edge(int32_t edge) {
  edge_t* e = edge_at(edge);
  if (!e) return;
  update_edge_length(edge);
  if (!road_world) return;
  if (e->segment >= 0) {
    build_and_measure(e->segment, edge);
    return;
  }
  if (e->type != EDGE_ROAD) {
    build_and_measure(preview_segment, edge);
    return;
  }
  // Measuring spawns no vegetation.
  const int16_t right = e->road.right.vegetation, left = e->road.left.vegetation;
  e->road.right.vegetation = e->road.left.vegetation = no_vegetation;
  build_and_measure(preview_segment, edge);
  // Looked up again after the build, so putting the vegetation back does not depend on the old
  // pointer.
  e = &map.edge_array[edge];
  e->road.right.vegetation = right;
  e->road.left.vegetation = left;
}

// Three passes in a fixed order: dirty edges mark their nodes, marked nodes get new directions,
// then dirty edges are rebuilt. Rebuilding earlier would measure the curves with old directions,
// as curve_length reads them.
void editor_ctrl_t::rebuild_dirty_edges() {
  const int32_t edges = map.edge_array.count();
  for (int32_t i = 0; i < edges; ++i) {
    const edge_t& e = map.edge_array[i];
    if (!(e.flags & EDGE_DIRTY) || (e.type != EDGE_BUILDINGS && e.type != EDGE_ROAD)) continue;
    // A buildings edge has four nodes to mark, a road two.
    const int last = e.type == EDGE_BUILDINGS ? 4 : 2;
    for (int k = 0; k < last; ++k)
      if (node_t* n = node_at(e.nodes[k])) n->flags |= NODE_MARKED;
  }
  for (int32_t i = 0; i < map.node_array.count(); ++i) {
    node_t& n = map.node_array[i];
    if (!(n.flags & NODE_MARKED)) continue;
    n.flags &= ~NODE_MARKED;
    // A prefab's or model's node keeps the direction the prefab gives it.
    if (is_prefab_or_model(n.forward_edge) || is_prefab_or_model(n.backward_edge)) continue;
    // Sums the unit chords of the edges on both sides, each from node 0 to node 1, so the
    // direction halves the bend. Chords (1,0,0) and (0,0,1) give about (0.71, 0, 0.71).
    float s[3] = {0, 0, 0};
    for (int32_t side : {n.forward_edge, n.backward_edge}) {
      const edge_t* x = edge_at(side);
      if (!x) continue;
      const node_t* a = node_at(x->nodes[0]);
      const node_t* b = node_at(x->nodes[1]);
      if (!a || !b) continue;
      float chord[3];
      vec_normalize(vec_sub(b->position, chord, a->position));
      vec_add(s, chord);
    }
    const float length = std::sqrt(vec_length_sq(s));
    // One chord gives length 1, no edge gives 0. Two chords more than about 151 degrees apart
    // nearly cancel out, and the node then keeps its old direction.
    if (length > 0.5f && !(n.flags & NODE_BUILDINGS_HANDLE)) {
      for (float& c : s) c /= length;
      std::memcpy(n.direction, s, sizeof s);
    }
  }
  for (int32_t i = 0; i < map.edge_array.count(); ++i) {
    edge_t& e = map.edge_array[i];
    if (!(e.flags & EDGE_DIRTY)) continue;
    e.flags &= ~EDGE_DIRTY;
    rebuild_edge(i);
  }
}

// Does nothing unless changed is set, so callers set it first. Slots without an edge are skipped,
// and lengths are not measured again.
void editor_ctrl_t::refresh_cached_segments() {
  if (!changed || !road_world) return;
  for (int32_t slot = 0; slot < segment_count; ++slot) {
    const int32_t edge = road_world->segment_edge(slot);
    if (edge >= 0) build_and_measure(slot, edge);
  }
}

void editor_ctrl_t::rebuild_item_trees() {
  if (road_world) road_world->rebuild_item_trees();
}

void editor_ctrl_t::refresh_whole_map() {
  message("\rRefreshing whole map. Please wait....");
  if (road_world)
    for (int32_t slot = 0; slot < segment_count; ++slot) road_world->detach(slot);
  for (int32_t i = 0; i < map.edge_array.count(); ++i) map.edge_array[i].segment = -1;
  // Every node starts marked and each edge unmarks its own; those still marked after the edge loop
  // belong to no edge.
  for (int32_t i = 0; i < map.node_array.count(); ++i) map.node_array[i].flags |= NODE_MARKED;
  for (int32_t i = 0; i < map.edge_array.count(); ++i) {
    edge_t& e = map.edge_array[i];
    for (int32_t s : e.nodes)
      if (node_t* n = node_at(s)) n->flags &= ~NODE_MARKED;
    if (e.type == EDGE_ROAD) {
      const node_t* a = node_at(e.nodes[0]);
      const node_t* b = node_at(e.nodes[1]);
      // The two nodes of a road must differ in both their forward and their backward edge; a match
      // is only reported.
      if (a && b && (a->forward_edge == b->forward_edge || a->backward_edge == b->backward_edge))
        error("Wrong road node indexing ! Edge #%d", i);
    }
    if (!road_world) continue;
    // Slot 0 serves as a test bench: each edge is built there, measured and detached before the
    // next.
    road_world->build(0, i, false);
    const bool found = road_world->compute_edge_bounds(0, i);
    road_world->detach(0);
    map.edge_array[i].segment = -1;
    if (!found) {
      error("Edge %d will be deleted", i);
      delete_edge(i);
      // From the first edge again: the new edge i has not been tested.
      i = -1;
    }
  }
  for (;;) {
    // Removing a node changes the numbering, so each round searches from 0 again.
    int32_t i = 0;
    while (i < map.node_array.count() && !(map.node_array[i].flags & NODE_MARKED)) ++i;
    if (i == map.node_array.count()) break;
    message("Node %d is not used any more and will be deleted", i);
    remove_node_and_renumber(i);
  }
  for (int32_t i = 0; i < map.item_array.count(); ++i) {
    const float* p0 = map.item_array[i].points[0];
    // Copied so that the update is not handed a pointer into the item it works on.
    const float p[3] = {p0[0], p0[1], p0[2]};
    update_misc_item_bounds(i, 0, p, false);
  }
  check_sign_indices();
  rebuild_item_trees();
  message("\rRefresh done.");
  changed = 1;
  refresh_cached_segments();
}
