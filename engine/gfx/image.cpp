// Images: PNG in and out (libpng), pixel counts of mip chains, colour helpers.
#include "gfx/image.h"

#include <png.h>

#include <csetjmp>
#include <cstring>

#include "vx/api.h"

// Each level halves both sides, but neither drops below 1: 4x1 with 3 mips counts 4 + 2 + 1 = 7
// pixels.
uint32_t hbmp_pixel_count(uint32_t width, uint32_t height, uint32_t mips) {
  uint64_t total = 0;
  // The bound of 32 keeps the shift below the width of the type, past which it is undefined.
  for (uint32_t l = 0; l < mips && l < 32; ++l) {
    uint64_t w = width >> l, h = height >> l;
    total += (w ? w : 1) * (h ? h : 1);
  }
  // A total too big for 32 bits is held at the maximum instead of wrapping to a small count.
  return total > 0xFFFFFFFFull ? 0xFFFFFFFFu : static_cast<uint32_t>(total);
}

// The buffers must not overlap: writing the first pixel's alpha at dst[3] would already overwrite
// the second pixel's red if both were the same memory.
void rgb_rgba(uint8_t* dst, const uint8_t* src, size_t count) {
  for (size_t i = 0; i < count; ++i) {
    dst[4 * i] = src[3 * i];
    dst[4 * i + 1] = src[3 * i + 1];
    dst[4 * i + 2] = src[3 * i + 2];
    dst[4 * i + 3] = 255;
  }
}

// Multiplies two packed colours channel by channel, with 255 standing for one. Adding 127 rounds
// to nearest: 128 * 127 = 16256, and (16256 + 127) / 255 gives 64. No result passes 255, so none
// spills into the next channel.
uint32_t rgb_scale(uint32_t a, uint32_t b) {
  uint32_t out = 0;
  for (int s = 0; s < 32; s += 8) {
    uint32_t x = (a >> s) & 0xFF, y = (b >> s) & 0xFF;
    out |= ((x * y + 127) / 255) << s;
  }
  return out;
}

namespace vx::gfx {

bool png_decode(const void* data, size_t size, png_pixels_t* out, std::string* why) {
  png_image img;
  std::memset(&img, 0, sizeof img);
  img.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_memory(&img, data, size)) {
    *why = img.message[0] ? img.message : "not a PNG";
    png_image_free(&img);
    return false;
  }
  // Only the header has been read so far, so an oversized image is refused before any pixel memory
  // is allocated.
  if (img.width == 0 || img.height == 0 || img.width > max_image_side || img.height > max_image_side) {
    *why = "the image is " + std::to_string(img.width) + "x" + std::to_string(img.height) + ", past " +
           std::to_string(max_image_side) + " a side";
    png_image_free(&img);
    return false;
  }
  // The format must be set before PNG_IMAGE_SIZE, which reads it; a 4x2 image then takes 32 bytes.
  img.format = PNG_FORMAT_RGBA;
  out->width = img.width;
  out->height = img.height;
  out->rgba.resize(PNG_IMAGE_SIZE(img));
  if (!png_image_finish_read(&img, nullptr, out->rgba.data(), 0, nullptr)) {
    *why = img.message[0] ? img.message : "the image data is damaged";
    png_image_free(&img);
    return false;
  }
  return true;
}

}  // namespace vx::gfx

namespace {

struct writer_t {
  png_write_fn_t write;
  vfs_file_t* file;
  int64_t bytes;
  bool failed;
};

void write_data(png_structp png, png_bytep data, png_size_t length) {
  auto* w = static_cast<writer_t*>(png_get_io_ptr(png));
  // This callback has no return value to report a failure with, so the flag stays set and later
  // data is dropped until png_compress looks at it.
  if (w->failed) return;
  int n = w->write(w->file, data, static_cast<uint32_t>(length));
  if (n < 0 || static_cast<png_size_t>(n) != length) {
    w->failed = true;
    return;
  }
  w->bytes += n;
}

void flush_data(png_structp) {}

void on_error(png_structp png, png_const_charp msg) {
  ::error("[gfx] png_compress: %s", msg);
  // libpng requires that an error handler never returns; this lands in the setjmp of png_compress,
  // which frees everything.
  png_longjmp(png, 1);
}

void on_warning(png_structp, png_const_charp) {}

}  // namespace

int png_compress(const png_conv_struct_t* conv, png_write_fn_t write, vfs_file_t* file, const void* pixels) {
  if (!conv || !write || !pixels || !conv->width || !conv->height ||
      (conv->format != PNG_CONV_RGB && conv->format != PNG_CONV_RGBA) || (conv->bit_depth && conv->bit_depth != 8)) {
    ::error("[gfx] png_compress: nothing to write (needs a size, 8-bit RGB or RGBA pixels and a writer)");
    return -1;
  }
  const uint32_t in_bpp = conv->format == PNG_CONV_RGBA ? 4 : 3;
  // A stride of 0 means tightly packed rows: 100 RGBA pixels take 400 bytes.
  const uint32_t stride = conv->stride ? conv->stride : conv->width * in_bpp;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, on_error, on_warning);
  if (!png) return -1;
  png_infop info = png_create_info_struct(png);
  writer_t w{write, file, 0, false};
  // Rows go out as RGB: a screen's alpha says nothing.
  uint8_t* row = static_cast<uint8_t*>(mem_sys_alloc(static_cast<size_t>(conv->width) * 3));
  if (!info || !row) {
    png_destroy_write_struct(&png, info ? &info : nullptr);
    mem_sys_free(row);
    return -1;
  }
  // The row buffer and info are assigned before this point, so their values still hold after a
  // jump back.
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    mem_sys_free(row);
    return -1;
  }
  png_set_write_fn(png, &w, write_data, flush_data);
  png_set_IHDR(png, info, conv->width, conv->height, 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  const auto* src = static_cast<const uint8_t*>(pixels);
  for (uint32_t y = 0; y < conv->height && !w.failed; ++y) {
    const uint8_t* s = src + static_cast<size_t>(y) * stride;
    for (uint32_t x = 0; x < conv->width; ++x) std::memcpy(row + 3 * x, s + in_bpp * x, 3);
    png_write_row(png, row);
  }
  if (!w.failed) png_write_end(png, info);
  png_destroy_write_struct(&png, &info);
  mem_sys_free(row);
  // Checked after the end chunk, whose own write can fail too.
  if (w.failed) {
    ::error("[gfx] png_compress: the write failed");
    return -1;
  }
  return static_cast<int>(w.bytes);
}
