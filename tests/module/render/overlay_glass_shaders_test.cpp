/*
 * Checks the device calls of lit_additive_overlay and glass against golden lists assembled here
 * from the properties of a path. A golden starts with the program and stream lines, goes on with
 * state, and closes with end_pass; the order counts, since traces are compared line by line. The
 * overlay is dispatched directly with streams and a material made on the spot, while glass mostly
 * goes through a material and the render queue. Device queries that change the expected result are
 * set before the path is started.
 */
#include "lit_fixture.h"

namespace {

using namespace shiny_fixture;
using lit_fixture::operator+;

// These are the names render_test::SetUp gives its two textures, so the goldens depend on them.
const char* const image = "/t/image.tobj";
const char* const mask = "/t/mask.tobj";
const char* const cube = "/materials/specials/normcube.tobj";
// The fixture's fog, and the same with its colour black.
const char* const scene_fog = "fog 1 0 0 0 0.25 0.5 0.6 0.7";
const char* const black_fog = "fog 1 0 0 0 0.25 0 0 0";
const strings end_pass = {"end_statechange", "draw 0 2"};

// For vertex programs the golden holds just the first words of the block's line; glass_test::drawn
// cuts the recorded line to the same length.
strings transform(gfx_path_t path) {
  return {shd_is_fixed_vertex_path(path) ? "matrix_identity 1" : "vertex_const_block 0 4"};
}
// A path without a vertex_kind runs the fixed vertex stage. The texture_shader line must stay
// second, because glass_golden replaces element 1.
strings programs(gfx_path_t path, const std::string& base, const char* stream) {
  const shd_path_info_t* info = shd_path_info(path);
  return {info->vertex_kind ? "vertex_shader " + dir_of(path) + base + info->vertex_kind : "vertex_shader fixed",
          "texture_shader " + dir_of(path) + base + info->pixel_kind, stream, "index_stream 6", "begin_statechange"};
}

// ---- lit_additive_overlay ----

strings overlay_two_pass_golden(const char* black, const char* restored) {
  const gfx_path_t p = GFX_PATH_GL1X;
  // The first pass draws the image lit, the second adds the mask with blend_func 1 1. The fog
  // colour is already in the frame after the first pass, so the second runs under black fog or it
  // would be added again; the last line puts the fog back.
  return strings{"vertex_shader fixed",
                 "texture_shader " + dir_of(p) + "lit.fgl",
                 lit_stream,
                 "index_stream 6",
                 "begin_statechange",
                 std::string("texture_object 0 ") + image,
                 "cull_mode 1",
                 "matrix_identity 1",
                 "color_material 1",
                 full_material} +
         end_pass +
         strings{"vertex_shader fixed",
                 "texture_shader " + dir_of(p) + "unlit_plain.fgl",
                 lit_stream,
                 "index_stream 6",
                 "begin_statechange",
                 black,
                 std::string("texture_object 0 ") + mask,
                 "matrix_identity 1",
                 "cull_mode 1",
                 "blend_func 1 1"} +
         end_pass + strings{restored};
}

strings overlay_pass_golden(gfx_path_t path) {
  // One draw reads both textures, image on unit 0 and mask on unit 1, so there is neither a
  // blend_func nor a change of fog.
  strings out = programs(path, "lit_additive_overlay", lit_stream) +
                strings{std::string("texture_object 0 ") + image, std::string("texture_object 1 ") + mask} +
                transform(path) + strings{"cull_mode 1"};
  if (shd_is_fixed_vertex_path(path))
    out = out + strings{"color_material 1", full_material};
  else
    // Light 0's vector (0, 0, 2) through the turned camera.
    out = out + strings{"vertex_const_block 4 4", "vertex_const 8 -1 0 0 0", "vertex_const 9 0.1 0.2 0.3 1",
                        "vertex_const 10 1 0.5 0.25 1"};
  // The constant takes the scene fog's colour first and its 0.25 last: fog 1 0 0 0 0.25 0.5 0.6
  // 0.7 becomes 0.5 0.6 0.7 0.25.
  if (shd_uses_fog_constant(path)) out.push_back("texture_const 0 0.5 0.6 0.7 0.25");
  return out + end_pass;
}

class overlay_test : public shiny_render_test {
 protected:
  strings drawn(gfx_path_t path, const std::string& name) {
    // The proto just supplies the streams; its material is null because the dispatch gets the one
    // on the stack.
    r_proto_t* p = proto(nullptr, &render_fixture::vpd_lit);
    const streams_t s = streams_of(p);
    const material_t m = stack_material();
    const strings got = traced(path, name, [&] {
      lit_additive_overlay_dispatch(path, fb, p, &m, &s.vertices, &s.indices, nullptr, 0xFFFFFFFFu);
    });
    // The streams were taken from this proto, so it is freed after the trace is complete.
    gfx_free_proto(p);
    return got;
  }
};

// gl1x draws in one program only with two units and the device's flag; else lit, then the overlay added.
TEST_F(overlay_test, gl1x_chooses_one_or_two_programs_by_units_and_flag) {
  // One unit means two passes whatever the flag says, and two units still need the flag: {2, 0} is
  // two passes, {2, 1} is one.
  struct case_t {
    uint32_t units, flag;
    bool two_pass;
  } const cases[] = {{1, 1, true}, {1, 0, true}, {2, 0, true}, {2, 1, false}, {4, 1, false}};
  for (const case_t& c : cases) {
    // Both answers are in place before start, and the stop at the end of the loop lets the next
    // case start the same path afresh under its own answers.
    gfx_rec_set_query(GFX_Q_TEXTURE_UNITS, c.units);
    gfx_rec_set_query(GFX_Q_SINGLE_OVERLAY, c.flag);
    start(GFX_PATH_GL1X);
    const std::string name = "units " + std::to_string(c.units) + " flag " + std::to_string(c.flag);
    const strings want =
        c.two_pass ? overlay_two_pass_golden(black_fog, scene_fog) : overlay_pass_golden(GFX_PATH_GL1X);
    EXPECT_EQ(gfx_rec_golden_diff(want, drawn(GFX_PATH_GL1X, name)), "") << name;
    stop(GFX_PATH_GL1X);
  }
}

TEST_F(overlay_test, one_program_paths_golden_traces) {
  // GL1X is left to the test above, since its number of passes depends on the device queries.
  const gfx_path_t paths[] = {GFX_PATH_ARB,  GFX_PATH_ARB2_FVP, GFX_PATH_ARB2,     GFX_PATH_NV1X,     GFX_PATH_NV2X_FVP,
                              GFX_PATH_NV2X, GFX_PATH_NV3X,     GFX_PATH_NV4X_FVP, GFX_PATH_R2XX_FVP, GFX_PATH_R2XX};
  for (gfx_path_t path : paths) {
    start(path);
    EXPECT_EQ(gfx_rec_golden_diff(overlay_pass_golden(path), drawn(path, "path " + std::to_string(path))), "") << path;
  }
}

// After a null fog the black fog and the restored one are both all zero.
TEST_F(overlay_test, a_null_fog_makes_both_fogs_zero) {
  start(GFX_PATH_GL1X);
  // The null fog is set in an update of its own, finished before drawn begins to record.
  gfx_begin_update(fb, GFX_PATH_GL1X);
  shdlib_proxy_fog(fb, nullptr);
  gfx_end_update(fb);
  const char* const zero = "fog 0 0 0 0 0 0 0 0";
  EXPECT_EQ(gfx_rec_golden_diff(overlay_two_pass_golden(zero, zero), drawn(GFX_PATH_GL1X, "null fog")), "");
}

TEST_F(overlay_test, paths_without_programs_draw_nothing_and_say_so_once) {
  for (gfx_path_t path : {GFX_PATH_NULL, static_cast<gfx_path_t>(15)}) {
    // A new capture for each path expects the message again, so it is said once per path and not
    // once per process; three draws leave one line.
    log_capture_t log;
    for (int frame = 0; frame < 3; ++frame) EXPECT_EQ(drawn(path, "none"), strings{}) << path;
    EXPECT_EQ(log.lines(), strings{"[lit_additive_overlay] unsupported rendering path"}) << path;
  }
}

// ---- glass ----

const char* const glass_stream = "vertex_stream 4 0:01000306 2:01000306";
// GL1X binds a third vertex entry that the other paths do without.
const char* const glass_gl1x_stream = "vertex_stream 4 0:01000306 2:01000306 3:11000401";

strings glass_blend(bool flag) {
  return flag ? strings{"blend_color 0.7 0.7 0.7 1", "blend_func 1 10"} : strings{"blend_func 1 1"};
}

// The default camera constant is for a proto without a model matrix, where object space is world
// space and the position stays 10 20 30.
strings glass_golden(gfx_path_t path, bool flag, const char* camera = "vertex_const 8 10 20 30 1") {
  const strings head = {"depth_mask 0", "cull_mode 1"};
  if (path == GFX_PATH_GL1X)
    return strings{"vertex_shader fixed", "texture_shader " + dir_of(path) + "glass.fgl", glass_gl1x_stream,
                   "index_stream 6", "begin_statechange"} +
           glass_blend(flag) + head + strings{"matrix_identity 1", specular_copy, "enable 15", black_fog} + end_pass +
           strings{scene_fog};
  strings out = programs(path, "glass", glass_stream);
  // Both NV4X paths expect glass.fp, whatever pixel_kind their path info holds.
  if (path == GFX_PATH_NV4X_FVP || path == GFX_PATH_NV4X) out[1] = "texture_shader " + dir_of(path) + "glass.fp";
  out = out + glass_blend(flag) + head + transform(path) + strings{"texture_object 0 /t/reflection.tobj"};
  if (shd_is_fixed_vertex_path(path)) {
    out = out + strings{specular_copy, "enable 15"} + reflection_texgen(0) + strings{reflection(0)};
    const bool cube_units = path == GFX_PATH_NV2X_FVP || path == GFX_PATH_R2XX_FVP;
    // ARB stops after unit 0. The other fixed vertex paths also set up texgen for units 1 and 2,
    // and two of them bind the cube to each unit right after its texgen.
    if (path != GFX_PATH_ARB) {
      out = out + reflection_texgen(1);
      if (cube_units) out.push_back(std::string("texture_object 1 ") + cube);
      out = out + reflection_texgen(2, 3);
      if (cube_units) out.push_back(std::string("texture_object 2 ") + cube);
    }
  } else {
    out = out + strings{"vertex_const_block 4 4", camera};
  }
  // Where fog is a shader constant, black goes into that constant with the 0.25 kept, and there is
  // no fog state to restore. Elsewhere the fog call turns black before the draw and the scene fog
  // follows it.
  if (shd_uses_fog_constant(path)) return out + strings{"texture_const 1 0 0 0 0.25"} + end_pass;
  return out + strings{black_fog} + end_pass + strings{scene_fog};
}

class glass_test : public shiny_render_test {
 protected:
  strings drawn(gfx_path_t path, const std::vector<const char*>& options = {}, const float* model = nullptr) {
    r_shader_inst_t* inst = gfx_shader_inst_get("glass");
    std::vector<const char*> names = options;
    // The option names are handed over as a bare pointer, so a null entry marks the end.
    names.push_back(nullptr);
    // material() adds to materials, so the size gives each glass material in a test its own name:
    // /m/glass0.mat, then /m/glass1.mat.
    const std::string name = "/m/glass" + std::to_string(materials.size()) + ".mat";
    r_proto_t* p = proto(material(name.c_str(), inst, shd_resolve_options(inst->shader, names.data(), "glass")),
                         &render_fixture::vpd_lit, model);
    // The device's first upload of the cube is not the pass's.
    strings got = gfx_rec_trace_without(render(p, path), {"upload"});
    EXPECT_EQ(p->locks, 0);
    gfx_free_proto(p);
    // Only block 0 is cut here; block 4 keeps its values because the tests check them.
    for (std::string& line : got)
      if (line.rfind("vertex_const_block 0 ", 0) == 0) line = "vertex_const_block 0 4";
    return got;
  }
};

const gfx_path_t glass_paths[] = {GFX_PATH_GL1X, GFX_PATH_ARB,      GFX_PATH_ARB2_FVP, GFX_PATH_ARB2,
                                  GFX_PATH_NV1X, GFX_PATH_NV2X_FVP, GFX_PATH_NV2X,     GFX_PATH_NV3X_FVP,
                                  GFX_PATH_NV3X, GFX_PATH_NV4X_FVP, GFX_PATH_NV4X,     GFX_PATH_R2XX_FVP,
                                  GFX_PATH_R2XX};

// Added without the device's blend colour, blended through it with; never a depth write, two_sided or not.
TEST_F(glass_test, golden_traces_by_path_and_blend_flag) {
  for (bool flag : {true, false}) {
    gfx_rec_set_query(GFX_Q_BLEND_COLOR, flag ? 1 : 0);
    for (gfx_path_t path : glass_paths) {
      start(path);
      const std::string name = "path " + std::to_string(path) + (flag ? " blend colour" : " additive");
      strings got = drawn(path);
      if (!shd_is_fixed_vertex_path(path)) {
        // No model matrix: the identity.
        ASSERT_EQ(gfx_rec_trace_calls(got, {"vertex_const_block"}).size(), 2u) << name;
        // Index 1 is the block at constant 4, after the one at 0; the size check above makes the
        // access valid.
        EXPECT_EQ(gfx_rec_trace_calls(got, {"vertex_const_block"})[1],
                  "vertex_const_block 4 4 1 0 0 0 0 1 0 0 0 0 1 0 0 0 0 1")
            << name;
        // The values have been checked, so the line is now cut to the form that glass_golden
        // holds.
        for (std::string& line : got)
          if (line.rfind("vertex_const_block 4 ", 0) == 0) line = "vertex_const_block 4 4";
      }
      EXPECT_EQ(gfx_rec_golden_diff(glass_golden(path, flag), got), "") << name;
      strings two_sided = drawn(path, {"two_sided"});
      for (std::string& line : two_sided)
        if (line.rfind("vertex_const_block 4 ", 0) == 0) line = "vertex_const_block 4 4";
      // The whole trace is the same, cull_mode 1 included, so two_sided changes nothing for glass.
      EXPECT_EQ(two_sided, got) << name;
      stop(path);
    }
  }
}

// The vertex programs get the model's inverse and the camera in the model's frame.
TEST_F(glass_test, vertex_paths_bring_the_camera_into_object_space) {
  // The offset (1, 2, 3) stands in the last column of each row. The proto keeps just the pointer,
  // so the array must outlive the render.
  const float translation[16] = {1, 0, 0, 1, 0, 1, 0, 2, 0, 0, 1, 3, 0, 0, 0, 1};
  start(GFX_PATH_R2XX);
  const strings got = drawn(GFX_PATH_R2XX, {}, translation);
  // The inverse carries -1, -2, -3 in the last column, and the camera at 10 20 30 becomes 10-1,
  // 20-2, 30-3, which is 9 18 27.
  EXPECT_EQ(gfx_rec_trace_calls(got, {"vertex_const_block", "vertex_const"}),
            (strings{"vertex_const_block 0 4", "vertex_const_block 4 4 1 0 0 -1 0 1 0 -2 0 0 1 -3 0 0 0 1",
                     "vertex_const 8 9 18 27 1"}));
}

TEST_F(glass_test, protos_without_streams_or_material_draw_nothing) {
  start(GFX_PATH_GL1X);
  start(GFX_PATH_NV2X_FVP);
  log_capture_t log;
  for (gfx_path_t path : {GFX_PATH_GL1X, GFX_PATH_NV2X_FVP}) {
    const std::string name = "/m/bare_glass" + std::to_string(path) + ".mat";
    r_proto_t* p = proto(material(name.c_str(), gfx_shader_inst_get("glass"), 0), &render_fixture::vpd_position);
    EXPECT_EQ(gfx_rec_trace_calls(render(p, path), {"draw", "begin_statechange", "fog"}), strings{}) << path;
    EXPECT_EQ(p->locks, 0);
    gfx_free_proto(p);
    // Now the streams are complete and the material is null. Without a material there is no
    // instance to render through, so the record is called directly inside an update opened by
    // hand.
    p = proto(nullptr, &render_fixture::vpd_lit);
    gfx_begin_update(fb, path);
    gfx_rec_mark("bare");
    shd_glass.render(path, fb, p, 0);
    EXPECT_EQ(gfx_rec_trace_without(gfx_rec_trace_since("bare"), {"context"}), strings{}) << path;
    gfx_end_update(fb);
    EXPECT_EQ(p->locks, 0);
    gfx_free_proto(p);
  }
  // Unlike an unsupported path, a proto that lacks streams or a material is skipped without a
  // message.
  EXPECT_EQ(log.lines(), strings{});
}

TEST_F(glass_test, paths_without_programs_draw_nothing_and_say_so_once) {
  r_proto_t* p = proto(material("/m/glass_none.mat", gfx_shader_inst_get("glass"), 0), &render_fixture::vpd_lit);
  for (gfx_path_t path : {GFX_PATH_NULL, static_cast<gfx_path_t>(15)}) {
    log_capture_t log;
    // These paths are never started; the record is called directly and must cope with that.
    gfx_begin_update(fb, path);
    gfx_rec_mark("none");
    for (int frame = 0; frame < 3; ++frame) shd_glass.render(path, fb, p, 0);
    EXPECT_EQ(gfx_rec_trace_without(gfx_rec_trace_since("none"), {"context"}), strings{}) << path;
    gfx_end_update(fb);
    EXPECT_EQ(log.lines(), strings{"[glass] unsupported rendering path"}) << path;
    EXPECT_EQ(p->locks, 0);
  }
  gfx_free_proto(p);
}

}  // namespace
