/*
 * Builds tiny WAVE files in memory, one for each sample type, and decodes them to 16-bit samples.
 * Each file goes through one decoder: a full stereo read, a read at the end, then a seek and a
 * mono read of the last frame. An Ogg stream that cannot be decoded covers the failure path, where
 * no decoder is returned and a cause is given.
 */
#include "snd/decoder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "engine/snd/sound_fixtures.h"

namespace {

// A two-frame stereo WAVE whose samples are the given bytes.
std::vector<uint8_t> wave_of(uint16_t format, uint16_t bits, const std::vector<uint8_t>& samples) {
  const uint16_t block = static_cast<uint16_t>(2 * bits / 8);
  std::vector<uint8_t> v = {'R', 'I', 'F', 'F'};
  // The RIFF size leaves out its own 8-byte header: four bytes of 8-bit samples give 36 + 4 = 40.
  fixtures::put32(v, static_cast<uint32_t>(4 + 8 + 16 + 8 + samples.size()));
  v.insert(v.end(), {'W', 'A', 'V', 'E', 'f', 'm', 't', ' '});
  fixtures::put32(v, 16);
  fixtures::put16(v, format);
  fixtures::put16(v, 2);
  fixtures::put32(v, 8000);
  fixtures::put32(v, 8000u * block);
  fixtures::put16(v, block);
  fixtures::put16(v, bits);
  v.insert(v.end(), {'d', 'a', 't', 'a'});
  fixtures::put32(v, static_cast<uint32_t>(samples.size()));
  v.insert(v.end(), samples.begin(), samples.end());
  return v;
}

std::vector<uint8_t> floats(std::initializer_list<float> fs) {
  std::vector<uint8_t> v;
  for (float f : fs) {
    uint32_t u;
    std::memcpy(&u, &f, 4);
    fixtures::put32(v, u);
  }
  return v;
}

struct decode_case_t {
  const char* name;
  std::vector<uint8_t> file;
  std::vector<int16_t> stereo;  // both frames, left and right
};

TEST(decoder, every_wave_sample_type_becomes_16_bit_and_mixes_down_to_mono) {
  // 8-bit samples are unsigned around 0x80, so 0xFF gives 127 << 8. 24-bit ones are little-endian
  // and lose their low byte: 11 00 40 becomes 0x4000, or 16384. NaN becomes 0.
  const decode_case_t cases[] = {
      {"8-bit", wave_of(1, 8, {0x80, 0xFF, 0x00, 0x80}), {0, 127 << 8, -32768, 0}},
      {"16-bit", wave_of(1, 16, {0x00, 0x40, 0x00, 0xC0, 0xFF, 0x7F, 0x00, 0x00}), {16384, -16384, 32767, 0}},
      {"24-bit", wave_of(1, 24, {0x11, 0x00, 0x40, 0x22, 0x00, 0xC0, 0, 0, 0, 0, 0, 0}), {16384, -16384, 0, 0}},
      // Out of range and not-a-number samples are clipped.
      {"float", wave_of(3, 32, floats({0.5f, -2.0f, 1e30f, NAN})), {16384, -32767, 32767, 0}},
  };
  for (const decode_case_t& c : cases) {
    SCOPED_TRACE(c.name);
    auto bytes = std::make_shared<const std::vector<uint8_t>>(c.file);
    std::string cause;
    auto d = vx::snd::open_decoder(c.name, bytes, &cause);
    ASSERT_NE(d, nullptr) << cause;
    std::vector<int16_t> out(4), scratch;
    ASSERT_EQ(vx::snd::read_mixed(*d, 2, out.data(), 4, &scratch), 2);
    EXPECT_EQ(out, c.stereo);
    EXPECT_EQ(d->read(out.data(), 1), 0);
    ASSERT_TRUE(d->seek(1));
    // Frame 3 lies past the two in the file. The refused seek must leave the position at frame 1,
    // which the next read returns.
    EXPECT_FALSE(d->seek(3));
    ASSERT_EQ(vx::snd::read_mixed(*d, 1, out.data(), 4, &scratch), 1);
    EXPECT_EQ(out[0], static_cast<int16_t>((c.stereo[2] + c.stereo[3]) / 2));
  }
}

TEST(decoder, an_ogg_stream_that_does_not_decode_says_why) {
  auto bytes = std::make_shared<const std::vector<uint8_t>>(fixtures::ogg(22050, 2, 44100));
  std::string cause;
  EXPECT_EQ(vx::snd::open_decoder("/sounds/x.ogg", bytes, &cause), nullptr);
  EXPECT_FALSE(cause.empty());
}

}  // namespace
