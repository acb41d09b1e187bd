// Small sound files made in memory: PCM WAVE and Ogg pages with a Vorbis
// identification header (the reader needs lengths only, not audio).
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace fixtures {

// Both formats store numbers with the low byte first, and the wider writers below build on this
// one.
inline void put16(std::vector<uint8_t>& v, uint32_t x) {
  v.push_back(static_cast<uint8_t>(x));
  v.push_back(static_cast<uint8_t>(x >> 8));
}
inline void put32(std::vector<uint8_t>& v, uint32_t x) {
  put16(v, x & 0xFFFF);
  put16(v, x >> 16);
}
inline void put64(std::vector<uint8_t>& v, uint64_t x) {
  put32(v, static_cast<uint32_t>(x));
  put32(v, static_cast<uint32_t>(x >> 32));
}
// Overwrites four bytes in place and never grows the vector, so at + 4 must lie within it.
inline void set32(std::vector<uint8_t>& v, size_t at, uint32_t x) {
  for (int i = 0; i < 4; ++i) v[at + i] = static_cast<uint8_t>(x >> (8 * i));
}

// 16-bit PCM of silence.
inline std::vector<uint8_t> wav(uint32_t rate, uint16_t channels, uint32_t frames) {
  std::vector<uint8_t> v;
  uint32_t data = frames * channels * 2;
  v.insert(v.end(), {'R', 'I', 'F', 'F'});
  // The RIFF size leaves out its own first 8 bytes: with 200 bytes of samples it is 236 and the
  // file is 244.
  put32(v, 4 + 8 + 16 + 8 + data);
  v.insert(v.end(), {'W', 'A', 'V', 'E', 'f', 'm', 't', ' '});
  put32(v, 16);
  put16(v, 1);
  put16(v, channels);
  put32(v, rate);
  put32(v, rate * channels * 2);
  put16(v, static_cast<uint16_t>(channels * 2));
  put16(v, 16);
  v.insert(v.end(), {'d', 'a', 't', 'a'});
  put32(v, data);
  v.resize(v.size() + data);
  return v;
}

// Ogg's checksum takes the high bit first, starts at zero and has no final inversion, so the
// common zlib CRC-32 gives other values.
inline uint32_t ogg_crc(const uint8_t* d, size_t n) {
  uint32_t crc = 0;
  for (size_t i = 0; i < n; ++i) {
    crc ^= static_cast<uint32_t>(d[i]) << 24;
    for (int k = 0; k < 8; ++k) crc = crc & 0x80000000u ? crc << 1 ^ 0x04C11DB7u : crc << 1;
  }
  return crc;
}

inline void ogg_page(std::vector<uint8_t>& out, uint8_t flags, uint64_t granule, uint32_t seq,
                     const std::vector<uint8_t>& body) {
  std::vector<uint8_t> p = {'O', 'g', 'g', 'S', 0, flags};
  put64(p, granule);
  put32(p, 0x1234);
  put32(p, seq);
  // The checksum field, at byte 22, must be zero while the sum is taken; the real value goes in
  // once the page is complete.
  put32(p, 0);
  size_t n = body.size();
  std::vector<uint8_t> segs;
  // A packet is cut into 255s and a closing value below 255: 300 bytes give 255 and 45. A multiple
  // of 255 needs a closing 0. The count must fit one byte, so a body stays under 65025 bytes.
  while (n >= 255) {
    segs.push_back(255);
    n -= 255;
  }
  segs.push_back(static_cast<uint8_t>(n));
  p.push_back(static_cast<uint8_t>(segs.size()));
  p.insert(p.end(), segs.begin(), segs.end());
  p.insert(p.end(), body.begin(), body.end());
  set32(p, 22, ogg_crc(p.data(), p.size()));
  out.insert(out.end(), p.begin(), p.end());
}

// An identification page, then two audio pages ending at `frames`.
inline std::vector<uint8_t> ogg(uint32_t rate, uint8_t channels, uint64_t frames) {
  std::vector<uint8_t> id = {1, 'v', 'o', 'r', 'b', 'i', 's'};
  put32(id, 0);
  id.push_back(channels);
  put32(id, rate);
  put32(id, 0);
  put32(id, 128000);
  put32(id, 0);
  id.push_back(0xB8);
  id.push_back(1);
  std::vector<uint8_t> out;
  // Flag 2 marks the stream's first page and 4 its last. The last granule position gives the
  // length, so the halfway one must not be taken for it.
  ogg_page(out, 2, 0, 0, id);
  ogg_page(out, 0, frames / 2, 1, std::vector<uint8_t>(300, 0x55));
  ogg_page(out, 4, frames, 2, std::vector<uint8_t>(40, 0x66));
  return out;
}

}  // namespace fixtures
