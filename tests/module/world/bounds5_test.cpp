/*
 * Checks a box that keeps a minimum and a maximum on five axes: x, y, z, half the sum of x and z,
 * and half of x minus z. A reset makes the box empty, each extend widens it by a point, and write
 * and read move the ten floats through an in-memory file. The two links take no part in this:
 * reset and read must leave them alone.
 */
#include <bit>

#include "world_fixture.h"

namespace {

using bounds5_io_test = world_test;

TEST(bounds5, one_point_after_reset_gives_a_point_box) {
  struct case_t {
    float p[3];
  } cases[] = {{{0, 0, 0}}, {{2, 4, 6}}, {{-3, 1, 5}}, {{1e6f, -2e6f, 3e6f}}};
  for (const case_t& c : cases) {
    bounds5_t b;
    b.link0 = 7;
    b.link1 = 9;
    bounds5_reset(b);
    bounds5_extend(b, c.p);
    // For {2, 4, 6} the five values are 2, 4, 6, 4 and -2.
    const float want[5] = {c.p[0], c.p[1], c.p[2], (c.p[2] + c.p[0]) * 0.5f, (c.p[0] - c.p[2]) * 0.5f};
    for (int i = 0; i < 5; ++i) {
      EXPECT_EQ(b.min[i], want[i]) << i;
      EXPECT_EQ(b.max[i], want[i]) << i;
    }
    EXPECT_EQ(b.link0, 7u);
    EXPECT_EQ(b.link1, 9u);
  }
}

TEST(bounds5, reset_uses_the_empty_bit_patterns) {
  bounds5_t b;
  bounds5_reset(b);
  for (int i = 0; i < 5; ++i) {
    // Minimum and maximum differ only in the sign bit: a huge positive and a huge negative float,
    // so the first point replaces both.
    EXPECT_EQ(std::bit_cast<uint32_t>(b.min[i]), 0x7F7D87D7u);
    EXPECT_EQ(std::bit_cast<uint32_t>(b.max[i]), 0xFF7D87D7u);
  }
}

TEST_F(bounds5_io_test, an_empty_box_writes_forty_bytes_minima_first) {
  bounds5_t b;
  bounds5_reset(b);
  mem_file_t f;
  EXPECT_EQ(bounds5_write(f.handle(), b), 40);
  ASSERT_EQ(f.bytes.size(), 40u);
  for (int i = 0; i < 10; ++i) {
    const uint32_t want = i < 5 ? 0x7F7D87D7u : 0xFF7D87D7u;
    // The file holds each float lowest byte first. The cast keeps the shift by 24 unsigned.
    const uint32_t got = f.bytes[i * 4] | f.bytes[i * 4 + 1] << 8 | f.bytes[i * 4 + 2] << 16 |
                         static_cast<uint32_t>(f.bytes[i * 4 + 3]) << 24;
    EXPECT_EQ(got, want) << i;
  }
}

TEST_F(bounds5_io_test, read_gives_back_what_was_written_and_keeps_the_links) {
  bounds5_t b;
  bounds5_reset(b);
  const float p[2][3] = {{-1.5f, 2, 3}, {4, 5.25f, -6}};
  for (const auto& q : p) bounds5_extend(b, q);
  mem_file_t f;
  ASSERT_EQ(bounds5_write(f.handle(), b), 40);
  bounds5_t r{};
  r.link0 = 11;
  r.link1 = 12;
  EXPECT_EQ(bounds5_read(f.handle(), r), 40);
  EXPECT_EQ(r.link0, 11u);
  EXPECT_EQ(r.link1, 12u);
  for (int i = 0; i < 5; ++i) {
    EXPECT_EQ(r.min[i], b.min[i]);
    EXPECT_EQ(r.max[i], b.max[i]);
  }
}

TEST_F(bounds5_io_test, a_short_read_leaves_the_box_as_it_was) {
  bounds5_t b;
  bounds5_reset(b);
  mem_file_t f;
  ASSERT_EQ(bounds5_write(f.handle(), b), 40);
  // 22 bytes end inside the sixth float, after five whole minima, and even those must not reach
  // the box.
  f.limit = 22;
  bounds5_t r{};
  const bounds5_t before = r;
  EXPECT_EQ(bounds5_read(f.handle(), r), 22);
  EXPECT_EQ(std::memcmp(&r, &before, sizeof r), 0);
}

}  // namespace
