// The shader library: the module's shader records, registered with the
// engine's renderer, and what its passes share: the fog and light proxies
// through which the game hands fog and lights to the passes, the stream
// binders and the transform loaders.
#pragma once

#include <cstdint>

#include "base/engine_api.h"
#include "vx/codes.h"
#include "vx/render.h"
#include "vx/shd.h"

struct r_context_t;

// Registers the 29 records with the renderer (module start, before the shader
// instances that name them).
void shdlib_register_all();
// Unregisters them (module stop, before the render queues are freed).
void shdlib_unregister_all();
// The records in registration and in unregistration order.
r_shader_t* const* shdlib_records(int* count);
r_shader_t* const* shdlib_unregister_order(int* count);

// The last fog handed to the fog proxy (all zero after a null one).
extern fog_params_t shdlib_fog;
// Lights 0 to 7 as the light proxy last stored them; the vertex-program
// passes read light 0 from here.
extern r_light_t shdlib_light_table[GFX_MAX_LIGHTS];

// Hands fog (or null) to the device as the path wants it and keeps a copy.
void shdlib_proxy_fog(r_context_t* context, const fog_params_t* fog);
// Hands light slot (0 to 7) to the device as the path wants it and keeps a copy.
void shdlib_proxy_light(r_context_t* context, int slot, const r_light_t* light);

// Which proto fibre feeds which slot of a program's vertex stream; a table
// ended by a pair whose source is SHD_FIBRE_END.
struct fibre_map_t {
  uint32_t target;
  uint32_t source;
};
enum : uint32_t {
  SHD_FIBRE_UNIT_X = 17,  // constant sources: the unit vectors
  SHD_FIBRE_UNIT_Y = 18,
  SHD_FIBRE_UNIT_Z = 19,
  SHD_FIBRE_END = 0xFFFFFFFFu,
};

// Builds and binds the proto's streams; false (nothing bound) when the vertex
// stream cannot be built.
bool shd_bind_streams(r_context_t* context, r_proto_t* proto, uint32_t fibre_mask, uint32_t flags);
// The same, with the vertex stream rearranged by a fibre map.
bool shd_bind_mapped_streams(r_context_t* context, r_proto_t* proto, const fibre_map_t* map, uint32_t flags);
// Rearranges a built vertex stream by a fibre map into out.
bool shd_check_vertex_stream(vertex_stream_t* out, const vertex_stream_t* built, const fibre_map_t* map);

void shd_load_mvp_constants(r_context_t* context, const r_proto_t* proto, int first);
void shd_load_modelview_constants(r_context_t* context, const r_proto_t* proto, int first);
// Every pass asks these of its path: one bit of a word each, inline.
// The paths with vertex programs: 5, 8, 10, 12, 14, 16, 18 and 20 to 22.
inline bool shd_is_fixed_vertex_path(gfx_path_t path) {
  const auto p = static_cast<unsigned>(static_cast<int>(path));
  return p > 31u || !(0x755520u >> p & 1u);
}
// The proto's full transform: vertex constants first..first+3 on the
// vertex-program paths, the fixed stage's model matrix elsewhere. Every pass
// loads it: inline.
inline void shd_load_transform(gfx_path_t path, r_context_t* context, const r_proto_t* proto, int first) {
  if (!shd_is_fixed_vertex_path(path))
    shd_load_mvp_constants(context, proto, first);
  else if (proto && proto->matrix)
    vxapi::gfx_matrix_load(context, GFX_MATRIX_MODEL, proto->matrix);
  else
    vxapi::gfx_matrix_identity(context, GFX_MATRIX_MODEL);
}
// The model-view transform into constants first..first+3 on the vertex-program paths only.
inline void shd_load_modelview(gfx_path_t path, r_context_t* context, const r_proto_t* proto, int first) {
  if (!shd_is_fixed_vertex_path(path)) shd_load_modelview_constants(context, proto, first);
}
// The paths that take fog from a constant: 2, 4, 5, 9, 11, 15 and 17.
inline bool shd_uses_fog_constant(gfx_path_t path) {
  const auto p = static_cast<unsigned>(static_cast<int>(path));
  return p <= 31u && (0x28A34u >> p & 1u);
}

// Path dispatchers that instance callbacks draw with. The caller holds the
// proto's lock, the material's pin and the built streams.
void ui_dispatch(gfx_path_t path, r_context_t* context, r_proto_t* proto, const material_t* material,
                 const vertex_stream_t* vertices, const index_stream_t* indices, const void* extra, uint32_t options);
void unlit_dispatch(gfx_path_t path, r_context_t* context, r_proto_t* proto, const material_t* material,
                    const vertex_stream_t* vertices, const index_stream_t* indices, const void* extra,
                    uint32_t options);
// Draws with the options argument as handed (texgen0 and two_sided).
void lit_dispatch(gfx_path_t path, r_context_t* context, r_proto_t* proto, const material_t* material,
                  const vertex_stream_t* vertices, const index_stream_t* indices, const void* extra, uint32_t options);
// extra: the texture offset, two floats (u, v) added to s and t; null draws unshifted.
void lit_translucent_slider_dispatch(gfx_path_t path, r_context_t* context, r_proto_t* proto,
                                     const material_t* material, const vertex_stream_t* vertices,
                                     const index_stream_t* indices, const void* extra, uint32_t options);
// extra is not read; the passes join the material's option word (two_sided).
void lit_shiny_gloss_alpha_dispatch(gfx_path_t path, r_context_t* context, r_proto_t* proto, const material_t* material,
                                    const vertex_stream_t* vertices, const index_stream_t* indices, const void* extra,
                                    uint32_t options);
// extra: the paint colour, four floats (red, green, blue, alpha) 0..1; the
// options are not read.
void lit_const_colored_shiny_dispatch(gfx_path_t path, r_context_t* context, r_proto_t* proto,
                                      const material_t* material, const vertex_stream_t* vertices,
                                      const index_stream_t* indices, const void* extra, uint32_t options);
void lit_shiny_const_colored_gloss_dispatch(gfx_path_t path, r_context_t* context, r_proto_t* proto,
                                            const material_t* material, const vertex_stream_t* vertices,
                                            const index_stream_t* indices, const void* extra, uint32_t options);
// Reads neither extra nor options.
void lit_additive_overlay_dispatch(gfx_path_t path, r_context_t* context, r_proto_t* proto, const material_t* material,
                                   const vertex_stream_t* vertices, const index_stream_t* indices, const void* extra,
                                   uint32_t options);
// The transition dispatchers: textures 0 and 1 weighed by the colour fibre's
// alpha. unlit draws with the options as handed (two_sided, 0x8 blends the
// one pass); lit with the material's option word joined (two_sided, texgen0,
// texgen1: world texture coordinates from parameter vectors 0 and 1).
void unlit_alpha_transition_dispatch(gfx_path_t path, r_context_t* context, r_proto_t* proto,
                                     const material_t* material, const vertex_stream_t* vertices,
                                     const index_stream_t* indices, const void* extra, uint32_t options);
void lit_alpha_transition_dispatch(gfx_path_t path, r_context_t* context, r_proto_t* proto, const material_t* material,
                                   const vertex_stream_t* vertices, const index_stream_t* indices, const void* extra,
                                   uint32_t options);
