// 2D FFT of a complex grid, in place, through FFTW (single precision). One
// plan per size, direction and alignment, made on first use and kept: a
// frame that transforms a size already seen only executes.
#include <fftw3.h>

#include <cmath>
#include <mutex>
#include <numbers>
#include <utility>

#include "vx/math.h"

namespace {

using cf = std::complex<float>;

constexpr int max_log2 = 15;

struct plan_cache_t {
  std::mutex lock;  // the planner is not reentrant
  // [log2_h][log2_w][inverse][misaligned]; null until asked for, and when FFTW refused.
  fftwf_plan plans[max_log2 + 1][max_log2 + 1][2][2] = {};
  bool refused[max_log2 + 1][max_log2 + 1][2][2] = {};
};

plan_cache_t& cache() {
  static plan_cache_t c;
  return c;
}

// Up to this many cells an estimated plan runs about as fast as a measured
// one; it costs no measuring at start-up and is the same plan every run, so
// frames repeat to the bit. Larger grids are measured once (a plan by rule of
// thumb runs up to ten times slower there).
constexpr size_t estimated_cells = 64 * 64;

fftwf_plan make_plan(fftwf_complex* grid, int log2_h, int log2_w, bool inverse, bool misaligned) {
  const int h = 1 << log2_h, w = 1 << log2_w;
  const int sign = inverse ? FFTW_BACKWARD : FFTW_FORWARD;
  const unsigned align = misaligned ? FFTW_UNALIGNED : 0u;
  const size_t cells = size_t(h) * size_t(w);
  // Estimating leaves the array untouched.
  if (cells <= estimated_cells) return fftwf_plan_dft_2d(h, w, grid, grid, sign, FFTW_ESTIMATE | align);
  // Measuring writes the array it plans on: a scratch grid of the same
  // alignment class stands in for the caller's.
  auto* scratch = static_cast<fftwf_complex*>(fftwf_malloc(cells * sizeof(fftwf_complex)));
  if (!scratch) return nullptr;
  fftwf_plan p = fftwf_plan_dft_2d(h, w, scratch, scratch, sign, FFTW_MEASURE | align);
  fftwf_free(scratch);
  return p;
}

fftwf_plan plan_for(cf* data, int log2_h, int log2_w, bool inverse) {
  // A plan made on aligned memory may use aligned SIMD loads: data with
  // another alignment gets a plan of its own.
  const bool misaligned = fftwf_alignment_of(reinterpret_cast<float*>(data)) != 0;
  plan_cache_t& c = cache();
  std::lock_guard<std::mutex> hold(c.lock);
  fftwf_plan& p = c.plans[log2_h][log2_w][inverse][misaligned];
  bool& refused = c.refused[log2_h][log2_w][inverse][misaligned];
  if (!p && !refused) {
    p = make_plan(reinterpret_cast<fftwf_complex*>(data), log2_h, log2_w, inverse, misaligned);
    refused = !p;
  }
  return p;
}

// The plain radix-2 transform, for a size FFTW would not plan: n values at
// data[0], data[stride], ...; sign +1 for e^+, -1 for e^-.
void fft1d_in_place(cf* data, int log2n, ptrdiff_t stride, int sign) {
  const int n = 1 << log2n;
  for (int i = 1, j = 0; i < n; ++i) {
    int bit = n >> 1;
    for (; j & bit; bit >>= 1) j ^= bit;
    j |= bit;
    if (i < j) std::swap(data[i * stride], data[j * stride]);
  }
  for (int half = 1; half < n; half <<= 1)
    for (int k = 0; k < half; ++k) {
      const double a = sign * std::numbers::pi * k / half;
      const cf w(static_cast<float>(std::cos(a)), static_cast<float>(std::sin(a)));
      for (int i = k; i < n; i += 2 * half) {
        cf& x = data[i * stride];
        cf& y = data[(i + half) * stride];
        const cf t = y * w;
        y = x - t;
        x = x + t;
      }
    }
}

}  // namespace

void fft2d(std::complex<float>* data, int log2_h, int log2_w, int method) {
  if (!data || log2_h < 0 || log2_w < 0 || log2_h > max_log2 || log2_w > max_log2) return;
  const bool inverse = method == 1;
  // FFTW's backward transform is the e^+ sum, unscaled: the engine's method 1.
  if (fftwf_plan p = plan_for(data, log2_h, log2_w, inverse)) {
    auto* grid = reinterpret_cast<fftwf_complex*>(data);
    fftwf_execute_dft(p, grid, grid);
    return;
  }
  const int sign = inverse ? 1 : -1;
  const ptrdiff_t h = ptrdiff_t(1) << log2_h, w = ptrdiff_t(1) << log2_w;
  for (ptrdiff_t r = 0; r < h; ++r) fft1d_in_place(data + r * w, log2_w, 1, sign);
  for (ptrdiff_t c = 0; c < w; ++c) fft1d_in_place(data + c, log2_h, w, sign);
}
