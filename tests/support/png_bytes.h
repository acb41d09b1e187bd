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

// A w x h PNG of one channel (grey) or three (RGB) of depth bits, from
// samples row by row (each below 2^depth), written through libpng's writer.
inline std::string png_of_samples(int w, int h, int depth, bool rgb, const std::vector<uint16_t>& samples,
                                  bool interlaced = false) {
  std::string out;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    return {};
  }
  png_set_write_fn(
      png, &out,
      [](png_structp p, png_bytep data, png_size_t n) {
        static_cast<std::string*>(png_get_io_ptr(p))->append(reinterpret_cast<const char*>(data), n);
      },
      nullptr);
  png_set_IHDR(png, info, static_cast<png_uint_32>(w), static_cast<png_uint_32>(h), depth,
               rgb ? PNG_COLOR_TYPE_RGB : PNG_COLOR_TYPE_GRAY,
               interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
               PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  const int channels = rgb ? 3 : 1;
  const size_t row_bytes = (static_cast<size_t>(w) * channels * depth + 7) / 8;
  std::vector<std::vector<uint8_t>> rows(static_cast<size_t>(h), std::vector<uint8_t>(row_bytes, 0));
  for (int y = 0; y < h; ++y)
    for (int i = 0; i < w * channels; ++i) {
      const uint16_t v = samples[static_cast<size_t>(y) * w * channels + i];
      std::vector<uint8_t>& r = rows[static_cast<size_t>(y)];
      if (depth == 16) {
        r[2 * i] = static_cast<uint8_t>(v >> 8);
        r[2 * i + 1] = static_cast<uint8_t>(v);
      } else {
        const int bit = i * depth;
        r[bit / 8] |= static_cast<uint8_t>(v << (8 - depth - bit % 8));
      }
    }
  std::vector<png_bytep> pointers;
  for (auto& r : rows) pointers.push_back(r.data());
  png_write_image(png, pointers.data());
  png_write_end(png, info);
  png_destroy_write_struct(&png, &info);
  return out;
}
