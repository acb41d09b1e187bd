// The records that add light on top of a surface. lit_additive_overlay
// draws the lit texture 0 and adds texture 1 unlit (lit windows of a city
// building at night). glass adds the material's specular light and a
// reflection of texture 7 to what lies behind, without depth writes, or
// blends with it through a constant colour where the device has one. What
// they add is drawn under black fog.
#include "base/engine_api.h"
#include "base/item_lock.h"
#include "render/shdlib_local.h"

namespace {

const char* const overlay_prefix = "[lit_additive_overlay]";
const char* const glass_prefix = "[glass]";
const char* const normal_cube = "/materials/specials/normcube.tobj";

const shader_option_t glass_options[] = {{"two_sided", 0x1}, {nullptr, 0}};  // nothing reads it

// Per path in load order: the vertex (where the path has one) and pixel
// programs; on gl1x "lit_additive_overlay.fgl" alone or "lit.fgl" and
// "unlit_plain.fgl".
shd_handle_set_t overlay_handles{};
bool overlay_gl1x_two_programs = true;
shd_once_t overlay_once;

// Per path in load order: the normalisation cube where the path maps it,
// then the programs.
shd_handle_set_t glass_handles{};
uint8_t glass_blend_flag = 0;
shd_once_t glass_once;

void black_fog(r_context_t* context) {
  const fog_params_t black = shd_black_fog();
  vxapi::gfx_fog(context, &black);
}
void restore_fog(r_context_t* context) { vxapi::gfx_fog(context, &shdlib_fog); }

// One program lights texture 0 and adds texture 1.
void overlay_pass(gfx_path_t path, r_context_t* context, r_proto_t* proto, const material_t* material,
                  const vertex_stream_t* vertices, const index_stream_t* indices, c_item_t* vertex, c_item_t* pixel) {
  shd_bind_pass(context, vertex, pixel, vertices, indices);
  vxapi::gfx_begin_statechange(context);
  vxapi::gfx_texture_object(context, 0, material->textures[0]);
  vxapi::gfx_texture_object(context, 1, material->textures[1]);
  shd_load_transform(path, context, proto, 0);
  shd_cull(context);
  shd_lit_vertex_stage(path, context, proto, material);
  shd_fog_constant(path, context, 0);
  vxapi::gfx_end_statechange(context);
  vxapi::gfx_draw(context, proto->draw);
}

// gl1x without a one-program overlay: the lit surface, then texture 1 added under black fog.
void overlay_two_pass(gfx_path_t path, r_context_t* context, r_proto_t* proto, const material_t* material,
                      const vertex_stream_t* vertices, const index_stream_t* indices, c_item_t* lit, c_item_t* plain) {
  shd_bind_pass(context, nullptr, lit, vertices, indices);
  vxapi::gfx_begin_statechange(context);
  vxapi::gfx_texture_object(context, 0, material->textures[0]);
  shd_cull(context);
  shd_load_transform(path, context, proto, 0);
  shd_lit_vertex_stage(path, context, proto, material);
  vxapi::gfx_end_statechange(context);
  vxapi::gfx_draw(context, proto->draw);

  shd_bind_pass(context, nullptr, plain, vertices, indices);
  vxapi::gfx_begin_statechange(context);
  black_fog(context);
  vxapi::gfx_texture_object(context, 0, material->textures[1]);
  shd_load_transform(path, context, proto, 0);
  shd_cull(context);
  shd_blend_additive(context);
  vxapi::gfx_end_statechange(context);
  vxapi::gfx_draw(context, proto->draw);
  restore_fog(context);
}

void overlay_init(gfx_path_t path, r_context_t* context) {
  const shd_path_info_t* info = shd_path_info(path);
  if (!info) {
    vxapi::error("%s init: unknown path", overlay_prefix);
    return;
  }
  char names[2][128];
  int count = 0;
  if (path == GFX_PATH_GL1X) {
    uint32_t units = 0;
    uint8_t single = 0;
    if (!vxapi::gfx_query(context, GFX_Q_TEXTURE_UNITS, &units)) units = 0;
    if (!vxapi::gfx_query(context, GFX_Q_SINGLE_OVERLAY, &single)) single = 0;
    overlay_gl1x_two_programs = !(units >= 2 && single);
    if (overlay_gl1x_two_programs) {
      shd_program_name(names[count++], sizeof names[0], info->dir, "lit", ".fgl");
      shd_program_name(names[count++], sizeof names[0], info->dir, "unlit_plain", ".fgl");
    } else {
      shd_program_name(names[count++], sizeof names[0], info->dir, "lit_additive_overlay", ".fgl");
    }
  } else {
    if (info->vertex_kind)
      shd_program_name(names[count++], sizeof names[0], info->dir, "lit_additive_overlay", info->vertex_kind);
    shd_program_name(names[count++], sizeof names[0], info->dir, "lit_additive_overlay", info->pixel_kind);
  }
  const char* const list[2] = {names[0], names[1]};
  shd_load_handles(overlay_handles, path, overlay_prefix, list, count);
}

void overlay_shutdown(gfx_path_t path, r_context_t*) {
  if (!shd_path_info(path)) {
    vxapi::error("%s shutdown: unknown path", overlay_prefix);
    return;
  }
  shd_release_handles(overlay_handles, path);
}

// ---- glass ----

bool glass_has_cube(gfx_path_t path) {
  return path == GFX_PATH_NV2X_FVP || path == GFX_PATH_NV2X || path == GFX_PATH_R2XX_FVP || path == GFX_PATH_R2XX;
}

// The device's constant blend colour keeps 0.3 of what lies behind; without
// one the glass is added to it.
void glass_blend(r_context_t* context) {
  if (glass_blend_flag) {
    const float colour[4] = {0.7f, 0.7f, 0.7f, 1.0f};
    vxapi::gfx_blend_color(context, colour);
    vxapi::gfx_blend_func(context, GFX_BLEND_ONE, GFX_BLEND_ONE_MINUS_CONSTANT_COLOR);
  } else {
    shd_blend_additive(context);
  }
}

// Pins the material, binds the programs and the streams and begins the
// state both passes share; null (nothing pinned, nothing begun) when the
// proto has no material or its streams cannot be built.
const material_t* glass_begin(gfx_path_t path, r_context_t* context, r_proto_t* proto, c_item_t* vertex,
                              c_item_t* pixel, uint32_t flags) {
  auto* material = static_cast<const material_t*>(citem_acquire(proto->material));
  if (!material) return nullptr;
  vxapi::gfx_vertex_shader(context, vertex);
  vxapi::gfx_texture_shader(context, pixel);
  if (!shd_bind_streams(context, proto, 0x5, flags)) {
    citem_release(proto->material);
    return nullptr;
  }
  vxapi::gfx_begin_statechange(context);
  glass_blend(context);
  shd_no_depth_writes(context);
  shd_cull(context);
  shd_load_transform(path, context, proto, 0);
  return material;
}

// Draws, gives the device its fog back where the pass made it black, releases the material.
void glass_end(r_context_t* context, r_proto_t* proto, bool black_fog_set) {
  vxapi::gfx_end_statechange(context);
  vxapi::gfx_draw(context, proto->draw);
  if (black_fog_set) restore_fog(context);
  citem_release(proto->material);
}

// gl1x: the specular light alone, no texture.
bool glass_basic_pass(gfx_path_t path, r_context_t* context, r_proto_t* proto, c_item_t* pixel) {
  const material_t* material = glass_begin(path, context, proto, nullptr, pixel, 0x8);
  if (!material) return false;
  const material_t specular = shd_specular_copy(*material);
  vxapi::gfx_material(context, &specular);
  vxapi::gfx_enable(context, GFX_CAP_SEPARATE_SPECULAR);
  black_fog(context);
  glass_end(context, proto, true);
  return true;
}

// Reflection vectors on unit 0; beyond arb the normal cube on units 1 and 2
// (reflection and normal vectors) lets the programs normalise both.
void glass_fixed_generation(gfx_path_t path, r_context_t* context, const material_t* material, c_item_t* cube) {
  const material_t specular = shd_specular_copy(*material);
  vxapi::gfx_material(context, &specular);
  vxapi::gfx_enable(context, GFX_CAP_SEPARATE_SPECULAR);
  shd_texgen_str(context, 0, GFX_TEXGEN_REFLECTION_MAP);
  shd_reflection_matrix(context, 0, shd_reflection_t::camera);
  if (path == GFX_PATH_ARB) return;
  const bool bind_cube = path == GFX_PATH_NV2X_FVP || path == GFX_PATH_R2XX_FVP;
  shd_texgen_str(context, 1, GFX_TEXGEN_REFLECTION_MAP);
  if (bind_cube) vxapi::gfx_texture_object(context, 1, cube);
  shd_texgen_str(context, 2, GFX_TEXGEN_NORMAL_MAP);
  if (bind_cube) vxapi::gfx_texture_object(context, 2, cube);
}

// Paths 3 to 14.
bool glass_pass(gfx_path_t path, r_context_t* context, r_proto_t* proto, c_item_t* vertex, c_item_t* pixel,
                c_item_t* cube) {
  const material_t* material = glass_begin(path, context, proto, vertex, pixel, 0);
  if (!material) return false;
  vxapi::gfx_texture_object(context, 0, material->textures[7]);
  if (shd_is_fixed_vertex_path(path)) {
    glass_fixed_generation(path, context, material, cube);
  } else {
    float inverse[16], camera[4];
    shd_model_inverse(inverse, glass_prefix, proto, material);
    vxapi::gfx_vertex_const_block(context, 4, 4, inverse);
    shd_object_camera(camera, inverse);
    vxapi::gfx_vertex_const(context, 8, camera);
  }
  // The programs fog towards black themselves; the fixed stages get black fog for the draw.
  const bool fog_constant = shd_uses_fog_constant(path);
  if (fog_constant) {
    const float fog[4] = {0.0f, 0.0f, 0.0f, shdlib_fog.density};
    vxapi::gfx_texture_const(context, 1, fog);
  } else {
    black_fog(context);
  }
  glass_end(context, proto, !fog_constant);
  return true;
}

void glass_init(gfx_path_t path, r_context_t* context) {
  // Asked at every start: the device may have changed with the path.
  if (!vxapi::gfx_query(context, GFX_Q_BLEND_COLOR, &glass_blend_flag)) glass_blend_flag = 0;
  const shd_path_info_t* info = shd_path_info(path);
  if (!info) {
    vxapi::error("%s init: unknown path", glass_prefix);
    return;
  }
  char names[3][128];
  const char* list[3];
  int count = 0;
  if (glass_has_cube(path)) list[count++] = normal_cube;
  if (info->vertex_kind) {
    shd_program_name(names[count], sizeof names[0], info->dir, "glass", info->vertex_kind);
    list[count] = names[count];
    ++count;
  }
  // Both nv4x paths map glass as ".fp".
  const bool nv4x = path == GFX_PATH_NV4X_FVP || path == GFX_PATH_NV4X;
  shd_program_name(names[count], sizeof names[0], info->dir, "glass", nv4x ? ".fp" : info->pixel_kind);
  list[count] = names[count];
  ++count;
  shd_load_handles(glass_handles, path, glass_prefix, list, count);
}

void glass_shutdown(gfx_path_t path, r_context_t*) {
  if (!shd_path_info(path)) {
    vxapi::error("%s shutdown: unknown path", glass_prefix);
    return;
  }
  shd_release_handles(glass_handles, path);
}

// The options are not read: glass is culled and never writes depth.
void glass_render(gfx_path_t path, r_context_t* context, r_proto_t* proto, uint32_t) {
  shd_locked_render(path, proto, glass_once, glass_prefix, [&] {
    const shd_handles_t& h = shd_handles_of(glass_handles, path);
    if (path == GFX_PATH_GL1X) {
      glass_basic_pass(path, context, proto, h.items[0]);
      return;
    }
    const int first = glass_has_cube(path) ? 1 : 0;
    c_item_t* cube = first ? h.items[0] : nullptr;
    if (shd_path_info(path)->vertex_kind)
      glass_pass(path, context, proto, h.items[first], h.items[first + 1], cube);
    else
      glass_pass(path, context, proto, nullptr, h.items[first], cube);
  });
}

}  // namespace

r_shader_t shd_lit_additive_overlay = {"lit_additive_overlay",
                                       "lit diffuse colored material with additive overlay",
                                       nullptr,
                                       overlay_init,
                                       overlay_shutdown,
                                       nullptr};
r_shader_t shd_glass = {"glass", "lit glass shader", glass_options, glass_init, glass_shutdown, glass_render};

void lit_additive_overlay_dispatch(gfx_path_t path, r_context_t* context, r_proto_t* proto, const material_t* material,
                                   const vertex_stream_t* vertices, const index_stream_t* indices, const void*,
                                   uint32_t) {
  if (!shd_is_standard_path(path)) {
    shd_unsupported_path(overlay_once, overlay_prefix, path);
    return;
  }
  if (!material) return;
  const shd_handles_t& h = shd_handles_of(overlay_handles, path);
  if (path == GFX_PATH_GL1X && overlay_gl1x_two_programs)
    overlay_two_pass(path, context, proto, material, vertices, indices, h.items[0], h.items[1]);
  else if (shd_path_info(path)->vertex_kind)
    overlay_pass(path, context, proto, material, vertices, indices, h.items[0], h.items[1]);
  else
    overlay_pass(path, context, proto, material, vertices, indices, nullptr, h.items[0]);
}
