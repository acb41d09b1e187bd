// What a save brings up to date before it writes the map: road component
// numbers, city marks and dock cities, no-weather boxes, headquarters levels,
// the traffic bit of nodes; and the removal of edges too short to build.
#include <cmath>
#include <cstring>
#include <vector>

#include "editor/editor_ctrl.h"

namespace {

constexpr int32_t first_component = 100000;
constexpr float smallest_edge = 200.0f;

bool inside_any(const std::vector<const bounds5_t*>& boxes, const float p[3]) {
  for (const bounds5_t* b : boxes)
    if (bounds5_contains(*b, p)) return true;
  return false;
}

}  // namespace

// Spreads number over the roads reachable from edge through shared nodes. Roads not yet reached
// must hold -1, which number_road_components sees to; an edge that is no road is left alone.
bool editor_ctrl_t::flood_road_component(int32_t number, int32_t edge) {
  if (map.get_edge_type(edge) != EDGE_ROAD) return true;
  // A stack of edges, not a recursion: roads may run for thousands of edges.
  std::vector<int32_t> stack{edge};
  // Numbered before it is pushed, as each later road is: the -1 test below then lets an edge onto
  // the stack once, and a ring of roads ends.
  map.edge_array[edge].road.component = number;
  while (!stack.empty()) {
    const edge_t& e = map.edge_array[stack.back()];
    stack.pop_back();
    for (int32_t s : e.nodes) {
      if (!map.node_array.valid(s)) continue;
      const node_t& n = map.node_array[s];
      for (int32_t x : {n.backward_edge, n.forward_edge}) {
        // The type is tested first, so that another kind of edge does not have its road data read.
        if (map.get_edge_type(x) != EDGE_ROAD || map.edge_array[x].road.component != -1) continue;
        map.edge_array[x].road.component = number;
        stack.push_back(x);
      }
    }
  }
  return true;
}

void editor_ctrl_t::number_road_components() {
  // The old numbers go before any flood starts, since the flood takes a road that does not hold -1
  // for one already reached.
  for (int32_t i = 0; i < map.edge_array.count(); ++i)
    if (map.edge_array[i].type == EDGE_ROAD) map.edge_array[i].road.component = -1;
  // Numbers follow the order of each network's first edge: three separate networks get 100000,
  // 100001 and 100002.
  int32_t number = first_component;
  for (int32_t i = 0; i < map.edge_array.count(); ++i)
    if (map.edge_array[i].type == EDGE_ROAD && map.edge_array[i].road.component == -1)
      flood_road_component(number++, i);
}

// Items come first, because the edge and node loops need the full list of cities. The lists point
// into the item array, so no item may be added or removed before the end.
void editor_ctrl_t::prepare_misc_items() {
  std::vector<const bounds5_t*> city_boxes;
  std::vector<const misc_item_t*> cities;
  for (int32_t i = 0; i < map.item_array.count(); ++i) {
    misc_item_t& m = map.item_array[i];
    if (m.type == ITEM_CITY) {
      city_boxes.push_back(&m.bounds);
      cities.push_back(&m);
    } else if (m.type == ITEM_NO_WEATHER) {
      const float w = static_cast<float>(m.params[4]), h = static_cast<float>(m.params[5]);
      const float* p = m.points[0];
      // Points 1 and 2 become the low and high corner and point 3 the middle, all from point 0: at
      // x 5000 with params[4] 1000 the box runs from 4000 to 6000.
      const float lo[3] = {p[0] - w, p[1] - 2000.0f, p[2] - h}, hi[3] = {p[0] + w, p[1] + 2000.0f, p[2] + h};
      std::memcpy(m.points[1], lo, sizeof lo);
      std::memcpy(m.points[2], hi, sizeof hi);
      for (int k = 0; k < 3; ++k) m.points[3][k] = (lo[k] + hi[k]) * 0.5f;
    } else if (m.type == ITEM_HEADQUARTERS) {
      m.params[4] = 0;
    }
  }
  for (int32_t i = 0; i < map.edge_array.count(); ++i) {
    edge_t& e = map.edge_array[i];
    e.flags &= ~EDGE_IN_CITY;
    const int last = e.type == EDGE_ROAD ? 2 : 6;
    for (int k = 0; k < last; ++k) {
      if (!map.node_array.valid(e.nodes[k])) {
        if (e.type == EDGE_ROAD) continue;
        break;  // up to the first empty slot
      }
      if (inside_any(city_boxes, map.node_array[e.nodes[k]].position)) {
        e.flags |= EDGE_IN_CITY;
        break;
      }
    }
    if (!is_loading_dock(&e)) continue;
    // -1 stays when the map has no city or the dock's first slot has no valid node.
    e.material = -1;
    if (!map.node_array.valid(e.nodes[0])) continue;
    const float* p = map.node_array[e.nodes[0]].position;
    // The first of equally near cities stays.
    double best = 1e16;
    for (const misc_item_t* c : cities) {
      const double dx = c->points[0][0] - p[0], dy = c->points[0][1] - p[1], dz = c->points[0][2] - p[2];
      const double d = std::sqrt(dx * dx + dy * dy + dz * dz);
      if (d < best) {
        best = d;
        e.material = static_cast<int32_t>(c->params[3]);
      }
    }
  }
  for (int32_t i = 0; i < map.node_array.count(); ++i) {
    node_t& n = map.node_array[i];
    n.flags &= ~NODE_IN_CITY;
    if (inside_any(city_boxes, n.position)) n.flags |= NODE_IN_CITY;
  }
}

void editor_ctrl_t::delete_small_edges() {
  for (int32_t i = 0; i < map.edge_array.count();) {
    const edge_t& e = map.edge_array[i];
    const bool small = (e.type == EDGE_BUILDINGS && e.buildings.length < smallest_edge) ||
                       (e.type == EDGE_ROAD && e.road.length < smallest_edge);
    if (!small) {
      ++i;
      continue;
    }
    // The message comes before the removal, after which e would refer to the edge that moved down.
    if (e.type == EDGE_BUILDINGS)
      error("Buildings edge # %d is too small and will be deleted ...", i);
    else
      error("Road edge # %d is too small and will be deleted ...", i);
    // The later edges move down: the same index is checked again.
    delete_edge(i);
  }
}

void editor_ctrl_t::update_node_traffic_flags() {
  for (int32_t i = 0; i < map.node_array.count(); ++i) map.node_array[i].flags &= ~NODE_NO_TRAFFIC;
  for (int32_t i = 0; i < map.edge_array.count(); ++i) {
    const edge_t& e = map.edge_array[i];
    // A node takes the bit from one closed road or dock even if its other edge carries traffic,
    // since the bit is cleared for all nodes beforehand and from then on just set.
    if (e.type == EDGE_ROAD && (e.flags & EDGE_NO_TRAFFIC)) {
      for (int k = 0; k < 2; ++k)
        if (map.node_array.valid(e.nodes[k])) map.node_array[e.nodes[k]].flags |= NODE_NO_TRAFFIC;
    } else if (is_loading_dock(&e)) {
      for (int32_t s : e.nodes)
        if (map.node_array.valid(s)) map.node_array[s].flags |= NODE_NO_TRAFFIC;
    }
  }
}
