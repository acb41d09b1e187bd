// A PNG read back as 8-bit RGB rows, top row first (a host's screenshot).
#pragma once

#include <png.h>

#include <cstdint>
#include <string>
#include <vector>

struct picture_t {
  int width = 0, height = 0;
  std::vector<uint8_t> rgb;
  bool ok() const { return width > 0; }
  const uint8_t* at(int x, int y) const { return &rgb[(size_t(y) * width + x) * 3]; }
};

// Empty (width 0) when the file cannot be read as a PNG.
inline picture_t read_picture(const std::string& path) {
  picture_t p;
  png_image img{};
  img.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&img, path.c_str())) return p;
  img.format = PNG_FORMAT_RGB;
  p.rgb.resize(PNG_IMAGE_SIZE(img));
  if (!png_image_finish_read(&img, nullptr, p.rgb.data(), 0, nullptr)) return p;
  p.width = static_cast<int>(img.width), p.height = static_cast<int>(img.height);
  return p;
}
