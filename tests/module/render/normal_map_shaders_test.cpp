/*
 * Compares the device calls recorded for lit_normal_map and lit_offset_map, path by path, with a
 * golden pass built by own_pass or with what lit draws on the same path. SetUp registers the
 * test.lit instance and places the camera before a test body runs. Further tests swap function
 * pointers, a record's render and vxapi::mm_map, to watch nested locks and mapped names, and put
 * them back afterwards.
 */
#include "transition_fixture.h"

namespace {

using namespace lit_fixture;

// The own pass of lit_normal_map (offset: lit_offset_map) on a vertex-program path.
strings own_pass(gfx_path_t path, const char* base, bool offset) {
  const std::string d = std::string("/shaders/") + shd_path_info(path)->dir + "/" + base;
  strings units = {"/t/image.tobj", "/t/normal0.tobj"};
  // NV2X and R2XX list a third texture, the cube, after the image and the normal map; the other
  // paths pass two.
  if (path == GFX_PATH_NV2X || path == GFX_PATH_R2XX) units.push_back(transition_fixture::cube);
  return transition_fixture::mapped_pass(path, d + ".vp", d + shd_path_info(path)->pixel_kind, units, offset) + done;
}

class normal_map_test : public transition_render_test {
 protected:
  void SetUp() override {
    transition_render_test::SetUp();
    place_camera(100.0f, 50.0f, 200.0f);
    ASSERT_TRUE(gfx_shader_inst_register("test.lit", "lit", "solid", nullptr, nullptr));
  }
};

// On NV2X and R2XX lit_offset_map is expected to draw the pass of lit_normal_map, so those rows
// name that base with offset false.
TEST_F(normal_map_test, own_passes_and_fallbacks_per_path) {
  struct case_t {
    const char* record;
    gfx_path_t path;
    strings golden;  // empty: as "lit" draws there
  } cases[] = {
      {"lit_normal_map", GFX_PATH_GL1X, {}},
      {"lit_offset_map", GFX_PATH_ARB, {}},
      {"lit_normal_map", GFX_PATH_NV2X_FVP, {}},
      {"lit_offset_map", GFX_PATH_R2XX_FVP, {}},
      {"lit_normal_map", GFX_PATH_ARB2, own_pass(GFX_PATH_ARB2, "lit_normal_map", false)},
      {"lit_offset_map", GFX_PATH_ARB2, own_pass(GFX_PATH_ARB2, "lit_offset_map", true)},
      {"lit_normal_map", GFX_PATH_NV2X, own_pass(GFX_PATH_NV2X, "lit_normal_map", false)},
      {"lit_offset_map", GFX_PATH_NV2X, own_pass(GFX_PATH_NV2X, "lit_normal_map", false)},
      {"lit_offset_map", GFX_PATH_NV3X, own_pass(GFX_PATH_NV3X, "lit_offset_map", true)},
      {"lit_normal_map", GFX_PATH_NV4X, own_pass(GFX_PATH_NV4X, "lit_normal_map", false)},
      {"lit_normal_map", GFX_PATH_R2XX, own_pass(GFX_PATH_R2XX, "lit_normal_map", false)},
      {"lit_offset_map", GFX_PATH_R2XX, own_pass(GFX_PATH_R2XX, "lit_normal_map", false)},
  };
  for (const case_t& c : cases) {
    // Paths repeat from row to row; a second start would list the path twice and TearDown would
    // shut its records down twice.
    if (std::find(started.begin(), started.end(), c.path) == started.end()) start(c.path);
    const strings want = c.golden.empty() ? own_render("lit", c.path) : c.golden;
    EXPECT_EQ(gfx_rec_golden_diff(want, own_render(c.record, c.path)), "") << c.record << " on " << c.path;
  }
}

// The fallbacks hand on the options: two_sided and texgen0 reach lit.
TEST_F(normal_map_test, the_lit_fallback_honours_the_options) {
  start(GFX_PATH_GL1X);
  r_proto_t* p = proto(material("/m/nm.mat", gfx_shader_inst_get("test.lit"), 0), &transition_fixture::vpd_sets);
  gfx_begin_update(fb, GFX_PATH_GL1X);
  gfx_rec_mark("lit");
  shd_lit.render(GFX_PATH_GL1X, fb, p, 0x101);
  const strings lit = gfx_rec_trace_since("lit");
  gfx_rec_mark("nm");
  shd_lit_normal_map.render(GFX_PATH_GL1X, fb, p, 0x101);
  const strings normal = gfx_rec_trace_since("nm");
  gfx_end_update(fb);
  EXPECT_EQ(gfx_rec_golden_diff(lit, normal), "");
  // Equal traces alone would also pass if both records dropped the options; the missing cull_mode
  // and the two texgen calls show that 0x101 took effect.
  EXPECT_EQ(gfx_rec_trace_calls(normal, {"cull_mode"}), strings{});
  EXPECT_EQ(gfx_rec_trace_calls(normal, {"texgen"}).size(), 2u);
  EXPECT_EQ(p->locks, 0);
  gfx_free_proto(p);
}

int locks_seen = 0;
void (*watched_render)(gfx_path_t, r_context_t*, r_proto_t*, uint32_t) = nullptr;
// A record's render is a plain function pointer, so the watcher can't capture and keeps its state
// in the two globals. It reads locks before forwarding, when the fallback has not yet taken its
// own.
void watching_render(gfx_path_t path, r_context_t* context, r_proto_t* proto, uint32_t options) {
  locks_seen = proto->locks;
  watched_render(path, context, proto, options);
}

// On nv2x the offset records hold their lock while the normal-mapped ones take their own.
TEST_F(normal_map_test, the_nv2x_fallbacks_nest_the_locks) {
  start(GFX_PATH_NV2X);
  struct case_t {
    const char* record;
    r_shader_t* fallback;
    size_t draws;
  } cases[] = {{"lit_offset_map", &shd_lit_normal_map, 1},
               {"lit_transition_offset_map", &shd_lit_transition_normal_map, 2}};
  for (const case_t& c : cases) {
    // Back to zero for every case, so a fallback that is not called fails the check for 1.
    locks_seen = 0;
    watched_render = c.fallback->render;
    c.fallback->render = watching_render;
    const strings got = own_render(c.record, GFX_PATH_NV2X);
    c.fallback->render = watched_render;
    EXPECT_EQ(locks_seen, 1) << c.record;
    EXPECT_EQ(gfx_rec_trace_calls(got, {"draw"}).size(), c.draws) << c.record;
  }
}

TEST_F(normal_map_test, arb_loads_nothing_and_path_eleven_says_so_at_each_start) {
  // The hook must be a plain function and a local class can't have static data members, so the
  // list and the saved pointer live in function statics.
  struct noted_t {
    static c_item_t* map(const char* name, uint32_t flags) {
      if (std::string(name).find("_map") != std::string::npos) names().push_back(name);
      return real()(name, flags);
    }
    static strings& names() {
      static strings n;
      return n;
    }
    static c_item_t* (*&real())(const char*, uint32_t) {
      static c_item_t* (*r)(const char*, uint32_t) = nullptr;
      return r;
    }
  };
  // Save first: with the hook already installed, real() would be the hook itself and map would
  // call itself without end.
  noted_t::real() = vxapi::mm_map;
  vxapi::mm_map = noted_t::map;
  {
    log_capture_t log;
    start(GFX_PATH_ARB);
    EXPECT_EQ(noted_t::names(), strings{});
    EXPECT_EQ(log.lines(), strings{});
  }
  vxapi::mm_map = noted_t::real();
  log_capture_t log;
  start(GFX_PATH_NV4X_FVP);
  EXPECT_EQ(log.lines(), strings(4, "[lit] init: unknown path"));
  log.clear();
  // Six renders, three frames of two records, leave two lines in the log.
  for (int frame = 0; frame < 3; ++frame)
    for (const char* record : {"lit_normal_map", "lit_offset_map"})
      EXPECT_EQ(own_render(record, GFX_PATH_NV4X_FVP), strings{}) << record;
  EXPECT_EQ(log.lines(), strings(2, "[lit] unsupported rendering path"));
}

}  // namespace
