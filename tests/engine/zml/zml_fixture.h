// The markup system over a fresh file tree, laid out with the built-in font
// (cells 6 x 11 pixels, 2 pixels between lines) unless a test writes fonts.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/vfs/temp_tree.h"
#include "support/log_capture.h"
#include "vx/api.h"
#include "vx/item.h"
#include "vx/lcl.h"
#include "vx/zml.h"

class zml_test : public ::testing::Test {
 protected:
  void SetUp() override {
    tree.mount();
    zml_init();
    zml_set_reference_mode(800, 600);
    // The default font is looked up once; without one the built-in font stands in.
    zml_find_font(nullptr);
  }
  void TearDown() override {
    zml_shutdown();
    lcl_callback(nullptr);
    vx_mm_reset();
    temp_tree_t::unmount();
  }
  void put(const std::string& name, const std::string& text) { temp_tree_t::put(tree.base(), name, text); }

  // The text laid out in a pixel box of w x h whose top-left corner is (0, h).
  std::vector<zml_item_t> render(const char* text, float w = 200, float h = 100) {
    ui_rect_t box{0, w, h, 0};
    zml_set_bounds(800, 600, &box, false);
    zml_render(text);
    zml_buffer_t b;
    zml_buffer_get(&b, false);
    std::vector<zml_item_t> out;
    for (int i = 0; i < b.count(); ++i) out.push_back(*b.item(i));
    return out;
  }

  temp_tree_t tree;
};
