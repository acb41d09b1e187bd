// The translucent records: texture 0 alpha blended over what is drawn.
// unlit_translucent, lit_translucent (lit, with depth offsets and without
// depth writes), unlit_translucent_two_pass (the opaque texels first with
// depth writes, then the rest), lit_translucent_slider (texture coordinates
// shifted by the caller's offset) and unlit_translucent_slider (programs
// only: nothing draws with it).
#include "base/engine_api.h"
#include "base/item_lock.h"
#include "render/shdlib_local.h"
#include "vx/math.h"

namespace {

// Bits tested in the joined option word of a draw, the caller's argument or'ed with the material's
// own. The tables below give materials their names for them.
enum : uint32_t {
  TR_TWO_SIDED = 0x1,
  TR_ALPHA_TEST = 0x2,
  TR_DEPTH_OFFSET = 0x40,
  TR_DEPTH_OFFSET_MAX = 0x80,
  TR_DEPTH_FALSE = 0x2000,
};

// Shared by both slider records. The entry with the null name ends the table, so it must stay
// last.
const shader_option_t two_sided_only[] = {{"two_sided", TR_TWO_SIDED}, {nullptr, 0}};
const shader_option_t unlit_translucent_options[] = {
    {"alpha_test", TR_ALPHA_TEST}, {"two_sided", TR_TWO_SIDED}, {nullptr, 0}};
const shader_option_t lit_translucent_options[] = {{"alpha_test", TR_ALPHA_TEST},
                                                   {"two_sided", TR_TWO_SIDED},
                                                   {"depth_false", TR_DEPTH_FALSE},
                                                   {"depth_offset", TR_DEPTH_OFFSET},
                                                   {"depth_offset_max", TR_DEPTH_OFFSET_MAX},
                                                   {nullptr, 0}};

// Three records report under this prefix: unlit_translucent, the two-pass record and the unlit
// slider. A message that carries it does not tell by itself which one spoke.
const char* const unlit_prefix = "[unlit_translucent]";
const char* const lit_prefix = "[lit_translucent]";
const char* const slider_prefix = "[lit_translucent_slider]";

// unlit_translucent and the two-pass record load the same files, each under its own handles.
shd_program_set_t unlit_translucent_programs = {"unlit_translucent", {}, 0};
shd_program_set_t two_pass_programs = {"unlit_translucent", {}, 0};
shd_program_set_t lit_translucent_programs = {"lit_translucent", {}, 0};
shd_program_set_t lit_slider_programs = {"lit_translucent_slider", {}, 0};
shd_program_set_t unlit_slider_programs = {"unlit_translucent_slider", {}, 0};
// One for each record that can meet a path it does not support. The unlit slider has none because
// its render does nothing.
shd_once_t unlit_translucent_once, lit_translucent_once, two_pass_once, lit_slider_once;

// Alpha functions of the tests: what passes is above the reference (6) or at least it (5).
enum : int { ALPHA_ABOVE = GFX_CMP_GREATER, ALPHA_AT_LEAST = GFX_CMP_GEQUAL };

// The comparison is strict: with an alpha_ref of 0.5 a texel of alpha 0.5 is dropped and one of
// 0.51 is kept. Without the option bit no alpha function is set here at all.
void alpha_test(r_context_t* context, uint32_t options, const material_t* material) {
  if (options & TR_ALPHA_TEST) vxapi::gfx_alpha_func(context, ALPHA_ABOVE, material->alpha_ref);
}

// Sets everything for the one unlit pass; translucent_draw calls it once programs and streams are
// bound, and draws only if it returns true.
bool unlit_translucent_state(gfx_path_t path, r_context_t* context, r_proto_t* proto, uint32_t options) {
  auto* material = static_cast<const material_t*>(citem_acquire(proto->material));
  // Leaving here is clean only because no state change has begun and there is nothing to release.
  // A failure added further down would have to end the one and release the other.
  if (!material) return false;
  // Either side can switch an option on and neither can switch one off: an argument of 0x2 with a
  // material word of 0x1 gives 0x3, alpha tested and two sided.
  options |= material->options;
  vxapi::gfx_begin_statechange(context);
  vxapi::gfx_texture_object(context, 0, material->textures[0]);
  shd_blend_alpha(context);
  if (!(options & TR_TWO_SIDED)) shd_cull(context);
  alpha_test(context, options, material);
  shd_load_transform(path, context, proto, 0);
  // The transform goes in from 0 and the modelview from 4, so a matrix of four rows at 0 ends just
  // before this one.
  shd_load_modelview(path, context, proto, 4);
  shd_fog_constant(path, context, 0);
  vxapi::gfx_end_statechange(context);
  // The material pointer must not be read after this, so whatever needs its textures, options or
  // alpha_ref has to come earlier.
  citem_release(proto->material);
  return true;
}

// The lit counterpart of unlit_translucent_state, with the same signature so that translucent_draw
// can take either. It hands the vertex setup to shd_lit_vertex_stage and adds the depth options.
bool lit_translucent_state(gfx_path_t path, r_context_t* context, r_proto_t* proto, uint32_t options) {
  auto* material = static_cast<const material_t*>(citem_acquire(proto->material));
  if (!material) return false;
  options |= material->options;
  vxapi::gfx_begin_statechange(context);
  vxapi::gfx_texture_object(context, 0, material->textures[0]);
  shd_load_transform(path, context, proto, 0);
  // Stands where the unlit state loads the modelview. It reads the material, so it has to run
  // while that is still acquired.
  shd_lit_vertex_stage(path, context, proto, material);
  shd_fog_constant(path, context, 0);
  shd_blend_alpha(context);
  // With both bits the larger offset is the one that stays.
  if (options & TR_DEPTH_OFFSET) shd_depth_offset(context);
  if (options & TR_DEPTH_OFFSET_MAX) vxapi::gfx_depth_offset(context, -5.0f, -5.0f);
  if (!(options & TR_TWO_SIDED)) shd_cull(context);
  alpha_test(context, options, material);
  // Depth writes are turned off only for a material or caller that sets this bit; blending alone
  // does not do it.
  if (options & TR_DEPTH_FALSE) shd_no_depth_writes(context);
  vxapi::gfx_end_statechange(context);
  citem_release(proto->material);
  return true;
}

// Pass 0: the nearly opaque texels, depth written; pass 1: the rest but the
// clear ones, over them without depth writes.
bool two_pass_state(gfx_path_t path, r_context_t* context, r_proto_t* proto, int pass) {
  // Acquired and released anew for each pass, so the second pass can fail although the first was
  // already drawn.
  auto* material = static_cast<const material_t*>(citem_acquire(proto->material));
  if (!material) return false;
  vxapi::gfx_begin_statechange(context);
  vxapi::gfx_texture_object(context, 0, material->textures[0]);
  shd_blend_alpha(context);
  if (pass == 0) {
    vxapi::gfx_depth_func(context, GFX_CMP_LEQUAL);
    // Both thresholds are fixed and the material's alpha_ref plays no part. Alpha 0.7 passes here
    // because equality counts; 0.3 fails here and is left to pass 1; 0.01 is drawn by neither,
    // since pass 1 wants strictly more.
    vxapi::gfx_alpha_func(context, ALPHA_AT_LEAST, 0.7f);
  } else {
    shd_no_depth_writes(context);
    // Pass 1 is tested against the depth that pass 0 wrote, so faint texels lying behind a nearly
    // opaque one stay hidden. This is why the passes must run in this order.
    vxapi::gfx_depth_func(context, GFX_CMP_LEQUAL);
    vxapi::gfx_alpha_func(context, ALPHA_ABOVE, 0.01f);
  }
  shd_load_transform(path, context, proto, 0);
  shd_load_modelview(path, context, proto, 4);
  shd_fog_constant(path, context, 0);
  vxapi::gfx_end_statechange(context);
  citem_release(proto->material);
  return true;
}

using state_fn = bool (*)(gfx_path_t, r_context_t*, r_proto_t*, uint32_t);

// Programs, the streams of position and texture coordinates 0, the state, the draw.
bool translucent_draw(gfx_path_t path, r_context_t* context, r_proto_t* proto, const shd_programs_t& programs,
                      uint32_t flags, state_fn state, uint32_t options) {
  // A false return means that nothing was drawn, but the programs, and perhaps the streams, have
  // already been bound.
  shd_bind_programs(context, programs);
  if (!shd_bind_streams(context, proto, 0x101, flags)) return false;
  if (!state(path, context, proto, options)) return false;
  vxapi::gfx_draw(context, proto->draw);
  return true;
}

// Programs and streams are bound once for both passes, as only the state differs between them.
// False can also mean that pass 0 is on screen and pass 1 is not.
bool two_pass_draw(gfx_path_t path, r_context_t* context, r_proto_t* proto, const shd_programs_t& programs) {
  shd_bind_programs(context, programs);
  if (!shd_bind_streams(context, proto, 0x101, 0x8)) return false;
  if (!two_pass_state(path, context, proto, 0)) return false;
  vxapi::gfx_draw(context, proto->draw);
  // gl1x draws the opaque texels only.
  if (path == GFX_PATH_GL1X) return true;
  if (!two_pass_state(path, context, proto, 1)) return false;
  vxapi::gfx_draw(context, proto->draw);
  return true;
}

// Takes the material and streams from its caller instead of acquiring them from the proto, so they
// must stay valid until the draw is issued. The material must not be null: its options are read
// without a check.
bool slider_pass(gfx_path_t path, r_context_t* context, r_proto_t* proto, const material_t* material,
                 const vertex_stream_t* vertices, const index_stream_t* indices, const float* offset,
                 const shd_programs_t& programs, uint32_t options) {
  shd_bind_programs(context, programs);
  vxapi::gfx_vertex_stream(context, vertices);
  vxapi::gfx_index_stream(context, indices);
  options |= material->options;
  // A caller without an offset draws the texture where it lies.
  const float u = offset ? offset[0] : 0.0f, v = offset ? offset[1] : 0.0f;
  vxapi::gfx_begin_statechange(context);
  vxapi::gfx_texture_object(context, 0, material->textures[0]);
  shd_blend_alpha(context);
  vxapi::gfx_material(context, material);
  if (!(options & TR_TWO_SIDED)) shd_cull(context);
  shd_load_transform(path, context, proto, 0);
  // The same shift travels two ways. An offset of (0.25, 0.5) becomes a translation by (0.25, 0.5,
  // 0) in the matrix of texture 0 on fixed vertex paths, and the vertex constant (0.25, 0.5, 0, 0)
  // on the others.
  if (shd_is_fixed_vertex_path(path)) {
    float m[16];
    const float shift[3] = {u, v, 0.0f};
    matrix_set_translate(m, shift);
    vxapi::gfx_matrix_load(context, GFX_MATRIX_TEXTURE0, m);
  } else {
    shd_load_modelview(path, context, proto, 4);
    const float c[4] = {u, v, 0.0f, 0.0f};
    // Constant 8 is the first one free after the four rows of the modelview loaded from 4.
    vxapi::gfx_vertex_const(context, 8, c);
  }
  shd_fog_constant(path, context, 0);
  vxapi::gfx_end_statechange(context);
  vxapi::gfx_draw(context, proto->draw);
  return true;
}

// The slider's render draws nothing by design; its water instance draws through a callback.
void empty_render(gfx_path_t, r_context_t*, r_proto_t*, uint32_t) {}

}  // namespace

r_shader_t shd_unlit_translucent = {"unlit_translucent",    "unlit translucent shader", unlit_translucent_options,
                                    unlit_translucent_init, unlit_translucent_shutdown, unlit_translucent_render};
r_shader_t shd_lit_translucent = {"lit_translucent",    "lit translucent shader", lit_translucent_options,
                                  lit_translucent_init, lit_translucent_shutdown, lit_translucent_render};
// No option table: this record's materials have no names to set, its render ignores the options
// argument, and its state routine never culls.
r_shader_t shd_unlit_translucent_two_pass = {
    "unlit_translucent_two_pass",    "unlit translucent shader (2pass method)", nullptr,
    unlit_translucent_two_pass_init, unlit_translucent_two_pass_shutdown,       unlit_translucent_two_pass_render};
// The render is null because drawing needs the offset, which only lit_translucent_slider_dispatch
// receives.
r_shader_t shd_lit_translucent_slider = {"lit_translucent_slider",    "lit translucent slider shader", two_sided_only,
                                         lit_translucent_slider_init, lit_translucent_slider_shutdown, nullptr};
r_shader_t shd_unlit_translucent_slider = {
    "unlit_translucent_slider",    "unlit translucent slider shader", two_sided_only,
    unlit_translucent_slider_init, unlit_translucent_slider_shutdown, empty_render};

// Like the inits below, fills the record's set for the given path; the matching shutdown must be
// given the same path to release what was loaded. The context is not used.
void unlit_translucent_init(gfx_path_t path, r_context_t*) {
  shd_load_standard_set(unlit_translucent_programs, path, unlit_prefix);
}
void unlit_translucent_shutdown(gfx_path_t path, r_context_t*) {
  shd_release_standard_set(unlit_translucent_programs, path, unlit_prefix);
}
void lit_translucent_init(gfx_path_t path, r_context_t*) {
  shd_load_standard_set(lit_translucent_programs, path, lit_prefix);
}
void lit_translucent_shutdown(gfx_path_t path, r_context_t*) {
  shd_release_standard_set(lit_translucent_programs, path, lit_prefix);
}
// Loads into its own set, so shutting down unlit_translucent does not take away the handles this
// record draws with, or the reverse.
void unlit_translucent_two_pass_init(gfx_path_t path, r_context_t*) {
  shd_load_standard_set(two_pass_programs, path, unlit_prefix);
}
void unlit_translucent_two_pass_shutdown(gfx_path_t path, r_context_t*) {
  shd_release_standard_set(two_pass_programs, path, unlit_prefix);
}
void lit_translucent_slider_init(gfx_path_t path, r_context_t*) {
  shd_load_standard_set(lit_slider_programs, path, slider_prefix);
}
void lit_translucent_slider_shutdown(gfx_path_t path, r_context_t*) {
  shd_release_standard_set(lit_slider_programs, path, slider_prefix);
}
void unlit_translucent_slider_init(gfx_path_t path, r_context_t*) {
  shd_load_standard_set(unlit_slider_programs, path, unlit_prefix);
}
void unlit_translucent_slider_shutdown(gfx_path_t path, r_context_t*) {
  shd_release_standard_set(unlit_slider_programs, path, unlit_prefix);
}

// The lambda captures by reference, so it may run only while this call lasts. Its draw result is
// dropped: a proto whose material or streams cannot be had is left out without a report from here.
void unlit_translucent_render(gfx_path_t path, r_context_t* context, r_proto_t* proto, uint32_t options) {
  shd_locked_render(path, proto, unlit_translucent_once, unlit_prefix, [&] {
    translucent_draw(path, context, proto, shd_programs_of(unlit_translucent_programs, path), 0x8,
                     unlit_translucent_state, options);
  });
}

// Differs from the unlit render in its programs, its state routine and the stream flags, 0xC being
// the unlit 0x8 with 0x4 added.
void lit_translucent_render(gfx_path_t path, r_context_t* context, r_proto_t* proto, uint32_t options) {
  shd_locked_render(path, proto, lit_translucent_once, lit_prefix, [&] {
    translucent_draw(path, context, proto, shd_programs_of(lit_translucent_programs, path), 0xC, lit_translucent_state,
                     options);
  });
}

void unlit_translucent_two_pass_render(gfx_path_t path, r_context_t* context, r_proto_t* proto, uint32_t) {
  shd_locked_render(path, proto, two_pass_once, unlit_prefix,
                    [&] { two_pass_draw(path, context, proto, shd_programs_of(two_pass_programs, path)); });
}

// extra: the texture offset (u, v); the pass joins the material's option word.
void lit_translucent_slider_dispatch(gfx_path_t path, r_context_t* context, r_proto_t* proto,
                                     const material_t* material, const vertex_stream_t* vertices,
                                     const index_stream_t* indices, const void* extra, uint32_t options) {
  // Checked first, so the program set is looked up only for a standard path.
  if (!shd_is_standard_path(path)) {
    shd_unsupported_path(lit_slider_once, slider_prefix, path);
    return;
  }
  // A null material draws nothing, which keeps the precondition of slider_pass. The extra pointer
  // must be null or lead to at least two floats, as the cast cannot check it.
  if (material)
    slider_pass(path, context, proto, material, vertices, indices, static_cast<const float*>(extra),
                shd_programs_of(lit_slider_programs, path), options);
}
