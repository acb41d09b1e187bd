// A data folder with a small truck model written by the tool's text reader,
// mounted as the engine's base device; every item freed at the end.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "box_text.h"
#include "engine/vfs/temp_tree.h"
#include "support/log_capture.h"
#include "vx/api.h"
#include "vx/item.h"
#include "vx/math.h"
#include "vx/zsm.h"

// Three bones, three parts (the glass starts hidden), two material slots.
// Box positions are in model space.
inline const char* const truck_text = R"(
material /materials/body.mat
material /materials/glass.mat
bone truck - 0 0 0
bone sw truck 0 120 80
bone wheel0 truck 100 -50 200 0 1 0 90
part body truck 0
box 0 100 0 200 150 400
part glass sw 1 hidden
box 0 120 80 60 60 10
part wheel wheel0 -
box 100 -50 200 40 40 20
)";

// The steering wheel turns 90 degrees about z over 2 seconds.
inline const char* const steer_text = R"(
anim steer 3 2.0
track sw
key 0 120 80
key 0 120 80 0 0 1 45
key 0 120 80 0 0 1 90
track ghost
key 0 0 0
key 0 0 0
key 0 0 0
)";

inline const char* const spin_text = R"(
anim spin 2 0.5
track wheel0
key 100 -50 200
key 100 -50 200 1 0 0 180
)";

// A model file's bytes from the tool's text.
inline std::vector<uint8_t> zsm_model_bytes(const char* text) {
  zsmf::model_t m;
  std::string why;
  EXPECT_TRUE(zsmtool::parse_model(text, "model", &m, &why)) << why;
  std::vector<uint8_t> bytes;
  EXPECT_TRUE(zsmf::write_model(m, &bytes, &why)) << why;
  return bytes;
}

class zsm_test : public ::testing::Test {
 protected:
  void SetUp() override {
    tree_.mount();
    put_model("models/truck.zsm", truck_text);
    put_anim("anims/steer.zsa", steer_text);
    put_anim("anims/spin.zsa", spin_text);
    items_before_ = vx_mm_item_count();
  }
  void TearDown() override {
    for (c_item_t* i : instances_) zsm_free(i);
    // Everything the test made is gone with its instances.
    EXPECT_EQ(vx_mm_item_count(), items_before_);
    vx_mm_reset();
    temp_tree_t::unmount();
  }

  static std::vector<uint8_t> model_bytes(const char* text) { return zsm_model_bytes(text); }
  static std::vector<uint8_t> anim_bytes(const char* text) {
    zsmf::anim_t a;
    std::string why;
    EXPECT_TRUE(zsmtool::parse_anim(text, "anim", &a, &why)) << why;
    std::vector<uint8_t> bytes;
    EXPECT_TRUE(zsmf::write_anim(a, &bytes, &why)) << why;
    return bytes;
  }
  void put(const std::string& rel, const std::vector<uint8_t>& bytes) {
    temp_tree_t::put(tree_.base(), rel, std::string(bytes.begin(), bytes.end()));
  }
  void put_model(const std::string& rel, const char* text) { put(rel, model_bytes(text)); }
  void put_anim(const std::string& rel, const char* text) { put(rel, anim_bytes(text)); }
  void put_text(const std::string& rel, const std::string& text) { temp_tree_t::put(tree_.base(), rel, text); }

  // An instance freed at the end of the test.
  c_item_t* instance(const char* path = "/models/truck.zsm") {
    c_item_t* i = _zsm_alloc(path, nullptr, 0, ZSM_ALLOC_LOAD);
    if (i) instances_.push_back(i);
    return i;
  }
  void forget(c_item_t* i) { std::erase(instances_, i); }
  static zsm_inst_t* data(c_item_t* i) { return static_cast<zsm_inst_t*>(i->data); }

  temp_tree_t tree_;
  std::vector<c_item_t*> instances_;
  int items_before_ = 0;
};
