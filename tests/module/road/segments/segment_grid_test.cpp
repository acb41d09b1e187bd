// One side's terrain grid as the road generator lays it: no noise on a
// road's first column, the end transition towards a prefab, the boundary
// wall pairs and a left grid whose normals still point up.
#include <vector>

#include "road/segments/segment_grid.h"
#include "segment_fixture.h"

namespace {

class grid_test : public segment_test {
 protected:
  // A grid along +z from the origin, heading for x = far (right: -x).
  terrain_grid_t grid(int32_t q, int32_t S, bool road, bool left) {
    positions.assign(static_cast<size_t>((q + 1) * (S + 1)) * 3, 0.0f);
    normals.assign(positions.size(), 0.0f);
    marks.assign(positions.size() / 3, 0);
    walls.assign(static_cast<size_t>(2 * (S + 1)) * 3, 0.0f);
    terrain_grid_t g;
    g.q = q;
    g.S = S;
    g.road = road;
    g.left = left;
    g.positions = positions.data();
    g.normals = normals.data();
    g.marks = marks.data();
    g.walls = road ? walls.data() : nullptr;
    for (int m = 0; m < TERRAIN_PROFILE_ENTRIES; ++m) {
      g.own.heights[m] = 100.0f * (m + 1);
      g.own.steps[m] = 500.0f;
      g.end.heights[m] = 1000.0f;
      g.end.steps[m] = 500.0f;
    }
    g.start = g.own;
    g.amp = g.start_amp = 150.0f;
    const float x = left ? 20000.0f : -20000.0f;
    g.far0 = orvex::vec_t(x, 0, 0);
    g.far1 = orvex::vec_t(x, 0, 800.0f * S);
    g.t0 = g.t1 = orvex::vec_t(0, 0, 800.0f * S / 3.0f);
    return g;
  }
  void lay(terrain_grid_t& g, resource_server_t& rs) {
    grid_random_t r{rs.random_table, 0};
    for (int32_t i = 0; i <= g.S; ++i)
      g.cross_section(fresh_segment(), rs, r, i, static_cast<float>(i) / static_cast<float>(g.S),
                      orvex::vec_t(0, 0, 800.0f * i));
    g.compute_normals(fresh_segment());
  }
  segment_t& fresh_segment() {
    if (!segment) fresh();
    return *segment;
  }
  std::vector<float> positions, normals, walls;
  std::vector<uint8_t> marks;
};

TEST_F(grid_test, a_road_grid_of_one_quad_has_no_noise_and_a_terrain_grids_first_column_has) {
  resource_server_t& rs = tables();
  for (bool road : {true, false}) {
    terrain_grid_t g = grid(1, 4, road, false);
    lay(g, rs);
    const orvex::vec_t c1 = g.vertex(2, 1);
    EXPECT_NEAR(c1.x, -500.0f, 1e-2);
    if (road)
      EXPECT_FLOAT_EQ(c1.y, 100.0f);
    else
      EXPECT_NE(c1.y, 100.0f) << "noise table A at (" << c1.x << ", " << c1.z << ")";
  }
}

TEST_F(grid_test, the_end_transition_reaches_the_end_profile_at_the_last_cross_section_without_noise) {
  resource_server_t& rs = tables();
  terrain_grid_t g = grid(3, 10, true, false);
  g.e_start = 6;
  g.end_flat = true;
  lay(g, rs);
  // Column 1 has no noise on a road: own 100 up to i = 6, then on to 1000 at i = 10.
  EXPECT_FLOAT_EQ(g.vertex(6, 1).y, 100.0f);
  EXPECT_FLOAT_EQ(g.vertex(8, 1).y, 100.0f + 900.0f * 2.0f / 4.0f);
  EXPECT_FLOAT_EQ(g.vertex(10, 1).y, 1000.0f);
  // Column 2 keeps its noise except at the end.
  EXPECT_FLOAT_EQ(g.vertex(10, 2).y, 1000.0f);
}

TEST_F(grid_test, wall_pairs_stand_3200_inside_the_last_column_or_800_out_and_left_normals_point_up) {
  resource_server_t& rs = tables();
  struct row_t {
    int32_t q;
    float wall_x;  // distance out from the origin
  };
  for (const row_t& row : {row_t{8, 4000 - 3200}, row_t{12, 6000 - 3200}, row_t{2, 800}}) {
    for (bool left : {false, true}) {
      terrain_grid_t g = grid(row.q, 4, true, left);
      lay(g, rs);
      const float out = left ? row.wall_x : -row.wall_x;
      EXPECT_NEAR(walls[(2 * 3) * 3 + 0], out, 1e-2) << row.q;
      EXPECT_FLOAT_EQ(walls[(2 * 3) * 3 + 1], -3200.0f);
      EXPECT_FLOAT_EQ(walls[(2 * 3 + 1) * 3 + 1], 3200.0f);
      for (int32_t v = 0; v < g.vertex_count(); ++v) ASSERT_GT(normals[v * 3 + 1], 0.0f) << left << " " << v;
    }
  }
}

}  // namespace
