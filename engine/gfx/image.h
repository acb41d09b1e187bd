// PNG reading for the texture loader (private).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "vx/gfx.h"

namespace vx::gfx {

constexpr uint32_t max_image_side = 8192;

struct png_pixels_t {
  uint32_t width = 0;
  uint32_t height = 0;
  std::vector<uint8_t> rgba;  // rows top first
};

// Decodes a PNG held in memory to RGBA; false with the cause in why.
bool png_decode(const void* data, size_t size, png_pixels_t* out, std::string* why);

// A height image's PNG: grey of up to 8 bits (format 5), 16-bit grey
// (format 6) or 8-bit RGB (format 1), at most max_himg_side a side.
constexpr uint32_t max_himg_side = 4096;
struct himg_pixels_t {
  uint32_t width = 0;
  uint32_t height = 0;
  uint32_t format = 0;
  std::vector<uint8_t> samples;  // rows top first; 16-bit samples in the machine's order
};
bool himg_decode(const void* data, size_t size, himg_pixels_t* out, std::string* why);

}  // namespace vx::gfx
