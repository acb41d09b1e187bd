// The height image decoder on arbitrary bytes: what it accepts is an image
// within the side bound in one of the three PNG formats, its samples filling
// the rows exactly.
#include <cstdint>
#include <string>

#include "gfx/image.h"
#include "support/fuzz.h"
#include "vx/render.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz_quiet();
  vx::gfx::himg_pixels_t px;
  std::string why;
  if (!vx::gfx::himg_decode(data, size, &px, &why)) {
    FUZZ_CHECK(!why.empty());
    FUZZ_CHECK(px.samples.empty());
    return 0;
  }
  FUZZ_CHECK(px.format == HIMG_GREY8 || px.format == HIMG_GREY16 || px.format == HIMG_RGB8);
  FUZZ_CHECK(px.width >= 1 && px.width <= vx::gfx::max_himg_side);
  FUZZ_CHECK(px.height >= 1 && px.height <= vx::gfx::max_himg_side);
  FUZZ_CHECK(px.samples.size() == size_t(px.width) * px.height * himg_sample_size(px.format));
  return 0;
}
