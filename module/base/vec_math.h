// Three-float vectors, quaternions and matrices as the game's code passes them.
#pragma once

#include <cstdint>

#include "vx/math.h"

// A colour component of 0..1 as a byte: 0 below 0 (and for NaN), 255 above
// 1, else f * 255 truncated.
inline uint8_t unit_to_byte(float f) {
  if (!(f >= 0)) return 0;
  if (f > 1) return 255;
  return static_cast<uint8_t>(f * 255.0f);
}
inline void unit_to_byte(uint8_t* out, float f) { *out = unit_to_byte(f); }

// Vectors are three floats; the first operand is the one the operation belongs to.
void vec_scale(float* v, float s);
void vec_add(float* v, const float* a);
// Each component becomes the smaller (larger) one; an equal one takes a's.
float* vec_min(float* v, const float* a);
float* vec_max(float* v, const float* a);
float vec_length_sq(const float* v);
// Unit length in place; a zero vector stays zero.
float* vec_normalize(float* v);
float* vec_sub(const float* a, float* out, const float* b);
float* vec_sum(const float* a, float* out, const float* b);
float* vec_negate(const float* a, float* out);
float* vec_scaled(const float* a, float* out, float s);
float* vec_cross(float* out, const float* a, const float* b);

// The point where the segment a-b crosses the plane on which coordinate
// axis (0, 1, 2) equals value, interpolated from the end lower on that axis
// so that both orders give the same point; whether the segment reaches the
// plane is not tested.
orvex::vec_t clip_segment_at_plane(const float* a, const float* b, int axis, float value);
// Divides the four components by the length of all four; a zero vector stays zero.
float* vec4_normalize(float* v);

orvex::quat_t* quat_from_axis_angle(orvex::quat_t* q, const float* axis, float degrees);
// out = a, then b; out may be a or b.
float* mat_mult(const float* a, float* out, const float* b);
