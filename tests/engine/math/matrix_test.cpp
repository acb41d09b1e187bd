/*
 * Checks the matrix builders, products, inverse, mirror and the point, vector and normal
 * transforms. A matrix is sixteen floats in row order that acts on column points, so the
 * translation sits in elements 3, 7 and 11. A product applies its first operand first:
 * mult_matrix_matrix(out, a, b) gives b * a in column terms. Some tests compare with hand-worked
 * points within a tolerance, while the two rounding tests compare bits with a formula written out
 * beside them.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <iterator>

#include "math_expect.h"

namespace {

using orvex::mat_sq_t;
using orvex::vec_t;

TEST(matrix, translation_lives_in_elements_3_7_11) {
  mat_sq_t m;
  const float t[3] = {10, 20, 30};
  matrix_set_translate(m, t);
  const float want[16] = {1, 0, 0, 10, 0, 1, 0, 20, 0, 0, 1, 30, 0, 0, 0, 1};
  EXPECT_TRUE(mat_near(m, want, 0));
  EXPECT_TRUE(vec_near(point_through(m, {1, 2, 3}), {11, 22, 33}, 0));
  EXPECT_TRUE(vec_near(mult_zero_matrix(m), {10, 20, 30}, 0));
}

TEST(matrix, rows_are_the_planes_of_the_output_coordinates) {
  // Translate to the camera, scale, translate by a half: rows 0 and 2 are the
  // texture-coordinate planes s and t of a ground texture centred on the camera.
  const float cx = 1000, cy = 50, cz = -2000, k = 1.0f / 3072.0f;
  mat_sq_t m;
  // The zero scale in y drops the height, so the second coordinate comes out as 0 whatever the
  // point's y is.
  const float t0[3] = {-cx, -cy, -cz}, s[3] = {k, 0, k}, t1[3] = {0.5f, 0, 0.5f};
  matrix_set_translate(m, t0);
  matrix_scale_right(m, s);
  matrix_translate_right(m, t1);
  const float row0[4] = {k, 0, 0, 0.5f - cx * k}, row2[4] = {0, 0, k, 0.5f - cz * k};
  EXPECT_TRUE(near_n(m.m, row0, 4, 1e-6f));
  EXPECT_TRUE(near_n(m.m + 8, row2, 4, 1e-6f));
  EXPECT_TRUE(vec_near(point_through(m, {1000, 0, -2000}), {0.5f, 0, 0.5f}));
  // In x, 2536 - 1000 = 1536, and 1536 / 3072 + 0.5 = 1, so the texture's edge lies 1536 units
  // from the camera.
  EXPECT_TRUE(vec_near(point_through(m, {2536, 0, -2000}), {1.0f, 0, 0.5f}));
}

TEST(matrix, products_apply_the_first_operand_first) {
  mat_sq_t t, r, tr, rt;
  const float move[3] = {100, 0, 0}, yaw90[3] = {0, 90, 0};
  matrix_set_translate(t, move);
  matrix_set_rotate(r, yaw90);
  mult_matrix_matrix(tr, t, r);  // translate, then turn about the origin
  mult_matrix_matrix(rt, r, t);  // turn, then translate
  // The origin first moves to (100, 0, 0); a yaw of 90 takes -z to -x and so +x to -z, which gives
  // (0, 0, -100).
  EXPECT_TRUE(vec_near(point_through(tr, {0, 0, 0}), {0, 0, -100}, 1e-4f));
  EXPECT_TRUE(vec_near(point_through(rt, {0, 0, 0}), {100, 0, 0}, 1e-4f));
  EXPECT_TRUE(vec_near(point_through(rt, {0, 0, -1}), {99, 0, 0}, 1e-4f));

  // Every variant computes the same product; the plain and _lo ones alias safely.
  mat_sq_t no, lo = t, plain = r;
  mult_matrix_matrix_no(no, t, r);
  // The output is the first operand here and the second one on the next line, so a product that
  // stored elements before it had read its inputs would give another result.
  mult_matrix_matrix_lo(lo, lo, r);
  mult_matrix_matrix(plain, t, plain);
  EXPECT_TRUE(mat_near(no, tr, 0));
  EXPECT_TRUE(mat_near(lo, tr, 0));
  EXPECT_TRUE(mat_near(plain, tr, 0));
}

// Traces print products with %g and golden files hold them: every element
// must round exactly as the sum of its four products taken in order,
// signed zeros, infinities and NaNs included.
TEST(matrix, products_round_as_the_element_formula) {
  const float odd[] = {-0.0f, 0.0f, 1.0f, -1.0f, 1e-40f, 3.4e38f, INFINITY, -INFINITY, NAN, 0.1f, -7.25f};
  // The seed is fixed and the unsigned arithmetic wraps modulo 2^32, so a failure comes back with
  // the same matrices in the next run.
  uint32_t seed = 12345;
  auto next = [&seed]() {
    seed = seed * 1664525u + 1013904223u;
    return seed;
  };
  for (int round = 0; round < 400; ++round) {
    float a[16], b[16], got[16];
    for (int k = 0; k < 16; ++k) {
      const uint32_t r = next();
      // r >> 4 is below 2^28, so the cast to int32_t keeps the value and an ordinary element lies
      // between 0 and about 268.
      a[k] = r % 4 == 0 ? odd[(r >> 8) % std::size(odd)] : static_cast<float>(static_cast<int32_t>(r >> 4)) * 1e-6f;
      const uint32_t q = next();
      b[k] = q % 4 == 0 ? odd[(q >> 8) % std::size(odd)] : static_cast<float>(static_cast<int32_t>(q >> 4)) * 1e-6f;
    }
    mult_matrix_matrix_no(got, a, b);
    for (int i = 0; i < 4; ++i)
      for (int j = 0; j < 4; ++j) {
        // Element (i, j) is row i of b times column j of a, added from left to right. Float
        // addition is not associative, so another grouping of the four products may change the
        // last bit.
        const float want = b[i * 4 + 0] * a[j] + b[i * 4 + 1] * a[4 + j] + b[i * 4 + 2] * a[8 + j] + b[i * 4 + 3] * a[12 + j];
        uint32_t w, g;
        // The bits are compared because == takes -0 and 0 as equal. A NaN is checked only for
        // being one, since its sign and payload may differ between two ways of computing it.
        std::memcpy(&w, &want, 4);
        std::memcpy(&g, &got[i * 4 + j], 4);
        if (std::isnan(want)) {
          EXPECT_TRUE(std::isnan(got[i * 4 + j])) << round << " " << i << "," << j;
        } else {
          EXPECT_EQ(w, g) << round << " " << i << "," << j;
        }
      }
  }
}

// The fast point and normal transforms round as their one-row formulas,
// in place as well as into another array.
TEST(matrix, fast_transforms_round_as_the_row_formula) {
  uint32_t seed = 777;
  auto next = [&seed]() {
    seed = seed * 1664525u + 1013904223u;
    return static_cast<float>(static_cast<int32_t>(seed >> 3)) * 1e-5f;
  };
  for (int round = 0; round < 50; ++round) {
    // Seven points are not a multiple of two or four, so a transform that works in blocks has to
    // handle a remainder too.
    float m[16], in[4 * 7], out[3 * 7], same[4 * 7];
    for (float& v : m) v = next();
    for (float& v : in) v = next();
    // Two rounds in three put a negative zero into one element, and the place moves with the
    // round: round 17 sets m[1].
    m[round % 16] = round % 3 ? -0.0f : m[round % 16];
    for (bool normal : {false, true}) {
      std::memcpy(same, in, sizeof in);
      if (normal) {
        // The last three arguments are the count, the output stride and the input stride, both in
        // bytes. The first call packs 16-byte inputs to 12 bytes each; the second keeps 16 on both
        // sides to work in place.
        _mult_normal_matrix_fast(out, in, m, 7, 12, 16);
        _mult_normal_matrix_fast(same, same, m, 7, 16, 16);
      } else {
        _mult_point_matrix_fast(out, in, m, 7, 12, 16);
        _mult_point_matrix_fast(same, same, m, 7, 16, 16);
      }
      for (int i = 0; i < 7; ++i)
        for (int k = 0; k < 3; ++k) {
          const float* s = in + 4 * i;
          // The normal formula leaves the translation out instead of adding 0, because -0.0f +
          // 0.0f is 0.0f and the byte comparison would show it.
          const float want = normal ? m[4 * k] * s[0] + m[4 * k + 1] * s[1] + m[4 * k + 2] * s[2]
                                    : m[4 * k] * s[0] + m[4 * k + 1] * s[1] + m[4 * k + 2] * s[2] + m[4 * k + 3];
          EXPECT_EQ(std::memcmp(&want, &out[3 * i + k], 4), 0) << round << " " << i << " " << k;
          EXPECT_EQ(std::memcmp(&want, &same[4 * i + k], 4), 0) << round << " " << i << " " << k << " in place";
        }
      for (int i = 0; i < 7; ++i) EXPECT_EQ(same[4 * i + 3], in[4 * i + 3]) << "the fourth word stays";
    }
  }
}

TEST(matrix, left_operations_act_first_and_right_ones_last) {
  // The base both turns and moves, so applying an operation on the wrong side gives a different
  // matrix.
  const float base_ypr[3] = {10, 20, 30}, base_t[3] = {1, 2, 3};
  mat_sq_t base;
  matrix_set_rotate(base, base_ypr);
  matrix_translate_right(base, base_t);
  const float v[3] = {5, -7, 11}, s[3] = {2, 3, -1}, ypr[3] = {-12, 75, 5};
  struct {
    const char* name;
    void (*op)(float*, const float*);
    void (*make)(float*, const float*);
    bool left;
  } cases[] = {
      {"translate_left", matrix_translate_left, matrix_set_translate, true},
      {"translate_right", matrix_translate_right, matrix_set_translate, false},
      {"scale_left", matrix_scale_left, matrix_set_scale, true},
      {"scale_right", matrix_scale_right, matrix_set_scale, false},
      {"rotate_left", matrix_rotate_left, matrix_set_rotate, true},
      {"rotate_right", matrix_rotate_right, matrix_set_rotate, false},
  };
  for (auto& c : cases) {
    // The function that builds the lone matrix also tells which argument fits: v for a
    // translation, s for a scale, ypr for a rotation.
    const float* arg = c.make == matrix_set_translate ? v : c.make == matrix_set_scale ? s : ypr;
    mat_sq_t got = base, x, want;
    c.op(got, arg);
    c.make(x, arg);
    if (c.left)
      mult_matrix_matrix(want, x, base);
    else
      mult_matrix_matrix(want, base, x);
    EXPECT_TRUE(mat_near(got, want, 1e-4f)) << c.name;
  }
}

TEST(matrix, inverse_undoes_rigid_and_scaled_transforms) {
  const float ypr[3] = {33, -140, 12}, t[3] = {5000, -20, 12345}, s[3] = {2, 0.5f, 3};
  mat_sq_t m, inv, prod;
  matrix_set_rotate(m, ypr);
  // The scale is applied on the left and so acts before the rotation; the whole transform is
  // scale, turn, move.
  matrix_scale_left(m, s);
  matrix_translate_right(m, t);
  ASSERT_TRUE(matrix_get_inverse(inv, m));
  mult_matrix_matrix(prod, m, inv);
  EXPECT_TRUE(mat_near(prod, identity16(), 1e-3f));  // a float ulp at 12345 is 1e-3
  // In place.
  ASSERT_TRUE(matrix_get_inverse(m, m));
  EXPECT_TRUE(mat_near(m, inv, 0));

  // A rigid transform's inverse is the transposed rotation with the turned-back translation.
  mat_sq_t rigid, rinv;
  matrix_set_rotate(rigid, ypr);
  matrix_translate_right(rigid, t);
  ASSERT_TRUE(matrix_get_inverse(rinv, rigid));
  // Only the 3x3 part is compared with the transpose; the translation is checked below by sending
  // the point t back to the origin.
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) EXPECT_NEAR(rinv.at(i, j), rigid.at(j, i), 1e-6f);
  EXPECT_TRUE(vec_near(point_through(rinv, {5000, -20, 12345}), {0, 0, 0}, 1e-3f));
}

TEST(matrix, singular_inverse_fails_with_identity) {
  const float flat[3] = {1, 0, 1};
  mat_sq_t m, inv;
  matrix_set_scale(m, flat);
  // The marker shows that the identity found afterwards was written by the failing call and was
  // not just left from construction.
  inv.m[0] = 42;
  EXPECT_FALSE(matrix_get_inverse(inv, m));
  EXPECT_TRUE(mat_near(inv, identity16(), 0));
}

TEST(matrix, mirror_reflects_in_its_plane) {
  const float plane[4] = {2, 0, 0, -20};  // x = 10, normal not unit
  mat_sq_t m, twice;
  matrix_set_mirror(m, plane);
  // For x = 12 the plane gives 2 * 12 - 20 = 4. Divided by the squared normal length 4 and
  // doubled, that is 2 normals of length 2 to go back: 12 - 4 = 8.
  EXPECT_TRUE(vec_near(point_through(m, {12, 3, 4}), {8, 3, 4}));
  EXPECT_TRUE(vec_near(point_through(m, {10, -5, 1}), {10, -5, 1}));
  mult_matrix_matrix(twice, m, m);
  EXPECT_TRUE(mat_near(twice, identity16()));
  // A zero normal defines no plane, so the expected result is the identity, written over the
  // mirror that m still holds.
  const float zero[4] = {0, 0, 0, 5};
  matrix_set_mirror(m, zero);
  EXPECT_TRUE(mat_near(m, identity16(), 0));
}

TEST(transform, points_vectors_and_normals_differ_in_translation) {
  const float ypr[3] = {0, 90, 0}, t[3] = {100, 200, 300};
  mat_sq_t m;
  matrix_set_rotate(m, ypr);
  matrix_translate_right(m, t);
  const float in[3] = {0, 0, -1};
  float p[3], n[3];
  _mult_point_matrix_fast(p, in, m);
  _mult_normal_matrix_fast(n, in, m);
  // The yaw takes (0, 0, -1) to (-1, 0, 0); the point then gains the translation, -1 + 100 = 99,
  // and the normal does not.
  EXPECT_TRUE(vec_near(vec_t(p), {99, 200, 300}, 1e-4f));
  EXPECT_TRUE(vec_near(vec_t(n), {-1, 0, 0}, 1e-6f));
  // Vectors carry their own w: 0 is a direction, 1 a point.
  const float v[8] = {0, 0, -1, 0, 0, 0, -1, 1};
  float out[8];
  _mult_vector_matrix(out, v, m, 2);
  const float want[8] = {-1, 0, 0, 0, 99, 200, 300, 1};
  EXPECT_TRUE(near_n(out, want, 8, 1e-4f));
  _mult_vector_matrix_fast(out, v, m, 2);
  EXPECT_TRUE(near_n(out, want, 8, 1e-4f));
}

TEST(transform, projective_matrices_divide_unless_fast) {
  mat_sq_t m;
  // Starting from the identity, these two writes make the bottom row 0 0 -1 0.
  m.at(3, 2) = -1;  // w = -z, as a perspective projection gives
  m.at(3, 3) = 0;
  const float in[3] = {2, 4, -2};
  float out[3];
  // For z = -2 the function returns w = 2 and halves the point to (1, 2, -1); the fast form below
  // ignores the bottom row.
  EXPECT_FLOAT_EQ(_mult_point_matrix(out, in, m), 2.0f);
  EXPECT_TRUE(vec_near(vec_t(out), {1, 2, -1}));
  _mult_point_matrix_fast(out, in, m);
  EXPECT_TRUE(vec_near(vec_t(out), {2, 4, -2}));
  const float at_eye[3] = {1, 1, 0};  // w = 0: left undivided
  EXPECT_FLOAT_EQ(_mult_point_matrix(out, at_eye, m), 0.0f);
  EXPECT_TRUE(vec_near(vec_t(out), {1, 1, 0}));
}

TEST(transform, strides_select_the_elements_and_work_in_place) {
  const float t[3] = {1, 2, 3};
  mat_sq_t m;
  matrix_set_translate(m, t);
  // Points inside 20-byte vertices, written to a packed array and in place.
  float verts[10] = {0, 0, 0, 7, 7, 10, 10, 10, 7, 7};
  float packed[6];
  _mult_point_matrix_fast(packed, verts, m, 2, 12, 20);
  const float want[6] = {1, 2, 3, 11, 12, 13};
  EXPECT_TRUE(near_n(packed, want, 6, 0));
  // Both strides are 20 bytes, five floats, so the two sevens after each point have to survive the
  // write in place.
  _mult_point_matrix(verts, verts, m, 2, 20, 20);
  const float want_in_place[10] = {1, 2, 3, 7, 7, 11, 12, 13, 7, 7};
  EXPECT_TRUE(near_n(verts, want_in_place, 10, 0));
}

}  // namespace
