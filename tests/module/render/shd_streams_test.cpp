/*
 * Checks how a mesh's fibres become the vertex streams a program reads, and what each path is
 * given as constants or matrices. The fixture builds one stream from a proto of four vertices, and
 * the map tests pass it through shd_check_vertex_stream and compare the result slot by slot. The
 * binder and transform tests look at the device instead: they set a mark in the recorder, call the
 * library and compare what was recorded since that mark. The remaining tests put known and unknown
 * path numbers to the path predicates.
 */
#include <cstring>

#include "render_fixture.h"
#include "render/shdlib_local.h"
#include "vx/math.h"

namespace {

using strings = std::vector<std::string>;

class streams_test : public render_test {
 protected:
  void SetUp() override {
    render_test::SetUp();
    p = proto(nullptr);
    // Bit n of a mask asks for fibre n: 0x101 requires position (0) and the first texture
    // coordinate (8), and 0x8 takes colour (3) where the mesh has it. The map tests count on all
    // three being in the built stream.
    ASSERT_TRUE(shd_build_vertex_stream(&built, p, 0x101, 0x8));
  }
  void TearDown() override {
    gfx_free_proto(p);
    render_test::TearDown();
  }
  r_proto_t* p = nullptr;
  vertex_stream_t built{};
};

bool same_fibre(const vertex_fibre_t& a, const vertex_fibre_t& b) { return !std::memcmp(&a, &b, sizeof a); }

TEST_F(streams_test, a_fibre_map_rearranges_the_built_stream) {
  // Each pair is a target slot and a source. Sources 0, 3 and 8 are fibres of the mesh, while 17
  // and 19 stand for constant vectors that need no mesh data; the pair whose source is
  // SHD_FIBRE_END closes the map.
  const fibre_map_t map[] = {{0, 0}, {1, 8}, {2, 17}, {3, 19}, {5, 3}, {0, SHD_FIBRE_END}};
  vertex_stream_t out;
  // The fill makes sure that a slot the map leaves out is empty because the call cleared it, not
  // because it started as zero.
  std::memset(&out, 0xAB, sizeof out);
  ASSERT_TRUE(shd_check_vertex_stream(&out, &built, map));
  EXPECT_EQ(out.vertex_count, 4u);
  EXPECT_EQ(out.optional_mask, 0u) << "only the first word is copied";
  EXPECT_TRUE(same_fibre(out.fibres[0], built.fibres[GFX_FIBRE_POSITION]));
  EXPECT_TRUE(same_fibre(out.fibres[1], built.fibres[GFX_FIBRE_TEXCOORD0]));
  EXPECT_TRUE(same_fibre(out.fibres[5], built.fibres[GFX_FIBRE_COLOR]));
  const float* x = static_cast<const float*>(out.fibres[2].data);
  const float* z = static_cast<const float*>(out.fibres[3].data);
  EXPECT_EQ(out.fibres[2].format, GFX_FMT_CONST_FLOAT3);
  EXPECT_EQ(out.fibres[2].stride, 0u);
  EXPECT_EQ(std::vector<float>(x, x + 3), (std::vector<float>{1, 0, 0}));
  EXPECT_EQ(std::vector<float>(z, z + 3), (std::vector<float>{0, 0, 1}));
  const vertex_fibre_t empty{};
  // Slot 8 is among the empty ones although the mesh has a fibre 8: the map sent it to slot 1, and
  // nothing keeps its old place.
  for (int slot : {4, 6, 7, 8, 15}) EXPECT_TRUE(same_fibre(out.fibres[slot], empty)) << slot;
}

TEST_F(streams_test, an_empty_map_gives_an_empty_stream_of_the_same_count) {
  // The source alone marks the end, so the target 3 beside it fills no slot.
  const fibre_map_t map[] = {{3, SHD_FIBRE_END}};
  vertex_stream_t out;
  ASSERT_TRUE(shd_check_vertex_stream(&out, &built, map));
  vertex_stream_t want{};
  want.vertex_count = 4;
  EXPECT_EQ(std::memcmp(&out, &want, sizeof want), 0);
}

TEST_F(streams_test, sources_that_are_no_fibre_and_targets_past_the_slots_are_refused) {
  struct case_t {
    uint32_t target, source;
  } cases[] = {{0, 1}, {0, 5}, {0, 6}, {0, 7}, {0, 16}, {0, 20}, {16, 0}};
  for (const case_t& c : cases) {
    const fibre_map_t map[] = {{0, 0}, {c.target, c.source}, {0, SHD_FIBRE_END}};
    vertex_stream_t out;
    log_capture_t log;
    EXPECT_FALSE(shd_check_vertex_stream(&out, &built, map)) << c.target << "<-" << c.source;
    EXPECT_EQ(log.lines(), strings{"shd_build_vertex_stream: wrong fibre mapping"});
  }
}

TEST_F(streams_test, binders_bind_both_streams_or_nothing) {
  struct case_t {
    const char* name;
    bool mapped;
    // Only the plain binder reads this; the mapped one learns what it needs from the sources in
    // its map, so naming source 2 is enough to fail on a mesh without normals.
    uint32_t mask;
    std::vector<fibre_map_t> map;
    bool ok;
    strings golden;
  } cases[] = {
      {"plain", false, 0x101, {}, true, {"vertex_stream 4 0:01000306 3:11000401 8:01000206", "index_stream 6"}},
      {"position, colour optional", false, 0x1, {}, true, {"vertex_stream 4 0:01000306 3:11000401", "index_stream 6"}},
      {"missing normal", false, 0x105, {}, false, {}},
      {"mapped",
       true,
       0,
       {{0, 0}, {1, 8}, {2, 18}, {0, SHD_FIBRE_END}},
       true,
       {"vertex_stream 4 0:01000306 1:01000206 2:20000306", "index_stream 6"}},
      {"mapped, missing normal", true, 0, {{0, 0}, {1, 2}, {0, SHD_FIBRE_END}}, false, {}},
      {"mapped, wrong source", true, 0, {{0, 0}, {1, 6}, {0, SHD_FIBRE_END}}, false, {}},
  };
  for (const case_t& c : cases) {
    gfx_rec_mark(c.name);
    // Colour is optional (0x8) for both binders, but the mapped trace shows no slot 3, since its
    // map sends colour nowhere.
    const bool ok = c.mapped ? shd_bind_mapped_streams(fb, p, c.map.data(), 0x8) : shd_bind_streams(fb, p, c.mask, 0x8);
    EXPECT_EQ(ok, c.ok) << c.name;
    EXPECT_EQ(gfx_rec_golden_diff(c.golden, gfx_rec_trace_without(gfx_rec_trace_since(c.name), {"context"})), "")
        << c.name;
  }
}

// p' = m p for a point with w = 1.
std::vector<float> apply(const float* m, const float p[3]) {
  std::vector<float> out(4);
  // The matrices are stored by rows, so the shift sits in elements 3, 7 and 11.
  for (int r = 0; r < 4; ++r) out[r] = m[r * 4] * p[0] + m[r * 4 + 1] * p[1] + m[r * 4 + 2] * p[2] + m[r * 4 + 3];
  return out;
}

// The transforms as constants on the vertex-program paths, as the fixed stage's model matrix elsewhere.
TEST_F(streams_test, transforms_per_path_class) {
  float camera[16], model[16];
  const float eye_shift[3] = {0, 0, -10}, model_shift[3] = {1, 2, 3};
  // A quarter turn about y before the shift: the camera and the model do not commute.
  matrix_set_translate(camera, eye_shift);
  // The rows become (0 0 1 0), (0 1 0 0) and (-1 0 0 -10). The model's origin (1, 2, 3) then lands
  // on (3, 2, -1 - 10) = (3, 2, -11). Multiplied the other way round it would be (1, 2, -7), so a
  // swapped order shows.
  camera[0] = 0, camera[2] = 1, camera[8] = -1, camera[10] = 0;
  matrix_set_translate(model, model_shift);
  gfx_camera_load(camera, nullptr);
  float view[16];
  gfx_view_matrix(view);
  const float origin[3] = {0, 0, 0};
  const float in_eye[3] = {3, 2, -11};  // the model's origin seen by the camera

  for (int path : {5, 8, 10, 12, 14, 16, 18, 20, 21, 22}) {
    EXPECT_FALSE(shd_is_fixed_vertex_path(static_cast<gfx_path_t>(path))) << path;
    // A null matrix stands for the identity: the origin is then seen at the camera's own shift.
    for (const float* m : {static_cast<const float*>(model), static_cast<const float*>(nullptr)}) {
      p->matrix = m;
      gfx_rec_mark("vp");
      shd_load_transform(static_cast<gfx_path_t>(path), fb, p, 0);
      shd_load_modelview(static_cast<gfx_path_t>(path), fb, p, 4);
      strings calls = gfx_rec_trace_without(gfx_rec_trace_since("vp"), {"context"});
      ASSERT_EQ(calls.size(), 2u) << path;
      EXPECT_EQ(calls[0].rfind("vertex_const_block 0 4 ", 0), 0u) << calls[0];
      EXPECT_EQ(calls[1].rfind("vertex_const_block 4 4 ", 0), 0u) << calls[1];
      // Each block covers four registers, read here as one matrix of 16 floats starting at its
      // first register.
      const auto& c = gfx_rec_state(fb)->vertex_consts;
      const float* mvp = c[0];
      const float* mv = c[4];
      const float* seen = m ? in_eye : eye_shift;
      EXPECT_EQ(apply(mv, origin), (std::vector<float>{seen[0], seen[1], seen[2], 1})) << path;
      // The view matrix is applied to a point already in eye space, so the full transform must
      // equal it after the modelview.
      const std::vector<float> got = apply(mvp, origin), want = apply(view, seen);
      for (int i = 0; i < 4; ++i) EXPECT_NEAR(got[i], want[i], 1e-5f) << path << " " << i;
    }
  }
  for (int path : {0, 1, 2, 3, 4, 6, 7, 9, 11, 13, 15, 17, 19}) {
    EXPECT_TRUE(shd_is_fixed_vertex_path(static_cast<gfx_path_t>(path))) << path;
    p->matrix = model;
    gfx_rec_mark("fixed");
    shd_load_transform(static_cast<gfx_path_t>(path), fb, p, 0);
    shd_load_modelview(static_cast<gfx_path_t>(path), fb, p, 4);
    p->matrix = nullptr;
    shd_load_transform(static_cast<gfx_path_t>(path), fb, p, 0);
    // Three calls leave two lines: shd_load_modelview records nothing on a fixed path, and a null
    // matrix loads the identity so that the previous model's matrix does not stay in force.
    EXPECT_EQ(gfx_rec_trace_without(gfx_rec_trace_since("fixed"), {"context"}),
              (strings{"matrix_load 1 1 0 0 1 0 1 0 2 0 0 1 3 0 0 0 1", "matrix_identity 1"}))
        << path;
  }
}

TEST_F(streams_test, fog_constant_paths) {
  for (int path = 0; path <= 22; ++path) {
    const bool want = path == 2 || path == 4 || path == 5 || path == 9 || path == 11 || path == 15 || path == 17;
    EXPECT_EQ(shd_uses_fog_constant(static_cast<gfx_path_t>(path)), want) << path;
  }
}

}  // namespace

// The path words are read a bit at a time: values outside them must not wrap
// onto a path that draws (an unknown path keeps the fixed stage, no fog
// constant and no standard programs).
TEST_F(streams_test, path_predicates_outside_the_known_paths) {
  // Cut to five bits, 33 would pass for path 1, and -32, 32, 64 and 1 << 20 for path 0.
  for (int path : {-1, -32, 23, 31, 32, 33, 64, 1 << 20}) {
    const auto p = static_cast<gfx_path_t>(path);
    EXPECT_TRUE(shd_is_fixed_vertex_path(p)) << path;
    EXPECT_FALSE(shd_uses_fog_constant(p)) << path;
    EXPECT_FALSE(shd_is_standard_path(p)) << path;
  }
  // The predicate and the path table must agree on which paths have standard programs.
  for (int path = 0; path <= GFX_PATH_LAST; ++path)
    EXPECT_EQ(shd_is_standard_path(static_cast<gfx_path_t>(path)), shd_path_info(static_cast<gfx_path_t>(path)) != nullptr)
        << path;
}
