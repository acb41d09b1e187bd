// The kit of the 3D views' tests: the view components' kit with the
// module's render table "default", a "model" instance (queue "solid") whose
// stand-in record draws the proto's positions, the sample makes and a scene
// model built from zsmtool text.
#pragma once

#include <filesystem>
#include <regex>
#include <string>

#include "box_text.h"
#include "render/render_queues.h"
#include "ui_kit.h"
#include "zsm/model_file.h"

inline void view3d_lit_render(gfx_path_t, r_context_t* context, r_proto_t* proto, uint32_t) {
  vertex_stream_t vs{};
  index_stream_t is{};
  if (!shd_build_vertex_stream(&vs, proto, 1u << GFX_FIBRE_POSITION, 0)) return;
  shd_build_index_stream(&is, proto);
  gfx_vertex_stream(context, &vs);
  gfx_index_stream(context, &is);
  gfx_draw(context, proto->draw);
}

class view3d_test : public ui_kit_test {
 protected:
  void SetUp() override {
    ui_kit_test::SetUp();
    register_render_queues();
    ASSERT_TRUE(gfx_shader_register(&lit_shader));
    for (const char* name : {"model", "vehicle", "vehicle.colored"})
      ASSERT_TRUE(gfx_shader_inst_register(name, "lit", "solid", nullptr, nullptr));
    // One make of each kind, so that the random choice is known.
    std::filesystem::copy(KV_SOURCE_DIR "/data/makes", tree.base() + "/makes",
                          std::filesystem::copy_options::recursive | std::filesystem::copy_options::overwrite_existing);
    for (const char* other : {"kt2000", "fcl"}) std::filesystem::remove_all(tree.base() + "/makes/truck/" + other);
    // The light and fog proxies draw for the context's path.
    gfx_begin_update(fb, GFX_PATH_ARB);
    put("m/grey.mat", "def material {\n shader:\"model\"\n}\n");
  }
  void TearDown() override {
    free_render_queues();
    gfx_shader_unregister(&lit_shader);
    ui_kit_test::TearDown();
  }
  // A model file at path (under the tree) from zsmtool's text.
  void put_model(const std::string& path, const std::string& text) {
    zsmf::model_t m;
    std::string why;
    ASSERT_TRUE(zsmtool::parse_model(text, path, &m, &why)) << why;
    std::vector<uint8_t> bytes;
    ASSERT_TRUE(zsmf::write_model(m, &bytes, &why)) << why;
    put(path, std::string(bytes.begin(), bytes.end()));
  }
  // The trace lines of the calls named, since the last clear, without the
  // protos' serial numbers (they count every proto the program made).
  static std::vector<std::string> calls(const std::vector<std::string>& names) {
    std::vector<std::string> out = gfx_rec_trace_calls(gfx_rec_trace(), names);
    static const std::regex serial("#[0-9]+");
    for (std::string& l : out) l = std::regex_replace(l, serial, "#");
    return out;
  }

  r_shader_t lit_shader = {"lit", "the 3D views' test pass", nullptr, nullptr, nullptr, view3d_lit_render};
};
