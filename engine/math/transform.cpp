// Points, vectors and normals through matrices, in strided arrays.
#include <cassert>
#include <cstring>

#include "vx/math.h"

namespace {

// Every element is read whole before it is written, so out may be in.
const float* at(const float* p, int i, int stride) {
  return reinterpret_cast<const float*>(reinterpret_cast<const char*>(p) + static_cast<ptrdiff_t>(i) * stride);
}
float* at(float* p, int i, int stride) {
  return reinterpret_cast<float*>(reinterpret_cast<char*>(p) + static_cast<ptrdiff_t>(i) * stride);
}

// Column j of a matrix in four lanes: the fast transforms work out the
// three rows of a point at once.
typedef float column_t __attribute__((vector_size(16)));
column_t column(const float* m, int j) { return column_t{m[j], m[4 + j], m[8 + j], m[12 + j]}; }

}  // namespace

float _mult_point_matrix(float* out, const float* in, const float* m, int count, int out_stride, int in_stride) {
  float w = 1.0f;
  for (int i = 0; i < count; ++i) {
    const float* s = at(in, i, in_stride);
    float x = s[0], y = s[1], z = s[2];
    float ox = m[0] * x + m[1] * y + m[2] * z + m[3];
    float oy = m[4] * x + m[5] * y + m[6] * z + m[7];
    float oz = m[8] * x + m[9] * y + m[10] * z + m[11];
    w = m[12] * x + m[13] * y + m[14] * z + m[15];
    if (w != 1.0f && w != 0.0f) {
      float k = 1.0f / w;
      ox *= k, oy *= k, oz *= k;
    }
    float* d = at(out, i, out_stride);
    d[0] = ox, d[1] = oy, d[2] = oz;
  }
  return w;
}

void _mult_point_matrix_fast(float* out, const float* in, const float* m, int count, int out_stride, int in_stride) {
  // d[k] = m[4k] x + m[4k+1] y + m[4k+2] z + m[4k+3], lane k of the columns
  // summed in that order: bit for bit the one-row formula.
  const column_t c0 = column(m, 0), c1 = column(m, 1), c2 = column(m, 2), c3 = column(m, 3);
  for (int i = 0; i < count; ++i) {
    const float* s = at(in, i, in_stride);
    const float x = s[0], y = s[1], z = s[2];
    const column_t r = c0 * x + c1 * y + c2 * z + c3;
    std::memcpy(at(out, i, out_stride), &r, 3 * sizeof(float));
  }
}

void _mult_vector_matrix(float* out, const float* in, const float* m, int count, int out_stride, int in_stride) {
  assert(out_stride >= 16 && in_stride >= 16);
  for (int i = 0; i < count; ++i) {
    const float* s = at(in, i, in_stride);
    float x = s[0], y = s[1], z = s[2], w = s[3];
    float* d = at(out, i, out_stride);
    d[0] = m[0] * x + m[1] * y + m[2] * z + m[3] * w;
    d[1] = m[4] * x + m[5] * y + m[6] * z + m[7] * w;
    d[2] = m[8] * x + m[9] * y + m[10] * z + m[11] * w;
    d[3] = m[12] * x + m[13] * y + m[14] * z + m[15] * w;
  }
}

void _mult_vector_matrix_fast(float* out, const float* in, const float* m, int count, int out_stride, int in_stride) {
  assert(out_stride >= 16 && in_stride >= 16);
  for (int i = 0; i < count; ++i) {
    const float* s = at(in, i, in_stride);
    float x = s[0], y = s[1], z = s[2], w = s[3];
    float* d = at(out, i, out_stride);
    d[0] = m[0] * x + m[1] * y + m[2] * z + m[3] * w;
    d[1] = m[4] * x + m[5] * y + m[6] * z + m[7] * w;
    d[2] = m[8] * x + m[9] * y + m[10] * z + m[11] * w;
    d[3] = w;
  }
}

void _mult_normal_matrix_fast(float* out, const float* in, const float* m, int count, int out_stride, int in_stride) {
  const column_t c0 = column(m, 0), c1 = column(m, 1), c2 = column(m, 2);
  for (int i = 0; i < count; ++i) {
    const float* s = at(in, i, in_stride);
    const float x = s[0], y = s[1], z = s[2];
    const column_t r = c0 * x + c1 * y + c2 * z;
    std::memcpy(at(out, i, out_stride), &r, 3 * sizeof(float));
  }
}

orvex::vec_t mult_zero_matrix(const float m[16]) { return {m[3], m[7], m[11]}; }
