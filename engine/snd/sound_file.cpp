// Sound files: the rate, channels and number of sample frames of a file, and
// for WAVE where its samples are (the decoder reads them from there).
//
// RIFF WAVE: "RIFF", u32 size of what follows, "WAVE", then chunks (4-byte id,
// u32 size, body padded to an even size). "fmt " (at least 16 bytes): u16
// format (1 PCM, 3 float, 0xFFFE extensible: then at least 40 bytes, the
// sub-format's first u16 at 24 is 1 or 3), u16 channels, u32 rate, u32 bytes
// per second, u16 block align, u16 bits. "data": the samples; frames = size / block align. Every size must fit
// in the bytes that are there.
//
// Ogg Vorbis: a row of pages, each "OggS", u8 version 0, u8 flags (2 first
// page, 4 last page), i64 granule position, u32 serial, u32 sequence, u32 CRC
// (polynomial 0x04C11DB7 over the page with the CRC field zero), u8 segment
// count, the segment table, then the body. The first page holds the Vorbis
// identification packet (1 "vorbis", u32 version 0, u8 channels, u32 rate,
// three i32 bit rates, u8 block sizes, u8 framing 1). The largest granule
// position of that stream is its length in frames. The pages must end exactly
// at the end of the file.
#include "snd/sound_file.h"

#include <cstring>

#include "vx/api.h"
#include "vx/codes.h"

namespace vx::snd {

namespace {

uint16_t rd16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }
uint32_t rd32(const uint8_t* p) { return p[0] | p[1] << 8 | p[2] << 16 | static_cast<uint32_t>(p[3]) << 24; }
uint64_t rd64(const uint8_t* p) { return rd32(p) | static_cast<uint64_t>(rd32(p + 4)) << 32; }

bool refuse(const char* name, const char* cause) {
  ::error("[snd] Cannot use sound '%s' (%s)", name, cause);
  return false;
}

constexpr int max_channels = 8;
constexpr uint32_t max_rate = 384000;

bool parse_wav(const char* name, const uint8_t* d, size_t size, sound_file_info_t* out) {
  if (size < 12) return refuse(name, "truncated RIFF header");
  uint64_t riff_end = 8ull + rd32(d + 4);
  if (riff_end > size) return refuse(name, "truncated: the RIFF size is larger than the file");
  bool have_fmt = false, have_data = false;
  uint32_t data_size = 0;
  sound_file_info_t info;
  uint16_t block = 0;
  size_t p = 12;
  while (p + 8 <= riff_end) {
    uint32_t len = rd32(d + p + 4);
    if (p + 8 + static_cast<uint64_t>(len) > riff_end)
      return refuse(name, "truncated: a chunk is larger than the file");
    const uint8_t* body = d + p + 8;
    if (std::memcmp(d + p, "fmt ", 4) == 0) {
      if (len < 16) return refuse(name, "format chunk too short");
      uint16_t tag = rd16(body), ch = rd16(body + 2), bits = rd16(body + 14);
      uint32_t rate = rd32(body + 4);
      block = rd16(body + 12);
      if (tag != 1 && tag != 3 && tag != 0xFFFE) return refuse(name, "not PCM samples");
      // An extensible format names its sample type in its sub-format.
      if (tag == 0xFFFE) {
        if (len < 40) return refuse(name, "format chunk too short");
        tag = rd16(body + 24);
        if (tag != 1 && tag != 3) return refuse(name, "not PCM samples");
      }
      if (tag == 3 && bits != 32) return refuse(name, "float samples that are not 32-bit");
      if (tag == 1 && bits > 32) return refuse(name, "bad sample size");
      if (ch == 0 || ch > max_channels) return refuse(name, "bad channel count");
      if (rate == 0 || rate > max_rate) return refuse(name, "bad sample rate");
      if (bits == 0 || bits % 8 || block != ch * (bits / 8)) return refuse(name, "bad block size");
      info.channels = ch;
      info.sample_rate = static_cast<int>(rate);
      info.sample_format = tag;
      info.bits = bits;
      have_fmt = true;
    } else if (std::memcmp(d + p, "data", 4) == 0) {
      data_size = len;
      info.data_offset = p + 8;
      have_data = true;
    }
    p += 8 + static_cast<uint64_t>(len) + (len & 1);
  }
  if (!have_fmt) return refuse(name, "no format chunk");
  if (!have_data) return refuse(name, "no data chunk");
  if (data_size % block) return refuse(name, "data is not whole sample frames");
  info.frames = data_size / block;
  *out = info;
  return true;
}

uint32_t ogg_crc(const uint8_t* d, size_t n) {
  static uint32_t table[256];
  if (!table[1]) {
    for (uint32_t i = 0; i < 256; ++i) {
      uint32_t r = i << 24;
      for (int k = 0; k < 8; ++k) r = r & 0x80000000u ? r << 1 ^ 0x04C11DB7u : r << 1;
      table[i] = r;
    }
  }
  uint32_t crc = 0;
  for (size_t i = 0; i < n; ++i) crc = crc << 8 ^ table[(crc >> 24 ^ d[i]) & 0xFF];
  return crc;
}

bool parse_ogg(const char* name, const uint8_t* d, size_t size, sound_file_info_t* out) {
  size_t p = 0;
  bool first = true;
  uint32_t serial = 0;
  int64_t frames = 0;
  sound_file_info_t info;
  std::vector<uint8_t> page;
  while (p < size) {
    if (size - p < 27) return refuse(name, "truncated page header");
    if (std::memcmp(d + p, "OggS", 4) != 0 || d[p + 4] != 0) return refuse(name, "bad page");
    size_t nseg = d[p + 26];
    if (size - p - 27 < nseg) return refuse(name, "truncated segment table");
    size_t body = 0;
    for (size_t i = 0; i < nseg; ++i) body += d[p + 27 + i];
    size_t len = 27 + nseg + body;
    if (size - p < len) return refuse(name, "truncated: a page is larger than the file");
    page.assign(d + p, d + p + len);
    std::memset(page.data() + 22, 0, 4);
    if (ogg_crc(page.data(), len) != rd32(d + p + 22)) return refuse(name, "page checksum mismatch");
    const uint8_t* b = d + p + 27 + nseg;
    uint8_t flags = d[p + 5];
    int64_t granule = static_cast<int64_t>(rd64(d + p + 6));
    uint32_t ser = rd32(d + p + 14);
    if (first) {
      if (!(flags & 2)) return refuse(name, "the first page does not begin a stream");
      if (body < 30 || b[0] != 1 || std::memcmp(b + 1, "vorbis", 6) != 0) return refuse(name, "not a Vorbis stream");
      uint32_t rate = rd32(b + 12);
      if (rd32(b + 7) != 0 || b[11] == 0 || b[11] > max_channels || rate == 0 || rate > max_rate || !(b[29] & 1))
        return refuse(name, "bad Vorbis identification header");
      info.channels = b[11];
      info.sample_rate = static_cast<int>(rate);
      serial = ser;
      first = false;
    } else if (ser == serial && granule > frames) {
      frames = granule;
    }
    p += len;
  }
  if (first) return refuse(name, "no pages");
  info.frames = frames;
  *out = info;
  return true;
}

}  // namespace

bool sound_file_parse(const char* name, const uint8_t* data, size_t size, sound_file_info_t* out) {
  if (size >= 4 && std::memcmp(data, "RIFF", 4) == 0) {
    if (size >= 12 && std::memcmp(data + 8, "WAVE", 4) != 0) return refuse(name, "not a WAVE file");
    return parse_wav(name, data, size, out);
  }
  if (size >= 4 && std::memcmp(data, "OggS", 4) == 0) return parse_ogg(name, data, size, out);
  return refuse(name, size == 0 ? "empty file" : "neither WAVE nor Ogg");
}

}  // namespace vx::snd
