// The background-map grid and the start-position cube.
#include "editor/editor_geometry.h"

#include <gtest/gtest.h>

#include <set>

namespace {

// Checks the two generated meshes by their vertex positions, texture coordinates and index lists.
// Each test builds into a geometry_block_t and reads it back. The grid is compared in a fixed
// vertex order, because its index lists are compared number by number. The cube is compared
// through a set of corners, which leaves its vertex order free.
TEST(background_grid, nine_by_nine_vertices_over_the_extent_in_eighths) {
  struct {
    background_extent_t extent;
    // The origin is the offset less half the size and a cell is an eighth of the size: in the
    // third row 1000 - 800000 / 2 = -399000 and 800000 / 8 = 100000.
    float x0, z0, cell_x, cell_z;
  } rows[] = {
      {{3000000, 3000000, 0, 0}, -1500000.0f, -1500000.0f, 375000.0f, 375000.0f},
      {{800000, 3000000, 0, 0}, -400000.0f, -1500000.0f, 100000.0f, 375000.0f},
      {{800000, 1600000, 1000, -2000}, -399000.0f, -802000.0f, 100000.0f, 200000.0f},
  };
  for (const auto& r : rows) {
    geometry_block_t g;
    build_background_grid(g, r.extent);
    ASSERT_EQ(g.vertices.size(), 81u);
    // 8 x 8 cells with 6 indices each.
    ASSERT_EQ(g.indices.size(), 384u);
    for (int j = 0; j < 9; ++j)
      for (int i = 0; i < 9; ++i) {
        // A row of nine runs along x and j steps along z, so vertex 10 is one cell on in both.
        const editor_vertex_t& v = g.vertices[9 * j + i];
        EXPECT_FLOAT_EQ(v.position[0], r.x0 + i * r.cell_x);
        EXPECT_FLOAT_EQ(v.position[1], 0.0f);
        EXPECT_FLOAT_EQ(v.position[2], r.z0 + j * r.cell_z);
        EXPECT_FLOAT_EQ(v.uv[0], i / 8.0f);
        EXPECT_FLOAT_EQ(v.uv[1], j / 8.0f);
      }
  }
}

TEST(background_grid, each_cell_is_two_triangles_over_its_four_corners) {
  geometry_block_t g;
  build_background_grid(g, background_extent_t{});
  const std::vector<uint16_t> first(g.indices.begin(), g.indices.begin() + 6);
  EXPECT_EQ(first, (std::vector<uint16_t>{0, 10, 9, 0, 1, 10}));
  const std::vector<uint16_t> last(g.indices.end() - 6, g.indices.end());
  // The last cell starts at 9 * 7 + 7 = 70.
  EXPECT_EQ(last, (std::vector<uint16_t>{70, 80, 79, 70, 71, 80}));
  // A rebuild replaces the grid.
  build_background_grid(g, background_extent_t{});
  EXPECT_EQ(g.vertices.size(), 81u);
}

TEST(start_cube, eight_corners_around_the_start_and_twelve_triangles) {
  geometry_block_t g;
  const float s[3] = {1000.0f, 50.0f, -2000.0f};
  build_start_cube(g, s);
  ASSERT_EQ(g.vertices.size(), 8u);
  ASSERT_EQ(g.indices.size(), 36u);
  std::set<std::vector<float>> corners;
  for (const editor_vertex_t& v : g.vertices) corners.insert({v.position[0], v.position[1], v.position[2]});
  // The start is the middle of the bottom face: 1000 +- 128 in x, -2000 +- 128 in z, and 50 up to
  // 50 + 256 in height.
  for (float x : {872.0f, 1128.0f})
    for (float y : {50.0f, 306.0f})
      for (float z : {-2128.0f, -1872.0f}) EXPECT_EQ(corners.count({x, y, z}), 1u);
  // Every corner is used by exactly three faces' two triangles each at most, and every index is a corner.
  std::vector<int> uses(8, 0);
  for (uint16_t i : g.indices) {
    ASSERT_LT(i, 8);
    ++uses[i];
  }
  // Three faces meet at a corner and each uses it in one or two triangles, so three is the least
  // count.
  for (int u : uses) EXPECT_GE(u, 3);
}

}  // namespace
