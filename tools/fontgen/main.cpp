// fontgen: the engine's bitmap fonts from their readable glyph art.
//
//   fontgen GLYPHS.txt OUTDIR
//
// Writes into OUTDIR the glyph atlas (default.png), its texture and material
// (default.tobj, default.mat, for the "ui" shader instance) and the fonts
// that share them: default.font and sml.font at one pixel a texel, mid.font
// at two and big.font at three. The ".font" format is described in
// engine/zml/format.md.
#include <png.h>

#include <cstdio>
#include <fstream>
#include <iostream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace {

constexpr int first = 32, count = 95, columns = 16;
constexpr int art_w = 5, art_rows = 9;
// A cell: a row of margin above the art, and one below.
constexpr int cell_w = 6, cell_h = art_rows + 2;
constexpr int baseline = 8;  // the top margin and the seven rows above it
constexpr int leading = 2;
constexpr int atlas_w = 128, atlas_h = 128;
constexpr int blank_width = 3;

struct glyph_t {
  std::vector<std::string> rows;
};

bool write_file(const std::string& path, const std::string& bytes) {
  const std::string temp = path + ".tmp";
  {
    std::ofstream f(temp, std::ios::binary | std::ios::trunc);
    if (!f.write(bytes.data(), static_cast<std::streamsize>(bytes.size())) || !f.flush()) {
      std::remove(temp.c_str());
      return false;
    }
  }
  if (std::rename(temp.c_str(), path.c_str()) == 0) return true;
  std::remove(temp.c_str());
  return false;
}

bool read_glyphs(const char* path, std::map<int, glyph_t>* out) {
  std::ifstream f(path);
  if (!f) {
    std::fprintf(stderr, "fontgen: cannot read %s\n", path);
    return false;
  }
  std::string line;
  int n = 0;
  while (std::getline(f, line)) {
    ++n;
    if (line.empty() || line.rfind("//", 0) == 0) continue;
    std::istringstream words(line);
    std::string name;
    words >> name;
    const int c = name == "space" ? ' ' : name.size() == 1 ? static_cast<unsigned char>(name[0]) : -1;
    glyph_t g;
    std::string row;
    while (words >> row) g.rows.push_back(row);
    bool ok = c >= first && c < first + count && g.rows.size() == art_rows && !out->count(c);
    for (const std::string& r : g.rows) ok = ok && r.size() == art_w && r.find_first_not_of(".#") == std::string::npos;
    if (!ok) {
      std::fprintf(stderr, "fontgen: %s:%d: not a glyph of %d rows of %d pixels\n", path, n, art_rows, art_w);
      return false;
    }
    (*out)[c] = g;
  }
  if (static_cast<int>(out->size()) != count) {
    std::fprintf(stderr, "fontgen: %s holds %zu glyphs, not %d\n", path, out->size(), count);
    return false;
  }
  return true;
}

// The art moved to the cell's left edge; the width it advances.
int place(const glyph_t& g, int cell, std::vector<unsigned char>* rgba) {
  int left = art_w, right = -1;
  for (const std::string& r : g.rows)
    for (int x = 0; x < art_w; ++x)
      if (r[static_cast<size_t>(x)] == '#') left = std::min(left, x), right = std::max(right, x);
  if (right < 0) return blank_width;
  const int cx = (cell % columns) * cell_w, cy = (cell / columns) * cell_h;
  for (int y = 0; y < art_rows; ++y)
    for (int x = left; x <= right; ++x)
      if (g.rows[static_cast<size_t>(y)][static_cast<size_t>(x)] == '#') {
        const size_t p = (static_cast<size_t>(cy + 1 + y) * atlas_w + static_cast<size_t>(cx + x - left)) * 4;
        for (int k = 0; k < 4; ++k) (*rgba)[p + static_cast<size_t>(k)] = 255;
      }
  return right - left + 2;
}

bool png_of(const std::vector<unsigned char>& rgba, std::string* out) {
  png_image img{};
  img.version = PNG_IMAGE_VERSION;
  img.width = atlas_w;
  img.height = atlas_h;
  img.format = PNG_FORMAT_RGBA;
  png_alloc_size_t size = 0;
  if (!png_image_write_to_memory(&img, nullptr, &size, 0, rgba.data(), 0, nullptr)) return false;
  out->assign(size, '\0');
  if (!png_image_write_to_memory(&img, out->data(), &size, 0, rgba.data(), 0, nullptr)) return false;
  out->resize(size);
  return true;
}

std::string font_text(int scale, const std::string& widths) {
  std::ostringstream s;
  s << "// Written by tools/fontgen from tools/fontgen/glyphs.txt.\n"
    << "def font {\n"
    << " material:\"default.mat\"\n"
    << " first:\"" << first << "\"\n"
    << " count:\"" << count << "\"\n"
    << " columns:\"" << columns << "\"\n"
    << " cell:\"" << cell_w << ' ' << cell_h << "\"\n"
    << " atlas:\"" << atlas_w << ' ' << atlas_h << "\"\n"
    << " baseline:\"" << baseline << "\"\n"
    << " leading:\"" << leading << "\"\n"
    << " scale:\"" << scale << "\"\n"
    << " widths:\"" << widths << "\"\n"
    << "}\n";
  return s.str();
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: fontgen GLYPHS.txt OUTDIR\n");
    return 2;
  }
  std::map<int, glyph_t> glyphs;
  if (!read_glyphs(argv[1], &glyphs)) return 1;
  std::vector<unsigned char> rgba(static_cast<size_t>(atlas_w) * atlas_h * 4, 0);
  std::string widths;
  for (int c = first; c < first + count; ++c) {
    if (!widths.empty()) widths += ' ';
    widths += std::to_string(place(glyphs[c], c - first, &rgba));
  }
  std::string png;
  if (!png_of(rgba, &png)) {
    std::fprintf(stderr, "fontgen: the atlas cannot be encoded\n");
    return 1;
  }
  const std::string dir = argv[2];
  const std::pair<std::string, std::string> files[] = {
      {"default.png", png},
      {"default.tobj", "def texture {\n image:\"default.png\"\n wrap:\"clamp\"\n filter:\"nearest\"\n}\n"},
      {"default.mat", "def material {\n shader:\"ui\"\n texture:\"default.tobj\"\n}\n"},
      {"default.font", font_text(1, widths)},
      {"sml.font", font_text(1, widths)},
      {"mid.font", font_text(2, widths)},
      {"big.font", font_text(3, widths)},
  };
  for (const auto& f : files)
    if (!write_file(dir + "/" + f.first, f.second)) {
      std::fprintf(stderr, "fontgen: cannot write %s/%s\n", dir.c_str(), f.first.c_str());
      return 1;
    }
  return 0;
}
