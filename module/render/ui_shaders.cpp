// The user interface records: ui (one pass whose blend follows the
// material, drawn through instance callbacks) and ui_masked (a mask pass,
// then the image added).
#include "base/engine_api.h"
#include "base/item_lock.h"
#include "render/shdlib_local.h"

namespace {

enum : uint32_t {
  UI_DARKEN = 0x10,
  UI_MODULATE = 0x400,
  UI_BLEND_ONEONE = 0x20,
  UI_3D = 0x800,
  UI_DEPTH_OFFSET = 0x40,
  UI_DEPTH_FALSE = 0x2000,
};

const shader_option_t ui_options[] = {
    {"darken", UI_DARKEN}, {"modulate", UI_MODULATE},         {"blend_oneone", UI_BLEND_ONEONE},
    {"3d", UI_3D},         {"depth_offset", UI_DEPTH_OFFSET}, {"depth_false", UI_DEPTH_FALSE},
    {nullptr, 0},
};
const shader_option_t ui_masked_options[] = {{"3d", UI_3D}, {nullptr, 0}};

// Both records load "ui_colored", each keeping its own handles.
shd_program_set_t ui_programs = {"ui_colored", {}, 0};
shd_program_set_t ui_masked_programs = {"ui_colored", {}, 0};
shd_once_t ui_once, ui_masked_once;

// A flat pass draws over everything; a 3d one is culled and depth tested.
void ui_depth_mode(r_context_t* context, uint32_t options) {
  if (options & UI_3D)
    shd_cull(context);
  else
    shd_no_depth_test(context);
}

bool ui_draw_pass(gfx_path_t path, r_context_t* context, r_proto_t* proto, const material_t* material,
                  const vertex_stream_t* vertices, const index_stream_t* indices, const shd_programs_t& programs) {
  const uint32_t options = material->options;
  shd_bind_programs(context, programs);
  vxapi::gfx_vertex_stream(context, vertices);
  vxapi::gfx_index_stream(context, indices);
  vxapi::gfx_begin_statechange(context);
  vxapi::gfx_texture_object(context, 0, material->textures[0]);
  ui_depth_mode(context, options);
  // The first bit that applies wins: darken over modulate over additive.
  if (options & UI_DARKEN)
    shd_blend_darken(context);
  else if (options & UI_MODULATE)
    shd_blend_modulate(context);
  else if (options & UI_BLEND_ONEONE)
    shd_blend_additive(context);
  else
    shd_blend_alpha(context);
  shd_load_transform(path, context, proto, 0);
  if (options & UI_DEPTH_OFFSET) shd_depth_offset(context);
  if (options & UI_DEPTH_FALSE) shd_no_depth_writes(context);
  vxapi::gfx_end_statechange(context);
  vxapi::gfx_draw(context, proto->draw);
  return true;
}

// One of the two passes of ui_masked: texture n of the material with the given blend.
bool ui_masked_pass(gfx_path_t path, r_context_t* context, r_proto_t* proto, int texture, void (*blend)(r_context_t*)) {
  auto* material = static_cast<const material_t*>(citem_acquire(proto->material));
  if (!material) return false;
  vxapi::gfx_begin_statechange(context);
  vxapi::gfx_texture_object(context, 0, material->textures[texture]);
  blend(context);
  ui_depth_mode(context, material->options);
  shd_load_transform(path, context, proto, 0);
  vxapi::gfx_end_statechange(context);
  citem_release(proto->material);
  vxapi::gfx_draw(context, proto->draw);
  return true;
}

bool ui_masked_draw_passes(gfx_path_t path, r_context_t* context, r_proto_t* proto, const shd_programs_t& programs) {
  shd_bind_programs(context, programs);
  if (!shd_bind_streams(context, proto, 0x101, 0x8)) return false;
  // The mask darkens what is behind, then the image is added: the programs and streams serve both.
  if (!ui_masked_pass(path, context, proto, 1, shd_blend_modulate)) return false;
  return ui_masked_pass(path, context, proto, 0, shd_blend_additive);
}

}  // namespace

r_shader_t shd_ui = {"ui",   "UI shader. 1 pass, no light, w/wo color, z-write", ui_options, ui_init, ui_shutdown,
                     nullptr};
r_shader_t shd_ui_masked = {
    "ui_masked",        "Replacement for UI shader with binary masking. 2 pass, no light, w/wo color, z-write",
    ui_masked_options,  ui_masked_init,
    ui_masked_shutdown, ui_masked_render};

void ui_init(gfx_path_t path, r_context_t*) { shd_load_standard_set(ui_programs, path, "[ui_colored]"); }

void ui_shutdown(gfx_path_t path, r_context_t*) { shd_release_standard_set(ui_programs, path, "[ui]"); }

void ui_masked_init(gfx_path_t path, r_context_t*) { shd_load_standard_set(ui_masked_programs, path, "[ui_masked]"); }

void ui_masked_shutdown(gfx_path_t path, r_context_t*) {
  shd_release_standard_set(ui_masked_programs, path, "[ui_masked]");
}

// The options argument is not read: the pass follows the material's own word.
void ui_dispatch(gfx_path_t path, r_context_t* context, r_proto_t* proto, const material_t* material,
                 const vertex_stream_t* vertices, const index_stream_t* indices, const void*, uint32_t) {
  if (!shd_is_standard_path(path)) {
    shd_unsupported_path(ui_once, "[ui_colored]", path);
    return;
  }
  if (material) ui_draw_pass(path, context, proto, material, vertices, indices, shd_programs_of(ui_programs, path));
}

void ui_masked_render(gfx_path_t path, r_context_t* context, r_proto_t* proto, uint32_t) {
  shd_lock_proto(proto);
  if (shd_is_standard_path(path))
    ui_masked_draw_passes(path, context, proto, shd_programs_of(ui_masked_programs, path));
  else
    shd_unsupported_path(ui_masked_once, "[ui]", path);
  shd_unlock_proto(proto);
}
