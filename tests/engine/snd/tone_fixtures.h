// Tones made in code: 16-bit PCM WAVE and Ogg Vorbis (through libvorbisenc).
#pragma once

#include <vorbis/vorbisenc.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "engine/snd/sound_fixtures.h"

namespace fixtures {

// A sine of `hz` at amplitude `level`, `seconds` long, the same in every channel.
inline std::vector<float> sine(double hz, double seconds, int rate, float level = 0.5f) {
  std::vector<float> v(static_cast<size_t>(seconds * rate));
  // Each phase is worked out from the index in double precision, so no rounding error builds up
  // over a long tone.
  for (size_t i = 0; i < v.size(); ++i) v[i] = level * static_cast<float>(std::sin(2.0 * M_PI * hz * i / rate));
  return v;
}

inline std::vector<uint8_t> tone_wav(double hz, double seconds, int rate = 44100, uint16_t channels = 1) {
  std::vector<float> s = sine(hz, seconds, rate);
  std::vector<uint8_t> v = wav(static_cast<uint32_t>(rate), channels, static_cast<uint32_t>(s.size()));
  // The silent file already has its full size; the samples overwrite its tail, starting just after
  // the header.
  size_t at = v.size() - s.size() * channels * 2;
  for (float x : s)
    for (int c = 0; c < channels; ++c) {
      // Going through int16_t keeps the sign bits: -0.5 becomes -16384, stored as 00 C0. Samples
      // must lie within -1 to 1 to fit.
      const auto q = static_cast<uint16_t>(static_cast<int16_t>(std::lround(x * 32767.0f)));
      v[at++] = static_cast<uint8_t>(q);
      v[at++] = static_cast<uint8_t>(q >> 8);
    }
  return v;
}

// The samples `s`, the same in every channel, as Ogg Vorbis.
inline std::vector<uint8_t> encode_ogg(const std::vector<float>& s, int rate, int channels) {
  std::vector<uint8_t> out;
  vorbis_info vi;
  vorbis_info_init(&vi);
  if (vorbis_encode_init_vbr(&vi, channels, rate, 0.4f) != 0) std::abort();
  vorbis_comment vc;
  vorbis_comment_init(&vc);
  vorbis_dsp_state vd;
  vorbis_block vb;
  vorbis_analysis_init(&vd, &vi);
  vorbis_block_init(&vd, &vb);
  ogg_stream_state os;
  ogg_stream_init(&os, 7);
  ogg_packet h0, h1, h2;
  // The three header packets must come before any audio, and the flush below ends their page so
  // that audio starts on a new one.
  vorbis_analysis_headerout(&vd, &vc, &h0, &h1, &h2);
  ogg_stream_packetin(&os, &h0);
  ogg_stream_packetin(&os, &h1);
  ogg_stream_packetin(&os, &h2);
  ::ogg_page og;
  // The leading :: is needed because fixtures::ogg_page is a function. The page points into the
  // stream's own memory, so its bytes are copied out at once.
  auto put = [&](const ::ogg_page& pg) {
    out.insert(out.end(), pg.header, pg.header + pg.header_len);
    out.insert(out.end(), pg.body, pg.body + pg.body_len);
  };
  while (ogg_stream_flush(&os, &og)) put(og);
  const size_t step = 1024;
  for (size_t at = 0;; at += step) {
    // Past the end n becomes 0: 2500 samples go in as 1024, 1024, 452 and 0.
    const size_t n = at < s.size() ? std::min(step, s.size() - at) : 0;
    float** buf = vorbis_analysis_buffer(&vd, static_cast<int>(step));
    for (size_t i = 0; i < n; ++i)
      for (int c = 0; c < channels; ++c) buf[c][i] = s[at + i];
    // Writing 0 samples tells the encoder that the input has ended, which releases the blocks it
    // still holds.
    vorbis_analysis_wrote(&vd, static_cast<int>(n));
    ogg_packet op;
    while (vorbis_analysis_blockout(&vd, &vb) == 1) {
      vorbis_analysis(&vb, nullptr);
      vorbis_bitrate_addblock(&vb);
      while (vorbis_bitrate_flushpacket(&vd, &op)) {
        ogg_stream_packetin(&os, &op);
        while (ogg_stream_pageout(&os, &og)) put(og);
      }
    }
    // The exit comes after the packet loop, so the last blocks are written too.
    if (n == 0) break;
  }
  while (ogg_stream_flush(&os, &og)) put(og);
  // Teardown runs against the setup order, as the block and encoder state refer to what was made
  // before them.
  ogg_stream_clear(&os);
  vorbis_block_clear(&vb);
  vorbis_dsp_clear(&vd);
  vorbis_comment_clear(&vc);
  vorbis_info_clear(&vi);
  return out;
}

// Vorbis is lossy, so decoded samples come near the sine without matching it exactly.
inline std::vector<uint8_t> tone_ogg(double hz, double seconds, int rate = 44100, int channels = 2) {
  return encode_ogg(sine(hz, seconds, rate), rate, channels);
}

}  // namespace fixtures
