// The committed 2D textures are what tools/imagegen draws from images.txt,
// and the tool refuses a malformed description naming its line.
#include <gtest/gtest.h>
#include <png.h>

#include <cstdio>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "engine/vfs/temp_tree.h"

namespace fs = std::filesystem;

namespace {

// Checks the committed 2D textures against those imagegen has just drawn, by file name and then by
// decoded pixels. The second test writes small descriptions into a temporary tree and runs the
// tool on them through a shell pipe, checking the exact pixels of a good one and the message for
// each bad one.
std::vector<unsigned char> pixels(const fs::path& p, unsigned* w = nullptr, unsigned* h = nullptr) {
  png_image img{};
  img.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&img, p.c_str())) return {};
  img.format = PNG_FORMAT_RGBA;
  std::vector<unsigned char> v(PNG_IMAGE_SIZE(img));
  if (!png_image_finish_read(&img, nullptr, v.data(), 0, nullptr)) return {};
  // The size is written only on success, so after a failed read the caller's values are unchanged.
  if (w) *w = img.width;
  if (h) *h = img.height;
  return v;
}

std::set<std::string> pngs(const fs::path& dir) {
  std::set<std::string> names;
  for (const auto& e : fs::directory_iterator(dir))
    if (e.path().extension() == ".png") names.insert(e.path().filename().string());
  return names;
}

// The tool's exit status and what it printed.
int run(const std::string& list, const std::string& out_dir, std::string* printed) {
  // Both streams go into the pipe, so error messages end up in printed too.
  const std::string cmd = "'" KV_BUILD_BIN_DIR "/imagegen' '" + list + "' '" + out_dir + "' 2>&1";
  FILE* p = popen(cmd.c_str(), "r");
  if (!p) return -1;
  char buf[256];
  while (size_t n = fread(buf, 1, sizeof buf, p)) printed->append(buf, n);
  // This is the wait status, not the bare exit code: on Linux an exit code of 1 comes back as 256.
  // Callers therefore only compare it with 0.
  return pclose(p);
}

TEST(imagegen, the_committed_textures_are_those_drawn_from_the_text) {
  const fs::path built = KV_BUILT_IMAGES, data = KV_SOURCE_DIR "/data/textures/2d";
  const std::set<std::string> names = pngs(built);
  ASSERT_FALSE(names.empty());
  // "cmake --build build --target update_sample_images" brings data/textures/2d up to date.
  EXPECT_EQ(pngs(data), names);
  for (const std::string& n : names) {
    const std::vector<unsigned char> p = pixels(built / n);
    EXPECT_FALSE(p.empty()) << n;
    EXPECT_TRUE(p == pixels(data / n)) << n;
  }
}

TEST(imagegen, rows_become_pixels_and_a_bad_block_names_its_line) {
  temp_tree_t tree;
  // The dot is fully transparent and w is red with alpha 0x80, which is 128. The rows ".w" and
  // "w." therefore give clear, red, red, clear in the pixel check below.
  temp_tree_t::put(tree.root(), "ok.txt", "# two by two\nimage a.png 2 2\nkey . 00000000\nkey w ff000080\n.w\nw.\n");
  std::string printed;
  ASSERT_EQ(run(tree.root() + "/ok.txt", tree.base(), &printed), 0) << printed;
  unsigned w = 0, h = 0;
  const std::vector<unsigned char> p = pixels(fs::path(tree.base()) / "a.png", &w, &h);
  EXPECT_EQ(w, 2u);
  EXPECT_EQ(h, 2u);
  EXPECT_EQ(p, (std::vector<unsigned char>{0, 0, 0, 0, 255, 0, 0, 128, 255, 0, 0, 128, 0, 0, 0, 0}));
  // A malformed description and the part of the message it must cause. Line numbers count from 1
  // and include the image and key lines: in the first case the short row is the fourth line.
  struct row_t {
    const char* text;
    const char* cause;
  } rows[] = {
      {"image b.png 2 2\nkey . 00000000\n..\n.\n", "bad.txt:4: a row of b.png is not 2 wide"},
      {"image b.png 2 2\nkey . 00000000\n..\n", "rows missing for b.png"},
      {"image b.png 2 1\nkey . 00000000\n.x\n", "bad.txt:3: no key for 'x'"},
      {"image ../b.png 1 1\n", "bad.txt:1: expected: image NAME.png WIDTH HEIGHT"},
      {"image b.png 1 1\nkey . 0000\n", "bad.txt:2: expected: key C RRGGBBAA"},
  };
  for (const row_t& r : rows) {
    temp_tree_t::put(tree.root(), "bad.txt", r.text);
    // run() appends, so without this a message from an earlier case could satisfy the search.
    printed.clear();
    EXPECT_NE(run(tree.root() + "/bad.txt", tree.base(), &printed), 0) << r.text;
    EXPECT_NE(printed.find(r.cause), std::string::npos) << printed;
  }
}

}  // namespace
