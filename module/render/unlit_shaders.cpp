// The records that draw without lighting: unlit (plain materials and the
// sky), unlit_blob (decals, flares, particles), zfill (depth only) and
// invisible (nothing).
#include "base/engine_api.h"
#include "base/item_lock.h"
#include "render/shdlib_local.h"

namespace {

// Turns a queued draw into device calls in two layers. The render entries lock the proto, check
// the path, pick that path's programs and hand over to a pass, which binds programs and streams,
// sets state between begin and end of a statechange, and draws. The program sets are shared state:
// init fills them, the passes read them and shutdown releases them, so a draw has to fall between
// the two. unlit_dispatch goes around the proto's own material and streams and uses those its
// caller gives. A pass returns false when it drew nothing, and the entries ignore that result.
enum : uint32_t {
  UNLIT_DARKEN = 0x10,
  UNLIT_DECAL = 0x8,
  UNLIT_MODULATE = 0x400,
  UNLIT_TWO_SIDED = 0x1,
  UNLIT_BLEND_ONEONE = 0x20,
  UNLIT_NOZ = 0x1000,
  UNLIT_ZALWAYS = 0x8000,
};

// unlit_blob's table gives two names to each of two bits.
enum : uint32_t {
  // These bits are tested against the material's word and the instance's word joined, so both must
  // use this numbering.
  BLOB_SHADOW = 0x10,
  BLOB_ALPHA_TEST = 0x2,
  BLOB_BLEND_ONEONE = 0x20,
  BLOB_DEPTH_OFFSET = 0x40,  // also depth_false
  BLOB_NOZ = 0x1000,
  BLOB_TWO_SIDED = 0x1,           // also model
  BLOB_NO_DEPTH_WRITES = 0x2000,  // no name of the table carries it
};

const shader_option_t unlit_options[] = {
    {"darken", UNLIT_DARKEN},
    {"decal", UNLIT_DECAL},
    {"modulate", UNLIT_MODULATE},
    {"two_sided", UNLIT_TWO_SIDED},
    {"blend_oneone", UNLIT_BLEND_ONEONE},
    {"noz", UNLIT_NOZ},
    {"zalways", UNLIT_ZALWAYS},
    {nullptr, 0},
};

// Two names with the same bit behave alike: depth_false offsets depth just as depth_offset does,
// and model turns culling off just as two_sided does. The null name closes the table.
const shader_option_t unlit_blob_options[] = {
    {"shadow", BLOB_SHADOW},
    {"alpha_test", BLOB_ALPHA_TEST},
    {"blend_oneone", BLOB_BLEND_ONEONE},
    {"depth_offset", BLOB_DEPTH_OFFSET},
    {"depth_false", BLOB_DEPTH_OFFSET},
    {"noz", BLOB_NOZ},
    {"two_sided", BLOB_TWO_SIDED},
    {"model", BLOB_TWO_SIDED},
    {nullptr, 0},
};

shd_program_set_t unlit_programs = {"unlit", {}, 0};
// Names the same programs as unlit_programs but is a set of its own, so either record can be
// loaded or shut down without touching the other's set.
shd_program_set_t unlit_blob_programs = {"unlit", {}, 0};
shd_program_set_t zfill_programs = {"zfill", {}, 0};
shd_once_t unlit_once, unlit_blob_once, zfill_once;

// Additive over darken over modulate over the alpha blend of decal; none: the device's default.
void unlit_blend(r_context_t* context, uint32_t options) {
  // The chain picks one blend at most: options 0x30 hold both the additive and the darken bit, and
  // only the additive call is made. unlit_blob has no such chain and sets both.
  if (options & UNLIT_BLEND_ONEONE)
    shd_blend_additive(context);
  else if (options & UNLIT_DARKEN)
    shd_blend_darken(context);
  else if (options & UNLIT_MODULATE)
    shd_blend_modulate(context);
  else if (options & UNLIT_DECAL)
    shd_blend_alpha(context);
}

// The two tests are independent. With 0x9000 both calls are made, the one that turns the test off
// last.
void unlit_depth(r_context_t* context, uint32_t options) {
  if (options & UNLIT_ZALWAYS) shd_depth_always(context);
  if (options & UNLIT_NOZ) shd_no_depth_test(context);
}

bool unlit_draw_pass(gfx_path_t path, r_context_t* context, r_proto_t* proto, const shd_programs_t& programs) {
  shd_bind_programs(context, programs);
  // The material is not acquired yet, so this exit has nothing to release. Both early exits also
  // come before the statechange begins, so it is never left open.
  if (!shd_bind_streams(context, proto, 0x101, 0x8)) return false;
  auto* material = static_cast<const material_t*>(citem_acquire(proto->material));
  if (!material) return false;
  // The word comes from the material alone; unlit_render drops the instance's options.
  const uint32_t options = material->options;
  vxapi::gfx_begin_statechange(context);
  vxapi::gfx_texture_object(context, 0, material->textures[0]);
  // The own render culls whatever two_sided says; only the dispatcher honours it.
  shd_cull(context);
  // The 0 here and the 4 for the modelview match the dispatch and blob passes, which use programs
  // of the same name; change them together.
  shd_load_transform(path, context, proto, 0);
  unlit_blend(context, options);
  unlit_depth(context, options);
  shd_load_modelview(path, context, proto, 4);
  shd_fog_constant(path, context, 0);
  vxapi::gfx_end_statechange(context);
  // The material's fields are not read past this point; the draw needs only the proto.
  citem_release(proto->material);
  vxapi::gfx_draw(context, proto->draw);
  return true;
}

// Nothing is acquired or released here, so the caller must keep the material and both streams
// valid during the call. State follows the options argument, not material->options: a material
// with 0x20 drawn with options 0 gets no additive blend.
bool unlit_dispatch_pass(gfx_path_t path, r_context_t* context, r_proto_t* proto, const material_t* material,
                         const vertex_stream_t* vertices, const index_stream_t* indices, uint32_t options,
                         const shd_programs_t& programs) {
  shd_bind_programs(context, programs);
  vxapi::gfx_vertex_stream(context, vertices);
  vxapi::gfx_index_stream(context, indices);
  vxapi::gfx_begin_statechange(context);
  vxapi::gfx_texture_object(context, 0, material->textures[0]);
  if (!(options & UNLIT_TWO_SIDED)) shd_cull(context);
  shd_load_transform(path, context, proto, 0);
  shd_load_modelview(path, context, proto, 4);
  shd_fog_constant(path, context, 0);
  unlit_blend(context, options);
  unlit_depth(context, options);
  vxapi::gfx_end_statechange(context);
  vxapi::gfx_draw(context, proto->draw);
  return true;
}

bool unlit_blob_draw_pass(gfx_path_t path, r_context_t* context, r_proto_t* proto, uint32_t extra_options,
                          const shd_programs_t& programs) {
  // Acquired before the streams are bound, unlike in unlit_draw_pass, so a failed bind has to
  // release it.
  auto* material = static_cast<const material_t*>(citem_acquire(proto->material));
  if (!material) return false;
  shd_bind_programs(context, programs);
  if (!shd_bind_streams(context, proto, 0x101, 0x8)) {
    citem_release(proto->material);
    return false;
  }
  // The instance can add bits but not clear them: material 0x1 with instance 0x20 gives 0x21,
  // drawn additive and without culling.
  const uint32_t options = material->options | extra_options;
  // Decides both the black fog below and its undoing after the draw, so the two cannot disagree.
  const bool dark_or_added = options & (BLOB_SHADOW | BLOB_BLEND_ONEONE);
  vxapi::gfx_begin_statechange(context);
  vxapi::gfx_texture_object(context, 0, material->textures[0]);
  shd_load_transform(path, context, proto, 0);
  if (options & BLOB_DEPTH_OFFSET) shd_depth_offset(context);
  if (!(options & BLOB_TWO_SIDED)) shd_cull(context);
  // With both bits both blends are set: the additive one is the one that stays.
  if (options & BLOB_SHADOW) shd_blend_darken(context);
  if (options & BLOB_BLEND_ONEONE) shd_blend_additive(context);
  if (!dark_or_added) {
    shd_blend_alpha(context);
    // Alpha blending is the fallback for a blob with neither bit, and the only case that keeps the
    // normal fog colour.
    shd_load_modelview(path, context, proto, 4);
    shd_fog_constant(path, context, 0);
  } else {
    // Fog must neither brighten what darkens nor add colour to what adds: black fog, same density.
    fog_params_t black = shdlib_fog;
    // Works on a copy, because shdlib_fog is shared and is needed unchanged to restore the device
    // after the draw.
    black.color[0] = black.color[1] = black.color[2] = 0.0f;
    black.spare = 0;
    shd_load_modelview(path, context, proto, 4);
    if (shd_uses_fog_constant(path)) {
      // On these paths the density travels as the fourth component, behind the black colour.
      const float v[4] = {0.0f, 0.0f, 0.0f, black.density};
      vxapi::gfx_texture_const(context, 0, v);
    } else {
      vxapi::gfx_fog(context, &black);
    }
  }
  // Matters only together with noz, as in 0x3000; without noz the branch below makes the same call
  // anyway.
  if (options & BLOB_NO_DEPTH_WRITES) shd_no_depth_writes(context);
  // A blob never writes depth: without noz it is tested but not written.
  if (options & BLOB_NOZ)
    shd_no_depth_test(context);
  else
    shd_no_depth_writes(context);
  vxapi::gfx_end_statechange(context);
  vxapi::gfx_draw(context, proto->draw);
  // Puts the shared fog back so that later draws do not inherit the black one. It must follow the
  // draw, and the early exits can skip it because they leave before any fog is set.
  if (dark_or_added) vxapi::gfx_fog(context, &shdlib_fog);
  citem_release(proto->material);
  return true;
}

bool zfill_draw_pass(gfx_path_t path, r_context_t* context, r_proto_t* proto, const shd_programs_t& programs) {
  shd_bind_programs(context, programs);
  if (!shd_bind_streams(context, proto, 0x1, 0)) return false;
  // The material serves only as a gate: none of its fields are read, but without it nothing is
  // drawn.
  if (!citem_acquire(proto->material)) return false;
  vxapi::gfx_begin_statechange(context);
  shd_cull(context);
  shd_load_transform(path, context, proto, 0);
  vxapi::gfx_end_statechange(context);
  citem_release(proto->material);
  vxapi::gfx_draw(context, proto->draw);
  return true;
}

}  // namespace

r_shader_t shd_unlit = {"unlit", "unlit plain shader", unlit_options, unlit_init, unlit_shutdown, unlit_render};
r_shader_t shd_unlit_blob = {"unlit_blob",    "unlit blob shader", unlit_blob_options,
                             unlit_blob_init, unlit_blob_shutdown, unlit_blob_render};
r_shader_t shd_zfill = {"zfill", "zfill", nullptr, zfill_init, zfill_shutdown, zfill_render};
// Init and shutdown are null as there are no programs to load, while render is a real, empty
// function.
r_shader_t shd_invisible = {"invisible",     "Invisible material... will not render", nullptr, nullptr, nullptr,
                            invisible_render};

// unlit_render and unlit_dispatch both draw from this set, so it must be loaded for a path before
// either runs on it.
void unlit_init(gfx_path_t path, r_context_t*) { shd_load_standard_set(unlit_programs, path, "[unlit]"); }
void unlit_shutdown(gfx_path_t path, r_context_t*) { shd_release_standard_set(unlit_programs, path, "[unlit]"); }
void unlit_blob_init(gfx_path_t path, r_context_t*) { shd_load_standard_set(unlit_blob_programs, path, "[unlit]"); }
void unlit_blob_shutdown(gfx_path_t path, r_context_t*) {
  shd_release_standard_set(unlit_blob_programs, path, "[unlit]");
}
void zfill_init(gfx_path_t path, r_context_t*) { shd_load_standard_set(zfill_programs, path, "[zfill]"); }
void zfill_shutdown(gfx_path_t path, r_context_t*) { shd_release_standard_set(zfill_programs, path, "[zfill]"); }

// The options argument is not read: the material's word is.
void unlit_render(gfx_path_t path, r_context_t* context, r_proto_t* proto, uint32_t) {
  // The lock spans the whole pass, and with no return in between the unlock is reached even when
  // the pass fails.
  shd_lock_proto(proto);
  if (shd_is_standard_path(path))
    unlit_draw_pass(path, context, proto, shd_programs_of(unlit_programs, path));
  else
    shd_unsupported_path(unlit_once, "[unlit]", path);
  shd_unlock_proto(proto);
}

// Draws on every path init loads programs for, nv4x included.
void unlit_dispatch(gfx_path_t path, r_context_t* context, r_proto_t* proto, const material_t* material,
                    const vertex_stream_t* vertices, const index_stream_t* indices, const void*, uint32_t options) {
  // The path is checked before the material, so an unsupported path is reported even for a null
  // material; on a supported path a null material just draws nothing.
  if (!shd_is_standard_path(path)) {
    shd_unsupported_path(unlit_once, "[unlit]", path);
    return;
  }
  if (material)
    unlit_dispatch_pass(path, context, proto, material, vertices, indices, options,
                        shd_programs_of(unlit_programs, path));
}

// The instance's options add to the material's: decal, flare and particle take effect this way.
void unlit_blob_render(gfx_path_t path, r_context_t* context, r_proto_t* proto, uint32_t options) {
  shd_lock_proto(proto);
  if (shd_is_standard_path(path))
    unlit_blob_draw_pass(path, context, proto, options, shd_programs_of(unlit_blob_programs, path));
  else
    shd_unsupported_path(unlit_blob_once, "[unlit]", path);
  shd_unlock_proto(proto);
}

void zfill_render(gfx_path_t path, r_context_t* context, r_proto_t* proto, uint32_t) {
  shd_lock_proto(proto);
  if (shd_is_standard_path(path))
    zfill_draw_pass(path, context, proto, shd_programs_of(zfill_programs, path));
  else
    shd_unsupported_path(zfill_once, "[zfill]", path);
  shd_unlock_proto(proto);
}

void invisible_render(gfx_path_t, r_context_t*, r_proto_t*, uint32_t) {}
