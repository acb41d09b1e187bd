// Small maps built in code for the map tests.
#pragma once

#include <cstring>
#include <vector>

#include "base/bounds5.h"
#include "road/map/map_data.h"
#include "road/map/map_file.h"

// This appends blindly, unlike find_or_add_node, so two nodes may share a place. Both edges and
// the road name start at -1, the value for none.
inline int32_t add_node(map_data_t& m, float x, float y, float z) {
  int32_t i = m.node_array.append();
  node_t& n = m.node_array[i];
  n.position[0] = x;
  n.position[1] = y;
  n.position[2] = z;
  n.direction[0] = 1;
  n.backward_edge = n.forward_edge = -1;
  n.road_name = -1;
  return i;
}

// The reset drops whatever box the record held, so the result spans just these two points on each
// of the five axes.
inline void box_around(bounds5_t& b, const float* p, const float* q) {
  bounds5_reset(b);
  bounds5_extend(b, p);
  bounds5_extend(b, q);
}

// A road edge from node a to node b, linked into both nodes.
inline int32_t add_road(map_data_t& m, int32_t a, int32_t b) {
  // Only the last road added keeps a place in the nodes: a second road over the same pair
  // overwrites both links, while the older edge still names the nodes.
  int32_t i = m.alloc_edge();
  edge_t& e = m.edge_array[i];
  e.type = EDGE_ROAD;
  box_around(e.bounds, m.node_array[a].position, m.node_array[b].position);
  for (int32_t& n : e.nodes) n = -1;
  e.nodes[0] = a;
  e.nodes[1] = b;
  e.look = 0;
  e.road.length = 1000;
  e.road.first_sign = -1;
  e.road.first_stamp = -1;
  e.road.right.railing = e.road.left.railing = -1;
  m.node_array[a].forward_edge = i;
  m.node_array[b].backward_edge = i;
  return i;
}

// Only point 0 is set, so the box is that single point; a caller that places further points has to
// widen it.
inline int32_t add_item(map_data_t& m, int32_t type, float x, float y, float z) {
  int32_t i = m.alloc_misc_item();
  misc_item_t& it = m.item_array[i];
  it.type = type;
  it.points[0][0] = x;
  it.points[0][1] = y;
  it.points[0][2] = z;
  bounds5_reset(it.bounds);
  bounds5_extend(it.bounds, it.points[0]);
  return i;
}

// A chain of n nodes along x joined by n - 1 roads, each road with one sign and one stamp block.
inline void build_chain(map_data_t& m, int n, float x0) {
  for (int k = 0; k < n; ++k) add_node(m, x0 + 1000.0f * k, 0, 0);
  // Counting back from the end lets the chain join a map that already has nodes: with 10 nodes
  // before and n = 4 the first is 10.
  int32_t first = m.node_array.count() - n;
  for (int k = 0; k + 1 < n; ++k) {
    int32_t e = add_road(m, first + k, first + k + 1);
    int32_t s = m.alloc_sign();
    m.sign_array[s].edge = e;
    m.sign_array[s].curve_pos = 0.5f;
    m.edge_array[e].road.first_sign = s;
    m.edge_array[e].road.first_stamp = m.alloc_stamp_block();
  }
}

inline std::vector<uint8_t> encode(const map_data_t& m) {
  std::vector<uint8_t> out;
  map_encode(m, out);
  return out;
}

inline uint32_t u32_at(const std::vector<uint8_t>& b, size_t at) {
  return uint32_t(b[at]) | uint32_t(b[at + 1]) << 8 | uint32_t(b[at + 2]) << 16 | uint32_t(b[at + 3]) << 24;
}
inline uint16_t u16_at(const std::vector<uint8_t>& b, size_t at) { return uint16_t(b[at] | b[at + 1] << 8); }
inline float f32_at(const std::vector<uint8_t>& b, size_t at) {
  uint32_t v = u32_at(b, at);
  float f;
  std::memcpy(&f, &v, 4);
  return f;
}
// The lowest byte goes first, so 110 becomes 6E 00 00 00. The four bytes must already exist.
inline void put_u32(std::vector<uint8_t>& b, size_t at, uint32_t v) {
  for (int k = 0; k < 4; ++k) b[at + k] = uint8_t(v >> (8 * k));
}
