/*
 * Checks what the two water instances, water.ocean and water, load and send to the device on the
 * different rendering paths. A test starts a path, builds a material and a proto for an instance,
 * renders it and compares the recorded device calls with an expected trace. The ocean is drawn
 * with its own programs where a path has them and by the lit renderer with waving coordinates
 * where it has none. The constants the ocean needs, its colours and the camera's grid cell, are
 * also checked directly as plain functions.
 */
#include "render/water_shaders.h"

#include <cmath>
#include <cstring>

#include "base/item_lock.h"
#include "lit_fixture.h"
#include "render/inst_callbacks.h"

namespace {

using strings = std::vector<std::string>;
using lit_fixture::operator+;

// Bound on texture unit 1 by both water instances on the r2xx paths, and mapped there right after
// their pixel programs.
const char* const cube = "/materials/specials/normcube.tobj";

struct vec4_t {
  float v[4];
};

// Materials with the normal map (texture 8) and the environment map (texture
// 7), and the sea's two colours as parameter vectors 0 and 1.
class water_test : public shiny_render_test {
 protected:
  void SetUp() override {
    shiny_render_test::SetUp();
    normal_map = texture("/t/normal.tobj");
    // Saved before material_setup is replaced, because the new function calls it first. Calling
    // material_setup from inside its own replacement would never end.
    base_setup = material_setup;
    material_setup = [this](material_t& m) {
      base_setup(m);
      m.textures[8] = normal_map;
      // The material's slot gets a reference of its own, separate from the one the fixture holds
      // until TearDown.
      ci_inc_refs(normal_map);
      // The colours are copied when a material is made, so a later change to the members does not
      // reach existing materials.
      std::memcpy(m.params[0], colour_a, sizeof colour_a);
      std::memcpy(m.params[1], colour_b, sizeof colour_b);
    };
  }
  void TearDown() override {
    ci_dec_refs(normal_map);
    shiny_render_test::TearDown();
  }

  // The number of materials so far goes into the name, so two materials of one instance do not
  // share a name. The caller frees the returned proto with gfx_free_proto.
  r_proto_t* make(const char* instance, const r_packet_driver_t* vpd = &render_fixture::vpd_lit) {
    const std::string name = std::string("/m/") + instance + std::to_string(materials.size()) + ".mat";
    return proto(material(name.c_str(), gfx_shader_inst_get(instance), 0), vpd);
  }
  // One proto of instance drawn on path (started first): the device calls, constant blocks cut.
  strings draw(const char* instance, gfx_path_t path, float time = 0.0f) {
    // A path is started on its first draw only, so a test can draw several times on it without
    // loading the programs again.
    if (std::find(started.begin(), started.end(), path) == started.end()) start(path);
    r_proto_t* p = make(instance);
    // Set on every draw, even to 0, so that no time is left over from an earlier draw to move the
    // waves.
    gfx_set_time(fb, time);
    strings got = render(p, path);
    // Rendering locks the proto to read its streams and must have given every lock back by the
    // time it returns.
    EXPECT_EQ(p->locks, 0) << instance;
    gfx_free_proto(p);
    // Keeps the call, the first register and the count, as in "vertex_const_block 4 4", and drops
    // the values that follow. The search starts at 19, the length of the prefix, and cuts at the
    // second space from there.
    for (std::string& line : got)
      if (line.rfind("vertex_const_block ", 0) == 0) line = line.substr(0, line.find(' ', line.find(' ', 19) + 1));
    return got;
  }

  // Two spellings of one colour: 51 / 255 = 0.2, 102 / 255 = 0.4 and 153 / 255 = 0.6. The traces
  // therefore show equal constants for both once the bytes are scaled.
  float colour_a[4] = {0.2f, 0.4f, 0.6f, 1.0f};
  float colour_b[4] = {51, 102, 153, 255};
  c_item_t* normal_map = nullptr;
  std::function<void(material_t&)> base_setup;
};

// The files each path maps for the two records, in load order.
strings mapped_files;
// The real map function, called by the hook below. It is a global because the hook is a plain
// function pointer and cannot capture anything.
c_item_t* (*real_map)(const char*, uint32_t) = nullptr;
std::string previous;  // the water records' cube follows their programs
// Stands in for the map function and always passes the call on, so loading goes ahead as usual
// while the names are noted.
c_item_t* noting_map(const char* name, uint32_t flags) {
  // Other instances may map the cube too, so it counts only when the file mapped just before it
  // was a water program. For that reason previous is updated on every call, noted or not.
  if (std::strstr(name, "/water_") || (std::strstr(name, "normcube") && previous.find("/water_") != std::string::npos))
    mapped_files.push_back(name);
  previous = name;
  return real_map(name, flags);
}

TEST_F(water_test, each_path_maps_the_pairs_programs_and_the_cube_silently) {
  const auto d = [](const char* dir, const char* file) { return std::string("/shaders/") + dir + "/" + file; };
  // The ocean's programs come before the reflective ones. Each _fvp path shares the ocean programs
  // of its base path and has only a pixel program of its own for the reflective water, while gl1x,
  // arb and nv1x have no ocean programs at all.
  const std::vector<std::pair<gfx_path_t, strings>> cases = {
      {GFX_PATH_GL1X, {d("gl1x", "water_reflective.fgl")}},
      {GFX_PATH_ARB, {d("arb", "water_reflective.fgl")}},
      {GFX_PATH_ARB2_FVP, {d("arb2", "water_ocean.vp"), d("arb2", "water_ocean.fp"),
                           d("arb2_fvp", "water_reflective.fp")}},
      {GFX_PATH_ARB2, {d("arb2", "water_ocean.vp"), d("arb2", "water_ocean.fp"), d("arb2", "water_reflective.vp"),
                       d("arb2", "water_reflective.fp")}},
      {GFX_PATH_NV1X, {d("nv1x", "water_reflective.nvrc")}},
      {GFX_PATH_NV2X_FVP, {d("nv2x", "water_ocean.vp"), d("nv2x", "water_ocean.nvrc"),
                           d("nv2x_fvp", "water_reflective.nvrc")}},
      {GFX_PATH_NV2X, {d("nv2x", "water_ocean.vp"), d("nv2x", "water_ocean.nvrc"), d("nv2x", "water_reflective.vp"),
                       d("nv2x", "water_reflective.nvrc")}},
      {GFX_PATH_NV3X_FVP, {d("nv3x", "water_ocean.vp"), d("nv3x", "water_ocean.nvfp"),
                           d("nv3x_fvp", "water_reflective.nvfp")}},
      {GFX_PATH_NV3X, {d("nv3x", "water_ocean.vp"), d("nv3x", "water_ocean.nvfp"),
                       d("nv3x", "water_reflective.nvvp"), d("nv3x", "water_reflective.nvfp")}},
      {GFX_PATH_NV4X_FVP, {d("nv4x", "water_ocean.vp"), d("nv4x", "water_ocean.nvfp"),
                           d("nv4x_fvp", "water_reflective.nvfp")}},
      {GFX_PATH_NV4X, {d("nv4x", "water_ocean.vp"), d("nv4x", "water_ocean.nvfp"),
                       d("nv4x", "water_reflective.nvvp"), d("nv4x", "water_reflective.nvfp")}},
      {GFX_PATH_R2XX_FVP, {d("r2xx", "water_ocean.vp"), d("r2xx", "water_ocean.atifs"), cube,
                           d("r2xx_fvp", "water_reflective.atifs"), cube}},
      {GFX_PATH_R2XX, {d("r2xx", "water_ocean.vp"), d("r2xx", "water_ocean.atifs"), cube,
                       d("r2xx", "water_reflective.vp"), d("r2xx", "water_reflective.atifs"), cube}},
  };
  real_map = vxapi::mm_map;
  vxapi::mm_map = noting_map;
  for (const auto& [path, files] : cases) {
    mapped_files.clear();
    log_capture_t log;
    start(path);
    EXPECT_EQ(mapped_files, files) << path;
    // Neither loading nor, further down, unloading may log a line that mentions water on these
    // paths.
    for (const std::string& line : log.lines())
      EXPECT_EQ(line.find("water"), std::string::npos) << path << ": " << line;
    stop(path);
    for (const std::string& line : log.lines())
      EXPECT_EQ(line.find("water"), std::string::npos) << path << ": " << line;
    // After the stop a file may still be known to the memory manager, but nothing may hold a
    // reference to it.
    for (const std::string& name : files) {
      c_item_t* item = mm_get_resource(name.c_str());
      EXPECT_TRUE(!item || item->refs == 0) << name;
    }
  }
  // Put back for the tests that follow. The loop above uses only EXPECT checks, which do not
  // return early, so this line is reached even after a failed check.
  vxapi::mm_map = real_map;
}

TEST_F(water_test, path_two_says_shutdown_and_unsupported_once_each) {
  log_capture_t log;
  start(GFX_PATH_NULL);
  for (const std::string& line : log.lines()) EXPECT_EQ(line.find("water"), std::string::npos) << line;
  log.clear();
  // Three frames show that the message is given once and not once a frame.
  for (int frame = 0; frame < 3; ++frame) {
    EXPECT_EQ(draw("water", GFX_PATH_NULL), strings{});
    r_proto_t* p = make("water.ocean");
    gfx_begin_update(fb, GFX_PATH_NULL);
    // The ocean reports success on this path although it draws nothing; false is its answer when a
    // proto cannot be drawn.
    EXPECT_TRUE(inst_render_water_ocean(GFX_PATH_NULL, fb, p, 0));
    gfx_end_update(fb);
    gfx_free_proto(p);
  }
  // The reflective line comes first because its instance is drawn first in the loop. At shutdown
  // the order is the other way round, ocean before reflective.
  EXPECT_EQ(log.lines(), (strings{"[water_reflective] unsupported rendering path", "[water_ocean] unsupported rendering path"}));
  log.clear();
  stop(GFX_PATH_NULL);
  // Only the water lines are kept, because other instances may log their own shutdown on this
  // path.
  strings water;
  for (const std::string& line : log.lines())
    if (line.find("water") != std::string::npos) water.push_back(line);
  EXPECT_EQ(water, (strings{"[water_ocean] shutdown: unknown path", "[water_reflective] shutdown: unknown path"}));
}

TEST_F(water_test, the_ocean_block_brings_byte_colours_to_unit_range) {
  struct case_t {
    const char* name;
    vec4_t in, want;
  };
  // If red, green or blue is above 1, the whole vector is taken as bytes and all four channels are
  // divided by 255, alpha included: (0.5, 2, 0, 0.5) becomes (0.00196, 0.00784, 0, 0.00196). White
  // at exactly 1 stays as it is.
  const case_t cases[] = {
      {"0..1 kept", {0.2f, 0.4f, 0.6f, 1}, {0.2f, 0.4f, 0.6f, 1}},
      {"bytes scaled", {51, 102, 153, 255}, {0.2f, 0.4f, 0.6f, 1}},
      {"one channel above 1 scales all four", {0.5f, 2, 0, 0.5f}, {0.5f / 255, 2.0f / 255, 0, 0.5f / 255}},
      {"alpha alone does not count", {1, 1, 1, 200}, {1, 1, 1, 200}},
  };
  for (const case_t& c : cases) {
    const water_ocean_block_t b = water_ocean_block(c.in.v, c.in.v);
    EXPECT_EQ(b.grid, 2048.0f);
    EXPECT_EQ(b.near_distance, 10000.0f);
    EXPECT_EQ(b.far_distance, 35000.0f);
    for (int i = 0; i < 4; ++i) {
      EXPECT_NEAR(b.colour_a[i], c.want.v[i], 1e-6f) << c.name << " [" << i << "]";
      EXPECT_NEAR(b.colour_b[i], c.want.v[i], 1e-6f) << c.name << " [" << i << "]";
    }
  }
}

TEST_F(water_test, the_grid_constants_follow_the_camera_cell_truncated_toward_zero) {
  // Only the grid size and the two distances matter here, so one colour serves for both.
  const water_ocean_block_t b = water_ocean_block(colour_a, colour_a);
  struct case_t {
    float x, z;
    float sx, sz;
  } cases[] = {{5000, -3000, 2, -1}, {0, 0, 0, 0}, {-5000, 2047, -2, 0}, {4096, -4096, 2, -2}};
  for (const case_t& c : cases) {
    const float camera[3] = {c.x, 123.0f, c.z};
    float out[3][4];
    water_ocean_grid_constants(out, camera, b);
    const float g = 1.0f / 2048;
    // Read as a plane over (x, y, z, 1) this gives x / 2048 less the camera's whole cells: at x =
    // 5000 it is 2.441 - 2 = 0.441. For z = -3000 the quotient -1.46 is cut to -1, where rounding
    // down would give -2. A cell of 0 makes the last entry -0, which compares equal to 0.
    EXPECT_EQ(std::vector<float>(out[0], out[0] + 4), (std::vector<float>{g, 0, 0, -c.sx})) << c.x;
    EXPECT_EQ(std::vector<float>(out[1], out[1] + 4), (std::vector<float>{0, 0, g, -c.sz})) << c.z;
    // The third row packs the near and far distances, the grid scale and the z cell again into one
    // constant.
    EXPECT_EQ(std::vector<float>(out[2], out[2] + 4), (std::vector<float>{10000, 35000, g, -c.sz})) << c.z;
  }
}

// arb2_fvp draws the sea with arb2's programs, position only, constants 0 to 15.
TEST_F(water_test, the_ocean_golden_on_arb2_fvp) {
  // This camera lies in cell (2, -1), so constants 11, 12 and 13 below end in -2, 1 and 1.
  // Constant 8 is the camera position itself.
  place_camera(5000.0f, 75.0f, -3000.0f);
  const strings golden = {"vertex_shader /shaders/arb2/water_ocean.vp",
                          "texture_shader /shaders/arb2/water_ocean.fp",
                          "vertex_stream 4 0:01000306",
                          "index_stream 6",
                          "begin_statechange",
                          "texture_object 0 /t/normal.tobj",
                          "texture_object 3 /t/reflection.tobj",
                          "cull_mode 1",
                          "depth_func 2",
                          "vertex_const_block 0 4",
                          "vertex_const_block 4 4",
                          "vertex_const 8 5000 75 -3000 1",
                          "vertex_const 9 0.5 0.5 0.5 1",
                          "vertex_const 10 1 1 1 1",
                          "vertex_const 11 0.000488281 0 0 -2",
                          "vertex_const 12 0 0 0.000488281 1",
                          "vertex_const 13 10000 35000 0.000488281 1",
                          "vertex_const 14 0.2 0.4 0.6 1",
                          "vertex_const 15 0.2 0.4 0.6 1",
                          lit_fixture::fog_constant,
                          "end_statechange",
                          "draw 0 2"};
  // The comparison returns an empty text when both traces agree, so a failure prints the
  // difference.
  EXPECT_EQ(gfx_rec_golden_diff(golden, draw("water.ocean", GFX_PATH_ARB2_FVP)), "");
  // r2xx adds the cube on unit 1; nv2x has no fog constant.
  const strings r2xx = draw("water.ocean", GFX_PATH_R2XX);
  EXPECT_EQ(gfx_rec_trace_calls(r2xx, {"texture_object"}),
            (strings{"texture_object 0 /t/normal.tobj", "texture_object 3 /t/reflection.tobj",
                     std::string("texture_object 1 ") + cube}));
  EXPECT_EQ(gfx_rec_trace_calls(draw("water.ocean", GFX_PATH_NV2X_FVP), {"texture_const"}), strings{});
}

// gl1x, arb and nv1x have no ocean programs: the lit record draws the sea with waving coordinates.
TEST_F(water_test, the_fixed_paths_draw_the_ocean_as_lit_with_waved_coordinates) {
  const float time = 1.5f;
  for (gfx_path_t path : {GFX_PATH_GL1X, GFX_PATH_ARB, GFX_PATH_NV1X}) {
    const strings got = draw("water.ocean", path, time);
    r_proto_t* p = make("water.ocean");
    // Draws the same kind of proto through the lit renderer by hand, with the steps it needs in
    // order: hold the material, lock the proto, build both streams, dispatch inside an update,
    // then release in reverse.
    const strings lit = [&] {
      strings out;
      auto* m = static_cast<const material_t*>(citem_acquire(p->material));
      shd_lock_proto(p);
      vertex_stream_t vs;
      index_stream_t is;
      EXPECT_TRUE(shd_build_vertex_stream(&vs, p, 0x105, 0x8));
      EXPECT_TRUE(shd_build_index_stream(&is, p));
      gfx_begin_update(fb, path);
      // The mark comes after the update has begun and the trace is read before it ends, so only
      // the calls of the dispatch itself are compared.
      gfx_rec_mark("lit");
      lit_dispatch(path, fb, p, m, &vs, &is, nullptr, m->options);
      out = gfx_rec_trace_without(gfx_rec_trace_since("lit"), {"context"});
      gfx_end_update(fb);
      shd_unlock_proto(p);
      citem_release(p->material);
      return out;
    }();
    // The trace shows the layout of the vertex stream and not its numbers, so waved and plain
    // coordinates look the same here. The values are checked separately below.
    EXPECT_EQ(gfx_rec_golden_diff(lit, got), "") << path;
    gfx_free_proto(p);
    // The device was handed the waved coordinates of set 0.
    r_proto_t* q = make("water.ocean");
    gfx_set_time(fb, time);
    render(q, path);
    // Read before the proto is freed, because the recorded stream holds a pointer to the
    // coordinates and not a copy of them.
    const vertex_fibre_t& f = gfx_rec_state(fb)->vertex_stream.fibres[GFX_FIBRE_TEXCOORD0];
    ASSERT_NE(f.data, nullptr);
    const auto* uv = static_cast<const float*>(f.data);
    for (int k = 0; k < 4; ++k) {
      const float u = render_fixture::quad_uv[2 * k], v = render_fixture::quad_uv[2 * k + 1];
      // At u = 0 and 1.5 seconds the wave has turned 0.081 * 1.5 = 0.1215 of a circle, which moves
      // u by 0.0035 * 0.691 = 0.0024, far above the tolerance. The v direction turns at its own
      // rate of 0.063.
      EXPECT_NEAR(uv[2 * k], u + 0.0035f * std::sin(6.2831855f * (u + 0.081f * time)), 1e-6f) << path;
      EXPECT_NEAR(uv[2 * k + 1], v + 0.0035f * std::sin(6.2831855f * (v + 0.063f * time)), 1e-6f) << path;
    }
    gfx_free_proto(q);
  }
}

TEST_F(water_test, the_reflective_golden_on_gl1x_and_nv2x_fvp) {
  // On gl1x the water is the material's own image, lit and blended; neither the normal map nor the
  // reflection texture is bound.
  const strings fixed = {"vertex_shader fixed",
                         "texture_shader /shaders/gl1x/water_reflective.fgl",
                         shiny_fixture::lit_stream,
                         "index_stream 6",
                         "begin_statechange",
                         shiny_fixture::full_material,
                         "texture_object 0 /t/image.tobj",
                         "cull_mode 1",
                         "blend_func 4 6",
                         "matrix_identity 1",
                         "end_statechange",
                         "draw 0 2"};
  EXPECT_EQ(gfx_rec_golden_diff(fixed, draw("water", GFX_PATH_GL1X)), "");
  // The reflection planes: the turned camera's rotation mirrored through the origin.
  const strings nv2x_fvp = {"vertex_shader fixed",
                            "texture_shader /shaders/nv2x_fvp/water_reflective.nvrc",
                            "begin_statechange",
                            "texture_object 0 /t/normal.tobj",
                            "texture_object 3 /t/reflection.tobj",
                            "cull_mode 1",
                            "depth_func 2",
                            "matrix_identity 1",
                            "texture_const 0 0.2 0.4 0.6 1",
                            "texgen 0 0 0",
                            "texgen 0 1 0",
                            "texgen_plane 0 0 1 0.0078125 0 0 0",
                            "texgen_plane 0 1 1 0 0 0.0078125 0",
                            "query 19",
                            "texgen 1 3 1",
                            "texgen_plane 1 3 0 0 0 -1 0",
                            "texgen 2 3 1",
                            "texgen_plane 2 3 0 0 -1 0 0",
                            "texgen 3 3 1",
                            "texgen_plane 3 3 0 1 0 0 0",
                            "vertex_stream 4 0:01000306 9:20000306 10:20000306 11:20000306",
                            "index_stream 6",
                            "end_statechange",
                            "draw 0 2"};
  log_capture_t log;
  // Unit 0 takes its coordinates from the ground as x / 128 and z / 128, since 0.0078125 = 1/128.
  // Units 1 to 3 each get one row of the mirrored rotation in their fourth coordinate, q.
  EXPECT_EQ(gfx_rec_golden_diff(nv2x_fvp, draw("water", GFX_PATH_NV2X_FVP)), "");
  EXPECT_EQ(log.lines(), strings{}) << "the device takes the q coordinate";
  // Slots 9 to 11 carry the unit axes.
  const vertex_stream_t& vs = gfx_rec_state(fb)->vertex_stream;
  for (int slot = 9; slot <= 11; ++slot) {
    ASSERT_NE(vs.fibres[slot].data, nullptr) << slot;
    const auto* axis = static_cast<const float*>(vs.fibres[slot].data);
    // Slot 9 starts with (1, 0, 0), slot 10 with (0, 1, 0) and slot 11 with (0, 0, 1); only the
    // first vertex of each is looked at.
    for (int i = 0; i < 3; ++i) EXPECT_EQ(axis[i], i == slot - 9 ? 1.0f : 0.0f) << slot << " [" << i << "]";
  }
}

TEST_F(water_test, the_reflective_program_pass_per_path) {
  // In this table texgen is set exactly where the vertex stage is fixed. The nv2x_fvp path is not
  // listed because its stream carries three more slots, which the trace above compares in full.
  struct case_t {
    gfx_path_t path;
    const char* vertex;  // the vertex_shader line's program
    bool cube;
    bool fog;
    bool texgen;
  } cases[] = {
      {GFX_PATH_ARB2_FVP, "fixed", false, true, true},
      {GFX_PATH_ARB2, "/shaders/arb2/water_reflective.vp", false, true, false},
      {GFX_PATH_NV2X, "/shaders/nv2x/water_reflective.vp", false, false, false},
      {GFX_PATH_NV3X_FVP, "fixed", false, true, true},
      {GFX_PATH_NV3X, "/shaders/nv3x/water_reflective.nvvp", false, false, false},
      {GFX_PATH_NV4X_FVP, "fixed", false, true, true},
      {GFX_PATH_NV4X, "/shaders/nv4x/water_reflective.nvvp", false, false, false},
      {GFX_PATH_R2XX_FVP, "fixed", true, false, true},
      {GFX_PATH_R2XX, "/shaders/r2xx/water_reflective.vp", true, false, false},
  };
  for (const case_t& c : cases) {
    const strings got = draw("water", c.path);
    // An ASSERT, because the next line reads the first element.
    ASSERT_FALSE(got.empty()) << c.path;
    EXPECT_EQ(got[0], std::string("vertex_shader ") + c.vertex) << c.path;
    EXPECT_EQ(gfx_rec_trace_calls(got, {"vertex_stream"}), strings{"vertex_stream 4 0:01000306"}) << c.path;
    const strings units = gfx_rec_trace_calls(got, {"texture_object"});
    // The normal map and the reflection make two units, and the cube, bound last, is the third on
    // r2xx.
    EXPECT_EQ(units.size(), c.cube ? 3u : 2u) << c.path;
    if (c.cube) {
      EXPECT_EQ(units.back(), std::string("texture_object 1 ") + cube) << c.path;
    }
    const strings fog = {"texture_const 0 0.2 0.4 0.6 1", "texture_const 1 0.5 0.6 0.7 0.25"};
    // Constant 0, the sea's colour, is set on all of these paths. Constant 1, the fog, follows
    // only where the table says so.
    EXPECT_EQ(gfx_rec_trace_calls(got, {"texture_const"}), c.fog ? fog : strings{fog[0]}) << c.path;
    // Without a vertex program unit 0 lies on the ground and unit 3 reflects: s, t and r.
    EXPECT_EQ(gfx_rec_trace_calls(got, {"texgen"}).size(), c.texgen ? 5u : 0u) << c.path;
    // Texture coordinates come either from the texgens or from the vertex program, and it is the
    // program that takes the one vertex constant.
    EXPECT_EQ(gfx_rec_trace_calls(got, {"vertex_const"}).size(), c.texgen ? 0u : 1u) << c.path;
  }
}

TEST_F(water_test, protos_without_material_or_streams_draw_nothing_and_stay_unlocked) {
  start(GFX_PATH_ARB2);
  r_proto_t* bare = proto(nullptr);
  // The driver behind this proto gives no texture coordinates. The ocean programs would not miss
  // them, as they read positions alone, but the lit drawing used on the arb path needs them.
  r_proto_t* no_position = make("water.ocean", &render_fixture::vpd_position);
  gfx_begin_update(fb, GFX_PATH_ARB2);
  EXPECT_FALSE(inst_render_water_ocean(GFX_PATH_ARB2, fb, bare, 0));
  EXPECT_EQ(bare->locks, 0);
  gfx_rec_mark("none");
  // No return value is checked for this instance, so the trace since the mark is searched for
  // draws instead.
  shd_water_reflective.render(GFX_PATH_ARB2, fb, bare, 0);
  EXPECT_EQ(gfx_rec_trace_calls(gfx_rec_trace_since("none"), {"draw"}), strings{});
  EXPECT_EQ(bare->locks, 0);
  gfx_end_update(fb);
  // A stream the arb path cannot build (no texture coordinates) leaves the proto unlocked.
  gfx_begin_update(fb, GFX_PATH_ARB);
  EXPECT_FALSE(inst_render_water_ocean(GFX_PATH_ARB, fb, no_position, 0));
  // The stream is built from a locked proto, so the failing way out has to unlock it just as the
  // normal one does.
  EXPECT_EQ(no_position->locks, 0);
  gfx_end_update(fb);
  gfx_free_proto(bare);
  gfx_free_proto(no_position);
}

}  // namespace
