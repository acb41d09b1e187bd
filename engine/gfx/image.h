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

}  // namespace vx::gfx
