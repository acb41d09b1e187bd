// attngen: the attenuation texture of the distance-attenuated shaders.
//
//   attngen OUT.png [SIZE]
//
// Writes a SIZE x SIZE (default 64) RGBA image: white, its alpha 1 within
// four fifths of the radius from the centre and falling linearly to 0 at the
// edge and beyond, so that what the texture is laid on fades between 1228.8
// and 1536 units from the camera at its centre.
#include <png.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

constexpr double inner = 0.8;  // 1228.8 / 1536

unsigned char falloff(double r) {
  if (r <= inner) return 255;
  if (r >= 1.0) return 0;
  return static_cast<unsigned char>(std::lround(255.0 * (1.0 - r) / (1.0 - inner)));
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2 || argc > 3) {
    std::fprintf(stderr, "usage: attngen OUT.png [SIZE]\n");
    return 2;
  }
  const int size = argc == 3 ? std::atoi(argv[2]) : 64;
  if (size < 2 || size > 4096) {
    std::fprintf(stderr, "attngen: a size from 2 to 4096, not '%s'\n", argv[2]);
    return 2;
  }
  std::vector<unsigned char> pixels(static_cast<size_t>(size) * size * 4);
  for (int y = 0; y < size; ++y)
    for (int x = 0; x < size; ++x) {
      // Texel centres, -1 to 1 across the image.
      const double dx = (x + 0.5) * 2.0 / size - 1.0, dy = (y + 0.5) * 2.0 / size - 1.0;
      unsigned char* p = &pixels[(static_cast<size_t>(y) * size + x) * 4];
      p[0] = p[1] = p[2] = 255;
      p[3] = falloff(std::sqrt(dx * dx + dy * dy));
    }
  // Written beside and renamed: a failed run leaves no half-written image.
  const std::string temp = std::string(argv[1]) + ".tmp";
  png_image img{};
  img.version = PNG_IMAGE_VERSION;
  img.width = static_cast<png_uint_32>(size);
  img.height = static_cast<png_uint_32>(size);
  img.format = PNG_FORMAT_RGBA;
  if (!png_image_write_to_file(&img, temp.c_str(), 0, pixels.data(), 0, nullptr) ||
      std::rename(temp.c_str(), argv[1]) != 0) {
    std::fprintf(stderr, "attngen: cannot write %s\n", argv[1]);
    std::remove(temp.c_str());
    return 1;
  }
  return 0;
}
