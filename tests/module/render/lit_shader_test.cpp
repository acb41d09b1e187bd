/*
 * Compares the calls the lit shader records with expected lists of lines, for seven rendering
 * paths with and without generated texture coordinates and culling. lit_golden builds the expected
 * list for one row of that table, and the fixture supplies the fog, light, material colours and
 * camera its numbers come from. A test starts a path, makes a proto from a material, draws it
 * through the record's own render or through lit_dispatch, and filters the trace down to the lines
 * it checks. Further tests cover the texgen planes kept between draws, protos that cannot be
 * drawn, messages said once, and the light vector constant.
 */
#include <cmath>
#include <cstdio>

#include "lit_fixture.h"

namespace {

using namespace lit_fixture;

const char* const lit_stream = "vertex_stream 4 0:01000306 2:01000306 3:11000401 8:01000206";
// Slot 8 is absent because the coordinates of unit 0 come from the planes, not from the proto.
const char* const texgen_stream = "vertex_stream 4 0:01000306 2:01000306 3:11000401";
// Repeats of 50 along x and 25 along z, the camera at (125, 0, -60).
const strings fixed_texgen = {"texgen 0 0 0", "texgen 0 1 0", "texgen_plane 0 0 1 0.02 0 0 -2",
                              "texgen_plane 0 1 1 0 0 0.04 2"};
// The same two planes as in fixed_texgen, handed to the vertex program as constants 11 and 12.
// Along x: 125 less its remainder 25 is 100, times 1/50 is 2, negated -2. Along z: -60 less its
// remainder -10 is -50, times 1/25 is -2, negated 2.
const strings vp_texgen = {"vertex_const 11 0.02 0 0 -2", "vertex_const 12 0 0 0.04 2"};

// Adds the repeat sizes and a camera off the origin, so that a plane's scale and its offset both
// show in a trace.
class lit_test : public lit_render_test {
 protected:
  // The base SetUp must run first: it installs a material_setup of its own, which this one
  // replaces, so the colours are applied again here.
  void SetUp() override {
    lit_render_test::SetUp();
    material_setup = [](material_t& m) {
      colour(m);
      m.params[0][0] = 50.0f, m.params[0][1] = 25.0f;
    };
    place_camera(125.0f, 0.0f, -60.0f);
  }
};

// One row of the table: a path and the two options that change what lit records on it.
struct row_t {
  gfx_path_t path;
  bool texgen0;
  bool two_sided;
};

// What lit draws on a path: the Part's steps, with the state of the row.
strings lit_golden(const row_t& r, bool dispatch) {
  const shd_path_info_t* info = shd_path_info(r.path);
  const std::string dir = std::string("/shaders/") + info->dir + "/";
  // A path without a vertex kind draws with fixed vertex processing; this one answer also decides
  // below between vertex constants and the fixed matrix, colour and light lines.
  const bool vp = info->vertex_kind != nullptr;
  // The order of these lines is part of the expectation, since the lists are compared as
  // sequences.
  strings out = {vp ? "vertex_shader " + dir + (r.texgen0 ? "lit_texgen.vp" : "lit.vp") : "vertex_shader fixed",
                 "texture_shader " + dir + "lit" + info->pixel_kind,
                 dispatch || !r.texgen0 ? lit_stream : texgen_stream,
                 "index_stream 6",
                 "begin_statechange",
                 "texture_object 0 /t/image.tobj"};
  // Culling is switched on for one-sided materials; a two-sided one records no cull line at all.
  if (!r.two_sided) out.push_back("cull_mode 1");
  if (vp) {
    out = out + strings{"vertex_const_block 0 4"} + light_constants;
  } else {
    out = out + strings{"matrix_identity 1", "color_material 1", lit_material};
    // Own render alone sets the light model colour, one of two differences from the dispatcher.
    // The other is the stream: the dispatcher is given a finished one, so slot 8 stays in it even
    // with texgen0.
    if (!dispatch) out.push_back("light_model_color 1");
  }
  if (shd_uses_fog_constant(r.path)) out.push_back(fog_constant);
  if (r.texgen0) out = out + (vp ? vp_texgen : fixed_texgen);
  return out + strings{"end_statechange", "draw 0 2"};
}

const gfx_path_t drawn_paths[] = {GFX_PATH_GL1X,     GFX_PATH_ARB,      GFX_PATH_ARB2_FVP, GFX_PATH_ARB2,
                                  GFX_PATH_NV2X_FVP, GFX_PATH_NV4X_FVP, GFX_PATH_R2XX};

// Seven paths times two times two options give 28 rows. The order is the same on each call, which
// lets callers walk two lists made from it in step.
std::vector<row_t> rows() {
  std::vector<row_t> out;
  for (gfx_path_t p : drawn_paths)
    for (bool texgen0 : {false, true})
      for (bool two_sided : {false, true}) out.push_back({p, texgen0, two_sided});
  return out;
}

std::string row_name(const row_t& r) {
  return "path " + std::to_string(r.path) + (r.texgen0 ? " texgen0" : "") + (r.two_sided ? " two_sided" : "");
}

// Through its own render the material's option word and the instance's add up.
TEST_F(lit_test, lit_own_render_golden_traces) {
  // Registered with no options of its own, so whatever options take effect here come from the
  // material.
  ASSERT_TRUE(gfx_shader_inst_register("test.lit", "lit", "solid", nullptr, nullptr));
  std::vector<golden_t> cases;
  std::vector<std::string> names;
  // All names are collected before the first c_str() is taken: a later push_back could move the
  // strings and leave the pointers in the cases dangling.
  for (const row_t& r : rows()) names.push_back(row_name(r));
  size_t i = 0;
  for (const row_t& r : rows()) {
    std::vector<const char*> options;
    if (r.texgen0) options.push_back("texgen0");
    if (r.two_sided) options.push_back("two_sided");
    cases.push_back({names[i++].c_str(), "test.lit", options, r.path, lit_golden(r, false)});
  }
  check_goldens(cases, &render_fixture::vpd_lit);
}

// "terrain" carries texgen0 in its instance: the world coordinates replace the proto's.
TEST_F(lit_test, terrain_draws_with_the_texgen_program_and_surface_with_the_plain_one) {
  check_goldens({{"terrain", "terrain", {}, GFX_PATH_ARB2, lit_golden({GFX_PATH_ARB2, true, false}, false)},
                 {"surface", "surface", {}, GFX_PATH_ARB2, lit_golden({GFX_PATH_ARB2, false, false}, false)},
                 {"terrain fixed", "terrain", {}, GFX_PATH_ARB, lit_golden({GFX_PATH_ARB, true, false}, false)}},
                &render_fixture::vpd_lit);
}

TEST_F(lit_test, a_null_fog_gives_a_zero_fog_constant) {
  // The fixture has set a fog of 0.5 0.6 0.7 and 0.25, so the zeros expected below can only appear
  // if the null fog replaced it. This path is one that records the fog constant.
  gfx_begin_update(fb, GFX_PATH_NV4X_FVP);
  shdlib_proxy_fog(fb, nullptr);
  gfx_end_update(fb);
  start(GFX_PATH_NV4X_FVP);
  r_proto_t* p = proto(material("/m/fogless.mat", gfx_shader_inst_get("surface"), 0), &render_fixture::vpd_lit);
  EXPECT_EQ(gfx_rec_trace_calls(render(p, GFX_PATH_NV4X_FVP), {"texture_const"}), strings{"texture_const 0 0 0 0 0"});
  gfx_free_proto(p);
}

// A part without vertex colours (the cabin's lamps and dash) is lit with its
// material's diffuse colour; one with colours keeps them.
TEST_F(lit_test, a_proto_without_colours_takes_the_material_diffuse_as_its_colour) {
  r_packet_driver_t uncoloured = render_fixture::make_lit_vpd();
  // Clearing this one place in a copy of the lit layout leaves the positions, normals and
  // coordinates as they were, so only entry 3 of the stream may differ: 20000406 here, 11000401
  // for the coloured proto.
  uncoloured.places[GFX_FIBRE_COLOR] = {};
  for (gfx_path_t path : {GFX_PATH_ARB, GFX_PATH_ARB2}) {
    start(path);
    r_proto_t* p = proto(material("/m/lamp.mat", gfx_shader_inst_get("vehicle.interior"), 0), &uncoloured);
    EXPECT_EQ(gfx_rec_trace_calls(render(p, path), {"vertex_stream"}),
              strings{"vertex_stream 4 0:01000306 2:01000306 3:20000406 8:01000206"})
        << path;
    gfx_free_proto(p);
    r_proto_t* coloured = proto(material("/m/lamp2.mat", gfx_shader_inst_get("vehicle.interior"), 0),
                                &render_fixture::vpd_lit);
    EXPECT_EQ(gfx_rec_trace_calls(render(coloured, path), {"vertex_stream"}), strings{lit_stream}) << path;
    gfx_free_proto(coloured);
  }
}

// No normals to build the stream from, or no material: nothing drawn, nothing said, the proto unlocked.
TEST_F(lit_test, protos_without_streams_or_material_draw_nothing) {
  start(GFX_PATH_ARB);
  log_capture_t log;
  // Both instances are tried because surface takes its coordinates from the proto and terrain
  // generates them, yet both need normals.
  for (const char* instance : {"surface", "terrain"}) {
    r_proto_t* p = proto(material((std::string("/m/bare_") + instance).c_str(), gfx_shader_inst_get(instance), 0),
                         &render_fixture::vpd_position);
    EXPECT_EQ(gfx_rec_trace_calls(render(p, GFX_PATH_ARB), {"draw", "begin_statechange"}), strings{}) << instance;
    EXPECT_EQ(p->locks, 0);
    gfx_free_proto(p);
  }
  r_proto_t* p = proto(nullptr);
  // The record is called directly here, so the test opens and closes the update itself.
  gfx_begin_update(fb, GFX_PATH_ARB);
  gfx_rec_mark("bare");
  shd_lit.render(GFX_PATH_ARB, fb, p, 0);
  EXPECT_EQ(gfx_rec_trace_without(gfx_rec_trace_since("bare"), {"context"}), strings{});
  gfx_end_update(fb);
  EXPECT_EQ(p->locks, 0);
  gfx_free_proto(p);
  // The capture began before the first proto, so this covers both halves of the test.
  EXPECT_EQ(log.lines(), strings{});
}

// The dispatcher reads the options argument alone, and sets no light model colour.
TEST_F(lit_test, lit_dispatch_golden_traces) {
  material_t m;
  material_setup(m);
  m.textures[0] = image;
  // Both bits are set on purpose: rows without an option would show texgen or lose their cull line
  // if the dispatcher looked here.
  m.options = 0x100 | 0x1;  // not read by the dispatcher
  r_proto_t* p = proto(material("/m/dispatch.mat", gfx_shader_inst_get("surface"), 0), &render_fixture::vpd_lit);
  vertex_stream_t vs;
  index_stream_t is;
  // Built once and used for all the rows. They include slot 8, which is why lit_golden expects
  // lit_stream from the dispatcher whatever the texgen option.
  ASSERT_TRUE(shd_build_vertex_stream(&vs, p, 0x105, 0x8));
  ASSERT_TRUE(shd_build_index_stream(&is, p));
  for (const row_t& r : rows()) start(r.path);
  for (const row_t& r : rows()) {
    const std::string name = row_name(r);
    gfx_begin_update(fb, r.path);
    // The row's name serves as the mark, so it has to differ from row to row for the trace to
    // begin at the right draw.
    gfx_rec_mark(name.c_str());
    lit_dispatch(r.path, fb, p, &m, &vs, &is, nullptr, (r.texgen0 ? 0x100 : 0) | (r.two_sided ? 0x1 : 0));
    strings got = gfx_rec_trace_without(gfx_rec_trace_since(name.c_str()), {"context"});
    // The first 22 characters are "vertex_const_block 0 4" or "vertex_const_block 4 4"; the matrix
    // values that follow depend on the camera and are left out of the comparison.
    for (std::string& line : got)
      if (line.rfind("vertex_const_block ", 0) == 0) line = line.substr(0, 22);
    EXPECT_EQ(gfx_rec_golden_diff(lit_golden(r, true), got), "") << name;
    gfx_end_update(fb);
  }
  gfx_free_proto(p);
}

// Path 2 and values past 14: nothing drawn, the proto unlocked, one message per record and path.
TEST_F(lit_test, paths_without_programs_draw_nothing_and_say_so_once) {
  start(GFX_PATH_NULL);
  r_proto_t* p = proto(material("/m/none.mat", gfx_shader_inst_get("surface"), 0), &render_fixture::vpd_lit);
  material_t m;
  m.textures[0] = image;
  vertex_stream_t vs{};
  index_stream_t is{};
  for (gfx_path_t path : {GFX_PATH_NULL, static_cast<gfx_path_t>(15)}) {
    // A fresh capture for each path, because the message is expected once more on the second one.
    log_capture_t log;
    gfx_rec_mark("none");
    // Three frames through two entry points make six refused draws per path and a single message,
    // so render and the dispatcher share the record of having said it.
    for (int frame = 0; frame < 3; ++frame) {
      shd_lit.render(path, fb, p, 0);
      lit_dispatch(path, fb, p, &m, &vs, &is, nullptr, 0x100);
    }
    EXPECT_EQ(gfx_rec_trace_without(gfx_rec_trace_since("none"), {"context"}), strings{}) << path;
    EXPECT_EQ(log.lines(), strings{"[lit] unsupported rendering path"}) << path;
    EXPECT_EQ(p->locks, 0);
  }
  gfx_free_proto(p);
}

// fmod keeps the sign of the camera's coordinate: the planes count whole repeats towards the origin.
TEST_F(lit_test, texgen_planes_follow_the_repeat_the_camera_stands_in) {
  // For 125 the remainder by 50 is 25, which leaves 100 and an offset of -2. For -125 it is -25,
  // which leaves -100 and an offset of 2; rounding down instead would leave -150 and give 3.
  struct case_t {
    float x;
    const char* s_plane;
  } cases[] = {{125.0f, "texgen_plane 0 0 1 0.02 0 0 -2"}, {-125.0f, "texgen_plane 0 0 1 0.02 0 0 2"}};
  start(GFX_PATH_ARB);
  for (const case_t& c : cases) {
    place_camera(c.x, 7.0f, 0.0f);
    r_proto_t* p = proto(material(("/m/tg" + std::to_string(c.x) + ".mat").c_str(), gfx_shader_inst_get("terrain"), 0),
                         &render_fixture::vpd_lit);
    const strings planes = gfx_rec_trace_calls(render(p, GFX_PATH_ARB), {"texgen_plane"});
    // The camera's z is 0 here, and negating the zero product gives the -0 in the second plane.
    EXPECT_EQ(planes, (strings{c.s_plane, "texgen_plane 0 1 1 0 0 0.04 -0"})) << c.x;
    gfx_free_proto(p);
  }
}

// The last planes are kept: a camera that moves or a repeat that changes
// between frames must reach the next frame's planes, and going back the first.
TEST_F(lit_test, kept_texgen_planes_follow_the_camera_and_the_repeat) {
  start(GFX_PATH_ARB);
  // The second step repeats the first, so kept planes may be used again. At 175 a repeat of 50
  // leaves 150, or 3 repeats, while a repeat of 25 divides evenly and leaves 175, or 7. The last
  // step returns to the first values after both have changed.
  struct step_t {
    float x, a;
    const char* s_plane;
  } steps[] = {
      {125.0f, 50.0f, "texgen_plane 0 0 1 0.02 0 0 -2"}, {125.0f, 50.0f, "texgen_plane 0 0 1 0.02 0 0 -2"},
      {175.0f, 50.0f, "texgen_plane 0 0 1 0.02 0 0 -3"}, {175.0f, 25.0f, "texgen_plane 0 0 1 0.04 0 0 -7"},
      {125.0f, 50.0f, "texgen_plane 0 0 1 0.02 0 0 -2"},
  };
  int n = 0;
  for (const step_t& s : steps) {
    place_camera(s.x, 7.0f, 0.0f);
    // Must be in place before the material is made. It sets no colours, since only the plane lines
    // are compared.
    material_setup = [&s](material_t& m) { m.params[0][0] = s.a, m.params[0][1] = 25.0f; };
    r_proto_t* p = proto(material(("/m/kept" + std::to_string(n++) + ".mat").c_str(), gfx_shader_inst_get("terrain"), 0),
                         &render_fixture::vpd_lit);
    EXPECT_EQ(gfx_rec_trace_calls(render(p, GFX_PATH_ARB), {"texgen_plane"}),
              (strings{s.s_plane, "texgen_plane 0 1 1 0 0 0.04 -0"}))
        << s.x << " repeat " << s.a;
    gfx_free_proto(p);
  }
}

// Protos of several repeat sizes drawn in turns over a camera that moves
// between frames (to -0 and back as well): each must get the planes of its
// own size and camera, never those kept from the proto before it.
TEST_F(lit_test, kept_texgen_planes_of_sizes_drawn_in_turns) {
  start(GFX_PATH_ARB);
  // Works out the expected plane with float steps and prints it with %g, so it must round as the
  // recorded line does. For x 175 and a 30: the remainder is 25, 150 is left, and the line ends in
  // 0.0333333 0 0 -5. For x 0 and x -0 alike the difference is +0, which is negated to -0.
  const auto s_plane = [](float x, float a) {
    const shd_texgen_planes_t want = {{1.0f / a, 0, 0, -(x - std::fmod(x, a)) * (1.0f / a)}, {}};
    char line[96];
    std::snprintf(line, sizeof line, "texgen_plane 0 0 1 %g 0 0 %g", static_cast<double>(want.s[0]),
                  static_cast<double>(want.s[3]));
    return std::string(line);
  };
  int n = 0;
  for (float x : {125.0f, 175.0f, -0.0f, 0.0f, 175.0f})
    for (float a : {50.0f, 25.0f, 50.0f, 10.0f, 20.0f, 30.0f, 40.0f, 60.0f, 70.0f, 80.0f, 90.0f, 25.0f, 50.0f}) {
      place_camera(x, 7.0f, 0.0f);
      material_setup = [a](material_t& m) { m.params[0][0] = a, m.params[0][1] = 25.0f; };
      r_proto_t* p = proto(material(("/m/turn" + std::to_string(n++) + ".mat").c_str(), gfx_shader_inst_get("terrain"), 0),
                           &render_fixture::vpd_lit);
      const strings planes = gfx_rec_trace_calls(render(p, GFX_PATH_ARB), {"texgen_plane"});
      // Asserted, not just expected, because planes[0] is read next.
      ASSERT_EQ(planes.size(), 2u);
      EXPECT_EQ(planes[0], s_plane(x, a)) << x << " repeat " << a;
      gfx_free_proto(p);
    }
}

// A repeat size of 0 or not finite would give infinite planes: 1 instead, said once per material.
TEST_F(lit_test, a_bad_repeat_size_is_taken_as_one_and_said_once_per_material) {
  start(GFX_PATH_ARB);
  place_camera(2.5f, 0.0f, -1.5f);
  // With the repeat taken as 1, x 2.5 leaves 2 and gives -2, and z -1.5 leaves -1 and gives 1. The
  // good size 25 in the first case is kept: -1.5 is all remainder, so its offset is -0.
  struct case_t {
    const char* name;
    float a, b;
    strings planes;
  } cases[] = {
      {"/m/zero.mat", 0.0f, 25.0f, {"texgen_plane 0 0 1 1 0 0 -2", "texgen_plane 0 1 1 0 0 0.04 -0"}},
      {"/m/nan.mat", NAN, INFINITY, {"texgen_plane 0 0 1 1 0 0 -2", "texgen_plane 0 1 1 0 0 1 1"}},
  };
  for (const case_t& c : cases) {
    material_setup = [&c](material_t& m) { m.params[0][0] = c.a, m.params[0][1] = c.b; };
    // One material serves both frames, with a new proto each time, so the single message is tied
    // to the material and not to the proto. In the second case two bad sizes still give one
    // message.
    c_item_t* mat = material(c.name, gfx_shader_inst_get("terrain"), 0);
    log_capture_t log;
    for (int frame = 0; frame < 2; ++frame) {
      r_proto_t* p = proto(mat, &render_fixture::vpd_lit);
      EXPECT_EQ(gfx_rec_trace_calls(render(p, GFX_PATH_ARB), {"texgen_plane"}), c.planes) << c.name;
      gfx_free_proto(p);
    }
    ASSERT_EQ(log.lines().size(), 1u) << c.name;
    EXPECT_NE(log.lines()[0].find(c.name), std::string::npos) << log.lines()[0];
  }
}

// Constant 8 is light 0's vector in eye space over its four-component length.
TEST_F(lit_test, the_light_vector_constant) {
  // In the second case the length is the root of 9 + 16, which is 5, so the fourth component
  // counts towards it and is scaled to 0.8. The last case turns the camera by 90 degrees, which
  // carries -z onto x.
  struct case_t {
    float vector[4];
    float yaw;
    float want[4];
  } cases[] = {
      {{0, 0, 2, 0}, 0.0f, {0, 0, 1, 0}},
      {{3, 0, 0, 4}, 0.0f, {0.6f, 0, 0, 0.8f}},
      {{0, 0, 0, 0}, 0.0f, {0, 0, 0, 0}},  // no direction: no light, not NaN
      {{0, 0, -5, 0}, 90.0f, {1, 0, 0, 0}},
  };
  for (const case_t& c : cases) {
    // Each yaw is to be measured from the unturned camera, so the rotation of the case before is
    // dropped first.
    gfx_camera_reset();
    const float ypr[3] = {0.0f, c.yaw, 0.0f};
    gfx_camera_rotate(ypr);
    std::copy(c.vector, c.vector + 4, shdlib_light_table[0].position);
    float got[4];
    shd_light_vector(got);
    for (int i = 0; i < 4; ++i) EXPECT_NEAR(got[i], c.want[i], 1e-6f) << c.vector[0] << " " << c.yaw << " " << i;
  }
}

}  // namespace
