// Render state of a context: the calls a pass makes between
// gfx_begin_statechange and gfx_end_statechange, and the persistent state
// (fog, lights, matrices, programs, constants, clears, queries).
#include <cstddef>
#include <cstdio>
#include <cstring>

#include "gfx/backend.h"
#include "gfx/gfx_private.h"
#include "vx/api.h"
#include "vx/item.h"
#include "vx/math.h"

using namespace vx::gfx;

namespace {

// The common guard of the calls below: a null context, or one without state, is reported under the
// caller's name and the call does nothing.
gfx_ctx_state_t* st_of(r_context_t* ctx, const char* call) {
  if (ctx && ctx->state) return ctx->state;
  ::error("[gfx] %s: no context", call);
  return nullptr;
}

// Both ends are included, so callers pass the last valid value, such as the unit count less one.
bool in_range(int v, int lo, int hi, const char* call, const char* what) {
  if (v >= lo && v <= hi) return true;
  ::warning("[gfx] %s: unknown %s %d", call, what, v);
  return false;
}

// The mask has 32 bits, so cap must be 0 to 31; a larger shift would be undefined.
void set_cap(gfx_rec_pass_t& p, int cap, bool on) {
  if (on)
    p.caps |= 1u << cap;
  else
    p.caps &= ~(1u << cap);
}

// Copies one part of one unit, named by its bit (unit_bit).
void copy_unit_part(gfx_rec_pass_t& to, const gfx_rec_pass_t& from, int bit) {
  // A bit holds part times unit count plus unit. With N units, bit N + 2 is unit 2 of part 1: the
  // remainder gives the unit and the quotient the part.
  const int u = bit % GFX_MAX_TEXTURE_UNITS;
  gfx_rec_unit_t& t = to.units[u];
  const gfx_rec_unit_t& f = from.units[u];
  switch (bit / GFX_MAX_TEXTURE_UNITS) {
    case UNIT_BINDING:
      // Texture and texgen modes share one bit, so writing either marks both for copying.
      t.texture = f.texture;
      std::memcpy(t.texgen, f.texgen, sizeof t.texgen);
      break;
    case UNIT_PLANES:
      std::memcpy(t.planes, f.planes, sizeof t.planes);
      break;
    // What is neither binding nor planes is the texture matrix; a new unit part needs its own case
    // ahead of this.
    default:
      std::memcpy(t.matrix, f.matrix, sizeof t.matrix);
      break;
  }
}

}  // namespace

// ---- state changes ----

extern "C" void gfx_begin_statechange(r_context_t* context) {
  gfx_ctx_state_t* st = st_of(context, "gfx_begin_statechange");
  if (!st) return;
  trace(context, "begin_statechange");
  // A second begin only warns and then starts over, dropping what the unfinished change had
  // gathered.
  if (st->s.in_statechange) ::warning("[gfx] %s: state change begun twice", context->label);
  // The pending pass is the defaults again: all before the units, and the
  // units the last change wrote.
  const gfx_rec_pass_t& d = default_pass();
  // Copies the bytes that lie before units, so a new field of gfx_rec_pass_t must be placed ahead
  // of units or it is neither reset here nor handed over at the end.
  std::memcpy(static_cast<void*>(&st->pending), &d, offsetof(gfx_rec_pass_t, units));
  // Visits the set bits from the lowest up, as m &= m - 1 clears the one just handled: for binary
  // 1010 it does bit 1, then bit 3. This spares copying units that nobody wrote.
  for (uint32_t m = st->pending_units; m; m &= m - 1) copy_unit_part(st->pending, d, __builtin_ctz(m));
  st->pending_units = 0;
  st->s.in_statechange = true;
}

extern "C" void gfx_end_statechange(r_context_t* context) {
  gfx_ctx_state_t* st = st_of(context, "gfx_end_statechange");
  if (!st) return;
  trace(context, "end_statechange");
  // Without a beginning the pending pass is not a fresh one, so the current pass is left as it
  // was.
  if (!st->s.in_statechange) {
    ::warning("[gfx] %s: state change ended without a beginning", context->label);
    return;
  }
  gfx_rec_pass_t& pass = st->s.pass;
  std::memcpy(static_cast<void*>(&pass), &st->pending, offsetof(gfx_rec_pass_t, units));
  // Units default in both stay as they are.
  for (uint32_t m = st->pending_units | st->pass_units; m; m &= m - 1) copy_unit_part(pass, st->pending, __builtin_ctz(m));
  // Remembered so that the next end knows which parts of the current pass differ from the
  // defaults.
  st->pass_units = st->pending_units;
  st->s.in_statechange = false;
  ++renderer().stats.state_changes;
  ++renderer().total.state_changes;
}

extern "C" void gfx_texture_object(r_context_t* context, int unit, c_item_t* texture) {
  gfx_ctx_state_t* st = st_of(context, "gfx_texture_object");
  if (!st) return;
  // Traced before the range check, so a refused call shows in the trace too; most calls here keep
  // this order.
  trace(context, "texture_object %d %s", unit, traced_label(texture));
  if (!in_range(unit, 0, GFX_MAX_TEXTURE_UNITS - 1, "gfx_texture_object", "unit")) return;
  // Null is stored as well and leaves the unit without a texture. The bind count rises only for a
  // real texture, and does so even when the same one is bound again.
  unit_of(context, unit, UNIT_BINDING).texture = texture;
  if (texture)
    if (tex_copy_t* c = texture_copy(texture, true)) ++c->info.binds;
}

extern "C" void gfx_blend_func(r_context_t* context, int src, int dst) {
  gfx_ctx_state_t* st = st_of(context, "gfx_blend_func");
  if (!st) return;
  trace(context, "blend_func %d %d", src, dst);
  if (!in_range(src, 0, GFX_BLEND_LAST, "gfx_blend_func", "factor") ||
      !in_range(dst, 0, GFX_BLEND_LAST, "gfx_blend_func", "factor"))
    return;
  gfx_rec_pass_t& p = pass_of(context);
  p.blend_src = src, p.blend_dst = dst;
  // One and zero would just write the source over the target, so blending is switched off for that
  // pair; one and one switches it on. This overrides an earlier gfx_enable or gfx_disable of the
  // same capability, so the later call decides.
  set_cap(p, GFX_CAP_BLEND, !(src == GFX_BLEND_ONE && dst == GFX_BLEND_ZERO));
}

extern "C" void gfx_blend_color(r_context_t* context, const float* rgba) {
  gfx_ctx_state_t* st = st_of(context, "gfx_blend_color");
  if (!st || !rgba) return;
  char b[96];
  trace(context, "blend_color %s", floats(b, sizeof b, rgba, 4));
  // Goes straight to the context's state, not into the pass, so gfx_begin_statechange does not
  // reset it.
  std::memcpy(st->s.blend_color, rgba, sizeof st->s.blend_color);
}

extern "C" void gfx_alpha_func(r_context_t* context, int func, float ref) {
  gfx_ctx_state_t* st = st_of(context, "gfx_alpha_func");
  if (!st) return;
  trace(context, "alpha_func %d %g", func, static_cast<double>(ref));
  if (!in_range(func, 0, GFX_CMP_LAST, "gfx_alpha_func", "function")) return;
  gfx_rec_pass_t& p = pass_of(context);
  p.alpha_func = func, p.alpha_ref = ref;
  // A test that always passes is the same as none, so the capability follows the function.
  set_cap(p, GFX_CAP_ALPHA_TEST, func != GFX_CMP_ALWAYS);
}

extern "C" void gfx_polygon_mode(r_context_t* context, int mode) {
  if (!st_of(context, "gfx_polygon_mode")) return;
  trace(context, "polygon_mode %d", mode);
  if (in_range(mode, 0, GFX_POLY_POINT, "gfx_polygon_mode", "mode")) pass_of(context).polygon_mode = mode;
}

extern "C" void gfx_cull_mode(r_context_t* context, int mode) {
  if (!st_of(context, "gfx_cull_mode")) return;
  trace(context, "cull_mode %d", mode);
  if (!in_range(mode, 0, GFX_CULL_FRONT, "gfx_cull_mode", "mode")) return;
  gfx_rec_pass_t& p = pass_of(context);
  p.cull = mode;
  // The capability follows the mode, so callers need no separate gfx_enable for culling.
  set_cap(p, GFX_CAP_CULL, mode != GFX_CULL_NONE);
}

extern "C" void gfx_front_face(r_context_t* context, int mode) {
  if (!st_of(context, "gfx_front_face")) return;
  trace(context, "front_face %d", mode);
  if (in_range(mode, 0, GFX_FRONT_CW, "gfx_front_face", "mode")) pass_of(context).front_face = mode;
}

extern "C" void gfx_color_mask(r_context_t* context, bool red, bool green, bool blue, bool alpha) {
  if (!st_of(context, "gfx_color_mask")) return;
  trace(context, "color_mask %d %d %d %d", red, green, blue, alpha);
  bool* m = pass_of(context).color_mask;
  m[0] = red, m[1] = green, m[2] = blue, m[3] = alpha;
}

extern "C" void gfx_depth_func(r_context_t* context, int func) {
  if (!st_of(context, "gfx_depth_func")) return;
  trace(context, "depth_func %d", func);
  if (in_range(func, 0, GFX_CMP_LAST, "gfx_depth_func", "function")) pass_of(context).depth_func = func;
}

extern "C" void gfx_depth_mask(r_context_t* context, bool write) {
  if (!st_of(context, "gfx_depth_mask")) return;
  trace(context, "depth_mask %d", write ? 1 : 0);
  pass_of(context).depth_mask = write;
}

extern "C" void gfx_depth_range(r_context_t* context, float z_near, float z_far) {
  gfx_ctx_state_t* st = st_of(context, "gfx_depth_range");
  if (!st) return;
  trace(context, "depth_range %g %g", static_cast<double>(z_near), static_cast<double>(z_far));
  // Kept with the context rather than the pass, so it holds across state changes until set again.
  st->s.depth_range[0] = z_near, st->s.depth_range[1] = z_far;
}

extern "C" void gfx_depth_offset(r_context_t* context, float factor, float units) {
  if (!st_of(context, "gfx_depth_offset")) return;
  trace(context, "depth_offset %g %g", static_cast<double>(factor), static_cast<double>(units));
  gfx_rec_pass_t& p = pass_of(context);
  p.depth_offset[0] = factor, p.depth_offset[1] = units;
  // Either number alone is enough to turn the offset on; 0 and 0 turn it off.
  set_cap(p, GFX_CAP_POLYGON_OFFSET, factor != 0.0f || units != 0.0f);
}

extern "C" void gfx_texgen(r_context_t* context, int unit, int coord, int mode) {
  if (!st_of(context, "gfx_texgen")) return;
  trace(context, "texgen %d %d %d", unit, coord, mode);
  if (!in_range(unit, 0, GFX_MAX_TEXTURE_UNITS - 1, "gfx_texgen", "unit") ||
      !in_range(coord, 0, GFX_COORD_Q, "gfx_texgen", "coordinate") ||
      !in_range(mode, 0, GFX_TEXGEN_LAST, "gfx_texgen", "mode"))
    return;
  // Stored under the binding part, which copy_unit_part copies together with the texture.
  unit_of(context, unit, UNIT_BINDING).texgen[coord] = mode;
}

extern "C" void gfx_texgen_plane(r_context_t* context, int unit, int coord, int kind, const float* plane) {
  // A null plane is ignored without a trace or a warning.
  if (!st_of(context, "gfx_texgen_plane") || !plane) return;
  char b[96];
  trace(context, "texgen_plane %d %d %d %s", unit, coord, kind, floats(b, sizeof b, plane, 4));
  if (!in_range(unit, 0, GFX_MAX_TEXTURE_UNITS - 1, "gfx_texgen_plane", "unit") ||
      !in_range(coord, 0, GFX_COORD_Q, "gfx_texgen_plane", "coordinate") ||
      !in_range(kind, 0, GFX_PLANE_OBJECT, "gfx_texgen_plane", "plane kind"))
    return;
  // Each coordinate keeps one plane of four floats per kind, so setting the plane of one kind
  // leaves the other in place.
  std::memcpy(unit_of(context, unit, UNIT_PLANES).planes[coord][kind], plane, 4 * sizeof(float));
}

extern "C" void gfx_enable(r_context_t* context, int cap) {
  if (!st_of(context, "gfx_enable")) return;
  trace(context, "enable %d", cap);
  // Limited to 0 to 31 because a capability is a bit position in a 32-bit mask.
  if (in_range(cap, 0, 31, "gfx_enable", "capability")) set_cap(pass_of(context), cap, true);
}

extern "C" void gfx_disable(r_context_t* context, int cap) {
  if (!st_of(context, "gfx_disable")) return;
  trace(context, "disable %d", cap);
  if (in_range(cap, 0, 31, "gfx_disable", "capability")) set_cap(pass_of(context), cap, false);
}

extern "C" void gfx_light_model_color(r_context_t* context, int mode) {
  if (!st_of(context, "gfx_light_model_color")) return;
  trace(context, "light_model_color %d", mode);
  if (in_range(mode, 0, GFX_LIGHT_MODEL_SEPARATE_SPECULAR, "gfx_light_model_color", "mode"))
    pass_of(context).light_model_color = mode;
}

extern "C" void gfx_color_material(r_context_t* context, int mode) {
  if (!st_of(context, "gfx_color_material")) return;
  trace(context, "color_material %d", mode);
  if (in_range(mode, 0, GFX_COLOR_MATERIAL_AMBIENT_DIFFUSE, "gfx_color_material", "mode"))
    pass_of(context).color_material = mode;
}

extern "C" void gfx_material(r_context_t* context, const material_t* material) {
  if (!st_of(context, "gfx_material")) return;
  gfx_rec_pass_t& p = pass_of(context);
  // Null means unlit: the lighting capability goes off, while the old colours stay in the pass
  // behind material_set = false.
  if (!material) {
    trace(context, "material none");
    p.material_set = false;
    set_cap(p, GFX_CAP_LIGHTING, false);
    return;
  }
  // One buffer for each colour, because all the texts must still be there when trace formats the
  // line.
  char a[64], d[64], s[64], e[64];
  const float(*c)[4] = material->color;
  trace(context, "material %s | %s | %s | %s | %g", floats(a, sizeof a, c[0], 4), floats(d, sizeof d, c[1], 4),
        floats(s, sizeof s, c[2], 4), floats(e, sizeof e, c[3], 4), static_cast<double>(material->shininess));
  p.material_set = true;
  // Four colours of four floats fill places 0 to 15, and the shininess follows at 16.
  std::memcpy(p.material, material->color, 16 * sizeof(float));
  p.material[16] = material->shininess;
  set_cap(p, GFX_CAP_LIGHTING, true);
}

// ---- persistent state ----

extern "C" void gfx_fog(r_context_t* context, const fog_params_t* fog) {
  gfx_ctx_state_t* st = st_of(context, "gfx_fog");
  if (!st) return;
  if (!fog) {
    trace(context, "fog off");
    st->s.fog_on = false;
    // Null also wipes the parameters, unlike a fog with enabled 0, which is stored in full and
    // only switched off.
    std::memset(&st->s.fog, 0, sizeof st->s.fog);
    return;
  }
  char c[64];
  trace(context, "fog %d %u %g %g %g %s", fog->enabled, fog->mode, static_cast<double>(fog->start),
        static_cast<double>(fog->end), static_cast<double>(fog->density), floats(c, sizeof c, fog->color, 3));
  st->s.fog = *fog;
  st->s.fog_on = fog->enabled != 0;
}

extern "C" void gfx_light(r_context_t* context, int slot, const r_light_t* light) {
  gfx_ctx_state_t* st = st_of(context, "gfx_light");
  if (!st) return;
  // This check comes ahead of the trace, so a bad slot is warned about but not traced.
  if (!in_range(slot, 0, GFX_MAX_LIGHTS - 1, "gfx_light", "slot")) return;
  if (!light) {
    trace(context, "light %d off", slot);
    // Only the flag is cleared; the slot's old light stays stored, so readers must look at
    // light_on first.
    st->s.light_on[slot] = false;
    return;
  }
  char a[64], d[64], s[64], p[64];
  trace(context, "light %d %s | %s | %s | %s", slot, floats(a, sizeof a, light->ambient, 4),
        floats(d, sizeof d, light->diffuse, 4), floats(s, sizeof s, light->specular, 4),
        floats(p, sizeof p, light->position, 4));
  st->s.lights[slot] = *light;
  st->s.light_on[slot] = true;
}

namespace {

constexpr float identity_matrix[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

// Picks the target by mode. Camera, model and projection belong to the context, while texture
// matrices belong to a unit of the pass: GFX_MATRIX_TEXTURE0 + 2 is unit 2. Null loads the
// identity, which is how gfx_matrix_identity works.
void load_matrix(r_context_t* context, gfx_ctx_state_t* st, int mode, const float* matrix) {
  float* to = nullptr;
  if (mode == GFX_MATRIX_CAMERA)
    to = st->s.camera;
  else if (mode == GFX_MATRIX_MODEL)
    to = st->s.model;
  else if (mode == GFX_MATRIX_PROJECTION)
    to = st->s.projection;
  else if (mode >= GFX_MATRIX_TEXTURE0 && mode < int(GFX_MATRIX_TEXTURE0) + int(GFX_MAX_TEXTURE_UNITS))
    to = unit_of(context, mode - GFX_MATRIX_TEXTURE0, UNIT_MATRIX).matrix;
  if (!to) {
    ::warning("[gfx] gfx_matrix_load: unknown mode %d", mode);
    return;
  }
  // Written in place: a matrix loaded from where it stands stays as it is.
  const float* from = matrix ? matrix : identity_matrix;
  // memcpy must not be given overlapping memory, so a matrix loaded onto itself is skipped.
  if (from != to) std::memcpy(to, from, 16 * sizeof(float));
}

}  // namespace

extern "C" void gfx_matrix_load(r_context_t* context, int mode, const float* matrix) {
  gfx_ctx_state_t* st = st_of(context, "gfx_matrix_load");
  if (!st) return;
  char b[256];
  trace(context, "matrix_load %d %s", mode, matrix_text(b, sizeof b, matrix));
  load_matrix(context, st, mode, matrix);
}

extern "C" void gfx_matrix_identity(r_context_t* context, int mode) {
  gfx_ctx_state_t* st = st_of(context, "gfx_matrix_identity");
  if (!st) return;
  trace(context, "matrix_identity %d", mode);
  load_matrix(context, st, mode, nullptr);
}

extern "C" void gfx_vertex_shader(r_context_t* context, c_item_t* program) {
  gfx_ctx_state_t* st = st_of(context, "gfx_vertex_shader");
  if (!st) return;
  // Null selects fixed vertex processing, as the trace text says.
  trace(context, "vertex_shader %s", program ? traced_label(program) : "fixed");
  st->s.vertex_program = program;
}

extern "C" void gfx_texture_shader(r_context_t* context, c_item_t* program) {
  gfx_ctx_state_t* st = st_of(context, "gfx_texture_shader");
  if (!st) return;
  trace(context, "texture_shader %s", traced_label(program));
  st->s.texture_program = program;
}

namespace {

void consts(r_context_t* context, const char* call, float (*table)[4], int size, int first, int count,
            const float* values) {
  if (!values || count <= 0) return;
  // Added as long long, since a first near the top of int plus count would overflow.
  if (first < 0 || static_cast<long long>(first) + count > size) {
    ::warning("[gfx] %s: constants %d..%lld are out of 0..%d", call, first, static_cast<long long>(first) + count - 1,
              size - 1);
    return;
  }
  // Each constant is four floats, so count rows make count * 4 floats from table[first] on.
  std::memcpy(table[first], values, static_cast<size_t>(count) * 4 * sizeof(float));
  (void)context;
}

}  // namespace

extern "C" void gfx_vertex_const(r_context_t* context, int index, const float* value) {
  gfx_ctx_state_t* st = st_of(context, "gfx_vertex_const");
  if (!st || !value) return;
  char b[96];
  trace(context, "vertex_const %d %s", index, floats(b, sizeof b, value, 4));
  consts(context, "gfx_vertex_const", st->s.vertex_consts, GFX_MAX_VERTEX_CONSTS, index, 1, value);
}

extern "C" void gfx_vertex_const_block(r_context_t* context, int first, int count, const float* values) {
  gfx_ctx_state_t* st = st_of(context, "gfx_vertex_const_block");
  if (!st || !values) return;
  char b[512];
  // Values are written out for 1 to 8 constants, at most 32 floats; for other counts the trace
  // shows only first and count.
  trace(context, "vertex_const_block %d %d %s", first, count,
        floats(b, sizeof b, values, count > 0 && count <= 8 ? count * 4 : 0));
  consts(context, "gfx_vertex_const_block", st->s.vertex_consts, GFX_MAX_VERTEX_CONSTS, first, count, values);
}

extern "C" void gfx_texture_const(r_context_t* context, int index, const float* value) {
  gfx_ctx_state_t* st = st_of(context, "gfx_texture_const");
  if (!st || !value) return;
  char b[96];
  trace(context, "texture_const %d %s", index, floats(b, sizeof b, value, 4));
  consts(context, "gfx_texture_const", st->s.texture_consts, GFX_MAX_TEXTURE_CONSTS, index, 1, value);
}

extern "C" void gfx_texture_const_block(r_context_t* context, int first, int count, const float* values) {
  gfx_ctx_state_t* st = st_of(context, "gfx_texture_const_block");
  if (!st || !values) return;
  char b[512];
  trace(context, "texture_const_block %d %d %s", first, count,
        floats(b, sizeof b, values, count > 0 && count <= 8 ? count * 4 : 0));
  consts(context, "gfx_texture_const_block", st->s.texture_consts, GFX_MAX_TEXTURE_CONSTS, first, count, values);
}

extern "C" void gfx_clear_color(r_context_t* context, const float* rgba) {
  gfx_ctx_state_t* st = st_of(context, "gfx_clear_color");
  if (!st || !rgba) return;
  char b[96];
  trace(context, "clear_color %s", floats(b, sizeof b, rgba, 4));
  std::memcpy(st->s.clear_color, rgba, sizeof st->s.clear_color);
}

extern "C" void gfx_clear_depth(r_context_t* context, float depth) {
  gfx_ctx_state_t* st = st_of(context, "gfx_clear_depth");
  if (!st) return;
  trace(context, "clear_depth %g", static_cast<double>(depth));
  st->s.clear_depth = depth;
}

namespace {
// Clamps to 0..1 and rounds to the nearest byte: 0.5 gives 127.5 + 0.5 = 128, and 1 or more gives
// 255.
uint8_t unit_byte(float v) { return static_cast<uint8_t>(v <= 0.0f ? 0 : v >= 1.0f ? 255 : v * 255.0f + 0.5f); }
}  // namespace

extern "C" void gfx_clear(r_context_t* context, bool color, bool depth, bool stencil, bool reserved) {
  gfx_ctx_state_t* st = st_of(context, "gfx_clear");
  if (!st) return;
  trace(context, "clear %d %d %d %d", color, depth, stencil, reserved);
  // The last flag is only traced; the backend is not given it.
  backend_of(context).clear(context, color, depth, stencil);
  if (!color) return;
  const float* c = st->s.clear_color;
  // The mask comes from the pass that the last gfx_end_statechange put in place.
  const bool* m = st->s.pass.color_mask;
  uint32_t old = st->s.color, now = 0;
  for (int i = 0; i < 4; ++i) {
    // Keeps a one-pixel record of the clear, red in the lowest byte. A channel the mask shuts off
    // keeps its old byte: clearing to 1, 0, 0.5, 1 with alpha masked and an old alpha of 0x40
    // gives 0x408000FF.
    uint32_t b = m[i] ? unit_byte(c[i]) : (old >> (8 * i)) & 0xFF;
    now |= b << (8 * i);
  }
  st->s.color = now;
}

// The code decides what out must have room for: a uint32_t, a single byte, 16 floats or a
// gfx_view_t. An unknown code returns false and leaves out untouched.
extern "C" bool gfx_query(r_context_t* context, int code, void* out) {
  gfx_ctx_state_t* st = st_of(context, "gfx_query");
  if (!st || !out) return false;
  trace(context, "query %d", code);
  // The range check guards the array index. The configured value is the starting answer, and the
  // backend gets its address so that it can put its own in place.
  uint32_t answer = code >= 0 && code <= GFX_Q_CONFIGURABLE_LAST ? config().queries[code] : 0;
  if (code >= 0 && code <= GFX_Q_CONFIGURABLE_LAST) backend_of(context).query(code, &answer);
  switch (code) {
    case GFX_Q_TEXTURE_UNITS:
    case GFX_Q_MAX_ANISOTROPY:
    case GFX_Q_TEXTURE_MEMORY:
      *static_cast<uint32_t*>(out) = answer;
      return true;
    case GFX_Q_CUBE_MAPS:
    case GFX_Q_NPOT_TEXTURES:
    case GFX_Q_BLEND_COLOR:
    case GFX_Q_VERTEX_PROGRAMS:
    case GFX_Q_SINGLE_OVERLAY:
    case GFX_Q_CROSSBAR:
    case GFX_Q_COMBINE4:
      *static_cast<uint8_t*>(out) = answer ? 1 : 0;
      return true;
    case GFX_Q_REFLECTION_MATRIX: {
      // Eye-space reflection vectors turned back into the world: the rotation of the camera's placement.
      auto* m = static_cast<float*>(out);
      std::memcpy(m, renderer().inverse, 16 * sizeof(float));
      // Clears the translation and the last row's other places, so only the 3 by 3 rotation is
      // left of the inverse.
      m[3] = m[7] = m[11] = 0.0f;
      m[12] = m[13] = m[14] = 0.0f;
      m[15] = 1.0f;
      return true;
    }
    case GFX_Q_VIEW:
      *static_cast<gfx_view_t*>(out) = st->s.view;
      return true;
    case GFX_Q_TRIANGLES:
      *static_cast<uint32_t*>(out) = renderer().stats.triangles;
      return true;
    default:
      ::warning("[gfx] gfx_query: unknown code %d", code);
      return false;
  }
}
