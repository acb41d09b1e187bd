/*
 * Compares the calls recorded by the unlit, blob and zfill records with golden lists for a range
 * of paths and option mixes. SetUp puts a known fog in shdlib_fog, and the goldens show how it
 * reaches the device: as a texture constant on some paths, or swapped for black around a draw and
 * put back afterwards. Most goldens are joined from unlit_head(), a case's own state and done.
 * Other tests call unlit_dispatch with options given by hand, try unsupported paths and missing
 * input, and have one record fall back to another's render.
 */
#include "render/shdlib_local.h"
#include "render_fixture.h"

namespace {

using strings = std::vector<std::string>;

// The density 0.25 and the colour 0.5 0.6 0.7 are all different, so a swapped value shows in the
// goldens. Fields not set here are zero through f{}. spare is set to 9 and no golden contains that
// value, so it must not leak into a fog call.
fog_params_t sample_fog() {
  fog_params_t f{};
  f.enabled = 1;
  f.mode = GFX_FOG_EXP;
  f.density = 0.25f;
  f.color[0] = 0.5f, f.color[1] = 0.6f, f.color[2] = 0.7f;
  f.spare = 9;
  return f;
}

const char* const device_fog = "fog 1 1 0 0 0.25 0.5 0.6 0.7";
// Black fog keeps the density of 0.25 and clears only the colour, so the falloff with distance
// stays the same.
const char* const black_fog = "fog 1 1 0 0 0.25 0 0 0";
// Here the colour comes first and the density last, the reverse of the fog lines.
const char* const fog_constant = "texture_const 0 0.5 0.6 0.7 0.25";
const char* const full_stream = "vertex_stream 4 0:01000306 3:11000401 8:01000206";

class unlit_test : public render_test {
 protected:
  // The fog is written again before each test because shdlib_fog outlives a test, and one of them
  // hands the module a null fog.
  void SetUp() override {
    render_test::SetUp();
    shdlib_register_all();
    register_shader_instances();
    shdlib_fog = sample_fog();
    // The zfill record has no instance of the module's.
    ASSERT_TRUE(gfx_shader_inst_register("test.zfill", "zfill", "solid", nullptr, nullptr));
  }
};

// head is taken by value, so the caller's list is not changed. Nested calls read from the inside:
// with(unlit_head("arb"), with({...}, done)) gives the head, then the case's state, then done.
strings with(strings head, const strings& tail) {
  head.insert(head.end(), tail.begin(), tail.end());
  return head;
}

// The lines every fixed-path unlit pass begins with.
strings unlit_head(const char* dir, const char* kind = ".fgl") {
  return {"vertex_shader fixed", std::string("texture_shader /shaders/") + dir + "/unlit" + kind,
          full_stream,           "index_stream 6",
          "begin_statechange",   "texture_object 0 /t/image.tobj"};
}
const strings done = {"end_statechange", "draw 0 2"};

TEST_F(unlit_test, unlit_own_render_golden_traces) {
  // The goldens rank the blend options additive, darken, modulate, decal: the higher one wins and
  // a single blend_func is recorded. The ui record differs and puts darken before additive.
  // two_sided has no effect in this render, while unlit_dispatch honours it. zalways and noz are
  // independent, so both of their lines appear. The fog constant is expected on arb2_fvp and arb2,
  // but not on nv2x or nv4x.
  check_goldens({
      {"no blend",
       "plain",
       {},
       GFX_PATH_ARB,
       with(unlit_head("arb"), with({"cull_mode 1", "matrix_identity 1"}, done))},
      {"additive wins over darken",
       "plain",
       {"darken", "blend_oneone"},
       GFX_PATH_ARB,
       with(unlit_head("arb"), with({"cull_mode 1", "matrix_identity 1", "blend_func 1 1"}, done))},
      {"darken wins over modulate",
       "plain",
       {"modulate", "darken"},
       GFX_PATH_ARB,
       with(unlit_head("arb"), with({"cull_mode 1", "matrix_identity 1", "blend_func 0 7"}, done))},
      {"modulate wins over decal",
       "plain",
       {"decal", "modulate"},
       GFX_PATH_ARB,
       with(unlit_head("arb"), with({"cull_mode 1", "matrix_identity 1", "blend_func 3 0"}, done))},
      {"decal blends by alpha",
       "plain",
       {"decal"},
       GFX_PATH_GL1X,
       with(unlit_head("gl1x"), with({"cull_mode 1", "matrix_identity 1", "blend_func 4 6"}, done))},
      {"two sided is still culled",
       "plain",
       {"two_sided"},
       GFX_PATH_ARB,
       with(unlit_head("arb"), with({"cull_mode 1", "matrix_identity 1"}, done))},
      {"zalways and noz",
       "plain",
       {"zalways", "noz"},
       GFX_PATH_ARB,
       with(unlit_head("arb"), with({"cull_mode 1", "matrix_identity 1", "depth_func 0", "disable 4"}, done))},
      {"fog constant on arb2_fvp",
       "plain",
       {},
       GFX_PATH_ARB2_FVP,
       with(unlit_head("arb2_fvp", ".fp"), with({"cull_mode 1", "matrix_identity 1", fog_constant}, done))},
      {"vertex programs and fog constant on arb2",
       "plain",
       {},
       GFX_PATH_ARB2,
       with({"vertex_shader /shaders/arb2/unlit.vp", "texture_shader /shaders/arb2/unlit.fp", full_stream,
             "index_stream 6", "begin_statechange", "texture_object 0 /t/image.tobj"},
            with({"cull_mode 1", "vertex_const_block 0 4", "vertex_const_block 4 4", fog_constant}, done))},
      {"vertex programs on nv2x",
       "plain",
       {},
       GFX_PATH_NV2X,
       with({"vertex_shader /shaders/nv2x/unlit.vp", "texture_shader /shaders/nv2x/unlit.nvrc", full_stream,
             "index_stream 6", "begin_statechange", "texture_object 0 /t/image.tobj"},
            with({"cull_mode 1", "vertex_const_block 0 4", "vertex_const_block 4 4"}, done))},
      {"nv4x draws with its programs",
       "plain",
       {},
       GFX_PATH_NV4X,
       with({"vertex_shader /shaders/nv4x/unlit.vp", "texture_shader /shaders/nv4x/unlit.nvfp", full_stream,
             "index_stream 6", "begin_statechange", "texture_object 0 /t/image.tobj"},
            with({"cull_mode 1", "vertex_const_block 0 4", "vertex_const_block 4 4"}, done))},
      {"the instance zfill draws with unlit",
       "zfill",
       {},
       GFX_PATH_ARB,
       with(unlit_head("arb"), with({"cull_mode 1", "matrix_identity 1"}, done))},
  });
}

TEST_F(unlit_test, a_null_fog_gives_a_zero_fog_constant) {
  gfx_begin_update(fb, GFX_PATH_ARB2_FVP);
  shdlib_proxy_fog(fb, nullptr);
  gfx_end_update(fb);
  // All four values are zero, density included; black fog on the same path would keep 0.25 as the
  // last value.
  check_goldens({{"null fog",
                  "plain",
                  {},
                  GFX_PATH_ARB2_FVP,
                  with(unlit_head("arb2_fvp", ".fp"),
                       with({"cull_mode 1", "matrix_identity 1", "texture_const 0 0 0 0 0"}, done))}});
}

// The instance's options add to the material's word; depth writes are always off.
TEST_F(unlit_test, unlit_blob_golden_traces) {
  // Additive and darkening blends use black fog: a coloured fog would itself brighten or darken
  // the background, while with black the contribution fades to nothing. The device fog outlasts
  // the draw, so it is set back afterwards, and these lists spell out their ending because done
  // has no fog line. On a fog-constant path the black goes into the constant and the fog line
  // still follows. With shadow and blend_oneone the later blend_func holds for the draw. noz needs
  // no depth_mask 0, since OpenGL writes no depth while the depth test is off.
  check_goldens({
      {"decal: one depth offset and the blob's depth mask",
       "decal",
       {},
       GFX_PATH_ARB,
       with(unlit_head("arb"),
            with({"matrix_identity 1", "depth_offset -5 -1", "cull_mode 1", "blend_func 4 6", "depth_mask 0"}, done))},
      {"flare: additive, unculled, black fog, then the fog back",
       "flare",
       {},
       GFX_PATH_ARB,
       with(unlit_head("arb"), {"matrix_identity 1", "blend_func 1 1", black_fog, "depth_mask 0", "end_statechange",
                                "draw 0 2", device_fog})},
      {"flare on a fog-constant path",
       "flare",
       {},
       GFX_PATH_ARB2_FVP,
       with(unlit_head("arb2_fvp", ".fp"), {"matrix_identity 1", "blend_func 1 1", "texture_const 0 0 0 0 0.25",
                                            "depth_mask 0", "end_statechange", "draw 0 2", device_fog})},
      {"particle: alpha blended and fogged",
       "particle",
       {},
       GFX_PATH_NV3X_FVP,
       with(unlit_head("nv3x_fvp", ".nvfp"),
            with({"matrix_identity 1", "blend_func 4 6", fog_constant, "depth_mask 0"}, done))},
      {"shadow darkens with black fog",
       "decal",
       {"shadow"},
       GFX_PATH_ARB,
       with(unlit_head("arb"), {"matrix_identity 1", "depth_offset -5 -1", "cull_mode 1", "blend_func 0 7", black_fog,
                                "depth_mask 0", "end_statechange", "draw 0 2", device_fog})},
      {"shadow and additive: both blends, additive last",
       "particle",
       {"shadow", "blend_oneone"},
       GFX_PATH_ARB,
       with(unlit_head("arb"), {"matrix_identity 1", "blend_func 0 7", "blend_func 1 1", black_fog, "depth_mask 0",
                                "end_statechange", "draw 0 2", device_fog})},
      {"noz: no depth test instead of the depth mask",
       "particle",
       {"noz"},
       GFX_PATH_ARB,
       with(unlit_head("arb"), with({"matrix_identity 1", "blend_func 4 6", "disable 4"}, done))},
      {"vertex programs",
       "flare",
       {},
       GFX_PATH_R2XX,
       {"vertex_shader /shaders/r2xx/unlit.vp", "texture_shader /shaders/r2xx/unlit.atifs", full_stream,
        "index_stream 6", "begin_statechange", "texture_object 0 /t/image.tobj", "vertex_const_block 0 4",
        "blend_func 1 1", "vertex_const_block 4 4", black_fog, "depth_mask 0", "end_statechange", "draw 0 2",
        device_fog}},
  });
}

TEST_F(unlit_test, zfill_and_invisible_golden_traces) {
  // zfill asks for positions only, so the vertex_stream line stops after its first entry and no
  // texture_object follows. On r2xx it uploads one constant block where unlit uploads two.
  // invisible expects an empty trace: not even programs are bound.
  check_goldens({
      {"zfill: position only, culled, no texture or blend",
       "test.zfill",
       {},
       GFX_PATH_ARB,
       {"vertex_shader fixed", "texture_shader /shaders/arb/zfill.fgl", "vertex_stream 4 0:01000306", "index_stream 6",
        "begin_statechange", "cull_mode 1", "matrix_identity 1", "end_statechange", "draw 0 2"}},
      {"zfill on r2xx",
       "test.zfill",
       {},
       GFX_PATH_R2XX,
       {"vertex_shader /shaders/r2xx/zfill.vp", "texture_shader /shaders/r2xx/zfill.atifs",
        "vertex_stream 4 0:01000306", "index_stream 6", "begin_statechange", "cull_mode 1", "vertex_const_block 0 4",
        "end_statechange", "draw 0 2"}},
      {"invisible draws nothing", "invisible", {}, GFX_PATH_ARB, {}},
  });
}

// The dispatcher honours two_sided and takes the options it is handed.
TEST_F(unlit_test, unlit_dispatch_golden_traces) {
  struct case_t {
    const char* name;
    gfx_path_t path;
    // Read from the goldens, 0x1 drops cull_mode, 0x8 gives the alpha blend, 0x20 the additive one
    // and 0x8000 depth_func 0.
    uint32_t options;
    strings golden;
  } cases[] = {
      {"culled", GFX_PATH_ARB, 0, with(unlit_head("arb"), with({"cull_mode 1", "matrix_identity 1"}, done))},
      {"two sided, sky pass alpha", GFX_PATH_ARB, 0x1 | 0x8,
       with(unlit_head("arb"), with({"matrix_identity 1", "blend_func 4 6"}, done))},
      {"zalways on arb2", GFX_PATH_ARB2, 0x8000,
       with({"vertex_shader /shaders/arb2/unlit.vp", "texture_shader /shaders/arb2/unlit.fp", full_stream,
             "index_stream 6", "begin_statechange", "texture_object 0 /t/image.tobj"},
            with({"cull_mode 1", "vertex_const_block 0 4", "vertex_const_block 4 4", fog_constant, "depth_func 0"},
                 done))},
      {"nv4x_fvp draws", GFX_PATH_NV4X_FVP, 0,
       with(unlit_head("nv4x_fvp", ".nvfp"), with({"cull_mode 1", "matrix_identity 1", fog_constant}, done))},
      {"nv4x draws", GFX_PATH_NV4X, 0x20,
       with({"vertex_shader /shaders/nv4x/unlit.vp", "texture_shader /shaders/nv4x/unlit.nvfp", full_stream,
             "index_stream 6", "begin_statechange", "texture_object 0 /t/image.tobj"},
            with({"cull_mode 1", "vertex_const_block 0 4", "vertex_const_block 4 4", "blend_func 1 1"}, done))},
  };
  r_proto_t* p = proto(material("/m/sky.mat", gfx_shader_inst_get("skybox"), 0));
  vertex_stream_t vs;
  index_stream_t is;
  ASSERT_TRUE(shd_build_vertex_stream(&vs, p, 0x101, 0x8));
  ASSERT_TRUE(shd_build_index_stream(&is, p));
  material_t m;
  m.textures[0] = image;
  for (const case_t& c : cases) {
    start(c.path);
    gfx_begin_update(fb, c.path);
    gfx_rec_mark(c.name);
    unlit_dispatch(c.path, fb, p, &m, &vs, &is, nullptr, c.options);
    strings got = gfx_rec_trace_without(gfx_rec_trace_since(c.name), {"context"});
    // The values behind the first two numbers are cut off, as the goldens do not list them; both
    // numbers have one digit, which makes 22 characters.
    for (std::string& line : got)
      if (line.rfind("vertex_const_block ", 0) == 0) line = line.substr(0, 22);
    EXPECT_EQ(gfx_rec_golden_diff(c.golden, got), "") << c.name;
    gfx_end_update(fb);
  }
  log_capture_t log;
  gfx_begin_update(fb, GFX_PATH_NULL);
  gfx_rec_mark("null");
  for (int frame = 0; frame < 3; ++frame) unlit_dispatch(GFX_PATH_NULL, fb, p, &m, &vs, &is, nullptr, 0);
  EXPECT_EQ(gfx_rec_trace_without(gfx_rec_trace_since("null"), {"context"}), strings{});
  EXPECT_EQ(log.lines(), strings{"[unlit] unsupported rendering path"});
  gfx_end_update(fb);
  gfx_free_proto(p);
}

TEST_F(unlit_test, unsupported_path_draws_nothing_and_each_record_says_so_once) {
  start(GFX_PATH_NULL);
  // plain and decal log the same text, yet each has its own capture and must give a line. The
  // message is therefore remembered per record, not per text. invisible has a null message because
  // it draws nothing on a supported path either.
  struct case_t {
    const char* instance;
    const char* message;
  } cases[] = {{"plain", "[unlit] unsupported rendering path"},
               {"decal", "[unlit] unsupported rendering path"},
               {"test.zfill", "[zfill] unsupported rendering path"},
               {"invisible", nullptr}};
  for (const case_t& c : cases) {
    c_item_t* mat =
        material((std::string("/m/null_") + c.instance + ".mat").c_str(), gfx_shader_inst_get(c.instance), 0);
    log_capture_t log;
    for (int frame = 0; frame < 3; ++frame) {
      r_proto_t* p = proto(mat);
      EXPECT_EQ(render(p, GFX_PATH_NULL), strings{}) << c.instance;
      EXPECT_EQ(p->locks, 0) << c.instance;
      gfx_free_proto(p);
    }
    EXPECT_EQ(log.lines(), c.message ? strings{c.message} : strings{}) << c.instance;
  }
}

// Streams that cannot be built, or no material: nothing drawn, the proto unlocked.
TEST_F(unlit_test, passes_without_streams_or_material_draw_nothing) {
  start(GFX_PATH_ARB);
  for (const char* instance : {"plain", "decal", "test.zfill"}) {
    r_proto_t* p =
        proto(material((std::string("/m/bare_") + instance + ".mat").c_str(), gfx_shader_inst_get(instance), 0),
              &render_fixture::vpd_position);
    strings got = gfx_rec_trace_calls(render(p, GFX_PATH_ARB), {"draw", "begin_statechange"});
    // The two lines counted for zfill are one begin_statechange and one draw; the others need
    // texture coordinates, which vpd_position does not give.
    const size_t want = std::string(instance) == "test.zfill" ? 2 : 0;  // zfill needs positions only
    EXPECT_EQ(got.size(), want) << instance;
    EXPECT_EQ(p->locks, 0);
    gfx_free_proto(p);
  }
  // A proto whose material is gone: the record's render still runs and draws nothing.
  r_proto_t* p = proto(nullptr);
  gfx_begin_update(fb, GFX_PATH_ARB);
  gfx_rec_mark("bare");
  // The renders are called on the records directly because the proto has no material to lead to
  // one. They share one proto, so the lock check below covers all four.
  for (r_shader_t* r : {&shd_unlit, &shd_unlit_blob, &shd_zfill, &shd_ui_masked}) r->render(GFX_PATH_ARB, fb, p, 0);
  EXPECT_EQ(gfx_rec_trace_calls(gfx_rec_trace_since("bare"), {"draw", "begin_statechange"}), strings{});
  gfx_end_update(fb);
  EXPECT_EQ(p->locks, 0);
  gfx_free_proto(p);
}

// A record that falls back runs the other record's render under its own lock; the locks nest.
int lock_depth = 0;
// The depth goes into a global because a render returns nothing. proto->locks is read after this
// function's own lock and before the render of shd_unlit takes another, so 1 means the proto came
// in unlocked.
void fallback_render(gfx_path_t path, r_context_t* context, r_proto_t* proto, uint32_t options) {
  shd_lock_proto(proto);
  lock_depth = proto->locks;
  shd_fallback_render(shd_unlit, path, context, proto, options);
  shd_unlock_proto(proto);
}
// The name given here is what the test instance refers to when it is registered, so the two
// strings must match. The render is the only function supplied.
r_shader_t fallback_record = {"test_fallback", "falls back to unlit", nullptr, nullptr, nullptr, fallback_render};

TEST_F(unlit_test, a_fallback_draws_with_the_other_records_render) {
  ASSERT_TRUE(gfx_shader_register(&fallback_record));
  ASSERT_TRUE(gfx_shader_inst_register("test.fallback", "test_fallback", "solid", nullptr, nullptr));
  check_goldens({{"fallback",
                  "test.fallback",
                  {},
                  GFX_PATH_ARB,
                  with(unlit_head("arb"), with({"cull_mode 1", "matrix_identity 1"}, done))}});
  // The golden is the same as for plain unlit, so this value is the evidence that fallback_render
  // was the one that ran; it would still be 0 otherwise.
  EXPECT_EQ(lock_depth, 1);
  gfx_shader_unregister(&fallback_record);
}

}  // namespace
