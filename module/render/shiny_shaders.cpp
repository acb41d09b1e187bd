// The shiny gloss records: a lit surface with a reflection of texture 7
// whose strength, the gloss, is the alpha of texture 0.
// lit_shiny_gloss_alpha draws through its dispatcher: the plain lit surface
// on gl1x, the lit surface and then the reflection added on arb, one program
// elsewhere. lit_shiny_alpha loads programs of the same form and draws
// nothing: no render, no dispatcher.
#include "base/engine_api.h"
#include "render/shdlib_local.h"
#include "vx/math.h"

namespace {

enum : uint32_t {
  SHINY_TWO_SIDED = 0x1,
  SHINY_ALPHA_TEST = 0x2,  // named by materials; nothing reads it
};

const shader_option_t shiny_options[] = {
    {"alpha_test", SHINY_ALPHA_TEST}, {"two_sided", SHINY_TWO_SIDED}, {nullptr, 0}};

// One record's handles per path in load order: "lit.fgl" on gl1x, "lit.fgl"
// and the reflection program on arb, the base name's vertex (where the path
// has one) and pixel programs elsewhere.
struct shiny_t {
  const char* base;
  const char* prefix;
  shd_handle_set_t handles;
  shd_once_t once;
};
shiny_t gloss_alpha = {"lit_shiny_gloss_alpha", "[lit_shiny_gloss_alpha]", {}, {}};
shiny_t shiny_alpha = {"lit_shiny_alpha", "[lit]", {}, {}};

void shiny_init(shiny_t& rec, gfx_path_t path) {
  const shd_path_info_t* info = shd_path_info(path);
  if (!info) {
    vxapi::error("%s init: unknown path", rec.prefix);
    return;
  }
  char names[2][128];
  int count = 0;
  if (path == GFX_PATH_GL1X || path == GFX_PATH_ARB) {
    shd_program_name(names[count++], sizeof names[0], info->dir, "lit", ".fgl");
    if (path == GFX_PATH_ARB)
      shd_program_name(names[count++], sizeof names[0], info->dir, "lit_shiny_gloss_reflection", ".fgl");
  } else {
    if (info->vertex_kind) shd_program_name(names[count++], sizeof names[0], info->dir, rec.base, info->vertex_kind);
    shd_program_name(names[count++], sizeof names[0], info->dir, rec.base, info->pixel_kind);
  }
  const char* const list[2] = {names[0], names[1]};
  shd_load_handles(rec.handles, path, rec.prefix, list, count);
}

// A handle that did not load (the arb reflection program, say) is null and given back to no one.
void shiny_shutdown(shiny_t& rec, gfx_path_t path) {
  if (!shd_path_info(path)) {
    vxapi::error("%s shutdown: unknown path", rec.prefix);
    return;
  }
  shd_release_handles(rec.handles, path);
}

void cull_unless_two_sided(r_context_t* context, uint32_t options) {
  if (!(options & SHINY_TWO_SIDED)) shd_cull(context);
}

// gl1x: the lit surface alone, culled whatever the options.
bool basic_pass(gfx_path_t path, r_context_t* context, r_proto_t* proto, const material_t* material,
                const vertex_stream_t* vertices, const index_stream_t* indices, c_item_t* pixel) {
  shd_bind_pass(context, nullptr, pixel, vertices, indices);
  vxapi::gfx_begin_statechange(context);
  vxapi::gfx_texture_object(context, 0, material->textures[0]);
  shd_cull(context);
  shd_load_transform(path, context, proto, 0);
  vxapi::gfx_material(context, material);
  vxapi::gfx_end_statechange(context);
  vxapi::gfx_draw(context, proto->draw);
  return true;
}

// arb: the surface lit by colours 0 and 1 only, then the reflection added,
// weighted by the gloss, with the material's specular colour in force.
bool two_pass(gfx_path_t path, r_context_t* context, r_proto_t* proto, const material_t* material,
              const vertex_stream_t* vertices, const index_stream_t* indices, c_item_t* lit, c_item_t* reflection,
              uint32_t options) {
  shd_bind_pass(context, nullptr, lit, vertices, indices);
  vxapi::gfx_begin_statechange(context);
  vxapi::gfx_texture_object(context, 0, material->textures[0]);
  cull_unless_two_sided(context, options);
  shd_load_transform(path, context, proto, 0);
  const material_t diffuse = shd_diffuse_copy(*material);
  vxapi::gfx_material(context, &diffuse);
  vxapi::gfx_end_statechange(context);
  vxapi::gfx_draw(context, proto->draw);

  shd_bind_pass(context, nullptr, reflection, vertices, indices);
  vxapi::gfx_begin_statechange(context);
  vxapi::gfx_enable(context, GFX_CAP_SEPARATE_SPECULAR);
  cull_unless_two_sided(context, options);
  shd_load_transform(path, context, proto, 0);
  vxapi::gfx_texture_object(context, 0, material->textures[0]);
  vxapi::gfx_texture_object(context, 1, material->textures[7]);
  shd_texgen_str(context, 1, GFX_TEXGEN_REFLECTION_MAP);
  shd_reflection_matrix(context, 1, shd_reflection_t::device);
  vxapi::gfx_light_model_color(context, GFX_LIGHT_MODEL_SEPARATE_SPECULAR);
  vxapi::gfx_blend_func(context, GFX_BLEND_SRC_ALPHA, GFX_BLEND_ONE);
  vxapi::gfx_material(context, material);
  vxapi::gfx_end_statechange(context);
  vxapi::gfx_draw(context, proto->draw);
  return true;
}

// The vertex programs light in object space: the model matrix in 8 to 11,
// the camera and light 0 brought into the model's frame in 12 and 13, light
// 0's three colours times the material's in 14 to 16, the shininess in 17.
void object_space_constants(gfx_path_t path, r_context_t* context, const r_proto_t* proto, const material_t* material) {
  float inverse[16], model[16];
  shd_model_inverse(inverse, gloss_alpha.prefix, proto, material);
  if (proto->matrix)
    matrix_copy(model, proto->matrix);
  else
    matrix_set_identity(model);
  shd_load_modelview(path, context, proto, 4);
  vxapi::gfx_vertex_const_block(context, 8, 4, model);
  float camera[4], light[4];
  shd_object_camera(camera, inverse);
  _mult_vector_matrix(light, shdlib_light_table[0].position, inverse);
  shd_normalise4(light);
  vxapi::gfx_vertex_const(context, 12, camera);
  vxapi::gfx_vertex_const(context, 13, light);
  const r_light_t& l = shdlib_light_table[0];
  float product[4];
  vxapi::gfx_vertex_const(context, 14, shd_color_product(product, l.ambient, material->color[0]));
  vxapi::gfx_vertex_const(context, 15, shd_color_product(product, l.diffuse, material->color[1]));
  vxapi::gfx_vertex_const(context, 16, shd_color_product(product, l.specular, material->color[2]));
  const float shininess[4] = {material->shininess, 0.0f, 0.0f, 0.0f};
  vxapi::gfx_vertex_const(context, 17, shininess);
}

// Paths 4 to 14: one program lights the surface and adds the reflection.
bool one_pass(gfx_path_t path, r_context_t* context, r_proto_t* proto, const material_t* material,
              const vertex_stream_t* vertices, const index_stream_t* indices, c_item_t* vertex, c_item_t* pixel,
              uint32_t options) {
  shd_bind_pass(context, vertex, pixel, vertices, indices);
  vxapi::gfx_begin_statechange(context);
  vxapi::gfx_texture_object(context, 0, material->textures[0]);
  vxapi::gfx_texture_object(context, 1, material->textures[7]);
  cull_unless_two_sided(context, options);
  shd_load_transform(path, context, proto, 0);
  if (shd_is_fixed_vertex_path(path)) {
    vxapi::gfx_material(context, material);
    vxapi::gfx_enable(context, GFX_CAP_SEPARATE_SPECULAR);
    vxapi::gfx_light_model_color(context, GFX_LIGHT_MODEL_SEPARATE_SPECULAR);
    shd_texgen_str(context, 1, GFX_TEXGEN_REFLECTION_MAP);
    shd_reflection_matrix(context, 1, shd_reflection_t::device);
  } else {
    object_space_constants(path, context, proto, material);
  }
  shd_fog_constant(path, context, 0);
  vxapi::gfx_end_statechange(context);
  vxapi::gfx_draw(context, proto->draw);
  return true;
}

void gloss_alpha_init(gfx_path_t path, r_context_t*) { shiny_init(gloss_alpha, path); }
void gloss_alpha_shutdown(gfx_path_t path, r_context_t*) { shiny_shutdown(gloss_alpha, path); }
void shiny_alpha_init(gfx_path_t path, r_context_t*) { shiny_init(shiny_alpha, path); }
void shiny_alpha_shutdown(gfx_path_t path, r_context_t*) { shiny_shutdown(shiny_alpha, path); }

}  // namespace

r_shader_t shd_lit_shiny_gloss_alpha = {
    "lit_shiny_gloss_alpha", "lit shiny shader with gloss factor stored in alpha channel",
    shiny_options,           gloss_alpha_init,
    gloss_alpha_shutdown,    nullptr};
// The engine skips the protos of a material naming it: it has no render.
r_shader_t shd_lit_shiny_alpha = {"lit_shiny_alpha",    "lit shiny shader with gloss factor stored in alpha channel",
                                  shiny_options,        shiny_alpha_init,
                                  shiny_alpha_shutdown, nullptr};

// The two-pass and one-pass routines join the material's option word to the argument.
void lit_shiny_gloss_alpha_dispatch(gfx_path_t path, r_context_t* context, r_proto_t* proto, const material_t* material,
                                    const vertex_stream_t* vertices, const index_stream_t* indices, const void*,
                                    uint32_t options) {
  if (!shd_is_standard_path(path)) {
    shd_unsupported_path(gloss_alpha.once, gloss_alpha.prefix, path);
    return;
  }
  if (!material) return;
  const shd_handles_t& h = shd_handles_of(gloss_alpha.handles, path);
  options |= material->options;
  if (path == GFX_PATH_GL1X)
    basic_pass(path, context, proto, material, vertices, indices, h.items[0]);
  else if (path == GFX_PATH_ARB)
    two_pass(path, context, proto, material, vertices, indices, h.items[0], h.items[1], options);
  else if (shd_path_info(path)->vertex_kind)
    one_pass(path, context, proto, material, vertices, indices, h.items[0], h.items[1], options);
  else
    one_pass(path, context, proto, material, vertices, indices, nullptr, h.items[0], options);
}
