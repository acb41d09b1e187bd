// Small PNG fixtures made in code.
#pragma once

#include <png.h>

#include <cstdint>
#include <string>
#include <vector>

// A w x h PNG whose every pixel is rgba (red in the lowest byte).
inline std::string png_bytes(int w, int h, uint32_t rgba) {
  std::vector<uint8_t> px(static_cast<size_t>(w * h * 4));
  for (size_t i = 0; i < px.size(); i += 4)
    for (int c = 0; c < 4; ++c) px[i + c] = static_cast<uint8_t>(rgba >> (8 * c));
  png_image img{};
  img.version = PNG_IMAGE_VERSION;
  img.width = static_cast<png_uint_32>(w);
  img.height = static_cast<png_uint_32>(h);
  img.format = PNG_FORMAT_RGBA;
  png_alloc_size_t size = 0;
  png_image_write_to_memory(&img, nullptr, &size, 0, px.data(), 0, nullptr);
  std::string out(size, '\0');
  png_image_write_to_memory(&img, out.data(), &size, 0, px.data(), 0, nullptr);
  out.resize(size);
  return out;
}
