// Small PNG fixtures made in code.
#pragma once

#include <png.h>

#include <cstdint>
#include <string>
#include <vector>

// A w x h PNG of the texels (RGBA words, red lowest), row 0 first.
inline std::string png_of_texels(int w, int h, const std::vector<uint32_t>& texels) {
  std::vector<uint8_t> px;
  for (uint32_t t : texels)
    for (int c = 0; c < 4; ++c) px.push_back(static_cast<uint8_t>(t >> (8 * c)));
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

// A w x h PNG whose every pixel is rgba (red in the lowest byte).
inline std::string png_bytes(int w, int h, uint32_t rgba) {
  return png_of_texels(w, h, std::vector<uint32_t>(static_cast<size_t>(w * h), rgba));
}
