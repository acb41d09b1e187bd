// The frame, views, camera, matrix stack, state changes and screen capture.
#include <cmath>
#include <cstring>

#include "engine/gfx/gfx_fixture.h"
#include "vx/log.h"
#include "vx/math.h"

namespace {

gfx_view_t make_view(float w, float h, float fov = 90.0f) {
  gfx_view_t v{};
  v.z_near = 1.0f;
  v.z_far = 1000.0f;
  v.fov = fov;
  v.viewport[1] = v.scissor[1] = w;
  v.viewport[2] = v.scissor[2] = h;
  return v;
}

TEST_F(gfx_test, StateLeftOutOfAStateChangeIsTheDefault) {
  gfx_begin_statechange(fb);
  gfx_cull_mode(fb, GFX_CULL_BACK);
  gfx_blend_func(fb, GFX_BLEND_SRC_ALPHA, GFX_BLEND_ONE_MINUS_SRC_ALPHA);
  gfx_depth_mask(fb, false);
  EXPECT_EQ(gfx_rec_state(fb)->pass.cull, GFX_CULL_NONE) << "pending until the end";
  gfx_end_statechange(fb);
  const gfx_rec_pass_t& p = gfx_rec_state(fb)->pass;
  EXPECT_EQ(p.cull, GFX_CULL_BACK);
  EXPECT_TRUE(p.caps & (1u << GFX_CAP_BLEND));
  EXPECT_FALSE(p.depth_mask);

  // A two-sided pass skips the cull call: culling must be off again.
  gfx_begin_statechange(fb);
  gfx_alpha_func(fb, GFX_CMP_GEQUAL, 0.7f);
  gfx_blend_func(fb, 99, 0);  // refused, logged
  gfx_end_statechange(fb);
  const gfx_rec_pass_t& q = gfx_rec_state(fb)->pass;
  EXPECT_EQ(q.cull, GFX_CULL_NONE);
  EXPECT_EQ(q.blend_src, GFX_BLEND_ONE);
  EXPECT_TRUE(q.depth_mask);
  EXPECT_EQ(q.alpha_func, GFX_CMP_GEQUAL);
  EXPECT_FLOAT_EQ(q.alpha_ref, 0.7f);

  // Outside a state change a call changes the current state at once.
  gfx_depth_mask(fb, false);
  EXPECT_FALSE(gfx_rec_state(fb)->pass.depth_mask);
  std::vector<std::string> golden = {"context " + std::string(fb->label),
                                     "begin_statechange",
                                     "cull_mode 1",
                                     "blend_func 4 6",
                                     "depth_mask 0",
                                     "end_statechange",
                                     "begin_statechange",
                                     "alpha_func 5 0.7",
                                     "blend_func 99 0",
                                     "end_statechange",
                                     "depth_mask 0"};
  EXPECT_EQ(gfx_rec_golden_diff(golden, gfx_rec_trace()), "");
}

// Texture generation covers s, t, r and q; a fifth coordinate is refused.
TEST_F(gfx_test, TexgenTakesTheFourCoordinates) {
  const float plane[4] = {0, 1, 0, 0.5f};
  gfx_begin_statechange(fb);
  gfx_texgen(fb, 2, GFX_COORD_Q, GFX_TEXGEN_EYE_LINEAR);
  gfx_texgen_plane(fb, 2, GFX_COORD_Q, GFX_PLANE_EYE, plane);
  gfx_texgen(fb, 2, GFX_COORD_Q + 1, GFX_TEXGEN_EYE_LINEAR);
  gfx_end_statechange(fb);
  const gfx_rec_unit_t& u = gfx_rec_state(fb)->pass.units[2];
  EXPECT_EQ(u.texgen[GFX_COORD_Q], GFX_TEXGEN_EYE_LINEAR);
  EXPECT_EQ(std::vector<float>(u.planes[GFX_COORD_Q][GFX_PLANE_EYE], u.planes[GFX_COORD_Q][GFX_PLANE_EYE] + 4),
            std::vector<float>(plane, plane + 4));
  EXPECT_EQ(u.texgen[GFX_COORD_S], -1);
}

// A state change starts every texture unit from the defaults, whatever
// parts of it (binding and texgen, planes, matrix) the changes before wrote,
// inside a change or outside one; the parts a change writes reach the pass.
TEST_F(gfx_test, EveryUnitPartOutsideAChangeIsTheDefault) {
  gfx_begin_statechange(fb);
  gfx_end_statechange(fb);
  const gfx_rec_pass_t defaults = gfx_rec_state(fb)->pass;
  const float plane[4] = {1, 2, 3, 4};
  float matrix[16];
  for (int i = 0; i < 16; ++i) matrix[i] = static_cast<float>(i + 1);
  struct write_t {
    int unit;
    int part;  // 0 texgen, 1 plane, 2 matrix
  };
  const std::vector<std::vector<write_t>> changes = {
      {{1, 0}, {1, 1}, {1, 2}, {6, 1}}, {{1, 0}}, {{6, 2}, {3, 1}}, {}, {{7, 0}, {7, 1}, {7, 2}}, {{0, 2}}, {}};
  auto apply = [&](const write_t& w, gfx_rec_pass_t* expect) {
    gfx_rec_unit_t& u = expect->units[w.unit];
    if (w.part == 0) {
      gfx_texgen(fb, w.unit, GFX_COORD_T, GFX_TEXGEN_EYE_LINEAR);
      u.texgen[GFX_COORD_T] = GFX_TEXGEN_EYE_LINEAR;
    } else if (w.part == 1) {
      gfx_texgen_plane(fb, w.unit, GFX_COORD_R, GFX_PLANE_OBJECT, plane);
      std::memcpy(u.planes[GFX_COORD_R][GFX_PLANE_OBJECT], plane, sizeof plane);
    } else {
      gfx_matrix_load(fb, GFX_MATRIX_TEXTURE0 + w.unit, matrix);
      std::memcpy(u.matrix, matrix, sizeof matrix);
    }
  };
  for (size_t n = 0; n < changes.size(); ++n) {
    gfx_rec_pass_t expect = defaults;
    gfx_begin_statechange(fb);
    for (const write_t& w : changes[n]) apply(w, &expect);
    gfx_end_statechange(fb);
    for (int u = 0; u < GFX_MAX_TEXTURE_UNITS; ++u)
      EXPECT_EQ(std::memcmp(&gfx_rec_state(fb)->pass.units[u], &expect.units[u], sizeof expect.units[u]), 0)
          << "change " << n << " unit " << u;
    // Written outside a change: the current pass at once, and gone at the next change.
    gfx_rec_pass_t outside = gfx_rec_state(fb)->pass;
    apply({static_cast<int>(n % GFX_MAX_TEXTURE_UNITS), static_cast<int>(n % 3)}, &outside);
    EXPECT_EQ(std::memcmp(gfx_rec_state(fb)->pass.units, outside.units, sizeof outside.units), 0) << "change " << n;
  }
}

TEST_F(gfx_test, ViewsStackAndTheContextKeepsItsViewport) {
  gfx_view_t v = make_view(320, 200);
  v.z_far = 20000.0f;
  gfx_viewport(fb, &v);
  gfx_view_push(&v);
  gfx_view_t cube = make_view(64, 64);
  gfx_view_push(&cube);
  EXPECT_FLOAT_EQ(gfx_view_get()->viewport[1], 64.0f);
  gfx_view_pop();
  EXPECT_FLOAT_EQ(gfx_view_get()->z_far, 20000.0f);
  gfx_view_t out{};
  ASSERT_TRUE(gfx_query(fb, GFX_Q_VIEW, &out));
  EXPECT_EQ(std::memcmp(&out, &v, sizeof v), 0);
  gfx_view_pop();
  gfx_view_pop();  // nothing left: logged, the base view stays
  EXPECT_TRUE(gfx_view_get());

  float proj[16];
  gfx_view_matrix(proj);
  EXPECT_FLOAT_EQ(proj[14], -1.0f) << "perspective: w = -z";
}

TEST_F(gfx_test, CameraMatricesAndTheStack) {
  orvex::quat_t q;
  const float up[3] = {0, 1, 0};
  q.set(up, 90.0f);
  placement_t pl;
  pl.position = {100, 0, 0};
  pl.rotation = q;
  float m[16], inv[16];
  placement_matrix(m, pl);
  placement_inverse_matrix(inv, pl);
  gfx_camera_load(inv, m);
  float pos[3];
  gfx_get_camera(pos);
  EXPECT_NEAR(pos[0], 100.0f, 1e-4);
  EXPECT_EQ(gfx_camera_matrix()[0], inv[0]);

  // The reflection texture matrix is the camera's inverse rotation alone.
  float refl[16];
  ASSERT_TRUE(gfx_query(fb, GFX_Q_REFLECTION_MATRIX, refl));
  EXPECT_FLOAT_EQ(refl[3], 0.0f);
  EXPECT_FLOAT_EQ(refl[2], m[2]);

  gfx_clear_stack();
  gfx_push();
  const float t[3] = {1, 2, 3};
  gfx_translate(t);
  EXPECT_EQ(mult_zero_matrix(gfx_world_matrix()), orvex::vec_t(1, 2, 3));
  gfx_push_identity();
  EXPECT_EQ(mult_zero_matrix(gfx_world_matrix()), orvex::vec_t(0, 0, 0));
  gfx_pop();
  gfx_pop();
  gfx_pop();  // logged, the base stays
  EXPECT_EQ(mult_zero_matrix(gfx_world_matrix()), orvex::vec_t(0, 0, 0));
}

TEST_F(gfx_test, SphereVisibilityAgainstTheCurrentView) {
  gfx_camera_reset();
  gfx_view_t v = make_view(200, 100, 90.0f);  // half-angles: tan 1 across, 0.5 up
  gfx_viewport(fb, &v);
  struct case_t {
    float c[3];
    float r;
    bool visible;
  } cases[] = {
      {{0, 0, -10}, 1, true},   {{0, 0, 10}, 1, false},     {{0, 0, 10}, 11, true},
      {{15, 0, -10}, 1, false}, {{10.5f, 0, -10}, 1, true}, {{0, 6, -10}, 1, true},
      {{0, 8, -10}, 1, false},  {{0, 0, -1500}, 1, false},  {{0, 0, -0.5f}, 0.1f, false},
  };
  for (const case_t& c : cases)
    EXPECT_EQ(gfx_sphere_visible(c.c, c.r), c.visible) << c.c[0] << " " << c.c[1] << " " << c.c[2] << " r " << c.r;
  const float far_one[3] = {0, 0, -500};
  EXPECT_TRUE(gfx_sphere_visible_dist(far_one, 1, 600));
  EXPECT_FALSE(gfx_sphere_visible_dist(far_one, 1, 400));
  float model[16];
  const float back[3] = {0, 0, -20};
  matrix_set_translate(model, back);
  const float origin[3] = {0, 0, 0};
  EXPECT_TRUE(gfx_sphere_visible(origin, 1, model)) << "a centre in model space";
}

// The view's angles are kept between tests: a new angle or viewport size must
// reach the next test at once, and going back must give the first answers.
TEST_F(gfx_test, SphereVisibilityFollowsAChangedView) {
  gfx_camera_reset();
  const float side[3] = {8, 0, -10};   // inside 90 degrees across, outside 60
  const float above[3] = {0, 4, -10};  // inside half the width up, outside a quarter
  struct step_t {
    float w, h, fov;
    bool side, above;
  } steps[] = {
      {200, 100, 90.0f, true, true}, {200, 100, 60.0f, false, false}, {200, 100, 90.0f, true, true},
      {400, 100, 90.0f, true, false}, {200, 100, 90.0f, true, true},
  };
  for (const step_t& s : steps) {
    gfx_view_t v = make_view(s.w, s.h, s.fov);
    gfx_viewport(fb, &v);
    EXPECT_EQ(gfx_sphere_visible(side, 1), s.side) << s.w << "x" << s.h << " at " << s.fov;
    EXPECT_EQ(gfx_sphere_visible(above, 1), s.above) << s.w << "x" << s.h << " at " << s.fov;
  }
  // A pushed view is tested against, and the one under it again after the pop.
  gfx_view_t narrow = make_view(200, 100, 60.0f);
  gfx_view_push(&narrow);
  EXPECT_FALSE(gfx_sphere_visible(side, 1));
  gfx_view_pop();
  EXPECT_TRUE(gfx_sphere_visible(side, 1));
}

std::vector<uint8_t> captured;
int captured_w = 0, captured_h = 0;
void keep_capture(const gfx_image_t* img) {
  captured_w = img->width, captured_h = img->height;
  captured.assign(img->pixels, img->pixels + img->stride * img->height);
}

int write_file(vfs_file_t* f, const void* data, uint32_t size) { return vfs_write(f, data, size); }

// A frame that clears the frame buffer to red.
void red_frame(gfx_device_t* device, gfx_fbuffer_t* fb) {
  const float red[4] = {1, 0, 0, 1};
  gfx_begin_frame(device);
  gfx_begin_update(fb, GFX_PATH_ARB);
  gfx_clear_color(fb, red);
  gfx_clear(fb, true, true, true, false);
  gfx_end_update(fb);
  gfx_end_frame(device);
}

TEST_F(gfx_test, CaptureWritesAValidPngOfTheFrameBufferSize) {
  gfx_screen_capture(keep_capture);
  red_frame(device, fb);
  gfx_try_capture(fb);
  gfx_try_capture(fb);  // one capture per request
  ASSERT_EQ(captured_w, 320);
  ASSERT_EQ(captured_h, 200);
  EXPECT_EQ(captured[0], 255);
  EXPECT_EQ(captured[1], 0);
  EXPECT_EQ(gfx_rec_trace_calls(gfx_rec_trace(), {"capture"}).size(), 1u);

  png_conv_struct_t conv{};
  conv.width = static_cast<uint16_t>(captured_w);
  conv.height = static_cast<uint16_t>(captured_h);
  conv.bit_depth = 8;
  conv.format = PNG_CONV_RGBA;
  vfs_file_t* f = _vfs_open("/shot.png", VFS_O_CREATE_NEW, 0666);
  ASSERT_TRUE(f);
  EXPECT_GT(png_compress(&conv, write_file, f, captured.data()), 0);
  vfs_close(f);

  png_image img{};
  img.version = PNG_IMAGE_VERSION;
  ASSERT_TRUE(png_image_begin_read_from_file(&img, (tree.home() + "/shot.png").c_str())) << img.message;
  EXPECT_EQ(img.width, 320u);
  EXPECT_EQ(img.height, 200u);
  EXPECT_EQ(PNG_IMAGE_PIXEL_CHANNELS(img.format), 3u) << "written as RGB";
  img.format = PNG_FORMAT_RGB;
  std::vector<uint8_t> back(PNG_IMAGE_SIZE(img));
  ASSERT_TRUE(png_image_finish_read(&img, nullptr, back.data(), 0, nullptr));
  EXPECT_EQ(back[0], 255);
  EXPECT_EQ(back[back.size() - 2], 0);

  // A writer that fails fails the compression.
  auto refuse = [](vfs_file_t*, const void*, uint32_t) { return -1; };
  log_capture_t log;
  EXPECT_EQ(png_compress(&conv, refuse, nullptr, captured.data()), -1);
  EXPECT_TRUE(log.contains("png_compress"));
}

TEST_F(gfx_test, TriangleCountsReachTheStatisticsQuery) {
  uint16_t idx[6] = {0, 1, 2, 2, 1, 3};
  index_stream_t is{6, GFX_FMT_INDEX16, idx, 1};
  vertex_stream_t vs{};
  vs.vertex_count = 4;
  gfx_reset_stats();
  gfx_vertex_stream(fb, &vs);
  gfx_index_stream(fb, &is);
  gfx_draw(fb, GFX_DRAW_TRIANGLES);
  gfx_index_stream(fb, nullptr);
  gfx_draw(fb, GFX_DRAW_TRIANGLE_STRIP);
  uint32_t tris = 0;
  ASSERT_TRUE(gfx_query(fb, GFX_Q_TRIANGLES, &tris));
  EXPECT_EQ(tris, 4u);
  gfx_reset_stats();
  ASSERT_TRUE(gfx_query(fb, GFX_Q_TRIANGLES, &tris));
  EXPECT_EQ(tris, 0u);
}

}  // namespace

// Kept calls: only their lines are traced, a name's prefix is not a match,
// and an empty list traces every call again.
TEST_F(gfx_test, KeptCallsAreTheOnlyLinesTraced) {
  auto frame = [&] {
    gfx_rec_trace_clear();
    red_frame(device, fb);
    return gfx_rec_trace();
  };
  const std::vector<std::string> all = frame();
  ASSERT_FALSE(gfx_rec_trace_calls(all, {"begin_frame"}).empty());
  ASSERT_FALSE(gfx_rec_trace_calls(all, {"clear"}).empty());
  gfx_rec_trace_keep("begin_frame,clear,begin");
  const std::vector<std::string> kept = frame();
  gfx_rec_trace_keep(nullptr);
  EXPECT_EQ(kept, gfx_rec_trace_calls(all, {"begin_frame", "clear", "begin"}));
  EXPECT_EQ(frame(), all);
}

// Log lines as marks: kept with any kept calls, and none once turned off.
TEST_F(gfx_test, LogLinesBecomeMarksInTheTrace) {
  gfx_rec_trace_clear();
  gfx_rec_trace_keep("begin_frame");
  gfx_rec_trace_log(true);
  gfx_begin_frame(device);
  vx_log(VX_LOG_MESSAGE, "between %d and %d", 1, 2);
  gfx_end_frame(device);
  gfx_rec_trace_log(false);
  vx_log(VX_LOG_MESSAGE, "not marked");
  gfx_rec_trace_keep(nullptr);
  const std::vector<std::string> lines = gfx_rec_trace();
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0], "begin_frame");
  EXPECT_NE(lines[1].find("# log "), std::string::npos);
  EXPECT_NE(lines[1].find("between 1 and 2"), std::string::npos);
}
