// The route search as the plain scan it was first written as: the open list
// in edge order, the nearest reached edge picked by scanning it, removed by
// shifting the rest. The editor's search must settle and relax in exactly
// this order; tests and the bench compare the two.
#pragma once

#include <cstdint>
#include <vector>

#include "editor/editor_ctrl.h"
#include "road/resources/prefab_def.h"

inline std::vector<int32_t> reference_route_search(const editor_ctrl_t& c, int32_t source) {
  const map_data_t& m = c.map;
  const int32_t edges = m.edge_array.count();
  std::vector<uint16_t> distance(static_cast<size_t>(edges), 65535);
  std::vector<int32_t> previous(static_cast<size_t>(edges), -1);
  std::vector<int32_t> open;
  for (int32_t k = 0; k < edges; ++k)
    if (k != source) open.push_back(k);
  distance[static_cast<size_t>(source)] = 0;
  auto relax = [&](int32_t from, int32_t x, uint32_t cost) {
    if (x < 0) return;
    const uint32_t sum = distance[static_cast<size_t>(from)] + cost;
    if (distance[static_cast<size_t>(x)] > sum) {
      distance[static_cast<size_t>(x)] = static_cast<uint16_t>(sum);
      previous[static_cast<size_t>(x)] = from;
    }
  };
  for (int32_t n : m.edge_array[source].nodes)
    if (m.node_array.valid(n)) {
      relax(source, m.node_array[n].forward_edge, 1);
      relax(source, m.node_array[n].backward_edge, 1);
    }
  for (int32_t settled = 1; settled < edges; ++settled) {
    int32_t at = -1;
    const int32_t u = pick_nearest_unvisited(distance.data(), open.data(), static_cast<int32_t>(open.size()), &at);
    if (u < 0) break;
    open.erase(open.begin() + at);
    const edge_t& e = m.edge_array[u];
    const prefab_def_t* p = e.type == EDGE_PREFAB ? c.get_edge_prefab(&e) : nullptr;
    const int32_t nn = p ? p->node_count : 0;
    int32_t entry = -1;
    for (int32_t k = 0; nn > 0 && k < 6 && entry < 0; ++k)
      if (m.node_array.valid(e.nodes[k])) {
        const node_t& n = m.node_array[e.nodes[k]];
        if (n.forward_edge == previous[static_cast<size_t>(u)] || n.backward_edge == previous[static_cast<size_t>(u)])
          entry = ((e.prefab.origin + k) % nn + nn) % nn;
      }
    const uint32_t reach = entry >= 0 ? prefab_reach_mask(*p, entry) : 0xFFFFFFFFu;
    uint32_t cost = e.type == EDGE_ROAD ? static_cast<uint32_t>(e.road.length > 0 ? e.road.length * 0.001f : 0.0f) : 1;
    if (e.flags & EDGE_NO_TRAFFIC) cost *= 10;
    for (int32_t k = 0; k < 6; ++k) {
      if (!m.node_array.valid(e.nodes[k])) continue;
      if (entry >= 0 && !(reach & (1u << ((((e.prefab.origin + k) % nn) + nn) % nn)))) continue;
      relax(u, m.node_array[e.nodes[k]].forward_edge, cost);
      relax(u, m.node_array[e.nodes[k]].backward_edge, cost);
    }
  }
  return previous;
}
