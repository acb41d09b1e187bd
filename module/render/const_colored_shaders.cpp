// The painted records: a lit surface tinted by the caller's paint colour
// where the alpha of texture 0 says so. lit_const_colored_shiny paints;
// lit_shiny_const_colored_gloss also adds a reflection of texture 7 whose
// gloss is the alpha of texture 1. Devices with too few units or no programs
// draw the plain surface, then the paint blended over it, then the
// reflection added.
#include "base/engine_api.h"
#include "render/shdlib_local.h"

namespace {

const char* const prefix = "[lit]";

// Slot 9 reads texture coordinates 0 too, so that a second unit samples
// texture 0 as the first does; the colour fibre is left out.
const fibre_map_t paint_map[] = {{0, GFX_FIBRE_POSITION},
                                 {2, GFX_FIBRE_NORMAL},
                                 {8, GFX_FIBRE_TEXCOORD0},
                                 {9, GFX_FIBRE_TEXCOORD0},
                                 {SHD_FIBRE_END, SHD_FIBRE_END}};

// Path 3's programs: ".3tmu" in one pass where the device has more than
// two units (variant 1), else "_0" and "_1" (variant 0).
enum { VARIANT_PAIR = 0, VARIANT_3TMU = 1 };

// One record's handles per path in load order (its Programs table), and the
// variant path 3 chose.
struct painted_t {
  const char* base;
  bool gloss;
  shd_handle_set_t handles;
  int arb_variant;
  shd_once_t once;
};
painted_t colored_shiny = {"lit_const_colored_shiny", false, {}, VARIANT_PAIR, {}};
painted_t colored_gloss = {"lit_shiny_const_colored_gloss", true, {}, VARIANT_PAIR, {}};

const float white[4] = {1.0f, 1.0f, 1.0f, 1.0f};

void painted_init(painted_t& rec, gfx_path_t path, r_context_t* context) {
  const shd_path_info_t* info = shd_path_info(path);
  if (!info) {
    vxapi::error("%s init: unknown path", prefix);
    return;
  }
  char names[3][128];
  int count = 0;
  auto add = [&](const char* base, const char* kind) {
    shd_program_name(names[count++], sizeof names[0], info->dir, base, kind);
  };
  if (path == GFX_PATH_GL1X) {
    add("lit", ".fgl");
  } else if (path == GFX_PATH_ARB) {
    shd_device_caps_t caps(context);
    rec.arb_variant = caps.meets(SHD_NEED_3TMU) ? VARIANT_3TMU : VARIANT_PAIR;
    if (rec.arb_variant == VARIANT_3TMU) {
      add("lit_const_colored.3tmu", ".fgl");
    } else {
      add("lit_const_colored_0", ".fgl");
      add("lit_const_colored_1", ".fgl");
    }
    if (rec.gloss) add("lit_shiny_gloss_reflection", ".fgl");
  } else if (path == GFX_PATH_NV1X) {
    add(rec.gloss ? "lit_const_colored_0" : "lit_const_colored_shiny_0", ".nvrc");
    add(rec.gloss ? "lit_const_colored_1" : "lit_const_colored_shiny_1", ".nvrc");
    if (rec.gloss) add("lit_gloss_alpha_reflection", ".nvrc");
  } else {
    if (info->vertex_kind) add(rec.base, info->vertex_kind);
    add(rec.base, info->pixel_kind);
  }
  const char* const list[3] = {names[0], names[1], names[2]};
  shd_load_handles(rec.handles, path, prefix, list, count);
}

void painted_shutdown(painted_t& rec, gfx_path_t path) {
  if (!shd_path_info(path)) {
    vxapi::error("%s shutdown: unknown path", prefix);
    return;
  }
  shd_release_handles(rec.handles, path);
}

// What every pass of these records draws with.
struct pass_t {
  gfx_path_t path;
  r_context_t* context;
  r_proto_t* proto;
  const material_t* material;
  const vertex_stream_t* vertices;
  const index_stream_t* indices;
  const float* paint;
};

void bind(const pass_t& p, c_item_t* vertex, c_item_t* pixel, const fibre_map_t* map) {
  vertex_stream_t mapped;
  // A fixed map over the caller's built stream cannot fail.
  if (map) shd_check_vertex_stream(&mapped, p.vertices, map);
  shd_bind_pass(p.context, vertex, pixel, map ? &mapped : p.vertices, p.indices);
}

void paint_constant(const pass_t& p) { vxapi::gfx_texture_const(p.context, 0, p.paint); }

// Culled whatever the options, the proto's transform.
void cull_and_transform(const pass_t& p) {
  shd_cull(p.context);
  shd_load_transform(p.path, p.context, p.proto, 0);
}

void finish(const pass_t& p) {
  vxapi::gfx_end_statechange(p.context);
  vxapi::gfx_draw(p.context, p.proto->draw);
}

// The reflection of texture 7 on unit 1, its gloss from texture 1 on unit 0,
// added; behind ".3tmu" with the separate specular colour on.
void reflection_pass(const pass_t& p, c_item_t* program, bool separate_specular) {
  bind(p, nullptr, program, nullptr);
  vxapi::gfx_begin_statechange(p.context);
  if (separate_specular) vxapi::gfx_enable(p.context, GFX_CAP_SEPARATE_SPECULAR);
  vxapi::gfx_texture_object(p.context, 0, p.material->textures[1]);
  vxapi::gfx_texture_object(p.context, 1, p.material->textures[7]);
  const material_t specular = shd_specular_copy(*p.material);
  if (separate_specular) cull_and_transform(p);
  vxapi::gfx_material(p.context, &specular);
  if (!separate_specular) cull_and_transform(p);
  shd_texgen_str(p.context, 1, GFX_TEXGEN_REFLECTION_MAP);
  shd_reflection_matrix(p.context, 1, shd_reflection_t::camera);
  vxapi::gfx_blend_func(p.context, GFX_BLEND_SRC_ALPHA, GFX_BLEND_ONE);
  finish(p);
}

// gl1x, both records: the lit surface, then the surface lit by the painted
// material blended over it by texture 0's alpha.
void gl1x_two_pass(const pass_t& p, c_item_t* lit) {
  bind(p, nullptr, lit, nullptr);
  vxapi::gfx_begin_statechange(p.context);
  vxapi::gfx_texture_object(p.context, 0, p.material->textures[0]);
  cull_and_transform(p);
  vxapi::gfx_material(p.context, p.material);
  finish(p);

  bind(p, nullptr, lit, nullptr);
  vxapi::gfx_begin_statechange(p.context);
  vxapi::gfx_texture_object(p.context, 0, p.material->textures[0]);
  cull_and_transform(p);
  const material_t tinted = shd_tinted_copy(*p.material, p.paint);
  vxapi::gfx_material(p.context, &tinted);
  shd_blend_alpha(p.context);
  finish(p);
}

// arb with two units, nv1x: the surface with "_0", the paint with "_1" blended over it.
void colored_shiny_two_pass(const pass_t& p, c_item_t* first, c_item_t* second) {
  bind(p, nullptr, first, nullptr);
  paint_constant(p);
  vxapi::gfx_begin_statechange(p.context);
  vxapi::gfx_texture_object(p.context, 0, p.material->textures[0]);
  cull_and_transform(p);
  vxapi::gfx_material(p.context, p.material);
  finish(p);

  bind(p, nullptr, second, nullptr);
  vxapi::gfx_begin_statechange(p.context);
  vxapi::gfx_texture_object(p.context, 0, p.material->textures[0]);
  cull_and_transform(p);
  vxapi::gfx_material(p.context, p.material);
  vxapi::gfx_light_model_color(p.context, GFX_LIGHT_MODEL_SEPARATE_SPECULAR);
  shd_blend_alpha(p.context);
  finish(p);
}

// One program paints; on arb's ".3tmu" texture 0 lies on three units fed by a rearranged stream.
void colored_shiny_pass(const pass_t& p, c_item_t* vertex, c_item_t* pixel, const fibre_map_t* map) {
  bind(p, vertex, pixel, map);
  vxapi::gfx_begin_statechange(p.context);
  vxapi::gfx_texture_object(p.context, 0, p.material->textures[0]);
  if (map) {
    vxapi::gfx_texture_object(p.context, 1, p.material->textures[0]);
    vxapi::gfx_texture_object(p.context, 2, p.material->textures[0]);
  }
  cull_and_transform(p);
  paint_constant(p);
  // The vertex programs take the transform alone: no light constants.
  if (shd_is_fixed_vertex_path(p.path)) {
    vxapi::gfx_material(p.context, p.material);
    vxapi::gfx_light_model_color(p.context, GFX_LIGHT_MODEL_SEPARATE_SPECULAR);
  }
  shd_fog_constant(p.path, p.context, 1);
  finish(p);
}

// Paths 4, 7, 9, 11 and 13: paint and reflection in one program, the reflection on unit 2.
void colored_gloss_pass(const pass_t& p, c_item_t* pixel, const fibre_map_t* map) {
  bind(p, nullptr, pixel, map);
  vxapi::gfx_begin_statechange(p.context);
  vxapi::gfx_texture_object(p.context, 0, p.material->textures[0]);
  vxapi::gfx_texture_object(p.context, 1, p.material->textures[1]);
  vxapi::gfx_texture_object(p.context, 2, p.material->textures[7]);
  cull_and_transform(p);
  paint_constant(p);
  vxapi::gfx_material(p.context, p.material);
  vxapi::gfx_enable(p.context, GFX_CAP_SEPARATE_SPECULAR);
  vxapi::gfx_light_model_color(p.context, GFX_LIGHT_MODEL_SEPARATE_SPECULAR);
  shd_texgen_str(p.context, 2, GFX_TEXGEN_REFLECTION_MAP);
  shd_reflection_matrix(p.context, 2, shd_reflection_t::camera);
  shd_fog_constant(p.path, p.context, 1);
  finish(p);
}

// arb with more than two units: surface and paint in ".3tmu", then the reflection.
void colored_gloss_3tmu_two_pass(const pass_t& p, c_item_t* painted, c_item_t* reflection) {
  bind(p, nullptr, painted, paint_map);
  paint_constant(p);
  vxapi::gfx_begin_statechange(p.context);
  vxapi::gfx_enable(p.context, GFX_CAP_SEPARATE_SPECULAR);
  for (int unit = 0; unit < 3; ++unit) vxapi::gfx_texture_object(p.context, unit, p.material->textures[0]);
  cull_and_transform(p);
  const material_t diffuse = shd_diffuse_copy(*p.material);
  vxapi::gfx_material(p.context, &diffuse);
  finish(p);

  reflection_pass(p, reflection, true);
}

// arb with two units, nv1x: the surface, the paint blended over it, the reflection added.
void colored_gloss_three_pass(const pass_t& p, c_item_t* first, c_item_t* second, c_item_t* reflection) {
  const material_t diffuse = shd_diffuse_copy(*p.material);
  bind(p, nullptr, first, nullptr);
  vxapi::gfx_begin_statechange(p.context);
  vxapi::gfx_texture_object(p.context, 0, p.material->textures[0]);
  cull_and_transform(p);
  vxapi::gfx_material(p.context, &diffuse);
  finish(p);

  vxapi::gfx_vertex_shader(p.context, nullptr);
  vxapi::gfx_texture_shader(p.context, second);
  paint_constant(p);
  vxapi::gfx_vertex_stream(p.context, p.vertices);
  vxapi::gfx_index_stream(p.context, p.indices);
  vxapi::gfx_begin_statechange(p.context);
  vxapi::gfx_texture_object(p.context, 0, p.material->textures[0]);
  vxapi::gfx_texture_object(p.context, 1, p.material->textures[0]);
  cull_and_transform(p);
  vxapi::gfx_material(p.context, &diffuse);
  shd_blend_alpha(p.context);
  finish(p);

  reflection_pass(p, reflection, false);
}

// The checks both dispatchers make first; null when nothing is to be drawn.
const shd_handles_t* painted_handles(painted_t& rec, gfx_path_t path, const material_t* material) {
  if (!shd_is_standard_path(path)) {
    shd_unsupported_path(rec.once, prefix, path);
    return nullptr;
  }
  return material ? &shd_handles_of(rec.handles, path) : nullptr;
}

void colored_shiny_init(gfx_path_t path, r_context_t* context) { painted_init(colored_shiny, path, context); }
void colored_shiny_shutdown(gfx_path_t path, r_context_t*) { painted_shutdown(colored_shiny, path); }
void colored_gloss_init(gfx_path_t path, r_context_t* context) { painted_init(colored_gloss, path, context); }
void colored_gloss_shutdown(gfx_path_t path, r_context_t*) { painted_shutdown(colored_gloss, path); }

}  // namespace

r_shader_t shd_lit_const_colored_shiny = {
    "lit_const_colored_shiny",
    "lit shiny const color and alpha channel color weight factor. expect separate specular color",
    nullptr,
    colored_shiny_init,
    colored_shiny_shutdown,
    nullptr};
r_shader_t shd_lit_shiny_const_colored_gloss = {
    "lit_shiny_const_colored_gloss",
    "lit shiny shader with color alpha factor and gloss factor stored secondary alpha texture",
    nullptr,
    colored_gloss_init,
    colored_gloss_shutdown,
    nullptr};

// A caller without a paint colour draws the material unpainted (white).
void lit_const_colored_shiny_dispatch(gfx_path_t path, r_context_t* context, r_proto_t* proto,
                                      const material_t* material, const vertex_stream_t* vertices,
                                      const index_stream_t* indices, const void* extra, uint32_t) {
  const shd_handles_t* h = painted_handles(colored_shiny, path, material);
  if (!h) return;
  const pass_t p = {
      path, context, proto, material, vertices, indices, extra ? static_cast<const float*>(extra) : white};
  if (path == GFX_PATH_GL1X)
    gl1x_two_pass(p, h->items[0]);
  else if (path == GFX_PATH_ARB && colored_shiny.arb_variant == VARIANT_3TMU)
    colored_shiny_pass(p, nullptr, h->items[0], paint_map);
  else if (path == GFX_PATH_ARB || path == GFX_PATH_NV1X)
    colored_shiny_two_pass(p, h->items[0], h->items[1]);
  else if (shd_path_info(path)->vertex_kind)
    colored_shiny_pass(p, h->items[0], h->items[1], nullptr);
  else
    colored_shiny_pass(p, nullptr, h->items[0], nullptr);
}

// The vertex-program paths load their files but draw nothing: no pass of
// this record lights or reflects through vertex programs.
void lit_shiny_const_colored_gloss_dispatch(gfx_path_t path, r_context_t* context, r_proto_t* proto,
                                            const material_t* material, const vertex_stream_t* vertices,
                                            const index_stream_t* indices, const void* extra, uint32_t) {
  if (shd_is_standard_path(path) && !shd_is_fixed_vertex_path(path)) {
    shd_unsupported_path(colored_gloss.once, prefix, path);
    return;
  }
  const shd_handles_t* h = painted_handles(colored_gloss, path, material);
  if (!h) return;
  const pass_t p = {
      path, context, proto, material, vertices, indices, extra ? static_cast<const float*>(extra) : white};
  if (path == GFX_PATH_GL1X)
    gl1x_two_pass(p, h->items[0]);
  else if (path == GFX_PATH_ARB && colored_gloss.arb_variant == VARIANT_3TMU)
    colored_gloss_3tmu_two_pass(p, h->items[0], h->items[1]);
  else if (path == GFX_PATH_ARB || path == GFX_PATH_NV1X)
    colored_gloss_three_pass(p, h->items[0], h->items[1], h->items[2]);
  else
    colored_gloss_pass(p, h->items[0], path == GFX_PATH_NV2X_FVP ? paint_map : nullptr);
}
