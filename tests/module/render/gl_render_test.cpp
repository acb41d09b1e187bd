// The module's rendering drawn by the OpenGL device off screen: the ui
// record's programs, streams and pass, and the water-noise texture, reach the pixels.
#include <cstdlib>
#include <cstring>

#include "render/water_noise.h"
#include "render_fixture.h"
#include "vx/math.h"

namespace {

// The capture callback is a plain function without a context argument, so the image has to land in
// a variable of file scope. The next capture overwrites it.
std::vector<uint8_t> shot;
void keep_shot(const gfx_image_t* img) { shot.assign(img->pixels, img->pixels + img->stride * img->height); }

class gl_render_test : public render_test {
 protected:
  // Set in the constructor because the base fixture's set-up, which runs later, opens the device.
  gl_render_test() { driver = 1; }
  void SetUp() override {
    // Without these variables no window system is offered to the device, which then has to draw
    // off screen even on a desktop machine.
    unsetenv("DISPLAY");
    unsetenv("WAYLAND_DISPLAY");
    vx_host_set_option("gfx", "gl");
    render_test::SetUp();
    // The option is needed just while the base sets up; it is a process-wide setting and would
    // otherwise reach later tests.
    vx_host_set_option("gfx", nullptr);
    shdlib_register_all();
    register_shader_instances();
    gfx_rec_trace_enable(false);
  }
  // The image texture's texels, all of one colour.
  void paint_image(const uint8_t rgba[4]) {
    c_item_t* block = mm_sys_get_new_anitem(nullptr);
    block->flags |= CI_F_NO_MLRU | CI_F_LOADED;
    // Header and texels share one block: the 4 x 4 texels of 4 bytes follow the header directly,
    // and texels points there.
    auto* raw = static_cast<uint8_t*>(ci_alloc_mem_fix(block, sizeof(hbmp_t) + 4 * 16));
    auto* h = new (raw) hbmp_t{};
    h->width = h->height = 4;
    h->mip_count = 1;
    h->format = HBMP_FORMAT_RGBA8;
    h->texels = raw + sizeof(hbmp_t);
    for (int i = 0; i < 16; ++i) std::memcpy(h->texels + 4 * i, rgba, 4);
    vx_ci_unpin(block);
    r_texobj_set_pixels(image, block);
    ci_dec_refs(block);
  }
};

TEST_F(gl_render_test, AUiQuadOfTheUiRecordCoversExactlyItsRectangleInItsTexelsColourOnEveryPath) {
  const uint8_t orange[4] = {255, 128, 0, 255};
  paint_image(orange);
  // The fixed vertex stage's paths, and arb2's vertex program with its constants.
  for (gfx_path_t path : {GFX_PATH_GL1X, GFX_PATH_ARB, GFX_PATH_ARB2_FVP, GFX_PATH_ARB2}) {
    start(path);
    // The unit quad scaled to 100 x 60 pixels and moved to (40, 30), as the UI lays out a window.
    float placement[16];
    matrix_set_identity(placement);
    // Rows come first, with the translation in elements 3 and 7: x' = 100x + 40 and y' = 60y + 30,
    // so the corner (1, 1) lands on (140, 90).
    placement[0] = 100, placement[5] = 60;
    placement[3] = 40, placement[7] = 30;
    // The path is part of the name, so a path does not pick up the material made for another.
    const std::string name = "/m/plain" + std::to_string(path) + ".mat";
    r_proto_t* p = proto(material(name.c_str(), gfx_shader_inst_get("ui"), 0), &render_fixture::vpd_plain, placement);
    gfx_view_t v{};
    v.z_near = -1, v.z_far = 1;
    v.flags[0] = GFX_VIEW_ORTHO;
    v.viewport[1] = v.scissor[1] = 320;
    v.viewport[2] = v.scissor[2] = 200;
    // The background is black, so a pixel outside the rectangle must read 0 in the three channels
    // checked.
    const float black[4] = {0, 0, 0, 1};
    gfx_begin_update(fb, path);
    gfx_clear_color(fb, black);
    gfx_clear(fb, true, true, true, false);
    gfx_view_push(&v);
    gfx_viewport(fb, &v);
    gfx_camera_reset();
    gfx_matrix_identity(fb, GFX_MATRIX_CAMERA);
    gfx_end_update(fb);
    render(p, path);
    gfx_view_pop();
    gfx_free_proto(p);
    gfx_screen_capture(keep_shot);
    gfx_try_capture(fb);
    // Besides the size this confirms that the rows have no padding, which the index arithmetic
    // below relies on.
    ASSERT_EQ(shot.size(), 320u * 200u * 4u);
    size_t wrong = 0;
    for (int y = 0; y < 200; ++y)
      for (int x = 0; x < 320; ++x) {
        // Row y of the view is row 199 - y of the capture: y = 30 is found in row 169.
        const uint8_t* px = &shot[(static_cast<size_t>(199 - y) * 320 + static_cast<size_t>(x)) * 4];
        const bool inside = x >= 40 && x < 140 && y >= 30 && y < 90;
        const uint8_t want[3] = {static_cast<uint8_t>(inside ? 255 : 0), static_cast<uint8_t>(inside ? 128 : 0), 0};
        // One level of difference is allowed for rounding. The sum counts wrong channels, so one
        // pixel can add up to three.
        for (int c = 0; c < 3; ++c) wrong += std::abs(px[c] - want[c]) > 1;
      }
    EXPECT_EQ(wrong, 0u) << "path " << path;
  }
}

TEST_F(gl_render_test, TheWaterNoiseTextureChangesBetweenTwoFrames) {
  auto* noise = create_water_noise_texture(vxapi::mem_sys_alloc(sizeof(water_noise_texture_t)), 64, 64,
                                           "/procedural/water_noise.tobj");
  ASSERT_TRUE(noise && noise->texture);
  // The quad fills the 320 x 200 view and shows the texture once, from 0 to 1 in both directions.
  const float pos[12] = {0, 0, 0, 320, 0, 0, 320, 200, 0, 0, 200, 0};
  const float uv[8] = {0, 0, 1, 0, 1, 1, 0, 1};
  const uint16_t idx[6] = {0, 1, 2, 0, 2, 3};
  auto frame_at = [&](float time) {
    // The texture is brought to the given time before the update begins, so the draw below samples
    // the new texels.
    noise->update(time);
    gfx_view_t v{};
    v.z_near = -1, v.z_far = 1;
    v.flags[0] = GFX_VIEW_ORTHO;
    v.viewport[1] = v.scissor[1] = 320;
    v.viewport[2] = v.scissor[2] = 200;
    gfx_begin_update(fb, GFX_PATH_ARB);
    gfx_viewport(fb, &v);
    gfx_matrix_identity(fb, GFX_MATRIX_CAMERA);
    gfx_matrix_identity(fb, GFX_MATRIX_MODEL);
    gfx_begin_statechange(fb);
    gfx_disable(fb, GFX_CAP_DEPTH_TEST);
    gfx_texture_object(fb, 0, noise->texture);
    gfx_end_statechange(fb);
    vertex_stream_t vs{};
    vs.vertex_count = 4;
    vs.fibres[GFX_FIBRE_POSITION] = {12, pos, 0, GFX_FMT_FLOAT3, {}};
    vs.fibres[GFX_FIBRE_TEXCOORD0] = {8, uv, 0, GFX_FMT_FLOAT2, {}};
    index_stream_t is{6, GFX_FMT_INDEX16, idx, 1};
    gfx_vertex_stream(fb, &vs);
    gfx_index_stream(fb, &is);
    gfx_draw(fb, GFX_DRAW_TRIANGLES);
    gfx_end_update(fb);
    gfx_screen_capture(keep_shot);
    gfx_try_capture(fb);
    // Returned as a copy, so the first frame survives the capture of the second.
    return shot;
  };
  const std::vector<uint8_t> first = frame_at(0.5f), second = frame_at(1.5f);
  ASSERT_EQ(first.size(), second.size());
  // The sample sea's slopes are gentle (a few levels about 127): any change of a pixel counts.
  size_t changed = 0, varied = 0;
  for (size_t i = 0; i < first.size(); i += 4) {
    // Red and green are compared and a pixel counts once, however large its change.
    changed += std::abs(first[i] - second[i]) + std::abs(first[i + 1] - second[i + 1]) > 0;
    varied += first[i] != first[0];
  }
  // A tenth of the pixels must differ from the first pixel: 6400 of 64000 for a 320 x 200 capture.
  EXPECT_GT(varied, first.size() / 4 / 10) << "the first frame shows a sea, not a flat colour";
  EXPECT_GT(changed, first.size() / 4 / 10) << "the sea moved between the frames";
  delete noise;
}

}  // namespace
