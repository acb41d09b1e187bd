// fontgen's glyph art, read into glyphs and drawn into the atlas.
#include "glyph_art.h"

#include <png.h>

#include <algorithm>
#include <sstream>

namespace fontgen {

namespace {

// The art moved to the cell's left edge; the width it advances.
int place(const glyph_t& g, int cell, std::vector<unsigned char>* rgba) {
  // The two start crossed, so art with no '#' leaves right at -1 and returns blank_width before
  // anything is drawn.
  int left = art_w, right = -1;
  for (const std::string& r : g.rows)
    for (int x = 0; x < art_w; ++x)
      if (r[static_cast<size_t>(x)] == '#') left = std::min(left, x), right = std::max(right, x);
  if (right < 0) return blank_width;
  const int cx = (cell % columns) * cell_w, cy = (cell / columns) * cell_h;
  for (int y = 0; y < art_rows; ++y)
    for (int x = left; x <= right; ++x)
      if (g.rows[static_cast<size_t>(y)][static_cast<size_t>(x)] == '#') {
        // The 1 skips the cell's top margin row and the 4 is the bytes of a pixel. Code 65 is cell
        // 33, so column 1 and row 2: its art starts at x 6, y 23.
        const size_t p = (static_cast<size_t>(cy + 1 + y) * atlas_w + static_cast<size_t>(cx + x - left)) * 4;
        for (int k = 0; k < 4; ++k) (*rgba)[p + static_cast<size_t>(k)] = 255;
      }
  // The ink's width and one pixel of gap: ink in columns 1 to 3 advances 3 - 1 + 2 = 4.
  return right - left + 2;
}

}  // namespace

bool read_glyphs(const std::string& text, const std::string& name, std::map<int, glyph_t>* out, std::string* why) {
  std::istringstream f(text);
  std::string line;
  int n = 0;
  while (std::getline(f, line)) {
    ++n;
    if (line.empty() || line.rfind("//", 0) == 0) continue;
    std::istringstream words(line);
    std::string glyph;
    words >> glyph;
    // The blank is spelled out because >> skips it. The cast keeps bytes above 127 positive, and
    // -1 fails the range test below.
    const int c = glyph == "space" ? ' ' : glyph.size() == 1 ? static_cast<unsigned char>(glyph[0]) : -1;
    glyph_t g;
    std::string row;
    while (words >> row) g.rows.push_back(row);
    bool ok = c >= first && c < first + count && g.rows.size() == art_rows && !out->count(c);
    for (const std::string& r : g.rows) ok = ok && r.size() == art_w && r.find_first_not_of(".#") == std::string::npos;
    if (!ok) {
      *why = name + ":" + std::to_string(n) + ": not a glyph of " + std::to_string(art_rows) + " rows of " +
             std::to_string(art_w) + " pixels";
      return false;
    }
    (*out)[c] = g;
  }
  // Each code was checked to be in range and new, so reaching count means none is missing. This
  // relies on the map coming in empty.
  if (static_cast<int>(out->size()) != count) {
    *why = name + " holds " + std::to_string(out->size()) + " glyphs, not " + std::to_string(count);
    return false;
  }
  return true;
}

std::vector<unsigned char> atlas_of(const std::map<int, glyph_t>& glyphs, std::string* widths) {
  std::vector<unsigned char> rgba(static_cast<size_t>(atlas_w) * atlas_h * 4, 0);
  widths->clear();
  // One width for each code, in code order. A code with no glyph still takes its place, and its
  // cell stays transparent.
  for (int c = first; c < first + count; ++c) {
    if (!widths->empty()) *widths += ' ';
    auto g = glyphs.find(c);
    *widths += std::to_string(g == glyphs.end() ? blank_width : place(g->second, c - first, &rgba));
  }
  return rgba;
}

bool png_of(const std::vector<unsigned char>& rgba, std::string* out) {
  png_image img{};
  img.version = PNG_IMAGE_VERSION;
  img.width = atlas_w;
  img.height = atlas_h;
  img.format = PNG_FORMAT_RGBA;
  // With a null buffer libpng only reports the size it needs; the second call fills the buffer and
  // sets size to what it used.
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

}  // namespace fontgen
