// Reads the WAVE file a sound device wrote and measures it: loudness per
// channel, the main frequency, silent stretches.
#pragma once

#include <cmath>
#include <complex>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

struct wave_out_t {
  bool ok = false;
  bool sizes_match = false;  // the RIFF and data sizes agree with the file: it was closed
  int rate = 0;
  int channels = 0;
  std::vector<float> left, right;  // -1..1; a mono file has both the same

  size_t frames() const { return left.size(); }
  size_t at(double seconds) const { return static_cast<size_t>(seconds * rate); }

  // First and last frame that is not silent (below 1e-4 counts as silent); npos when none.
  size_t first_sound() const {
    for (size_t i = 0; i < frames(); ++i)
      if (loud(i)) return i;
    return std::string::npos;
  }
  size_t last_sound() const {
    for (size_t i = frames(); i-- > 0;)
      if (loud(i)) return i;
    return std::string::npos;
  }
  bool loud(size_t i) const { return std::fabs(left[i]) > 1e-4f || std::fabs(right[i]) > 1e-4f; }

  // Root mean square of one channel (0 left, 1 right, 2 both) over [from, to).
  double rms(size_t from, size_t to, int channel = 2) const {
    double sum = 0.0;
    size_t n = 0;
    for (size_t i = from; i < to && i < frames(); ++i) {
      if (channel != 1) sum += left[i] * left[i], ++n;
      if (channel != 0) sum += right[i] * right[i], ++n;
    }
    return n ? std::sqrt(sum / n) : 0.0;
  }

  // The frequency with the most energy in [from, from + 4096), both channels mixed.
  double main_frequency(size_t from) const {
    const size_t n = 4096;
    double best = 0.0, best_f = 0.0;
    for (size_t k = 1; k < n / 2; ++k) {
      std::complex<double> acc;
      for (size_t i = 0; i < n && from + i < frames(); ++i) {
        const double x = left[from + i] + right[from + i];
        acc += x * std::polar(1.0, -2.0 * M_PI * static_cast<double>(k * i) / n);
      }
      if (std::abs(acc) > best) {
        best = std::abs(acc);
        best_f = static_cast<double>(k) * rate / n;
      }
    }
    return best_f;
  }

  // The longest run of silent frames inside [from, to).
  size_t longest_silence(size_t from, size_t to) const {
    size_t run = 0, longest = 0;
    for (size_t i = from; i < to && i < frames(); ++i) {
      run = loud(i) ? 0 : run + 1;
      if (run > longest) longest = run;
    }
    return longest;
  }
};

inline wave_out_t read_wave_out(const std::string& path) {
  wave_out_t w;
  std::ifstream f(path, std::ios::binary);
  std::vector<uint8_t> d((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
  auto u16 = [&](size_t p) { return static_cast<uint32_t>(d[p] | d[p + 1] << 8); };
  auto u32 = [&](size_t p) { return u16(p) | u16(p + 2) << 16; };
  if (d.size() < 12 || std::memcmp(d.data(), "RIFF", 4) != 0) return w;
  int format = 0, bits = 0;
  size_t p = 12;
  bool data_whole = false;
  while (p + 8 <= d.size()) {
    const uint32_t len = u32(p + 4);
    const uint8_t* body = d.data() + p + 8;
    if (std::memcmp(d.data() + p, "fmt ", 4) == 0 && p + 8 + 24 <= d.size()) {
      format = static_cast<int>(u16(p + 8));
      w.channels = static_cast<int>(u16(p + 10));
      w.rate = static_cast<int>(u32(p + 12));
      bits = static_cast<int>(u16(p + 22));
      if (format == 0xFFFE && len >= 40) format = static_cast<int>(u16(p + 8 + 24));
    } else if (std::memcmp(d.data() + p, "data", 4) == 0) {
      data_whole = p + 8 + len == d.size();
      const size_t avail = std::min<size_t>(len, d.size() - p - 8);
      const size_t width = static_cast<size_t>(bits / 8), frame = width * w.channels;
      if (!frame) return w;
      for (size_t i = 0; i + frame <= avail; i += frame) {
        float s[2] = {0, 0};
        for (int c = 0; c < w.channels && c < 2; ++c) {
          const uint8_t* q = body + i + c * width;
          if (format == 3) {
            std::memcpy(&s[c], q, 4);
          } else {
            s[c] = static_cast<int16_t>(q[width - 2] | q[width - 1] << 8) / 32768.0f;
          }
        }
        w.left.push_back(s[0]);
        w.right.push_back(w.channels > 1 ? s[1] : s[0]);
      }
      w.ok = true;
    }
    p += 8 + static_cast<size_t>(len) + (len & 1);
  }
  w.sizes_match = data_whole && u32(4) + 8 == d.size();
  return w;
}
