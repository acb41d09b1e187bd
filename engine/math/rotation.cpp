// Quaternions, yaw-pitch-roll angles and directions.
#include "math/rotation.h"

#include <cmath>

#include "vx/math.h"

using orvex::quat_t;
using orvex::vec_t;

namespace vx::math {

// Angles are in degrees. Despite the name, ypr[0] is the turn about x (pitch), ypr[1] about y
// (yaw) and ypr[2] about z (roll). On column vectors roll acts first and yaw last. Yaw 90 alone
// turns (0, 0, -1) into (-1, 0, 0).
void ypr_rotation(float r[9], const float ypr[3]) {
  float sp = std::sin(ypr[0] * deg_to_rad), cp = std::cos(ypr[0] * deg_to_rad);
  float sy = std::sin(ypr[1] * deg_to_rad), cy = std::cos(ypr[1] * deg_to_rad);
  float sr = std::sin(ypr[2] * deg_to_rad), cr = std::cos(ypr[2] * deg_to_rad);
  r[0] = cy * cr + sy * sp * sr, r[1] = sy * sp * cr - cy * sr, r[2] = sy * cp;
  r[3] = cp * sr, r[4] = cp * cr, r[5] = -sp;
  r[6] = cy * sp * sr - sy * cr, r[7] = sy * sr + cy * sp * cr, r[8] = cy * cp;
}

}  // namespace vx::math

using vx::math::deg_to_rad;
using vx::math::rad_to_deg;

bool vec_t::normalize() {
  float len = length();
  // Catches NaN as well as zero length. The vector is then zeroed, unlike a quaternion, which
  // falls back to identity.
  if (!(len > 0.0f)) {
    *this = vec_t();
    return false;
  }
  *this *= 1.0f / len;
  return true;
}

void quat_t::set(const float axis[3], float degrees) {
  vec_t a(axis);
  if (!a.normalize()) {
    set_identity();
    return;
  }
  // Quaternions hold half the angle: 90 degrees about y gives about (0.707, 0, 0.707, 0) in w, x,
  // y, z order.
  float h = degrees * deg_to_rad * 0.5f, s = std::sin(h);
  *this = quat_t(std::cos(h), a.x * s, a.y * s, a.z * s);
}

// The product order has to match Ry * Rx * Rz in ypr_rotation, or the same angles would give
// different turns as a quaternion and as a matrix.
void quat_t::set_ypr(float pitch, float yaw, float roll) {
  float hp = pitch * deg_to_rad * 0.5f, hy = yaw * deg_to_rad * 0.5f, hr = roll * deg_to_rad * 0.5f;
  quat_t qx(std::cos(hp), std::sin(hp), 0, 0);
  quat_t qy(std::cos(hy), 0, std::sin(hy), 0);
  quat_t qz(std::cos(hr), 0, 0, std::sin(hr));
  *this = qy * qx * qz;
}

void quat_t::set_ypr(const float ypr[3]) { set_ypr(ypr[0], ypr[1], ypr[2]); }

// A direction fixes only pitch and yaw, so roll is 0. get_cartes then returns the direction at
// unit length.
void quat_t::set_cartes(const float dir[3]) { set_ypr(cartes_2_ypr(dir)); }

void quat_t::set_matrix(const float m[16]) {
  // Columns made unit first so that a scaled world matrix gives its rotation.
  vec_t c[3] = {{m[0], m[4], m[8]}, {m[1], m[5], m[9]}, {m[2], m[6], m[10]}};
  for (vec_t& v : c)
    if (!v.normalize()) {
      set_identity();
      return;
    }
  float r00 = c[0].x, r10 = c[0].y, r20 = c[0].z;
  float r01 = c[1].x, r11 = c[1].y, r21 = c[1].z;
  float r02 = c[2].x, r12 = c[2].y, r22 = c[2].z;
  // For a rotation the trace is 4w^2 - 1, so a positive one means w is large enough to divide by.
  // Otherwise the largest diagonal element picks the largest of x, y and z. A half turn about y
  // has diagonal (-1, 1, -1): s = 4 and y = 1, where the w branch would divide by zero.
  float tr = r00 + r11 + r22;
  if (tr > 0.0f) {
    float s = std::sqrt(tr + 1.0f) * 2.0f;
    *this = quat_t(0.25f * s, (r21 - r12) / s, (r02 - r20) / s, (r10 - r01) / s);
  } else if (r00 > r11 && r00 > r22) {
    float s = std::sqrt(1.0f + r00 - r11 - r22) * 2.0f;
    *this = quat_t((r21 - r12) / s, 0.25f * s, (r01 + r10) / s, (r02 + r20) / s);
  } else if (r11 > r22) {
    float s = std::sqrt(1.0f + r11 - r00 - r22) * 2.0f;
    *this = quat_t((r02 - r20) / s, (r01 + r10) / s, 0.25f * s, (r12 + r21) / s);
  } else {
    float s = std::sqrt(1.0f + r22 - r00 - r11) * 2.0f;
    *this = quat_t((r10 - r01) / s, (r02 + r20) / s, (r12 + r21) / s, 0.25f * s);
  }
  // Columns that are not quite perpendicular give a quaternion slightly off unit length.
  normalize();
}

void quat_t::get_matrix(float m[16]) const {
  // 2 / |q|^2 rather than 2: a quaternion read from a file need not be unit.
  float n = dot(*this), s = n > 0.0f ? 2.0f / n : 0.0f;
  float xx = x * x * s, yy = y * y * s, zz = z * z * s;
  float xy = x * y * s, xz = x * z * s, yz = y * z * s;
  float wx = w * x * s, wy = w * y * s, wz = w * z * s;
  m[0] = 1 - yy - zz, m[1] = xy - wz, m[2] = xz + wy, m[3] = 0;
  m[4] = xy + wz, m[5] = 1 - xx - zz, m[6] = yz - wx, m[7] = 0;
  m[8] = xz - wy, m[9] = yz + wx, m[10] = 1 - xx - yy, m[11] = 0;
  m[12] = 0, m[13] = 0, m[14] = 0, m[15] = 1;
}

// The conjugate undoes the turn, and get_matrix divides by |q|^2 in both calls, so the pair holds
// for a non-unit quaternion too.
void quat_t::get_matrix_pair(float m[16], float inv[16]) const {
  get_matrix(m);
  conjugate().get_matrix(inv);
}

// Forward is -Z: the identity quaternion looks along (0, 0, -1).
vec_t quat_t::get_cartes() const { return rotate(vec_t(0, 0, -1)); }

// The same turn as get_matrix without building the matrix: v + s (w t + u x t) with t = u x v. A
// zero quaternion returns v unchanged.
vec_t quat_t::rotate(const vec_t& v) const {
  float n = dot(*this), s = n > 0.0f ? 2.0f / n : 0.0f;
  vec_t u(x, y, z);
  vec_t t = u.cross(v);
  return v + (t * w + u.cross(t)) * s;
}

void quat_t::normalize() {
  float n = std::sqrt(dot(*this));
  if (!(n > 0.0f)) {
    set_identity();
    return;
  }
  float k = 1.0f / n;
  w *= k, x *= k, y *= k, z *= k;
}

// Order matters: in a * b the turn b acts first, then a.
quat_t quat_t::operator*(const quat_t& b) const {
  return {w * b.w - x * b.x - y * b.y - z * b.z, w * b.x + x * b.w + y * b.z - z * b.y,
          w * b.y - x * b.z + y * b.w + z * b.x, w * b.z + x * b.y - y * b.x + z * b.w};
}

// Expects unit quaternions, since d is used as the cosine of the angle between them. t is not
// clamped.
quat_t quat_t::slerp(const quat_t& a, const quat_t& b_in, float t) {
  quat_t b = b_in;
  float d = a.dot(b);
  if (d < 0.0f) {  // q and -q are the same turn: take the short way
    b = quat_t(-b.w, -b.x, -b.y, -b.z);
    d = -d;
  }
  float ka, kb;
  if (d > 0.9995f) {  // nearly equal: a normalised lerp avoids dividing by sin(~0)
    ka = 1.0f - t, kb = t;
  } else {
    // d is between 0 and 0.9995 here for unit inputs, so acos is defined and s is at least about
    // 0.03.
    float th = std::acos(d), s = std::sin(th);
    ka = std::sin((1.0f - t) * th) / s, kb = std::sin(t * th) / s;
  }
  quat_t q(a.w * ka + b.w * kb, a.x * ka + b.x * kb, a.y * ka + b.y * kb, a.z * ka + b.z * kb);
  q.normalize();
  return q;
}

void normal_rotate(float v[3], const quat_t& q) { q.rotate(v).store(v); }

void point_rotate(float p[3], const quat_t& q) { q.rotate(p).store(p); }

void normal_rotate(float v[3], const float ypr[3]) {
  float r[9];
  vx::math::ypr_rotation(r, ypr);
  // v is overwritten element by element, so the rows below must read from a copy.
  vec_t in(v);
  v[0] = r[0] * in.x + r[1] * in.y + r[2] * in.z;
  v[1] = r[3] * in.x + r[4] * in.y + r[5] * in.z;
  v[2] = r[6] * in.x + r[7] * in.y + r[8] * in.z;
}

vec_t cartes_2_ypr(const float dir[3]) {
  float flat = std::sqrt(dir[0] * dir[0] + dir[2] * dir[2]);
  // Straight up or down has no heading, so yaw is set to 0. Both signs are flipped because yaw 0
  // faces -Z: (-1, 0, 0) gives 90.
  float yaw = flat > 0.0f ? std::atan2(-dir[0], -dir[2]) * rad_to_deg : 0.0f;
  float pitch = std::atan2(dir[1], flat) * rad_to_deg;
  return {pitch, yaw, 0.0f};
}

// The reverse of cartes_2_ypr: minus the third column of ypr_rotation, a unit vector. Roll does
// not affect it.
vec_t ypr_2_cartes(const float ypr[3]) {
  float sp = std::sin(ypr[0] * deg_to_rad), cp = std::cos(ypr[0] * deg_to_rad);
  float sy = std::sin(ypr[1] * deg_to_rad), cy = std::cos(ypr[1] * deg_to_rad);
  return {-sy * cp, sp, -cy * cp};
}

// In radians from 0 to pi, unlike the degrees used above. The inputs need not be unit; a zero
// vector gives 0.
float vec3_angle(const float a[3], const float b[3]) {
  // atan2 of |a x b| and a . b stays exact near 0 and pi, where acos does not.
  vec_t va(a), vb(b);
  return std::atan2(va.cross(vb).length(), va.dot(vb));
}
