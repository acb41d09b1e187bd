// imagegen: small RGBA images drawn as rows of characters.
//
//   imagegen IMAGES.txt OUTDIR
//
// IMAGES.txt holds blocks of
//
//   image NAME.png WIDTH HEIGHT
//   key C RRGGBBAA        one line per character used (any number of them)
//   HEIGHT rows of WIDTH characters, top row first
//
// Lines starting with '#' and blank lines between blocks are skipped. Each
// image is written to OUTDIR/NAME.png (through a temporary file); a
// malformed block stops the run naming the line.
#include <png.h>

#include <cstdio>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace {

struct image_t {
  std::string name;
  int width = 0, height = 0;
  std::map<char, uint32_t> keys;  // RRGGBBAA
  std::vector<std::string> rows;
};

bool fail(const std::string& file, int line, const std::string& cause) {
  std::fprintf(stderr, "imagegen: %s:%d: %s\n", file.c_str(), line, cause.c_str());
  return false;
}

bool plain_name(const std::string& n) {
  return !n.empty() && n.find('/') == std::string::npos && n.find("..") == std::string::npos &&
         n.size() > 4 && n.compare(n.size() - 4, 4, ".png") == 0;
}

bool read_images(const std::string& file, std::vector<image_t>& out) {
  std::ifstream in(file);
  if (!in) return fail(file, 0, "cannot be read");
  std::string l;
  int line = 0;
  image_t* cur = nullptr;
  auto rows_due = [&] { return cur && static_cast<int>(cur->rows.size()) < cur->height; };
  while (std::getline(in, l)) {
    ++line;
    if (!l.empty() && l.back() == '\r') l.pop_back();
    // Rows run without a break once they started.
    const bool in_rows = rows_due() && !cur->rows.empty();
    if (!in_rows && (l.empty() || l[0] == '#')) continue;
    std::istringstream words(l);
    std::string word;
    words >> word;
    if (!in_rows && word == "image") {
      if (rows_due()) return fail(file, line, "rows missing for " + cur->name);
      image_t img;
      if (!(words >> img.name >> img.width >> img.height) || !plain_name(img.name) || img.width < 1 ||
          img.height < 1 || img.width > 4096 || img.height > 4096)
        return fail(file, line, "expected: image NAME.png WIDTH HEIGHT");
      out.push_back(img);
      cur = &out.back();
    } else if (!in_rows && word == "key" && rows_due()) {
      std::string c, hex;
      if (!(words >> c >> hex) || c.size() != 1 || hex.size() != 8 ||
          hex.find_first_not_of("0123456789abcdefABCDEF") != std::string::npos)
        return fail(file, line, "expected: key C RRGGBBAA");
      cur->keys[c[0]] = static_cast<uint32_t>(std::stoul(hex, nullptr, 16));
    } else if (rows_due()) {
      if (static_cast<int>(l.size()) != cur->width)
        return fail(file, line, "a row of " + cur->name + " is not " + std::to_string(cur->width) + " wide");
      for (char c : l)
        if (!cur->keys.count(c)) return fail(file, line, std::string("no key for '") + c + "'");
      cur->rows.push_back(l);
    } else {
      return fail(file, line, "unexpected line");
    }
  }
  if (rows_due()) return fail(file, line, "rows missing for " + cur->name);
  return true;
}

bool write_png(const image_t& img, const std::string& dir) {
  std::vector<unsigned char> px;
  for (const std::string& row : img.rows)
    for (char c : row) {
      const uint32_t v = img.keys.at(c);
      for (int shift = 24; shift >= 0; shift -= 8) px.push_back(static_cast<unsigned char>(v >> shift));
    }
  png_image out{};
  out.version = PNG_IMAGE_VERSION;
  out.width = static_cast<png_uint_32>(img.width);
  out.height = static_cast<png_uint_32>(img.height);
  out.format = PNG_FORMAT_RGBA;
  const std::string path = dir + "/" + img.name, temp = path + ".tmp";
  if (!png_image_write_to_file(&out, temp.c_str(), 0, px.data(), 0, nullptr) ||
      std::rename(temp.c_str(), path.c_str()) != 0) {
    std::remove(temp.c_str());
    std::fprintf(stderr, "imagegen: %s cannot be written\n", path.c_str());
    return false;
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: imagegen IMAGES.txt OUTDIR\n");
    return 2;
  }
  std::vector<image_t> images;
  if (!read_images(argv[1], images)) return 1;
  for (const image_t& img : images)
    if (!write_png(img, argv[2])) return 1;
  return 0;
}
