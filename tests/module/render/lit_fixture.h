// The scene the lit and translucent records are traced in: a fog, light 0
// with a vector along z, and materials with two colours whose products with
// the light's are easy to read.
#pragma once

#include <algorithm>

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
