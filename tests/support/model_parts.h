// Model parts built in code for the segment generators' tests and benches:
// the arrays a part points into, a grid of quads laid along z, and the
// records of the resource server that take them.
#pragma once

#include <cstdint>
#include <vector>

#include "road/resources/model_records.h"

// The arrays of one part; the part points into them, so they must stay put.
struct part_arrays_t {
  std::vector<float> positions, normals, uvs, z_params;
  std::vector<uint16_t> indices;

  void vertex(float x, float y, float z, float u, float v, float w) {
    positions.insert(positions.end(), {x, y, z});
    normals.insert(normals.end(), {0, 1, 0});
    uvs.insert(uvs.end(), {u, v});
    z_params.push_back(w);
  }
  void quad(uint16_t a, uint16_t b, uint16_t c, uint16_t d) { indices.insert(indices.end(), {a, b, c, c, b, d}); }
  model_part_t part() {
    model_part_t p{};
    p.vertex_count = static_cast<int32_t>(positions.size() / 3);
    p.index_count = static_cast<int32_t>(indices.size());
    p.positions = positions.data();
    p.normals = normals.data();
    p.uvs = uvs.data();
    p.indices = indices.data();
    p.z_params = z_params.data();
    return p;
  }
};

// rows x cols quads over width (x) and length (z), the columns stepping up
// and down by 300.
struct grid_part_t : part_arrays_t {
  grid_part_t(int rows, int cols, float length, float width) {
    for (int r = 0; r <= rows; ++r)
      for (int c = 0; c <= cols; ++c) {
        const float x = width * static_cast<float>(c) / static_cast<float>(cols);
        const float z = length * static_cast<float>(r) / static_cast<float>(rows);
        vertex(x, 300.0f * static_cast<float>(c % 2), z, x / width, z / length, z / length);
      }
    for (int r = 0; r < rows; ++r)
      for (int c = 0; c < cols; ++c) {
        const auto a = static_cast<uint16_t>(r * (cols + 1) + c), b = static_cast<uint16_t>(a + cols + 1);
        quad(a, static_cast<uint16_t>(a + 1), b, static_cast<uint16_t>(b + 1));
      }
  }
};

// A one-part building model of the part.
inline void fill_building_model(building_model_t& b, part_arrays_t& arrays, float length, float width) {
  b.part_count = 1;
  b.parts[0] = arrays.part();
  b.total_vertices = b.parts[0].vertex_count;
  b.total_indices = b.parts[0].index_count;
  b.length = length;
  b.width = width;
}

// A one-part model of model edges.
inline void fill_model(model_def_t& m, part_arrays_t& arrays) {
  m.part_count = 1;
  m.parts[0] = arrays.part();
  m.total_vertices = m.parts[0].vertex_count;
  m.total_indices = m.parts[0].index_count;
}
