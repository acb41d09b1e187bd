// The committed sample fonts are what tools/fontgen makes from the typeface.
#include <gtest/gtest.h>
#include <png.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "engine/vfs/temp_tree.h"

namespace fs = std::filesystem;

namespace {

// Checks the committed fonts against a fresh build: first the two sets of file names, then each
// file, with PNGs compared as decoded pixels and the rest byte for byte. A second test runs the
// tool with a typeface directory that does not exist and reads its output through a pipe.
std::string slurp(const fs::path& p) {
  std::ifstream f(p, std::ios::binary);
  std::stringstream s;
  s << f.rdbuf();
  return s.str();
}

// PNG files compare by their pixels: encoders may differ in bytes.
std::vector<unsigned char> pixels(const fs::path& p) {
  png_image img{};
  img.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&img, p.c_str())) return {};
  img.format = PNG_FORMAT_RGBA;
  std::vector<unsigned char> v(PNG_IMAGE_SIZE(img) + 8);
  // The low 16 bits of width and height go in front, high byte first, so a width of 300 is stored
  // as 1, 44. Without them, images of different shape but equal pixel data would compare equal.
  v[0] = static_cast<unsigned char>(img.width >> 8), v[1] = static_cast<unsigned char>(img.width);
  v[2] = static_cast<unsigned char>(img.height >> 8), v[3] = static_cast<unsigned char>(img.height);
  if (!png_image_finish_read(&img, nullptr, v.data() + 8, 0, nullptr)) return {};
  return v;
}

std::set<std::string> generated_files(const fs::path& dir) {
  std::set<std::string> names;
  for (const auto& e : fs::directory_iterator(dir)) {
    const std::string ext = e.path().extension().string();
    // Other files in the directory, such as the licence, take no part in the comparison.
    if (ext == ".font" || ext == ".png" || ext == ".mat" || ext == ".tobj") names.insert(e.path().filename().string());
  }
  return names;
}

TEST(fontgen, the_committed_fonts_are_those_made_from_the_typeface) {
  const fs::path built = KV_BUILT_FONTS, data = KV_SOURCE_DIR "/data/fonts";
  const std::set<std::string> names = generated_files(built);
  ASSERT_FALSE(names.empty());
  // "cmake --build build --target update_sample_fonts" brings data/fonts up to date.
  EXPECT_EQ(generated_files(data), names);
  for (const std::string& n : names) {
    SCOPED_TRACE(n);
    if (fs::path(n).extension() == ".png") {
      const std::vector<unsigned char> p = pixels(built / n);
      // Two unreadable files would both give an empty vector and compare equal, so an empty one
      // has to fail here.
      EXPECT_FALSE(p.empty());
      EXPECT_TRUE(p == pixels(data / n));
    } else {
      EXPECT_EQ(slurp(data / n), slurp(built / n));
    }
  }
  EXPECT_TRUE(fs::exists(data / "LICENSE-DejaVu.txt"));
}

TEST(fontgen, a_missing_typeface_fails_naming_its_package) {
  temp_tree_t tree;
  temp_tree_t::put(tree.root(), "fonts.txt", "default DejaVuSans.ttf 12\n");
  // Standard error is merged into the pipe, so messages on either stream are found below.
  const std::string cmd = "'" KV_BUILD_BIN_DIR "/fontgen' '" + tree.root() + "/fonts.txt' '" + tree.root() +
                          "/no_typefaces' '" + tree.base() + "' 2>&1";
  FILE* p = popen(cmd.c_str(), "r");
  ASSERT_NE(p, nullptr);
  std::string out;
  char buf[256];
  while (size_t n = fread(buf, 1, sizeof buf, p)) out.append(buf, n);
  const int status = pclose(p);
  EXPECT_NE(status, 0);
  EXPECT_NE(out.find("fonts-dejavu-core"), std::string::npos) << out;
  EXPECT_NE(out.find("DejaVuSans.ttf"), std::string::npos) << out;
  // The list asks for a font called default; the failed run must not have left its file.
  EXPECT_FALSE(temp_tree_t::exists(tree.base() + "/default.font"));
}

}  // namespace
