// The glyph art fontgen reads (one glyph a line: the character, or "space",
// then nine rows of five pixels, '#' lit, top first; "//" lines are comments)
// and the atlas and fonts it makes of it.
#pragma once

#include <map>
#include <string>
#include <vector>

namespace fontgen {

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

// Every glyph from first to first + count - 1, once; false with
// "name:line: cause" in why.
bool read_glyphs(const std::string& text, const std::string& name, std::map<int, glyph_t>* out, std::string* why);
// The atlas as RGBA rows, top first, and the advance widths of the glyphs.
std::vector<unsigned char> atlas_of(const std::map<int, glyph_t>& glyphs, std::string* widths);
bool png_of(const std::vector<unsigned char>& rgba, std::string* out);
std::string font_text(int scale, const std::string& widths);

}  // namespace fontgen
