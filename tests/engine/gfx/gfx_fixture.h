// A recording device with a window and a frame buffer over a fresh file tree.
#pragma once

#include <gtest/gtest.h>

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

class gfx_test : public ::testing::Test {
 protected:
  void SetUp() override {
    tree.mount();
    gfx_rec_reset();
    vx_oswindow_reset();
    ASSERT_TRUE(gfx_init_devices());
    device = gfx_device_get(gfx_driver_get(0), 0);
    ASSERT_TRUE(device && gfx_device_init(device));
    ASSERT_TRUE(gfx_mode_init(device, -1, 0, false));
    window = oswindow_create(OSWIN_STYLE_FRAMED, 0, gfx_pixelformat_word(32, 24), 320, 200, false);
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

  temp_tree_t tree;
  gfx_device_t* device = nullptr;
  oswindow_t* window = nullptr;
  gfx_fbuffer_t* fb = nullptr;
};
