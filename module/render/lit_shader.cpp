// The plain lit record: texture 0 lit by light 0 and the material's
// colours, opaque, in one pass; optionally with world texture coordinates.
#include "base/engine_api.h"
#include "base/item_lock.h"
#include "render/shdlib_local.h"

namespace {

enum : uint32_t {
  LIT_TWO_SIDED = 0x1,
  LIT_TEXGEN0 = 0x100,
};

const shader_option_t lit_options[] = {{"two_sided", LIT_TWO_SIDED}, {"texgen0", LIT_TEXGEN0}, {nullptr, 0}};

const char* const prefix = "[lit]";

// Per path in load order: "lit.vp", "lit_texgen.vp", then the pixel program
// on the vertex-program paths; the pixel program alone elsewhere.
shd_handle_set_t lit_handles{};
shd_once_t lit_once;

struct lit_programs_t {
  c_item_t* vertex;
  c_item_t* pixel;
};

[[gnu::always_inline]] inline lit_programs_t programs_for(gfx_path_t path, uint32_t options) {
  const shd_handles_t& h = shd_handles_of(lit_handles, path);
  // On the standard paths the vertex-program ones are those with a vertex kind.
  if (!shd_is_fixed_vertex_path(path)) return {h.items[options & LIT_TEXGEN0 ? 1 : 0], h.items[2]};
  return {nullptr, h.items[0]};
}

// Colour material on the fixed paths; the light constants on the others.
[[gnu::always_inline]] inline void lit_lighting(gfx_path_t path, r_context_t* context, const r_proto_t* proto,
                                                const material_t* material, bool light_model) {
  if (shd_is_fixed_vertex_path(path)) {
    vxapi::gfx_color_material(context, GFX_COLOR_MATERIAL_AMBIENT_DIFFUSE);
    vxapi::gfx_material(context, material);
    if (light_model) vxapi::gfx_light_model_color(context, GFX_LIGHT_MODEL_SEPARATE_SPECULAR);
  } else {
    shd_light_constants(path, context, proto, material);
  }
}

// The state both passes share from the texture on; light_model: the own
// render's separate specular colour, which the dispatcher leaves out. Every
// lit proto passes through it: built into each of its two callers.
[[gnu::always_inline]] inline void lit_state(gfx_path_t path, r_context_t* context, const r_proto_t* proto,
                                             const material_t* material, uint32_t options, bool light_model) {
  vxapi::gfx_begin_statechange(context);
  vxapi::gfx_texture_object(context, 0, material->textures[0]);
  if (!(options & LIT_TWO_SIDED)) shd_cull(context);
  shd_load_transform(path, context, proto, 0);
  lit_lighting(path, context, proto, material, light_model);
  shd_fog_constant(path, context, 0);
  if (options & LIT_TEXGEN0) {
    float camera[3];
    gfx_get_camera(camera);
    const float a = shd_repeat_size(material->params[0][0], prefix, proto, material);
    const float b = shd_repeat_size(material->params[0][1], prefix, proto, material);
    shd_world_texgen(path, context, shd_world_texgen_planes(camera, a, b));
  }
  vxapi::gfx_end_statechange(context);
}

[[gnu::always_inline]] inline bool lit_draw(gfx_path_t path, r_context_t* context, r_proto_t* proto,
                                            const material_t* material, const lit_programs_t& programs,
                                            uint32_t options) {
  vxapi::gfx_vertex_shader(context, programs.vertex);
  vxapi::gfx_texture_shader(context, programs.pixel);
  // World coordinates replace the proto's own.
  vertex_stream_t vertices;
  if (!shd_build_vertex_stream(&vertices, proto, options & LIT_TEXGEN0 ? 0x5 : 0x105, 0x8)) return false;
  // Colour material takes the vertex colour as the diffuse one: a proto
  // without colours is lit with its material's.
  vertex_fibre_t& colour = vertices.fibres[GFX_FIBRE_COLOR];
  if (!colour.data) {
    colour = vertex_fibre_t{};
    colour.data = material->color[MATERIAL_DIFFUSE];
    colour.format = GFX_FMT_CONST_FLOAT4;
  }
  vxapi::gfx_vertex_stream(context, &vertices);
  index_stream_t indices;
  shd_build_index_stream(&indices, proto);
  vxapi::gfx_index_stream(context, &indices);
  lit_state(path, context, proto, material, options, true);
  vxapi::gfx_draw(context, proto->draw);
  return true;
}

bool lit_pass(gfx_path_t path, r_context_t* context, r_proto_t* proto, const material_t* material,
              const vertex_stream_t* vertices, const index_stream_t* indices, const lit_programs_t& programs,
              uint32_t options) {
  vxapi::gfx_vertex_shader(context, programs.vertex);
  vxapi::gfx_texture_shader(context, programs.pixel);
  vxapi::gfx_vertex_stream(context, vertices);
  vxapi::gfx_index_stream(context, indices);
  lit_state(path, context, proto, material, options, false);
  vxapi::gfx_draw(context, proto->draw);
  return true;
}

}  // namespace

r_shader_t shd_lit = {"lit", "lit shader (+diffuse colormaterial)", lit_options, lit_init, lit_shutdown, lit_render};

void lit_init(gfx_path_t path, r_context_t*) {
  const shd_path_info_t* info = shd_path_info(path);
  if (!info) {
    vxapi::error("%s init: unknown path", prefix);
    return;
  }
  char names[3][128];
  int count = 0;
  if (info->vertex_kind) {
    shd_program_name(names[count++], sizeof names[0], info->dir, "lit", info->vertex_kind);
    shd_program_name(names[count++], sizeof names[0], info->dir, "lit_texgen", info->vertex_kind);
  }
  shd_program_name(names[count++], sizeof names[0], info->dir, "lit", info->pixel_kind);
  const char* const list[3] = {names[0], names[1], names[2]};
  shd_load_handles(lit_handles, path, prefix, list, count);
}

void lit_shutdown(gfx_path_t path, r_context_t*) {
  if (!shd_path_info(path)) {
    vxapi::error("%s shutdown: unknown path", prefix);
    return;
  }
  shd_release_handles(lit_handles, path);
}

void lit_render(gfx_path_t path, r_context_t* context, r_proto_t* proto, uint32_t options) {
  auto* material = static_cast<const material_t*>(citem_acquire(proto->material));
  if (!material) return;
  options |= material->options;
  shd_lock_proto(proto);
  if (shd_is_standard_path(path))
    lit_draw(path, context, proto, material, programs_for(path, options), options);
  else
    shd_unsupported_path(lit_once, prefix, path);
  shd_unlock_proto(proto);
  citem_release(proto->material);
}

// The options argument alone decides: the caller has joined the material's word to it.
void lit_dispatch(gfx_path_t path, r_context_t* context, r_proto_t* proto, const material_t* material,
                  const vertex_stream_t* vertices, const index_stream_t* indices, const void*, uint32_t options) {
  if (!shd_is_standard_path(path)) {
    shd_unsupported_path(lit_once, prefix, path);
    return;
  }
  if (material) lit_pass(path, context, proto, material, vertices, indices, programs_for(path, options), options);
}
