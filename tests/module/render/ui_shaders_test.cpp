/*
 * Compares the calls recorded for the ui shader records with golden lists: a single textured pass
 * whose blend and depth state follow the material's options, and a masked variant that draws the
 * same geometry twice. ui_pass() and masked() write out the expected lines. The remaining tests
 * call the dispatcher directly with options it must ignore, and render on a path without programs,
 * where a record logs one message until the records are registered again.
 */
#include "render_fixture.h"

namespace {

using strings = std::vector<std::string>;

class ui_test : public render_test {
 protected:
  // The records are registered before the instances that name them. Registering also lets the
  // unsupported-path messages be logged afresh, so a test does not depend on what an earlier one
  // logged.
  void SetUp() override {
    render_test::SetUp();
    shdlib_register_all();
    register_shader_instances();
  }
};

// Programs, streams and state: one pass, the blend the material's options pick.
strings ui_pass(const char* vertex, const char* pixel, const strings& state) {
  // The caller's state lines land between the texture and end_statechange in the order given, so a
  // case must list them in call order.
  strings out = {std::string("vertex_shader ") + vertex,
                 std::string("texture_shader ") + pixel,
                 "vertex_stream 4 0:01000306 3:11000401 8:01000206",
                 "index_stream 6",
                 "begin_statechange",
                 "texture_object 0 /t/image.tobj"};
  out.insert(out.end(), state.begin(), state.end());
  out.push_back("end_statechange");
  out.push_back("draw 0 2");
  return out;
}

const char* const fixed = "fixed";
const char* const arb = "/shaders/arb/ui_colored.fgl";
const char* const gl1x = "/shaders/gl1x/ui_colored.fgl";

TEST_F(ui_test, ui_golden_traces) {
  // Darken and modulate are each tried against additive and win; no case sets both of them, so
  // their rank between themselves is not pinned here. Flat drawing has disable 4, which turns the
  // depth test off, where 3d has cull_mode 1. The program paths upload one constant block and,
  // even on arb2, no fog constant.
  check_goldens({
      {"plain", "ui", {}, GFX_PATH_ARB, ui_pass(fixed, arb, {"disable 4", "blend_func 4 6", "matrix_identity 1"})},
      {"darken wins over additive",
       "ui",
       {"blend_oneone", "darken"},
       GFX_PATH_ARB,
       ui_pass(fixed, arb, {"disable 4", "blend_func 0 7", "matrix_identity 1"})},
      {"modulate wins over additive",
       "ui",
       {"blend_oneone", "modulate"},
       GFX_PATH_ARB,
       ui_pass(fixed, arb, {"disable 4", "blend_func 3 0", "matrix_identity 1"})},
      {"additive",
       "ui",
       {"blend_oneone"},
       GFX_PATH_GL1X,
       ui_pass(fixed, gl1x, {"disable 4", "blend_func 1 1", "matrix_identity 1"})},
      {"3d, depth offset, no depth writes",
       "ui",
       {"3d", "depth_offset", "depth_false"},
       GFX_PATH_GL1X,
       ui_pass(fixed, gl1x,
               {"cull_mode 1", "blend_func 4 6", "matrix_identity 1", "depth_offset -5 -1", "depth_mask 0"})},
      {"vertex program path",
       "ui",
       {"3d"},
       GFX_PATH_ARB2,
       ui_pass("/shaders/arb2/ui_colored.vp", "/shaders/arb2/ui_colored.fp",
               {"cull_mode 1", "blend_func 4 6", "vertex_const_block 0 4"})},
      {"r2xx",
       "ui",
       {},
       GFX_PATH_R2XX,
       ui_pass("/shaders/r2xx/ui_colored.vp", "/shaders/r2xx/ui_colored.atifs",
               {"disable 4", "blend_func 4 6", "vertex_const_block 0 4"})},
      {"nv4x",
       "ui",
       {},
       GFX_PATH_NV4X,
       ui_pass("/shaders/nv4x/ui_colored.vp", "/shaders/nv4x/ui_colored.nvfp",
               {"disable 4", "blend_func 4 6", "vertex_const_block 0 4"})},
  });
}

// The mask darkens what is behind with the modulating blend, then the image is added.
strings masked(const char* depth) {
  // The order matters since the second draw blends with the result of the first. With white vertex
  // colours, 0.4 behind, a mask of 0.5 and an image of 0.3 give 0.4 * 0.5 + 0.3 = 0.5; the other
  // way round it would be (0.4 + 0.3) * 0.5 = 0.35.
  return {"vertex_shader fixed",
          "texture_shader /shaders/arb/ui_colored.fgl",
          "vertex_stream 4 0:01000306 3:11000401 8:01000206",
          "index_stream 6",
          "begin_statechange",
          "texture_object 0 /t/mask.tobj",
          "blend_func 3 0",
          depth,
          "matrix_identity 1",
          "end_statechange",
          "draw 0 2",
          "begin_statechange",
          "texture_object 0 /t/image.tobj",
          "blend_func 1 1",
          depth,
          "matrix_identity 1",
          "end_statechange",
          "draw 0 2"};
}

TEST_F(ui_test, ui_masked_golden_traces) {
  check_goldens({
      {"flat", "ui.masked", {}, GFX_PATH_ARB, masked("disable 4")},
      {"3d", "ui.masked", {"3d"}, GFX_PATH_ARB, masked("cull_mode 1")},
  });
  // Without texture coordinates the streams cannot be built: the programs are bound, nothing drawn.
  check_goldens(
      {{"no_uv", "ui.masked", {}, GFX_PATH_ARB, {"vertex_shader fixed", "texture_shader /shaders/arb/ui_colored.fgl"}}},
      &render_fixture::vpd_position);
}

// ui reads its material's word: the dispatcher's options change nothing.
TEST_F(ui_test, ui_dispatch_ignores_the_options_it_is_handed) {
  start(GFX_PATH_ARB);
  r_proto_t* p = proto(material("/m/ui.mat", gfx_shader_inst_get("ui.marker"), 0));
  vertex_stream_t vs;
  index_stream_t is;
  ASSERT_TRUE(shd_build_vertex_stream(&vs, p, 0x101, 0x8));
  ASSERT_TRUE(shd_build_index_stream(&is, p));
  material_t m;
  m.textures[0] = image;
  gfx_begin_update(fb, GFX_PATH_ARB);
  gfx_rec_mark("dispatch");
  ui_dispatch(GFX_PATH_ARB, fb, p, &m, &vs, &is, nullptr, 0x10 | 0x800);
  // cull_mode is in the filter so that a switch to the 3d state would show as well; the expected
  // pair is that of a plain flat material.
  strings blend = gfx_rec_trace_calls(gfx_rec_trace_since("dispatch"), {"blend_func", "disable", "cull_mode"});
  EXPECT_EQ(blend, (strings{"disable 4", "blend_func 4 6"}));
  gfx_end_update(fb);
  gfx_free_proto(p);
}

// Path 2: nothing is drawn, the proto is unlocked, and each record says so once, not every frame.
TEST_F(ui_test, unsupported_path_draws_nothing_and_says_so_once) {
  start(GFX_PATH_NULL);
  struct case_t {
    const char* instance;
    const char* message;
  } cases[] = {{"ui", "[ui_colored] unsupported rendering path"}, {"ui.masked", "[ui] unsupported rendering path"}};
  for (const case_t& c : cases) {
    c_item_t* mat =
        material((std::string("/m/null_") + c.instance + ".mat").c_str(), gfx_shader_inst_get(c.instance), 0);
    // One capture covers the three frames, so a message on every frame would give three lines and
    // fail.
    log_capture_t log;
    for (int frame = 0; frame < 3; ++frame) {
      r_proto_t* p = proto(mat);
      EXPECT_EQ(render(p, GFX_PATH_NULL), strings{}) << c.instance;
      EXPECT_EQ(p->locks, 0);
      gfx_free_proto(p);
    }
    EXPECT_EQ(log.lines(), strings{c.message}) << c.instance;
  }
  // A new module start says it again.
  shdlib_register_all();
  // ui.masked already spoke in the loop above, so a line here shows that registering the records
  // again clears the memory of it.
  log_capture_t log;
  r_proto_t* p = proto(material("/m/again.mat", gfx_shader_inst_get("ui.masked"), 0));
  render(p, GFX_PATH_NULL);
  gfx_free_proto(p);
  EXPECT_EQ(log.lines(), strings{"[ui] unsupported rendering path"});
}

}  // namespace
