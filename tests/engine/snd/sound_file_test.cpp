/*
 * Feeds sound files held in memory to the parser and checks both outcomes. Whole files must give
 * back the rate, channels and frame count they were built with. Damaged ones, made by altering a
 * good file in one place, must be refused with a log line that names the file and the cause.
 */
#include "snd/sound_file.h"

#include <gtest/gtest.h>

#include "engine/snd/sound_fixtures.h"
#include "support/log_capture.h"

namespace {

using bytes_t = std::vector<uint8_t>;

// Drops the last n bytes, working on a copy. n must not exceed the size, or the subtraction wraps
// round to a huge length.
bytes_t cut(bytes_t v, size_t n) {
  v.resize(v.size() - n);
  return v;
}

bytes_t patched32(bytes_t v, size_t at, uint32_t x) {
  fixtures::set32(v, at, x);
  return v;
}

TEST(sound_file, reads_rate_and_frames_of_wave_and_ogg) {
  struct {
    const char* what;
    bytes_t data;
    int rate, channels;
    int64_t frames;
  } cases[] = {
      {"mono wave", fixtures::wav(22050, 1, 22050), 22050, 1, 22050},
      {"stereo wave", fixtures::wav(44100, 2, 4410), 44100, 2, 4410},
      {"ogg", fixtures::ogg(48000, 2, 96000), 48000, 2, 96000},
  };
  for (auto& c : cases) {
    vx::snd::sound_file_info_t info;
    ASSERT_TRUE(vx::snd::sound_file_parse(c.what, c.data.data(), c.data.size(), &info)) << c.what;
    EXPECT_EQ(info.sample_rate, c.rate) << c.what;
    EXPECT_EQ(info.channels, c.channels) << c.what;
    EXPECT_EQ(info.frames, c.frames) << c.what;
  }
  vx::snd::sound_file_info_t info;
  bytes_t w = fixtures::wav(8000, 1, 12000);
  ASSERT_TRUE(vx::snd::sound_file_parse("x", w.data(), w.size(), &info));
  EXPECT_DOUBLE_EQ(info.length_sec(), 1.5);
}

TEST(sound_file, refuses_truncated_and_lying_files_naming_them) {
  const bytes_t w = fixtures::wav(22050, 1, 100);
  const bytes_t o = fixtures::ogg(44100, 1, 1000);
  // Byte 40 is the data chunk's size, byte 4 the RIFF size, byte 32 the block size.
  bytes_t bad_crc = o;
  // Byte 40 lies in the first page's body, which starts at byte 28, so the stored checksum no
  // longer fits.
  bad_crc[40] ^= 0xFF;
  bytes_t lying_segments = o;
  // The last page ends with its one-byte segment table and 40 bytes of body, hence the index.
  lying_segments[o.size() - 40 - 1] = 200;  // the last page's only segment claims more than it has
  struct {
    const char* what;
    bytes_t data;
    const char* cause;
  } cases[] = {
      {"wave cut in its samples", cut(w, 10), "truncated"},
      {"wave data size lies", patched32(cut(w, 0), 40, 100000), "truncated"},
      {"wave RIFF size lies", patched32(w, 4, 1000000), "truncated"},
      {"wave header only", bytes_t(w.begin(), w.begin() + 10), "truncated"},
      {"wave block size lies",
       [&] {
         bytes_t v = w;
         // Mono 16-bit samples make a block of 2 bytes; the rest of the file stays whole, so this
         // is the sole fault.
         v[32] = 7;
         return v;
       }(),
       "bad block size"},
      {"ogg cut in its last page", cut(o, 5), "truncated"},
      {"ogg page checksum", bad_crc, "checksum"},
      {"ogg segment count lies", lying_segments, "truncated"},
      {"empty", {}, "empty file"},
      {"not a sound", {'h', 'e', 'l', 'l', 'o'}, "neither WAVE nor Ogg"},
  };
  for (auto& c : cases) {
    log_capture_t log;
    vx::snd::sound_file_info_t info;
    // A marker value: a refused file must leave the caller's struct as it was.
    info.frames = 77;
    EXPECT_FALSE(vx::snd::sound_file_parse(c.what, c.data.data(), c.data.size(), &info)) << c.what;
    EXPECT_EQ(info.frames, 77) << c.what;
    EXPECT_TRUE(log.contains(std::string("[snd] Cannot use sound '") + c.what + "'")) << c.what;
    // back() on an empty list is undefined, so a silent failure prints an empty string.
    EXPECT_TRUE(log.contains(c.cause)) << c.what << ": " << (log.lines().empty() ? "" : log.lines().back());
  }
}

}  // namespace
