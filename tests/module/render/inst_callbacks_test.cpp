/*
 * Checks the render callbacks of the shader instances through the recording device. Some tests
 * render a proto and read the vertex stream the device was last given, to see the colours or
 * coordinates a callback put in. Another draws the same proto by its dispatcher directly and
 * compares the two traces. The rest cover refused protos, locks and allocations. Several callbacks
 * read global scene flags and the game clock, so the flags must be back at 0 before a test that
 * does not set them.
 */
#include "render/inst_callbacks.h"

#include <cmath>
#include <cstring>

#include "base/item_lock.h"
#include "base/light_values.h"
#include "doubles/game_clock_double.h"
#include "support/counting_new.h"
#include "transition_fixture.h"
#include "vx/mem.h"

namespace {

using strings = std::vector<std::string>;
using draw_fn = void (*)(gfx_path_t, r_context_t*, r_proto_t*, const material_t*, const vertex_stream_t*,
                         const index_stream_t*, const void*, uint32_t);

// A bare array can be neither copied by value nor held in a vector, so the struct wraps it.
struct vec4 {
  float v[4];
};

class inst_callbacks_test : public lit_render_test {
 protected:
  void TearDown() override {
    game_night_flag = 0;
    skybox_pass_flag = 0;
    env_skybox_model_colour = 0;
    lit_render_test::TearDown();
  }

  // A proto of a material of instance with parameter vectors and options.
  r_proto_t* make(const char* instance, std::vector<vec4> params, uint32_t options = 0,
                  const r_packet_driver_t* vpd = &transition_fixture::vpd_sets) {
    // The parameters are captured by value because the hook stays set after this function returns.
    // It has to be in place before material() is called below.
    material_setup = [params](material_t& m) {
      colour(m);
      for (size_t n = 0; n < params.size(); ++n) std::memcpy(m.params[n], params[n].v, sizeof params[n].v);
    };
    // The count of materials made so far keeps the names apart, so two cases of one instance do
    // not share a material.
    const std::string name = std::string("/m/") + instance + std::to_string(materials.size()) + ".mat";
    return proto(material(name.c_str(), gfx_shader_inst_get(instance), options), vpd);
  }

  // Renders through the instance at time; the stream the device was last handed.
  vertex_stream_t render_at(r_proto_t* p, gfx_path_t path, float time, strings* trace = nullptr) {
    // A path is started on its first use and skipped afterwards, so a test may render in a loop.
    if (std::find(started.begin(), started.end(), path) == started.end()) start(path);
    gfx_set_time(fb, time);
    strings lines = render(p, path);
    if (trace) *trace = lines;
    // Whatever lock the callback took on the proto must be given back by now.
    EXPECT_EQ(p->locks, 0);
    // The stream is a copy, but its fibres still point at the data the callback supplied; read
    // them before the proto is freed or another one is rendered.
    return gfx_rec_state(fb)->vertex_stream;
  }

  // The trace of dispatching the proto directly with streams of the given
  // masks, changed by edit, with extra and options.
  strings direct(r_proto_t* p, gfx_path_t path, draw_fn draw, uint32_t required, uint32_t optional, const void* extra,
                 uint32_t options, const std::function<void(vertex_stream_t&)>& edit = {}) {
    auto* m = static_cast<const material_t*>(citem_acquire(p->material));
    // The streams are built from the proto's data, so the lock is held from before the build until
    // after the draw, and undone in reverse order below.
    shd_lock_proto(p);
    vertex_stream_t vs;
    index_stream_t is;
    EXPECT_TRUE(shd_build_vertex_stream(&vs, p, required, optional));
    EXPECT_TRUE(shd_build_index_stream(&is, p));
    // Stands in for what the callback writes into the stream, such as a constant colour, before it
    // calls its dispatcher.
    if (edit) edit(vs);
    gfx_begin_update(fb, path);
    gfx_rec_mark("direct");
    draw(path, fb, p, m, &vs, &is, extra, options);
    strings lines = gfx_rec_trace_since("direct");
    gfx_end_update(fb);
    shd_unlock_proto(p);
    citem_release(p->material);
    // Lines of these kinds are left out, so that the comparison rests on what the dispatcher
    // sends.
    return gfx_rec_trace_without(lines, {"context", "render_queue", "proto"});
  }
};

void expect_floats(const vertex_fibre_t& f, uint32_t format, const std::vector<float>& want, const char* name) {
  EXPECT_EQ(f.format, format) << name;
  // A failed assertion leaves this helper but not the test that called it; its purpose is to keep
  // the loop below off a null pointer.
  ASSERT_NE(f.data, nullptr) << name;
  const auto* got = static_cast<const float*>(f.data);
  for (size_t i = 0; i < want.size(); ++i) EXPECT_NEAR(got[i], want[i], 1e-5f) << name << " [" << i << "]";
}

// The factor follows t = x + y sin(2π z time + w), clamped to 0..1, with x to w from pv0. For the
// quarter cycle, z x time = 0.25, the sine is 1 and t = 0.25 + 0.5 = 0.75, giving the colour
// (0.75, 0.375, 0.1875, 0.25). The phase w is in radians: -π/2 makes the sine -1, so t = 0.5 -
// 0.25.
TEST_F(inst_callbacks_test, the_blinker_lerps_its_two_colours_by_a_clamped_sine) {
  const vec4 pv1{{0, 0, 0, 1}}, pv2{{1, 0.5f, 0.25f, 0}};
  struct case_t {
    const char* name;
    vec4 pv0;
    float time;
    float t;
  } cases[] = {
      {"amplitude 0 shows the base", {{0.25f, 0, 3, 1}}, 0.7f, 0.25f},
      {"a base below 0 clamps to pv1", {{-0.5f, 0, 1, 0}}, 0.3f, 0.0f},
      {"a base above 1 clamps to pv2", {{1.5f, 0, 1, 0}}, 0.3f, 1.0f},
      {"a quarter cycle adds the amplitude", {{0.25f, 0.5f, 0.25f, 0}}, 1.0f, 0.75f},
      {"the phase shifts the sine", {{0.5f, 0.25f, 0, -1.5707964f}}, 0.0f, 0.25f},
  };
  for (const case_t& c : cases) {
    r_proto_t* p = make("ui.blinker", {c.pv0, pv1, pv2});
    const vertex_stream_t vs = render_at(p, GFX_PATH_ARB, c.time);
    std::vector<float> want(4);
    for (int i = 0; i < 4; ++i) want[i] = pv1.v[i] + (pv2.v[i] - pv1.v[i]) * c.t;
    expect_floats(vs.fibres[GFX_FIBRE_COLOR], GFX_FMT_CONST_FLOAT4, want, c.name);
    gfx_free_proto(p);
  }
}

TEST_F(inst_callbacks_test, the_marker_scales_its_texture_about_the_centre_and_blinks_with_pv1) {
  // pv0.x 0.75 at time 2: p = 0.5, s = 0.55; pv1 holds t at 0.5.
  r_proto_t* p = make("ui.marker", {{{0.75f, 0, 0, 0}}, {{0.5f, 0, 0, 0}}, {{0, 0, 0, 0}}, {{1, 1, 1, 1}}});
  const vertex_stream_t vs = render_at(p, GFX_PATH_ARB, 2.0f);
  // The corners move away from the centre to about -0.41 and 1.41, so the image from 0 to 1 covers
  // 0.55 of the quad's width and looks smaller. The colour is half way from pv2 to pv3.
  const float lo = -0.5f / 0.55f + 0.5f, hi = 0.5f / 0.55f + 0.5f;
  expect_floats(vs.fibres[GFX_FIBRE_TEXCOORD0], GFX_FMT_FLOAT2, {lo, lo, hi, lo, hi, hi, lo, hi}, "marker uv");
  expect_floats(vs.fibres[GFX_FIBRE_COLOR], GFX_FMT_CONST_FLOAT4, {0.5f, 0.5f, 0.5f, 0.5f}, "marker colour");
  gfx_free_proto(p);
}

TEST_F(inst_callbacks_test, the_sliding_window_maps_the_frame_of_the_time_into_its_cell) {
  // The frame is time x rate, wrapped at columns x rows; the column is its remainder by the
  // columns and the row its quotient. Time 1.125 gives frame 9, which wraps to 1 in a 4 x 2 sheet:
  // column 1, row 0. A count that comes to 0, such as 0.2 rows cut to a whole number, is taken as
  // 1, which also keeps the division defined.
  struct case_t {
    const char* name;
    vec4 pv0;
    float time;
    float umin, umax, vmin, vmax;
  } cases[] = {
      {"4 x 2 at 8 per unit, time 0.5: frame 4", {{4, 2, 8, 0}}, 0.5f, 0, 0.25f, 0.5f, 1},
      {"frame 5 is the next column", {{4, 2, 8, 0}}, 0.625f, 0.25f, 0.5f, 0.5f, 1},
      {"frames wrap", {{4, 2, 8, 0}}, 1.125f, 0.25f, 0.5f, 0, 0.5f},
      {"no columns draws one", {{0, 2, 8, 0}}, 0.625f, 0, 1, 0.5f, 1},
      {"no rows draws one", {{2, 0.2f, 1, 0}}, 1.0f, 0.5f, 1, 0, 1},
  };
  for (const case_t& c : cases) {
    r_proto_t* p = make("sliding_window", {c.pv0});
    const vertex_stream_t vs = render_at(p, GFX_PATH_ARB, c.time);
    // Stride 0 goes with tightly packed pairs here: the eight floats are the four corners in turn.
    EXPECT_EQ(vs.fibres[GFX_FIBRE_TEXCOORD0].stride, 0u) << c.name;
    expect_floats(vs.fibres[GFX_FIBRE_TEXCOORD0], 0x206,
                  {c.umin, c.vmin, c.umax, c.vmin, c.umax, c.vmax, c.umin, c.vmax}, c.name);
    gfx_free_proto(p);
  }
}

TEST_F(inst_callbacks_test, sky_colours_go_in_as_bytes) {
  env_skybox_model_colour = 0x80402010u;
  // The proto's colour is 0x40302010. Two instances force its top byte to FF, the transition keeps
  // the word as it is, and the model ignores it in favour of the environment's colour, whose top
  // byte differs so that a mix-up would show.
  struct case_t {
    const char* instance;
    uint32_t want;
  } cases[] = {{"skybox", 0xFF302010u},
               {"skybox.zalways", 0xFF302010u},
               {"skybox.transition", 0x40302010u},
               {"skybox.model", 0x80402010u}};
  for (const case_t& c : cases) {
    r_proto_t* p = make(c.instance, {});
    p->color = 0x40302010u;
    const vertex_fibre_t f = render_at(p, GFX_PATH_ARB, 0).fibres[GFX_FIBRE_COLOR];
    EXPECT_EQ(f.format, GFX_FMT_CONST_UBYTE4) << c.instance;
    ASSERT_NE(f.data, nullptr) << c.instance;
    EXPECT_EQ(*static_cast<const uint32_t*>(f.data), c.want) << c.instance;
    gfx_free_proto(p);
  }
}

// Each member draws as its dispatcher does with the member's masks, extra
// and options: the trace through the instance equals the direct one.
TEST_F(inst_callbacks_test, each_member_hands_its_dispatcher_its_masks_extra_and_options) {
  // One row gives the scene to set, the material to make and the exact call the callback is
  // expected to make. The required mask names streams that must be there, the optional mask
  // streams that are passed if present.
  struct case_t {
    const char* name;
    const char* instance;
    std::function<void()> scene;
    uint32_t material_options;
    float time;
    draw_fn draw;
    uint32_t required, optional;
    std::vector<float> extra;  // empty: null
    uint32_t options;
    std::function<void(vertex_stream_t&)> edit;
  };
  const auto colour_bytes = [](uint32_t word) {
    return [word](vertex_stream_t& vs) {
      // The stream keeps a pointer, so the word must outlive this call. The rows share the one
      // variable, which is safe to reuse because it is written when the edit runs, just before the
      // draw.
      static uint32_t held;
      held = word;
      vs.fibres[GFX_FIBRE_COLOR].data = &held;
      vs.fibres[GFX_FIBRE_COLOR].format = GFX_FMT_CONST_UBYTE4;
    };
  };
  const auto day = [] { game_clock_double::set_time(6, 0); };
  const auto night = [] { game_clock_double::set_time(21, 0); };
  const auto sky_pass = [] { skybox_pass_flag = 1; };
  // The options also change the masks: 0x100 takes 0x100 out of the required mask (0x105 becomes
  // 0x5), and 0x200 takes 0x200 out of the optional one (0x208 becomes 0x8). The slider's extra is
  // pv0 times the time: 0.3 x 2.5 = 0.75 and 0.1 x 2.5 = 0.25. The sky pass shows up as option
  // 0x8.
  const case_t cases[] = {
      {"city.building by day", "city.building", day, 0, 0, lit_shiny_gloss_alpha_dispatch, 0x105, 0, {}, 0, {}},
      {"city.building by night", "city.building", night, 0, 0, lit_additive_overlay_dispatch, 0x105, 0x200, {}, 0, {}},
      {"surface.gloss", "surface.gloss", {}, 0, 0, lit_shiny_gloss_alpha_dispatch, 0x105, 0, {}, 0, {}},
      {"vehicle", "vehicle", {}, 0x1, 0, lit_shiny_gloss_alpha_dispatch, 0x105, 0, {}, 0x1, {}},
      {"surface.transition", "surface.transition", {}, 0, 0, lit_alpha_transition_dispatch, 0x105, 0x208, {}, 0, {}},
      {"surface.transition texgen0",
       "surface.transition",
       {},
       0x100,
       0,
       lit_alpha_transition_dispatch,
       0x5,
       0x208,
       {},
       0x100,
       {}},
      {"surface.transition texgen1",
       "surface.transition",
       {},
       0x200,
       0,
       lit_alpha_transition_dispatch,
       0x105,
       0x8,
       {},
       0x200,
       {}},
      {"vehicle.colored",
       "vehicle.colored",
       {},
       0,
       0,
       lit_const_colored_shiny_dispatch,
       0x105,
       0,
       {0.2f, 0.8f, 0.6f, 0.2f},
       0,
       {}},
      {"vehicle.colored.reflection",
       "vehicle.colored.reflection",
       {},
       0,
       0,
       lit_shiny_const_colored_gloss_dispatch,
       0x105,
       0,
       {0.2f, 0.8f, 0.6f, 0.2f},
       0,
       {}},
      {"water.slider", "water.slider", {}, 0, 2.5f, lit_translucent_slider_dispatch, 0x105, 0x8, {0.75f, 0.25f}, 0, {}},
      {"skybox", "skybox", {}, 0, 0, unlit_dispatch, 0x101, 0, {}, 0, colour_bytes(0xFF99CC33u)},
      {"skybox in the sky pass",
       "skybox",
       sky_pass,
       0,
       0,
       unlit_dispatch,
       0x101,
       0,
       {},
       0x8,
       colour_bytes(0xFF99CC33u)},
      {"skybox.transition in the sky pass",
       "skybox.transition",
       sky_pass,
       0,
       0,
       unlit_alpha_transition_dispatch,
       0x101,
       0x200,
       {},
       0x8,
       colour_bytes(0x3399CC33u)},
  };
  for (const case_t& c : cases) {
    if (c.scene) c.scene();
    r_proto_t* p = make(c.instance, {{{0.3f, 0.1f, 0, 0}}}, c.material_options);
    // Divided by 255 the bytes are 0.2, 0.8, 0.6 and 0.2, the extra of the coloured vehicles. For
    // the skybox the top byte becomes FF, for its transition it stays 33.
    p->color = 0x3399CC33u;  // (51, 204, 153, 51): the paint below is the word's bytes
    const std::vector<float>& extra = c.extra;
    strings got;
    render_at(p, GFX_PATH_ARB, c.time);  // warm-up: first-use lines
    render_at(p, GFX_PATH_ARB, c.time, &got);
    // The direct draw needs the same time as the render, or a value derived from it could differ
    // between the traces.
    gfx_set_time(fb, c.time);
    const strings want = direct(p, GFX_PATH_ARB, c.draw, c.required, c.optional, extra.empty() ? nullptr : extra.data(),
                                c.options, c.edit);
    EXPECT_EQ(gfx_rec_golden_diff(want, got), "") << c.name;
    gfx_free_proto(p);
    // Rows without a scene set nothing themselves, so night or the sky pass would carry over into
    // them.
    game_night_flag = 0;
    skybox_pass_flag = 0;
  }
}

// A building model with one set of coordinates: by night the lit texture
// reads set 0 (the panes it lies over); by day unit 1 stays empty.
TEST_F(inst_callbacks_test, a_building_with_one_set_lights_its_windows_through_set_0) {
  for (const bool night : {false, true}) {
    game_clock_double::set_time(night ? 23 : 12, 0);
    // This packet offers a single set of coordinates, so anything in the second place must have
    // come from the callback.
    r_proto_t* p = make("city.building", {}, 0, &render_fixture::vpd_lit);
    const vertex_stream_t vs = render_at(p, GFX_PATH_ARB, 0);
    const vertex_fibre_t& set0 = vs.fibres[GFX_FIBRE_TEXCOORD0];
    const vertex_fibre_t& set1 = vs.fibres[GFX_FIBRE_TEXCOORD0 + 1];
    ASSERT_NE(set0.data, nullptr) << night;
    // By night the second unit shares the first one's data pointer; no coordinates are copied.
    EXPECT_EQ(set1.data, night ? set0.data : nullptr) << night;
    EXPECT_EQ(set1.format, night ? set0.format : 0u) << night;
    gfx_free_proto(p);
    game_night_flag = 0;
  }
}

TEST_F(inst_callbacks_test, a_proto_without_material_or_streams_is_refused_unlocked) {
  start(GFX_PATH_ARB);
  // Two ways to fail: the first proto has no material, the second has a material but a packet that
  // lacks streams the callbacks require.
  r_proto_t* bare = proto(nullptr);
  r_proto_t* positions = make("vehicle", {}, 0, &render_fixture::vpd_position);
  gfx_begin_update(fb, GFX_PATH_ARB);
  EXPECT_FALSE(inst_render_shiny_gloss(GFX_PATH_ARB, fb, bare, 0));
  // A refusal must leave the lock count at 0 too, since the caller gets no other chance to undo
  // it.
  EXPECT_EQ(bare->locks, 0);
  EXPECT_FALSE(inst_render_shiny_gloss(GFX_PATH_ARB, fb, positions, 0));
  EXPECT_EQ(positions->locks, 0);
  EXPECT_FALSE(inst_render_sliding_window(GFX_PATH_ARB, fb, positions, 0));
  EXPECT_EQ(positions->locks, 0);
  gfx_end_update(fb);
  gfx_free_proto(bare);
  gfx_free_proto(positions);
}

TEST_F(inst_callbacks_test, a_second_frame_of_every_callback_allocates_nothing) {
  const char* const instances[] = {"ui",
                                   "ui.blinker",
                                   "ui.marker",
                                   "city.building",
                                   "skybox",
                                   "skybox.model",
                                   "skybox.transition",
                                   "sliding_window",
                                   "surface.gloss",
                                   "surface.transition",
                                   "vehicle.colored",
                                   "vehicle.colored.reflection",
                                   "water.ocean",
                                   "water.slider"};
  for (gfx_path_t path : {GFX_PATH_ARB, GFX_PATH_ARB2}) {
    start(path);
    for (const char* instance : instances) {
      // One set of parameters serves all the instances, with values such as 4 columns by 2 rows
      // that make a usable sliding window.
      r_proto_t* p = make(instance, {{{4, 2, 8, 0.5f}}, {{0.5f, 0.25f, 1, 0}}, {{0, 0, 0, 1}}, {{1, 1, 1, 1}}});
      shader_render_cb_t callback = gfx_shader_inst_get(instance)->callback;
      ASSERT_NE(callback, nullptr) << instance;
      // The trace is off while counting, so that lines kept by the recorder are not charged to the
      // callback.
      gfx_rec_trace_enable(false);
      uint64_t allocated = 0;
      for (int frame = 0; frame < 2; ++frame) {
        gfx_begin_update(fb, path);
        gfx_set_time(fb, 0.25f * static_cast<float>(frame + 1));
        const uint64_t before = alloc_counter_t::news(), engine_before = vx_mem_alloc_count();
        EXPECT_TRUE(callback(path, fb, p, 0)) << instance;
        // Overwritten in each frame, so the check sees the second; the first may still allocate
        // for things set up once. C++ new and the engine's own allocator are counted separately
        // and added.
        allocated = alloc_counter_t::news() - before + (vx_mem_alloc_count() - engine_before);
        gfx_end_update(fb);
      }
      gfx_rec_trace_enable(true);
      EXPECT_EQ(allocated, 0u) << instance << " on path " << path;
      gfx_free_proto(p);
    }
  }
}

TEST(colour_helpers, lerp_and_bytes_to_floats) {
  const float a[4] = {0, 1, 2, 3}, b[4] = {4, 1, 0, 3};
  float out[4];
  color4_lerp(out, a, b, 0.25f);
  // At 0.25 the first component is 0 + 4 x 0.25 = 1 and the third 2 - 2 x 0.25 = 1.5; such values
  // are exact in binary, so they are compared for equality. The byte results, like 51 / 255 = 0.2,
  // are not and get a tolerance.
  EXPECT_EQ(std::vector<float>(out, out + 4), (std::vector<float>{1, 1, 1.5f, 3}));
  const uint8_t bytes[4] = {0, 51, 255, 102};
  color_bytes_to_floats(out, bytes);
  EXPECT_NEAR(out[0], 0.0f, 1e-6f);
  EXPECT_NEAR(out[1], 0.2f, 1e-6f);
  EXPECT_NEAR(out[2], 1.0f, 1e-6f);
  EXPECT_NEAR(out[3], 0.4f, 1e-6f);
}

}  // namespace
