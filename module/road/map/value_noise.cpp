/*
 * Fills two shared 256 x 256 tables with layered noise and counts their holders. Lattice points
 * are hashed and smoothed with their eight neighbours, four smoothed points are blended by cosine
 * weights, and three such layers make one entry. Pointers and count live in one global, and each
 * successful acquire needs one release.
 */
#include "road/map/value_noise.h"

#include <cmath>

#include "road/engine_services.h"

value_noise_tables_t value_noise_tables;

namespace {

// The hash wraps as unsigned 32-bit arithmetic does; signed overflow would be undefined.
double hash_value(uint32_t n) {
  const uint32_t m = (n << 13) ^ n;
  const uint32_t h = ((m * m * 15731u + 789221u) * m - 771171059u) & 0x7FFFFFFFu;
  // h spans 0 .. 2^31 - 1, so dividing by 2^30 gives 1.0 for h = 0 and a value just above -1 for
  // the largest h.
  return 1.0 - static_cast<double>(h) / 1073741824.0;
}

float* build_table(double row_step, double column_step) {
  const size_t n = static_cast<size_t>(noise_table_size) * noise_table_size;
  auto* t = static_cast<float*>(vxapi::mem_sys_alloc(n * sizeof(float)));
  if (!t) return nullptr;
  for (int r = 0; r < noise_table_size; ++r)
    for (int c = 0; c < noise_table_size; ++c)
      t[r * noise_table_size + c] = static_cast<float>(fractal_noise(r * row_step, c * column_step));
  return t;
}

void free_tables() {
  if (value_noise_tables.table_a) vxapi::mem_sys_free(value_noise_tables.table_a);
  if (value_noise_tables.table_b) vxapi::mem_sys_free(value_noise_tables.table_b);
  value_noise_tables.table_a = value_noise_tables.table_b = nullptr;
}

}  // namespace

double lattice_noise(int32_t x, int32_t y) {
  // One step in x moves n by 1 and one in y by 57, so n - 58 is the neighbour (x - 1, y - 1).
  // Negative coordinates wrap.
  const uint32_t n = static_cast<uint32_t>(x) + 57u * static_cast<uint32_t>(y);
  const double corners = hash_value(n - 58) + hash_value(n - 56) + hash_value(n + 56) + hash_value(n + 58);
  const double sides = hash_value(n - 1) + hash_value(n + 1) + hash_value(n - 57) + hash_value(n + 57);
  // The weights add up to 1 (4/16 + 4/8 + 1/4), which keeps the result in the range of a single
  // hash.
  return corners / 16.0 + sides / 8.0 + hash_value(n) / 4.0;
}

double interpolated_noise(double x, double y) {
  const int32_t ix = static_cast<int32_t>(x);
  const int32_t iy = static_cast<int32_t>(y);
  const double wx = (1.0 - std::cos((x - ix) * 3.1415927)) * 0.5;
  const double wy = (1.0 - std::cos((y - iy) * 3.1415927)) * 0.5;
  const double p = lattice_noise(ix, iy) * (1 - wx) + lattice_noise(ix + 1, iy) * wx;
  const double q = lattice_noise(ix, iy + 1) * (1 - wx) + lattice_noise(ix + 1, iy + 1) * wx;
  return p * (1 - wy) + q * wy;
}

double fractal_noise(double x, double y) {
  double sum = 0.0, frequency = 1.0, amplitude = 1.0;
  for (int i = 0; i < 3; ++i, frequency *= 2.0, amplitude *= 0.25)
    sum += interpolated_noise(x * frequency, y * frequency) * amplitude;
  return sum;
}

bool acquire_noise_tables() {
  // table_a alone answers for both tables, because a failed build frees whatever was made.
  if (!value_noise_tables.table_a) {
    value_noise_tables.table_a = build_table(0.1, 0.05);
    value_noise_tables.table_b = value_noise_tables.table_a ? build_table(0.5, 0.5) : nullptr;
    if (!value_noise_tables.table_b) {
      free_tables();
      road_error("[road] no memory for the value-noise tables");
      return false;
    }
  }
  ++value_noise_tables.ref_count;
  return true;
}

void release_noise_tables() {
  if (value_noise_tables.ref_count <= 0) return;
  if (--value_noise_tables.ref_count == 0) free_tables();
}
