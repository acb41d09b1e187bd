/*
 * Checks what the lit_transition records draw: two surfaces blended under a transition texture, in
 * one pass where the path can do it and in two where it cannot. one_pass and two_pass build the
 * expected lines for the plain record, mapped_draw and normal_map_nv2x those for the records with
 * normal and offset maps. On some paths a mapped record is expected to draw exactly as a simpler
 * one, so the same builders serve both. The device answers have to be set before a path is
 * started, because they decide which programs and how many passes it uses.
 */
#include "transition_fixture.h"

namespace {

using namespace lit_fixture;

// Must stay above the strings built from it: namespace-scope objects are initialised in the order
// they are written. The trailing space separates the slots added below.
const std::string head_stream = "vertex_stream 4 0:01000306 2:01000306 3:11000401 ";
const std::string first_stream = head_stream + "8:01000206";
// Slot 8 + n feeds unit n. The entry 01000406 belongs to the transition texture and moves with it:
// slot 9 here in the second pass, slot 10 where the texture is on unit 2, slot 8 where it comes
// first.
const std::string second_stream = head_stream + "8:01000206 9:01000406";
const std::string three_sets_stream = head_stream + "8:01000206 9:01000206 10:01000406";
const std::string transition_first_stream = head_stream + "8:01000406 9:01000206 10:01000206";
// Differs from three_sets_stream in slot 9 alone, where the second surface has an entry of its own
// instead of repeating that of slot 8.
const std::string plain_stream = head_stream + "8:01000206 9:01000306 10:01000406";

std::string dir_of(gfx_path_t path) { return std::string("/shaders/") + shd_path_info(path)->dir + "/"; }

// An empty vertex name stands for fixed vertex processing.
strings programs(const std::string& vertex, const std::string& pixel) {
  return {vertex.empty() ? "vertex_shader fixed" : "vertex_shader " + vertex, "texture_shader " + pixel};
}

// The first pass is the first surface, lit and opaque. The second draws the same six indices again
// with the other surface on unit 0 and the transition texture on unit 1, blended over the first.
// The vertex shader line appears once, since the second pass changes only the texture shader, but
// streams and state are recorded again.
strings two_pass(gfx_path_t path, const std::string& first, const std::string& second) {
  const std::string d = dir_of(path);
  return programs("", d + first) +
         strings{first_stream,  "index_stream 6",    "begin_statechange", "texture_object 0 /t/image.tobj",
                 "cull_mode 1", "matrix_identity 1", "color_material 1",  lit_material} +
         done +
         strings{"texture_shader " + d + second,
                 second_stream,
                 "index_stream 6",
                 "begin_statechange",
                 "texture_object 0 /t/mask.tobj",
                 "texture_object 1 /t/trans.tobj",
                 "matrix_identity 1",
                 "cull_mode 1",
                 "blend_func 4 6",
                 "color_material 1",
                 lit_material} +
         done;
}

// With four_units the transition texture is bound twice, on units 0 and 3, and the surfaces move
// to units 1 and 2; the stream passed in must match that order, as transition_first_stream does.
strings one_pass(gfx_path_t path, const std::string& pixel, const std::string& stream, bool four_units = false) {
  const std::string d = dir_of(path);
  const bool vp = shd_path_info(path)->vertex_kind;
  strings out =
      programs(vp ? d + "lit_transition.vp" : "", d + pixel) + strings{stream, "index_stream 6", "begin_statechange"};
  if (four_units)
    out = out + strings{"texture_object 0 /t/trans.tobj", "texture_object 1 /t/image.tobj",
                        "texture_object 2 /t/mask.tobj", "texture_object 3 /t/trans.tobj"};
  else
    out = out +
          strings{"texture_object 0 /t/image.tobj", "texture_object 1 /t/mask.tobj", "texture_object 2 /t/trans.tobj"};
  // The cull line comes between the matrix block and the light constants on paths with a vertex
  // program, and after the matrix line on the others; the comparison depends on that order.
  if (vp)
    out = out + strings{"vertex_const_block 0 4", "cull_mode 1"} + light_constants;
  else
    out = out + strings{"matrix_identity 1", "cull_mode 1", "color_material 1", lit_material};
  if (shd_uses_fog_constant(path)) out.push_back(fog_constant);
  return out + done;
}

class lit_transition_test : public transition_render_test {};

TEST_F(lit_transition_test, arb_and_gl1x_by_the_device_answers) {
  // Three units are enough for one pass only if the device also has crossbar or combine4; with
  // neither there are two passes. Two units mean two passes even with both flags, and four units
  // need no flag. With one unit only the first surface is drawn, by lit's own program.
  struct case_t {
    const char* name;
    gfx_path_t path;
    uint32_t units;
    bool crossbar, combine4;
    strings golden;
  } cases[] = {
      {"gl1x one unit: texture 0 only", GFX_PATH_GL1X, 1, true, true,
       programs("", "/shaders/gl1x/lit.fgl") +
           strings{first_stream, "index_stream 6", "begin_statechange", "texture_object 0 /t/image.tobj", "cull_mode 1",
                   "color_material 1", lit_material, "matrix_identity 1"} +
           done},
      {"gl1x two units: lit's program, then the second surface", GFX_PATH_GL1X, 2, false, false,
       two_pass(GFX_PATH_GL1X, "lit.fgl", "lit_transition_1.2tmu.fgl")},
      {"arb 3 units, crossbar", GFX_PATH_ARB, 3, true, false,
       one_pass(GFX_PATH_ARB, "lit_transition.cb.fgl", three_sets_stream)},
      {"arb 2 units, crossbar: too few units", GFX_PATH_ARB, 2, true, true,
       two_pass(GFX_PATH_ARB, "lit_transition_0.fgl", "lit_transition_1.fgl")},
      {"arb 3 units, combine4", GFX_PATH_ARB, 3, false, true,
       one_pass(GFX_PATH_ARB, "lit_transition.nvx.fgl", three_sets_stream)},
      {"arb 4 units: the transition texture on units 0 and 3", GFX_PATH_ARB, 4, false, false,
       one_pass(GFX_PATH_ARB, "lit_transition.4tmu.fgl", transition_first_stream, true)},
      {"arb 3 units, no flag: two programs, two passes", GFX_PATH_ARB, 3, false, false,
       two_pass(GFX_PATH_ARB, "lit_transition_0.fgl", "lit_transition_1.fgl")},
  };
  for (const case_t& c : cases) {
    // Answers first, then start: the path picks its programs from them.
    answer(c.units, c.crossbar, c.combine4);
    start(c.path);
    EXPECT_EQ(gfx_rec_golden_diff(c.golden, own_render("lit_transition", c.path)), "") << c.name;
    // The same path comes up again with other answers, so it is stopped to let the next start
    // choose afresh.
    stop(c.path);
  }
}

TEST_F(lit_transition_test, the_other_paths) {
  // No device answers are set for these paths. NV1X is the one that takes two passes, and NV2X_FVP
  // the one whose slots 8 and 9 share an entry.
  struct case_t {
    gfx_path_t path;
    strings golden;
  } cases[] = {
      {GFX_PATH_ARB2_FVP, one_pass(GFX_PATH_ARB2_FVP, "lit_transition.fp", plain_stream)},
      {GFX_PATH_ARB2, one_pass(GFX_PATH_ARB2, "lit_transition.fp", plain_stream)},
      {GFX_PATH_NV1X, two_pass(GFX_PATH_NV1X, "lit_transition_0.nvrc", "lit_transition_1.nvrc")},
      {GFX_PATH_NV2X_FVP, one_pass(GFX_PATH_NV2X_FVP, "lit_transition.nvrc", three_sets_stream)},
      {GFX_PATH_NV2X, one_pass(GFX_PATH_NV2X, "lit_transition.nvrc", plain_stream)},
      {GFX_PATH_NV4X_FVP, one_pass(GFX_PATH_NV4X_FVP, "lit_transition.nvfp", plain_stream)},
      {GFX_PATH_R2XX, one_pass(GFX_PATH_R2XX, "lit_transition.atifs", plain_stream)},
  };
  for (const case_t& c : cases) {
    start(c.path);
    // road.transition draws with the record's own render.
    r_proto_t* p =
        proto(material(("/m/road" + std::to_string(c.path)).c_str(), gfx_shader_inst_get("road.transition"), 0),
              &transition_fixture::vpd_sets);
    strings got = render(p, c.path);
    // Cut to "vertex_const_block 0 4", which is 22 characters, as the expected lines carry no
    // matrix values.
    for (std::string& line : got)
      if (line.rfind("vertex_const_block ", 0) == 0) line = line.substr(0, 22);
    EXPECT_EQ(gfx_rec_golden_diff(c.golden, got), "") << c.path;
    EXPECT_EQ(p->locks, 0);
    gfx_free_proto(p);
  }
}

// base names the programs, not the record drawn, so a record that falls back is described by
// passing the name of the one it falls back to. R2XX has a sixth texture, the cube, after the five
// maps.
strings mapped_draw(gfx_path_t path, const char* base, bool offset) {
  const std::string d = dir_of(path) + base;
  strings units = {"/t/image.tobj", "/t/mask.tobj", "/t/trans.tobj", "/t/normal0.tobj", "/t/normal1.tobj"};
  if (path == GFX_PATH_R2XX) units.push_back(transition_fixture::cube);
  return transition_fixture::mapped_pass(path, d + ".vp", d + shd_path_info(path)->pixel_kind, units, offset) + done;
}

// nv2x: each surface with its normal map, the second blended over the first under the transition texture.
strings normal_map_nv2x() {
  const std::string d = "/shaders/nv2x/lit_transition_normal_map";
  const char* const cube = transition_fixture::cube;
  // Both passes share one vertex program and differ in the texture shader. The transition texture
  // takes unit 3 here, behind the cube, which stays on unit 2 in both passes.
  strings second = transition_fixture::mapped_pass(GFX_PATH_NV2X, d + ".vp", d + "_1.nvrc",
                                                   {"/t/mask.tobj", "/t/normal1.tobj", cube, "/t/trans.tobj"}, false);
  // Appended after the pass's other state and before the lines of done, so the blend falls inside
  // the state change.
  second.push_back("blend_func 4 6");
  return transition_fixture::mapped_pass(GFX_PATH_NV2X, d + ".vp", d + "_0.nvrc",
                                         {"/t/image.tobj", "/t/normal0.tobj", cube}, false) +
         done + second + done;
}

TEST_F(lit_transition_test, the_fallback_chain) {
  // Three units with neither flag make ARB take two passes, which is what the arb list expects.
  answer(3, false, false);
  place_camera(100.0f, 50.0f, 200.0f);
  const strings nv2x = normal_map_nv2x();
  const strings arb = two_pass(GFX_PATH_ARB, "lit_transition_0.fgl", "lit_transition_1.fgl");
  // How far a record falls depends on the path. On ARB both mapped records draw as plain
  // lit_transition, and on NV2X both draw the normal map passes. On R2XX the offset map falls one
  // step, to the normal map, and on R2XX_FVP it falls all the way to lit_transition.
  struct case_t {
    const char* record;
    gfx_path_t path;
    strings golden;
  } cases[] = {
      {"lit_transition_normal_map", GFX_PATH_ARB, arb},
      {"lit_transition_offset_map", GFX_PATH_ARB, arb},
      {"lit_transition_normal_map", GFX_PATH_NV2X, nv2x},
      {"lit_transition_offset_map", GFX_PATH_NV2X, nv2x},
      {"lit_transition_normal_map", GFX_PATH_ARB2, mapped_draw(GFX_PATH_ARB2, "lit_transition_normal_map", false)},
      {"lit_transition_offset_map", GFX_PATH_ARB2, mapped_draw(GFX_PATH_ARB2, "lit_transition_offset_map", true)},
      {"lit_transition_normal_map", GFX_PATH_NV3X, mapped_draw(GFX_PATH_NV3X, "lit_transition_normal_map", false)},
      {"lit_transition_offset_map", GFX_PATH_NV4X, mapped_draw(GFX_PATH_NV4X, "lit_transition_offset_map", true)},
      {"lit_transition_normal_map", GFX_PATH_R2XX, mapped_draw(GFX_PATH_R2XX, "lit_transition_normal_map", false)},
      {"lit_transition_offset_map", GFX_PATH_R2XX, mapped_draw(GFX_PATH_R2XX, "lit_transition_normal_map", false)},
      {"lit_transition_offset_map", GFX_PATH_R2XX_FVP,
       one_pass(GFX_PATH_R2XX_FVP, "lit_transition.atifs", plain_stream)},
  };
  for (const case_t& c : cases) {
    // Several rows share a path, and each path is started once, when its first row comes up.
    if (std::find(started.begin(), started.end(), c.path) == started.end()) start(c.path);
    EXPECT_EQ(gfx_rec_golden_diff(c.golden, own_render(c.record, c.path)), "") << c.record << " on " << c.path;
  }
}

TEST_F(lit_transition_test, path_eleven_and_path_two) {
  log_capture_t log;
  start(GFX_PATH_NV4X_FVP);
  // lit_normal_map and lit_offset_map say it too.
  EXPECT_EQ(log.lines(), strings(4, "[lit] init: unknown path"));
  // Drops the start messages, so that the next check sees only what drawing says.
  log.clear();
  EXPECT_EQ(gfx_rec_golden_diff(one_pass(GFX_PATH_NV4X_FVP, "lit_transition.nvfp", plain_stream),
                                own_render("lit_transition", GFX_PATH_NV4X_FVP)),
            "");
  // Two records over three frames are six refused draws but two messages, one per record.
  for (int frame = 0; frame < 3; ++frame)
    for (const char* record : {"lit_transition_normal_map", "lit_transition_offset_map"})
      EXPECT_EQ(own_render(record, GFX_PATH_NV4X_FVP), strings{}) << record;
  EXPECT_EQ(log.lines(), (strings{"[lit] unsupported rendering path", "[lit] unsupported rendering path"}));
  log.clear();
  start(GFX_PATH_NULL);
  for (int frame = 0; frame < 3; ++frame)
    for (const char* record : {"lit_transition", "lit_transition_normal_map", "lit_transition_offset_map"})
      EXPECT_EQ(own_render(record, GFX_PATH_NULL), strings{}) << record;
  // Starting this path is inside the capture too, so the matching lines are counted and others
  // ignored. Nine draws give three messages: the mapped records speak again although they already
  // did on the other path.
  int unsupported = 0;
  for (const std::string& l : log.lines()) unsupported += l == "[lit] unsupported rendering path";
  EXPECT_EQ(unsupported, 3);
}

// No material, or no normals to build from: nothing drawn, nothing said.
TEST_F(lit_transition_test, protos_without_material_or_streams_draw_nothing) {
  answer(2, false, false);
  // Started before the capture opens, so that start messages cannot upset the empty log expected
  // at the end.
  for (gfx_path_t path : {GFX_PATH_GL1X, GFX_PATH_ARB, GFX_PATH_ARB2, GFX_PATH_NV2X}) start(path);
  log_capture_t log;
  for (gfx_path_t path : {GFX_PATH_GL1X, GFX_PATH_ARB, GFX_PATH_ARB2, GFX_PATH_NV2X})
    for (const r_shader_t* rec :
         {&shd_lit_transition, &shd_lit_transition_normal_map, &shd_lit_transition_offset_map}) {
      // Two protos per record and path: bare has no material, flat has one but a layout with
      // positions only. Both are drawn after one mark, so a single check covers the pair.
      r_proto_t* bare = proto(nullptr);
      const std::string name = std::string("/m/flat_") + rec->name + std::to_string(path);
      r_proto_t* flat =
          proto(material(name.c_str(), gfx_shader_inst_get("road.transition"), 0), &render_fixture::vpd_position);
      gfx_begin_update(fb, path);
      gfx_rec_mark("bare");
      rec->render(path, fb, bare, 0);
      rec->render(path, fb, flat, 0);
      EXPECT_EQ(gfx_rec_trace_calls(gfx_rec_trace_since("bare"), {"draw", "begin_statechange"}), strings{})
          << rec->name << " " << path;
      gfx_end_update(fb);
      EXPECT_EQ(bare->locks + flat->locks, 0);
      gfx_free_proto(bare);
      gfx_free_proto(flat);
    }
  EXPECT_EQ(log.lines(), strings{});
}

}  // namespace
