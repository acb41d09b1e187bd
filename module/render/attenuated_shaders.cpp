// The distance-attenuated translucent records: the translucent pass with
// its visibility falling off with the horizontal distance from the camera.
// The fixed paths lay "/materials/effects/attn.tobj" on unit 1 around the
// camera (its edges 1536 units away); the vertex programs get the distances.
#include "base/engine_api.h"
#include "base/item_lock.h"
#include "render/shdlib_local.h"
#include "vx/math.h"

namespace {

enum : uint32_t {
  ATT_TWO_SIDED = 0x1,
  ATT_ALPHA_TEST = 0x2,
  ATT_ZWRITE = 0x4000,  // named by materials; nothing reads it
};

const shader_option_t attenuated_options[] = {
    {"alpha_test", ATT_ALPHA_TEST}, {"two_sided", ATT_TWO_SIDED}, {"zwrite", ATT_ZWRITE}, {nullptr, 0}};

const char* const attenuation_texture = "/materials/effects/attn.tobj";
// Where the fall-off begins and where nothing is left.
const float distances[4] = {1228.8f, 1536.0f, 0.0f, 0.0f};
// The texture spans twice the outer distance.
const float attenuation_span = 3072.0f;

// One record's handles per path in load order: the pixel program and the
// texture on the fixed paths, the vertex and the pixel program on the others.
struct attenuated_t {
  const char* base;
  const char* prefix;
  bool lit;
  shd_handle_set_t handles;
  shd_once_t once;
};
attenuated_t unlit_attenuated = {"unlit_translucent_attenuated", "[unlit_translucent_attenuated]", false, {}, {}};
attenuated_t lit_attenuated = {"lit_translucent_attenuated", "[lit_translucent_attenuated]", true, {}, {}};

void attenuated_init(attenuated_t& rec, gfx_path_t path) {
  const shd_path_info_t* info = shd_path_info(path);
  if (!info) {
    vxapi::error("%s init: unknown path", rec.prefix);
    return;
  }
  char first[128], second[128];
  if (info->vertex_kind) {
    shd_program_name(first, sizeof first, info->dir, rec.base, info->vertex_kind);
    shd_program_name(second, sizeof second, info->dir, rec.base, info->pixel_kind);
  } else {
    // gl1x maps the arb program: both paths run the same texture stages.
    const shd_path_info_t* source = path == GFX_PATH_GL1X ? shd_path_info(GFX_PATH_ARB) : info;
    shd_program_name(first, sizeof first, source->dir, rec.base, source->pixel_kind);
  }
  const char* const names[2] = {first, info->vertex_kind ? second : attenuation_texture};
  shd_load_handles(rec.handles, path, rec.prefix, names, 2);
}

void attenuated_shutdown(attenuated_t& rec, gfx_path_t path) {
  if (!shd_path_info(path)) {
    vxapi::error("%s shutdown: unknown path", rec.prefix);
    return;
  }
  shd_release_handles(rec.handles, path);
}

// Unit 1's coordinates from the world position: the camera at the texture's
// centre, the height left out.
void attenuation_coordinates(r_context_t* context, const float camera[3]) {
  float m[16];
  const float to_camera[3] = {-camera[0], -camera[1], -camera[2]};
  const float scale[3] = {1.0f / attenuation_span, 0.0f, 1.0f / attenuation_span};
  const float centre[3] = {0.5f, 0.0f, 0.5f};
  matrix_set_translate(m, to_camera);
  matrix_scale_right(m, scale);
  matrix_translate_right(m, centre);
  vxapi::gfx_texgen(context, 1, GFX_COORD_S, GFX_TEXGEN_OBJECT_LINEAR);
  vxapi::gfx_texgen(context, 1, GFX_COORD_T, GFX_TEXGEN_OBJECT_LINEAR);
  vxapi::gfx_texgen_plane(context, 1, GFX_COORD_S, GFX_PLANE_OBJECT, &m[0]);
  vxapi::gfx_texgen_plane(context, 1, GFX_COORD_T, GFX_PLANE_OBJECT, &m[8]);
}

bool attenuated_state(const attenuated_t& rec, gfx_path_t path, r_context_t* context, r_proto_t* proto,
                      uint32_t options, c_item_t* texture) {
  auto* material = static_cast<const material_t*>(citem_acquire(proto->material));
  if (!material) return false;
  options |= material->options;
  vxapi::gfx_begin_statechange(context);
  shd_blend_alpha(context);
  if (!(options & ATT_TWO_SIDED)) shd_cull(context);
  if (options & ATT_ALPHA_TEST) vxapi::gfx_alpha_func(context, GFX_CMP_GEQUAL, material->alpha_ref);
  shd_load_transform(path, context, proto, 0);
  vxapi::gfx_texture_object(context, 0, material->textures[0]);
  if (shd_is_fixed_vertex_path(path)) {
    float camera[3];
    gfx_get_camera(camera);
    // The material lights the pass without colour material.
    if (rec.lit) vxapi::gfx_material(context, material);
    attenuation_coordinates(context, camera);
    vxapi::gfx_texture_object(context, 1, texture);
  } else if (rec.lit) {
    shd_light_constants(path, context, proto, material);
    vxapi::gfx_vertex_const(context, 11, distances);
  } else {
    shd_load_modelview(path, context, proto, 4);
    vxapi::gfx_vertex_const(context, 8, distances);
  }
  shd_fog_constant(path, context, 0);
  vxapi::gfx_end_statechange(context);
  citem_release(proto->material);
  return true;
}

bool attenuated_draw(attenuated_t& rec, gfx_path_t path, r_context_t* context, r_proto_t* proto, uint32_t options) {
  const shd_handles_t& h = shd_handles_of(rec.handles, path);
  const bool fixed = !shd_path_info(path)->vertex_kind;
  const shd_programs_t programs = {fixed ? nullptr : h.items[0], fixed ? h.items[0] : h.items[1]};
  shd_bind_programs(context, programs);
  if (!shd_bind_streams(context, proto, 0x101, rec.lit ? 0xC : 0x8)) return false;
  if (!attenuated_state(rec, path, context, proto, options, fixed ? h.items[1] : nullptr)) return false;
  vxapi::gfx_draw(context, proto->draw);
  return true;
}

void attenuated_render(attenuated_t& rec, gfx_path_t path, r_context_t* context, r_proto_t* proto, uint32_t options) {
  shd_locked_render(path, proto, rec.once, rec.prefix, [&] {
    // gl1x has the programs and the texture loaded yet draws nothing.
    if (path != GFX_PATH_GL1X) attenuated_draw(rec, path, context, proto, options);
  });
}

}  // namespace

r_shader_t shd_unlit_translucent_attenuated = {"unlit_translucent_attenuated",
                                               "unlit translucent distance attenuated shader",
                                               attenuated_options,
                                               unlit_translucent_attenuated_init,
                                               unlit_translucent_attenuated_shutdown,
                                               unlit_translucent_attenuated_render};
r_shader_t shd_lit_translucent_attenuated = {
    "lit_translucent_attenuated",    "lit translucent distance attenuated shader", attenuated_options,
    lit_translucent_attenuated_init, lit_translucent_attenuated_shutdown,          lit_translucent_attenuated_render};

void unlit_translucent_attenuated_init(gfx_path_t path, r_context_t*) { attenuated_init(unlit_attenuated, path); }
void unlit_translucent_attenuated_shutdown(gfx_path_t path, r_context_t*) {
  attenuated_shutdown(unlit_attenuated, path);
}
void unlit_translucent_attenuated_render(gfx_path_t path, r_context_t* context, r_proto_t* proto, uint32_t options) {
  attenuated_render(unlit_attenuated, path, context, proto, options);
}
void lit_translucent_attenuated_init(gfx_path_t path, r_context_t*) { attenuated_init(lit_attenuated, path); }
void lit_translucent_attenuated_shutdown(gfx_path_t path, r_context_t*) { attenuated_shutdown(lit_attenuated, path); }
void lit_translucent_attenuated_render(gfx_path_t path, r_context_t* context, r_proto_t* proto, uint32_t options) {
  attenuated_render(lit_attenuated, path, context, proto, options);
}
