// A resource server over a fresh file tree: definition files and models are
// written by the test, the board windows come from the double UI.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>

#include "doubles/world_fixture.h"
#include "road/resources/resource_server.h"
#include "support/log_capture.h"
#include "vx/item.h"
#include "world/world_types.h"

class resource_test : public world_test {
 protected:
  // As the module starts: the world's item types (behaviour files of movers).
  void SetUp() override {
    world_test::SetUp();
    register_world_types();
  }
  void TearDown() override {
    server.reset();
    world_items_free_unreferenced();
    world_items_unregister();
    world_test::TearDown();
  }

 public:
  void file(const std::string& path, const std::string& bytes) { put(path, bytes); }
  // A definition file: `def OBJECT { BODY }`.
  void def(const std::string& path, const std::string& object, const std::string& body) {
    put(path, "def " + object + " {\n" + body + "}\n");
  }
  // A model file built by zsmtool from its text (vx: box_text.h).
  void model(const std::string& path, const std::string& text) { tool("model", path, text); }
  void anim(const std::string& path, const std::string& text) { tool("anim", path, text); }
  // A PNG made by texgen from its text.
  void image(const std::string& path, const std::string& text) {
    const std::string txt = tree.root() + "/image.txt";
    std::ofstream(txt) << text;
    put(path, "");
    const std::string cmd = std::string(KV_TEXGEN) + " '" + txt + "' '" + tree.base() + "/" + path + "'";
    ASSERT_EQ(std::system(cmd.c_str()), 0) << text;
  }
  void tool(const std::string& kind, const std::string& path, const std::string& text) {
    const std::string txt = tree.root() + "/model.txt";
    std::ofstream(txt) << text;
    const std::string out = tree.base() + "/" + path;
    put(path, "");
    const std::string cmd = std::string(KV_ZSMTOOL) + " " + kind + " '" + txt + "' '" + out + "'";
    ASSERT_EQ(std::system(cmd.c_str()), 0) << text;
  }
  // A one-part model with the given extra bones (name x y z, one a line).
  void bone_model(const std::string& path, const std::string& bones, int parts = 1) {
    std::string text = "material -\nbone root - 0 0 0\n";
    std::string rest = bones;
    for (size_t at = 0; at < rest.size();) {
      size_t end = rest.find('\n', at);
      if (end == std::string::npos) end = rest.size();
      const std::string line = rest.substr(at, end - at);
      if (!line.empty()) {
        const size_t sp = line.find(' ');
        text += "bone " + line.substr(0, sp) + " root" + line.substr(sp) + "\n";
      }
      at = end + 1;
    }
    for (int p = 0; p < parts; ++p) text += "part p" + std::to_string(p) + " root 0\nbox 0 0 0 10 10 10\n";
    model(path, text);
  }
  resource_server_t& load() {
    server = std::make_unique<resource_server_t>();
    total = server->load();
    return *server;
  }
  static std::string item_name(c_item_t* item) {
    const char* n = item ? vxapi::ci_get_name(item) : nullptr;
    return n ? n : "";
  }

  std::unique_ptr<resource_server_t> server;
  int32_t total = 0;
  log_capture_t log;
};
