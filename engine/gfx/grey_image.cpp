// ".png" items: an image read as bytes, one grey byte a pixel (its first
// channel), for data that is an image but no texture (the cities' shadow
// maps). Textures read their images through ".tobj" items instead.
#include <cstring>
#include <new>
#include <string>

#include "gfx/files.h"
#include "gfx/image.h"
#include "vx/api.h"
#include "vx/item.h"
#include "vx/render.h"

namespace vx::gfx {
namespace {

void* grey_mem_load(c_item_t* item) {
  std::string bytes, why;
  png_pixels_t px;
  if (!read_file(item->name, &bytes, &why) || !png_decode(bytes.data(), bytes.size(), &px, &why)) {
    ::warning("[gfx] '%s': %s", item->name, why.c_str());
    return nullptr;
  }
  const size_t n = static_cast<size_t>(px.width) * px.height;
  auto* block = static_cast<uint8_t*>(ci_alloc_mem_fix(item, sizeof(grey_image_t) + n));
  if (!block) return nullptr;
  new (block) grey_image_t{px.width, px.height};
  uint8_t* out = block + sizeof(grey_image_t);
  for (size_t i = 0; i < n; ++i) out[i] = px.rgba[i * 4];
  item->flags |= CI_F_LOADED;
  // The block came pinned; the caller's pin is its own.
  vx_ci_unpin(item);
  return block;
}

void grey_mem_free(c_item_t* item) { ci_free_mem(item); }

c_item_ops grey_ops = {grey_mem_load, nullptr,       grey_mem_free, nullptr, nullptr, nullptr,
                       nullptr,       CI_NO_HWTYPE, CI_NO_TYPE_ID, 0,       false};

}  // namespace

void register_grey_image_type() { vx_mm_register_type(".png", &grey_ops); }

}  // namespace vx::gfx

const uint8_t* grey_image_pixels(const grey_image_t* image) {
  return image ? reinterpret_cast<const uint8_t*>(image) + sizeof(grey_image_t) : nullptr;
}
