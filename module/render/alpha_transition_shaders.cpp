// The alpha transition records: texture 0 passing into texture 1 by the
// colour fibre's alpha, in one pass where the device combines both, else in
// two (texture 1 blended over texture 0). The lit one lights the surface by
// colour material and may lay either texture over the world's x and z.
// Neither has a render of its own: instance callbacks draw through the
// dispatchers.
#include <string>

#include "base/engine_api.h"
#include "render/shdlib_local.h"

namespace {

enum : uint32_t {
  AT_TWO_SIDED = 0x1,
  AT_BLEND = 0x8,  // the one pass blends (set by the instance callback)
  AT_TEXGEN0 = 0x100,
  AT_TEXGEN1 = 0x200,
};

const shader_option_t unlit_options[] = {{"two_sided", AT_TWO_SIDED}, {nullptr, 0}};
const shader_option_t lit_options[] = {
    {"two_sided", AT_TWO_SIDED}, {"texgen0", AT_TEXGEN0}, {"texgen1", AT_TEXGEN1}, {nullptr, 0}};

// Pass 1 draws texture 1 with the second coordinate set moved into the only unit's slot.
const fibre_map_t unlit_first[] = {{0, 0}, {3, 3}, {8, 8}, {0, SHD_FIBRE_END}};
const fibre_map_t unlit_second[] = {{0, 0}, {3, 3}, {8, 9}, {0, SHD_FIBRE_END}};
const fibre_map_t lit_first[] = {{0, 0}, {2, 2}, {3, 3}, {8, 8}, {0, SHD_FIBRE_END}};
const fibre_map_t lit_second[] = {{0, 0}, {2, 2}, {3, 3}, {8, 9}, {0, SHD_FIBRE_END}};

// The arb variants by number: 0 the plain program in two passes, 1 three units, 2 crossbar, 3 combine4.
enum { ARB_TWO_PASS = 0, ARB_3TMU = 1 };

const shd_variant_t unlit_variants[] = {
    {SHD_NEED_CROSSBAR, 2, {"unlit_alpha_transition.cb.fgl", nullptr}, {}},
    {SHD_NEED_COMBINE4, 3, {"unlit_alpha_transition.nvx.fgl", nullptr}, {}},
    {SHD_NEED_3TMU, ARB_3TMU, {"unlit_alpha_transition.3tmu.fgl", nullptr}, {}},
    {0, ARB_TWO_PASS, {"unlit_alpha_transition_x.fgl", nullptr}, {unlit_first, unlit_second}},
};
const shd_variant_t lit_variants[] = {
    {SHD_NEED_CROSSBAR, 2, {"lit_alpha_transition.cb.fgl", nullptr}, {}},
    {SHD_NEED_COMBINE4, 3, {"lit_alpha_transition.nvx.fgl", nullptr}, {}},
    {SHD_NEED_3TMU, ARB_3TMU, {"lit_alpha_transition.3tmu.fgl", nullptr}, {}},
    {0, ARB_TWO_PASS, {"lit_alpha_transition_x.fgl", nullptr}, {lit_first, lit_second}},
};

// The file kind of the lit record's texgen vertex programs: they carry the
// pixel ending on the nv and r2xx paths, and are bound as vertex programs.
const char* texgen_kind(gfx_path_t path) {
  switch (path) {
    case GFX_PATH_NV2X:
    case GFX_PATH_NV3X:
    case GFX_PATH_NV4X:
      return ".nvrc";
    case GFX_PATH_R2XX:
      return ".atifs";
    default:
      return ".vp";
  }
}

// Per path in load order: the one pixel program on the fixed paths; the
// vertex program (the lit record: plain, "_texgen_01", "_texgen_10",
// "_texgen_11") then the pixel program on the others.
struct transition_t {
  const char* base;
  const char* prefix;
  bool lit;
  const shd_variant_t* variants;
  const fibre_map_t* maps[2];
  shd_handle_set_t handles;
  int arb_variant;
  shd_once_t once;
};
transition_t unlit_transition = {"unlit_alpha_transition",
                                 "[unlit_alpha_transition]",
                                 false,
                                 unlit_variants,
                                 {unlit_first, unlit_second},
                                 {},
                                 ARB_TWO_PASS,
                                 {}};
transition_t lit_transition = {"lit_alpha_transition",
                               "[lit_alpha_transition]",
                               true,
                               lit_variants,
                               {lit_first, lit_second},
                               {},
                               ARB_TWO_PASS,
                               {}};

void transition_init(transition_t& rec, gfx_path_t path, r_context_t* context) {
  const shd_path_info_t* info = shd_path_info(path);
  if (!info) {
    vxapi::error("%s init: unknown path", rec.prefix);
    return;
  }
  char names[SHD_MAX_PATH_FILES][128];
  int count = 0;
  if (path == GFX_PATH_GL1X) {
    // Both records draw gl1x with the unlit record's program.
    shd_program_name(names[count++], sizeof names[0], info->dir, "unlit_alpha_transition_x", ".fgl");
  } else if (path == GFX_PATH_ARB) {
    shd_device_caps_t caps(context);
    const shd_variant_t* v = shd_choose_variant(caps, rec.variants, 4);
    rec.arb_variant = v->number;
    shd_program_name(names[count++], sizeof names[0], info->dir, v->files[0], "");
  } else {
    if (info->vertex_kind) {
      shd_program_name(names[count++], sizeof names[0], info->dir, rec.base, info->vertex_kind);
      if (rec.lit)
        for (const char* ending : {"_texgen_01", "_texgen_10", "_texgen_11"}) {
          const std::string base = std::string(rec.base) + ending;
          shd_program_name(names[count++], sizeof names[0], info->dir, base.c_str(), texgen_kind(path));
        }
    }
    shd_program_name(names[count++], sizeof names[0], info->dir, rec.base, info->pixel_kind);
  }
  const char* list[SHD_MAX_PATH_FILES];
  for (int i = 0; i < count; ++i) list[i] = names[i];
  shd_load_handles(rec.handles, path, rec.prefix, list, count);
}

void transition_shutdown(transition_t& rec, gfx_path_t path) {
  if (!shd_path_info(path)) {
    vxapi::error("%s shutdown: unknown path", rec.prefix);
    return;
  }
  shd_release_handles(rec.handles, path);
}

// World coordinates for unit (or the constants of unit) from parameter vector n.
[[gnu::always_inline]] inline void transition_texgen(const transition_t& rec, gfx_path_t path, r_context_t* context,
                                                     const r_proto_t* proto, const material_t* material, int n,
                                                     int unit) {
  float camera[3];
  gfx_get_camera(camera);
  const char* option = n == 0 ? "texgen0" : "texgen1";
  const float a = shd_repeat_size(material->params[n][0], rec.prefix, option, proto, material);
  const float b = shd_repeat_size(material->params[n][1], rec.prefix, option, proto, material);
  shd_world_texgen(path, context, shd_world_texgen_planes(camera, a, b), unit, 8 + 2 * n);
}

bool texgen_of(uint32_t options, int n) { return options & (n == 0 ? AT_TEXGEN0 : AT_TEXGEN1); }

void transition_two_pass(const transition_t& rec, gfx_path_t path, r_context_t* context, r_proto_t* proto,
                         const material_t* material, const vertex_stream_t* vertices, const index_stream_t* indices,
                         c_item_t* pixel, uint32_t options) {
  for (int p = 0; p < 2; ++p) {
    // The maps name fibres every built stream has a slot for: rearranging cannot fail.
    vertex_stream_t mapped;
    (void)shd_check_vertex_stream(&mapped, vertices, rec.maps[p]);
    shd_bind_pass(context, nullptr, pixel, &mapped, indices);
    vxapi::gfx_begin_statechange(context);
    vxapi::gfx_texture_object(context, 0, material->textures[p]);
    shd_load_transform(path, context, proto, 0);
    if (rec.lit) {
      vxapi::gfx_material(context, material);
      vxapi::gfx_color_material(context, GFX_COLOR_MATERIAL_AMBIENT_DIFFUSE);
    }
    if (!(options & AT_TWO_SIDED)) shd_cull(context);
    if (p == 1) shd_blend_alpha(context);
    if (rec.lit && texgen_of(options, p)) transition_texgen(rec, path, context, proto, material, p, 0);
    vxapi::gfx_end_statechange(context);
    vxapi::gfx_draw(context, proto->draw);
  }
}

// Every surface transition of the road passes here: built into its caller.
[[gnu::always_inline]] inline void transition_pass(const transition_t& rec, gfx_path_t path, r_context_t* context,
                                                   r_proto_t* proto, const material_t* material,
                                                   const vertex_stream_t* vertices, const index_stream_t* indices,
                                                   c_item_t* vertex, c_item_t* pixel, uint32_t options) {
  shd_bind_pass(context, vertex, pixel, vertices, indices);
  vxapi::gfx_begin_statechange(context);
  vxapi::gfx_texture_object(context, 0, material->textures[0]);
  vxapi::gfx_texture_object(context, 1, material->textures[1]);
  if (path == GFX_PATH_ARB && rec.arb_variant == ARB_3TMU) vxapi::gfx_texture_object(context, 2, material->textures[1]);
  if (!(options & AT_TWO_SIDED)) shd_cull(context);
  if (rec.lit) {
    vxapi::gfx_color_material(context, GFX_COLOR_MATERIAL_AMBIENT_DIFFUSE);
    vxapi::gfx_material(context, material);
    shd_load_transform(path, context, proto, 0);
    if (!shd_is_fixed_vertex_path(path)) shd_load_modelview(path, context, proto, 4);
    for (int u = 0; u < 2; ++u)
      if (texgen_of(options, u)) transition_texgen(rec, path, context, proto, material, u, u);
  } else {
    if (options & AT_BLEND) shd_blend_alpha(context);
    shd_load_transform(path, context, proto, 0);
    shd_load_modelview(path, context, proto, 4);
  }
  shd_fog_constant(path, context, 0);
  vxapi::gfx_end_statechange(context);
  vxapi::gfx_draw(context, proto->draw);
}

[[gnu::always_inline]] inline void transition_dispatch(transition_t& rec, gfx_path_t path, r_context_t* context,
                                                       r_proto_t* proto, const material_t* material,
                                                       const vertex_stream_t* vertices, const index_stream_t* indices,
                                                       uint32_t options) {
  const shd_path_info_t* info = shd_path_info(path);
  if (!info) {
    shd_unsupported_path(rec.once, rec.prefix, path);
    return;
  }
  if (!material) return;
  const shd_handles_t& h = shd_handles_of(rec.handles, path);
  if (path == GFX_PATH_GL1X || (path == GFX_PATH_ARB && rec.arb_variant == ARB_TWO_PASS)) {
    transition_two_pass(rec, path, context, proto, material, vertices, indices, h.items[0], options);
    return;
  }
  // One pass: the pixel program alone on the fixed paths; on the others the
  // lit record's vertex program follows its texgen bits.
  c_item_t* vertex = nullptr;
  c_item_t* pixel = h.items[0];
  if (info->vertex_kind && rec.lit) {
    vertex = h.items[(options & AT_TEXGEN1 ? 1 : 0) + (options & AT_TEXGEN0 ? 2 : 0)];
    pixel = h.items[4];
  } else if (info->vertex_kind) {
    vertex = h.items[0];
    pixel = h.items[1];
  }
  transition_pass(rec, path, context, proto, material, vertices, indices, vertex, pixel, options);
}

}  // namespace

r_shader_t shd_unlit_alpha_transition = {"unlit_alpha_transition",
                                         "unlit transition (+diffuse colormaterial, alpha factor)",
                                         unlit_options,
                                         unlit_alpha_transition_init,
                                         unlit_alpha_transition_shutdown,
                                         nullptr};
r_shader_t shd_lit_alpha_transition = {"lit_alpha_transition",
                                       "lit transition (+diffuse colormaterial, alpha factor)",
                                       lit_options,
                                       lit_alpha_transition_init,
                                       lit_alpha_transition_shutdown,
                                       nullptr};

void unlit_alpha_transition_init(gfx_path_t path, r_context_t* context) {
  transition_init(unlit_transition, path, context);
}
void unlit_alpha_transition_shutdown(gfx_path_t path, r_context_t*) { transition_shutdown(unlit_transition, path); }
void lit_alpha_transition_init(gfx_path_t path, r_context_t* context) {
  transition_init(lit_transition, path, context);
}
void lit_alpha_transition_shutdown(gfx_path_t path, r_context_t*) { transition_shutdown(lit_transition, path); }

void unlit_alpha_transition_dispatch(gfx_path_t path, r_context_t* context, r_proto_t* proto,
                                     const material_t* material, const vertex_stream_t* vertices,
                                     const index_stream_t* indices, const void*, uint32_t options) {
  transition_dispatch(unlit_transition, path, context, proto, material, vertices, indices, options);
}

void lit_alpha_transition_dispatch(gfx_path_t path, r_context_t* context, r_proto_t* proto, const material_t* material,
                                   const vertex_stream_t* vertices, const index_stream_t* indices, const void*,
                                   uint32_t options) {
  if (material) options |= material->options;
  transition_dispatch(lit_transition, path, context, proto, material, vertices, indices, options);
}
