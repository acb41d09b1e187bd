// fontgen: the engine's bitmap fonts from their readable glyph art.
//
//   fontgen GLYPHS.txt OUTDIR
//
// Writes into OUTDIR the glyph atlas (default.png), its texture and material
// (default.tobj, default.mat, for the "ui" shader instance) and the fonts
// that share them: default.font and sml.font at one pixel a texel, mid.font
// at two and big.font at three. The ".font" format is described in
// engine/zml/format.md.
#include <cstdio>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "glyph_art.h"

using namespace fontgen;

namespace {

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

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: fontgen GLYPHS.txt OUTDIR\n");
    return 2;
  }
  std::ifstream in(argv[1], std::ios::binary);
  if (!in) {
    std::fprintf(stderr, "fontgen: cannot read %s\n", argv[1]);
    return 1;
  }
  std::stringstream text;
  text << in.rdbuf();
  std::map<int, glyph_t> glyphs;
  std::string why;
  if (!read_glyphs(text.str(), argv[1], &glyphs, &why)) {
    std::fprintf(stderr, "fontgen: %s\n", why.c_str());
    return 1;
  }
  std::string widths;
  const std::vector<unsigned char> rgba = atlas_of(glyphs, &widths);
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
