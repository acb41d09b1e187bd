/*
 * Calls the unlit and lit alpha transition dispatchers directly and compares the device calls they
 * leave in the recorder with traces put together here. The fixture builds one proto, its two
 * streams and a material with an image and a mask; dispatch() runs a dispatcher inside an update
 * and returns its calls as text lines. The four pass builders make the expected lines from the
 * path and the option bits. The tests then vary the device answers, the options, the camera, the
 * repeat sizes or the path. Where the device answers matter they are set before the path is
 * started.
 */
#include "transition_fixture.h"

namespace {

using namespace lit_fixture;

// The streams as the dispatchers get them: position, normal, colour, coordinates 0 and 1.
const char* const whole_stream = "vertex_stream 4 0:01000306 2:01000306 3:11000401 8:01000206 9:01000306";
// The streams of pass 0 and pass 1 differ only in slot 8. A two-pass draw samples through unit 0
// alone, so pass 1 puts coordinates 1, format 01000306 and slot 9 in the whole stream, into slot
// 8. The unlit streams also leave out the normal in slot 2.
const char* const unlit_pass0_stream = "vertex_stream 4 0:01000306 3:11000401 8:01000206";
const char* const unlit_pass1_stream = "vertex_stream 4 0:01000306 3:11000401 8:01000306";
const char* const lit_pass0_stream = "vertex_stream 4 0:01000306 2:01000306 3:11000401 8:01000206";
const char* const lit_pass1_stream = "vertex_stream 4 0:01000306 2:01000306 3:11000401 8:01000306";

// Owns the proto, while the streams and the material live as members, so a test can change mat
// between two dispatches and see the effect on the same geometry.
class alpha_transition_test : public transition_render_test {
 protected:
  void SetUp() override {
    transition_render_test::SetUp();
    built = proto(material("/m/transition.mat", gfx_shader_inst_get("surface"), 0), &transition_fixture::vpd_sets);
    // The streams are built from the proto once and reused by each dispatch of the test. A failed
    // ASSERT here is fatal, so the test body does not run with half-built streams.
    ASSERT_TRUE(shd_build_vertex_stream(&vs, built, 0x305, 0x8));
    ASSERT_TRUE(shd_build_index_stream(&is, built));
    mat.textures[0] = image;
    mat.textures[1] = mask;
    colour(mat);
    // These are the repeat sizes of texture 0 and then texture 1, along x first and z second. The
    // planes expected below scale by their inverses: 1/100 = 0.01, 1/50 = 0.02, 1/200 = 0.005 and
    // 1/25 = 0.04.
    mat.params[0][0] = 100.0f, mat.params[0][1] = 50.0f;
    mat.params[1][0] = 200.0f, mat.params[1][1] = 25.0f;
    place_camera(-250.0f, 10.0f, 120.0f);
  }
  void TearDown() override {
    // The proto goes first, while the renderer set up by the base class still stands.
    gfx_free_proto(built);
    transition_render_test::TearDown();
  }
  using dispatch_fn = void (*)(gfx_path_t, r_context_t*, r_proto_t*, const material_t*, const vertex_stream_t*,
                               const index_stream_t*, const void*, uint32_t);
  // The mark is set after the update begins and the trace is read before it ends, so only the
  // dispatcher's own calls are compared. Context lines are dropped as well.
  strings dispatch(dispatch_fn fn, gfx_path_t path, uint32_t options) {
    gfx_begin_update(fb, path);
    gfx_rec_mark("dispatch");
    fn(path, fb, built, &mat, &vs, &is, nullptr, options);
    strings got = gfx_rec_trace_without(gfx_rec_trace_since("dispatch"), {"context"});
    gfx_end_update(fb);
    // A constant block line is cut to its first 22 characters, exactly the length of
    // "vertex_const_block 0 4". The register and the count are compared, the matrix values behind
    // them are not.
    for (std::string& line : got)
      if (line.rfind("vertex_const_block ", 0) == 0) line = line.substr(0, 22);
    return got;
  }
  r_proto_t* built = nullptr;
  vertex_stream_t vs{};
  index_stream_t is{};
  material_t mat;
};

// An empty vertex name stands for fixed-function vertices.
strings programs(const std::string& vertex, const std::string& pixel) {
  return {vertex.empty() ? "vertex_shader fixed" : "vertex_shader " + vertex, "texture_shader " + pixel};
}

// Two passes on a fixed path: texture 0, then texture 1 from coordinates 1 blended over it.
strings unlit_two_pass(const std::string& program, bool two_sided = false) {
  strings out;
  for (int p = 0; p < 2; ++p) {
    out = out + programs("", program) +
          strings{p ? unlit_pass1_stream : unlit_pass0_stream, "index_stream 6", "begin_statechange",
                  p ? "texture_object 0 /t/mask.tobj" : "texture_object 0 /t/image.tobj", "matrix_identity 1"};
    // Two-sided drawing drops the cull line from both passes. The blend line of pass 1 depends on
    // no option, because that pass has to lie over the first.
    if (!two_sided) out.push_back("cull_mode 1");
    if (p) out.push_back("blend_func 4 6");
    out = out + done;
  }
  return out;
}

// The expected single pass with both textures bound at once. Line order matters, since the
// comparison is of whole sequences: textures, cull, blend, transform, fog.
strings unlit_one_pass(gfx_path_t path, const std::string& vertex, const std::string& pixel, bool third_unit,
                       uint32_t options) {
  strings out = programs(vertex, pixel) + strings{whole_stream, "index_stream 6", "begin_statechange",
                                                  "texture_object 0 /t/image.tobj", "texture_object 1 /t/mask.tobj"};
  // The three-unit program reads the mask a second time, from unit 2.
  if (third_unit) out.push_back("texture_object 2 /t/mask.tobj");
  if (!(options & 0x1)) out.push_back("cull_mode 1");
  if (options & 0x8) out.push_back("blend_func 4 6");
  // Fixed-function vertices need one matrix call; a vertex program gets two blocks of four
  // constants instead.
  out = out +
        (vertex.empty() ? strings{"matrix_identity 1"} : strings{"vertex_const_block 0 4", "vertex_const_block 4 4"});
  if (shd_uses_fog_constant(path)) out.push_back(fog_constant);
  return out + done;
}

TEST_F(alpha_transition_test, arb_variants_by_the_device_answers) {
  struct case_t {
    const char* name;
    uint32_t units;
    bool crossbar, combine4;
    const char* file;  // null: "_x" in two passes
    bool third_unit;
  } cases[] = {
      {"two units, no flag", 2, false, false, nullptr, false},
      {"crossbar on two units", 2, true, false, "unlit_alpha_transition.cb.fgl", false},
      {"crossbar on four units", 4, true, true, "unlit_alpha_transition.cb.fgl", false},
      {"combine4", 2, false, true, "unlit_alpha_transition.nvx.fgl", false},
      {"three units", 3, false, false, "unlit_alpha_transition.3tmu.fgl", true},
  };
  // The cases also fix the precedence: with crossbar, combine4 and four units all present, the
  // crossbar program is the one chosen. With none of them the draw falls back to two passes.
  // Answers are set before start and the path is stopped at the end of each turn, so every case
  // starts with its own device.
  for (const case_t& c : cases) {
    answer(c.units, c.crossbar, c.combine4);
    start(GFX_PATH_ARB);
    const strings want = c.file
                             ? unlit_one_pass(GFX_PATH_ARB, "", std::string("/shaders/arb/") + c.file, c.third_unit, 0)
                             : unlit_two_pass("/shaders/arb/unlit_alpha_transition_x.fgl");
    EXPECT_EQ(gfx_rec_golden_diff(want, dispatch(unlit_alpha_transition_dispatch, GFX_PATH_ARB, 0)), "") << c.name;
    // The lit record chooses the same way.
    const strings lit = dispatch(lit_alpha_transition_dispatch, GFX_PATH_ARB, 0);
    // Adding 5 skips "unlit", so "unlit_alpha_transition.cb.fgl" becomes
    // "/shaders/arb/lit_alpha_transition.cb.fgl".
    const std::string lit_file =
        c.file ? std::string("/shaders/arb/lit") + (c.file + 5) : "/shaders/arb/lit_alpha_transition_x.fgl";
    // Entry 1 is the pixel program, because the vertex shader line comes first in a pass.
    EXPECT_EQ(lit[1], "texture_shader " + lit_file) << c.name;
    EXPECT_EQ(gfx_rec_trace_calls(lit, {"draw"}).size(), c.file ? 1u : 2u) << c.name;
    stop(GFX_PATH_ARB);
  }
}

TEST_F(alpha_transition_test, unlit_golden_traces) {
  answer(1, true, true);  // gl1x draws two passes whatever the device
  for (gfx_path_t p : {GFX_PATH_GL1X, GFX_PATH_ARB2_FVP, GFX_PATH_ARB2, GFX_PATH_NV4X_FVP, GFX_PATH_R2XX}) start(p);
  struct case_t {
    const char* name;
    gfx_path_t path;
    uint32_t options;
    strings golden;
  } cases[] = {
      {"gl1x two passes", GFX_PATH_GL1X, 0, unlit_two_pass("/shaders/gl1x/unlit_alpha_transition_x.fgl")},
      {"gl1x two passes, two sided, blends pass 1 whatever the options", GFX_PATH_GL1X, 0x1,
       unlit_two_pass("/shaders/gl1x/unlit_alpha_transition_x.fgl", true)},
      {"arb2_fvp opaque", GFX_PATH_ARB2_FVP, 0,
       unlit_one_pass(GFX_PATH_ARB2_FVP, "", "/shaders/arb2_fvp/unlit_alpha_transition.fp", false, 0)},
      {"arb2_fvp blended by bit 0x8", GFX_PATH_ARB2_FVP, 0x9,
       unlit_one_pass(GFX_PATH_ARB2_FVP, "", "/shaders/arb2_fvp/unlit_alpha_transition.fp", false, 0x9)},
      {"arb2 programs", GFX_PATH_ARB2, 0,
       unlit_one_pass(GFX_PATH_ARB2, "/shaders/arb2/unlit_alpha_transition.vp",
                      "/shaders/arb2/unlit_alpha_transition.fp", false, 0)},
      {"nv4x_fvp draws its pixel program", GFX_PATH_NV4X_FVP, 0,
       unlit_one_pass(GFX_PATH_NV4X_FVP, "", "/shaders/nv4x_fvp/unlit_alpha_transition.nvfp", false, 0)},
      {"r2xx", GFX_PATH_R2XX, 0x8,
       unlit_one_pass(GFX_PATH_R2XX, "/shaders/r2xx/unlit_alpha_transition.vp",
                      "/shaders/r2xx/unlit_alpha_transition.atifs", false, 0x8)},
  };
  // Options 0x9 show both bits at work: 0x1 removes the cull line and 0x8 adds the blend line.
  for (const case_t& c : cases)
    EXPECT_EQ(gfx_rec_golden_diff(c.golden, dispatch(unlit_alpha_transition_dispatch, c.path, c.options)), "")
        << c.name;
}

// Parameter vector 0 (100, 50) and 1 (200, 25), the camera at (-250, 10, 120).
const char* const s_plane0 = "0.01 0 0 2";
// A plane is the inverse repeat size along its axis, plus the camera's whole repeats cut toward
// zero and negated. For S of texture 0, -250 / 100 = -2.5 is cut to -2 and gives 2; for T, 120 /
// 50 = 2.4 gives -2. Texture 1 gives -1.25 to 1 and 4.8 to -4.
const char* const t_plane0 = "0 0 0.02 -2";
const char* const s_plane1 = "0.005 0 0 1";
const char* const t_plane1 = "0 0 0.04 -4";

// Both coordinates get their mode first and their planes after, in that order on the device.
strings fixed_texgen(int unit, const char* s, const char* t) {
  const std::string u = std::to_string(unit);
  return {"texgen " + u + " 0 0", "texgen " + u + " 1 0", "texgen_plane " + u + " 0 1 " + s,
          "texgen_plane " + u + " 1 1 " + t};
}

strings lit_two_pass(uint32_t options) {
  strings out;
  for (int p = 0; p < 2; ++p) {
    out = out + programs("", "/shaders/arb/lit_alpha_transition_x.fgl") +
          strings{p ? lit_pass1_stream : lit_pass0_stream,
                  "index_stream 6",
                  "begin_statechange",
                  p ? "texture_object 0 /t/mask.tobj" : "texture_object 0 /t/image.tobj",
                  "matrix_identity 1",
                  lit_material,
                  "color_material 1"};
    if (!(options & 0x1)) out.push_back("cull_mode 1");
    if (p) out.push_back("blend_func 4 6");
    // Either pass draws through unit 0, so the bit picks the planes and not the unit: 0x100 gives
    // pass 0 the planes of texture 0, 0x200 gives pass 1 those of texture 1.
    if (options & (p ? 0x200 : 0x100))
      out = out + (p ? fixed_texgen(0, s_plane1, t_plane1) : fixed_texgen(0, s_plane0, t_plane0));
    out = out + done;
  }
  return out;
}

strings lit_one_pass(gfx_path_t path, uint32_t options) {
  const shd_path_info_t* info = shd_path_info(path);
  const std::string dir = std::string("/shaders/") + info->dir + "/lit_alpha_transition";
  // A path without a vertex program kind draws with fixed-function vertices.
  const bool vp = info->vertex_kind;
  static const char* const endings[4] = {"", "_texgen_01", "_texgen_10", "_texgen_11"};
  // The file ending has one digit per texture, texture 0 first, so 0x100 counts 2 and 0x200 counts
  // 1. Option 0x200 alone gives index 1 and "_texgen_01".
  const int index = (options & 0x200 ? 1 : 0) + (options & 0x100 ? 2 : 0);
  std::string vertex;
  // Only the vertex program varies with the texgen bits; the pixel program is the same for the
  // four variants. The variant without texgen ends in .vp on every path, the others end by path.
  if (vp)
    vertex = dir + endings[index] +
             (index == 0              ? ".vp"
              : path == GFX_PATH_ARB2 ? ".vp"
              : path == GFX_PATH_R2XX ? ".atifs"
                                      : ".nvrc");
  strings out = programs(vertex, dir + info->pixel_kind) + strings{whole_stream, "index_stream 6", "begin_statechange",
                                                                   "texture_object 0 /t/image.tobj",
                                                                   "texture_object 1 /t/mask.tobj"};
  if (!(options & 0x1)) out.push_back("cull_mode 1");
  // In one pass colour material comes before the material, the reverse of the two-pass order.
  out = out + strings{"color_material 1", lit_material};
  if (!vp) {
    out.push_back("matrix_identity 1");
    // In a single pass each texture keeps its own unit, so the planes of texture 1 go to unit 1.
    // With vertex programs they go to constants 8 and 9, or 10 and 11, and a clear bit leaves its
    // pair unset.
    if (options & 0x100) out = out + fixed_texgen(0, s_plane0, t_plane0);
    if (options & 0x200) out = out + fixed_texgen(1, s_plane1, t_plane1);
  } else {
    out = out + strings{"vertex_const_block 0 4", "vertex_const_block 4 4"};
    if (options & 0x100)
      out = out + strings{std::string("vertex_const 8 ") + s_plane0, std::string("vertex_const 9 ") + t_plane0};
    if (options & 0x200)
      out = out + strings{std::string("vertex_const 10 ") + s_plane1, std::string("vertex_const 11 ") + t_plane1};
  }
  if (shd_uses_fog_constant(path)) out.push_back(fog_constant);
  return out + done;
}

TEST_F(alpha_transition_test, lit_golden_traces_by_texgen_bits) {
  // Two units and neither flag force the two-pass variant on arb, which lit_two_pass describes.
  answer(2, false, false);
  for (gfx_path_t p : {GFX_PATH_ARB, GFX_PATH_ARB2_FVP, GFX_PATH_ARB2, GFX_PATH_NV2X, GFX_PATH_NV3X, GFX_PATH_R2XX})
    start(p);
  for (uint32_t options : {0u, 0x1u, 0x100u, 0x200u, 0x300u}) {
    EXPECT_EQ(
        gfx_rec_golden_diff(lit_two_pass(options), dispatch(lit_alpha_transition_dispatch, GFX_PATH_ARB, options)), "")
        << "arb two passes, options " << options;
    for (gfx_path_t p : {GFX_PATH_ARB2_FVP, GFX_PATH_ARB2, GFX_PATH_NV2X, GFX_PATH_NV3X, GFX_PATH_R2XX})
      EXPECT_EQ(gfx_rec_golden_diff(lit_one_pass(p, options), dispatch(lit_alpha_transition_dispatch, p, options)), "")
          << "path " << p << ", options " << options;
  }
}

// The dispatcher joins the material's own word: texgen1 from the material alone.
TEST_F(alpha_transition_test, lit_joins_the_materials_option_word) {
  start(GFX_PATH_ARB2);
  mat.options = 0x200;
  EXPECT_EQ(gfx_rec_golden_diff(lit_one_pass(GFX_PATH_ARB2, 0x200),
                                dispatch(lit_alpha_transition_dispatch, GFX_PATH_ARB2, 0)),
            "");
  // Nor does the unlit one read it.
  mat.options = 0x1;
  // Had the unlit dispatcher read the material's 0x1, the cull line would be gone.
  EXPECT_EQ(gfx_rec_trace_calls(dispatch(unlit_alpha_transition_dispatch, GFX_PATH_ARB2, 0), {"cull_mode"}),
            strings{"cull_mode 1"});
}

// Without the texgen bits no plane, constant or camera-dependent value is made.
TEST_F(alpha_transition_test, texgen_clear_makes_no_planes) {
  start(GFX_PATH_ARB2);
  start(GFX_PATH_ARB2_FVP);
  for (gfx_path_t p : {GFX_PATH_ARB2, GFX_PATH_ARB2_FVP}) {
    const strings got = dispatch(lit_alpha_transition_dispatch, p, 0);
    // The filter takes whole call names: the vertex_const_block lines that arb2 still makes do not
    // count as vertex_const.
    EXPECT_EQ(gfx_rec_trace_calls(got, {"texgen", "texgen_plane", "vertex_const"}), strings{}) << p;
  }
}

// Both units' planes are kept between frames: a camera that moves, or a
// material whose repeat sizes change, must reach each unit's next planes,
// and going back must give the first ones again.
TEST_F(alpha_transition_test, kept_planes_of_both_units_follow_the_camera_and_the_material) {
  start(GFX_PATH_ARB2_FVP);
  struct step_t {
    float x, a1;
    // Step 2 repeats step 1, so unchanged input must give the same planes. Step 3 moves only the
    // camera: 350 / 100 = 3.5 gives -3. Step 4 changes only the repeat size of texture 1: 350 / 50
    // gives -7 there, while unit 0 stays as it was.
    strings planes;
  } steps[] = {
      {-250.0f, 200.0f, {"texgen_plane 0 0 1 0.01 0 0 2", "texgen_plane 1 0 1 0.005 0 0 1"}},
      {-250.0f, 200.0f, {"texgen_plane 0 0 1 0.01 0 0 2", "texgen_plane 1 0 1 0.005 0 0 1"}},
      {350.0f, 200.0f, {"texgen_plane 0 0 1 0.01 0 0 -3", "texgen_plane 1 0 1 0.005 0 0 -1"}},
      {350.0f, 50.0f, {"texgen_plane 0 0 1 0.01 0 0 -3", "texgen_plane 1 0 1 0.02 0 0 -7"}},
      {-250.0f, 200.0f, {"texgen_plane 0 0 1 0.01 0 0 2", "texgen_plane 1 0 1 0.005 0 0 1"}},
  };
  for (const step_t& s : steps) {
    place_camera(s.x, 10.0f, 120.0f);
    mat.params[1][0] = s.a1;
    strings got;
    // Character 13 of a plane line is the unit and character 15 the coordinate, so this keeps the
    // S planes of both units.
    for (const std::string& line : dispatch(lit_alpha_transition_dispatch, GFX_PATH_ARB2_FVP, 0x300))
      if (line.rfind("texgen_plane ", 0) == 0 && line[15] == '0') got.push_back(line);
    EXPECT_EQ(got, s.planes) << s.x << " repeat " << s.a1;
  }
}

TEST_F(alpha_transition_test, a_bad_repeat_size_is_one_and_said_once_per_material) {
  start(GFX_PATH_ARB2);
  mat.params[1][0] = 0.0f;
  log_capture_t log;
  for (int frame = 0; frame < 3; ++frame) {
    const strings got =
        gfx_rec_trace_calls(dispatch(lit_alpha_transition_dispatch, GFX_PATH_ARB2, 0x200), {"vertex_const"});
    // A repeat size of 0 counts as 1, so the scale is 1 and the camera at x = -250 gives the
    // offset 250. The good size next to it is still used, hence the usual T plane.
    EXPECT_EQ(got, (strings{"vertex_const 10 1 0 0 250", std::string("vertex_const 11 ") + t_plane1}));
  }
  ASSERT_EQ(log.lines().size(), 1u);
  EXPECT_NE(log.lines()[0].find("[lit_alpha_transition] texgen1"), std::string::npos) << log.lines()[0];
}

TEST_F(alpha_transition_test, paths_without_programs_draw_nothing_and_say_so_once) {
  start(GFX_PATH_NULL);
  // The capture is new for each path, so a message is expected again on the second path, though it
  // comes only once in three frames.
  for (gfx_path_t path : {GFX_PATH_NULL, static_cast<gfx_path_t>(15)}) {
    log_capture_t log;
    for (int frame = 0; frame < 3; ++frame) {
      EXPECT_EQ(dispatch(unlit_alpha_transition_dispatch, path, 0), strings{});
      EXPECT_EQ(dispatch(lit_alpha_transition_dispatch, path, 0x300), strings{});
    }
    EXPECT_EQ(log.lines(), (strings{"[unlit_alpha_transition] unsupported rendering path",
                                    "[lit_alpha_transition] unsupported rendering path"}))
        << path;
  }
}

}  // namespace
