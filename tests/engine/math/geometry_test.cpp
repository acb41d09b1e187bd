#include <gtest/gtest.h>

#include <complex>
#include <numbers>
#include <vector>

#include "math_expect.h"

namespace {

using orvex::mat_sq_t;
using orvex::quat_t;
using orvex::vec_t;

TEST(axial, keeps_its_inverse_through_every_operation) {
  axial_t a;
  a.identity();
  const float t[3] = {100, -50, 25}, ypr[3] = {10, -120, 35}, s[3] = {2, 4, 0.5f};
  a.translate(t);
  a.rotate(ypr);
  a.scale(s);
  axial_t b;
  const float bx[3] = {0, 0, 1}, by[3] = {1, 0, 0}, bz[3] = {0, 1, 0};
  ASSERT_TRUE(b.set(bx, by, bz));
  a.mult(b);
  a.mult(a);  // its own pair as the operand
  mat_sq_t prod;
  mult_matrix_matrix(prod, a.matrix, a.inverse);
  EXPECT_TRUE(mat_near(prod, identity16(), 1e-4f));
}

TEST(axial, translate_then_rotate_turns_about_the_new_origin) {
  axial_t a;
  a.identity();
  const float pos[3] = {1000, 0, 0}, yaw[3] = {0, 90, 0};
  a.translate(pos);
  a.rotate(yaw);
  // A model point ahead of the origin ends up to the left of the position.
  EXPECT_TRUE(vec_near(point_through(a.matrix, {0, 0, -10}), {990, 0, 0}, 1e-4f));
  EXPECT_TRUE(vec_near(point_through(a.inverse, {990, 0, 0}), {0, 0, -10}, 1e-4f));
}

TEST(axial, frame_axes_are_the_columns_and_degenerate_ones_fail) {
  const float x[3] = {0, 0, -1}, y[3] = {1, 0, 0}, z[3] = {0, -1, 0};
  axial_t a;
  ASSERT_TRUE(a.set(x, y, z));
  EXPECT_TRUE(vec_near(point_through(a.matrix, {1, 0, 0}), vec_t(x)));
  EXPECT_TRUE(vec_near(point_through(a.matrix, {0, 0, 1}), vec_t(z)));
  EXPECT_TRUE(vec_near(point_through(a.inverse, vec_t(y)), {0, 1, 0}));
  EXPECT_FALSE(a.set(x, x, z));
  EXPECT_TRUE(mat_near(a.matrix, identity16(), 0));
  // A zero scale leaves zeros, not infinities, in the inverse.
  axial_t s;
  s.identity();
  const float flat[3] = {1, 0, 1};
  s.scale(flat);
  for (float f : s.inverse.m) EXPECT_TRUE(std::isfinite(f));
}

TEST(placement, matrix_and_inverse_pair_up_mirrored_or_not) {
  placement_t p;
  p.position = {100, 200, -300};
  p.rotation.set_ypr(-12, 45, 3);
  mat_sq_t m, inv, prod;
  placement_matrix(m, p);
  placement_inverse_matrix(inv, p);
  EXPECT_TRUE(vec_near(mult_zero_matrix(m), p.position));
  EXPECT_TRUE(vec_near(point_through(m, {0, 0, -1}), p.position + p.rotation.get_cartes(), 1e-4f));
  mult_matrix_matrix(prod, m, inv);
  EXPECT_TRUE(mat_near(prod, identity16(), 1e-4f));
  // A mirrored camera: scale the matrix on the left and its inverse on the right.
  const float mirror[3] = {-1, 1, 1};
  matrix_scale_left(m, mirror);
  matrix_scale_right(inv, mirror);
  mult_matrix_matrix(prod, m, inv);
  EXPECT_TRUE(mat_near(prod, identity16(), 1e-4f));
  // The scale word scales; zero counts as one.
  p.scale = 2;
  placement_matrix(m, p);
  placement_inverse_matrix(inv, p);
  mult_matrix_matrix(prod, m, inv);
  EXPECT_TRUE(mat_near(prod, identity16(), 1e-4f));
  p.scale = 0;
  placement_matrix(m, p);
  EXPECT_NEAR(vec_t(m.at(0, 0), m.at(1, 0), m.at(2, 0)).length(), 1.0f, 1e-6f);
}

TEST(plane, three_points_give_the_counter_clockwise_normal) {
  const float a[3] = {0, 5, 0}, b[3] = {0, 5, 1}, c[3] = {1, 5, 0};
  float plane[4];
  ASSERT_TRUE(points_compute_equation(a, b, c, plane, 0));
  const float want[4] = {0, 1, 0, -5};
  EXPECT_TRUE(near_n(plane, want, 4, 1e-6f));
  ASSERT_TRUE(points_compute_equation(a, c, b, plane, 0));  // reversed order, flipped normal
  const float flipped[4] = {0, -1, 0, 5};
  EXPECT_TRUE(near_n(plane, flipped, 4, 1e-6f));
  // Degenerate: collinear points, or a normal no longer than asked for.
  const float d[3] = {0, 5, 2};
  EXPECT_FALSE(points_compute_equation(a, b, d, plane, 0));
  const float none[4] = {0, 0, 0, 0};
  EXPECT_TRUE(near_n(plane, none, 4, 0));
  EXPECT_FALSE(points_compute_equation(a, b, c, plane, 2.0f));
}

TEST(plane, sides_with_tolerance_and_the_nearest_point) {
  const float point[3] = {0, 0, -100}, normal[3] = {0, 0, -2};
  float plane[4];
  ASSERT_TRUE(construct_equation(plane, point, normal));  // the normal is made unit
  struct {
    vec_t p;
    float tol;
    bool right, left, on;
  } cases[] = {
      {{5, 5, -101.5f}, 1, true, false, false}, {{5, 5, -100.5f}, 1, false, false, true},
      {{5, 5, -99.5f}, 1, false, false, true},  {{5, 5, -98}, 1, false, true, false},
      {{5, 5, -100.5f}, 0, true, false, false}, {{0, 0, -100}, 0, false, false, true},
  };
  for (auto& c : cases) {
    EXPECT_EQ(point_right(c.p.data(), plane, c.tol), c.right) << c.p.z;
    EXPECT_EQ(point_left(c.p.data(), plane, c.tol), c.left) << c.p.z;
    EXPECT_EQ(point_on_plane(c.p.data(), plane, c.tol), c.on) << c.p.z;
  }
  const float zero[3] = {0, 0, 0};
  EXPECT_FALSE(construct_equation(plane, point, zero));

  const float tilted[4] = {0, 2, 0, -10};  // y = 5 with a normal of length 2
  EXPECT_TRUE(vec_near(get_plane_normal_point(tilted, vec_t(3, 9, 4).data()), {3, 5, 4}));
  const float a[3] = {1, 100, 2}, b[3] = {4, -7, 6};
  EXPECT_FLOAT_EQ(xz_distance_squared(a, b), 25);
}

TEST(curve, passes_its_ends_along_their_tangents) {
  const vec_t p0(0, 0, 0), v0(0, 0, -100), p1(300, 0, -300), v1(100, 0, 0);
  vec_t p, t;
  smooth_curve(p0.data(), v0.data(), p1.data(), v1.data(), 0, p.data(), t.data());
  EXPECT_TRUE(vec_near(p, p0));
  EXPECT_TRUE(vec_near(t, {0, 0, -1}));
  smooth_curve(p0.data(), v0.data(), p1.data(), v1.data(), 1, p.data(), t.data());
  EXPECT_TRUE(vec_near(p, p1, 1e-3f));
  EXPECT_TRUE(vec_near(t, {1, 0, 0}));
  for (float u : {0.1f, 0.37f, 0.5f, 0.9f}) {
    smooth_curve(p0.data(), v0.data(), p1.data(), v1.data(), u, nullptr, t.data());
    EXPECT_NEAR(t.length(), 1.0f, 1e-6f);
  }
  // Straight and evenly spaced control points: a uniform line.
  const vec_t q1(300, 0, 0), w(100, 0, 0);
  smooth_curve(p0.data(), w.data(), q1.data(), w.data(), 0.5f, p.data(), nullptr);
  EXPECT_TRUE(vec_near(p, {150, 0, 0}, 1e-4f));
}

TEST(curve, vanishing_derivatives_fall_back_to_the_chord) {
  const vec_t p0(0, 0, 0), p1(0, 50, 0), none(0, 0, 0);
  vec_t t;
  smooth_curve(p0.data(), none.data(), p1.data(), none.data(), 0, nullptr, t.data());
  EXPECT_TRUE(vec_near(t, {0, 1, 0}));
  smooth_curve(p0.data(), none.data(), p0.data(), none.data(), 0.5f, nullptr, t.data());
  EXPECT_TRUE(vec_near(t, {0, 0, -1}));
  EXPECT_FLOAT_EQ(lerp_smooth(0, 100, 0.5f), 50);
  EXPECT_FLOAT_EQ(lerp_smooth(0, 100, -1), 0);
  EXPECT_FLOAT_EQ(lerp_smooth(0, 100, 2), 100);
  EXPECT_NEAR(lerp_smooth(0, 100, 0.25f), 15.625f, 1e-4f);
}

// The plain sum the transform must equal.
std::vector<std::complex<double>> direct_dft(const std::vector<std::complex<float>>& f, int h, int w, int sign) {
  std::vector<std::complex<double>> out(f.size());
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      std::complex<double> s = 0;
      for (int r = 0; r < h; ++r)
        for (int c = 0; c < w; ++c) {
          double ang = sign * 2 * std::numbers::pi * (double(r) * y / h + double(c) * x / w);
          s += std::complex<double>(f[r * w + c]) * std::polar(1.0, ang);
        }
      out[y * w + x] = s;
    }
  return out;
}

TEST(fft, matches_the_direct_sum_both_ways) {
  const int lh = 2, lw = 3, h = 1 << lh, w = 1 << lw;
  std::vector<std::complex<float>> f(h * w);
  for (int i = 0; i < h * w; ++i) f[i] = {std::sin(i * 1.7f) * 3, std::cos(i * 0.3f + 1)};
  for (int method : {1, 0}) {
    auto got = f;
    fft2d(got.data(), lh, lw, method);
    auto want = direct_dft(f, h, w, method == 1 ? 1 : -1);
    for (int i = 0; i < h * w; ++i) {
      EXPECT_NEAR(got[i].real(), want[i].real(), 1e-4) << method << " " << i;
      EXPECT_NEAR(got[i].imag(), want[i].imag(), 1e-4) << method << " " << i;
    }
  }
  // Unscaled: forward then inverse multiplies by the cell count.
  auto round = f;
  fft2d(round.data(), lh, lw, 0);
  fft2d(round.data(), lh, lw, 1);
  for (int i = 0; i < h * w; ++i) EXPECT_NEAR(std::abs(round[i] - f[i] * float(h * w)), 0, 1e-4);
}

// The transform as two passes of plain 1D sums, in double: cheap enough
// for grids of thousands of cells.
std::vector<std::complex<double>> separable_dft(const std::complex<float>* f, int h, int w, int sign) {
  std::vector<std::complex<double>> rows(size_t(h) * w), out(size_t(h) * w);
  for (int r = 0; r < h; ++r)
    for (int x = 0; x < w; ++x) {
      std::complex<double> s = 0;
      for (int c = 0; c < w; ++c)
        s += std::complex<double>(f[r * w + c]) * std::polar(1.0, sign * 2 * std::numbers::pi * c * x / w);
      rows[r * w + x] = s;
    }
  for (int x = 0; x < w; ++x)
    for (int y = 0; y < h; ++y) {
      std::complex<double> s = 0;
      for (int r = 0; r < h; ++r) s += rows[r * w + x] * std::polar(1.0, sign * 2 * std::numbers::pi * r * y / h);
      out[y * w + x] = s;
    }
  return out;
}

// Shapes from one cell to grids past the size whose plan is measured, on
// data aligned and not (one complex in), both ways, twice each: the kept
// plan gives what the first call gave.
TEST(fft, every_shape_and_alignment_matches_the_sums) {
  const struct { int lh, lw; } shapes[] = {{0, 0}, {0, 3}, {4, 0}, {1, 1}, {6, 6}, {3, 7}, {7, 6}, {5, 8}};
  for (const auto& s : shapes)
    for (int offset : {0, 1})
      for (int method : {1, 0}) {
        const int h = 1 << s.lh, w = 1 << s.lw, n = h * w;
        std::vector<std::complex<float>> buf(n + 1);
        std::complex<float>* f = buf.data() + offset;
        for (int i = 0; i < n; ++i) f[i] = {std::sin(i * 0.37f + s.lw), std::cos(i * 1.3f) * 2};
        const auto want = separable_dft(f, h, w, method == 1 ? 1 : -1);
        const std::vector<std::complex<float>> start(f, f + n);
        for (int pass = 0; pass < 2; ++pass) {
          std::copy(start.begin(), start.end(), f);
          fft2d(f, s.lh, s.lw, method);
          double worst = 0;
          for (int i = 0; i < n; ++i) worst = std::max(worst, std::abs(std::complex<double>(f[i]) - want[i]));
          // Float rounding grows with the grid and its values.
          EXPECT_LT(worst, 1e-5 * n) << h << "x" << w << " offset " << offset << " method " << method;
        }
      }
}

TEST(fft, inverse_of_a_checkerboarded_centred_spectrum) {
  // A centred spectrum keeps wave number k at index k + n/2. Signed by the
  // checkerboard before and after, its inverse is the spatial field, moved by
  // half the (periodic) patch: here one wave of kx = 1.
  const int n = 4;
  std::vector<std::complex<float>> f(n * n);
  const int r = 0 + n / 2, c = 1 + n / 2;
  f[r * n + c] = (r + c) % 2 ? -1.0f : 1.0f;
  fft2d(f.data(), 2, 2, 1);
  for (int y = 0; y < n; ++y)
    for (int x = 0; x < n; ++x) {
      float s = (x + y) % 2 ? -1.0f : 1.0f;
      std::complex<float> want = std::polar(1.0f, float(2 * std::numbers::pi * (x + n / 2) / n));
      EXPECT_NEAR(std::abs(f[y * n + x] * s - want), 0, 1e-5) << y << " " << x;
    }
}

TEST(fft, bad_sizes_leave_the_data_alone) {
  std::complex<float> v[2] = {{1, 2}, {3, 4}};
  fft2d(v, -1, 1, 1);
  fft2d(v, 0, 16, 1);
  fft2d(nullptr, 1, 1, 1);
  EXPECT_EQ(v[0], std::complex<float>(1, 2));
  EXPECT_EQ(v[1], std::complex<float>(3, 4));
  fft2d(v, 0, 0, 1);  // one cell: itself
  EXPECT_EQ(v[0], std::complex<float>(1, 2));
}

}  // namespace
