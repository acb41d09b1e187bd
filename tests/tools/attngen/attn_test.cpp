// The committed attenuation texture is what tools/attngen makes, and it
// fades where the attenuated shaders expect.
#include <gtest/gtest.h>
#include <png.h>

#include <cmath>
#include <string>
#include <vector>

namespace {

struct image_t {
  unsigned width = 0, height = 0;
  std::vector<unsigned char> rgba;
  unsigned char alpha(unsigned x, unsigned y) const { return rgba[(y * width + x) * 4 + 3]; }
};

image_t read(const std::string& path) {
  image_t out;
  png_image img{};
  img.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&img, path.c_str())) return out;
  img.format = PNG_FORMAT_RGBA;
  out.rgba.resize(PNG_IMAGE_SIZE(img));
  if (!png_image_finish_read(&img, nullptr, out.rgba.data(), 0, nullptr)) return {};
  out.width = img.width, out.height = img.height;
  return out;
}

TEST(attngen, the_committed_texture_is_the_one_the_tool_makes) {
  const image_t built = read(KV_BUILT_ATTN), data = read(KV_SOURCE_DIR "/data/materials/effects/attn.png");
  ASSERT_FALSE(built.rgba.empty());
  // "cmake --build build --target update_sample_attn" brings data/ up to date.
  EXPECT_EQ(data.width, built.width);
  EXPECT_EQ(data.height, built.height);
  EXPECT_TRUE(data.rgba == built.rgba);
}

// Opaque to four fifths of the radius, clear at the edge, fading between; white throughout.
TEST(attngen, the_alpha_falls_off_with_the_distance_from_the_centre) {
  const image_t img = read(KV_BUILT_ATTN);
  ASSERT_EQ(img.width, 64u);
  ASSERT_EQ(img.height, 64u);
  for (size_t i = 0; i < img.rgba.size(); i += 4)
    ASSERT_EQ(img.rgba[i] & img.rgba[i + 1] & img.rgba[i + 2], 255) << i / 4;
  EXPECT_EQ(img.alpha(32, 32), 255);
  EXPECT_EQ(img.alpha(32, 56), 255);  // r = 0.77
  EXPECT_EQ(img.alpha(0, 0), 0);
  EXPECT_LT(img.alpha(32, 63), 30);             // r = 0.98: next to nothing
  const unsigned char mid = img.alpha(32, 61);  // r = 0.92
  EXPECT_GT(mid, 40);
  EXPECT_LT(mid, 140);
  // Symmetric about the centre.
  for (unsigned y = 0; y < 64; ++y)
    for (unsigned x = 0; x < 64; ++x) ASSERT_EQ(img.alpha(x, y), img.alpha(63 - x, 63 - y)) << x << " " << y;
}

TEST(attngen, a_bad_size_fails_and_writes_nothing) {
  const std::string out = std::string(KV_BUILT_ATTN) + ".bad.png";
  const std::string cmd = "'" KV_BUILD_BIN_DIR "/attngen' '" + out + "' 1 2>/dev/null";
  EXPECT_NE(std::system(cmd.c_str()), 0);
  EXPECT_TRUE(read(out).rgba.empty());
}

}  // namespace
