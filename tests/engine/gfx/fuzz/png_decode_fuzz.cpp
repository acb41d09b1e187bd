// The PNG decoder on arbitrary bytes: what it accepts is an image within the
// side bound with four bytes a pixel.
#include <cstdint>
#include <string>

#include "gfx/image.h"
#include "support/fuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz_quiet();
  vx::gfx::png_pixels_t px;
  std::string why;
  if (!vx::gfx::png_decode(data, size, &px, &why)) {
    FUZZ_CHECK(!why.empty());
    return 0;
  }
  FUZZ_CHECK(px.width >= 1 && px.width <= vx::gfx::max_image_side);
  FUZZ_CHECK(px.height >= 1 && px.height <= vx::gfx::max_image_side);
  FUZZ_CHECK(px.rgba.size() == size_t(px.width) * px.height * 4);
  return 0;
}
