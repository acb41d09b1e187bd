// Five-axis bounds: x, y, z and the two plan diagonals (x + z) / 2 and
// (x - z) / 2, which make a box an octagon in plan. Also the head of every
// flat tree node, whose two link words it carries.
#pragma once

#include <bit>
#include <cstdint>

struct vfs_file_t;

struct bounds5_t {
  uint32_t link0;  // tree links; reset and extend leave them alone
  uint32_t link1;
  float min[5];
  float max[5];
};
static_assert(sizeof(bounds5_t) == 48, "a tree node head is 48 bytes");

// The bounds of an empty box: no point satisfies min <= p <= max.
inline constexpr float bounds5_empty_min = std::bit_cast<float>(0x7F7D87D7u);
inline constexpr float bounds5_empty_max = std::bit_cast<float>(0xFF7D87D7u);

// Every minimum becomes 3.37e38 and every maximum -3.37e38.
void bounds5_reset(bounds5_t& box);
// Widens the box to hold the point p (three floats).
void bounds5_extend(bounds5_t& box, const float* p);
// The bounds of the axis-aligned box lo .. hi, its diagonal axes from its
// opposite plan corners.
void bounds5_of_box(bounds5_t& box, const float lo[3], const float hi[3]);

// The five minima then the five maxima as little-endian singles (40 bytes;
// links are not written). Returns the bytes written.
int bounds5_write(vfs_file_t* file, const bounds5_t& box);
// Reads what bounds5_write wrote. The box changes only when all 40 bytes came
// in; returns the bytes read.
int bounds5_read(vfs_file_t* file, bounds5_t& box);
