// A recording device with a window and a frame buffer over a fresh file tree.
#pragma once

#include <gtest/gtest.h>
#include <png.h>

#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "engine/vfs/temp_tree.h"
#include "support/log_capture.h"
#include "vx/api.h"
#include "vx/gfx.h"
#include "vx/gfx_rec.h"
#include "vx/hw.h"
#include "vx/item.h"
#include "vx/oswindow.h"
#include "vx/render.h"
#include "vx/shd.h"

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

// A pixel-block item of a square side with its levels, texels zero (a dynamic
// texture's source); the caller holds its reference.
inline c_item_t* new_pixel_block(uint16_t side, uint16_t levels, hbmp_t** out) {
  c_item_t* block = mm_sys_get_new_anitem(nullptr);
  block->flags |= CI_F_NO_MLRU | CI_F_LOADED;
  const uint32_t n = hbmp_pixel_count(side, side, levels);
  auto* raw = static_cast<uint8_t*>(ci_alloc_mem_fix(block, sizeof(hbmp_t) + 4 * n));
  auto* h = new (raw) hbmp_t{};
  h->width = h->height = side;
  h->mip_count = levels;
  h->format = HBMP_FORMAT_RGBA8;
  h->texels = raw + sizeof(hbmp_t);
  std::memset(h->texels, 0, 4 * n);
  vx_ci_unpin(block);
  *out = h;
  return block;
}

class gfx_test : public ::testing::Test {
 protected:
  void SetUp() override {
    tree.mount();
    gfx_rec_reset();
    vx_oswindow_reset();
    ASSERT_TRUE(gfx_init_devices());
    device = gfx_device_get(gfx_driver_get(driver), 0);
    ASSERT_TRUE(device && gfx_device_init(device));
    ASSERT_TRUE(gfx_mode_init(device, -1, 0, false));
    window = oswindow_create(OSWIN_STYLE_FRAMED, 0, gfx_pixelformat_word(32, 24), width, height, false);
    fb = gfx_fbuffer_create(device, window, gfx_pixelformat_word(32, 24));
    ASSERT_TRUE(fb);
    gfx_init_shaders(GFX_PATH_ARB, fb);
    gfx_rec_trace_clear();
  }
  void TearDown() override {
    gfx_fbuffer_destroy(fb);
    oswindow_destroy(window);
    gfx_shutdown_devices();
    gfx_rec_reset();
    vx_mm_reset();
    vx_oswindow_reset();
    temp_tree_t::unmount();
  }

  // A file below the base device ("/name" in the file system).
  void put(const std::string& name, const std::string& bytes) { temp_tree_t::put(tree.base(), name, bytes); }

  // A w x h PNG whose every pixel is rgba.
  static std::string png_bytes(int w, int h, uint32_t rgba) {
    return png_of_texels(w, h, std::vector<uint32_t>(static_cast<size_t>(w * h), rgba));
  }

  // The driver the test's device comes from, and its frame buffer's size.
  int driver = 0;
  int width = 320, height = 200;
  temp_tree_t tree;
  gfx_device_t* device = nullptr;
  oswindow_t* window = nullptr;
  gfx_fbuffer_t* fb = nullptr;
};
