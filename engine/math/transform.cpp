// Points, vectors and normals through matrices, in strided arrays.
#include <cassert>

#include "vx/math.h"

namespace {

// Every element is read whole before it is written, so out may be in.
const float* at(const float* p, int i, int stride) {
  return reinterpret_cast<const float*>(reinterpret_cast<const char*>(p) + static_cast<ptrdiff_t>(i) * stride);
}
float* at(float* p, int i, int stride) {
  return reinterpret_cast<float*>(reinterpret_cast<char*>(p) + static_cast<ptrdiff_t>(i) * stride);
}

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
  for (int i = 0; i < count; ++i) {
    const float* s = at(in, i, in_stride);
    float x = s[0], y = s[1], z = s[2];
    float* d = at(out, i, out_stride);
    d[0] = m[0] * x + m[1] * y + m[2] * z + m[3];
    d[1] = m[4] * x + m[5] * y + m[6] * z + m[7];
    d[2] = m[8] * x + m[9] * y + m[10] * z + m[11];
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
  for (int i = 0; i < count; ++i) {
    const float* s = at(in, i, in_stride);
    float x = s[0], y = s[1], z = s[2];
    float* d = at(out, i, out_stride);
    d[0] = m[0] * x + m[1] * y + m[2] * z;
    d[1] = m[4] * x + m[5] * y + m[6] * z;
    d[2] = m[8] * x + m[9] * y + m[10] * z;
  }
}

orvex::vec_t mult_zero_matrix(const float m[16]) { return {m[3], m[7], m[11]}; }
