// fontgen's glyph art on arbitrary text: what it accepts makes an atlas the
// engine's PNG decoder reads back pixel for pixel, and fonts the definition
// reader reads.
#include <cstdint>
#include <map>
#include <string>

#include "gfx/image.h"
#include "glyph_art.h"
#include "support/fuzz.h"
#include "vx/def.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz_quiet();
  std::map<int, fontgen::glyph_t> glyphs;
  std::string why, widths, png;
  if (!fontgen::read_glyphs(std::string(reinterpret_cast<const char*>(data), size), "art", &glyphs, &why)) {
    FUZZ_CHECK(why.rfind("art", 0) == 0);
    return 0;
  }
  const std::vector<unsigned char> rgba = fontgen::atlas_of(glyphs, &widths);
  FUZZ_CHECK(fontgen::png_of(rgba, &png));
  vx::gfx::png_pixels_t px;
  FUZZ_CHECK(vx::gfx::png_decode(png.data(), png.size(), &px, &why));
  FUZZ_CHECK(px.width == fontgen::atlas_w && px.height == fontgen::atlas_h && px.rgba == rgba);
  const std::string font = fontgen::font_text(2, widths);
  def_pool_t pool;
  FUZZ_CHECK(pool.read_from(font.data(), static_cast<uint32_t>(font.size()), "/fonts/mid.font"));
  return 0;
}
