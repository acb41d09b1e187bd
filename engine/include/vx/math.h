// The engine's math: vectors, quaternions, 4x4 matrices, planes, curves, FFT.
//
// Conventions, the same everywhere (tests pin every one of them):
//
// * Axes: x right, y up, -z forward. Units are the caller's (map centimetres).
// * Matrices are 16 floats, row by row (m[row * 4 + col]), and act on column
//   vectors: p' = M p. The translation sits in elements 3, 7 and 11; the last
//   row of an affine matrix is 0 0 0 1. Row i is the plane whose dot product
//   with (x, y, z, 1) gives output coordinate i.
// * Composition is named in the order transforms are applied to a point:
//   mult_matrix_matrix(out, a, b) is "a, then b" (out = b * a in algebra);
//   the `_left` operations apply their transform before the matrix (in its
//   local frame: M * X), the `_right` operations after it (X * M). axial_t's
//   operations are `_left`: translate then rotate gives a model point turned
//   about its own origin, then moved.
// * Angles are degrees. A yaw-pitch-roll vector ("ypr") holds, in this order,
//   the turn about x (pitch), about y (yaw) and about z (roll). Its rotation is
//   roll first, then pitch, then yaw: R = Ry(yaw) * Rx(pitch) * Rz(roll).
//   Positive angles turn counter-clockwise seen from the axis' positive end:
//   positive yaw turns forward (-z) towards -x (left), positive pitch turns it
//   up (+y), positive roll turns +x towards +y.
// * Quaternions are stored w, x, y, z (ODE's order); q1 * q2 rotates by q2
//   first, then by q1, as the matrices of the product do.
// * Planes are 4 floats (nx, ny, nz, d) with n . p + d = 0 on the plane; a
//   point's signed distance is n . p + d (for a unit n) and "right" is the
//   side the normal points to.
// * Points and vectors in the free functions are plain float arrays (3 floats
//   for points, 4 for `_mult_vector_matrix`); strides are in bytes.
// * sincosf is the C library's, declared by <cmath>.
#pragma once

#include <cmath>
#include <complex>
#include <cstddef>

#pragma GCC visibility push(default)

namespace orvex {

struct vec_t {
  float x = 0.0f, y = 0.0f, z = 0.0f;

  constexpr vec_t() = default;
  constexpr vec_t(float x_, float y_, float z_) : x(x_), y(y_), z(z_) {}
  explicit vec_t(const float* p) : x(p[0]), y(p[1]), z(p[2]) {}

  float* data() { return &x; }
  const float* data() const { return &x; }
  float& operator[](int i) { return i == 0 ? x : i == 1 ? y : z; }
  float operator[](int i) const { return i == 0 ? x : i == 1 ? y : z; }
  void store(float* out) const { out[0] = x, out[1] = y, out[2] = z; }

  vec_t operator+(const vec_t& o) const { return {x + o.x, y + o.y, z + o.z}; }
  vec_t operator-(const vec_t& o) const { return {x - o.x, y - o.y, z - o.z}; }
  vec_t operator-() const { return {-x, -y, -z}; }
  vec_t operator*(float s) const { return {x * s, y * s, z * s}; }
  vec_t operator/(float s) const { return {x / s, y / s, z / s}; }
  vec_t& operator+=(const vec_t& o) { return *this = *this + o; }
  vec_t& operator-=(const vec_t& o) { return *this = *this - o; }
  vec_t& operator*=(float s) { return *this = *this * s; }
  bool operator==(const vec_t&) const = default;

  float dot(const vec_t& o) const { return x * o.x + y * o.y + z * o.z; }
  vec_t cross(const vec_t& o) const { return {y * o.z - z * o.y, z * o.x - x * o.z, x * o.y - y * o.x}; }
  float length_sq() const { return dot(*this); }
  float length() const { return std::sqrt(length_sq()); }
  // Unit length in place; a zero vector stays zero and gives false.
  bool normalize();
  vec_t normalized() const {
    vec_t v = *this;
    v.normalize();
    return v;
  }
};
static_assert(sizeof(vec_t) == 12 && offsetof(vec_t, z) == 8, "data() is read as float[3]");

inline vec_t operator*(float s, const vec_t& v) { return v * s; }

// A 4x4 matrix in the layout above; the identity when constructed.
struct mat_sq_t {
  float m[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

  operator float*() { return m; }
  operator const float*() const { return m; }
  float* data() { return m; }
  const float* data() const { return m; }
  float& at(int row, int col) { return m[row * 4 + col]; }
  float at(int row, int col) const { return m[row * 4 + col]; }
};
static_assert(sizeof(mat_sq_t) == 64);

struct quat_t {
  float w = 1.0f, x = 0.0f, y = 0.0f, z = 0.0f;

  constexpr quat_t() = default;
  constexpr quat_t(float w_, float x_, float y_, float z_) : w(w_), x(x_), y(y_), z(z_) {}

  void set_identity() { *this = quat_t(); }
  // Rotation about an axis (need not be unit; a zero axis gives the identity).
  void set(const float axis[3], float degrees);
  void set(const vec_t& axis, float degrees) { set(axis.data(), degrees); }
  // Rotation of a yaw-pitch-roll vector (pitch, yaw, roll order as above).
  void set_ypr(const float ypr[3]);
  void set_ypr(const vec_t& ypr) { set_ypr(ypr.data()); }
  void set_ypr(float pitch, float yaw, float roll);
  // Look rotation: forward (-z) turned onto the direction, without roll.
  void set_cartes(const float dir[3]);
  void set_cartes(const vec_t& dir) { set_cartes(dir.data()); }
  // From the rotation in the upper 3x3 of a matrix (translation ignored).
  void set_matrix(const float m[16]);

  // The rotation matrix (translation zero); with the pair, also its inverse.
  void get_matrix(float m[16]) const;
  void get_matrix_pair(float m[16], float inv[16]) const;
  // The forward direction (-z) this rotation turns to.
  vec_t get_cartes() const;

  vec_t rotate(const vec_t& v) const;
  vec_t rotate(const float v[3]) const { return rotate(vec_t(v)); }
  quat_t conjugate() const { return {w, -x, -y, -z}; }
  float dot(const quat_t& o) const { return w * o.w + x * o.x + y * o.y + z * o.z; }
  // Unit length in place; a zero quaternion becomes the identity.
  void normalize();

  quat_t operator*(const quat_t& b) const;
  quat_t& operator*=(const quat_t& b) { return *this = *this * b; }

  // Shortest-path spherical interpolation, t in 0..1 (a at 0, b at 1).
  static quat_t slerp(const quat_t& a, const quat_t& b, float t);
};
static_assert(sizeof(quat_t) == 16);

}  // namespace orvex

// A matrix with its inverse, kept together through every operation.
struct axial_t {
  orvex::mat_sq_t matrix;
  orvex::mat_sq_t inverse;

  void identity();
  // Each applies its transform in the current local frame (matrix = matrix * X).
  void translate(const float v[3]);
  void rotate(const float ypr[3]);
  // A zero scale component leaves a zero in the inverse (no infinities).
  void scale(const float s[3]);
  void mult(const float m[16], const float inv[16]);
  void mult(const axial_t& a) { mult(a.matrix, a.inverse); }
  // A frame whose local x, y and z run along the given axes (columns of the
  // matrix), at the origin; false (and the identity) when they are degenerate.
  bool set(const float x_axis[3], const float y_axis[3], const float z_axis[3]);
};

// Position, a uniform scale word (1.0 in every use) and a rotation: 8 floats.
struct placement_t {
  orvex::vec_t position;
  float scale = 1.0f;
  orvex::quat_t rotation;
};
static_assert(sizeof(placement_t) == 32);

// The placement's local-to-world matrix (translate, rotate, scale) and its
// inverse. A zero or non-finite scale counts as 1.
void placement_matrix(float out[16], const placement_t& p);
void placement_inverse_matrix(float out[16], const placement_t& p);

// ---- matrices (16 floats; conventions above) ----
void matrix_set_identity(float m[16]);
void matrix_set_translate(float m[16], const float v[3]);
void matrix_set_scale(float m[16], const float s[3]);
void matrix_set_rotate(float m[16], const float ypr[3]);
void matrix_set_quat(float m[16], const orvex::quat_t& q);
// The reflection in a plane (the normal need not be unit; a zero normal gives the identity).
void matrix_set_mirror(float m[16], const float plane[4]);
void matrix_copy(float out[16], const float m[16]);
// General inverse; false (and the identity in out) for a singular matrix. out may be m.
bool matrix_get_inverse(float out[16], const float m[16]);
void matrix_transpose(float out[16], const float m[16]);

// Transform applied before the matrix (in its local frame): M = M * X.
void matrix_translate_left(float m[16], const float v[3]);
void matrix_scale_left(float m[16], const float s[3]);
void matrix_rotate_left(float m[16], const float ypr[3]);
// Transform applied after the matrix: M = X * M.
void matrix_translate_right(float m[16], const float v[3]);
void matrix_scale_right(float m[16], const float s[3]);
void matrix_rotate_right(float m[16], const float ypr[3]);

// out = "a, then b" (b * a), full 4x4 products. The plain and `_lo` forms
// accept out equal to a or b; `_no` requires out to be distinct from both.
void mult_matrix_matrix(float out[16], const float a[16], const float b[16]);
void mult_matrix_matrix_lo(float out[16], const float a[16], const float b[16]);
void mult_matrix_matrix_no(float out[16], const float a[16], const float b[16]);

// ---- transforms of arrays (strides in bytes; out may be in with the same stride) ----
// Points (3 floats, w = 1) by the whole matrix, divided by the resulting w
// when it is neither 1 nor 0; returns the w of the last point.
float _mult_point_matrix(float* out, const float* in, const float* m, int count = 1, int out_stride = 12,
                         int in_stride = 12);
// Points by an affine matrix (the last row taken as 0 0 0 1).
void _mult_point_matrix_fast(float* out, const float* in, const float* m, int count = 1, int out_stride = 12,
                             int in_stride = 12);
// Vectors of 4 floats (x, y, z, w) by the whole matrix; strides of at least 16.
void _mult_vector_matrix(float* out, const float* in, const float* m, int count = 1, int out_stride = 16,
                         int in_stride = 16);
// The same with the last row taken as 0 0 0 1 (w is kept).
void _mult_vector_matrix_fast(float* out, const float* in, const float* m, int count = 1, int out_stride = 16,
                              int in_stride = 16);
// Directions (3 floats) by the upper 3x3 alone; not renormalised.
void _mult_normal_matrix_fast(float* out, const float* in, const float* m, int count = 1, int out_stride = 12,
                              int in_stride = 12);
// Where the matrix takes the origin: its translation (a point through affine M).
orvex::vec_t mult_zero_matrix(const float m[16]);

// ---- rotations of single vectors, in place ----
void normal_rotate(float v[3], const orvex::quat_t& q);
void normal_rotate(float v[3], const float ypr[3]);
void point_rotate(float p[3], const orvex::quat_t& q);

// Direction to yaw-pitch-roll and back: cartes_2_ypr gives (pitch, yaw, 0)
// whose rotation turns forward (-z) onto the direction, pitch in -90..90 and
// yaw in -180..180 (0 for a vertical or zero direction); ypr_2_cartes gives the
// unit forward of an angle vector (roll plays no part).
orvex::vec_t cartes_2_ypr(const float dir[3]);
orvex::vec_t ypr_2_cartes(const float ypr[3]);
// Angle between two vectors in radians (0..pi); 0 when either is zero.
float vec3_angle(const float a[3], const float b[3]);

// ---- planes ----
// The plane through three points; its normal (b - a) x (c - a), unit length,
// faces the side from which a, b, c run counter-clockwise. False (and a zero
// plane) when the normal is not longer than min_length: a degenerate triangle.
bool points_compute_equation(const float a[3], const float b[3], const float c[3], float plane[4],
                             float min_length = 0.0f);
// The plane through a point with a normal (made unit); false for a zero normal.
bool construct_equation(float plane[4], const float point[3], const float normal[3]);
float plane_distance(const float p[3], const float plane[4]);
// The point of the plane nearest p.
orvex::vec_t get_plane_normal_point(const float plane[4], const float p[3]);
// Side tests against a unit-normal plane: right is the normal's side, farther than tol.
bool point_right(const float p[3], const float plane[4], float tol = 0.0f);
bool point_left(const float p[3], const float plane[4], float tol = 0.0f);
bool point_on_plane(const float p[3], const float plane[4], float tol = 0.0f);
float xz_distance_squared(const float a[3], const float b[3]);

// ---- curves and interpolation ----
// The cubic Bezier from p0 to p1 with inner control points p0 + v0 and
// p1 - v1 (callers pass end tangents already scaled by a third of the span),
// at t in 0..1: the point and the unit tangent (either may be null). Where the
// derivative vanishes the tangent is the chord's direction, and (0, 0, -1) when
// the ends coincide.
void smooth_curve(const float p0[3], const float v0[3], const float p1[3], const float v1[3], float t, float* out_point,
                  float* out_tangent);
// a to b along the smoothstep of t (clamped to 0..1).
float lerp_smooth(float a, float b, float t);

// ---- FFT ----
// 2D FFT in place over (1 << log2_h) rows of (1 << log2_w) complex values,
// unscaled. method 1: the inverse transform, f(y, x) = sum F(r, c) e^(+2 pi i
// (r y / h + c x / w)); any other method: the forward transform (e^-). Sizes
// below 0 or above 2^15 leave the data untouched.
void fft2d(std::complex<float>* data, int log2_h, int log2_w, int method);

#pragma GCC visibility pop
