// What the shader records of the library share (private to module/render).
#pragma once

#include <cmath>
#include <cstdint>

#include "base/engine_api.h"
#include "render/shdlib.h"
#include "vx/gfx.h"

struct c_item_t;

// ---- rendering paths ----

// A path's program directory under "/shaders/" and its file kinds (null: none).
struct shd_path_info_t {
  const char* dir;
  const char* vertex_kind;
  const char* pixel_kind;
};
extern const shd_path_info_t shd_path_table[GFX_PATH_LAST + 1];
// Paths 1 to 14; null for any other value (path 2 has neither directory nor programs).
inline const shd_path_info_t* shd_path_info(gfx_path_t path) {
  const int p = static_cast<int>(path);
  if (p < 1 || p > GFX_PATH_LAST || !shd_path_table[p].dir) return nullptr;
  return &shd_path_table[p];
}
// The paths the standard program set covers: 1 and 3 to 14 (those with a directory).
inline bool shd_is_standard_path(gfx_path_t path) {
  const auto p = static_cast<unsigned>(static_cast<int>(path));
  return p <= 31u && (0x7FFAu >> p & 1u);
}

// ---- programs ----

enum : uint32_t { SHD_MAP_FLAGS = MM_MAP_KEEP | MM_MAP_HW };

struct shd_programs_t {
  c_item_t* vertex;  // null on paths without vertex programs
  c_item_t* pixel;
};

// A record's standard program set of one base name, per path.
struct shd_program_set_t {
  const char* base;  // "unlit" loads "unlit.vp", "unlit.fp", ...
  shd_programs_t paths[GFX_PATH_LAST + 1];
  uint32_t start;  // the module start the handles were loaded under
};
// Counts the module's starts (shd_next_start); what was loaded under an
// earlier one is forgotten.
extern uint32_t shd_module_start;
void shd_forget_programs(shd_program_set_t& set);
// The set's handles for path (a standard path). Handles of an earlier module
// start are forgotten, not released: their items did not outlive it. Every
// pass asks this: inline.
inline shd_programs_t& shd_programs_of(shd_program_set_t& set, gfx_path_t path) {
  if (set.start != shd_module_start) shd_forget_programs(set);
  const auto p = static_cast<unsigned>(static_cast<int>(path));
  return set.paths[p <= GFX_PATH_LAST ? p : 0];
}

// Maps "/shaders/<dir>/<file>"; null (logged behind prefix) when the file does not load.
c_item_t* shd_map_program(const char* prefix, const char* dir, const char* file);
// Loads the set's programs for path, vertex program first; any other path logs
// "<prefix> init: unknown path" and loads nothing.
bool shd_load_standard_set(shd_program_set_t& set, gfx_path_t path, const char* prefix);
// Releases what shd_load_standard_set loaded for path; any other path logs
// "<prefix> shutdown: unknown path".
void shd_release_standard_set(shd_program_set_t& set, gfx_path_t path, const char* prefix);
// Drops a handle (and forgets it).
void shd_release_program(c_item_t*& handle);

// A record's handles of one path kept in load order, for the records whose
// files do not follow the standard pair (a second vertex program, a program
// of another path's directory, a texture beside the programs).
enum { SHD_MAX_PATH_FILES = 6 };
struct shd_handles_t {
  c_item_t* items[SHD_MAX_PATH_FILES];
};
struct shd_handle_set_t {
  shd_handles_t paths[GFX_PATH_LAST + 1];
  uint32_t start;
};
void shd_forget_handles(shd_handle_set_t& set);
// The set's handles for path; those of an earlier module start are forgotten.
inline shd_handles_t& shd_handles_of(shd_handle_set_t& set, gfx_path_t path) {
  if (set.start != shd_module_start) shd_forget_handles(set);
  const auto p = static_cast<unsigned>(static_cast<int>(path));
  return set.paths[p <= GFX_PATH_LAST ? p : 0];
}
// Maps the items (whole names, as "/shaders/arb2/lit.vp") in order into the
// path's handles, then gives back the ones they replace.
void shd_load_handles(shd_handle_set_t& set, gfx_path_t path, const char* prefix, const char* const* names, int count);
// Gives back and forgets every handle of path.
void shd_release_handles(shd_handle_set_t& set, gfx_path_t path);
// "/shaders/<dir>/<base><kind>" into out (of size bytes).
void shd_program_name(char* out, int size, const char* dir, const char* base, const char* kind);

// ---- program variants ----

// What a variant asks of the device (all of them must hold).
enum : uint32_t {
  SHD_NEED_2TMU = 0x1,       // at least 2 texture units (".2tmu")
  SHD_NEED_3TMU = 0x2,       // more than 2 (".3tmu")
  SHD_NEED_4TMU = 0x4,       // more than 3 (".4tmu")
  SHD_NEED_CROSSBAR = 0x8,   // the crossbar flag (".cb")
  SHD_NEED_COMBINE4 = 0x10,  // the four-operand combiner flag (".nvx")
};

// One program variant of a path: the files it maps (a pair is drawn in two
// passes) and the fibre maps its passes use. The last of a list needs
// nothing: the plain program ("_x") or the pair "_0" and "_1".
struct shd_variant_t {
  uint32_t needs;
  int number;  // what the record keeps to pick its passes
  const char* files[2];
  const fibre_map_t* maps[2];
};

struct shd_chosen_t {
  int number = -1;  // -1: none chosen
  c_item_t* programs[2] = {};
  const fibre_map_t* maps[2] = {};
};

// The device's answers, asked once each and only when a condition needs them.
class shd_device_caps_t {
 public:
  explicit shd_device_caps_t(r_context_t* context) : context_(context) {}
  bool meets(uint32_t needs);

 private:
  r_context_t* context_;
  bool have_units_ = false, have_crossbar_ = false, have_combine4_ = false;
  uint32_t units_ = 0;
  bool crossbar_ = false, combine4_ = false;
};

// The first variant, in the list's order, whose needs the device meets; null when none does.
const shd_variant_t* shd_choose_variant(shd_device_caps_t& caps, const shd_variant_t* variants, int count);
// Maps the first variant, in the list's order, whose needs the device meets.
// False (nothing mapped) when none does.
bool shd_load_variant(shd_device_caps_t& caps, const char* prefix, const char* dir, const shd_variant_t* variants,
                      int count, shd_chosen_t& chosen);
void shd_release_variant(shd_chosen_t& chosen);

// ---- messages ----

// "<prefix> unsupported rendering path" at most once per record and path and
// module start: a path without programs meets every proto of every frame.
struct shd_once_t {
  uint32_t logged = 0;
  uint32_t start = 0;
};
void shd_unsupported_path(shd_once_t& once, const char* prefix, gfx_path_t path);
// False the first time (path) is asked of once in a module start, true after.
bool shd_once_seen(shd_once_t& once, gfx_path_t path);
// A new module start (shdlib_register_all): messages are said again, old handles forgotten.
void shd_next_start();

// ---- passes ----

// A record's own render: the proto locked while draw runs on the standard
// paths; any other path says "<prefix> unsupported rendering path" once.
template <typename Draw>
void shd_locked_render(gfx_path_t path, r_proto_t* proto, shd_once_t& once, const char* prefix, Draw draw) {
  shd_lock_proto(proto);
  if (shd_is_standard_path(path))
    draw();
  else
    shd_unsupported_path(once, prefix, path);
  shd_unlock_proto(proto);
}

// Binds the path's programs: the fixed vertex stage where the path has none.
inline void shd_bind_programs(r_context_t* context, const shd_programs_t& programs) {
  vxapi::gfx_vertex_shader(context, programs.vertex);
  vxapi::gfx_texture_shader(context, programs.pixel);
}
// A dispatcher's pass: the programs (a null vertex program: the fixed stage), then the caller's streams.
inline void shd_bind_pass(r_context_t* context, c_item_t* vertex, c_item_t* pixel, const vertex_stream_t* vertices,
                          const index_stream_t* indices) {
  vxapi::gfx_vertex_shader(context, vertex);
  vxapi::gfx_texture_shader(context, pixel);
  vxapi::gfx_vertex_stream(context, vertices);
  vxapi::gfx_index_stream(context, indices);
}
// The fog constant of the fog-constant paths: (red, green, blue, density) of shdlib_fog.
inline void shd_fog_constant(gfx_path_t path, r_context_t* context, int index) {
  if (!shd_uses_fog_constant(path)) return;
  const float v[4] = {shdlib_fog.color[0], shdlib_fog.color[1], shdlib_fog.color[2], shdlib_fog.density};
  vxapi::gfx_texture_const(context, index, v);
}
// Runs another record's own render in place of the caller's (the caller holds its lock; locks nest).
void shd_fallback_render(const r_shader_t& other, gfx_path_t path, r_context_t* context, r_proto_t* proto,
                         uint32_t options);

// The world texture coordinates of unit 0 (texgen0): s = x / a - S and
// t = z / b - T, counted from the repeat the camera stands in; a and b are
// the material's repeat sizes (parameter vector 0's x and y).
struct shd_texgen_planes_t {
  float s[4];
  float t[4];
};
// Protos of one material come one after another and the camera moves once a
// frame: the last planes are kept with what they were made from, and the
// check that they still hold is inline.
struct shd_kept_planes_t {
  float x, z, a, b;
  shd_texgen_planes_t planes;
  bool valid;
};
extern shd_kept_planes_t shd_kept_planes;
const shd_texgen_planes_t& shd_make_texgen_planes(const float camera[3], float a, float b);
inline const shd_texgen_planes_t& shd_world_texgen_planes(const float camera[3], float a, float b) {
  const shd_kept_planes_t& k = shd_kept_planes;
  if (k.valid && k.x == camera[0] && k.z == camera[2] && k.a == a && k.b == b) return k.planes;
  return shd_make_texgen_planes(camera, a, b);
}
// A repeat size of 0 or not finite is taken as 1, said once per material
// (naming option, "texgen0" unless given).
float shd_bad_repeat_size(float size, const char* prefix, const char* option, const r_proto_t* proto,
                          const material_t* material);
// Every texgen proto of every frame asks this: the good size returns inline.
inline float shd_repeat_size(float size, const char* prefix, const char* option, const r_proto_t* proto,
                             const material_t* material) {
  if (size != 0.0f && std::isfinite(size)) return size;
  return shd_bad_repeat_size(size, prefix, option, proto, material);
}
inline float shd_repeat_size(float size, const char* prefix, const r_proto_t* proto, const material_t* material) {
  return shd_repeat_size(size, prefix, "texgen0", proto, material);
}
// The planes on the fixed paths (of unit, s and t, object planes) or for
// the vertex programs as constants first and first + 1.
inline void shd_world_texgen(gfx_path_t path, r_context_t* context, const shd_texgen_planes_t& planes, int unit,
                             int first) {
  if (shd_is_fixed_vertex_path(path)) {
    vxapi::gfx_texgen(context, unit, GFX_COORD_S, GFX_TEXGEN_OBJECT_LINEAR);
    vxapi::gfx_texgen(context, unit, GFX_COORD_T, GFX_TEXGEN_OBJECT_LINEAR);
    vxapi::gfx_texgen_plane(context, unit, GFX_COORD_S, GFX_PLANE_OBJECT, planes.s);
    vxapi::gfx_texgen_plane(context, unit, GFX_COORD_T, GFX_PLANE_OBJECT, planes.t);
  } else {
    vxapi::gfx_vertex_const(context, first, planes.s);
    vxapi::gfx_vertex_const(context, first + 1, planes.t);
  }
}
// Unit 0, or constants 11 and 12.
inline void shd_world_texgen(gfx_path_t path, r_context_t* context, const shd_texgen_planes_t& planes) {
  shd_world_texgen(path, context, planes, 0, 11);
}

// out = a x b component by component (four floats); returns out.
float* shd_color_product(float out[4], const float a[4], const float b[4]);
// The vertex-program light constants of the lit records: light 0's vector
// through the camera matrix and normalised over its four components into
// constant 8, the model-view into 4 to 7, light 0's first and second colours
// times the material's colours 0 and 1 into 9 and 10.
void shd_light_constants(gfx_path_t path, r_context_t* context, const r_proto_t* proto, const material_t* material);
// How the lit records light their vertices: colour material and the
// material on the fixed paths, the light constants on the others.
inline void shd_lit_vertex_stage(gfx_path_t path, r_context_t* context, const r_proto_t* proto,
                                 const material_t* material) {
  if (shd_is_fixed_vertex_path(path)) {
    vxapi::gfx_color_material(context, GFX_COLOR_MATERIAL_AMBIENT_DIFFUSE);
    vxapi::gfx_material(context, material);
  } else {
    shd_light_constants(path, context, proto, material);
  }
}
// Constant 8 alone: (0, 0, 0, 0) for a zero or not finite vector.
void shd_light_vector(float out[4]);
// v over its length in all four components; (0, 0, 0, 0) for a zero or not finite one.
void shd_normalise4(float v[4]);

// ---- reflections, object space and fog (the shiny, painted and glass records) ----

// Where the reflection texture matrix comes from: the device (gfx_query
// code 0x13) or the camera's inverse.
enum class shd_reflection_t { device, camera };
// Loads the camera's rotation (its translation dropped) from source as the
// texture matrix of unit (matrix mode 4 + unit): it turns the eye-space
// reflection vectors back into the world, where the reflection map lies.
void shd_reflection_matrix(r_context_t* context, int unit, shd_reflection_t source);
// Generation of s, t and r of unit in mode (reflection or normal vectors).
void shd_texgen_str(r_context_t* context, int unit, int mode);

// The copies of a material the split passes hand to gfx_material: colours 0
// and 1 times the paint colour (tinted), colours 2 and 3 zero (diffuse) or
// colours 0 and 1 zero (specular).
material_t shd_tinted_copy(const material_t& material, const float paint[4]);
material_t shd_diffuse_copy(const material_t& material);
material_t shd_specular_copy(const material_t& material);

// shdlib_fog with its colour (and spare word) zero: what is added on top of a
// fogged surface must not be fogged twice.
fog_params_t shd_black_fog();

// The inverse of the proto's model matrix (the identity without one). A
// matrix without an inverse gives the identity too, said once per material.
void shd_model_inverse(float out[16], const char* prefix, const r_proto_t* proto, const material_t* material);
// The camera position through the inverse: the camera in object space, w = 1.
void shd_object_camera(float out[4], const float inverse[16]);

// The normal- and offset-mapped passes: position, normal and texture
// coordinates 0 and 3; the material's textures on units 0 on, the cube map
// on its unit, light 0 unlit by the camera (constant 8, or 9 behind the
// camera's position in 8 for offset mapping), its colours times the
// material's as texture constants 0 and 1, the fog vector as 2.
struct shd_mapped_pass_t {
  const int* textures;  // material texture of unit 0, 1, ...
  int count;
  int cube_unit;  // -1: no cube map
  c_item_t* cube;
  bool offset;
};
bool shd_mapped_state(gfx_path_t path, r_context_t* context, r_proto_t* proto, const shd_mapped_pass_t& pass);
// Programs, streams, the state, the draw; false when the streams or the material are missing.
bool shd_mapped_draw(gfx_path_t path, r_context_t* context, r_proto_t* proto, c_item_t* vertex, c_item_t* pixel,
                     const shd_mapped_pass_t& pass);
// A normal- or offset-mapped record: its programs on its own vertex-program
// paths, per path in load order the vertex program, the pixel program (two
// on nv2x for the two-pass transition), then the cube map on nv2x and r2xx
// when the record has one. Paths 2 and 11 have no programs (the messages
// carry the prefix "[lit]"); the fixed paths go to plain, the other
// vertex-program paths to normal_map.
struct shd_mapped_record_t {
  const char* base;
  uint32_t own_paths;  // bit p: path p
  bool cube;
  bool two_pass_nv2x;
  const r_shader_t* plain;
  const r_shader_t* normal_map;
  shd_handle_set_t handles;
  shd_once_t once;
};
void shd_mapped_init(shd_mapped_record_t& rec, gfx_path_t path);
void shd_mapped_shutdown(shd_mapped_record_t& rec, gfx_path_t path);
// Locks the proto and draws with own on the record's paths, or falls back.
void shd_mapped_render(shd_mapped_record_t& rec, gfx_path_t path, r_context_t* context, r_proto_t* proto,
                       uint32_t options, bool (*own)(gfx_path_t, r_context_t*, r_proto_t*, shd_mapped_record_t&));
// Light 0's colours times the material's colours 0 and 1 as texture constants 0 and 1.
void shd_color_product_constants(r_context_t* context, const material_t* material);

// The common conventions of the passes (inline: every pass sets some).
inline void shd_blend_darken(r_context_t* context) {  // darken, shadow
  vxapi::gfx_blend_func(context, GFX_BLEND_ZERO, GFX_BLEND_ONE_MINUS_SRC_COLOR);
}
inline void shd_blend_modulate(r_context_t* context) {  // modulate
  vxapi::gfx_blend_func(context, GFX_BLEND_DST_COLOR, GFX_BLEND_ZERO);
}
inline void shd_blend_additive(r_context_t* context) {  // blend_oneone
  vxapi::gfx_blend_func(context, GFX_BLEND_ONE, GFX_BLEND_ONE);
}
inline void shd_blend_alpha(r_context_t* context) {
  vxapi::gfx_blend_func(context, GFX_BLEND_SRC_ALPHA, GFX_BLEND_ONE_MINUS_SRC_ALPHA);
}
inline void shd_depth_offset(r_context_t* context) { vxapi::gfx_depth_offset(context, -5.0f, -1.0f); }  // depth_offset
inline void shd_no_depth_writes(r_context_t* context) { vxapi::gfx_depth_mask(context, false); }        // depth_false
inline void shd_depth_always(r_context_t* context) { vxapi::gfx_depth_func(context, GFX_CMP_ALWAYS); }  // zalways
inline void shd_cull(r_context_t* context) { vxapi::gfx_cull_mode(context, GFX_CULL_BACK); }
inline void shd_no_depth_test(r_context_t* context) {  // noz, a 2D pass
  vxapi::gfx_disable(context, GFX_CAP_DEPTH_TEST);
}

// ---- the records ----

extern r_shader_t shd_glass, shd_invisible, shd_lit, shd_lit_additive_overlay, shd_lit_alpha_transition,
    shd_lit_const_colored_shiny, shd_lit_offset_map, shd_lit_normal_map, shd_lit_shiny_alpha,
    shd_lit_shiny_const_colored_gloss, shd_lit_shiny_gloss_alpha, shd_lit_transition, shd_lit_transition_normal_map,
    shd_lit_transition_offset_map, shd_lit_translucent, shd_lit_translucent_attenuated, shd_lit_translucent_slider,
    shd_ui, shd_ui_masked, shd_unlit, shd_unlit_alpha_transition, shd_unlit_blob, shd_unlit_translucent,
    shd_unlit_translucent_attenuated, shd_unlit_translucent_slider, shd_unlit_translucent_two_pass, shd_water_ocean,
    shd_water_reflective, shd_zfill;

void ui_init(gfx_path_t path, r_context_t* context);
void ui_shutdown(gfx_path_t path, r_context_t* context);
void ui_masked_init(gfx_path_t path, r_context_t* context);
void ui_masked_shutdown(gfx_path_t path, r_context_t* context);
void ui_masked_render(gfx_path_t path, r_context_t* context, r_proto_t* proto, uint32_t options);

void unlit_init(gfx_path_t path, r_context_t* context);
void unlit_shutdown(gfx_path_t path, r_context_t* context);
void unlit_render(gfx_path_t path, r_context_t* context, r_proto_t* proto, uint32_t options);
void unlit_blob_init(gfx_path_t path, r_context_t* context);
void unlit_blob_shutdown(gfx_path_t path, r_context_t* context);
void unlit_blob_render(gfx_path_t path, r_context_t* context, r_proto_t* proto, uint32_t options);
void zfill_init(gfx_path_t path, r_context_t* context);
void zfill_shutdown(gfx_path_t path, r_context_t* context);
void zfill_render(gfx_path_t path, r_context_t* context, r_proto_t* proto, uint32_t options);
void invisible_render(gfx_path_t path, r_context_t* context, r_proto_t* proto, uint32_t options);

void lit_init(gfx_path_t path, r_context_t* context);
void lit_shutdown(gfx_path_t path, r_context_t* context);
void lit_render(gfx_path_t path, r_context_t* context, r_proto_t* proto, uint32_t options);

void unlit_translucent_init(gfx_path_t path, r_context_t* context);
void unlit_translucent_shutdown(gfx_path_t path, r_context_t* context);
void unlit_translucent_render(gfx_path_t path, r_context_t* context, r_proto_t* proto, uint32_t options);
void lit_translucent_init(gfx_path_t path, r_context_t* context);
void lit_translucent_shutdown(gfx_path_t path, r_context_t* context);
void lit_translucent_render(gfx_path_t path, r_context_t* context, r_proto_t* proto, uint32_t options);
void unlit_translucent_two_pass_init(gfx_path_t path, r_context_t* context);
void unlit_translucent_two_pass_shutdown(gfx_path_t path, r_context_t* context);
void unlit_translucent_two_pass_render(gfx_path_t path, r_context_t* context, r_proto_t* proto, uint32_t options);
void lit_translucent_slider_init(gfx_path_t path, r_context_t* context);
void lit_translucent_slider_shutdown(gfx_path_t path, r_context_t* context);
void unlit_translucent_slider_init(gfx_path_t path, r_context_t* context);
void unlit_translucent_slider_shutdown(gfx_path_t path, r_context_t* context);

void unlit_translucent_attenuated_init(gfx_path_t path, r_context_t* context);
void unlit_translucent_attenuated_shutdown(gfx_path_t path, r_context_t* context);
void unlit_translucent_attenuated_render(gfx_path_t path, r_context_t* context, r_proto_t* proto, uint32_t options);
void lit_translucent_attenuated_init(gfx_path_t path, r_context_t* context);
void lit_translucent_attenuated_shutdown(gfx_path_t path, r_context_t* context);
void lit_translucent_attenuated_render(gfx_path_t path, r_context_t* context, r_proto_t* proto, uint32_t options);

void unlit_alpha_transition_init(gfx_path_t path, r_context_t* context);
void unlit_alpha_transition_shutdown(gfx_path_t path, r_context_t* context);
void lit_alpha_transition_init(gfx_path_t path, r_context_t* context);
void lit_alpha_transition_shutdown(gfx_path_t path, r_context_t* context);

void lit_transition_init(gfx_path_t path, r_context_t* context);
void lit_transition_shutdown(gfx_path_t path, r_context_t* context);
void lit_transition_render(gfx_path_t path, r_context_t* context, r_proto_t* proto, uint32_t options);
void lit_transition_normal_map_init(gfx_path_t path, r_context_t* context);
void lit_transition_normal_map_shutdown(gfx_path_t path, r_context_t* context);
void lit_transition_normal_map_render(gfx_path_t path, r_context_t* context, r_proto_t* proto, uint32_t options);
void lit_transition_offset_map_init(gfx_path_t path, r_context_t* context);
void lit_transition_offset_map_shutdown(gfx_path_t path, r_context_t* context);
void lit_transition_offset_map_render(gfx_path_t path, r_context_t* context, r_proto_t* proto, uint32_t options);

void lit_normal_map_init(gfx_path_t path, r_context_t* context);
void lit_normal_map_shutdown(gfx_path_t path, r_context_t* context);
void lit_normal_map_render(gfx_path_t path, r_context_t* context, r_proto_t* proto, uint32_t options);
void lit_offset_map_init(gfx_path_t path, r_context_t* context);
void lit_offset_map_shutdown(gfx_path_t path, r_context_t* context);
void lit_offset_map_render(gfx_path_t path, r_context_t* context, r_proto_t* proto, uint32_t options);
