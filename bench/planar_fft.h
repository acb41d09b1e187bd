// The project's own 2D FFT, kept as the reference the engine's FFTW-backed
// fft2d is measured against. The grid is taken apart into separate real and
// imaginary planes, transposed, so that every butterfly combines two whole
// rows with one twiddle: the inner loops are element-wise float arithmetic.
// The bit reversal of the row order rides on the two transposes; twiddles
// and reversal tables are made once per size.
#pragma once

#include <cmath>
#include <complex>
#include <cstdint>
#include <mutex>
#include <numbers>
#include <vector>

namespace planar_fft {

using cf = std::complex<float>;

constexpr int max_log2 = 15;

// The tables of one transform length n: the twiddles e^(+2 pi i k / len) of
// each stage at offset len / 2, and the bit reversal of every index.
struct fft_size_t {
  std::vector<float> tw_re, tw_im;
  std::vector<uint32_t> reversed;
};

inline const fft_size_t& fft_size(int log2n) {
  static fft_size_t sizes[max_log2 + 1];
  static std::once_flag made[max_log2 + 1];
  std::call_once(made[log2n], [log2n] {
    fft_size_t& s = sizes[log2n];
    const uint32_t n = 1u << log2n;
    s.tw_re.assign(n, 1.0f);
    s.tw_im.assign(n, 0.0f);
    for (uint32_t half = 1; half < n; half <<= 1)
      for (uint32_t k = 0; k < half; ++k) {
        // Each twiddle straight from double: no drift along the stage.
        const double a = std::numbers::pi * k / half;
        s.tw_re[half + k] = static_cast<float>(std::cos(a));
        s.tw_im[half + k] = static_cast<float>(std::sin(a));
      }
    s.reversed.resize(n);
    for (uint32_t i = 0; i < n; ++i) {
      uint32_t r = 0;
      for (int b = 0; b < log2n; ++b) r |= ((i >> b) & 1u) << (log2n - 1 - b);
      s.reversed[i] = r;
    }
  });
  return sizes[log2n];
}

// Transforms along the row index of planes of (1 << log2n) rows of len
// floats, rows already in bit-reversed order.
inline void transform_rows(float* __restrict re, float* __restrict im, int log2n, size_t len, float sign) {
  const fft_size_t& s = fft_size(log2n);
  const size_t n = size_t(1) << log2n;
  // The first stage's twiddle is 1: sums and differences only.
  if (n >= 2)
    for (size_t i = 0; i < n; i += 2) {
      float* __restrict ar = re + i * len;
      float* __restrict ai = im + i * len;
      float* __restrict br = ar + len;
      float* __restrict bi = ai + len;
      for (size_t x = 0; x < len; ++x) {
        const float tr = br[x], ti = bi[x];
        br[x] = ar[x] - tr;
        bi[x] = ai[x] - ti;
        ar[x] += tr;
        ai[x] += ti;
      }
    }
  for (size_t half = 2; half < n; half <<= 1)
    for (size_t i = 0; i < n; i += 2 * half)
      for (size_t k = 0; k < half; ++k) {
        const float wr = s.tw_re[half + k], wi = sign * s.tw_im[half + k];
        float* __restrict ar = re + (i + k) * len;
        float* __restrict ai = im + (i + k) * len;
        float* __restrict br = ar + half * len;
        float* __restrict bi = ai + half * len;
        for (size_t x = 0; x < len; ++x) {
          const float tr = br[x] * wr - bi[x] * wi;
          const float ti = br[x] * wi + bi[x] * wr;
          br[x] = ar[x] - tr;
          bi[x] = ai[x] - ti;
          ar[x] += tr;
          ai[x] += ti;
        }
      }
}

// The planes' memory, kept per thread and grown to the largest grid seen,
// so that a transform of a size already seen allocates nothing.
inline std::vector<float>& planes() {
  thread_local std::vector<float> p;
  return p;
}

// Square tiles keep the transposes' strided side within a few cache lines.
constexpr size_t tile = 16;

// dst (cols rows of rows floats, row order bit-reversed by rev) from src (rows rows of cols floats).
inline void transpose(const float* __restrict src, size_t src_step, float* __restrict dst, size_t rows, size_t cols,
                      const uint32_t* rev) {
  for (size_t r0 = 0; r0 < rows; r0 += tile)
    for (size_t c0 = 0; c0 < cols; c0 += tile)
      for (size_t c = c0; c < c0 + tile && c < cols; ++c)
        for (size_t r = r0; r < r0 + tile && r < rows; ++r) dst[rev[c] * rows + r] = src[(r * cols + c) * src_step];
}

// The inverse transform for sign +1, the forward one for -1; unscaled.
inline void fft2d(std::complex<float>* data, int log2_h, int log2_w, float sign) {
  const size_t h = size_t(1) << log2_h, w = size_t(1) << log2_w, n = h * w;
  std::vector<float>& p = planes();
  if (p.size() < 4 * n) p.resize(4 * n);
  float* tre = p.data();  // w rows of h: the grid transposed
  float* tim = tre + n;
  float* re = tim + n;  // h rows of w: the grid again
  float* im = re + n;
  const uint32_t* rev_w = fft_size(log2_w).reversed.data();
  const uint32_t* rev_h = fft_size(log2_h).reversed.data();

  const float* in = reinterpret_cast<const float*>(data);
  transpose(in, 2, tre, h, w, rev_w);
  transpose(in + 1, 2, tim, h, w, rev_w);
  transform_rows(tre, tim, log2_w, h, sign);
  transpose(tre, 1, re, w, h, rev_h);
  transpose(tim, 1, im, w, h, rev_h);
  transform_rows(re, im, log2_h, w, sign);
  float* out = reinterpret_cast<float*>(data);
  for (size_t i = 0; i < n; ++i) {
    out[2 * i] = re[i];
    out[2 * i + 1] = im[i];
  }
}

}  // namespace planar_fft
