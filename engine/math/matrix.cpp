// 4x4 matrices: row by row, column vectors, translation in elements 3, 7, 11.
#include <cassert>
#include <cstring>

#include "math/rotation.h"
#include "vx/math.h"

namespace {

constexpr float identity_m[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

// Four lanes: a row of a matrix. Each lane sums its four products in the
// order of the one-element formula, so the rows come out bit for bit as
// that formula gives them, at a quarter of the operations.
typedef float row_t __attribute__((vector_size(16)));

// Copied rather than read through a row_t pointer, which would require p to be 16-byte aligned.
row_t load_row(const float* p) {
  row_t r;
  std::memcpy(&r, p, sizeof r);
  return r;
}

// out = b * a with out distinct from both:
// out[i][j] = b[i][0] a[0][j] + b[i][1] a[1][j] + b[i][2] a[2][j] + b[i][3] a[3][j].
void product(float* out, const float* a, const float* b) {
  const row_t a0 = load_row(a), a1 = load_row(a + 4), a2 = load_row(a + 8), a3 = load_row(a + 12);
  for (int i = 0; i < 4; ++i) {
    const float* bi = b + i * 4;
    // Row i of out is a mix of the rows of a, weighted by the four elements of row i of b.
    const row_t r = bi[0] * a0 + bi[1] * a1 + bi[2] * a2 + bi[3] * a3;
    std::memcpy(out + i * 4, &r, sizeof r);
  }
}

// The product is finished in t before out is touched, so out may be a, b or both. The result is b
// * a: on column vectors a acts first. With a = translate by 1 along x and b = scale by 2, the
// origin goes to 1 and then to 2.
void product_aliased(float* out, const float* a, const float* b) {
  float t[16];
  product(t, a, b);
  std::memcpy(out, t, sizeof t);
}

}  // namespace

void matrix_set_identity(float m[16]) { std::memcpy(m, identity_m, sizeof identity_m); }

void matrix_copy(float out[16], const float m[16]) {
  // memmove, so arrays that overlap in part still copy correctly.
  if (out != m) std::memmove(out, m, 16 * sizeof(float));
}

void matrix_set_translate(float m[16], const float v[3]) {
  matrix_set_identity(m);
  m[3] = v[0], m[7] = v[1], m[11] = v[2];
}

void matrix_set_scale(float m[16], const float s[3]) {
  matrix_set_identity(m);
  m[0] = s[0], m[5] = s[1], m[10] = s[2];
}

// Overwrites the whole matrix, so a translation held in m is lost. The rotate_left and
// rotate_right forms keep m and multiply onto it.
void matrix_set_rotate(float m[16], const float ypr[3]) {
  float r[9];
  vx::math::ypr_rotation(r, ypr);
  matrix_set_identity(m);
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) m[i * 4 + j] = r[i * 3 + j];
}

void matrix_set_quat(float m[16], const orvex::quat_t& q) { q.get_matrix(m); }

// Reflects points through the plane; the normal need not be unit. Plane (0, 0, 2, -10) has nn = 4
// and k = 0.5, so m[10] = -1 and m[11] = 10: z = 8 goes to 2, mirrored about z = 5. A zero normal
// leaves identity.
void matrix_set_mirror(float m[16], const float plane[4]) {
  matrix_set_identity(m);
  float nn = plane[0] * plane[0] + plane[1] * plane[1] + plane[2] * plane[2];
  if (!(nn > 0.0f)) return;
  // p' = p - 2 (n.p + d) n / |n|^2
  float k = 2.0f / nn;
  for (int i = 0; i < 3; ++i) {
    for (int j = 0; j < 3; ++j) m[i * 4 + j] -= k * plane[i] * plane[j];
    m[i * 4 + 3] = -k * plane[i] * plane[3];
  }
}

void matrix_transpose(float out[16], const float m[16]) {
  // Built aside because out may be m: writing in place would overwrite elements not yet read.
  float t[16];
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j) t[j * 4 + i] = m[i * 4 + j];
  std::memcpy(out, t, sizeof t);
}

// Adjugate divided by determinant, for any 4x4 matrix, not just affine ones. The input is copied
// first, so out may be m. On failure out becomes identity, so a caller that ignores the result
// still has finite numbers.
bool matrix_get_inverse(float out[16], const float m[16]) {
  // Cofactors in double: a scaled world matrix loses too much in float.
  double a[16], inv[16];
  for (int i = 0; i < 16; ++i) a[i] = m[i];
  // inv is filled as the adjugate, already transposed: inv[4] is the cofactor of a[1], not of
  // a[4].
  inv[0] = a[5] * a[10] * a[15] - a[5] * a[11] * a[14] - a[9] * a[6] * a[15] + a[9] * a[7] * a[14] +
           a[13] * a[6] * a[11] - a[13] * a[7] * a[10];
  inv[4] = -a[4] * a[10] * a[15] + a[4] * a[11] * a[14] + a[8] * a[6] * a[15] - a[8] * a[7] * a[14] -
           a[12] * a[6] * a[11] + a[12] * a[7] * a[10];
  inv[8] = a[4] * a[9] * a[15] - a[4] * a[11] * a[13] - a[8] * a[5] * a[15] + a[8] * a[7] * a[13] +
           a[12] * a[5] * a[11] - a[12] * a[7] * a[9];
  inv[12] = -a[4] * a[9] * a[14] + a[4] * a[10] * a[13] + a[8] * a[5] * a[14] - a[8] * a[6] * a[13] -
            a[12] * a[5] * a[10] + a[12] * a[6] * a[9];
  inv[1] = -a[1] * a[10] * a[15] + a[1] * a[11] * a[14] + a[9] * a[2] * a[15] - a[9] * a[3] * a[14] -
           a[13] * a[2] * a[11] + a[13] * a[3] * a[10];
  inv[5] = a[0] * a[10] * a[15] - a[0] * a[11] * a[14] - a[8] * a[2] * a[15] + a[8] * a[3] * a[14] +
           a[12] * a[2] * a[11] - a[12] * a[3] * a[10];
  inv[9] = -a[0] * a[9] * a[15] + a[0] * a[11] * a[13] + a[8] * a[1] * a[15] - a[8] * a[3] * a[13] -
           a[12] * a[1] * a[11] + a[12] * a[3] * a[9];
  inv[13] = a[0] * a[9] * a[14] - a[0] * a[10] * a[13] - a[8] * a[1] * a[14] + a[8] * a[2] * a[13] +
            a[12] * a[1] * a[10] - a[12] * a[2] * a[9];
  inv[2] = a[1] * a[6] * a[15] - a[1] * a[7] * a[14] - a[5] * a[2] * a[15] + a[5] * a[3] * a[14] + a[13] * a[2] * a[7] -
           a[13] * a[3] * a[6];
  inv[6] = -a[0] * a[6] * a[15] + a[0] * a[7] * a[14] + a[4] * a[2] * a[15] - a[4] * a[3] * a[14] -
           a[12] * a[2] * a[7] + a[12] * a[3] * a[6];
  inv[10] = a[0] * a[5] * a[15] - a[0] * a[7] * a[13] - a[4] * a[1] * a[15] + a[4] * a[3] * a[13] +
            a[12] * a[1] * a[7] - a[12] * a[3] * a[5];
  inv[14] = -a[0] * a[5] * a[14] + a[0] * a[6] * a[13] + a[4] * a[1] * a[14] - a[4] * a[2] * a[13] -
            a[12] * a[1] * a[6] + a[12] * a[2] * a[5];
  inv[3] = -a[1] * a[6] * a[11] + a[1] * a[7] * a[10] + a[5] * a[2] * a[11] - a[5] * a[3] * a[10] - a[9] * a[2] * a[7] +
           a[9] * a[3] * a[6];
  inv[7] = a[0] * a[6] * a[11] - a[0] * a[7] * a[10] - a[4] * a[2] * a[11] + a[4] * a[3] * a[10] + a[8] * a[2] * a[7] -
           a[8] * a[3] * a[6];
  inv[11] = -a[0] * a[5] * a[11] + a[0] * a[7] * a[9] + a[4] * a[1] * a[11] - a[4] * a[3] * a[9] - a[8] * a[1] * a[7] +
            a[8] * a[3] * a[5];
  inv[15] = a[0] * a[5] * a[10] - a[0] * a[6] * a[9] - a[4] * a[1] * a[10] + a[4] * a[2] * a[9] + a[8] * a[1] * a[6] -
            a[8] * a[2] * a[5];
  // Expansion along the first row; its cofactors sit in the first column of inv because of the
  // transposition.
  double det = a[0] * inv[0] + a[1] * inv[4] + a[2] * inv[8] + a[3] * inv[12];
  // Only an exact zero counts as singular. A small determinant is normal for a small scale: 0.001
  // on three axes gives about 1e-9 and still inverts well.
  if (det == 0.0 || !std::isfinite(det)) {
    matrix_set_identity(out);
    return false;
  }
  double k = 1.0 / det;
  for (int i = 0; i < 16; ++i) out[i] = static_cast<float>(inv[i] * k);
  return true;
}

// m = m * T(v): v passes through m before it is added. If m scales by 2, v = (1, 0, 0) adds 2 to
// m[3]. Only column 3 is written and only columns 0 to 2 are read, so no copy is needed.
void matrix_translate_left(float m[16], const float v[3]) {
  for (int i = 0; i < 4; ++i) m[i * 4 + 3] += m[i * 4 + 0] * v[0] + m[i * 4 + 1] * v[1] + m[i * 4 + 2] * v[2];
}

// m = m * S: scales the first three columns and leaves the translation alone.
void matrix_scale_left(float m[16], const float s[3]) {
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 3; ++j) m[i * 4 + j] *= s[j];
}

void matrix_rotate_left(float m[16], const float ypr[3]) {
  float r[16];
  matrix_set_rotate(r, ypr);
  // Gives m * r, so the turn acts before what m already held and the translation stays.
  product_aliased(m, r, m);
}

// m = T(v) * m: v is added after m has acted. With a bottom row of 0, 0, 0, 1 this simply adds v
// to column 3, so a scale in m does not affect it.
void matrix_translate_right(float m[16], const float v[3]) {
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 4; ++j) m[i * 4 + j] += v[i] * m[12 + j];
}

// m = S * m: whole rows are scaled, translation included. A translation of 5 with factor 2 becomes
// 10.
void matrix_scale_right(float m[16], const float s[3]) {
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 4; ++j) m[i * 4 + j] *= s[i];
}

// m = R * m: the turn acts after m, so the translation is turned about the origin as well.
void matrix_rotate_right(float m[16], const float ypr[3]) {
  float r[16];
  matrix_set_rotate(r, ypr);
  product_aliased(m, m, r);
}

// out = b * a, the reverse of the argument order: a is applied to a point first, then b. out may
// be either operand.
void mult_matrix_matrix(float out[16], const float a[16], const float b[16]) { product_aliased(out, a, b); }

void mult_matrix_matrix_lo(float out[16], const float a[16], const float b[16]) { product_aliased(out, a, b); }

// Skips the temporary copy, so out must be an array of its own. The assert checks that only in
// builds without NDEBUG.
void mult_matrix_matrix_no(float out[16], const float a[16], const float b[16]) {
  assert(out != a && out != b);
  product(out, a, b);
}
