// Height images: ".himg" items over PNGs of the three formats, the files
// they refuse, and height images made in memory.
#include <cstring>
#include <vector>

#include "engine/gfx/gfx_fixture.h"
#include "vx/render.h"

namespace {

// Fixture for tests that load height images from files or build them in memory. A test writes its
// files with put_himg or put, wraps each item it gets in keep, and pins the item to read its
// header and samples. The references stay in held until teardown.
class height_image_test : public gfx_test {
 protected:
  // References go back before the base teardown, so none outlives what gfx_test takes down.
  void TearDown() override {
    for (c_item_t* i : held) ci_dec_refs(i);
    gfx_test::TearDown();
  }
  // Returns its argument so that it can wrap the call that yields the item. The reference is then
  // dropped even if an ASSERT leaves the test early.
  c_item_t* keep(c_item_t* i) {
    held.push_back(i);
    return i;
  }
  // The .himg names its PNG without a directory, so the image has to be found beside the .himg.
  void put_himg(const std::string& name, const std::string& png) {
    put("/maps/t/" + name + ".png", png);
    put("/maps/t/" + name + ".himg", "def height_image {\n image:\"" + name + ".png\"\n}\n");
  }
  std::vector<c_item_t*> held;
};

TEST_F(height_image_test, EachPngKindGivesItsFormatAndSamples) {
  struct row_t {
    const char* name;
    int depth;
    bool rgb;
    bool interlaced;
    std::vector<uint16_t> samples;
    uint32_t format;
    std::vector<uint8_t> bytes;  // what the item holds after the header
  };
  // Copied with memcpy so that the expected bytes follow the host's byte order: CD AB 00 00 on a
  // little-endian machine.
  const uint16_t big = 0xABCD;
  std::vector<uint8_t> grey16(4);
  std::memcpy(grey16.data(), &big, 2);
  grey16[2] = grey16[3] = 0;
  // Samples below 8 bits are stretched to the whole byte, so the 4-bit 15 becomes 255. The
  // interlaced row must come out in plain order.
  const row_t rows[] = {
      {"g8", 8, false, false, {0, 255}, HIMG_GREY8, {0, 255}},
      {"g4", 4, false, false, {15, 0}, HIMG_GREY8, {255, 0}},
      {"g16", 16, false, false, {big, 0}, HIMG_GREY16, grey16},
      {"rgb", 8, true, false, {1, 2, 3, 4, 5, 6}, HIMG_RGB8, {1, 2, 3, 4, 5, 6}},
      {"adam7", 8, false, true, {7, 9}, HIMG_GREY8, {7, 9}},
  };
  for (const row_t& r : rows) {
    put_himg(r.name, png_of_samples(2, 1, r.depth, r.rgb, r.samples, r.interlaced));
    c_item_t* item = keep(mm_precache(("/maps/t/" + std::string(r.name) + ".himg").c_str()));
    const auto* img = static_cast<const height_image_t*>(vx_ci_pin(item));
    ASSERT_TRUE(img) << r.name;
    EXPECT_EQ(img->width, 2) << r.name;
    EXPECT_EQ(img->height, 1) << r.name;
    EXPECT_EQ(img->format, r.format) << r.name;
    // Has to stop the test on a mismatch, because the next check reads r.bytes.size() bytes from
    // the samples.
    ASSERT_EQ(img->sample_bytes, r.bytes.size()) << r.name;
    EXPECT_EQ(std::vector<uint8_t>(height_image_samples(img), height_image_samples(img) + r.bytes.size()), r.bytes)
        << r.name;
    vx_ci_unpin(item);
  }
}

TEST_F(height_image_test, BadFilesAreLoggedWithTheFileAndLeaveTheItemUnloaded) {
  // The truncated row cuts 20 bytes: the 12-byte end chunk of a PNG and 8 bytes of what precedes
  // it.
  const std::string good = png_of_samples(4, 4, 16, false, std::vector<uint16_t>(16, 1000));
  struct row_t {
    const char* name;
    std::string himg;
    std::string png;
    const char* cause;
  };
  const row_t rows[] = {
      {"truncated", "image:\"truncated.png\"", good.substr(0, good.size() - 20), "truncated"},
      {"garbage", "image:\"garbage.png\"", "not an image at all", "not a PNG"},
      {"rgba", "image:\"rgba.png\"", png_bytes(2, 2, 0xFF00FF00), "not a height image"},
      {"missing", "image:\"nowhere.png\"", "", "nowhere.png"},
      {"unnamed", "size:\"3\"", "", "no image named"},
      {"escape", "image:\"../../../../../etc/passwd\"", "", "bad image name"},
  };
  for (const row_t& r : rows) {
    // An empty png means that no image file is written for the row.
    if (!r.png.empty()) put(std::string("/maps/t/") + r.name + ".png", r.png);
    put(std::string("/maps/t/") + r.name + ".himg", "def height_image {\n " + r.himg + "\n}\n");
    // A new capture for each row, opened before the load, keeps one row's messages from satisfying
    // the next.
    log_capture_t log;
    const std::string path = std::string("/maps/t/") + r.name + ".himg";
    c_item_t* item = keep(mm_precache(path.c_str()));
    EXPECT_EQ(vx_ci_pin(item), nullptr) << r.name;
    EXPECT_FALSE(item->flags & CI_F_RESIDENT) << r.name;
    EXPECT_TRUE(log.contains(path)) << r.name << "\n" << log.text();
    EXPECT_TRUE(log.contains(r.cause)) << r.name << "\n" << log.text();
  }
}

TEST_F(height_image_test, MadeInMemoryKeepsItsSamplesAndRefusesBadShapes) {
  // The middle sample uses all 32 bits, so any narrowing would show in the memcmp.
  const uint32_t samples[] = {0, 0xFFFFFFFFu, 7};
  c_item_t* item = keep(himg_create("/procedural/heights.himg", 3, 1, HIMG_U32, samples));
  ASSERT_TRUE(item);
  const auto* img = static_cast<const height_image_t*>(vx_ci_pin(item));
  ASSERT_TRUE(img);
  EXPECT_EQ(img->format, HIMG_U32);
  EXPECT_EQ(img->sample_bytes, sizeof samples);
  EXPECT_EQ(std::memcmp(height_image_samples(img), samples, sizeof samples), 0);
  vx_ci_unpin(item);
  EXPECT_EQ(mm_get_resource("/procedural/heights.himg"), item);
  // Opened after the successful create, so the three lines belong to the three refusals: a name
  // already taken, format 3, and a width of 65536. The last must be refused before the samples are
  // read, as the array holds only 12 bytes.
  log_capture_t log;
  EXPECT_EQ(himg_create("/procedural/heights.himg", 3, 1, HIMG_U32, samples), nullptr);
  EXPECT_EQ(himg_create(nullptr, 3, 1, 3, samples), nullptr);
  EXPECT_EQ(himg_create(nullptr, 0x10000, 1, HIMG_GREY8, samples), nullptr);
  EXPECT_EQ(log.lines().size(), 3u) << log.text();
}

}  // namespace
