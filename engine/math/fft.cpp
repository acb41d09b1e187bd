// Radix-2 FFT over the rows, then the columns, of a complex grid, in place.
#include <cmath>
#include <numbers>
#include <utility>

#include "vx/math.h"

namespace {

using cf = std::complex<float>;

// n values at data[0], data[stride], ...; sign +1 for e^+, -1 for e^-.
void fft1d(cf* data, int log2n, ptrdiff_t stride, int sign) {
  const int n = 1 << log2n;
  for (int i = 1, j = 0; i < n; ++i) {
    int bit = n >> 1;
    for (; j & bit; bit >>= 1) j ^= bit;
    j |= bit;
    if (i < j) std::swap(data[i * stride], data[j * stride]);
  }
  for (int len = 2; len <= n; len <<= 1) {
    // Twiddles from a double recurrence: float drift would grow with n.
    double ang = sign * 2.0 * std::numbers::pi / len;
    std::complex<double> wl(std::cos(ang), std::sin(ang));
    for (int i = 0; i < n; i += len) {
      std::complex<double> w(1.0, 0.0);
      for (int k = 0; k < len / 2; ++k) {
        cf& a = data[(i + k) * stride];
        cf& b = data[(i + k + len / 2) * stride];
        cf t = b * cf(static_cast<float>(w.real()), static_cast<float>(w.imag()));
        b = a - t;
        a = a + t;
        w *= wl;
      }
    }
  }
}

}  // namespace

void fft2d(std::complex<float>* data, int log2_h, int log2_w, int method) {
  if (!data || log2_h < 0 || log2_w < 0 || log2_h > 15 || log2_w > 15) return;
  const int sign = method == 1 ? 1 : -1;
  const int h = 1 << log2_h, w = 1 << log2_w;
  for (int r = 0; r < h; ++r) fft1d(data + static_cast<ptrdiff_t>(r) * w, log2_w, 1, sign);
  for (int c = 0; c < w; ++c) fft1d(data + c, log2_h, w, sign);
}
