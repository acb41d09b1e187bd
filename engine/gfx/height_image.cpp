// Height images: ".himg" items over PNG images, and height images made in
// memory. Terrain reads its samples from them.
//
// ".himg" is a definition file with one object:
//
//   def height_image {
//     image:"terrain.png"     PNG, relative to the .himg's folder or absolute
//   }
//
// The PNG decides the format: grey of 1 to 8 bits gives format 5 (one byte a
// sample, widened to 8 bits), 16-bit grey format 6 (two bytes), 8-bit RGB
// format 1 (three bytes); any other kind, a side past 4096, or a damaged or
// truncated file is refused with a line naming the file and the cause, and
// the item stays unloaded. Format 2 (four bytes, unsigned) is only made in
// memory (himg_create). The item's data is a height_image_t and the samples.
#include <png.h>

#include <bit>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <new>
#include <string>

#include "gfx/files.h"
#include "gfx/image.h"
#include "vx/api.h"
#include "vx/def.h"
#include "vx/item.h"
#include "vx/render.h"

namespace vx::gfx {
namespace {

struct png_source_t {
  const uint8_t* next;
  size_t left;
};

struct png_failure_t {
  char text[160];
};

void read_bytes(png_structp png, png_bytep out, png_size_t n) {
  auto* src = static_cast<png_source_t*>(png_get_io_ptr(png));
  if (n > src->left) png_error(png, "the file is truncated");
  std::memcpy(out, src->next, n);
  src->next += n;
  src->left -= n;
}

void on_png_error(png_structp png, png_const_charp text) {
  auto* f = static_cast<png_failure_t*>(png_get_error_ptr(png));
  std::snprintf(f->text, sizeof f->text, "%s", text && text[0] ? text : "the image data is damaged");
  png_longjmp(png, 1);
}

void on_png_warning(png_structp, png_const_charp) {}

// Everything from the header to the end chunk; png_error leaves through the
// caller's setjmp, so nothing here may need a destructor.
void read_png(png_structp png, png_infop info, himg_pixels_t* out) {
  png_read_info(png, info);
  png_uint_32 width = 0, height = 0;
  int depth = 0, colour = 0;
  png_get_IHDR(png, info, &width, &height, &depth, &colour, nullptr, nullptr, nullptr);
  if (colour == PNG_COLOR_TYPE_GRAY) {
    if (depth < 8) png_set_expand_gray_1_2_4_to_8(png);
    out->format = depth == 16 ? HIMG_GREY16 : HIMG_GREY8;
    if (depth == 16 && std::endian::native == std::endian::little) png_set_swap(png);
  } else if (colour == PNG_COLOR_TYPE_RGB && depth == 8) {
    out->format = HIMG_RGB8;
  } else {
    png_error(png, "not a height image (grey, or RGB of 8 bits)");
  }
  const int passes = png_set_interlace_handling(png);
  png_read_update_info(png, info);
  const size_t row_bytes = png_get_rowbytes(png, info);
  if (row_bytes != static_cast<size_t>(width) * himg_sample_size(out->format))
    png_error(png, "unexpected row size");
  out->width = width;
  out->height = height;
  out->samples.assign(row_bytes * height, 0);
  for (int p = 0; p < passes; ++p)
    for (png_uint_32 y = 0; y < height; ++y) png_read_row(png, out->samples.data() + y * row_bytes, nullptr);
  png_read_end(png, nullptr);
}

void* himg_mem_load(c_item_t* item) {
  def_pool_t pool;
  const def_obj_t* obj = read_def_item(item, &pool, "height_image");
  if (!obj) return nullptr;
  const char* name = item->name;
  const char* image = obj->get_value("image");
  std::string path, bytes, why;
  himg_pixels_t px;
  if (!image || !image[0]) {
    why = "no image named";
  } else if (!file_relative_name(name, image, &path)) {
    why = std::string("bad image name '") + image + "'";
  } else if (!read_file(path.c_str(), &bytes, &why) || !himg_decode(bytes.data(), bytes.size(), &px, &why)) {
    why = "image '" + path + "': " + why;
  }
  if (!why.empty()) {
    ::error("[gfx] '%s': %s", name, why.c_str());
    return nullptr;
  }
  auto* block = static_cast<uint8_t*>(ci_alloc_mem_fix(item, sizeof(height_image_t) + px.samples.size()));
  if (!block) return nullptr;
  new (block) height_image_t{static_cast<uint16_t>(px.width), static_cast<uint16_t>(px.height), px.format,
                             static_cast<uint32_t>(px.samples.size()), 0};
  std::memcpy(block + sizeof(height_image_t), px.samples.data(), px.samples.size());
  item->flags |= CI_F_LOADED;
  // The block came pinned; the caller's pin is its own.
  vx_ci_unpin(item);
  return block;
}

void himg_mem_free(c_item_t* item) { ci_free_mem(item); }

c_item_ops himg_ops = {himg_mem_load, nullptr,       himg_mem_free, nullptr, nullptr, nullptr,
                       nullptr,       CI_NO_HWTYPE, CI_NO_TYPE_ID, 0,       false};

}  // namespace

bool himg_decode(const void* data, size_t size, himg_pixels_t* out, std::string* why) {
  *out = himg_pixels_t{};
  if (!data || size < 8 || png_sig_cmp(static_cast<png_const_bytep>(data), 0, 8) != 0) {
    *why = "not a PNG";
    return false;
  }
  png_failure_t failure{};
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &failure, on_png_error, on_png_warning);
  png_infop info = png ? png_create_info_struct(png) : nullptr;
  if (!info) {
    png_destroy_read_struct(png ? &png : nullptr, nullptr, nullptr);
    *why = "no memory for the decoder";
    return false;
  }
  png_source_t source{static_cast<const uint8_t*>(data), size};
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_read_struct(&png, &info, nullptr);
    *out = himg_pixels_t{};
    *why = failure.text;
    return false;
  }
  png_set_read_fn(png, &source, read_bytes);
  png_set_user_limits(png, max_himg_side, max_himg_side);
  read_png(png, info, out);
  png_destroy_read_struct(&png, &info, nullptr);
  return true;
}

void register_height_image_type() { vx_mm_register_type(".himg", &himg_ops); }

namespace {

c_item_t* new_height_item(const char* name, uint32_t width, uint32_t height, uint32_t format, const void* samples) {
  const uint32_t sample = himg_sample_size(format);
  if (!sample || width == 0 || height == 0 || width > 0xFFFF || height > 0xFFFF || !samples) {
    ::error("[gfx] himg_create '%s': %ux%u samples of format %u cannot make a height image", name ? name : "(anon)",
            width, height, format);
    return nullptr;
  }
  if (name && mm_get_resource(name)) {
    ::error("[gfx] himg_create: '%s' exists", name);
    return nullptr;
  }
  if (!himg_ops.made_up) ci_makeup_ops(&himg_ops);
  c_item_t* item = name ? mm_sys_get_new_item(&himg_ops) : mm_sys_get_new_anitem(&himg_ops);
  if (!item) return nullptr;
  if (name) ci_set_name(item, name);
  const size_t bytes = static_cast<size_t>(width) * height * sample;
  auto* block = static_cast<uint8_t*>(ci_alloc_mem_fix(item, sizeof(height_image_t) + bytes));
  if (!block) {
    ci_dec_refs(item);
    return nullptr;
  }
  new (block) height_image_t{static_cast<uint16_t>(width), static_cast<uint16_t>(height), format,
                             static_cast<uint32_t>(bytes), 0};
  std::memcpy(block + sizeof(height_image_t), samples, bytes);
  // Made in memory: nothing reloads it and no sweep frees it.
  item->flags |= CI_F_NO_FILE | CI_F_LOADED | CI_F_NO_MLRU;
  vx_ci_unpin(item);
  return item;
}

}  // namespace

}  // namespace vx::gfx

uint32_t himg_sample_size(uint32_t format) {
  switch (format) {
    case HIMG_RGB8:
      return 3;
    case HIMG_U32:
      return 4;
    case HIMG_GREY8:
      return 1;
    case HIMG_GREY16:
      return 2;
    default:
      return 0;
  }
}

const uint8_t* height_image_samples(const height_image_t* image) {
  return image ? reinterpret_cast<const uint8_t*>(image) + sizeof(height_image_t) : nullptr;
}

c_item_t* himg_create(const char* name, uint32_t width, uint32_t height, uint32_t format, const void* samples) {
  return vx::gfx::new_height_item(name, width, height, format, samples);
}
