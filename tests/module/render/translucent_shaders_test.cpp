/*
 * Compares the graphics calls recorded while the translucent shader records draw with golden
 * lists, one for a rendering path and a set of material options. A golden starts with the programs
 * and streams from head(), goes on with the state in call order and closes with done. Most lists
 * go through check_goldens, while the slider's dispatcher is called by hand inside an update, with
 * a mark that cuts the trace. The last two tests cover paths without programs, streams that cannot
 * be built and a missing material.
 */
#include "lit_fixture.h"

namespace {

using namespace lit_fixture;

// The programs and the streams every pass of these records begins with.
strings head(const char* dir, const char* base, const char* kind, const char* vertex_kind = nullptr) {
  // A null vertex_kind stands for the fixed vertex stage; otherwise both programs share directory
  // and base name and differ in the ending. With nv2x, unlit_translucent, .nvrc and .vp the first
  // two lines name /shaders/nv2x/unlit_translucent.vp and /shaders/nv2x/unlit_translucent.nvrc.
  const std::string d = std::string("/shaders/") + dir + "/" + base;
  return {vertex_kind ? "vertex_shader " + d + vertex_kind : "vertex_shader fixed", "texture_shader " + d + kind,
          "vertex_stream 4 0:01000306 3:11000401 8:01000206", "index_stream 6"};
}

class translucent_test : public lit_render_test {
 protected:
  void SetUp() override {
    lit_render_test::SetUp();
    // The records the module names in no instance of its own.
    ASSERT_TRUE(
        gfx_shader_inst_register("test.unlit_translucent", "unlit_translucent", "transparent", nullptr, nullptr));
    ASSERT_TRUE(gfx_shader_inst_register("test.lit_translucent", "lit_translucent", "transparent", nullptr, nullptr));
    ASSERT_TRUE(
        gfx_shader_inst_register("test.two_pass", "unlit_translucent_two_pass", "transparent", nullptr, nullptr));
    ASSERT_TRUE(
        gfx_shader_inst_register("test.unlit_slider", "unlit_translucent_slider", "transparent", nullptr, nullptr));
  }
};

TEST_F(translucent_test, unlit_translucent_golden_traces) {
  // The four cases share this order: the blend directly follows the texture, and culling, alpha
  // test, matrices and fog constant come after it. two_sided shows only as a missing cull_mode
  // line.
  const strings state = {"begin_statechange", "texture_object 0 /t/image.tobj", "blend_func 4 6"};
  check_goldens({
      {"plain on arb",
       "test.unlit_translucent",
       {},
       GFX_PATH_ARB,
       head("arb", "unlit_translucent", ".fgl") + state + strings{"cull_mode 1", "matrix_identity 1"} + done},
      {"the interior instance, alpha tested against the material's reference",
       "vehicle.interior_tr",
       {"alpha_test"},
       GFX_PATH_ARB,
       head("arb", "unlit_translucent", ".fgl") + state +
           strings{"cull_mode 1", "alpha_func 6 0.375", "matrix_identity 1"} + done},
      {"two sided on the fog-constant arb2_fvp",
       "test.unlit_translucent",
       {"two_sided"},
       GFX_PATH_ARB2_FVP,
       head("arb2_fvp", "unlit_translucent", ".fp") + state + strings{"matrix_identity 1", fog_constant} + done},
      {"vertex programs on nv2x",
       "test.unlit_translucent",
       {},
       GFX_PATH_NV2X,
       head("nv2x", "unlit_translucent", ".nvrc", ".vp") + state +
           strings{"cull_mode 1", "vertex_const_block 0 4", "vertex_const_block 4 4"} + done},
  });
}

TEST_F(translucent_test, lit_translucent_golden_traces) {
  // The blend is not part of this block because on nv3x_fvp the fog constant has to come between
  // the material and the blend.
  const strings fixed = {"begin_statechange", "texture_object 0 /t/image.tobj", "matrix_identity 1", "color_material 1",
                         lit_material};
  const strings programs =
      strings{"begin_statechange", "texture_object 0 /t/image.tobj", "vertex_const_block 0 4"} + light_constants;
  // With both offset flags two depth_offset calls are recorded, -5 -1 and then -5 -5; the later
  // call replaces the earlier, so the draw uses -5 -5. The line case sets no material option, so
  // its offset and its depth_mask 0 come from the instance.
  check_goldens({
      {"plain on arb: colour material and the material",
       "test.lit_translucent",
       {},
       GFX_PATH_ARB,
       head("arb", "lit_translucent", ".fgl") + fixed + strings{"blend_func 4 6", "cull_mode 1"} + done},
      {"both depth offsets: the larger one last",
       "test.lit_translucent",
       {"depth_offset", "depth_offset_max", "alpha_test"},
       GFX_PATH_ARB,
       head("arb", "lit_translucent", ".fgl") + fixed +
           strings{"blend_func 4 6", "depth_offset -5 -1", "depth_offset -5 -5", "cull_mode 1", "alpha_func 6 0.375"} +
           done},
      {"line: no depth writes, the larger offset",
       "line",
       {},
       GFX_PATH_GL1X,
       head("gl1x", "lit_translucent", ".fgl") + fixed +
           strings{"blend_func 4 6", "depth_offset -5 -5", "cull_mode 1", "depth_mask 0"} + done},
      {"fog constant on nv3x_fvp",
       "test.lit_translucent",
       {"two_sided", "depth_false"},
       GFX_PATH_NV3X_FVP,
       head("nv3x_fvp", "lit_translucent", ".nvfp") + fixed + strings{fog_constant, "blend_func 4 6", "depth_mask 0"} +
           done},
      {"arb2: the light constants instead of the material",
       "test.lit_translucent",
       {"depth_offset"},
       GFX_PATH_ARB2,
       head("arb2", "lit_translucent", ".fp", ".vp") + programs +
           strings{fog_constant, "blend_func 4 6", "depth_offset -5 -1", "cull_mode 1"} + done},
  });
}

// gl1x draws the nearly opaque texels only; elsewhere the rest follows without depth writes.
TEST_F(translucent_test, unlit_translucent_two_pass_golden_traces) {
  const strings pass0 = {"begin_statechange", "texture_object 0 /t/image.tobj", "blend_func 4 6", "depth_func 1",
                         "alpha_func 5 0.7"};
  // Pass 1 lowers the alpha reference from 0.7 to 0.01 and switches depth writes off, so its faint
  // texels do not hide what is drawn behind them later. Neither pass has a cull_mode line,
  // although the material is not two sided.
  const strings pass1 = {"begin_statechange", "texture_object 0 /t/image.tobj",
                         "blend_func 4 6",    "depth_mask 0",
                         "depth_func 1",      "alpha_func 6 0.01"};
  // Programs and streams are bound once, so head() appears only at the start. The state is not
  // carried over: each pass has its own begin_statechange and end_statechange, and texture, blend,
  // matrices and fog constant are set again in the second.
  check_goldens({
      {"gl1x: pass 0 only",
       "test.two_pass",
       {},
       GFX_PATH_GL1X,
       head("gl1x", "unlit_translucent", ".fgl") + pass0 + strings{"matrix_identity 1"} + done},
      {"arb: both passes",
       "test.two_pass",
       {},
       GFX_PATH_ARB,
       head("arb", "unlit_translucent", ".fgl") + pass0 + strings{"matrix_identity 1"} + done + pass1 +
           strings{"matrix_identity 1"} + done},
      {"fog constant on arb2_fvp",
       "test.two_pass",
       {},
       GFX_PATH_ARB2_FVP,
       head("arb2_fvp", "unlit_translucent", ".fp") + pass0 + strings{"matrix_identity 1", fog_constant} + done +
           pass1 + strings{"matrix_identity 1", fog_constant} + done},
      {"vertex programs on r2xx",
       "test.two_pass",
       {},
       GFX_PATH_R2XX,
       head("r2xx", "unlit_translucent", ".atifs", ".vp") + pass0 +
           strings{"vertex_const_block 0 4", "vertex_const_block 4 4"} + done + pass1 +
           strings{"vertex_const_block 0 4", "vertex_const_block 4 4"} + done},
  });
}

// The slider's offset: the texture matrix on the fixed paths, constant 8 with vertex programs.
TEST_F(translucent_test, lit_translucent_slider_dispatch_golden_traces) {
  float shift[16];
  const float uv[3] = {0.25f, 0.5f, 0.0f};
  matrix_set_translate(shift, uv);
  // These two numbers can be followed into the goldens: 0.25 and 0.5 become the fourth and eighth
  // values of the matrix loaded in mode 4, and the first two of constant 8, whose other two are
  // zero.
  const float offset[2] = {0.25f, 0.5f};
  struct case_t {
    const char* name;
    gfx_path_t path;
    uint32_t options;
    // Null means no shift; the fixed path then loads the identity into matrix mode 4 rather than
    // leaving out the call.
    const float* offset;
    strings golden;
  } cases[] = {
      {"gl1x: matrix mode 4", GFX_PATH_GL1X, 0, offset,
       strings{"vertex_shader fixed", "texture_shader /shaders/gl1x/lit_translucent_slider.fgl"}},
      {"arb2: constant 8", GFX_PATH_ARB2, 0, offset,
       strings{"vertex_shader /shaders/arb2/lit_translucent_slider.vp",
               "texture_shader /shaders/arb2/lit_translucent_slider.fp"}},
      {"two sided by the options argument, no offset", GFX_PATH_ARB, 0x1, nullptr,
       strings{"vertex_shader fixed", "texture_shader /shaders/arb/lit_translucent_slider.fgl"}},
  };
  const strings state = {"vertex_stream 4 0:01000306 3:11000401 8:01000206",
                         "index_stream 6",
                         "begin_statechange",
                         "texture_object 0 /t/image.tobj",
                         "blend_func 4 6",
                         lit_material};
  // The goldens are completed by index, so reordering the cases means moving these three
  // statements along with them.
  cases[0].golden = cases[0].golden + state +
                    strings{"cull_mode 1", "matrix_identity 1", "matrix_load 4 1 0 0 0.25 0 1 0 0.5 0 0 1 0 0 0 0 1"} +
                    done;
  cases[1].golden = cases[1].golden + state +
                    strings{"cull_mode 1", "vertex_const_block 0 4", "vertex_const_block 4 4",
                            "vertex_const 8 0.25 0.5 0 0", fog_constant} +
                    done;
  cases[2].golden = cases[2].golden + state + strings{"matrix_identity 1", "matrix_load 4 identity"} + done;
  r_proto_t* p = proto(material("/m/slider.mat", gfx_shader_inst_get("water.slider"), 0));
  vertex_stream_t vs;
  index_stream_t is;
  ASSERT_TRUE(shd_build_vertex_stream(&vs, p, 0x101, 0x8));
  ASSERT_TRUE(shd_build_index_stream(&is, p));
  material_t m;
  material_setup(m);
  m.textures[0] = image;
  for (const case_t& c : cases) {
    start(c.path);
    gfx_begin_update(fb, c.path);
    gfx_rec_mark(c.name);
    lit_translucent_slider_dispatch(c.path, fb, p, &m, &vs, &is, c.offset, c.options);
    strings got = gfx_rec_trace_without(gfx_rec_trace_since(c.name), {"context"});
    // The goldens give only the first two numbers of a constant upload. The prefix is 19
    // characters long and "0 4" adds 3, so 22 keeps "vertex_const_block 0 4" and drops the values
    // behind it; a two-digit number would be cut short. The vertex_const 8 line does not match the
    // prefix and keeps its values.
    for (std::string& line : got)
      if (line.rfind("vertex_const_block ", 0) == 0) line = line.substr(0, 22);
    EXPECT_EQ(gfx_rec_golden_diff(c.golden, got), "") << c.name;
    gfx_end_update(fb);
  }
  // The material's own two_sided counts too: the pass joins its word.
  m.options = 0x1;
  // No start() is needed, as the last case of the loop left the module on GFX_PATH_ARB. The
  // options argument is 0, so the missing cull_mode can only come from m.options.
  gfx_begin_update(fb, GFX_PATH_ARB);
  gfx_rec_mark("material two sided");
  lit_translucent_slider_dispatch(GFX_PATH_ARB, fb, p, &m, &vs, &is, offset, 0);
  EXPECT_EQ(gfx_rec_trace_calls(gfx_rec_trace_since("material two sided"), {"cull_mode"}), strings{});
  gfx_end_update(fb);
  gfx_free_proto(p);
}

// Path 2 and values past 14: nothing drawn, one message per record and path
// behind its prefix; unlit_translucent_slider draws and says nothing anywhere.
TEST_F(translucent_test, paths_without_programs_and_the_empty_slider) {
  start(GFX_PATH_NULL);
  start(GFX_PATH_ARB);
  // A null message means the log has to stay empty. test.two_pass reports under the prefix of
  // unlit_translucent, yet has to give a line of its own.
  struct case_t {
    const char* instance;
    const char* message;
  } cases[] = {{"test.unlit_translucent", "[unlit_translucent] unsupported rendering path"},
               {"surface.transparent", "[lit_translucent] unsupported rendering path"},
               {"test.two_pass", "[unlit_translucent] unsupported rendering path"},
               {"test.unlit_slider", nullptr}};
  for (const case_t& c : cases) {
    c_item_t* mat =
        material((std::string("/m/null_") + c.instance + ".mat").c_str(), gfx_shader_inst_get(c.instance), 0);
    // The capture is made anew for each path, so a record that has already complained about
    // GFX_PATH_NULL must complain again about 15, and three frames on one path must still give a
    // single line.
    for (gfx_path_t path : {GFX_PATH_NULL, static_cast<gfx_path_t>(15)}) {
      log_capture_t log;
      for (int frame = 0; frame < 3; ++frame) {
        r_proto_t* p = proto(mat);
        gfx_rec_mark("direct");
        gfx_shader_inst_get(c.instance)->shader->render(path, fb, p, 0);
        EXPECT_EQ(gfx_rec_trace_without(gfx_rec_trace_since("direct"), {"context"}), strings{}) << c.instance;
        EXPECT_EQ(p->locks, 0) << c.instance;
        gfx_free_proto(p);
      }
      EXPECT_EQ(log.lines(), c.message ? strings{c.message} : strings{}) << c.instance << " " << path;
    }
  }
  r_proto_t* p = proto(material("/m/slider_arb.mat", gfx_shader_inst_get("test.unlit_slider"), 0));
  EXPECT_EQ(render(p, GFX_PATH_ARB), strings{});
  gfx_free_proto(p);
  log_capture_t log;
  material_t m;
  vertex_stream_t vs{};
  index_stream_t is{};
  // The proto is null and both streams are zeroed, so the dispatcher has to turn the path down
  // before it uses them.
  for (int frame = 0; frame < 3; ++frame)
    lit_translucent_slider_dispatch(GFX_PATH_NULL, fb, nullptr, &m, &vs, &is, nullptr, 0);
  EXPECT_EQ(log.lines(), strings{"[lit_translucent_slider] unsupported rendering path"});
}

// No streams or no material: nothing drawn, no message, the proto unlocked.
TEST_F(translucent_test, passes_without_streams_or_material_draw_nothing) {
  start(GFX_PATH_ARB);
  log_capture_t log;
  for (const char* instance : {"test.unlit_translucent", "test.lit_translucent", "test.two_pass"}) {
    r_proto_t* p =
        proto(material((std::string("/m/bare_") + instance + ".mat").c_str(), gfx_shader_inst_get(instance), 0),
              &render_fixture::vpd_position);
    // Only draws and state blocks are looked for, as programs may already be bound when the
    // streams fail.
    EXPECT_EQ(gfx_rec_trace_calls(render(p, GFX_PATH_ARB), {"draw", "begin_statechange"}), strings{}) << instance;
    EXPECT_EQ(p->locks, 0);
    gfx_free_proto(p);
    // With no material, nothing on the proto leads to a record, so the render is reached through
    // the instance instead.
    p = proto(nullptr);
    gfx_begin_update(fb, GFX_PATH_ARB);
    gfx_rec_mark("bare");
    gfx_shader_inst_get(instance)->shader->render(GFX_PATH_ARB, fb, p, 0);
    EXPECT_EQ(gfx_rec_trace_calls(gfx_rec_trace_since("bare"), {"draw", "begin_statechange"}), strings{}) << instance;
    gfx_end_update(fb);
    EXPECT_EQ(p->locks, 0);
    gfx_free_proto(p);
  }
  EXPECT_EQ(log.lines(), strings{});
}

}  // namespace
