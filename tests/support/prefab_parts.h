// Two prefabs built in code for the road benches: a crossing of four nodes,
// each with a boundary of five points, and a one-node dock; both of two parts
// of a model's grid. The arrays are this struct's, not blocks the resource
// server may free: `clear` empties the server's records before it goes.
#pragma once

#include <cmath>
#include <cstdint>

#include "road/resources/prefab_def.h"
#include "road/resources/resource_server.h"
#include "support/model_parts.h"

struct bench_prefabs_t {
  prefab_part_t parts[2] = {};
  prefab_node_t nodes[4] = {};
  float boundary[4][5][3] = {};
  prefab_point_t dock_points[2] = {};
  char block = 0;

  // Prefab and look 0 the crossing, 1 the dock.
  void fill(resource_server_t& rs, part_arrays_t& model) {
    for (prefab_part_t& p : parts) {
      p.positions = model.positions.data();
      p.normals = model.normals.data();
      p.uvs = model.uvs.data();
      p.indices = model.indices.data();
      p.vertex_count = static_cast<int32_t>(model.positions.size() / 3);
      p.index_count = static_cast<int32_t>(model.indices.size());
      p.radius = 2000;
    }
    for (int j = 0; j < 4; ++j) {
      const float a = -1.5707964f * static_cast<float>(j);
      prefab_node_t& n = nodes[j];
      n.position[0] = 2000 * std::sin(a);
      n.position[2] = 2000 * std::cos(a);
      n.direction[0] = std::sin(a);
      n.direction[2] = std::cos(a);
      const float b = a + 1.5707964f;  // round to the node on the left
      for (int c = 0; c < 5; ++c) {
        const float f = static_cast<float>(c) / 4.0f;
        boundary[j][c][0] = 2000 * std::sin(a) * (1 - f) + 2000 * std::sin(b) * f + 400 * std::cos(a);
        boundary[j][c][2] = 2000 * std::cos(a) * (1 - f) + 2000 * std::cos(b) * f - 400 * std::sin(a);
      }
      n.boundary_count = 5;
      n.boundary = boundary[j];
    }
    dock_points[0].type = PREFAB_POINT_DOCK;
    dock_points[1].type = 3;
    for (int k = 0; k < 2; ++k) {
      prefab_def_t& d = rs.prefabs[k];
      d.block = &block;
      d.part_count = 2;
      d.parts = parts;
      d.node_count = k == 0 ? 4 : 1;
      d.nodes = nodes;
      d.point_count = k == 1 ? 2 : 0;
      d.points = dock_points;
      rs.prefab_looks[k].prefab = k;
    }
  }
  static void clear(resource_server_t& rs) {
    for (int k = 0; k < 2; ++k) rs.prefabs[k] = prefab_def_t{};
  }
};
