// A matrix with its inverse, and placements.
#include <cmath>

#include "vx/math.h"

void axial_t::identity() {
  matrix_set_identity(matrix);
  matrix_set_identity(inverse);
}

// Post-multiplies, matrix = matrix * T(v), so v is measured in the local axes. The inverse takes
// T(-v) on its other side, because (M T)^-1 = T^-1 M^-1.
void axial_t::translate(const float v[3]) {
  const float neg[3] = {-v[0], -v[1], -v[2]};
  matrix_translate_left(matrix, v);
  matrix_translate_right(inverse, neg);
}

void axial_t::rotate(const float ypr[3]) {
  float r[16], rt[16];
  matrix_set_rotate(r, ypr);
  matrix_transpose(rt, r);
  mult_matrix_matrix(matrix, r, matrix);
  // A rotation's transpose is its inverse. With rt as the last argument this gives rt * inverse,
  // the mirror of matrix * r above.
  mult_matrix_matrix(inverse, inverse, rt);
}

void axial_t::scale(const float s[3]) {
  float inv[3];
  // A zero factor has no reciprocal; 0 keeps the inverse finite, but the pair no longer multiplies
  // to identity.
  for (int i = 0; i < 3; ++i) inv[i] = s[i] != 0.0f ? 1.0f / s[i] : 0.0f;
  matrix_scale_left(matrix, s);
  matrix_scale_right(inverse, inv);
}

// inv must be the inverse of m: nothing here checks it.
void axial_t::mult(const float m[16], const float inv[16]) {
  // Both operands may be this pair's own arrays.
  mult_matrix_matrix(matrix, m, matrix);
  mult_matrix_matrix(inverse, inverse, inv);
}

bool axial_t::set(const float x_axis[3], const float y_axis[3], const float z_axis[3]) {
  matrix_set_identity(matrix);
  for (int i = 0; i < 3; ++i) {
    matrix[i * 4 + 0] = x_axis[i];
    matrix[i * 4 + 1] = y_axis[i];
    matrix[i * 4 + 2] = z_axis[i];
  }
  if (matrix_get_inverse(inverse, matrix)) return true;
  identity();
  return false;
}

namespace {

float usable_scale(float s) { return std::isfinite(s) && s != 0.0f ? s : 1.0f; }

}  // namespace

// T * R * S: with scale 2, no rotation and position (10, 0, 0), point (1, 0, 0) goes to (12, 0,
// 0).
void placement_matrix(float out[16], const placement_t& p) {
  float s = usable_scale(p.scale);
  const float sv[3] = {s, s, s};
  p.rotation.get_matrix(out);
  matrix_scale_left(out, sv);
  matrix_translate_right(out, p.position.data());
}

void placement_inverse_matrix(float out[16], const placement_t& p) {
  float k = 1.0f / usable_scale(p.scale);
  const float sv[3] = {k, k, k};
  const float neg[3] = {-p.position.x, -p.position.y, -p.position.z};
  p.rotation.conjugate().get_matrix(out);
  matrix_translate_left(out, neg);
  matrix_scale_right(out, sv);
}
