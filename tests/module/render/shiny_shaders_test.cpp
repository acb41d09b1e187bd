/*
 * Records the drawing calls that the shiny gloss dispatcher makes and compares them, as text
 * lines, with expected lists built by hand. One helper builds the expected list for a rendering
 * path, and the tests trace real dispatches against it while varying the path, sidedness and model
 * matrix. Further tests look at what gets logged when a matrix has no inverse or a path has no
 * programs. The last test swaps two engine function pointers for wrappers, so a program can be
 * made to go missing and null releases can be counted.
 */
#include "lit_fixture.h"
#include "vx/item.h"

namespace {

using namespace shiny_fixture;
using lit_fixture::operator+;

const char* const fog_constant = "texture_const 0 0.5 0.6 0.7 0.25";
const char* const draw = "draw 0 2";

// What lit_shiny_gloss_alpha_dispatch draws on a path, for a two_sided
// material or not; the camera in object space is `camera`.
strings gloss_golden(gfx_path_t path, bool two_sided, const char* camera = "vertex_const 12 10 20 30 1") {
  const std::string d = dir_of(path);
  // Only a one-sided material sets the cull mode; a two-sided one expects no cull line at all, so
  // an empty list is spliced in.
  const strings cull = two_sided ? strings{} : strings{"cull_mode 1"};
  // This path expects a single lit pass without the reflection texture, and its cull line is
  // written out rather than taken from the list above, so two_sided has no effect here.
  if (path == GFX_PATH_GL1X)
    return {"vertex_shader fixed",
            "texture_shader " + d + "lit.fgl",
            lit_stream,
            "index_stream 6",
            "begin_statechange",
            "texture_object 0 /t/image.tobj",
            "cull_mode 1",
            "matrix_identity 1",
            full_material,
            "end_statechange",
            draw};
  // Two passes are expected: the lit image first, then a second draw of the same streams that
  // blends the reflection over it. Culling appears in both, because each pass has its own
  // statechange block.
  if (path == GFX_PATH_ARB)
    return strings{"vertex_shader fixed", "texture_shader " + d + "lit.fgl", lit_stream, "index_stream 6",
                   "begin_statechange",   "texture_object 0 /t/image.tobj"} +
           cull +
           strings{"matrix_identity 1",
                   diffuse_copy,
                   "end_statechange",
                   draw,
                   "vertex_shader fixed",
                   "texture_shader " + d + "lit_shiny_gloss_reflection.fgl",
                   lit_stream,
                   "index_stream 6",
                   "begin_statechange",
                   "enable 15"} +
           cull +
           strings{"matrix_identity 1", "texture_object 0 /t/image.tobj", "texture_object 1 /t/reflection.tobj"} +
           reflection_texgen(1) +
           strings{"query 19",        reflection(1), "light_model_color 1", "blend_func 4 1", full_material,
                   "end_statechange", draw};
  // The remaining paths do everything in one pass. The path's info supplies the pixel program's
  // suffix and says whether a vertex program replaces the fixed one.
  const shd_path_info_t* info = shd_path_info(path);
  strings out = {info->vertex_kind ? "vertex_shader " + d + "lit_shiny_gloss_alpha.vp" : "vertex_shader fixed",
                 "texture_shader " + d + "lit_shiny_gloss_alpha" + info->pixel_kind,
                 lit_stream,
                 "index_stream 6",
                 "begin_statechange",
                 "texture_object 0 /t/image.tobj",
                 "texture_object 1 /t/reflection.tobj"};
  out = out + cull;
  // With a vertex program, matrices, camera, light and material arrive as constants 0 to 17.
  // Without one, the same draw needs the identity matrix, the fixed material and generated
  // reflection coordinates on unit 1.
  if (info->vertex_kind) {
    out = out + strings{"vertex_const_block 0 4",       "vertex_const_block 4 4",
                        "vertex_const_block 8 4",       camera,
                        "vertex_const 13 0 0 1 0",      "vertex_const 14 0.1 0.2 0.3 1",
                        "vertex_const 15 1 0.5 0.25 1", "vertex_const 16 0.5 0.25 0.25 1",
                        "vertex_const 17 8 0 0 0"};
  } else {
    out = out + strings{"matrix_identity 1", full_material, "enable 15", "light_model_color 1"} + reflection_texgen(1) +
          strings{"query 19", reflection(1)};
  }
  // Paths that use the fog constant expect it as the last state before the block closes.
  if (shd_uses_fog_constant(path)) out.push_back(fog_constant);
  return out + strings{"end_statechange", draw};
}

class shiny_test : public shiny_render_test {};

// two_sided counts from the material's word or the argument alike; gl1x culls whatever it says.
TEST_F(shiny_test, gloss_dispatch_golden_traces) {
  const gfx_path_t paths[] = {GFX_PATH_GL1X,     GFX_PATH_ARB,  GFX_PATH_ARB2_FVP, GFX_PATH_ARB2,     GFX_PATH_NV1X,
                              GFX_PATH_NV2X_FVP, GFX_PATH_NV2X, GFX_PATH_NV4X_FVP, GFX_PATH_R2XX_FVP, GFX_PATH_R2XX};
  r_proto_t* p = proto(nullptr, &render_fixture::vpd_lit);
  const streams_t s = streams_of(p);
  // Every path is started before the first trace, so the loops below only record dispatches.
  for (gfx_path_t path : paths) start(path);
  struct case_t {
    uint32_t material_word, argument;
    bool two_sided;
  } const cases[] = {{0, 0, false}, {0x1, 0, true}, {0, 0x1, true}, {0x2, 0x2, false}};  // 0x2: alpha_test, unread
  // Ten paths by four cases gives forty traces. The name carries the path and both option words,
  // so a failure shows which combination broke.
  for (gfx_path_t path : paths)
    for (const case_t& c : cases) {
      const material_t m = stack_material(c.material_word);
      const std::string name = "path " + std::to_string(path) + " options " + std::to_string(c.material_word) + "/" +
                               std::to_string(c.argument);
      const strings got = traced(path, name, [&] {
        lit_shiny_gloss_alpha_dispatch(path, fb, p, &m, &s.vertices, &s.indices, nullptr, c.argument);
      });
      // An empty diff means the trace matches the expected list.
      EXPECT_EQ(gfx_rec_golden_diff(gloss_golden(path, c.two_sided), got), "") << name;
    }
  gfx_free_proto(p);
}

// Constants 8 to 11 are the model matrix, 12 the camera brought into the model's frame.
TEST_F(shiny_test, object_space_constants_follow_the_model_matrix) {
  // The translation sits in the fourth column, at indices 3, 7 and 11. Moving the model by (1, 2,
  // 3) turns the camera (10, 20, 30) into (9, 18, 27), while the light in constant 13 is still
  // expected as 0 0 1 0.
  const float translation[16] = {1, 0, 0, 1, 0, 1, 0, 2, 0, 0, 1, 3, 0, 0, 0, 1};
  // The upper 3x3 part is all zeros, so the matrix cannot be inverted.
  const float flattened[16] = {0, 0, 0, 1, 0, 0, 0, 2, 0, 0, 0, 3, 0, 0, 0, 1};
  struct case_t {
    const char* name;
    const float* model;
    const char* block;
    const char* camera;
  } const cases[] = {
      {"no model", nullptr, "vertex_const_block 8 4 1 0 0 0 0 1 0 0 0 0 1 0 0 0 0 1", "vertex_const 12 10 20 30 1"},
      {"translated", translation, "vertex_const_block 8 4 1 0 0 1 0 1 0 2 0 0 1 3 0 0 0 1",
       "vertex_const 12 9 18 27 1"},
      // No inverse: the identity brings the camera and light over unchanged, no NaN.
      {"flattened", flattened, "vertex_const_block 8 4 0 0 0 1 0 0 0 2 0 0 0 3 0 0 0 1", "vertex_const 12 10 20 30 1"},
  };
  start(GFX_PATH_ARB2);
  for (const case_t& c : cases) {
    // The model matrix is handed over when the proto is made, so each case builds and frees its
    // own.
    r_proto_t* p = proto(nullptr, &render_fixture::vpd_lit, c.model);
    const streams_t s = streams_of(p);
    const material_t m = stack_material();
    const strings got = traced(
        GFX_PATH_ARB2, c.name,
        [&] { lit_shiny_gloss_alpha_dispatch(GFX_PATH_ARB2, fb, p, &m, &s.vertices, &s.indices, nullptr, 0); }, true);
    // Blocks are expected at 0, 4 and 8 in that order, so index 2 is the model matrix.
    EXPECT_EQ(gfx_rec_trace_calls(got, {"vertex_const_block"})[2], c.block) << c.name;
    strings cut = got;
    // The expected list holds block lines without their values, so the values are cut off after
    // being checked above. The prefix is 19 characters long; the two searches find the space after
    // the start and the one after the count, leaving for example "vertex_const_block 8 4".
    for (std::string& line : cut)
      if (line.rfind("vertex_const_block ", 0) == 0) line = line.substr(0, line.find(' ', line.find(' ', 19) + 1));
    EXPECT_EQ(gfx_rec_golden_diff(gloss_golden(GFX_PATH_ARB2, false, c.camera), cut), "") << c.name;
    gfx_free_proto(p);
  }
}

// Said once per material, however often it is drawn.
TEST_F(shiny_test, a_model_without_an_inverse_is_said_once_per_material) {
  const float flattened[16] = {0, 0, 0, 1, 0, 0, 0, 2, 0, 0, 0, 3, 0, 0, 0, 1};
  start(GFX_PATH_NV2X);
  c_item_t* mat = material("/m/flat_gloss.mat", gfx_shader_inst_get("vehicle"), 0);
  r_proto_t* p = proto(mat, &render_fixture::vpd_lit, flattened);
  const streams_t s = streams_of(p);
  const material_t m = stack_material();
  // Capture begins after the setup, so only messages from the three draws are counted.
  log_capture_t log;
  for (int frame = 0; frame < 3; ++frame)
    traced(GFX_PATH_NV2X, "flat",
           [&] { lit_shiny_gloss_alpha_dispatch(GFX_PATH_NV2X, fb, p, &m, &s.vertices, &s.indices, nullptr, 0); });
  // Fatal on a mismatch, since the next checks index the first line.
  ASSERT_EQ(log.lines().size(), 1u);
  EXPECT_NE(log.lines()[0].find("[lit_shiny_gloss_alpha]"), std::string::npos) << log.lines()[0];
  EXPECT_NE(log.lines()[0].find("/m/flat_gloss.mat"), std::string::npos) << log.lines()[0];
  gfx_free_proto(p);
}

TEST_F(shiny_test, paths_without_programs_draw_nothing_and_say_so_once) {
  r_proto_t* p = proto(nullptr, &render_fixture::vpd_lit);
  const streams_t s = streams_of(p);
  const material_t m = stack_material();
  for (gfx_path_t path : {GFX_PATH_NULL, static_cast<gfx_path_t>(15)}) {
    // A fresh capture for each path: both are expected to log their own message, once over three
    // draws.
    log_capture_t log;
    for (int frame = 0; frame < 3; ++frame) {
      const strings got = traced(
          path, "none", [&] { lit_shiny_gloss_alpha_dispatch(path, fb, p, &m, &s.vertices, &s.indices, nullptr, 0); });
      EXPECT_EQ(got, strings{}) << path;
    }
    EXPECT_EQ(log.lines(), strings{"[lit_shiny_gloss_alpha] unsupported rendering path"}) << path;
  }
  gfx_free_proto(p);
}

// A record without render or dispatcher: the renderer skips the protos of a material naming it.
TEST_F(shiny_test, a_material_naming_lit_shiny_alpha_draws_nothing) {
  ASSERT_TRUE(gfx_shader_inst_register("test.shiny_alpha", "lit_shiny_alpha", "solid", nullptr, nullptr));
  start(GFX_PATH_ARB);
  r_proto_t* p =
      proto(material("/m/shiny_alpha.mat", gfx_shader_inst_get("test.shiny_alpha"), 0), &render_fixture::vpd_lit);
  log_capture_t log;
  EXPECT_EQ(render(p, GFX_PATH_ARB), strings{});
  // No lock may be left on a proto that was skipped.
  EXPECT_EQ(p->locks, 0);
  EXPECT_EQ(log.lines(), strings{});
  gfx_free_proto(p);
}

// The wrappers are plain function pointers and cannot capture anything, so what they record and
// the engine's own functions live at namespace scope.
strings missing_reflection_maps;
c_item_t* (*engine_mm_map)(const char*, uint32_t) = nullptr;
c_item_t* map_without_reflection(const char* name, uint32_t flags) {
  // Any name containing the reflection program's is noted and answered with null, without asking
  // the engine; all other names pass through.
  if (std::string(name).find("lit_shiny_gloss_reflection") != std::string::npos) {
    missing_reflection_maps.push_back(name);
    return nullptr;
  }
  return engine_mm_map(name, flags);
}
int null_releases = 0;
void (*engine_ci_dec_refs)(c_item_t*) = nullptr;
void noting_ci_dec_refs(c_item_t* item) {
  // Counts the null and still forwards it, so the engine sees the same calls as without the
  // wrapper.
  if (!item) ++null_releases;
  engine_ci_dec_refs(item);
}

// arb's reflection program missing: its null handle is given back to no one; lit.fgl still is.
TEST_F(shiny_test, a_missing_arb_reflection_program_is_not_released) {
  // The engine's pointers must be saved before the wrappers go in; saved afterwards, each wrapper
  // would call itself without end.
  engine_mm_map = vxapi::mm_map;
  engine_ci_dec_refs = vxapi::ci_dec_refs;
  vxapi::mm_map = map_without_reflection;
  vxapi::ci_dec_refs = noting_ci_dec_refs;
  // These outlive a single test, so they are reset before counting.
  missing_reflection_maps.clear();
  null_releases = 0;
  {
    log_capture_t log;
    // Started only once the wrappers are in place, because the programs are mapped here.
    start(GFX_PATH_ARB);
  }
  EXPECT_EQ(missing_reflection_maps.size(), 3u) << "both shiny records and the painted gloss map it";
  c_item_t* lit = mm_get_resource("/shaders/arb/lit.fgl");
  ASSERT_NE(lit, nullptr);
  // Shows that the lit program is really held, which gives the check after stopping its meaning.
  EXPECT_GT(lit->refs, 0);
  stop(GFX_PATH_ARB);
  EXPECT_EQ(null_releases, 0);
  // Looked up again rather than reusing the old pointer, as the item may be gone once its last
  // reference is dropped; either outcome counts as released.
  lit = mm_get_resource("/shaders/arb/lit.fgl");
  EXPECT_TRUE(!lit || lit->refs == 0);
  vxapi::mm_map = engine_mm_map;
  vxapi::ci_dec_refs = engine_ci_dec_refs;
}

}  // namespace
