// The invariants of the edited road network, checked after every operation
// in the editor's tests: each fault comes back as one line, none when the
// network is whole.
#pragma once

#include <set>
#include <string>
#include <vector>

#include "editor/editor_ctrl.h"
#include "road/resources/prefab_def.h"

// Walks the edges first, then the nodes, signs, stamp blocks and segment slots, and gathers every
// fault rather than stopping at the first. The edge pass fills the per-node tables that the node
// pass compares with the flags, so the edges must come first. Each link is checked from both ends,
// since an edit can update one side and forget the other. Without segments, the two checks that
// match edges with their segments are skipped.
inline std::vector<std::string> check_topology(const editor_ctrl_t& c, const road_world_calls_t* segments = nullptr) {
  std::vector<std::string> faults;
  auto fault = [&](const std::string& what, int32_t i) { faults.push_back(what + " " + std::to_string(i)); };
  const map_data_t& m = c.map;
  const int32_t nodes = m.node_array.count(), edges = m.edge_array.count();
  // One entry per node, set by the edge pass: starts for a node in some edge's slot 0, handles for
  // one in slot 2 or 3 of a buildings edge, listed for one in any slot.
  std::vector<uint8_t> starts(static_cast<size_t>(nodes > 0 ? nodes : 0), 0), handles(starts), listed(starts);

  for (int32_t i = 0; i < edges; ++i) {
    const edge_t& e = m.edge_array[i];
    // Slots a type must fill, and the first it must leave empty.
    int32_t need = 0;
    switch (e.type) {
      case EDGE_ROAD: need = 2; break;
      case EDGE_BUILDINGS: need = 4; break;
      case EDGE_MODEL: need = 1; break;
      case EDGE_PREFAB: {
        const prefab_def_t* p = c.get_edge_prefab(&e);
        // A prefab edge whose definition is not found is still held to one node, in slot 0.
        need = p ? p->node_count : 1;
        break;
      }
      // need stays 0 here, so each slot that is not -1 is reported as well.
      default: fault("edge of no type", i);
    }
    std::set<int32_t> seen;
    for (int32_t k = 0; k < 6; ++k) {
      const int32_t n = e.nodes[k];
      if (k < need && !m.node_array.valid(n)) fault("edge slot " + std::to_string(k) + " without a node, edge", i);
      // An empty slot must hold exactly -1; another invalid index, such as -2, is a fault too.
      if (k >= need && n != -1) fault("edge slot " + std::to_string(k) + " beyond its type, edge", i);
      if (!m.node_array.valid(n)) continue;
      if (!seen.insert(n).second) fault("edge lists a node twice, edge", i);
      const node_t& node = m.node_array[n];
      if (node.forward_edge != i && node.backward_edge != i)
        fault("node " + std::to_string(n) + " does not list its edge", i);
      listed[static_cast<size_t>(n)] = 1;
      if (k == 0) starts[static_cast<size_t>(n)] = 1;
      if (e.type == EDGE_BUILDINGS && (k == 2 || k == 3)) handles[static_cast<size_t>(n)] = 1;
    }
    if (e.flags & EDGE_DIRTY) fault("dirty edge", i);
    // A first_sign of -1 means the road has no signs. Otherwise the sign it names must exist and
    // name this edge as its owner.
    if (e.type == EDGE_ROAD && e.road.first_sign != -1 &&
        (!m.sign_array.valid(e.road.first_sign) || m.sign_array[e.road.first_sign].edge != i))
      fault("first sign of another edge, edge", i);
    if (segments && e.segment >= 0 && segments->segment_edge(e.segment) != i) fault("segment names another edge, edge", i);
  }

  for (int32_t n = 0; n < nodes; ++n) {
    const node_t& node = m.node_array[n];
    // The other direction of the link: an edge named by a node must hold that node in one of its
    // six slots. A side other than -1 that is no valid edge leaves lists false and is reported
    // too.
    for (int32_t side : {node.forward_edge, node.backward_edge}) {
      if (side == -1) continue;
      bool lists = false;
      if (m.edge_array.valid(side))
        for (int32_t s : m.edge_array[side].nodes) lists = lists || s == n;
      if (!lists) fault("edge " + std::to_string(side) + " does not list its node", n);
    }
    if (node.forward_edge != -1 && node.forward_edge == node.backward_edge) fault("one edge on both sides of node", n);
    if (!listed[static_cast<size_t>(n)] || (node.forward_edge == -1 && node.backward_edge == -1))
      fault("node without an edge", n);
    // The flag must agree both ways: a stale bit on a node that starts no edge is as wrong as a
    // missing one.
    if (((node.flags & NODE_EDGE_START) != 0) != (starts[static_cast<size_t>(n)] != 0)) fault("bit 0 wrong on node", n);
    if (((node.flags & NODE_BUILDINGS_HANDLE) != 0) != (handles[static_cast<size_t>(n)] != 0))
      fault("bit 2 wrong on node", n);
    if (node.flags & NODE_MARKED) fault("marked node", n);
  }

  // Signs: consecutive from their edge's first sign.
  for (int32_t s = 0; s < m.sign_array.count(); ++s) {
    const int32_t owner = m.sign_array[s].edge;
    if (!m.edge_array.valid(owner) || m.edge_array[owner].type != EDGE_ROAD) {
      fault("sign without a road", s);
      continue;
    }
    const int32_t first = m.edge_array[owner].road.first_sign;
    bool run = first >= 0 && first <= s;
    // Checks the signs from the first up to the one before s; s itself has this owner already.
    // With first 3 and s 5, signs 3 and 4 must belong to the same road, so a foreign sign in
    // between breaks the run.
    for (int32_t k = first; run && k < s; ++k) run = m.sign_array[k].edge == owner;
    if (!run) fault("sign outside its edge's run", s);
  }

  // Stamp blocks: each road's own, and none without a road.
  std::set<int32_t> blocks;
  for (int32_t i = 0; i < edges; ++i) {
    const edge_t& e = m.edge_array[i];
    if (e.type != EDGE_ROAD || e.road.first_stamp == -1) continue;
    const int32_t b = e.road.first_stamp;
    if (b < 0 || b % stamps_per_block || b + stamps_per_block > m.stamp_array.count()) fault("stamp block outside, edge", i);
    if (!blocks.insert(b).second) fault("stamp block shared, edge", i);
  }
  // The blocks that passed are aligned, in range and counted once, so their total equals the
  // array's size only when no entry is left over.
  if (static_cast<int32_t>(blocks.size()) * stamps_per_block != m.stamp_array.count())
    fault("stamp entries without a road:", m.stamp_array.count());

  if (segments)
    for (int32_t slot = 0; slot < c.segment_count; ++slot) {
      const int32_t e = segments->segment_edge(slot);
      // The reverse of the check in the edge pass: a slot that names an edge must be the one this
      // edge names. A negative edge marks a slot in no use.
      if (e >= 0 && (!m.edge_array.valid(e) || m.edge_array[e].segment != slot)) fault("segment of a wrong edge, slot", slot);
    }
  return faults;
}
