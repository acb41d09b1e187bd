// Texture objects, materials, drawables, aliases and device uploads.
#include <cstring>
#include <new>

#include "engine/gfx/gfx_fixture.h"

namespace {

// Follows textures from definition files, generators or descriptions made in code through to the
// device, along with the materials that name them and the drawables that render into them. Tests
// write small files with put, load them through the resource manager, and then compare the
// recorder's counts of uploads, binds, copies and face updates. Pinning an item yields its data,
// and a successful pin is matched by an unpin. References handed to keep are dropped by the
// fixture at the end of the test.
const shader_option_t lit_options[] = {{"two_sided", 0x1}, {"alpha_test", 0x2}, {nullptr, 0}};
r_shader_t lit = {"lit", "lit", lit_options, nullptr, nullptr, nullptr};

// Describes a cube without giving it any texels, since TEXOBJ_TARGET marks it as something to
// render into. All three dimensions take the edge length.
texobj_t cube_desc(uint32_t edge) {
  texobj_t d{};
  d.kind = TEXOBJ_KIND_CUBE;
  d.wrap[0] = d.wrap[1] = d.wrap[2] = TEXOBJ_WRAP_CLAMP;
  d.width = d.height = d.depth = edge;
  d.min_filter = TEXOBJ_FILTER_LINEAR_MIPMAP_LINEAR;
  d.mag_filter = TEXOBJ_FILTER_LINEAR;
  d.format = TEXOBJ_FORMAT_RGBA8;
  d.quality = TEXOBJ_QUALITY_FULL;
  d.usage = TEXOBJ_TARGET;
  return d;
}

class texture_test : public gfx_test {
 protected:
  void SetUp() override {
    gfx_test::SetUp();
    // The shader is registered before the instance, because the instance refers to it by the name
    // "lit".
    gfx_shader_register(&lit);
    const char* const opts[] = {"two_sided", nullptr};
    gfx_shader_inst_register("model", "lit", "solid", opts, nullptr);
    // Red is the lowest byte of the colour, so 0xFF0000FF is opaque red and the first pixel reads
    // back as 255, 0.
    put("/textures/grass.png", png_bytes(4, 2, 0xFF0000FF));
    // The image name has no leading slash and is looked up beside the .tobj, giving
    // /textures/grass.png.
    put("/textures/grass.tobj", "def texture {\n  image:\"grass.png\"\n  wrap:\"clamp\"\n  filter:\"linear\"\n}\n");
  }
  // Releases what a test took before the resource manager is reset.
  void TearDown() override {
    for (c_item_t* i : held) ci_dec_refs(i);
    gfx_test::TearDown();
  }
  // Takes over one reference per call and returns the item, so a call that yields a reference can
  // be wrapped in place. Don't also release an item passed here, or its count drops once too
  // often.
  c_item_t* keep(c_item_t* i) {
    held.push_back(i);
    return i;
  }
  std::vector<c_item_t*> held;
};

TEST_F(texture_test, TobjLoadsItsPngAndUploadsOnceUntilChanged) {
  c_item_t* tex = keep(mm_precache("/textures/grass.tobj"));
  auto* obj = static_cast<texobj_t*>(vx_ci_pin(tex));
  ASSERT_TRUE(obj);
  EXPECT_EQ(obj->width, 4u);
  EXPECT_EQ(obj->height, 2u);
  EXPECT_EQ(obj->wrap[0], TEXOBJ_WRAP_CLAMP);
  EXPECT_EQ(obj->min_filter, TEXOBJ_FILTER_LINEAR);
  gfx_image_t img{};
  ASSERT_TRUE(gfx_get_image(tex, &img));
  EXPECT_EQ(img.width, 4);
  EXPECT_EQ(img.pixels[0], 255);
  EXPECT_EQ(img.pixels[1], 0);
  vx_ci_unpin(tex);

  gfx_texture_object(fb, 0, tex);
  // Binding to a second unit reuses the device copy: two binds but one upload.
  gfx_texture_object(fb, 1, tex);
  gfx_rec_texture_t info{};
  ASSERT_TRUE(gfx_rec_texture(tex, &info));
  EXPECT_EQ(info.uploads, 1);
  EXPECT_EQ(info.binds, 2);
  // Setting the flag by hand stands for an edit of the texels. The next bind uploads again and
  // clears the flag, so later binds don't repeat the work.
  tex->flags |= CI_F_CHANGED;
  gfx_texture_object(fb, 0, tex);
  ASSERT_TRUE(gfx_rec_texture(tex, &info));
  EXPECT_EQ(info.uploads, 2);
  EXPECT_FALSE(tex->flags & CI_F_CHANGED);
  EXPECT_EQ(gfx_rec_trace_calls(gfx_rec_trace(), {"upload"}).front(), "upload /textures/grass.tobj 4x2 1");
}

TEST_F(texture_test, BadTextureFilesAreLoggedAndLoadNothing) {
  // The first eight bytes are a valid PNG signature, so a check of the signature alone would
  // accept this file; the failure has to come from what follows.
  put("/bad/corrupt.png", "\x89PNG\r\n\x1a\nnot really");
  struct case_t {
    const char* file;
    const char* text;
    const char* cause;
  } cases[] = {
      {"/bad/missing.tobj", "def texture { image:\"nowhere.png\" }", "nowhere.png"},
      {"/bad/corrupt.tobj", "def texture { image:\"corrupt.png\" }", "corrupt.png"},
      {"/bad/escape.tobj", "def texture { image:\"../grass.png\" }", "bad image name"},
      {"/bad/kind.tobj", "def texture { kind:\"volume\" image:\"x.png\" }", "unknown kind"},
      {"/bad/noimage.tobj", "def texture { wrap:\"clamp\" }", "no image"},
      {"/bad/cube.tobj", "def texture { kind:\"cube\" face0:\"../x.png\" }", "bad image name"},
  };
  for (const case_t& c : cases) {
    put(c.file, c.text);
    // A fresh capture for each case keeps one file's messages from satisfying the checks of the
    // next.
    log_capture_t log;
    c_item_t* t = keep(mm_precache(c.file));
    // The failure is read from the null pin, so there is nothing to unpin.
    EXPECT_EQ(vx_ci_pin(t), nullptr) << c.file;
    EXPECT_TRUE(log.contains(c.file)) << c.file;
    EXPECT_TRUE(log.contains(c.cause)) << c.file;
  }
}

TEST_F(texture_test, GeneratedNormalCubePointsEachFaceOutward) {
  put("/shaders/arb/normcube.tobj", "def texture { generate:\"normal_cube\" size:\"8\" }");
  c_item_t* t = keep(mm_map("/shaders/arb/normcube.tobj", MM_MAP_KEEP | MM_MAP_HW));
  ASSERT_TRUE(t);
  auto* obj = static_cast<texobj_t*>(vx_ci_pin(t));
  ASSERT_TRUE(obj);
  EXPECT_EQ(obj->kind, TEXOBJ_KIND_CUBE);
  const uint8_t* px = obj->image->texels;
  const size_t face = 8 * 8 * 4;
  // Faces follow one another as +x, -x, +y, each 8 * 8 * 4 = 256 bytes, so the green checked for
  // +y is at byte 513. These are corner texels, where the outward part of the normal is smallest,
  // about 0.58 at the very corner. Packed as n * 0.5 + 0.5 that is about 201 of 255, or 54 when
  // negative, hence limits of 200 and 60 instead of the extremes.
  EXPECT_GT(px[0], 200) << "+x face: red high";
  EXPECT_LT(px[face], 60) << "-x face: red low";
  EXPECT_GT(px[2 * face + 1], 200) << "+y face: green high";
  vx_ci_unpin(t);
}

TEST_F(texture_test, MaterialFileResolvesItsInstanceOptionsAndTextures) {
  put("/materials/sub/grass.tobj", "def texture { image:\"/textures/grass.png\" }");
  put("/materials/field.mat",
      "def material {\n shader:\"model\"\n options:\"two_sided|alpha_test\"\n"
      " texture0:\"/textures/grass.tobj\"\n texture8:\"sub/grass.tobj\"\n texture9:\"../up.tobj\"\n"
      " diffuse:\"0.5 0.25 1\"\n shininess:\"12\"\n alpha_ref:\"0.3\"\n param0:\"100 200\"\n surface:\"19\"\n}\n");
  // The capture must be open before the material loads, because the complaint about texture9 is
  // made during loading.
  log_capture_t log;
  c_item_t* item = gfx_material_precache(keep(mm_precache("/materials/field.mat")));
  ASSERT_TRUE(item);
  auto* m = static_cast<material_t*>(vx_ci_pin(item));
  ASSERT_TRUE(m);
  EXPECT_EQ(m->instance, gfx_shader_inst_get("model"));
  // The instance was registered with two_sided alone; the material's own list gives 0x1 | 0x2 =
  // 0x3.
  EXPECT_EQ(m->options, 0x3u);
  EXPECT_FLOAT_EQ(m->color[MATERIAL_DIFFUSE][1], 0.25f);
  // The file gives only three diffuse numbers, and the missing fourth becomes 1.
  EXPECT_FLOAT_EQ(m->color[MATERIAL_DIFFUSE][3], 1.0f);
  EXPECT_FLOAT_EQ(m->shininess, 12.0f);
  EXPECT_FLOAT_EQ(m->alpha_ref, 0.3f);
  EXPECT_FLOAT_EQ(m->params[0][1], 200.0f);
  // 19 is binary 10011, and keeping the low four bits leaves 0011, which is 3.
  EXPECT_EQ(m->surface, 3u) << "the low four bits";
  ASSERT_TRUE(m->textures[0] && m->textures[8]);
  // A relative texture name is resolved against the material's directory, not the root.
  EXPECT_STREQ(m->textures[8]->name, "/materials/sub/grass.tobj");
  // A bad texture name costs only its own slot; the rest of the material still loads.
  EXPECT_EQ(m->textures[9], nullptr);
  EXPECT_TRUE(log.contains("bad texture name '../up.tobj'"));
  int w = 0, h = 0;
  EXPECT_TRUE(m->get_size(&w, &h));
  EXPECT_EQ(w, 4);
  EXPECT_EQ(h, 2);
  vx_ci_unpin(item);

  c_item_t* tex = keep(mm_precache("/textures/grass.tobj"));
  EXPECT_EQ(gfx_material_precache(tex), nullptr) << "a texture is no material";
}

TEST_F(texture_test, CubeDrawableUpdatesItsSixFaces) {
  const texobj_t desc = cube_desc(64);
  c_item_t* cube = keep(r_texobj_create("/procedural/environment.tobj", &desc));
  ASSERT_TRUE(cube);
  // Loading the image first occupies the name with an item of another type, which the creation
  // below must refuse to take over.
  keep(mm_precache("/textures/grass.png"));
  EXPECT_EQ(r_texobj_create("/textures/grass.png", &desc), nullptr) << "the name is another type's";
  gfx_drawable_t* d = gfx_drawable_create(device, GFX_DRAWABLE_TEXTURE, cube);
  ASSERT_TRUE(d);
  r_context_t* ctx = gfx_drawable_context(d);
  int w = 0, h = 0;
  gfx_drawable_get_size(d, &w, &h);
  EXPECT_EQ(w, 64);
  gfx_get_window_size(ctx, &w, &h);
  EXPECT_EQ(h, 64);
  gfx_begin_update(ctx, GFX_PATH_ARB);
  // The loop relies on the six face constants being consecutive. Each clear sits between the begin
  // and end of its own face.
  for (int face = GFX_FACE_POS_X; face <= GFX_FACE_NEG_Z; ++face) {
    gfx_drawable_begin_update(d, face);
    gfx_clear(ctx, false, true, false, false);
    gfx_drawable_end_update(d, face);
  }
  log_capture_t log;
  // Face 0 is the plane of a flat texture, which a cube does not have. The call is logged and
  // traced, which makes seven trace lines, yet only six face updates are counted.
  gfx_drawable_begin_update(d, GFX_FACE_PLANE);
  EXPECT_TRUE(log.contains("no face 0"));
  gfx_end_update(ctx);
  gfx_rec_texture_t info{};
  ASSERT_TRUE(gfx_rec_texture(cube, &info));
  // One bit for each of the six faces, so 0x3F says that none was missed.
  EXPECT_EQ(info.faces, 0x3Fu);
  EXPECT_EQ(info.face_updates, 6);
  EXPECT_EQ(info.uploads, 0) << "a render target has no texels to upload";
  EXPECT_EQ(gfx_rec_trace_calls(gfx_rec_trace(), {"drawable_begin_update"}).size(), 7u);
  gfx_drawable_destroy(d);

  // Without cube maps there is no cube drawable.
  gfx_rec_set_query(GFX_Q_CUBE_MAPS, 0);
  // The cube itself is still valid, so the refusal comes from the device's changed answer, which
  // is asked for again on each creation.
  EXPECT_EQ(gfx_drawable_create(device, GFX_DRAWABLE_TEXTURE, cube), nullptr);
}

TEST_F(texture_test, ANamedTextureIsMadeAgainInPlaceForTheMaterialsThatNameIt) {
  put("/materials/water.mat", "def material { shader:\"model\" texture7:\"/procedural/water_env.tobj\" }");
  c_item_t* mat = keep(mm_precache("/materials/water.mat"));
  auto* m = static_cast<material_t*>(vx_ci_pin(mat));
  ASSERT_TRUE(m);
  // The material already holds an item under this name although no texture has been created for it
  // yet. Later creations must fill this same item, or the material would keep pointing at an empty
  // one.
  c_item_t* named = m->textures[7];
  vx_ci_unpin(mat);
  // The second edge differs from the first, so leftover data from the first round would show up as
  // a wrong drawable size.
  for (uint32_t edge : {64u, 32u}) {
    const texobj_t desc = cube_desc(edge);
    c_item_t* cube = r_texobj_create("/procedural/water_env.tobj", &desc);
    ASSERT_EQ(cube, named) << edge;
    gfx_drawable_t* d = gfx_drawable_create(device, GFX_DRAWABLE_TEXTURE, cube);
    int w = 0, h = 0;
    gfx_drawable_get_size(d, &w, &h);
    EXPECT_EQ(static_cast<uint32_t>(w), edge);
    gfx_drawable_destroy(d);
    // Only the reference from the creation is dropped. The material's own reference keeps the item
    // alive for the next round.
    ci_dec_refs(cube);  // a video shutdown
  }
  const texobj_t desc = cube_desc(8);
  c_item_t* pinned = keep(r_texobj_create("/procedural/busy.tobj", &desc));
  vx_ci_pin(pinned);
  // A pinned item may have its data in use, so making it again in place is refused.
  EXPECT_EQ(r_texobj_create("/procedural/busy.tobj", &desc), nullptr);
  vx_ci_unpin(pinned);
}

TEST_F(texture_test, PixelBlockChangesAreUploadedAgain) {
  // Seven levels from 64 down to 1: 4096 + 1024 + 256 + 64 + 16 + 4 + 1 = 5461.
  const uint32_t n = hbmp_pixel_count(64, 64, 7);
  EXPECT_EQ(n, 5461u);
  hbmp_t* h = nullptr;
  c_item_t* block = new_pixel_block(64, 7, &h);

  texobj_t desc{};
  desc.width = desc.height = 64;
  desc.depth = 1;
  desc.min_filter = desc.mag_filter = TEXOBJ_FILTER_LINEAR;
  desc.format = desc.quality = 1;
  c_item_t* tex = keep(r_texobj_create("/procedural/water_noise.tobj", &desc));
  ASSERT_TRUE(r_texobj_set_pixels(tex, block));
  ci_dec_refs(block);  // the texture holds it now
  gfx_texture_object(fb, 0, tex);
  gfx_texture_object(fb, 0, tex);
  gfx_rec_texture_t info{};
  ASSERT_TRUE(gfx_rec_texture(tex, &info));
  EXPECT_EQ(info.uploads, 1);
  EXPECT_EQ(info.levels, 7u);
  // The flag is set on the pixel block and not on the texture, so a bind has to look through to
  // the block to notice the change.
  block->flags |= CI_F_CHANGED;
  gfx_texture_object(fb, 0, tex);
  ASSERT_TRUE(gfx_rec_texture(tex, &info));
  EXPECT_EQ(info.uploads, 2);
}

TEST_F(texture_test, AnAliasBindsItsTargetsDeviceCopy) {
  c_item_t* generic = keep(mm_precache("/textures/grass.tobj"));
  const texobj_t desc = cube_desc(16);
  c_item_t* cube = keep(r_texobj_create("/procedural/environment.tobj", &desc));
  c_item_t* alias = keep(mm_sys_get_new_item(nullptr));
  alias->flags |= 0x2212;
  ci_set_name(alias, "/procedural/reflection.tobj");
  ci_set_alias(alias, generic);
  gfx_texture_object(fb, 7, alias);
  gfx_rec_texture_t info{};
  ASSERT_TRUE(gfx_rec_texture(generic, &info));
  EXPECT_EQ(info.width, 4u);
  // The target is looked up when the alias is bound, so the same alias is bound again to reach the
  // cube.
  ci_set_alias(alias, cube);
  gfx_texture_object(fb, 7, alias);
  ASSERT_TRUE(gfx_rec_texture(cube, &info));
  EXPECT_EQ(info.kind, TEXOBJ_KIND_CUBE);
  // The unit remembers the alias itself and not the target it led to.
  EXPECT_EQ(gfx_rec_state(fb)->pass.units[7].texture, alias);
  // Unhooks the alias before the fixture releases the items, so it doesn't still point at the cube
  // then.
  ci_set_alias(alias, nullptr);
}

TEST_F(texture_test, ContextCopiesGoIntoTheirTexture) {
  texobj_t desc{};
  desc.width = desc.height = 64;
  desc.wrap[0] = desc.wrap[1] = TEXOBJ_WRAP_CLAMP;
  desc.usage = TEXOBJ_TARGET;
  // A null name makes an anonymous item, which the flag below confirms.
  c_item_t* icon = keep(r_texobj_create(nullptr, &desc));
  ASSERT_TRUE(icon);
  EXPECT_TRUE(icon->flags & CI_F_ANON);
  EXPECT_TRUE(gfx_context_copy(fb, icon, 0));
  EXPECT_TRUE(gfx_context_copy(fb, icon, 0));
  gfx_rec_texture_t info{};
  ASSERT_TRUE(gfx_rec_texture(icon, &info));
  EXPECT_EQ(info.copies, 2);
  texobj_t bad = desc;
  // A zero width is refused, whereas the zero depth left in desc was accepted for this flat
  // texture.
  bad.width = 0;
  EXPECT_EQ(r_texobj_create(nullptr, &bad), nullptr);
}

TEST_F(texture_test, ProgramItemsAreMappedFromTheirPathDirectory) {
  put("/shaders/arb/unlit.fgl", "def program { stage:\"pixel\" }");
  c_item_t* prog = keep(mm_map("/shaders/arb/unlit.fgl", MM_MAP_KEEP | MM_MAP_HW));
  ASSERT_TRUE(prog);
  EXPECT_TRUE(vx_ci_pin(prog));
  vx_ci_unpin(prog);
  EXPECT_EQ(mm_map("/shaders/arb/missing.fgl", MM_MAP_KEEP | MM_MAP_HW), nullptr);
  // A null vertex program selects the fixed pipeline, which the trace writes as "fixed".
  gfx_vertex_shader(fb, nullptr);
  gfx_texture_shader(fb, prog);
  EXPECT_EQ(gfx_rec_state(fb)->texture_program, prog);
  auto calls = gfx_rec_trace_calls(gfx_rec_trace(), {"vertex_shader", "texture_shader"});
  EXPECT_EQ(gfx_rec_golden_diff({"vertex_shader fixed", "texture_shader /shaders/arb/unlit.fgl"}, calls), "");
}

TEST(gfx_image, ColourHelpers) {
  EXPECT_EQ(rgb_scale(0xFFFFFFFF, 0x80402010), 0x80402010u);
  // Each byte is scaled by its own counterpart: FF keeps 12 whole, and the 00 bytes turn 34, 56
  // and 78 into 0.
  EXPECT_EQ(rgb_scale(0xFF000000, 0x12345678), 0x12000000u);
  const uint8_t rgb[6] = {1, 2, 3, 4, 5, 6};
  uint8_t rgba[8];
  // The count is in pixels, so 2 reads six bytes and writes eight, with 255 filled in as each
  // alpha.
  rgb_rgba(rgba, rgb, 2);
  EXPECT_EQ(rgba[3], 255);
  EXPECT_EQ(rgba[6], 6);
  // Each side halves but stops at 1: 8x2, 4x1, 2x1 and 1x1.
  EXPECT_EQ(hbmp_pixel_count(8, 2, 4), 16u + 4u + 2u + 1u);
}

}  // namespace
