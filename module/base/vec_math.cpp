/*
 * Componentwise arithmetic on three-float vectors, with a few helpers for quaternions, matrices
 * and four-component vectors. Apart from the squared length and the clipped point, results go into
 * storage the caller owns, and a returned pointer is that same storage, so calls can be nested.
 * Nothing is allocated or kept between calls.
 */
#include "base/vec_math.h"

#include <cmath>
#include <cstring>

void vec_scale(float* v, float s) {
  for (int i = 0; i < 3; ++i) v[i] *= s;
}

void vec_add(float* v, const float* a) {
  for (int i = 0; i < 3; ++i) v[i] += a[i];
}

float* vec_min(float* v, const float* a) {
  for (int i = 0; i < 3; ++i)
    if (a[i] <= v[i]) v[i] = a[i];
  return v;
}

float* vec_max(float* v, const float* a) {
  for (int i = 0; i < 3; ++i)
    if (a[i] >= v[i]) v[i] = a[i];
  return v;
}

float vec_length_sq(const float* v) { return v[0] * v[0] + v[1] * v[1] + v[2] * v[2]; }

float* vec_normalize(float* v) {
  const float len_sq = vec_length_sq(v);
  // Callers pass non-zero vectors; a zero one would turn into NaNs that
  // spread through every matrix built from it.
  if (len_sq > 0.0f) vec_scale(v, 1.0f / std::sqrt(len_sq));
  return v;
}

float* vec_sub(const float* a, float* out, const float* b) {
  for (int i = 0; i < 3; ++i) out[i] = a[i] - b[i];
  return out;
}

float* vec_sum(const float* a, float* out, const float* b) {
  for (int i = 0; i < 3; ++i) out[i] = a[i] + b[i];
  return out;
}

float* vec_negate(const float* a, float* out) {
  for (int i = 0; i < 3; ++i) out[i] = -a[i];
  return out;
}

float* vec_scaled(const float* a, float* out, float s) {
  for (int i = 0; i < 3; ++i) out[i] = a[i] * s;
  return out;
}

float* vec_cross(float* out, const float* a, const float* b) {
  // All three components are computed before out is written, so out may be a or b.
  const float x = a[1] * b[2] - a[2] * b[1];
  const float y = a[2] * b[0] - a[0] * b[2];
  const float z = a[0] * b[1] - a[1] * b[0];
  out[0] = x, out[1] = y, out[2] = z;
  return out;
}

orvex::quat_t* quat_from_axis_angle(orvex::quat_t* q, const float* axis, float degrees) {
  q->set(axis, degrees);
  return q;
}

float* mat_mult(const float* a, float* out, const float* b) {
  // The product is built aside because out may be one of the operands.
  float tmp[16];
  mult_matrix_matrix_no(tmp, a, b);
  std::memcpy(out, tmp, sizeof tmp);
  return out;
}

orvex::vec_t clip_segment_at_plane(const float* a, const float* b, int axis, float value) {
  const float* low = a[axis] <= b[axis] ? a : b;
  const float* high = low == a ? b : a;
  const float span = high[axis] - low[axis];
  // With both ends level on the axis, t stays 0 and a's position comes back. From (0, 0, 0) to (4,
  // 0, 8) with axis 2 and value 2, t is 2 / 8 = 0.25 and the point is (1, 0, 2); a value beyond
  // the ends extrapolates.
  const float t = span != 0.0f ? (value - low[axis]) / span : 0.0f;
  return {low[0] + (high[0] - low[0]) * t, low[1] + (high[1] - low[1]) * t, low[2] + (high[2] - low[2]) * t};
}

float* vec4_normalize(float* v) {
  const float len = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2] + v[3] * v[3]);
  if (len > 0.0f)
    for (int i = 0; i < 4; ++i) v[i] /= len;
  return v;
}
