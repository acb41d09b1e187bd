// Planes, curves and interpolation.
#include <algorithm>
#include <cmath>

#include "vx/math.h"

using orvex::vec_t;

// The cross product's length is twice the triangle's area, and that is what min_length bounds.
// Swapping b and c flips the normal. Points (0,0,5), (1,0,5), (0,1,5) give the plane (0, 0, 1,
// -5).
bool points_compute_equation(const float a[3], const float b[3], const float c[3], float plane[4], float min_length) {
  vec_t pa(a), n = (vec_t(b) - pa).cross(vec_t(c) - pa);
  float len = n.length();
  // Written as negations so that a NaN length is refused too.
  if (!(len > min_length) || !(len > 0.0f)) {
    plane[0] = plane[1] = plane[2] = plane[3] = 0.0f;
    return false;
  }
  n *= 1.0f / len;
  n.store(plane);
  plane[3] = -n.dot(pa);
  return true;
}

// A failed call leaves an all-zero plane, on which plane_distance is 0 for finite points, so the
// result has to be checked.
bool construct_equation(float plane[4], const float point[3], const float normal[3]) {
  vec_t n(normal);
  if (!n.normalize()) {
    plane[0] = plane[1] = plane[2] = plane[3] = 0.0f;
    return false;
  }
  n.store(plane);
  plane[3] = -n.dot(vec_t(point));
  return true;
}

// A true distance only for a unit normal: plane (0, 0, 2, -10) gives 6 at z = 8, twice the real 3.
float plane_distance(const float p[3], const float plane[4]) {
  return plane[0] * p[0] + plane[1] * p[1] + plane[2] * p[2] + plane[3];
}

vec_t get_plane_normal_point(const float plane[4], const float p[3]) {
  // Divided by |n|^2, so a plane with a non-unit normal gives the same foot.
  vec_t n(plane), q(p);
  float nn = n.length_sq();
  if (!(nn > 0.0f)) return q;
  return q - n * (plane_distance(p, plane) / nn);
}

bool point_right(const float p[3], const float plane[4], float tol) { return plane_distance(p, plane) > tol; }

bool point_left(const float p[3], const float plane[4], float tol) { return plane_distance(p, plane) < -tol; }

bool point_on_plane(const float p[3], const float plane[4], float tol) {
  return std::fabs(plane_distance(p, plane)) <= tol;
}

float xz_distance_squared(const float a[3], const float b[3]) {
  float dx = a[0] - b[0], dz = a[2] - b[2];
  return dx * dx + dz * dz;
}

void smooth_curve(const float p0[3], const float v0[3], const float p1[3], const float v1[3], float t, float* out_point,
                  float* out_tangent) {
  vec_t c0(p0), c3(p1);
  // Bezier control points: the derivative at t = 0 is therefore 3 * v0, and at t = 1 it is 3 * v1.
  vec_t c1 = c0 + vec_t(v0), c2 = c3 - vec_t(v1);
  float u = 1.0f - t;
  if (out_point) (c0 * (u * u * u) + c1 * (3 * u * u * t) + c2 * (3 * u * t * t) + c3 * (t * t * t)).store(out_point);
  if (!out_tangent) return;
  vec_t d = (c1 - c0) * (3 * u * u) + (c2 - c1) * (6 * u * t) + (c3 - c2) * (3 * t * t);
  // Relative bound: curves are in centimetres, spans of kilometres.
  float span = (c3 - c0).length() + (c1 - c0).length() + (c3 - c2).length();
  // With v0 zero the derivative vanishes at t = 0, so the chord gives the direction; coinciding
  // ends fall back to -Z.
  if (!(d.length() > span * 1e-6f) || !d.normalize()) {
    d = c3 - c0;
    if (!d.normalize()) d = vec_t(0, 0, -1);
  }
  d.store(out_tangent);
}

// Eases in and out with zero slope at both ends: from 0 to 100, t = 0.25 gives 15.625.
float lerp_smooth(float a, float b, float t) {
  t = std::clamp(t, 0.0f, 1.0f);
  return a + (b - a) * (t * t * (3.0f - 2.0f * t));
}
