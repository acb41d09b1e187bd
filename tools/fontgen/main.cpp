// fontgen: the engine's fonts rasterised from a typeface by FreeType.
//
//   fontgen FONTS.txt TYPEFACE_DIR OUTDIR
//
// For each font FONTS.txt names, writes into OUTDIR its anti-aliased glyph
// atlas (NAME.png: white, coverage in alpha), the texture and material that
// draw it (NAME.tobj, NAME.mat, for the "ui" shader instance) and NAME.font
// with the advances, bearings, line metrics and kerning pairs the typeface
// gives at that pixel size. The ".font" format is described in
// engine/zml/format.md.
#include <ft2build.h>
#include FT_FREETYPE_H
#include <png.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "write_file.h"

namespace {

// Latin-1: the printable characters from the blank up; 127 to 159 are
// control characters and stay out of the font (their advance is 0).
constexpr int first = 32, count = 224;
constexpr int max_pixels = 128;
const char* const typeface_package = "fonts-dejavu-core";

// One line of FONTS.txt. An empty atlas means the font draws its own; otherwise it is the name of
// the font that does.
struct spec_t {
  std::string name, face;
  int pixels = 0;
  std::string atlas;  // the earlier font of the same typeface and size whose atlas this one shares
};

// A rendered glyph: left is the ink's offset from the pen, top the height of its first row above
// the baseline, and alpha holds w * h coverage bytes without padding.
struct glyph_t {
  int advance = 0;  // 0: not in the typeface
  int left = 0, top = 0;
  int w = 0, h = 0;
  std::vector<unsigned char> alpha;
};

// What rasterise measures, and png_of and font_text both read. The two must be given the same
// font_t, or the cells in the text will not match those in the picture.
struct font_t {
  std::vector<glyph_t> glyphs = std::vector<glyph_t>(count);
  std::vector<int> kerning;  // a b k triples
  int origin = 0, baseline = 0, cell_w = 1, cell_h = 1, leading = 0, columns = 16;
  int line_h = 1, line_top = 0;
  int atlas_w = 1, atlas_h = 1;
};

bool read_specs(const char* path, std::vector<spec_t>* out) {
  std::ifstream f(path);
  if (!f) {
    std::fprintf(stderr, "fontgen: cannot read %s\n", path);
    return false;
  }
  std::string text;
  for (int n = 1; std::getline(f, text); ++n) {
    if (text.empty() || text.rfind("//", 0) == 0) continue;
    std::istringstream words(text);
    spec_t s;
    std::string pixels, rest;
    words >> s.name >> s.face >> pixels;
    s.pixels = std::atoi(pixels.c_str());
    const bool ok = !s.name.empty() &&
                    s.name.find_first_not_of("abcdefghijklmnopqrstuvwxyz0123456789_") == std::string::npos &&
                    !pixels.empty() && pixels.find_first_not_of("0123456789") == std::string::npos && s.pixels >= 4 &&
                    s.pixels <= max_pixels && !(words >> rest);
    if (!ok) {
      std::fprintf(stderr, "fontgen: %s:%d: not \"NAME TYPEFACE PIXELS\"\n", path, n);
      return false;
    }
    // A size already made shares its atlas.
    for (const spec_t& o : *out)
      if (o.atlas.empty() && o.face == s.face && o.pixels == s.pixels) s.atlas = o.name;
    // Only fonts with an atlas of their own were matched above, so a shared name leads straight to
    // the font that draws it, not through a chain. That font is also always an earlier line, which
    // main relies on.
    out->push_back(s);
  }
  return true;
}

// The smallest power of two not below v: 100 gives 128, 128 stays, and anything up to 1 gives 1.
int round_up_pow2(int v) {
  int p = 1;
  while (p < v) p *= 2;
  return p;
}

// Renders each glyph and measures the common cell, then picks the atlas layout, then collects
// kerning. The order matters: the layout needs the final cell size, and the kerning skips glyphs
// whose advance was left at 0.
bool rasterise(FT_Face face, int pixels, font_t* font) {
  if (FT_Set_Pixel_Sizes(face, 0, static_cast<FT_UInt>(pixels))) return false;
  // FreeType measures in 64ths of a pixel. Adding 63 before the shift rounds up, adding 32 rounds
  // to nearest: 848 (13.25 pixels) becomes 14 as an ascent and 13 as a height.
  const int line_ascent = static_cast<int>((face->size->metrics.ascender + 63) >> 6);
  const int line_height = static_cast<int>((face->size->metrics.height + 32) >> 6);
  int ascent = line_ascent;
  int descent = static_cast<int>((-face->size->metrics.descender + 63) >> 6);
  // Starting from 0 and 1 keeps origin from going negative and the cell at least one pixel wide.
  int min_left = 0, right = 1;
  for (int i = 0; i < count; ++i) {
    const FT_ULong c = static_cast<FT_ULong>(first + i);
    if (c >= 127 && c < 160) continue;
    const FT_UInt index = FT_Get_Char_Index(face, c);
    // Index 0 is FreeType's missing glyph. Skipping it leaves the advance at 0, which marks the
    // character as absent.
    if (!index) continue;
    if (FT_Load_Glyph(face, index, FT_LOAD_RENDER | FT_LOAD_TARGET_NORMAL)) return false;
    const FT_GlyphSlot s = face->glyph;
    if (s->bitmap.pixel_mode != FT_PIXEL_MODE_GRAY && s->bitmap.rows > 0) return false;
    glyph_t& g = font->glyphs[static_cast<size_t>(i)];
    // At least 1, because 0 would read as a character the typeface lacks.
    g.advance = std::max(1, static_cast<int>((s->advance.x + 32) >> 6));
    g.w = static_cast<int>(s->bitmap.width);
    g.h = static_cast<int>(s->bitmap.rows);
    g.left = s->bitmap_left;
    g.top = s->bitmap_top;
    g.alpha.resize(static_cast<size_t>(g.w) * static_cast<size_t>(g.h));
    // Copied row by row, since the bitmap's rows are pitch bytes apart, which need not equal the
    // width.
    for (int y = 0; y < g.h; ++y)
      for (int x = 0; x < g.w; ++x)
        g.alpha[static_cast<size_t>(y * g.w + x)] = s->bitmap.buffer[y * s->bitmap.pitch + x];
    if (g.w > 0) {
      min_left = std::min(min_left, g.left);
      right = std::max(right, g.left + g.w);
      ascent = std::max(ascent, g.top);
      descent = std::max(descent, g.h - g.top);
    }
    right = std::max(right, g.advance);
  }
  // The cell holds every glyph's ink with the pen at one column; the line
  // box within it is the typeface's, so lines are as far apart as it asks
  // while accents and descenders that reach past it are still drawn.
  font->origin = -min_left;
  // With ink reaching 2 pixels left of the pen and 15 right of it, origin is 2 and the cell 17
  // wide.
  font->cell_w = font->origin + right;
  font->baseline = ascent;
  font->cell_h = ascent + descent;
  font->line_top = ascent - line_ascent;
  // The line box cannot reach below the cell; what is cut off goes into leading, so line_h +
  // leading is still the typeface's line height.
  font->line_h = std::min(line_height, font->cell_h - font->line_top);
  font->leading = line_height - font->line_h;
  // The columns that give the smallest texture of power-of-two sides, the
  // squarest of equal ones.
  std::pair<long, int> best{-1, 0};
  // For a 9 by 17 cell, 14 columns need 128 by 512 and 15 need 256 by 256. The areas are equal, so
  // the shorter longest side wins; 16 columns only tie with 15 and are passed over.
  for (int columns = 4; columns <= 64; ++columns) {
    const int rows = (count + columns - 1) / columns;
    const int w = round_up_pow2(columns * font->cell_w), h = round_up_pow2(rows * font->cell_h);
    const std::pair<long, int> size{static_cast<long>(w) * h, std::max(w, h)};
    if (best.first >= 0 && size >= best) continue;
    best = size;
    font->columns = columns;
    font->atlas_w = w;
    font->atlas_h = h;
  }
  if (FT_HAS_KERNING(face)) {
    for (int a = 0; a < count; ++a)
      for (int b = 0; b < count; ++b) {
        if (!font->glyphs[static_cast<size_t>(a)].advance || !font->glyphs[static_cast<size_t>(b)].advance) continue;
        FT_Vector k{};
        const FT_UInt ia = FT_Get_Char_Index(face, static_cast<FT_ULong>(first + a));
        const FT_UInt ib = FT_Get_Char_Index(face, static_cast<FT_ULong>(first + b));
        if (FT_Get_Kerning(face, ia, ib, FT_KERNING_DEFAULT, &k)) continue;
        // The sign is taken off before rounding, so both directions round alike: 40 gives 1 and
        // -40 gives -1. Pairs that round to 0 are not stored.
        const int px = static_cast<int>(k.x >= 0 ? (k.x + 32) >> 6 : -((-k.x + 32) >> 6));
        if (px) font->kerning.insert(font->kerning.end(), {first + a, first + b, px});
      }
  }
  return true;
}

bool png_of(const font_t& font, std::string* out) {
  // Gray and alpha: the glyphs are white, their coverage the alpha.
  std::vector<unsigned char> ga(static_cast<size_t>(font.atlas_w) * static_cast<size_t>(font.atlas_h) * 2, 0);
  // Every pixel is white, even outside the glyphs; only the alpha byte written below carries the
  // shape.
  for (size_t p = 0; p < ga.size(); p += 2) ga[p] = 255;
  for (int i = 0; i < count; ++i) {
    const glyph_t& g = font.glyphs[static_cast<size_t>(i)];
    // The same origin and baseline as in rasterise keep the ink inside its cell: with origin 2 a
    // glyph whose left is -2 starts at the cell's first column.
    const int cx = (i % font.columns) * font.cell_w + font.origin + g.left;
    const int cy = (i / font.columns) * font.cell_h + font.baseline - g.top;
    for (int y = 0; y < g.h; ++y)
      for (int x = 0; x < g.w; ++x)
        ga[(static_cast<size_t>(cy + y) * static_cast<size_t>(font.atlas_w) + static_cast<size_t>(cx + x)) * 2 + 1] =
            g.alpha[static_cast<size_t>(y * g.w + x)];
  }
  png_image img{};
  img.version = PNG_IMAGE_VERSION;
  img.width = static_cast<png_uint_32>(font.atlas_w);
  img.height = static_cast<png_uint_32>(font.atlas_h);
  img.format = PNG_FORMAT_GA;
  png_alloc_size_t size = 0;
  // The first call, with no buffer, asks for the size; the second writes the PNG.
  if (!png_image_write_to_memory(&img, nullptr, &size, 0, ga.data(), 0, nullptr)) return false;
  out->assign(size, '\0');
  if (!png_image_write_to_memory(&img, out->data(), &size, 0, ga.data(), 0, nullptr)) return false;
  out->resize(size);
  return true;
}

// The material is named after atlas, which differs from s.name when the font shares another's
// picture.
std::string font_text(const spec_t& s, const std::string& atlas, const font_t& f) {
  std::ostringstream o;
  o << "// Written by tools/fontgen: " << s.face << " at " << s.pixels << " pixels.\n"
    << "def font {\n"
    << " material:\"" << atlas << ".mat\"\n"
    << " first:\"" << first << "\"\n"
    << " count:\"" << count << "\"\n"
    << " columns:\"" << f.columns << "\"\n"
    << " cell:\"" << f.cell_w << ' ' << f.cell_h << "\"\n"
    << " atlas:\"" << f.atlas_w << ' ' << f.atlas_h << "\"\n"
    << " baseline:\"" << f.baseline << "\"\n"
    << " line:\"" << f.line_h << ' ' << f.line_top << "\"\n"
    << " leading:\"" << f.leading << "\"\n"
    << " origin:\"" << f.origin << "\"\n";
  std::string widths, ink, kerning;
  // One width and one pair of ink start and ink width for each code, absent ones included, so the
  // position in the list gives the code. A glyph without ink writes "0 0".
  for (const glyph_t& g : f.glyphs) {
    widths += (widths.empty() ? "" : " ") + std::to_string(g.advance);
    ink += (ink.empty() ? "" : " ") + std::to_string(g.w ? f.origin + g.left : 0) + ' ' + std::to_string(g.w);
  }
  for (size_t i = 0; i < f.kerning.size(); ++i) kerning += (i ? " " : "") + std::to_string(f.kerning[i]);
  o << " widths:\"" << widths << "\"\n ink:\"" << ink << "\"\n";
  if (!kerning.empty()) o << " kerning:\"" << kerning << "\"\n";
  o << "}\n";
  return o.str();
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: fontgen FONTS.txt TYPEFACE_DIR OUTDIR\n");
    return 2;
  }
  std::vector<spec_t> specs;
  if (!read_specs(argv[1], &specs)) return 1;
  FT_Library lib = nullptr;
  if (FT_Init_FreeType(&lib)) {
    std::fprintf(stderr, "fontgen: FreeType does not start\n");
    return 1;
  }
  const std::string dir = argv[3];
  // Finished fonts by name. A font that shares an atlas takes its metrics from here, which works
  // because the font that draws the atlas comes earlier in specs.
  std::map<std::string, font_t> made;
  int status = 0;
  for (const spec_t& s : specs) {
    const std::string atlas = s.atlas.empty() ? s.name : s.atlas;
    std::vector<std::pair<std::string, std::string>> files;
    if (s.atlas.empty()) {
      const std::string path = std::string(argv[2]) + "/" + s.face;
      FT_Face face = nullptr;
      if (FT_New_Face(lib, path.c_str(), 0, &face)) {
        std::fprintf(stderr, "fontgen: the typeface %s is missing or unreadable (Debian package %s)\n", path.c_str(),
                     typeface_package);
        status = 1;
        break;
      }
      font_t f;
      const bool ok = rasterise(face, s.pixels, &f);
      // Released before the result is looked at, so the failing path does not leak the face.
      FT_Done_Face(face);
      std::string png;
      if (!ok || !png_of(f, &png)) {
        std::fprintf(stderr, "fontgen: %s at %d pixels cannot be rasterised\n", path.c_str(), s.pixels);
        status = 1;
        break;
      }
      files.emplace_back(s.name + ".png", png);
      files.emplace_back(s.name + ".tobj",
                         "def texture {\n image:\"" + s.name + ".png\"\n wrap:\"clamp\"\n filter:\"nearest\"\n}\n");
      files.emplace_back(s.name + ".mat", "def material {\n shader:\"ui\"\n texture:\"" + s.name + ".tobj\"\n}\n");
      made[s.name] = f;
    }
    // For a shared atlas this is the only file: the picture, texture and material were written
    // with the font that owns them.
    files.emplace_back(s.name + ".font", font_text(s, atlas, made[atlas]));
    for (const auto& file : files)
      if (!write_file_atomic(dir + "/" + file.first, file.second.data(), file.second.size())) {
        std::fprintf(stderr, "fontgen: cannot write %s/%s\n", dir.c_str(), file.first.c_str());
        status = 1;
      }
    // The first font that fails ends the run, after each of its files was tried. Fonts finished
    // before it stay written.
    if (status) break;
  }
  FT_Done_FreeType(lib);
  return status;
}
