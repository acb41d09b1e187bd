/*
 * Stores small groups of floats byte by byte, lowest byte first, so the layout does not depend on
 * the host's byte order. The vector and quaternion functions pick count and component order and
 * pass on the byte total of the shared loops.
 */
#include "base/file_values.h"

#include <bit>
#include <cstdint>
#include <cstring>

#include "base/engine_api.h"
#include "vx/vfs.h"

namespace {

int write_floats(vfs_file_t* file, const float* v, int n) {
  int total = 0;
  for (int i = 0; i < n; ++i) {
    const uint32_t bits = std::bit_cast<uint32_t>(v[i]);
    const uint8_t le[4] = {static_cast<uint8_t>(bits), static_cast<uint8_t>(bits >> 8),
                           static_cast<uint8_t>(bits >> 16), static_cast<uint8_t>(bits >> 24)};
    const int got = vxapi::vfs_write(file, le, 4);
    if (got > 0) total += got;
  }
  return total;
}

int read_floats(vfs_file_t* file, float* v, int n) {
  // Room for four floats, so n must not exceed 4.
  float tmp[4];
  int total = 0;
  for (int i = 0; i < n; ++i) {
    uint8_t le[4] = {};
    // A failed call does not stop the loop; the total then falls short of 4 * n.
    const int got = vxapi::vfs_read(file, le, 4);
    if (got > 0) total += got;
    tmp[i] = std::bit_cast<float>(static_cast<uint32_t>(le[0]) | static_cast<uint32_t>(le[1]) << 8 |
                                  static_cast<uint32_t>(le[2]) << 16 | static_cast<uint32_t>(le[3]) << 24);
  }
  // A truncated file leaves the caller's value whole.
  if (total == 4 * n) std::memcpy(v, tmp, sizeof(float) * static_cast<size_t>(n));
  return total;
}

}  // namespace

int write_vec3(vfs_file_t* file, const float* v) { return write_floats(file, v, 3); }

int read_vec3(vfs_file_t* file, float* v) { return read_floats(file, v, 3); }

int write_quat(vfs_file_t* file, const orvex::quat_t& q) {
  const float v[4] = {q.w, q.x, q.y, q.z};
  return write_floats(file, v, 4);
}

int read_quat(vfs_file_t* file, orvex::quat_t& q) {
  // Starts from q, because read_floats leaves v alone on a short read and the assignment below is
  // unconditional.
  float v[4] = {q.w, q.x, q.y, q.z};
  const int n = read_floats(file, v, 4);
  q = orvex::quat_t(v[0], v[1], v[2], v[3]);
  return n;
}
