// A recording device with a window and a frame buffer over a fresh file tree.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "engine/vfs/temp_tree.h"
#include "support/log_capture.h"
#include "support/png_bytes.h"
#include "vx/api.h"
#include "vx/gfx.h"
#include "vx/gfx_rec.h"
#include "vx/hw.h"
#include "vx/item.h"
#include "vx/oswindow.h"
#include "vx/render.h"
#include "vx/shd.h"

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

  static std::string png_bytes(int w, int h, uint32_t rgba) { return ::png_bytes(w, h, rgba); }

  // The driver the test's device comes from, and its frame buffer's size.
  int driver = 0;
  int width = 320, height = 200;
  temp_tree_t tree;
  gfx_device_t* device = nullptr;
  oswindow_t* window = nullptr;
  gfx_fbuffer_t* fb = nullptr;
};
