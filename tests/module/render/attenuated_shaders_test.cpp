/*
 * Renders the two attenuated translucent records, unlit and lit, through shader instances
 * registered for the test and compares the recorded calls with golden traces. Fixed-function paths
 * draw the falloff as a texture on unit 1, with coordinates generated around the camera; vertex
 * program paths get two distances in a constant instead. The attenuation texture is uploaded when
 * first bound, so tests that compare whole traces first draw once to get that call out of the way.
 * Other tests read the planes back from the recorder's state, or call the records directly on
 * paths they do not draw on.
 */
#include "lit_fixture.h"

namespace {

using namespace lit_fixture;

// The camera at (1000, 50, -2000): the texture's centre under it, its edges 1536 units away.
const strings attenuation = {"texgen 1 0 0", "texgen 1 1 0", "texgen_plane 1 0 1 0.000325521 0 0 0.174479",
                             "texgen_plane 1 1 1 0 0 0.000325521 1.15104",
                             "texture_object 1 /materials/effects/attn.tobj"};

// Places the camera at a fixed point for all the tests here, because the expected planes contain
// its position.
class attenuated_test : public lit_render_test {
 protected:
  void SetUp() override {
    lit_render_test::SetUp();
    // The texture spans 2 * 1536 = 3072 units, so the scale is 1 / 3072 = 0.000325521. The offsets
    // put 0.5 under the camera: 0.5 - 1000 / 3072 = 0.174479 for S and 0.5 + 2000 / 3072 = 1.15104
    // for T.
    place_camera(1000.0f, 50.0f, -2000.0f);
    // The module names these records in no instance of its own.
    ASSERT_TRUE(
        gfx_shader_inst_register("test.unlit_att", "unlit_translucent_attenuated", "transparent", nullptr, nullptr));
    ASSERT_TRUE(
        gfx_shader_inst_register("test.lit_att", "lit_translucent_attenuated", "transparent", nullptr, nullptr));
  }
  // The attenuation texture reaches the device at its first bind: done here, out of the traces compared.
  void upload_attenuation() {
    start(GFX_PATH_ARB);
    r_proto_t* p = proto(material("/m/warm.mat", gfx_shader_inst_get("test.unlit_att"), 0));
    // The expectation also proves that this draw made the upload and that it was the only one. If
    // it had happened earlier, the warm-up would be doing nothing.
    ASSERT_EQ(gfx_rec_trace_calls(render(p, GFX_PATH_ARB), {"upload"}),
              strings{"upload /materials/effects/attn.tobj 64x64 1"});
    gfx_free_proto(p);
  }
};

// The lines that open a pass on every drawing path. Blending belongs to them because both records
// are translucent whatever their options.
strings head(const char* dir, const char* base, const char* kind, const char* vertex_kind = nullptr) {
  const std::string d = std::string("/shaders/") + dir + "/" + base;
  return {vertex_kind ? "vertex_shader " + d + vertex_kind : "vertex_shader fixed",
          "texture_shader " + d + kind,
          "vertex_stream 4 0:01000306 3:11000401 8:01000206",
          "index_stream 6",
          "begin_statechange",
          "blend_func 4 6"};
}

TEST_F(attenuated_test, golden_traces) {
  const char* const unlit = "unlit_translucent_attenuated";
  const char* const lit = "lit_translucent_attenuated";
  // Without this the first golden that binds the attenuation texture would hold an extra upload
  // line.
  upload_attenuation();
  // An empty trace means that nothing is drawn. In the vertex program cases the near distance is
  // 0.8 of the far one, 0.8 * 1536 = 1228.8; the lit record keeps constants 8 to 10 for the light,
  // so its distances move to 11.
  check_goldens({
      {"unlit on arb: the attenuation on unit 1",
       "test.unlit_att",
       {},
       GFX_PATH_ARB,
       head("arb", unlit, ".fgl") + strings{"cull_mode 1", "matrix_identity 1", "texture_object 0 /t/image.tobj"} +
           attenuation + done},
      {"unlit alpha tested with function 5, two sided",
       "test.unlit_att",
       {"alpha_test", "two_sided"},
       GFX_PATH_NV1X,
       head("nv1x", unlit, ".nvrc") +
           strings{"alpha_func 5 0.375", "matrix_identity 1", "texture_object 0 /t/image.tobj"} + attenuation + done},
      {"unlit fog constant on nv4x_fvp",
       "test.unlit_att",
       {},
       GFX_PATH_NV4X_FVP,
       head("nv4x_fvp", unlit, ".nvfp") +
           strings{"cull_mode 1", "matrix_identity 1", "texture_object 0 /t/image.tobj"} + attenuation +
           strings{fog_constant} + done},
      {"unlit with vertex programs: the distances in constant 8, no texture",
       "test.unlit_att",
       {},
       GFX_PATH_ARB2,
       head("arb2", unlit, ".fp", ".vp") +
           strings{"cull_mode 1", "vertex_const_block 0 4", "texture_object 0 /t/image.tobj", "vertex_const_block 4 4",
                   "vertex_const 8 1228.8 1536 0 0", fog_constant} +
           done},
      {"lit on arb: the material without colour material",
       "test.lit_att",
       {},
       GFX_PATH_ARB,
       head("arb", lit, ".fgl") +
           strings{"cull_mode 1", "matrix_identity 1", "texture_object 0 /t/image.tobj", lit_material} + attenuation +
           done},
      {"lit fog constant on arb2_fvp",
       "test.lit_att",
       {"alpha_test"},
       GFX_PATH_ARB2_FVP,
       head("arb2_fvp", lit, ".fp") +
           strings{"cull_mode 1", "alpha_func 5 0.375", "matrix_identity 1", "texture_object 0 /t/image.tobj",
                   lit_material} +
           attenuation + strings{fog_constant} + done},
      {"lit with vertex programs: light constants, then the distances in constant 11",
       "test.lit_att",
       {},
       GFX_PATH_NV2X,
       head("nv2x", lit, ".nvrc", ".vp") +
           strings{"cull_mode 1", "vertex_const_block 0 4", "texture_object 0 /t/image.tobj", "vertex_const_block 4 4",
                   "vertex_const 8 0 0 1 0", "vertex_const 9 0.1 0.2 0.3 1", "vertex_const 10 1 0.5 0.25 1",
                   "vertex_const 11 1228.8 1536 0 0"} +
           done},
      {"gl1x: loaded, drawn by nothing", "test.unlit_att", {}, GFX_PATH_GL1X, {}},
      {"gl1x lit: nothing either", "test.lit_att", {}, GFX_PATH_GL1X, {}},
  });
}

// The camera stands at the texture's centre; 1536 units along x reach its edge.
TEST_F(attenuated_test, unit_one_coordinates_around_the_camera) {
  start(GFX_PATH_ARB);
  r_proto_t* p = proto(material("/m/att.mat", gfx_shader_inst_get("test.unlit_att"), 0));
  render(p, GFX_PATH_ARB);
  gfx_free_proto(p);
  // The recorder keeps the state of the last pass after the proto is freed, so the planes can be
  // evaluated as numbers instead of compared as text.
  const gfx_rec_unit_t& unit = gfx_rec_state(fb)->pass.units[1];
  const float* s = unit.planes[GFX_COORD_S][GFX_PLANE_OBJECT];
  const float* t = unit.planes[GFX_COORD_T][GFX_PLANE_OBJECT];
  auto at = [](const float* plane, float x, float y, float z) {
    return plane[0] * x + plane[1] * y + plane[2] * z + plane[3];
  };
  EXPECT_NEAR(at(s, 1000, 0, -2000), 0.5f, 1e-5f);
  EXPECT_NEAR(at(t, 1000, 0, -2000), 0.5f, 1e-5f);
  // The camera's x plus 1536 is 2536, and 2536 / 3072 + 0.174479 = 1. On the other side -536 /
  // 3072 + 0.174479 = 0.
  EXPECT_NEAR(at(s, 2536, 0, -2000), 1.0f, 1e-5f);
  EXPECT_NEAR(at(t, 1000, 900, -464), 1.0f, 1e-5f);  // height plays no part
  EXPECT_NEAR(at(s, -536, 0, -2000), 0.0f, 1e-5f);
  EXPECT_EQ(unit.texgen[GFX_COORD_S], GFX_TEXGEN_OBJECT_LINEAR);
  EXPECT_EQ(unit.texgen[GFX_COORD_T], GFX_TEXGEN_OBJECT_LINEAR);
}

// zwrite stands in the table for materials to name, and changes nothing.
TEST_F(attenuated_test, zwrite_changes_nothing) {
  // The plain draw comes first in each pair. If it were also the one to upload the texture, the
  // two traces would differ for a reason that has nothing to do with zwrite.
  upload_attenuation();
  start(GFX_PATH_R2XX);
  for (const char* instance : {"test.unlit_att", "test.lit_att"})
    for (gfx_path_t path : {GFX_PATH_ARB, GFX_PATH_R2XX}) {
      r_shader_inst_t* inst = gfx_shader_inst_get(instance);
      const char* zwrite[] = {"zwrite", nullptr};
      const uint32_t bits = shd_resolve_options(inst->shader, zwrite, "zwrite");
      EXPECT_EQ(bits, 0x4000u);
      // Prefix, instance and path go into the names, so no two materials of this test share one.
      r_proto_t* plain = proto(material((std::string("/m/p") + instance + std::to_string(path)).c_str(), inst, 0));
      r_proto_t* with = proto(material((std::string("/m/z") + instance + std::to_string(path)).c_str(), inst, bits));
      const strings a = render(plain, path), b = render(with, path);
      // Two empty traces would be equal too, so the draw has to be shown to happen.
      EXPECT_FALSE(a.empty());
      EXPECT_EQ(a, b) << instance << " " << path;
      gfx_free_proto(plain);
      gfx_free_proto(with);
    }
}

TEST_F(attenuated_test, paths_without_programs_say_so_once_and_gl1x_stays_silent) {
  start(GFX_PATH_NULL);
  start(GFX_PATH_GL1X);
  for (const char* instance : {"test.unlit_att", "test.lit_att"}) {
    // The message carries the name of the shader record, not that of the instance registered for
    // the test.
    const std::string record = gfx_shader_inst_get(instance)->shader->name;
    c_item_t* mat = material((std::string("/m/n") + instance).c_str(), gfx_shader_inst_get(instance), 0);
    for (gfx_path_t path : {GFX_PATH_NULL, static_cast<gfx_path_t>(15), GFX_PATH_GL1X}) {
      log_capture_t log;
      for (int frame = 0; frame < 3; ++frame) {
        r_proto_t* p = proto(mat);
        gfx_rec_mark("direct");
        // The record's render function is called directly, so the path number reaches it as given,
        // even 15, which was never started.
        gfx_shader_inst_get(instance)->shader->render(path, fb, p, 0);
        EXPECT_EQ(gfx_rec_trace_without(gfx_rec_trace_since("direct"), {"context"}), strings{}) << instance;
        // Leaving without a draw must not keep a lock on the proto, which is freed right after.
        EXPECT_EQ(p->locks, 0);
        gfx_free_proto(p);
      }
      // The new capture for each path expects the message once more on path 15, so it is counted
      // per path and not once per run. On gl1x drawing nothing is normal and the log stays empty.
      EXPECT_EQ(log.lines(), path == GFX_PATH_GL1X ? strings{} : strings{"[" + record + "] unsupported rendering path"})
          << instance << " " << path;
    }
  }
}

}  // namespace
