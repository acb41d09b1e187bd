// The lit transition records: texture 0 passing into texture 1 under the
// transition texture (texture 2), lit. lit_transition draws on every path,
// in one pass where the units allow and else in two; the normal-mapped and
// offset-mapped ones draw their own passes on some vertex-program paths and
// fall back along offset map -> normal map -> lit_transition elsewhere.
#include "base/engine_api.h"
#include "base/item_lock.h"
#include "render/shdlib_local.h"

namespace {

// Draws a lit surface that passes from texture 0 to texture 1 under the transition texture, in as
// many passes as the path and device allow. lit_transition_init loads the programs and, on arb,
// records the chosen variant and its fibre maps. transition_draw picks two_pass, one_pass or
// one_texture from the path and that shared state, so init has to run for a path before its first
// render. The two mapped records leave loading, fallback and locking to the shd_mapped functions
// and supply mapped_own, which runs on the paths in a record's mask.
const char* const prefix = "[lit]";

// Fibre 10 (the transition texture's coordinates) goes to the slot of the unit that holds it.
const fibre_map_t first_pass[] = {{0, 0}, {2, 2}, {3, 3}, {8, 8}, {0, SHD_FIBRE_END}};
// The first number of a pair is the slot to fill, the second the proto fibre that feeds it: {9,
// 10} gives unit 1, which holds the transition texture in this pass, fibre 10. Unit 0 keeps fibre
// 8, because both surfaces share one set of coordinates.
const fibre_map_t second_pass[] = {{0, 0}, {2, 2}, {3, 3}, {8, 8}, {9, 10}, {0, SHD_FIBRE_END}};
// Slot 9, for texture 1, reads fibre 8 again, so the proto needs no separate coordinates for the
// second surface.
const fibre_map_t three_sets[] = {{0, 0}, {2, 2}, {3, 3}, {8, 8}, {9, 8}, {10, 10}, {0, SHD_FIBRE_END}};
// Fits the texture order one_pass binds for ARB_4TMU: the transition texture on unit 0 takes fibre
// 10, the surfaces on units 1 and 2 both take fibre 8.
const fibre_map_t transition_first[] = {{0, 0}, {2, 2}, {3, 3}, {8, 10}, {9, 8}, {10, 8}, {0, SHD_FIBRE_END}};

// The arb variants by number.
enum { ARB_TWO_PASS = 0, ARB_CROSSBAR = 1, ARB_4TMU = 2, ARB_COMBINE4 = 3 };
// A null second file means one program and one pass. The last entry needs nothing, so even the
// weakest device has a match; lit_transition_init uses the chosen entry without a null test and
// depends on that.
const shd_variant_t arb_variants[] = {
    {SHD_NEED_3TMU | SHD_NEED_CROSSBAR, ARB_CROSSBAR, {"lit_transition.cb.fgl", nullptr}, {three_sets, nullptr}},
    {SHD_NEED_3TMU | SHD_NEED_COMBINE4, ARB_COMBINE4, {"lit_transition.nvx.fgl", nullptr}, {three_sets, nullptr}},
    {SHD_NEED_4TMU, ARB_4TMU, {"lit_transition.4tmu.fgl", nullptr}, {transition_first, nullptr}},
    {0, ARB_TWO_PASS, {"lit_transition_0.fgl", "lit_transition_1.fgl"}, {first_pass, second_pass}},
};

// lit_transition per path in load order: the pixel program (two on gl1x with
// two units, arb's variant 0 and nv1x) on the fixed paths, else the vertex
// then the pixel program.
shd_handle_set_t transition_handles{};
shd_once_t transition_once;
// Set by lit_transition_init on arb and read at draw time. The number, arb_maps and the loaded
// programs come from one table entry and must change together, or coordinates would reach the
// wrong units.
int arb_variant = ARB_TWO_PASS;
const fibre_map_t* arb_maps[2] = {first_pass, second_pass};

// Takes file names that already carry their suffix, hence the empty kind. With a null second name
// the count is 1, which keeps the unfilled buffer b out of use.
void transition_load(gfx_path_t path, const shd_path_info_t* info, const char* first, const char* second) {
  char a[128], b[128];
  shd_program_name(a, sizeof a, info->dir, first, "");
  if (second) shd_program_name(b, sizeof b, info->dir, second, "");
  const char* const names[2] = {a, b};
  shd_load_handles(transition_handles, path, prefix, names, second ? 2 : 1);
}

// Draws texture 0 lit and opaque, then texture 1 lit and blended over it, both through the fixed
// vertex stage. The material stays pinned across both passes, and each exit after a successful
// acquire releases it.
bool two_pass(gfx_path_t path, r_context_t* context, r_proto_t* proto, c_item_t* const programs[2],
              const fibre_map_t* const maps[2]) {
  auto* material = static_cast<const material_t*>(citem_acquire(proto->material));
  if (!material) return false;
  vxapi::gfx_vertex_shader(context, nullptr);
  vxapi::gfx_texture_shader(context, programs[0]);
  if (!shd_bind_mapped_streams(context, proto, maps[0], 0x8)) {
    citem_release(proto->material);
    return false;
  }
  vxapi::gfx_begin_statechange(context);
  vxapi::gfx_texture_object(context, 0, material->textures[0]);
  shd_cull(context);
  shd_load_transform(path, context, proto, 0);
  vxapi::gfx_color_material(context, GFX_COLOR_MATERIAL_AMBIENT_DIFFUSE);
  vxapi::gfx_material(context, material);
  vxapi::gfx_end_statechange(context);
  vxapi::gfx_draw(context, proto->draw);
  // The second surface and the transition texture over the first.
  vxapi::gfx_texture_shader(context, programs[1]);
  // 0x408 adds bit 10 to the first pass's 0x8, for the fibre second_pass puts in slot 9. A failure
  // here returns false with the first surface already drawn.
  if (!shd_bind_mapped_streams(context, proto, maps[1], 0x408)) {
    citem_release(proto->material);
    return false;
  }
  vxapi::gfx_begin_statechange(context);
  vxapi::gfx_texture_object(context, 0, material->textures[1]);
  vxapi::gfx_texture_object(context, 1, material->textures[2]);
  // The same transform as in the first pass, so that the second draw lands on the same pixels.
  shd_load_transform(path, context, proto, 0);
  shd_cull(context);
  // Without blending the second surface would replace the first instead of mixing with it.
  shd_blend_alpha(context);
  vxapi::gfx_color_material(context, GFX_COLOR_MATERIAL_AMBIENT_DIFFUSE);
  vxapi::gfx_material(context, material);
  vxapi::gfx_end_statechange(context);
  vxapi::gfx_draw(context, proto->draw);
  citem_release(proto->material);
  return true;
}

// Binds both surfaces and the transition texture together. A null vertex program selects the fixed
// vertex stage; a null map binds the proto's fibres unmapped.
bool one_pass(gfx_path_t path, r_context_t* context, r_proto_t* proto, c_item_t* vertex, c_item_t* pixel,
              const fibre_map_t* map) {
  auto* material = static_cast<const material_t*>(citem_acquire(proto->material));
  if (!material) return false;
  vxapi::gfx_vertex_shader(context, vertex);
  vxapi::gfx_texture_shader(context, pixel);
  // The unmapped form also names bit 9 (0x608 against 0x408), since there slot 9 is not filled
  // from fibre 8 by a map.
  if (!(map ? shd_bind_mapped_streams(context, proto, map, 0x408) : shd_bind_streams(context, proto, 0x105, 0x608))) {
    citem_release(proto->material);
    return false;
  }
  vxapi::gfx_begin_statechange(context);
  // The path is tested too because arb_variant keeps its value after arb is left, and the other
  // paths need the plain texture order.
  if (path == GFX_PATH_ARB && arb_variant == ARB_4TMU) {
    // The transition texture twice: the program reads it first and last.
    const int textures[4] = {2, 0, 1, 2};
    // Unit 0 gets textures[2], unit 1 textures[0], unit 2 textures[1] and unit 3 textures[2]
    // again; the first three match slots 8, 9 and 10 of transition_first.
    for (int u = 0; u < 4; ++u) vxapi::gfx_texture_object(context, u, material->textures[textures[u]]);
  } else {
    for (int u = 0; u < 3; ++u) vxapi::gfx_texture_object(context, u, material->textures[u]);
  }
  shd_load_transform(path, context, proto, 0);
  shd_cull(context);
  shd_lit_vertex_stage(path, context, proto, material);
  shd_fog_constant(path, context, 0);
  vxapi::gfx_end_statechange(context);
  vxapi::gfx_draw(context, proto->draw);
  citem_release(proto->material);
  return true;
}

// gl1x with one unit: the first surface alone.
bool one_texture(gfx_path_t path, r_context_t* context, r_proto_t* proto, c_item_t* pixel) {
  auto* material = static_cast<const material_t*>(citem_acquire(proto->material));
  if (!material) return false;
  vxapi::gfx_vertex_shader(context, nullptr);
  vxapi::gfx_texture_shader(context, pixel);
  // Bits 9 and 10 are left out, as no second surface or transition texture is bound to read them.
  if (!shd_bind_streams(context, proto, 0x105, 0x8)) {
    citem_release(proto->material);
    return false;
  }
  vxapi::gfx_begin_statechange(context);
  vxapi::gfx_texture_object(context, 0, material->textures[0]);
  shd_cull(context);
  vxapi::gfx_color_material(context, GFX_COLOR_MATERIAL_AMBIENT_DIFFUSE);
  vxapi::gfx_material(context, material);
  shd_load_transform(path, context, proto, 0);
  vxapi::gfx_end_statechange(context);
  vxapi::gfx_draw(context, proto->draw);
  citem_release(proto->material);
  return true;
}

// Chooses the draw from the path and from what lit_transition_init loaded, so the cases here and
// there must agree on the number and order of the handles. The draws' results are dropped: a proto
// that cannot be bound is skipped for the frame.
void transition_draw(gfx_path_t path, r_context_t* context, r_proto_t* proto) {
  const shd_handles_t& h = shd_handles_of(transition_handles, path);
  static const fibre_map_t* const pass_maps[2] = {first_pass, second_pass};
  switch (path) {
    case GFX_PATH_GL1X:
      // The second handle is filled when init found two texture units; its absence selects the
      // single-texture draw.
      if (h.items[1])
        two_pass(path, context, proto, h.items, pass_maps);
      else
        one_texture(path, context, proto, h.items[0]);
      break;
    case GFX_PATH_ARB:
      if (arb_variant == ARB_TWO_PASS)
        two_pass(path, context, proto, h.items, arb_maps);
      else
        one_pass(path, context, proto, nullptr, h.items[0], arb_maps[0]);
      break;
    case GFX_PATH_NV1X:
      two_pass(path, context, proto, h.items, pass_maps);
      break;
    case GFX_PATH_NV2X_FVP:
      one_pass(path, context, proto, nullptr, h.items[0], three_sets);
      break;
    default:
      // Follows the load order of init's default case: the pixel program alone as items[0], or the
      // vertex program first and the pixel program second.
      if (shd_is_fixed_vertex_path(path))
        one_pass(path, context, proto, nullptr, h.items[0], nullptr);
      else
        one_pass(path, context, proto, h.items[0], h.items[1], nullptr);
  }
}

// Material textures for units 0 to 4: the two surfaces, the transition texture, then the normal
// maps of the first and second surface.
const int transition_textures[] = {0, 1, 2, 8, 9};

// nv2x: each surface with its normal map in a pass of its own, the second
// blended over the first under the transition texture.
bool normal_map_two_pass(gfx_path_t path, r_context_t* context, r_proto_t* proto, const shd_handles_t& h) {
  auto* material = static_cast<const material_t*>(citem_acquire(proto->material));
  if (!material) return false;
  // Material textures by unit; -1 the cube map.
  const int passes[2][4] = {{0, 8, -1, -1}, {1, 9, -1, 2}};
  for (int p = 0; p < 2; ++p) {
    vxapi::gfx_vertex_shader(context, h.items[0]);
    // shd_mapped_init loads the vertex program, the two pixel programs and the cube map in that
    // order, so pass 0 takes items[1], pass 1 items[2], and the cube is items[3].
    vxapi::gfx_texture_shader(context, h.items[1 + p]);
    if (!shd_bind_streams(context, proto, 0x905, 0x8)) {
      citem_release(proto->material);
      return false;
    }
    vxapi::gfx_begin_statechange(context);
    // The first pass stops at three units, so the last -1 in its row is padding and is never bound
    // as a cube. The second pass goes on to unit 3 for the transition texture.
    for (int u = 0; u < (p == 0 ? 3 : 4); ++u) {
      const int t = passes[p][u];
      vxapi::gfx_texture_object(context, u, t < 0 ? h.items[3] : material->textures[t]);
    }
    shd_cull(context);
    shd_load_transform(path, context, proto, 0);
    shd_load_modelview(path, context, proto, 4);
    vxapi::gfx_vertex_const(context, 8, shdlib_light_table[0].position);
    shd_color_product_constants(context, material);
    // The first pass must stay opaque, since it lays down the surface the second is blended over.
    if (p == 1) shd_blend_alpha(context);
    vxapi::gfx_end_statechange(context);
    vxapi::gfx_draw(context, proto->draw);
  }
  citem_release(proto->material);
  return true;
}

// Serves both records. nv2x is in normal_map's mask alone, so the two-pass branch never sees the
// offset-mapped record.
bool mapped_own(gfx_path_t path, r_context_t* context, r_proto_t* proto, shd_mapped_record_t& rec) {
  const shd_handles_t& h = shd_handles_of(rec.handles, path);
  if (path == GFX_PATH_NV2X) return normal_map_two_pass(path, context, proto, h);
  const bool cube = path == GFX_PATH_R2XX;
  // A record that names a normal-mapped fallback is the offset-mapped one; no separate flag
  // exists.
  const bool offset = rec.normal_map != nullptr;
  // Five textures fill units 0 to 4, so the cube goes to unit 5, and -1 leaves it out. On r2xx it
  // is items[2], loaded after one vertex and one pixel program.
  const shd_mapped_pass_t pass = {transition_textures, 5, cube ? 5 : -1, cube ? h.items[2] : nullptr, offset};
  return shd_mapped_draw(path, context, proto, h.items[0], h.items[1], pass);
}

// A path's place in an own_paths mask: path number 3 gives 0x8.
constexpr uint32_t bit(gfx_path_t p) { return 1u << p; }

// No normal-mapped fallback is named, so the mask has to hold each vertex-program path known_path
// accepts; shd_mapped_render would dereference the null pointer on one left out.
shd_mapped_record_t normal_map = {
    "lit_transition_normal_map",
    bit(GFX_PATH_ARB2) | bit(GFX_PATH_NV2X) | bit(GFX_PATH_NV3X) | bit(GFX_PATH_NV4X) | bit(GFX_PATH_R2XX),
    true,
    true,
    &shd_lit_transition,
    nullptr,
    {},
    {}};
// On nv2x and r2xx, which are not in this mask, the normal-mapped transition draws instead; fixed
// vertex paths go straight to lit_transition.
shd_mapped_record_t offset_map = {"lit_transition_offset_map",
                                  bit(GFX_PATH_ARB2) | bit(GFX_PATH_NV3X) | bit(GFX_PATH_NV4X),
                                  false,
                                  false,
                                  &shd_lit_transition,
                                  &shd_lit_transition_normal_map,
                                  {},
                                  {}};

}  // namespace

r_shader_t shd_lit_transition = {"lit_transition",
                                 "lit transition (+diffuse colormaterial)",
                                 nullptr,
                                 lit_transition_init,
                                 lit_transition_shutdown,
                                 lit_transition_render};
r_shader_t shd_lit_transition_normal_map = {"lit_transition_normal_map",
                                            "lit normal mapped transition (+diffuse colormaterial)",
                                            nullptr,
                                            lit_transition_normal_map_init,
                                            lit_transition_normal_map_shutdown,
                                            lit_transition_normal_map_render};
r_shader_t shd_lit_transition_offset_map = {"lit_transition_offset_map",
                                            "lit offset mapped transition (+diffuse colormaterial)",
                                            nullptr,
                                            lit_transition_offset_map_init,
                                            lit_transition_offset_map_shutdown,
                                            lit_transition_offset_map_render};

// Loads the programs for one path and fixes how transition_draw will use them. An unknown path is
// reported and loads nothing.
void lit_transition_init(gfx_path_t path, r_context_t* context) {
  const shd_path_info_t* info = shd_path_info(path);
  if (!info) {
    vxapi::error("%s init: unknown path", prefix);
    return;
  }
  shd_device_caps_t caps(context);
  switch (path) {
    case GFX_PATH_GL1X:
      // gl1x borrows lit's program for the first surface.
      transition_load(path, info, "lit.fgl", caps.meets(SHD_NEED_2TMU) ? "lit_transition_1.2tmu.fgl" : nullptr);
      break;
    case GFX_PATH_ARB: {
      // The 4 is the length of arb_variants and has to follow it when an entry is added or
      // removed.
      const shd_variant_t* v = shd_choose_variant(caps, arb_variants, 4);
      arb_variant = v->number;
      arb_maps[0] = v->maps[0], arb_maps[1] = v->maps[1];
      transition_load(path, info, v->files[0], v->files[1]);
      break;
    }
    case GFX_PATH_NV1X:
      transition_load(path, info, "lit_transition_0.nvrc", "lit_transition_1.nvrc");
      break;
    default: {
      char vertex[128], pixel[128];
      shd_program_name(vertex, sizeof vertex, info->dir, "lit_transition", info->vertex_kind ? info->vertex_kind : "");
      shd_program_name(pixel, sizeof pixel, info->dir, "lit_transition", info->pixel_kind);
      // Without a vertex kind the pixel program moves to the front and the count drops to 1, which
      // is why transition_draw finds it in items[0] on fixed paths.
      const char* const names[2] = {info->vertex_kind ? vertex : pixel, pixel};
      shd_load_handles(transition_handles, path, prefix, names, info->vertex_kind ? 2 : 1);
    }
  }
}

void lit_transition_shutdown(gfx_path_t path, r_context_t*) {
  if (!shd_path_info(path)) {
    vxapi::error("%s shutdown: unknown path", prefix);
    return;
  }
  shd_release_handles(transition_handles, path);
}

// Ignores the options word, in keeping with the null option table of its record.
void lit_transition_render(gfx_path_t path, r_context_t* context, r_proto_t* proto, uint32_t) {
  shd_locked_render(path, proto, transition_once, prefix, [&] { transition_draw(path, context, proto); });
}

void lit_transition_normal_map_init(gfx_path_t path, r_context_t*) { shd_mapped_init(normal_map, path); }
void lit_transition_normal_map_shutdown(gfx_path_t path, r_context_t*) { shd_mapped_shutdown(normal_map, path); }
// Passes this file's mapped_own, which binds five material textures; the callback of the same name
// for the plain normal-mapped records binds two.
void lit_transition_normal_map_render(gfx_path_t path, r_context_t* context, r_proto_t* proto, uint32_t options) {
  shd_mapped_render(normal_map, path, context, proto, options, mapped_own);
}
void lit_transition_offset_map_init(gfx_path_t path, r_context_t*) { shd_mapped_init(offset_map, path); }
void lit_transition_offset_map_shutdown(gfx_path_t path, r_context_t*) { shd_mapped_shutdown(offset_map, path); }
void lit_transition_offset_map_render(gfx_path_t path, r_context_t* context, r_proto_t* proto, uint32_t options) {
  shd_mapped_render(offset_map, path, context, proto, options, mapped_own);
}
