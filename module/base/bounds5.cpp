/*
 * Keeps bounds along five axes: x, y, z and the two horizontal diagonals (x + z) / 2 and (x - z) /
 * 2. A box is reset before points extend it, and is stored as ten little-endian floats, minima
 * first, 40 bytes in all.
 */
#include "base/bounds5.h"

#include "base/engine_api.h"

void bounds5_reset(bounds5_t& box) {
  for (int i = 0; i < 5; ++i) {
    box.min[i] = bounds5_empty_min;
    box.max[i] = bounds5_empty_max;
  }
}

void bounds5_extend(bounds5_t& box, const float* p) {
  // The point (4, 1, 2) gives diagonals 3 and 1.
  const float v[5] = {p[0], p[1], p[2], (p[2] + p[0]) * 0.5f, (p[0] - p[2]) * 0.5f};
  for (int i = 0; i < 5; ++i) {
    // An equal coordinate replaces the stored one (a -0.0 over a 0.0).
    if (v[i] <= box.min[i]) box.min[i] = v[i];
    if (v[i] >= box.max[i]) box.max[i] = v[i];
  }
}

void bounds5_of_box(bounds5_t& box, const float lo[3], const float hi[3]) {
  bounds5_reset(box);
  bounds5_extend(box, lo);
  bounds5_extend(box, hi);
  // The two corners alone miss the diagonal extremes: for (0, 0, 0) and (4, 1, 2) they give 0 to 1
  // on the last axis, while the box spans -1 to 2.
  box.min[3] = (lo[0] + lo[2]) * 0.5f, box.max[3] = (hi[0] + hi[2]) * 0.5f;
  box.min[4] = (lo[0] - hi[2]) * 0.5f, box.max[4] = (hi[0] - lo[2]) * 0.5f;
}

int bounds5_write(vfs_file_t* file, const bounds5_t& box) {
  int total = 0;
  for (int i = 0; i < 10; ++i) {
    const uint32_t bits = std::bit_cast<uint32_t>(i < 5 ? box.min[i] : box.max[i - 5]);
    const uint8_t le[4] = {static_cast<uint8_t>(bits), static_cast<uint8_t>(bits >> 8),
                           static_cast<uint8_t>(bits >> 16), static_cast<uint8_t>(bits >> 24)};
    const int n = vxapi::vfs_write(file, le, 4);
    // A failed write adds nothing, so a total below 40 tells the caller.
    if (n > 0) total += n;
  }
  return total;
}

int bounds5_read(vfs_file_t* file, bounds5_t& box) {
  float v[10];
  int total = 0;
  for (float& f : v) {
    uint8_t le[4] = {};
    const int n = vxapi::vfs_read(file, le, 4);
    if (n > 0) total += n;
    f = std::bit_cast<float>(static_cast<uint32_t>(le[0]) | static_cast<uint32_t>(le[1]) << 8 |
                             static_cast<uint32_t>(le[2]) << 16 | static_cast<uint32_t>(le[3]) << 24);
  }
  // A short read leaves the caller's box as it was.
  if (total != 40) return total;
  for (int i = 0; i < 5; ++i) {
    box.min[i] = v[i];
    box.max[i] = v[i + 5];
  }
  return total;
}
