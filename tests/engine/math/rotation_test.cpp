/*
 * Checks that angles, quaternions and matrices describe the same turn, and that directions convert
 * to angles and back. Forward is -z, up +y and right +x. An angle triple holds pitch in x, yaw in
 * y and roll in z, in degrees, and the turn applies roll first, then pitch, then yaw. Quaternions
 * are compared by the absolute value of their dot product, because q and -q are the same turn.
 */
#include <gtest/gtest.h>

#include "math_expect.h"

namespace {

using orvex::mat_sq_t;
using orvex::quat_t;
using orvex::vec_t;

const vec_t forward(0, 0, -1), up(0, 1, 0), right(1, 0, 0);

TEST(rotation, each_angle_turns_the_way_the_convention_says) {
  struct {
    vec_t ypr, in, want;
  } cases[] = {
      {{0, 90, 0}, forward, {-1, 0, 0}},  // positive yaw turns left
      {{0, -90, 0}, forward, {1, 0, 0}},
      {{0, 180, 0}, forward, {0, 0, 1}},
      {{90, 0, 0}, forward, {0, 1, 0}},  // positive pitch looks up
      {{-12, 0, 0}, forward, {0, -0.20791169f, -0.9781476f}},
      {{0, 0, 90}, right, {0, 1, 0}},  // positive roll lifts the right side
      {{0, 0, 90}, forward, forward},
      // Roll, then pitch, then yaw: the pitched forward is turned by the yaw.
      {{45, 90, 0}, forward, {-0.70710677f, 0.70710677f, 0}},
      {{0, 90, 90}, right, {0, 1, 0}},
  };
  // Each case takes three routes, the matrix, the quaternion and normal_rotate on the raw angles,
  // so that a sign or order changed in just one of them shows.
  for (auto& c : cases) {
    mat_sq_t m;
    matrix_set_rotate(m, c.ypr.data());
    EXPECT_TRUE(vec_near(point_through(m, c.in), c.want)) << c.ypr.x << " " << c.ypr.y << " " << c.ypr.z;
    quat_t q;
    q.set_ypr(c.ypr);
    EXPECT_TRUE(vec_near(q.rotate(c.in), c.want));
    vec_t v = c.in;
    normal_rotate(v.data(), c.ypr.data());
    EXPECT_TRUE(vec_near(v, c.want));
  }
}

TEST(rotation, quaternion_matrix_and_axial_forms_agree) {
  // The last triple goes past a full turn: 400 degrees of yaw is 40, and 720 of roll is none.
  const vec_t angles[] = {{10, 20, 30}, {-80, 170, -45}, {89, -179, 5}, {0, 0, 0}, {-33, 400, 720}};
  for (const vec_t& a : angles) {
    mat_sq_t m, qm;
    matrix_set_rotate(m, a.data());
    quat_t q;
    q.set_ypr(a);
    q.get_matrix(qm);
    EXPECT_TRUE(mat_near(m, qm, 1e-5f));
    // set_ypr is yaw * pitch * roll of the single-axis rotations.
    quat_t qy, qx, qz;
    qy.set(up, a.y);
    qx.set(right, a.x);
    qz.set(vec_t(0, 0, 1), a.z);
    // The right operand turns first, so this product rolls, then pitches, then yaws.
    quat_t composed = qy * qx * qz;
    EXPECT_NEAR(std::fabs(composed.dot(q)), 1.0f, 1e-6f);
    axial_t ax;
    ax.identity();
    ax.rotate(a.data());
    EXPECT_TRUE(mat_near(ax.matrix, m, 1e-6f));
    vec_t v(3, -4, 5), via_q = v;
    normal_rotate(via_q.data(), q);
    point_rotate(v.data(), q);
    EXPECT_TRUE(vec_near(v, point_through(m, {3, -4, 5}), 1e-4f));
    // The tolerance is 0: without a translation, normal_rotate and point_rotate with the same
    // quaternion must give equal values.
    EXPECT_TRUE(vec_near(via_q, v, 0));
  }
}

TEST(rotation, quaternion_product_turns_by_the_right_operand_first) {
  quat_t a, b;
  a.set(vec_t(0, 0, 1), 180);
  b.set(up, 90);
  // The +x face of a cube camera: forward onto +x, up onto -y.
  quat_t ab = a * b;
  // b turns first and takes forward to -x, then the half turn about z takes -x to +x. Up is left
  // alone by b and flipped to -y by a.
  EXPECT_TRUE(vec_near(ab.rotate(forward), {1, 0, 0}));
  EXPECT_TRUE(vec_near(ab.rotate(up), {0, -1, 0}));
  mat_sq_t ma, mb, mab, prod;
  a.get_matrix(ma);
  b.get_matrix(mb);
  ab.get_matrix(mab);
  // mult_matrix_matrix applies its first operand first, the reverse of the quaternion product, so
  // a * b corresponds to mb, ma.
  mult_matrix_matrix(prod, mb, ma);
  EXPECT_TRUE(mat_near(mab, prod));
}

TEST(rotation, set_matrix_recovers_the_turn_in_every_branch) {
  // Angles picked so that w, x, y and z each lead once (180-degree turns included).
  struct {
    vec_t axis;
    float deg;
  } cases[] = {{{0, 1, 0}, 30},  {{1, 0, 0}, 180}, {{0, 1, 0}, 180}, {{0, 0, 1}, 180},
               {{1, 1, 0}, 170}, {{0, 1, 1}, 179}, {{1, 2, 3}, -75}};
  for (auto& c : cases) {
    quat_t q, back;
    // A half turn about x gives w of about 0 and x of 1, so recovering the parts by dividing by w
    // cannot work for every case.
    q.set(c.axis, c.deg);
    mat_sq_t m;
    q.get_matrix(m);
    const float s[3] = {3, 3, 3}, t[3] = {7, 8, 9};
    // The scale is the same on each axis, so it only stretches the rotation part by 3 and leaves
    // the turn well defined.
    matrix_scale_left(m, s);  // scale and translation do not disturb it
    matrix_translate_right(m, t);
    back.set_matrix(m);
    EXPECT_NEAR(std::fabs(back.dot(q)), 1.0f, 1e-5f) << c.deg;
  }
}

TEST(rotation, pair_and_conjugate_give_the_inverse) {
  quat_t q;
  q.set_ypr(25, -60, 10);
  mat_sq_t m, inv, prod;
  q.get_matrix_pair(m, inv);
  mult_matrix_matrix(prod, m, inv);
  EXPECT_TRUE(mat_near(prod, identity16()));
  EXPECT_TRUE(vec_near(q.conjugate().rotate(q.rotate(vec_t(1, 2, 3))), {1, 2, 3}));
}

TEST(rotation, non_unit_quaternions_still_rotate) {
  quat_t q;
  q.set(up, 90);
  // The length is 3, so a rotation formula that assumes a unit quaternion would stretch the result
  // by 9.
  quat_t big(q.w * 3, q.x * 3, q.y * 3, q.z * 3);
  EXPECT_TRUE(vec_near(big.rotate(forward), {-1, 0, 0}));
  mat_sq_t m;
  big.get_matrix(m);
  EXPECT_TRUE(vec_near(point_through(m, forward), {-1, 0, 0}));
  quat_t zero(0, 0, 0, 0);
  // A zero quaternion has no length to divide by; it becomes one with w = 1.
  zero.normalize();
  EXPECT_EQ(zero.w, 1.0f);
  quat_t z;
  z.set(vec_t(0, 0, 0), 45);  // no axis: no turn
  EXPECT_TRUE(vec_near(z.rotate(forward), forward, 0));
}

TEST(rotation, slerp_interpolates_along_the_short_way) {
  quat_t a, b;
  a.set(up, 0);
  b.set(up, 90);
  EXPECT_NEAR(std::fabs(quat_t::slerp(a, b, 0).dot(a)), 1, 1e-6f);
  EXPECT_NEAR(std::fabs(quat_t::slerp(a, b, 1).dot(b)), 1, 1e-6f);
  // Halfway between yaw 0 and yaw 90 is yaw 45, which points forward at (-sin 45, 0, -cos 45).
  vec_t mid = quat_t::slerp(a, b, 0.5f).get_cartes();
  EXPECT_TRUE(vec_near(mid, {-0.70710677f, 0, -0.70710677f}));
  // -b is the same turn: the result is too.
  quat_t nb(-b.w, -b.x, -b.y, -b.z);
  // The dot product of a and nb is about -0.707; without a change of sign the path would run the
  // long way round.
  EXPECT_TRUE(vec_near(quat_t::slerp(a, nb, 0.5f).get_cartes(), mid));
  // Nearly equal ends do not divide by zero.
  quat_t c;
  // The cosine of so small an angle rounds to 1 in float, so the sine that a plain slerp divides
  // by would come out as 0.
  c.set(up, 0.001f);
  quat_t s = quat_t::slerp(a, c, 0.5f);
  EXPECT_TRUE(std::isfinite(s.w) && std::isfinite(s.y));
}

TEST(direction, ypr_and_cartes_round_trip) {
  const vec_t dirs[] = {{0, 0, -1}, {1, 0, 0}, {-1, 0, 0}, {0, 0, 1}, {3, 4, -12}, {-2, -1, 5}, {0.1f, 10, 0}};
  for (const vec_t& d : dirs) {
    vec_t ypr = cartes_2_ypr(d.data());
    EXPECT_EQ(ypr.z, 0.0f);
    // Angles carry no length, so the way back gives the unit direction: (3, 4, -12) returns
    // divided by 13.
    EXPECT_TRUE(vec_near(ypr_2_cartes(ypr.data()), d.normalized())) << d.x << " " << d.y << " " << d.z;
    quat_t q;
    q.set_cartes(d);
    EXPECT_TRUE(vec_near(q.get_cartes(), d.normalized()));
    mat_sq_t m;
    matrix_set_rotate(m, ypr.data());
    EXPECT_TRUE(vec_near(point_through(m, forward), d.normalized()));
  }
  const vec_t angles[] = {{0, 0, 0}, {30, 45, 0}, {-60, -170, 0}, {89, 179, 0}};
  // Pitch stays within 90 degrees and yaw within 180, where a direction has one pair of angles;
  // beyond that, another pair could come back.
  for (const vec_t& a : angles) EXPECT_TRUE(vec_near(cartes_2_ypr(ypr_2_cartes(a.data()).data()), a, 1e-3f));
  // Straight up and straight down leave the yaw undetermined, and the expected choice is 0; a zero
  // vector gives three zeros.
  EXPECT_TRUE(vec_near(cartes_2_ypr(vec_t(0, 5, 0).data()), {90, 0, 0}));
  EXPECT_TRUE(vec_near(cartes_2_ypr(vec_t(0, -5, 0).data()), {-90, 0, 0}));
  EXPECT_TRUE(vec_near(cartes_2_ypr(vec_t(0, 0, 0).data()), {0, 0, 0}));
  // Roll does not change where forward points.
  const vec_t rolled(20, 30, 77), flat(20, 30, 0);
  EXPECT_TRUE(vec_near(ypr_2_cartes(rolled.data()), ypr_2_cartes(flat.data())));
}

TEST(direction, angle_between_vectors) {
  struct {
    vec_t a, b;
    float want;
  } cases[] = {{{1, 0, 0}, {0, 0, -5}, 1.5707964f},
               {{1, 0, 0}, {3, 0, 0}, 0},
               {{1, 0, 0}, {-2, 0, 0}, 3.1415927f},
               {{0, 0, -1}, {1, 0, -1}, 0.7853982f},
               {{0, 0, 0}, {1, 0, 0}, 0}};
  // The results are in radians, unlike the degrees used for turns. Parallel vectors must not give
  // NaN when rounding pushes the cosine past 1, and a zero vector counts as angle 0.
  for (auto& c : cases) EXPECT_NEAR(vec3_angle(c.a.data(), c.b.data()), c.want, 1e-6f);
}

}  // namespace
