// Comparisons of vectors and matrices with a tolerance.
#pragma once

#include <gtest/gtest.h>

#include <cmath>

#include "vx/math.h"

// Writing the test as a negated <= makes a NaN difference fail, so two equal infinities fail as
// well. With eps 0 the values must be equal, though 0 and -0 still pass.
inline ::testing::AssertionResult near_n(const float* a, const float* b, int n, float eps) {
  for (int i = 0; i < n; ++i)
    if (!(std::fabs(a[i] - b[i]) <= eps)) {
      auto r = ::testing::AssertionFailure() << "element " << i << ": " << a[i] << " vs " << b[i] << "\n";
      for (int k = 0; k < n; ++k) r << a[k] << (k + 1 < n ? " " : " | ");
      for (int k = 0; k < n; ++k) r << b[k] << " ";
      return r;
    }
  return ::testing::AssertionSuccess();
}

inline ::testing::AssertionResult vec_near(const orvex::vec_t& a, const orvex::vec_t& b, float eps = 1e-5f) {
  return near_n(a.data(), b.data(), 3, eps);
}

inline ::testing::AssertionResult mat_near(const float* a, const float* b, float eps = 1e-5f) {
  return near_n(a, b, 16, eps);
}

inline orvex::vec_t point_through(const float* m, orvex::vec_t p) {
  orvex::vec_t out;
  _mult_point_matrix(out.data(), p.data(), m);
  return out;
}

// The matrix is static so that the returned pointer stays valid after the call; it relies on a
// default-built mat_sq_t being the identity.
inline const float* identity16() {
  static const orvex::mat_sq_t id;
  return id;
}
