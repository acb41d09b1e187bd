// The scene the lit and translucent records are traced in: a fog, light 0
// with a vector along z, and materials with two colours whose products with
// the light's are easy to read.
#pragma once

#include <algorithm>
#include <functional>
#include <string>

#include "render/shdlib_local.h"
#include "render_fixture.h"
#include "vx/math.h"

namespace lit_fixture {

using strings = std::vector<std::string>;

inline strings operator+(strings head, const strings& tail) {
  head.insert(head.end(), tail.begin(), tail.end());
  return head;
}

inline const char* const fog_constant = "texture_const 0 0.5 0.6 0.7 0.25";
inline const char* const lit_material = "material 0.2 0.4 0.6 1 | 1 0.5 0.25 1 | 0 0 0 1 | 0 0 0 1 | 0";
// Light 0's vector through the camera, and its colours times the material's.
inline const strings light_constants = {"vertex_const_block 4 4", "vertex_const 8 0 0 1 0",
                                        "vertex_const 9 0.1 0.2 0.3 1", "vertex_const 10 1 0.5 0.25 1"};
inline const strings done = {"end_statechange", "draw 0 2"};

}  // namespace lit_fixture

class lit_render_test : public render_test {
 protected:
  void SetUp() override {
    render_test::SetUp();
    shdlib_register_all();
    register_shader_instances();
    fog_params_t f{};
    f.enabled = 1;
    f.density = 0.25f;
    f.color[0] = 0.5f, f.color[1] = 0.6f, f.color[2] = 0.7f;
    shdlib_fog = f;
    r_light_t light;
    const float ambient[4] = {0.5f, 0.5f, 0.5f, 1.0f}, diffuse[4] = {1, 1, 1, 1}, vector[4] = {0, 0, 2, 0};
    std::copy(ambient, ambient + 4, light.ambient);
    std::copy(diffuse, diffuse + 4, light.diffuse);
    std::copy(vector, vector + 4, light.position);
    shdlib_light_table[0] = light;
    material_setup = [](material_t& m) { colour(m); };
  }
  void TearDown() override {
    gfx_camera_reset();
    shdlib_light_table[0] = r_light_t();
    render_test::TearDown();
  }
  // The two colours the light constants and the material line show; alpha reference 0.375.
  static void colour(material_t& m) {
    const float c0[4] = {0.2f, 0.4f, 0.6f, 1.0f}, c1[4] = {1.0f, 0.5f, 0.25f, 1.0f};
    std::copy(c0, c0 + 4, m.color[0]);
    std::copy(c1, c1 + 4, m.color[1]);
    m.alpha_ref = 0.375f;
  }
  static void place_camera(float x, float y, float z) {
    float m[16];
    const float to_origin[3] = {-x, -y, -z};
    matrix_set_translate(m, to_origin);
    gfx_camera_load(m, nullptr);
  }
};

namespace shiny_fixture {

using lit_fixture::strings;

// All four colours and the shininess of the shiny materials, and their copies.
inline const char* const full_material = "material 0.2 0.4 0.6 1 | 1 0.5 0.25 1 | 0.5 0.5 0.5 1 | 0.1 0.2 0.3 1 | 8";
inline const char* const diffuse_copy = "material 0.2 0.4 0.6 1 | 1 0.5 0.25 1 | 0 0 0 0 | 0 0 0 0 | 8";
inline const char* const specular_copy = "material 0 0 0 0 | 0 0 0 0 | 0.5 0.5 0.5 1 | 0.1 0.2 0.3 1 | 8";
// The camera at (10, 20, 30), turned so that its x looks along the world's -z:
// the reflection matrix is its rotation alone.
inline const float camera_placement[16] = {0, 0, 1, 10, 0, 1, 0, 20, -1, 0, 0, 30, 0, 0, 0, 1};
inline const float camera_matrix[16] = {0, 0, -1, 30, 0, 1, 0, -20, 1, 0, 0, -10, 0, 0, 0, 1};
inline std::string reflection(int unit) {
  return "matrix_load " + std::to_string(4 + unit) + " 0 0 1 0 0 1 0 0 -1 0 0 0 0 0 0 1";
}
inline strings reflection_texgen(int unit, int mode = 4) {
  strings out;
  for (int c = 0; c < 3; ++c)
    out.push_back("texgen " + std::to_string(unit) + " " + std::to_string(c) + " " + std::to_string(mode));
  return out;
}
inline const char* const lit_stream = "vertex_stream 4 0:01000306 2:01000306 3:11000401 8:01000206";
inline std::string dir_of(gfx_path_t path) { return std::string("/shaders/") + shd_path_info(path)->dir + "/"; }

}  // namespace shiny_fixture

// The shiny, painted and glass records: materials with textures 0, 1 and 7
// (the reflection map), four colours and a shininess; light 0 with a
// specular colour; the turned camera.
class shiny_render_test : public lit_render_test {
 protected:
  using strings = shiny_fixture::strings;

  void SetUp() override {
    lit_render_test::SetUp();
    reflection_map = texture("/t/reflection.tobj");
    shdlib_light_table[0].specular[0] = 1.0f;
    shdlib_light_table[0].specular[1] = shdlib_light_table[0].specular[2] = 0.5f;
    material_setup = [this](material_t& m) {
      shiny_colour(m);
      m.textures[7] = reflection_map;
      ci_inc_refs(reflection_map);
    };
    gfx_camera_load(shiny_fixture::camera_matrix, shiny_fixture::camera_placement);
  }
  void TearDown() override {
    // The materials hold their own references until they go.
    ci_dec_refs(reflection_map);
    lit_render_test::TearDown();
  }
  static void shiny_colour(material_t& m) {
    colour(m);
    const float c2[4] = {0.5f, 0.5f, 0.5f, 1.0f}, c3[4] = {0.1f, 0.2f, 0.3f, 1.0f};
    std::copy(c2, c2 + 4, m.color[2]);
    std::copy(c3, c3 + 4, m.color[3]);
    m.shininess = 8.0f;
  }
  // A material in memory for the dispatchers, which take it pinned.
  material_t stack_material(uint32_t options = 0) const {
    material_t m;
    shiny_colour(m);
    m.textures[0] = image;
    m.textures[1] = mask;
    m.textures[7] = reflection_map;
    m.options = options;
    return m;
  }
  // What f draws on path, without the context's lines; the constant blocks cut to their first words.
  strings traced(gfx_path_t path, const std::string& mark, const std::function<void()>& f, bool whole_blocks = false) {
    gfx_begin_update(fb, path);
    gfx_rec_mark(mark.c_str());
    f();
    strings got = gfx_rec_trace_without(gfx_rec_trace_since(mark.c_str()), {"context"});
    gfx_end_update(fb);
    if (!whole_blocks)
      for (std::string& line : got)
        if (line.rfind("vertex_const_block ", 0) == 0) line = line.substr(0, line.find(' ', line.find(' ', 19) + 1));
    return got;
  }
  // The lit quad's streams as the instance callbacks build them.
  struct streams_t {
    vertex_stream_t vertices;
    index_stream_t indices;
  };
  static streams_t streams_of(r_proto_t* p) {
    streams_t s{};
    EXPECT_TRUE(shd_build_vertex_stream(&s.vertices, p, 0x105, 0x8));
    EXPECT_TRUE(shd_build_index_stream(&s.indices, p));
    return s;
  }
  c_item_t* reflection_map = nullptr;
};
