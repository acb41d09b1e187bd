// The OpenGL device on OSMesa: pixels read back that follow from what was drawn.
#include <gmock/gmock.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "engine/gfx/gfx_fixture.h"
#include "support/log_capture.h"
#include "vx/host.h"
#include "vx/math.h"

namespace {

// Size of the test frame in pixels. The expected coordinates below depend on it; at 4 to 3, a view
// of 90 degrees across reaches 10 to each side and 7.5 up and down at depth 10.
constexpr int W = 64, H = 48;

// Global because the capture callback is a plain function with no place for state of its own; at()
// reads from here.
std::vector<uint8_t> shot;
// Copies stride times height bytes, so the size check in capture() also fails if rows carry
// padding.
void keep_shot(const gfx_image_t* img) { shot.assign(img->pixels, img->pixels + img->stride * img->height); }

struct rgba_t {
  int r, g, b, a;
};

// The fixture's device from the "gl" driver the host's "--gfx gl" asks for.
class gl_test : public gfx_test {
 protected:
  // Set in the constructor because gfx_test::SetUp reads all three when it picks the driver and
  // creates the window. Index 1 is the OpenGL driver; the recorder stays at 0.
  gl_test() { driver = 1, width = W, height = H; }
  void SetUp() override {
    // Off screen whatever display the test runs under.
    unsetenv("DISPLAY");
    // Both variables have to be gone before gfx_test::SetUp, which initialises the device.
    unsetenv("WAYLAND_DISPLAY");
    vx_host_set_option("gfx", "gl");
    gfx_test::SetUp();
    // The option is needed only while SetUp makes the devices; left on, it would change the driver
    // list of later tests.
    vx_host_set_option("gfx", nullptr);
    // Guards the fixed index: if the driver order changed, every pixel check below would be about
    // the wrong device.
    ASSERT_STREQ(gfx_driver_name(gfx_driver_get(1)), "gl");
    gfx_reset_state(fb);
    // These tests judge pixels, not recorded calls.
    gfx_rec_trace_enable(false);
  }
  void TearDown() override {
    // The references go while the device still exists; the base TearDown then shuts the devices
    // down and resets the items.
    for (c_item_t* i : held) ci_dec_refs(i);
    gfx_test::TearDown();
  }

  // A frame: cleared to the colour, then whatever body draws.
  template <class F>
  void frame(const float clear[4], F body, r_context_t* ctx = nullptr) {
    // Null stands for the fixture's frame buffer, which is what the tests here draw to.
    if (!ctx) ctx = fb;
    gfx_begin_frame(device);
    gfx_begin_update(ctx, GFX_PATH_ARB);
    gfx_clear_color(ctx, clear);
    // Cleared inside the update and before body runs, so a pixel that body leaves alone shows
    // exactly the clear colour.
    gfx_clear(ctx, true, true, true, false);
    body();
    gfx_end_update(ctx);
    gfx_end_frame(device);
  }

  void capture() {
    // Emptied first, so a capture that never calls back fails the size check and does not pass on
    // the previous frame's pixels. The size expected is 64 x 48 x 4 = 12288 bytes. A failed ASSERT
    // leaves only this helper; the calling test goes on.
    shot.clear();
    gfx_screen_capture(keep_shot);
    gfx_try_capture(fb);
    ASSERT_EQ(shot.size(), static_cast<size_t>(W * H * 4));
  }

  // The pixel at x, y counted from the bottom left (GL's way); captures run top row first.
  static rgba_t at(int x, int y) {
    // Turns the row over and steps four bytes a pixel: at(5, 5) reads row 42, so byte (42 * 64 +
    // 5) * 4 = 10772. No range check is made, so x must stay below W and y below H.
    const uint8_t* p = &shot[(static_cast<size_t>(H - 1 - y) * W + static_cast<size_t>(x)) * 4];
    return {p[0], p[1], p[2], p[3]};
  }

  void ortho() {
    gfx_view_t v{};
    v.z_near = -1.0f, v.z_far = 1.0f;
    // With this view one unit is one pixel with the origin at the bottom left, so quad corners can
    // be given as pixel edges; z has to stay within -1 to 1.
    v.flags[0] = GFX_VIEW_ORTHO;
    v.viewport[1] = v.scissor[1] = W;
    v.viewport[2] = v.scissor[2] = H;
    gfx_viewport(fb, &v);
  }

  void perspective() {
    gfx_view_t v{};
    // At 90 degrees the view reaches as far to each side as the depth, since tan 45 is 1. The
    // camera looks down negative z, so meshes stand at z from -1 to -1000.
    v.z_near = 1.0f, v.z_far = 1000.0f, v.fov = 90.0f;
    v.viewport[1] = v.scissor[1] = W;
    v.viewport[2] = v.scissor[2] = H;
    gfx_viewport(fb, &v);
  }

  // A quad x0..x1, y0..y1 at depth z, uvs 0..1, drawn with the current pass; colour: RGBA bytes, or none.
  void quad(r_context_t* ctx, float x0, float y0, float x1, float y1, float z, const uint8_t* color,
            const float* uvw = nullptr) {
    // Kept in a member because the stream stores a pointer to it. The corners run
    // counter-clockwise from x0, y0 as long as x0 < x1 and y0 < y1; swapping the x values turns
    // the winding, which the culling cases use.
    pos_ = {x0, y0, z, x1, y0, z, x1, y1, z, x0, y1, z};
    vertex_stream_t vs{};
    vs.vertex_count = 4;
    vs.fibres[GFX_FIBRE_POSITION] = {12, pos_.data(), 0, GFX_FMT_FLOAT3, {}};
    // Stride 0 with a constant format gives all four corners the same colour. Without a colour the
    // fibre stays empty.
    if (color) vs.fibres[GFX_FIBRE_COLOR] = {0, color, 0, GFX_FMT_CONST_UBYTE4, {}};
    // A given uvw replaces the corner coordinates with one three-part coordinate for the whole
    // quad, so every pixel samples a cube in the same direction.
    if (uvw)
      vs.fibres[GFX_FIBRE_TEXCOORD0] = {0, uvw, 0, GFX_FMT_CONST_FLOAT3, {}};
    else
      vs.fibres[GFX_FIBRE_TEXCOORD0] = {8, uv_, 0, GFX_FMT_FLOAT2, {}};
    index_stream_t is{6, GFX_FMT_INDEX16, idx_, 1};
    gfx_vertex_stream(ctx, &vs);
    gfx_index_stream(ctx, &is);
    gfx_draw(ctx, GFX_DRAW_TRIANGLES);
  }

  // A flat pass: no depth test, the texture on unit 0 (or none).
  void flat_pass(r_context_t* ctx, c_item_t* texture) {
    // A state change starts from the defaults, so blending, culling or tests of an earlier pass do
    // not carry over; the depth test has to be turned off again in each pass for the same reason.
    gfx_begin_statechange(ctx);
    gfx_disable(ctx, GFX_CAP_DEPTH_TEST);
    gfx_texture_object(ctx, 0, texture);
    gfx_end_statechange(ctx);
  }

  // A 4 x 4 nearest-sampled texture over the pixel block (whose reference it takes), or null.
  c_item_t* dynamic_texture(c_item_t* block) {
    texobj_t desc{};
    desc.width = desc.height = 4;
    desc.depth = 1;
    desc.min_filter = desc.mag_filter = TEXOBJ_FILTER_NEAREST;
    desc.format = desc.quality = 1;
    c_item_t* tex = keep(r_texobj_create("/procedural/water_noise.tobj", &desc));
    // A failed create skips the call, and the block's reference is dropped on either path, so the
    // caller must not release it. Tests that go on writing to the block rely on the texture
    // holding it.
    const bool set = tex && r_texobj_set_pixels(tex, block);
    ci_dec_refs(block);
    return set ? tex : nullptr;
  }

  // A cube render target of side texels a face, clamped; its drawable (null when none), the texture in *cube.
  gfx_drawable_t* cube_target(uint32_t side, uint32_t filter, c_item_t** cube) {
    texobj_t desc{};
    desc.kind = TEXOBJ_KIND_CUBE;
    desc.wrap[0] = desc.wrap[1] = desc.wrap[2] = TEXOBJ_WRAP_CLAMP;
    desc.width = desc.height = desc.depth = side;
    desc.min_filter = desc.mag_filter = filter;
    desc.format = TEXOBJ_FORMAT_RGBA8;
    desc.usage = TEXOBJ_TARGET;
    *cube = keep(r_texobj_create("/procedural/environment.tobj", &desc));
    // Two owners result: the caller destroys the drawable, while the texture's reference sits in
    // held until TearDown.
    return *cube ? gfx_drawable_create(device, GFX_DRAWABLE_TEXTURE, *cube) : nullptr;
  }

  c_item_t* keep(c_item_t* i) {
    // Takes over the caller's reference. Null is passed through unrecorded, so a test can wrap a
    // load in keep and check the result afterwards.
    if (i) held.push_back(i);
    return i;
  }

  std::vector<c_item_t*> held;

 private:
  std::array<float, 12> pos_{};
  const float uv_[8] = {0, 0, 1, 0, 1, 1, 0, 1};
  // Two triangles that share the diagonal from corner 0 to corner 2. They do not overlap, so a
  // blended quad mixes each pixel once.
  const uint16_t idx_[6] = {0, 1, 2, 0, 2, 3};
};

const float black[4] = {0, 0, 0, 1};

MATCHER_P2(near_rgb, want, tolerance, "") {
  // Compares each colour channel by itself and leaves alpha out, so the alpha in an expected value
  // is never checked.
  return std::abs(arg.r - want.r) <= tolerance && std::abs(arg.g - want.g) <= tolerance &&
         std::abs(arg.b - want.b) <= tolerance;
}

TEST_F(gl_test, TheDeviceIsOpenGLAndOffersThePathsOfTheArbPrograms) {
  EXPECT_NE(std::strstr(device->description, "OpenGL"), nullptr);
  for (gfx_path_t p : {GFX_PATH_GL1X, GFX_PATH_ARB, GFX_PATH_ARB2_FVP, GFX_PATH_ARB2})
    EXPECT_TRUE(gfx_is_path_available(device, p)) << p;
  for (gfx_path_t p : {GFX_PATH_NULL, GFX_PATH_NV1X, GFX_PATH_NV2X, GFX_PATH_NV4X, GFX_PATH_R2XX})
    EXPECT_FALSE(gfx_is_path_available(device, p)) << p << ": another maker's programs";
  uint8_t programs = 0;
  ASSERT_TRUE(gfx_query(fb, GFX_Q_VERTEX_PROGRAMS, &programs));
  EXPECT_EQ(programs, 1);
  uint32_t units = 0;
  ASSERT_TRUE(gfx_query(fb, GFX_Q_TEXTURE_UNITS, &units));
  EXPECT_GE(units, 4u);
  uint8_t cube = 0;
  ASSERT_TRUE(gfx_query(fb, GFX_Q_CUBE_MAPS, &cube));
  EXPECT_EQ(cube, 1);

  // The level slider is the context's anisotropy range.
  uint32_t aniso = 0;
  ASSERT_TRUE(gfx_query(fb, GFX_Q_MAX_ANISOTROPY, &aniso));
  const gfx_hw_setting_t* level = gfx_device_get_hw_state(device)->find("level_setting");
  ASSERT_TRUE(level);
  // A range below 2 offers no choice, so the setting must be marked unavailable. Otherwise the
  // slider runs from 1 to the context's limit, capped at 16: a limit of 8 gives 8, one of 32 gives
  // 16.
  EXPECT_EQ(level->unavailable, aniso < 2);
  if (aniso >= 2) {
    EXPECT_EQ(level->min, 1);
    EXPECT_EQ(level->max, static_cast<int>(std::min<uint32_t>(aniso, 16)));
    EXPECT_LE(level->value, level->max);
  }
}

TEST_F(gl_test, FilterSettingsReachTheTexturesAtAFlush) {
  // 2 x 1 texels, black and white, magnified over the frame: linear filtering blends across the middle.
  temp_tree_t::put(tree.base(), "/t/two.png", png_of_texels(2, 1, {0xFF000000, 0xFFFFFFFF}));
  // The image name is relative to the definition's own folder, /t.
  temp_tree_t::put(tree.base(), "/t/two.tobj",
                   "def texture {\n image:\"two.png\"\n wrap:\"clamp\"\n filter:\"linear\"\n}\n");
  c_item_t* tex = keep(mm_precache("/t/two.tobj"));
  ASSERT_TRUE(tex);
  auto middle = [&] {
    frame(black, [&] {
      ortho();
      flat_pass(fb, tex);
      quad(fb, 0, 0, W, H, 0, nullptr);
    });
    capture();
    // Pixel 24 has its centre at 24.5 / 64 of the width, 0.77 texels in and so 0.27 past the
    // centre of the black texel: about 68 of 255. The limits of 10 and 245 only ask that it is a
    // mix.
    return at(W / 2 - 8, H / 2).r;
  };
  // Magnification is always linear here; the setting is about minifying: a quad of 1 x 1 pixel.
  const int blended = middle();
  EXPECT_GT(blended, 10);
  EXPECT_LT(blended, 245);
  gfx_hw_state_t* hw = gfx_device_get_hw_state(device);
  ASSERT_TRUE(hw->find("filter_linear_1")->set("0"));
  // The new value reaches the textures at this flush, not at set, so the frame must be drawn after
  // it.
  gfx_hw_flush(device);
  auto one_pixel = [&] {
    frame(black, [&] {
      ortho();
      flat_pass(fb, tex);
      // The whole texture falls into one pixel, whose centre lies exactly between the two texels.
      // Nearest sampling must pick one, 0 or 255; a linear one gives half of each, about 128.
      quad(fb, 10, 10, 11, 11, 0, nullptr);
    });
    capture();
    return at(10, 10).r;
  };
  const int nearest = one_pixel();
  EXPECT_TRUE(nearest == 0 || nearest == 255) << nearest << ": one texel, not their blend";
  ASSERT_TRUE(hw->find("filter_linear_1")->set("1"));
  gfx_hw_flush(device);
  const int linear = one_pixel();
  EXPECT_NEAR(linear, 128, 3) << "two texels into one pixel";
}

TEST_F(gl_test, AUiQuadOfOneColourCoversExactlyItsRectangle) {
  const float grey[4] = {0.25f, 0.25f, 0.25f, 1};
  const uint8_t orange[4] = {255, 128, 0, 255};
  frame(grey, [&] {
    ortho();
    flat_pass(fb, nullptr);
    quad(fb, 10, 8, 30, 20, 0, orange);
  });
  capture();
  // The clear colour of 0.25 is 63.75 in bytes, hence 64.
  const rgba_t in{255, 128, 0, 255}, out{64, 64, 64, 255};
  for (int y = 0; y < H; ++y)
    for (int x = 0; x < W; ++x) {
      // The upper edges are open because a pixel is covered when its centre is: pixel 10 has its
      // centre at 10.5, inside, and pixel 30 at 30.5, outside. Checking every pixel catches an
      // edge that is off by one.
      const bool inside = x >= 10 && x < 30 && y >= 8 && y < 20;
      ASSERT_THAT(at(x, y), near_rgb(inside ? in : out, 1)) << x << "," << y;
    }
}

TEST_F(gl_test, ATexturedUnlitMeshShowsItsTexelsWhereTheyProject) {
  // 2 x 2 texels, nearest: the quad's four quarters take one each.
  const uint32_t red = 0xFF0000FF, green = 0xFF00FF00, blue = 0xFFFF0000, white = 0xFFFFFFFF;
  // Texels are written with red in the lowest byte and alpha in the highest, so 0xFF0000FF is
  // opaque red.
  temp_tree_t::put(tree.base(), "/t/four.png", png_of_texels(2, 2, {red, green, blue, white}));
  temp_tree_t::put(tree.base(), "/t/four.tobj", "def texture {\n image:\"four.png\"\n filter:\"nearest\"\n}\n");
  c_item_t* tex = keep(mm_precache("/t/four.tobj"));
  ASSERT_TRUE(tex);
  frame(black, [&] {
    perspective();
    flat_pass(fb, tex);
    // At depth 10 the 90 degree view spans -10..10 across: the quad covers the middle half.
    quad(fb, -5, -3.75f, 5, 3.75f, -10, nullptr);
  });
  capture();
  // Texture row 0 (red, green) is at v = 0: the bottom of the quad.
  EXPECT_THAT(at(20, 16), near_rgb((rgba_t{255, 0, 0, 255}), 1));
  // The quad covers pixels 16 to 47 across and 12 to 35 up, and its texels meet at 32 and 24. The
  // samples stay several pixels away from those borders, so rounding there cannot change the
  // result.
  EXPECT_THAT(at(43, 16), near_rgb((rgba_t{0, 255, 0, 255}), 1));
  EXPECT_THAT(at(20, 31), near_rgb((rgba_t{0, 0, 255, 255}), 1));
  EXPECT_THAT(at(43, 31), near_rgb((rgba_t{255, 255, 255, 255}), 1));
  EXPECT_THAT(at(5, 5), near_rgb((rgba_t{0, 0, 0, 255}), 0)) << "outside the quad";
}

TEST_F(gl_test, FogBlendsTowardsItsColourByTheLinearAmountAtADepth) {
  struct case_t {
    float depth;
    float fogged;  // the fog colour's share
  } cases[] = {{-5, 0.25f}, {-10, 0.5f}, {-15, 0.75f}};
  for (const case_t& c : cases) {
    const uint8_t red[4] = {255, 0, 0, 255};
    fog_params_t fog{};
    fog.enabled = 1;
    fog.mode = GFX_FOG_LINEAR;
    // The fog's share is the depth divided by 20: at depth 5 it is 0.25, which leaves red at 191
    // and brings blue to 64.
    fog.start = 0, fog.end = 20;
    fog.color[2] = 1.0f;
    frame(black, [&] {
      perspective();
      // Set ahead of flat_pass and still in force for the quad: fog is not part of the pass that a
      // state change resets. It therefore has to be switched off by hand after the draw.
      gfx_fog(fb, &fog);
      flat_pass(fb, nullptr);
      // Reaches 100 to each side while the view at the greatest depth here, 15, reaches only 15,
      // so the quad fills the frame in every case.
      quad(fb, -100, -100, 100, 100, c.depth, red);
      gfx_fog(fb, nullptr);
    });
    capture();
    const int r = static_cast<int>(std::lround(255 * (1 - c.fogged))),
              b = static_cast<int>(std::lround(255 * c.fogged));
    EXPECT_THAT(at(W / 2, H / 2), near_rgb((rgba_t{r, 0, b, 255}), 3)) << "depth " << c.depth;
  }
}

TEST_F(gl_test, ADynamicTextureShowsItsNewTexelsInTheNextFrame) {
  hbmp_t* h = nullptr;
  c_item_t* block = new_pixel_block(4, 1, &h);
  auto fill = [&](uint8_t r, uint8_t g, uint8_t b) {
    // Writes straight into the block's memory through h; nothing is told to the texture here.
    for (int i = 0; i < 16; ++i) h->texels[4 * i] = r, h->texels[4 * i + 1] = g, h->texels[4 * i + 2] = b;
    for (int i = 0; i < 16; ++i) h->texels[4 * i + 3] = 255;
  };
  fill(200, 10, 10);
  c_item_t* tex = dynamic_texture(block);
  ASSERT_TRUE(tex);
  auto draw = [&] {
    frame(black, [&] {
      ortho();
      flat_pass(fb, tex);
      quad(fb, 0, 0, W, H, 0, nullptr);
    });
    capture();
    return at(W / 2, H / 2);
  };
  EXPECT_THAT(draw(), near_rgb((rgba_t{200, 10, 10, 255}), 1));
  fill(10, 10, 200);  // the noise update writes new texels and marks the block
  // The mark is what announces the new texels. Without it the second draw would have no reason to
  // load them again.
  block->flags |= CI_F_CHANGED;
  EXPECT_THAT(draw(), near_rgb((rgba_t{10, 10, 200, 255}), 1));
}

// An alpha blend over grey of a texture whose texels change: each frame mixes by
// the alpha of the texels and of the vertices it has then.
TEST_F(gl_test, AnAlphaBlendMixesByTheAlphaOfTheTexelsAndVerticesOfItsFrame) {
  hbmp_t* h = nullptr;
  c_item_t* block = new_pixel_block(4, 1, &h);
  c_item_t* tex = dynamic_texture(block);
  ASSERT_TRUE(tex);
  const float grey[4] = {0.5f, 0.5f, 0.5f, 1};
  // Half is the mix at alpha 128 of 255: red 200 * 0.502 + 128 * 0.498 = 164, green and blue 10 *
  // 0.502 + 128 * 0.498 = 69.
  const rgba_t texel{200, 10, 10, 255}, half{164, 69, 69, 255};
  struct case_t {
    const char* name;
    // A vertex_alpha of 0 is not an alpha: it selects the branch that draws with a colour per
    // vertex.
    uint8_t texel_alpha, vertex_alpha;
    rgba_t want;
  } cases[] = {
      {"both opaque", 255, 255, texel},
      {"texels at half", 128, 255, half},
      {"texels opaque again", 255, 255, texel},
      {"vertices at half", 255, 128, half},
      {"a colour array's vertices at half", 255, 0, half},
  };
  for (const case_t& c : cases) {
    for (int i = 0; i < 16; ++i)
      h->texels[4 * i] = texel.r, h->texels[4 * i + 1] = texel.g, h->texels[4 * i + 2] = texel.b,
                    h->texels[4 * i + 3] = c.texel_alpha;
    // Marked in every case, also where only the vertices differ, because the loop above rewrites
    // the texels each time.
    block->flags |= CI_F_CHANGED;
    frame(grey, [&] {
      ortho();
      gfx_begin_statechange(fb);
      gfx_disable(fb, GFX_CAP_DEPTH_TEST);
      gfx_texture_object(fb, 0, tex);
      // Setting the factors also turns blending on; no separate enable is needed.
      gfx_blend_func(fb, GFX_BLEND_SRC_ALPHA, GFX_BLEND_ONE_MINUS_SRC_ALPHA);
      gfx_end_statechange(fb);
      if (c.vertex_alpha) {
        const uint8_t white[4] = {255, 255, 255, c.vertex_alpha};
        quad(fb, 0, 0, 30, H, 0, white);
        return;
      }
      // One vertex of four at half: the whole quad blends, each pixel by its own alpha.
      const float pos[12] = {0, 0, 0, 30, 0, 0, 30, H, 0, 0, H, 0};
      // All four entries have alpha 128, so the mix is even over the quad and pixel 15 gives the
      // same 164, 69, 69 as the constant colour. What differs is the path: four bytes a vertex,
      // read with a stride of 4.
      const uint8_t colors[16] = {255, 255, 255, 128, 255, 255, 255, 128, 255, 255, 255, 128, 255, 255, 255, 128};
      const float uv[8] = {0, 0, 1, 0, 1, 1, 0, 1};
      const uint16_t idx[6] = {0, 1, 2, 0, 2, 3};
      vertex_stream_t vs{};
      vs.vertex_count = 4;
      vs.fibres[GFX_FIBRE_POSITION] = {12, pos, 0, GFX_FMT_FLOAT3, {}};
      vs.fibres[GFX_FIBRE_COLOR] = {4, colors, 0, GFX_FMT_UBYTE4_NORM, {}};
      vs.fibres[GFX_FIBRE_TEXCOORD0] = {8, uv, 0, GFX_FMT_FLOAT2, {}};
      index_stream_t is{6, GFX_FMT_INDEX16, idx, 1};
      gfx_vertex_stream(fb, &vs);
      gfx_index_stream(fb, &is);
      gfx_draw(fb, GFX_DRAW_TRIANGLES);
    });
    capture();
    EXPECT_THAT(at(15, H / 2), near_rgb(c.want, 2)) << c.name;
    // The quad ends at x = 30, so pixel 50 must still show the clear colour; blending may not
    // touch it.
    EXPECT_THAT(at(50, H / 2), near_rgb((rgba_t{128, 128, 128, 255}), 1)) << c.name << ": outside";
  }
}

TEST_F(gl_test, ACubeFaceRenderTargetHoldsWhatWasDrawnIntoIt) {
  c_item_t* cube = nullptr;
  gfx_drawable_t* d = cube_target(16, TEXOBJ_FILTER_LINEAR, &cube);
  ASSERT_TRUE(d);
  // Drawing into a face goes through the drawable's own context, not fb, so viewport and pass must
  // be set on it as well.
  r_context_t* ctx = gfx_drawable_context(d);
  // +z: cleared green, a yellow quad over its left half; -x: cleared magenta.
  const float green[4] = {0, 1, 0, 1}, magenta[4] = {1, 0, 1, 1};
  const uint8_t yellow[4] = {255, 255, 0, 255};
  gfx_begin_update(ctx, GFX_PATH_ARB);
  // Each face is drawn between its own begin and end, and both pairs lie inside a single update of
  // the context.
  gfx_drawable_begin_update(d, GFX_FACE_POS_Z);
  gfx_clear_color(ctx, green);
  gfx_clear(ctx, true, true, false, false);
  gfx_view_t v{};
  v.z_near = -1, v.z_far = 1;
  v.flags[0] = GFX_VIEW_ORTHO;
  // The helper ortho() cannot serve here: it sets fb's view at 64 x 48, while a face is 16 x 16.
  v.viewport[1] = v.scissor[1] = 16;
  v.viewport[2] = v.scissor[2] = 16;
  gfx_viewport(ctx, &v);
  flat_pass(ctx, nullptr);
  // Covers 8 of the 16 columns, so that a mirrored face would show up as yellow and green changing
  // places.
  quad(ctx, 0, 0, 8, 16, 0, yellow);
  gfx_drawable_end_update(d, GFX_FACE_POS_Z);
  gfx_drawable_begin_update(d, GFX_FACE_NEG_X);
  gfx_clear_color(ctx, magenta);
  gfx_clear(ctx, true, true, false, false);
  gfx_drawable_end_update(d, GFX_FACE_NEG_X);
  gfx_end_update(ctx);

  // Sampled in the frame buffer along a direction per face (s runs with x on +z).
  struct case_t {
    // The largest part of a direction picks the face and the others, divided by it, the place on
    // it. For (-0.5, 0, 1) that is +z with s = (-0.5 + 1) / 2 = 0.25, in the yellow half; x = 0.5
    // gives 0.75, in the green. Both lie well away from the border at 0.5, where linear filtering
    // would mix.
    float dir[3];
    rgba_t want;
  } cases[] = {{{-0.5f, 0, 1}, {255, 255, 0, 255}}, {{0.5f, 0, 1}, {0, 255, 0, 255}}, {{-1, 0, 0}, {255, 0, 255, 255}}};
  for (const case_t& c : cases) {
    frame(black, [&] {
      ortho();
      flat_pass(fb, cube);
      quad(fb, 0, 0, W, H, 0, nullptr, c.dir);
    });
    capture();
    EXPECT_THAT(at(W / 2, H / 2), near_rgb(c.want, 2)) << c.dir[0] << " " << c.dir[1] << " " << c.dir[2];
  }
  // The drawable goes before the cube it draws into, whose reference TearDown releases.
  gfx_drawable_destroy(d);
}

// One unit across the draws of a frame: a cube, a plane texture, then none;
// each draw samples only what it binds, whatever the draw before it had on.
TEST_F(gl_test, AUnitSamplesWhatEachDrawBindsAfterACubeAndAPlaneTexture) {
  c_item_t* cube = nullptr;
  gfx_drawable_t* d = cube_target(4, TEXOBJ_FILTER_NEAREST, &cube);
  ASSERT_TRUE(d);
  r_context_t* ctx = gfx_drawable_context(d);
  const float magenta[4] = {1, 0, 1, 1};
  gfx_begin_update(ctx, GFX_PATH_ARB);
  // Only the -x face is given a colour, which is enough because every cube sample below points
  // along -x.
  gfx_drawable_begin_update(d, GFX_FACE_NEG_X);
  gfx_clear_color(ctx, magenta);
  gfx_clear(ctx, true, true, false, false);
  gfx_drawable_end_update(d, GFX_FACE_NEG_X);
  gfx_end_update(ctx);
  temp_tree_t::put(tree.base(), "/t/red.png", png_of_texels(1, 1, {0xFF0000FF}));
  temp_tree_t::put(tree.base(), "/t/red.tobj", "def texture {\n image:\"red.png\"\n filter:\"nearest\"\n}\n");
  c_item_t* red = keep(mm_precache("/t/red.tobj"));
  ASSERT_TRUE(red);

  const float toward_neg_x[3] = {-1, 0, 0};
  const uint8_t green[4] = {0, 255, 0, 255};
  // The second round covers the change the first cannot: from a draw without texture at the end of
  // a frame back to the cube.
  for (int repeat = 0; repeat < 2; ++repeat) {
    frame(black, [&] {
      ortho();
      flat_pass(fb, cube);
      // The three strips are 20 pixels wide with gaps of 2, and the checks read their middles at
      // 10, 32 and 54.
      quad(fb, 0, 0, 20, H, 0, nullptr, toward_neg_x);
      flat_pass(fb, red);
      quad(fb, 22, 0, 42, H, 0, nullptr);
      flat_pass(fb, nullptr);
      // Green shows a binding left on: multiplied by the red texel or the magenta face it would
      // come out black.
      quad(fb, 44, 0, W, H, 0, green);
    });
    capture();
    EXPECT_THAT(at(10, H / 2), near_rgb((rgba_t{255, 0, 255, 255}), 2)) << "the cube, frame " << repeat;
    EXPECT_THAT(at(32, H / 2), near_rgb((rgba_t{255, 0, 0, 255}), 2)) << "the plane texture, frame " << repeat;
    EXPECT_THAT(at(54, H / 2), near_rgb((rgba_t{0, 255, 0, 255}), 2)) << "no texture, frame " << repeat;
  }
  gfx_drawable_destroy(d);
}

TEST_F(gl_test, PassStatesDecideWhatReachesTheFrame) {
  // Grey behind; a quad of the colour drawn over it with the pass the case sets.
  const float grey[4] = {0.5f, 0.5f, 0.5f, 1};
  struct case_t {
    const char* name;
    uint8_t color[4];
    // Runs between the begin and end of the state change, so its settings join the disabled depth
    // test in one pass. An empty function leaves the defaults.
    void (*pass)(r_context_t*);
    bool clockwise;  // the quad's winding as seen
    rgba_t want;
  } cases[] = {
      {"opaque", {255, 0, 0, 255}, [](r_context_t*) {}, false, {255, 0, 0, 255}},
      {"alpha blend at half",
       {255, 0, 0, 128},
       [](r_context_t* c) { gfx_blend_func(c, GFX_BLEND_SRC_ALPHA, GFX_BLEND_ONE_MINUS_SRC_ALPHA); },
       false,
       {192, 64, 64, 255}},
      {"additive",
       {0, 0, 100, 255},
       [](r_context_t* c) { gfx_blend_func(c, GFX_BLEND_ONE, GFX_BLEND_ONE); },
       false,
       {128, 128, 228, 255}},
      {"alpha test refuses",
       {255, 0, 0, 100},
       [](r_context_t* c) { gfx_alpha_func(c, GFX_CMP_GEQUAL, 0.5f); },
       false,
       {128, 128, 128, 255}},
      {"alpha test passes",
       {255, 0, 0, 200},
       [](r_context_t* c) { gfx_alpha_func(c, GFX_CMP_GEQUAL, 0.5f); },
       false,
       {255, 0, 0, 255}},
      {"back faces culled",
       {255, 0, 0, 255},
       [](r_context_t* c) { gfx_cull_mode(c, GFX_CULL_BACK); },
       true,
       {128, 128, 128, 255}},
      {"front faces kept",
       {255, 0, 0, 255},
       [](r_context_t* c) { gfx_cull_mode(c, GFX_CULL_BACK); },
       false,
       {255, 0, 0, 255}},
      {"red channel masked",
       {255, 255, 0, 255},
       [](r_context_t* c) { gfx_color_mask(c, false, true, true, true); },
       false,
       {128, 255, 0, 255}},
  };
  // The wanted values follow from grey at 128. Half alpha gives 255 * 0.502 + 128 * 0.498 = 192,
  // adding 100 of blue gives 228, and a masked red keeps the 128 of the clear. The alpha test
  // compares with 0.5: 100 / 255 is 0.39 and fails, 200 / 255 is 0.78 and passes.
  for (const case_t& c : cases) {
    frame(grey, [&] {
      ortho();
      gfx_begin_statechange(fb);
      gfx_disable(fb, GFX_CAP_DEPTH_TEST);
      c.pass(fb);
      gfx_end_statechange(fb);
      if (c.clockwise)
        quad(fb, 30, 0, 0, H, 0, c.color);  // x runs backwards: the winding turns
      else
        quad(fb, 0, 0, 30, H, 0, c.color);
    });
    capture();
    EXPECT_THAT(at(15, H / 2), near_rgb(c.want, 2)) << c.name;
    EXPECT_THAT(at(50, H / 2), near_rgb((rgba_t{128, 128, 128, 255}), 1)) << c.name << ": outside";
  }
}

TEST_F(gl_test, ALitMaterialTakesTheLightsColour) {
  // A white light straight on: ambient and diffuse; turned away: the ambient alone. The
  // ambient is the light's (1 x 0.1) only: the context adds no base of its own (GL's
  // 0.2), so what no light reaches stays dark.
  struct case_t {
    float light_z;
    rgba_t want;
  } cases[] = {{1, {204, 26, 26, 255}}, {-1, {26, 26, 26, 255}}};
  // Facing the light, red is 0.1 ambient plus 0.7 diffuse, so 0.8 * 255 = 204, while green and
  // blue have only the ambient, 0.1 * 255 = 26. Turned away, the diffuse part is zero and all
  // three are 26.
  for (const case_t& c : cases) {
    frame(black, [&] {
      ortho();
      r_light_t light;
      light.position[2] = c.light_z;
      light.position[3] = 0;  // directional
      gfx_light(fb, 0, &light);
      material_t m{};
      for (int i = 0; i < 3; ++i) m.color[MATERIAL_AMBIENT][i] = 0.1f;
      m.color[MATERIAL_AMBIENT][3] = 1;
      m.color[MATERIAL_DIFFUSE][0] = 0.7f, m.color[MATERIAL_DIFFUSE][1] = m.color[MATERIAL_DIFFUSE][2] = 0;
      m.color[MATERIAL_EMISSION][3] = 1;
      for (int i = 0; i < 3; ++i) light.ambient[i] = 1.0f;
      gfx_light(fb, 0, &light);
      gfx_begin_statechange(fb);
      gfx_disable(fb, GFX_CAP_DEPTH_TEST);
      gfx_material(fb, &m);
      gfx_end_statechange(fb);
      quad(fb, 0, 0, W, H, 0, nullptr);
      // The light is set outside the state change, so it is taken off by hand before the next
      // frame.
      gfx_light(fb, 0, nullptr);
    });
    capture();
    EXPECT_THAT(at(W / 2, H / 2), near_rgb(c.want, 2)) << "light z " << c.light_z;
  }
}

TEST_F(gl_test, AContextCopyTakesTheFrameIntoATexture) {
  texobj_t desc{};
  desc.width = W, desc.height = H;
  desc.depth = 1;
  desc.min_filter = desc.mag_filter = TEXOBJ_FILTER_NEAREST;
  desc.format = TEXOBJ_FORMAT_RGBA8;
  desc.usage = TEXOBJ_TARGET;
  c_item_t* copy = keep(r_texobj_create("/procedural/copy.tobj", &desc));
  ASSERT_TRUE(copy);
  const float cyan[4] = {0, 1, 1, 1};
  // The copy is taken inside the update, after the clear has run, so the texture receives the cyan
  // of this frame.
  frame(cyan, [&] { ASSERT_TRUE(gfx_context_copy(fb, copy, 0)); });
  // Cleared to black this time, so cyan can only come from the copied texture. It has the frame's
  // size, which puts one texel on each pixel.
  frame(black, [&] {
    ortho();
    flat_pass(fb, copy);
    quad(fb, 0, 0, W, H, 0, nullptr);
  });
  capture();
  EXPECT_THAT(at(W / 2, H / 2), near_rgb((rgba_t{0, 255, 255, 255}), 1));
}

TEST_F(gl_test, ProgramKeysBecomeTextureStages) {
  // A texel of (200, 100, 50) under a vertex colour of (128, 255, 0); fog to blue at half.
  temp_tree_t::put(tree.base(), "/t/one.png", png_of_texels(1, 1, {0xFF3264C8}));
  temp_tree_t::put(tree.base(), "/t/one.tobj", "def texture {\n image:\"one.png\"\n filter:\"nearest\"\n}\n");
  c_item_t* tex = keep(mm_precache("/t/one.tobj"));
  ASSERT_TRUE(tex);
  struct case_t {
    const char* keys;
    rgba_t want;
  } cases[] = {
      {"combine:\"texture0 * color\" fog:\"none\"", {100, 100, 0, 255}},
      {"combine:\"texture0\" fog:\"none\"", {200, 100, 50, 255}},
      {"combine:\"texture0 + color\" fog:\"none\"", {255, 255, 50, 255}},
      {"combine:\"texture0\" fog:\"fixed\"", {100, 50, 153, 255}},
      {"combine:\"texture0\" fog:\"constant0\"", {100, 178, 25, 255}},
  };
  int n = 0;
  // Worked per channel: the product is 200 * 128 / 255 = 100, 100 and 0; the sum stops at 255, 255
  // and 50. At depth 10 of 20 the fog takes half, so (200, 100, 50) becomes 100, 50, 153 towards
  // blue, and 100, 178, 25 towards the green constant.
  for (const case_t& c : cases) {
    // Every case gets a file name of its own. The programs stay referenced until TearDown, so a
    // name used twice could find the earlier case's program.
    const std::string name = "/shaders/arb2_fvp/case" + std::to_string(n++) + ".fp";
    temp_tree_t::put(tree.base(), name,
                     std::string("def program {\n kind:\"fp\"\n stage:\"pixel\"\n ") + c.keys + "\n}\n");
    c_item_t* prog = keep(mm_map(name.c_str(), MM_MAP_KEEP | MM_MAP_HW));
    ASSERT_TRUE(prog);
    const uint8_t color[4] = {128, 255, 0, 255};
    fog_params_t fog{};
    fog.enabled = 1;
    fog.mode = GFX_FOG_LINEAR;
    fog.start = 0, fog.end = 20;
    fog.color[2] = 1.0f;
    const float constant0[4] = {0, 1, 0, 0};  // green: the fog colour a constant-fog program reads
    frame(black, [&] {
      perspective();
      gfx_fog(fb, &fog);
      gfx_texture_const(fb, 0, constant0);
      // Programs, like fog, outlast the state change in flat_pass, so this one is still on for the
      // quad and must be unset afterwards.
      gfx_texture_shader(fb, prog);
      flat_pass(fb, tex);
      quad(fb, -100, -100, 100, 100, -10, color);
      gfx_texture_shader(fb, nullptr);
      gfx_fog(fb, nullptr);
    });
    capture();
    EXPECT_THAT(at(W / 2, H / 2), near_rgb(c.want, 2)) << c.keys;
  }
}

TEST_F(gl_test, AProgramThatCannotBeMadeIsNamedOnceAndTheFixedStageDraws) {
  // The text breaks off after a key, with no value and no closing brace.
  temp_tree_t::put(tree.base(), "/shaders/arb/broken.fgl", "def program {\n kind:\"fgl\"\n combine:");
  c_item_t* prog = keep(mm_map("/shaders/arb/broken.fgl", MM_MAP_KEEP | MM_MAP_HW));
  // The item loads even so: mapping takes the bytes as they are, and the failure only comes up
  // when the device is to draw with it.
  ASSERT_TRUE(prog);
  const uint8_t green[4] = {0, 255, 0, 255};
  log_capture_t log;
  // Drawn twice because the message may appear only once: a second attempt to make the program
  // would log it again. Both frames must still show the plain vertex colour.
  for (int i = 0; i < 2; ++i) {
    frame(black, [&] {
      ortho();
      gfx_texture_shader(fb, prog);
      flat_pass(fb, nullptr);
      quad(fb, 0, 0, W, H, 0, green);
      gfx_texture_shader(fb, nullptr);
    });
    capture();
    EXPECT_THAT(at(W / 2, H / 2), near_rgb((rgba_t{0, 255, 0, 255}), 1));
  }
  int named = 0;
  for (const std::string& l : log.lines())
    named += l.find("program '/shaders/arb/broken.fgl' cannot be made") != std::string::npos;
  EXPECT_EQ(named, 1);
}

TEST_F(gl_test, AVertexProgramsConstantsPlaceTheMeshAndItsModelViewFeedsTheFog) {
  // A quad at z 0 moved 10 back by the model-view; linear fog to blue over 0..20.
  struct case_t {
    const char* keys;
    rgba_t want;
  } cases[] = {
      {"transform:\"c0\" modelview:\"c4\"", {128, 0, 128, 255}},  // eye depth 10: half fogged
      {"transform:\"c0\"", {255, 0, 0, 255}},                     // no eye space: the fog sees depth 0
  };
  int n = 0;
  for (const case_t& c : cases) {
    const std::string name = "/shaders/arb2/case" + std::to_string(n++) + ".vp";
    temp_tree_t::put(tree.base(), name,
                     std::string("def program {\n kind:\"vp\"\n stage:\"vertex\"\n ") + c.keys + "\n}\n");
    c_item_t* vp = keep(mm_map(name.c_str(), MM_MAP_KEEP | MM_MAP_HW));
    ASSERT_TRUE(vp);
    const uint8_t red[4] = {255, 0, 0, 255};
    fog_params_t fog{};
    fog.enabled = 1;
    fog.mode = GFX_FOG_LINEAR;
    fog.start = 0, fog.end = 20;
    fog.color[2] = 1.0f;
    frame(black, [&] {
      perspective();
      float mv[16], projection[16], full[16];
      const float back[3] = {0, 0, -10};
      matrix_set_translate(mv, back);
      gfx_view_matrix(projection);
      // The model-view is applied first and the projection after it, so the product takes a vertex
      // from model space to the screen in one step.
      mult_matrix_matrix(full, mv, projection);
      gfx_vertex_const_block(fb, 0, 4, full);
      // Each matrix takes four constants: the product fills 0 to 3 and the model-view 4 to 7,
      // which is what c0 and c4 in the programs' keys refer to.
      gfx_vertex_const_block(fb, 4, 4, mv);
      gfx_vertex_shader(fb, vp);
      gfx_fog(fb, &fog);
      flat_pass(fb, nullptr);
      // At z 0 the quad lies in front of the near plane, so it is visible only if the program's
      // constants move it. At eye depth 10 of 20 half of the red turns to blue; without a
      // model-view key the depth counts as 0, where the fog begins.
      quad(fb, -100, -100, 100, 100, 0, red);
      gfx_fog(fb, nullptr);
      gfx_vertex_shader(fb, nullptr);
    });
    capture();
    EXPECT_THAT(at(W / 2, H / 2), near_rgb(c.want, 3)) << c.keys;
  }
}

TEST_F(gl_test, ADebugLineIsDrawnInItsColourWhereItRuns) {
  // The line runs along y = 10.5, the middle of pixel row 10, so rounding cannot push it into a
  // neighbouring row.
  const float points[9] = {0, 10.5f, 0, 32, 10.5f, 0, 32, 40, 0};
  frame(black, [&] {
    ortho();
    gfx_begin_statechange(fb);
    gfx_disable(fb, GFX_CAP_DEPTH_TEST);
    gfx_end_statechange(fb);
    gfx_line_strip(fb, points, 3, 0xFF00FFFFu, nullptr);  // yellow
  });
  capture();
  EXPECT_THAT(at(16, 10), near_rgb((rgba_t{255, 255, 0, 255}), 1)) << "on the first segment";
  // This point lies inside the triangle the three points span, so the check also fails if the
  // strip were filled.
  EXPECT_THAT(at(16, 20), near_rgb((rgba_t{0, 0, 0, 255}), 0)) << "off the line";
  EXPECT_THAT(at(50, 10), near_rgb((rgba_t{0, 0, 0, 255}), 0)) << "past its end";
}

TEST_F(gl_test, ADepthOnlyProgramWritesNoColour) {
  temp_tree_t::put(
      tree.base(), "/shaders/arb/zfill.fgl",
      "def program {\n kind:\"fgl\"\n stage:\"pixel\"\n combine:\"none\"\n fog:\"none\"\n write:\"depth\"\n}\n");
  c_item_t* zfill = keep(mm_map("/shaders/arb/zfill.fgl", MM_MAP_KEEP | MM_MAP_HW));
  ASSERT_TRUE(zfill);
  const uint8_t red[4] = {255, 0, 0, 255};
  frame(black, [&] {
    ortho();
    gfx_texture_shader(fb, zfill);
    flat_pass(fb, nullptr);
    quad(fb, 0, 0, W, H, 0, red);
    gfx_texture_shader(fb, nullptr);
  });
  capture();
  // No tolerance: the quad covers the whole frame in red, so even a faint trace of colour would
  // mean the program wrote it.
  EXPECT_THAT(at(W / 2, H / 2), near_rgb((rgba_t{0, 0, 0, 255}), 0));
}

// KV_GL_FILL=N counts the draws of the Nth frame shown and logs them; the
// frames before and after it log nothing.
class gl_fill_test : public gl_test {
 protected:
  void SetUp() override {
    // Set before the base SetUp makes the device, and removed right after so that devices of later
    // tests do not count.
    setenv("KV_GL_FILL", "2", 1);
    gl_test::SetUp();
    unsetenv("KV_GL_FILL");
  }
};

TEST_F(gl_fill_test, TheCountedFrameLogsTheFragmentsEachDrawShadesAndThoseThatPass) {
  log_capture_t log;
  const uint8_t red[4] = {255, 0, 0, 255};
  // 20 x 12 pixels drawn twice at one depth: the second draw's fragments all fail "less".
  auto two_quads = [&] {
    ortho();
    gfx_begin_statechange(fb);
    gfx_enable(fb, GFX_CAP_DEPTH_TEST);
    // The clear in frame() resets the depth, so the first quad passes in each frame; the second
    // has equal depth, which is not less.
    gfx_depth_func(fb, GFX_CMP_LESS);
    gfx_texture_object(fb, 0, nullptr);
    gfx_end_statechange(fb);
    quad(fb, 10, 8, 30, 20, 0, red);
    quad(fb, 10, 8, 30, 20, 0, red);
  };
  std::vector<std::string> tables;
  for (int i = 0; i < 3; ++i) {
    frame(black, two_quads);
    // Showing the frame is what moves the count on, so the table of the second frame is in the log
    // once this call returns.
    gfx_swapbuffers(fb);
    int rows = 0;
    for (const std::string& l : log.lines()) rows += l.find("gl fill") != std::string::npos;
    tables.push_back(std::to_string(rows));
  }
  // The log keeps its lines, so these are running totals: nothing after the first frame, four rows
  // after the second, and still four after the third.
  EXPECT_EQ(tables, (std::vector<std::string>{"0", "4", "4"})) << log.text();
  double shaded = 0, passed = 0;
  unsigned draws = 0;
  for (const std::string& l : log.lines()) {
    const size_t at = l.find("gl fill frame: all: ");
    if (at == std::string::npos) continue;
    // The result is the number of values read. The text between them must match too, so a frame
    // with blended draws would stop the scan early and fail.
    ASSERT_EQ(std::sscanf(l.c_str() + at, "gl fill frame: all: %u draws (0 blended), %lf screens shaded, %lf passed",
                          &draws, &shaded, &passed),
              3)
        << l;
  }
  EXPECT_EQ(draws, 2u);
  // The log counts in screens, so multiplying by 64 * 48 gives pixels: 20 * 12 = 240 passed.
  // Shaded has only a lower bound, 480 for both quads.
  EXPECT_NEAR(passed * W * H, 240.0, 2.0) << "the first quad's pixels";
  EXPECT_GE(shaded * W * H, 480.0 - 2.0) << "both quads' fragments are counted";
  EXPECT_TRUE(log.contains("gl fill material: fb")) << log.text();
  EXPECT_TRUE(log.contains("(no queue) -: 2 draws")) << log.text();
}

// Devices made again may stand where the old ones stood: each answers with
// its own backend (the OpenGL one offers no other maker's programs, the
// recorder offers every path).
TEST(gl_devices, DevicesMadeAgainAnswerWithTheirOwnBackends) {
  unsetenv("DISPLAY");
  unsetenv("WAYLAND_DISPLAY");
  // Both orders are run, since an answer kept from an earlier device could only be noticed after a
  // change in that direction.
  for (bool gl_first : {false, true}) {
    SCOPED_TRACE(gl_first ? "OpenGL, then the recorder" : "the recorder, then OpenGL");
    for (bool gl : {gl_first, !gl_first}) {
      gfx_rec_reset();
      vx_host_set_option("gfx", gl ? "gl" : nullptr);
      ASSERT_TRUE(gfx_init_devices());
      vx_host_set_option("gfx", nullptr);
      // Every device is asked, the "gl" one last.
      for (int drv = 0; gfx_driver_get(drv); ++drv)
        for (int i = 0; i < gfx_device_count(gfx_driver_get(drv)); ++i) {
          gfx_device_t* d = gfx_device_get(gfx_driver_get(drv), i);
          ASSERT_TRUE(gfx_device_init(d));
          // Only index 1 in a round that asks for OpenGL is the real device. In the other round
          // the recorder answers for every driver, so all of them must offer the path.
          const bool real = gl && drv == 1;
          EXPECT_EQ(gfx_is_path_available(d, GFX_PATH_NV1X), !real) << gfx_driver_name(gfx_driver_get(drv)) << " " << i;
          EXPECT_TRUE(gfx_is_path_available(d, GFX_PATH_ARB));
        }
      // Shut down in every round, so that the next round's devices are made anew and may reuse the
      // same memory.
      gfx_shutdown_devices();
    }
  }
  // These tests have no fixture, so they do its cleaning up themselves.
  gfx_rec_reset();
  vx_mm_reset();
}

// A display that cannot be reached: one line says so and the device draws off screen.
TEST(gl_window, AnUnreachableDisplayFallsBackToDrawingOffScreen) {
  setenv("DISPLAY", ":4321", 1);
  unsetenv("WAYLAND_DISPLAY");
  gfx_rec_reset();
  vx_host_set_option("gfx", "gl");
  ASSERT_TRUE(gfx_init_devices());
  vx_host_set_option("gfx", nullptr);
  gfx_device_t* gl = gfx_device_get(gfx_driver_get(1), 0);
  // Listening starts just before gfx_device_init, the call that tries the display and logs the
  // fallback.
  log_capture_t log;
  EXPECT_TRUE(gl && gfx_device_init(gl));
  // Removed at once, so that later tests do not try the same unreachable display.
  unsetenv("DISPLAY");
  EXPECT_TRUE(log.contains("[gfx] gl: no window")) << "the fallback is said";
  EXPECT_TRUE(log.contains("off screen"));
  gfx_shutdown_devices();
  gfx_rec_reset();
  vx_mm_reset();
}

}  // namespace
