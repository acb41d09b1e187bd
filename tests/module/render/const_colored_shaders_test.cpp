/*
 * Draws with a paint colour through two dispatchers, the painted shiny one and the painted gloss
 * one, and compares the recorded calls with expected traces. The golden functions choose the
 * layout by path, and on arb also by the number of texture units: one pass where the device can
 * combine everything, otherwise two or three passes blended together. drawn() makes a new proto,
 * its streams and a material for each call, so nothing of those carries over between draws. The
 * unit count must be set before the path is started, and a path is stopped before it is tried with
 * another count.
 */
#include "lit_fixture.h"

namespace {

using namespace shiny_fixture;
using lit_fixture::operator+;

const float paint[4] = {0.5f, 1.0f, 0.25f, 1.0f};
const char* const paint_constant = "texture_const 0 0.5 1 0.25 1";
// The paint occupies texture constant 0, so the fog colour goes into constant 1.
const char* const fog_constant = "texture_const 1 0.5 0.6 0.7 0.25";
// The material with the paint applied. With a white paint, or none, the gl1x golden expects
// full_material in its place.
const char* const tinted = "material 0.1 0.4 0.15 1 | 0.5 0.5 0.0625 1 | 0.5 0.5 0.5 1 | 0.1 0.2 0.3 1 | 8";
// Position, normal and texture coordinates 0 twice (slots 8 and 9); no colour.
const char* const mapped_stream = "vertex_stream 4 0:01000306 2:01000306 8:01000206 9:01000206";
const strings begin_pass = {"index_stream 6", "begin_statechange"};
const strings end_pass = {"end_statechange", "draw 0 2"};
const strings cull_fixed = {"cull_mode 1", "matrix_identity 1"};

// The opening lines of a fixed-function pass, in the usual order. Passes that set the paint
// between program and stream cannot use it and spell their lines out.
strings program(gfx_path_t path, const std::string& file, const char* stream = lit_stream) {
  return {"vertex_shader fixed", "texture_shader " + dir_of(path) + file, stream};
}
strings units(std::initializer_list<const char*> textures) {
  strings out;
  int unit = 0;
  for (const char* t : textures) out.push_back("texture_object " + std::to_string(unit++) + " " + t);
  return out;
}
// Gives an empty list on paths without a fog constant, so it can be added to a trace
// unconditionally.
strings fog(gfx_path_t path) { return shd_uses_fog_constant(path) ? strings{fog_constant} : strings{}; }

const char* const image = "/t/image.tobj";
const char* const mask = "/t/mask.tobj";
const char* const reflection_map = "/t/reflection.tobj";

// Both records on gl1x: the surface, then the painted copy blended over it.
strings gl1x_golden(const char* tint) {
  // Both passes use the same program, stream and texture. Only the material and the blend line
  // tell the second from the first.
  const gfx_path_t p = GFX_PATH_GL1X;
  return program(p, "lit.fgl") + begin_pass + units({image}) + cull_fixed + strings{full_material} + end_pass +
         program(p, "lit.fgl") + begin_pass + units({image}) + cull_fixed + strings{tint, "blend_func 4 6"} + end_pass;
}

strings colored_shiny_golden(gfx_path_t path, bool three_units) {
  const shd_path_info_t* info = shd_path_info(path);
  const std::string base = "lit_const_colored_shiny";
  if (path == GFX_PATH_GL1X) return gl1x_golden(tinted);
  // With three units on arb one pass is enough. The image is bound to all three, which is why this
  // stream carries the texture coordinates in slots 8 and 9.
  if (path == GFX_PATH_ARB && three_units)
    return program(path, "lit_const_colored.3tmu.fgl", mapped_stream) + begin_pass + units({image, image, image}) +
           cull_fixed + strings{paint_constant, full_material, "light_model_color 1"} + end_pass;
  if (path == GFX_PATH_ARB || path == GFX_PATH_NV1X) {
    // The two paths share the layout of the passes but not the files: arb takes the pair
    // lit_const_colored_0 and _1, nv1x the pair that begins with lit_const_colored_shiny. The
    // paint is set in the first pass only, before the state change begins.
    const std::string pair = path == GFX_PATH_ARB ? "lit_const_colored" : base;
    const std::string kind = info->pixel_kind;
    return program(path, pair + "_0" + kind) + strings{"index_stream 6", paint_constant, "begin_statechange"} +
           units({image}) + cull_fixed + strings{full_material} + end_pass + program(path, pair + "_1" + kind) +
           begin_pass + units({image}) + cull_fixed + strings{full_material, "light_model_color 1", "blend_func 4 6"} +
           end_pass;
  }
  // Vertex program paths get no material and no light model call, and a single block of four
  // constants.
  if (info->vertex_kind)
    return strings{"vertex_shader " + dir_of(path) + base + ".vp",
                   "texture_shader " + dir_of(path) + base + info->pixel_kind, lit_stream} +
           begin_pass + units({image}) + strings{"cull_mode 1", "vertex_const_block 0 4", paint_constant} + fog(path) +
           end_pass;
  return program(path, base + info->pixel_kind) + begin_pass + units({image}) + cull_fixed +
         strings{paint_constant, full_material, "light_model_color 1"} + fog(path) + end_pass;
}

// The reflection pass of the painted gloss: gloss from texture 1, the map on unit 1, added.
strings reflection_pass(gfx_path_t path, const std::string& file, bool after_3tmu) {
  strings out = program(path, file) + begin_pass;
  // After the three-unit pass the enable line appears again here and the material follows the cull
  // and matrix lines. After the two-pass variant there is no enable line and the material comes
  // before them.
  if (after_3tmu) out.push_back("enable 15");
  out = out + units({mask, reflection_map});
  out = after_3tmu ? out + cull_fixed + strings{specular_copy} : out + strings{specular_copy} + cull_fixed;
  return out + reflection_texgen(1) + strings{reflection(1), "blend_func 4 1"} + end_pass;
}

strings colored_gloss_golden(gfx_path_t path, bool three_units) {
  const shd_path_info_t* info = shd_path_info(path);
  if (path == GFX_PATH_GL1X) return gl1x_golden(tinted);
  // The surface and the paint fit in one pass here, but the reflection still needs a second one.
  // The first pass therefore takes the diffuse part of the material and leaves the specular part
  // to reflection_pass.
  if (path == GFX_PATH_ARB && three_units)
    return program(path, "lit_const_colored.3tmu.fgl", mapped_stream) +
           strings{"index_stream 6", paint_constant, "begin_statechange", "enable 15"} + units({image, image, image}) +
           cull_fixed + strings{diffuse_copy} + end_pass +
           reflection_pass(path, "lit_shiny_gloss_reflection.fgl", true);
  if (path == GFX_PATH_ARB || path == GFX_PATH_NV1X) {
    const std::string kind = info->pixel_kind;
    // With two units the gloss needs three passes: the surface, the paint blended over it with 4
    // 6, and the reflection added with 4 1. The two paths take different reflection files.
    const std::string reflection_file =
        path == GFX_PATH_ARB ? "lit_shiny_gloss_reflection.fgl" : "lit_gloss_alpha_reflection.nvrc";
    return program(path, "lit_const_colored_0" + kind) + begin_pass + units({image}) + cull_fixed +
           strings{diffuse_copy} + end_pass +
           strings{"vertex_shader fixed", "texture_shader " + dir_of(path) + "lit_const_colored_1" + kind,
                   paint_constant, lit_stream} +
           begin_pass + units({image, image}) + cull_fixed + strings{diffuse_copy, "blend_func 4 6"} + end_pass +
           reflection_pass(path, reflection_file, false);
  }
  // The remaining paths do it all in one pass, with the reflection map on unit 2 rather than 1,
  // since the image and the mask come first. Only nv2x_fvp needs the stream with doubled
  // coordinates.
  return program(path, std::string("lit_shiny_const_colored_gloss") + info->pixel_kind,
                 path == GFX_PATH_NV2X_FVP ? mapped_stream : lit_stream) +
         begin_pass + units({image, mask, reflection_map}) + cull_fixed +
         strings{paint_constant, full_material, "enable 15", "light_model_color 1"} + reflection_texgen(2) +
         strings{reflection(2)} + fog(path) + end_pass;
}

class painted_test : public shiny_render_test {
 protected:
  using dispatch_fn = void (*)(gfx_path_t, r_context_t*, r_proto_t*, const material_t*, const vertex_stream_t*,
                               const index_stream_t*, const void*, uint32_t);
  // Runs one dispatcher and returns its trace. The colour pointer may be null, which draws
  // unpainted, and the proto is freed only after the trace has been taken.
  strings drawn(dispatch_fn dispatch, gfx_path_t path, const std::string& name, const float* colour = paint,
                uint32_t options = 0) {
    r_proto_t* p = proto(nullptr, &render_fixture::vpd_lit);
    const streams_t s = streams_of(p);
    const material_t m = stack_material();
    const strings got =
        traced(path, name, [&] { dispatch(path, fb, p, &m, &s.vertices, &s.indices, colour, options); });
    gfx_free_proto(p);
    return got;
  }
  // Starts the renderer on path with a device of that many texture units.
  void start_with_units(gfx_path_t path, uint32_t units) {
    gfx_rec_set_query(GFX_Q_TEXTURE_UNITS, units);
    start(path);
  }
};

const gfx_path_t one_pass_paths[] = {GFX_PATH_ARB2_FVP, GFX_PATH_NV2X_FVP, GFX_PATH_NV3X_FVP, GFX_PATH_NV4X_FVP,
                                     GFX_PATH_R2XX_FVP};
const gfx_path_t vertex_paths[] = {GFX_PATH_ARB2, GFX_PATH_NV2X, GFX_PATH_NV3X, GFX_PATH_NV4X, GFX_PATH_R2XX};

TEST_F(painted_test, golden_traces_by_path_and_texture_units) {
  struct case_t {
    gfx_path_t path;
    uint32_t units;
  };
  std::vector<case_t> cases = {{GFX_PATH_GL1X, 4}, {GFX_PATH_NV1X, 2}, {GFX_PATH_ARB, 2}, {GFX_PATH_ARB, 3}};
  // The unit count of these cases has no effect on the goldens, because only the arb branches look
  // at it.
  for (gfx_path_t p : one_pass_paths) cases.push_back({p, 4});
  for (const case_t& c : cases) {
    start_with_units(c.path, c.units);
    const std::string name = "path " + std::to_string(c.path) + " units " + std::to_string(c.units);
    EXPECT_EQ(gfx_rec_golden_diff(colored_shiny_golden(c.path, c.units > 2),
                                  drawn(lit_const_colored_shiny_dispatch, c.path, name)),
              "")
        << "colored shiny " << name;
    EXPECT_EQ(gfx_rec_golden_diff(colored_gloss_golden(c.path, c.units > 2),
                                  drawn(lit_shiny_const_colored_gloss_dispatch, c.path, name)),
              "")
        << "colored gloss " << name;
    // Arb comes twice in the list, with 2 and then 3 units, so it has to be stopped for the second
    // start to meet the new count.
    stop(c.path);
  }
}

// The vertex programs get the transform, the paint and the fog alone.
TEST_F(painted_test, colored_shiny_on_vertex_paths_loads_no_light_constants) {
  // The three-unit argument is true only to fill the parameter, as the golden for these paths does
  // not depend on it.
  for (gfx_path_t path : vertex_paths) {
    start(path);
    const std::string name = "vp " + std::to_string(path);
    EXPECT_EQ(
        gfx_rec_golden_diff(colored_shiny_golden(path, true), drawn(lit_const_colored_shiny_dispatch, path, name)), "")
        << name;
  }
}

// A paint of white leaves the material as it is; options change nothing.
TEST_F(painted_test, white_paint_tints_nothing_and_options_are_not_read) {
  start(GFX_PATH_GL1X);
  const float white[4] = {1, 1, 1, 1};
  // Gl1x shows the paint in the material itself, so a tint that changes nothing can be seen there:
  // the second pass must carry the same material as the first.
  EXPECT_EQ(gfx_rec_golden_diff(gl1x_golden(full_material),
                                drawn(lit_const_colored_shiny_dispatch, GFX_PATH_GL1X, "white", white)),
            "");
  EXPECT_EQ(gfx_rec_golden_diff(gl1x_golden(full_material),
                                drawn(lit_const_colored_shiny_dispatch, GFX_PATH_GL1X, "no paint", nullptr)),
            "")
      << "a caller without a paint colour draws unpainted";
  // One path each from the arb layouts, the one-pass layouts and the vertex programs. Setting all
  // 32 bits at once covers every option, so any bit that was read could show up as a difference.
  for (gfx_path_t path : {GFX_PATH_ARB, GFX_PATH_NV2X_FVP, GFX_PATH_ARB2}) {
    start(path);
    for (dispatch_fn d : {lit_const_colored_shiny_dispatch, lit_shiny_const_colored_gloss_dispatch})
      EXPECT_EQ(drawn(d, path, "all options", paint, 0xFFFFFFFFu), drawn(d, path, "no options", paint, 0)) << path;
  }
}

// The painted gloss has no pass for vertex programs: it loads their files and draws nothing there.
TEST_F(painted_test, colored_gloss_on_vertex_paths_and_path_two_draws_nothing_and_says_so_once_per_path) {
  std::vector<gfx_path_t> paths(std::begin(vertex_paths), std::end(vertex_paths));
  paths.push_back(GFX_PATH_NULL);
  paths.push_back(static_cast<gfx_path_t>(15));
  for (gfx_path_t path : paths) {
    log_capture_t log;
    start(path);
    // Anything logged while the path starts is dropped, so that only messages from the draws are
    // counted.
    log.clear();
    for (int frame = 0; frame < 3; ++frame)
      EXPECT_EQ(drawn(lit_shiny_const_colored_gloss_dispatch, path, "frame"), strings{}) << path;
    // Three frames give one line, and each path gives its own. The message is tagged [lit], not
    // with the name of the dispatcher.
    EXPECT_EQ(log.lines(), strings{"[lit] unsupported rendering path"}) << path;
  }
}

}  // namespace
