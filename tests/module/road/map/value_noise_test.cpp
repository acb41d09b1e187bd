// The value-noise tables and the terrain shade read from them.
#include "road/map/value_noise.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "module/frame/module_fixture.h"
#include "road/segments/segment.h"

namespace {

// Checks the two shared noise tables of 256 by 256 floats and the terrain shade computed from the
// second. The first acquire_noise_tables builds both tables and further calls only count holders;
// the release by the last holder sets the pointers back to null, so the tests that read a table do
// it between the two calls. The shade test compares terrain_shade with values worked out from
// table_b, first without a shadow map and then with one.
class noise_test : public module_test {};

TEST_F(noise_test, the_tables_are_the_same_every_build_and_share_their_first_entry) {
  ASSERT_TRUE(acquire_noise_tables());
  // Copies are taken because the release below drops the tables, and the second build is compared
  // with these values.
  const std::vector<float> a(value_noise_tables.table_a, value_noise_tables.table_a + 65536);
  const std::vector<float> b(value_noise_tables.table_b, value_noise_tables.table_b + 65536);
  EXPECT_FLOAT_EQ(a[0], b[0]);
  EXPECT_FLOAT_EQ(a[0], static_cast<float>(fractal_noise(0, 0)));
  // Entry 3 * 256 + 7 is row 3, column 7. In table_a a row step is 0.1 and a column step 0.05,
  // which gives (0.3, 0.35); in table_b both steps are 0.5, which gives (1.5, 3.5).
  EXPECT_FLOAT_EQ(a[3 * 256 + 7], static_cast<float>(fractal_noise(0.3, 0.35)));
  EXPECT_FLOAT_EQ(b[3 * 256 + 7], static_cast<float>(fractal_noise(1.5, 3.5)));
  for (float v : a) ASSERT_LE(std::fabs(v), 1.3125f);
  release_noise_tables();
  EXPECT_EQ(value_noise_tables.table_a, nullptr);
  ASSERT_TRUE(acquire_noise_tables());
  EXPECT_EQ(std::vector<float>(value_noise_tables.table_a, value_noise_tables.table_a + 65536), a);
  EXPECT_EQ(std::vector<float>(value_noise_tables.table_b, value_noise_tables.table_b + 65536), b);
  release_noise_tables();
}

TEST_F(noise_test, two_acquires_and_one_release_keep_the_tables) {
  ASSERT_TRUE(acquire_noise_tables());
  const float* a = value_noise_tables.table_a;
  ASSERT_TRUE(acquire_noise_tables());
  EXPECT_EQ(value_noise_tables.table_a, a) << "not rebuilt";
  release_noise_tables();
  EXPECT_NE(value_noise_tables.table_a, nullptr);
  EXPECT_EQ(value_noise_tables.ref_count, 1);
  release_noise_tables();
  EXPECT_EQ(value_noise_tables.table_a, nullptr);
  EXPECT_EQ(value_noise_tables.table_b, nullptr);
  release_noise_tables();  // one too many changes nothing
  EXPECT_EQ(value_noise_tables.ref_count, 0);
}

TEST_F(noise_test, lattice_noise_is_a_pure_function_and_wraps_without_overflow) {
  EXPECT_EQ(lattice_noise(12, -7), lattice_noise(12, -7));
  EXPECT_NE(lattice_noise(12, -7), lattice_noise(13, -7));
  // Large arguments wrap in unsigned arithmetic; the result stays in range.
  const double v = lattice_noise(2147483647, 2147483647);
  EXPECT_LE(std::fabs(v), 1.0);
}

TEST_F(noise_test, the_shade_reads_table_b_by_rounded_coordinates_and_the_shadow_map) {
  ASSERT_TRUE(acquire_noise_tables());
  const float* b = value_noise_tables.table_b;
  segment_t s;
  // A coordinate is multiplied by 0.002, rounded and wrapped into 0 .. 255: -500 gives -1 and so
  // row 255, -1500 gives -3 and so column 253, and 63750 gives about 127.5 and so row 128.
  const struct {
    float x, z;
    int row, col;
  } cases[] = {{-500, 0, 255, 0}, {63750, 0, 128, 0}, {500, 1000, 1, 2}, {0, -1500, 0, 253}};
  for (const auto& c : cases) {
    const float p[3] = {c.x, 0, c.z};
    EXPECT_FLOAT_EQ(terrain_shade(s, p), 0.6f + 0.4f * b[c.row * 256 + c.col]) << c.x << " " << c.z;
  }
  std::vector<uint8_t> shadow(256 * 256, 0);
  // Only the last sample is not zero. Its 128 scales the shade by 128 / 256 = 0.5, while a zero
  // sample still leaves 0.05 of it.
  shadow[255 * 256 + 255] = 128;
  s.shadow_map = shadow.data();
  s.shadow_origin_x = 1000;
  s.shadow_origin_z = 2000;
  s.shadow_scale_x = s.shadow_scale_z = 1.0f / 1000;
  const float inside[3] = {1100, 0, 2100};
  const float base_inside = 0.6f + 0.4f * b[static_cast<int>(std::nearbyint(1100 * 0.002f)) * 256 +
                                             static_cast<int>(std::nearbyint(2100 * 0.002f))];
  EXPECT_FLOAT_EQ(terrain_shade(s, inside), 0.05f * base_inside) << "sample 0";
  const float corner[3] = {2000, 0, 3000};  // s = u = 1: the last sample
  const float base_corner = 0.6f + 0.4f * b[4 * 256 + 6];
  EXPECT_FLOAT_EQ(terrain_shade(s, corner), base_corner * 0.5f);
  // One unit past the map's edge in x. 2001 * 0.002 still rounds to row 4, so the noise part
  // equals the corner's and only the shadow factor falls away.
  const float outside[3] = {2001, 0, 3000};
  EXPECT_FLOAT_EQ(terrain_shade(s, outside), 0.6f + 0.4f * b[4 * 256 + 6]);
  // The vector is declared after the segment and destroyed before it, so the segment must not keep
  // the pointer.
  s.shadow_map = nullptr;
  release_noise_tables();
}

}  // namespace
