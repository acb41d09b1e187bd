// Render contexts: frame buffers and drawables, the frame, updates, screen
// capture, context copies and statistics.
#include <cstdio>
#include <cstring>
#include <new>

#include "gfx/backend.h"
#include "gfx/gfx_private.h"
#include "vx/api.h"
#include "vx/drawn_text.h"
#include "vx/item.h"
#include "vx/math.h"
#include "vx/oswindow.h"

namespace vx::gfx {

namespace {
// Creates and tears down the two kinds of render context and carries calls on them to the trace,
// the recorded state and the device's backend. ctx_init fills the state block for both kinds, and
// ctx_state is how later entry points reach it, giving null for a null context. An update traces
// the call, changes the recorded state and then tells the backend. Capture, time and statistics
// live in renderer() and belong to no single context. A drawable holds a reference on its texture
// from creation to destruction, and a face must be begun before it can be ended.
gfx_rec_pass_t make_pass_defaults() {
  gfx_rec_pass_t p;
  // Fields not named below start as zero bytes, so a new field needs a line here only if zero is
  // the wrong default.
  std::memset(&p, 0, sizeof p);
  p.cull = GFX_CULL_NONE;
  p.front_face = GFX_FRONT_CCW;
  p.polygon_mode = GFX_POLY_FILL;
  p.depth_func = GFX_CMP_LEQUAL;
  p.depth_mask = true;
  p.blend_src = GFX_BLEND_ONE;
  p.blend_dst = GFX_BLEND_ZERO;
  p.alpha_func = GFX_CMP_ALWAYS;
  for (bool& m : p.color_mask) m = true;
  // caps holds one bit per capability; depth testing is the only one on by default.
  p.caps = 1u << GFX_CAP_DEPTH_TEST;
  for (gfx_rec_unit_t& u : p.units) {
    for (int& t : u.texgen) t = -1;
    matrix_set_identity(u.matrix);
  }
  return p;
}
}  // namespace

// Built on the first call and kept until the program ends, so callers may hold on to the
// reference.
const gfx_rec_pass_t& default_pass() {
  static const gfx_rec_pass_t defaults = make_pass_defaults();
  return defaults;
}

void pass_defaults(gfx_rec_pass_t* p) { std::memcpy(static_cast<void*>(p), &default_pass(), sizeof *p); }

// Clears st as raw bytes, so it must run before the state owns anything. Of ctx itself it sets
// only device, state and label; both callers clear the rest first. ctx keeps the pointer to st,
// which both callers place in the same allocation.
void ctx_init(r_context_t* ctx, gfx_device_t* device, gfx_ctx_state_t* st, const char* kind, int w, int h) {
  std::memset(static_cast<void*>(st), 0, sizeof *st);
  ctx->device = device;
  ctx->state = st;
  // One counter serves both kinds: after serial 4, a new frame buffer is labelled fb5 and the next
  // drawable drawable6.
  st->serial = ++renderer().ctx_serial;
  std::snprintf(ctx->label, sizeof ctx->label, "%s%u", kind, st->serial);
  gfx_rec_state_t& s = st->s;
  pass_defaults(&s.pass);
  pass_defaults(&st->pending);
  s.path = GFX_PATH_NONE;
  s.depth_range[1] = 1.0f;
  // Zero bytes need not be a light's defaults, so each light is constructed in place over the
  // cleared memory.
  for (r_light_t& l : s.lights) new (&l) r_light_t();
  matrix_set_identity(s.camera);
  matrix_set_identity(s.model);
  matrix_set_identity(s.projection);
  s.view.z_near = 1.0f;
  s.view.z_far = 1000.0f;
  s.view.fov = 90.0f;
  // Only elements 1 and 2 are set, to width and height; the others keep the 0 from the clearing.
  s.view.viewport[1] = s.view.scissor[1] = static_cast<float>(w);
  s.view.viewport[2] = s.view.scissor[2] = static_cast<float>(h);
  s.clear_depth = 1.0f;
  s.width = w;
  s.height = h;
}

gfx_ctx_state_t* ctx_state(const r_context_t* ctx) { return ctx ? ctx->state : nullptr; }

}  // namespace vx::gfx

using namespace vx::gfx;

namespace {

// Puts the state in the same allocation as the public frame buffer, so one new and one delete
// cover both.
struct fbuffer_rec_t : gfx_fbuffer_t {
  gfx_ctx_state_t state;
};

// The device copy a drawable renders into: made without texels.
tex_copy_t* target_copy(c_item_t* texture) { return texture_copy(texture, false); }

// Also reports the size. When the item cannot be pinned as a texture, w and h are left untouched,
// so callers set them to 0 first; gfx_drawable_create then refuses the zero size.
bool is_cube(c_item_t* texture, int* w, int* h) {
  c_item_t* t = resolve_alias(texture);
  auto* obj = static_cast<texobj_t*>(vx_ci_pin(t));
  if (!obj) return false;
  bool cube = obj->kind == TEXOBJ_KIND_CUBE;
  *w = static_cast<int>(obj->width);
  *h = static_cast<int>(obj->height);
  vx_ci_unpin(t);
  return cube;
}

}  // namespace

// The window is borrowed, not owned, and must outlive the frame buffer, because later updates read
// its size. open_fbuffer comes last, so when it fails only the record has to be deleted.
extern "C" gfx_fbuffer_t* gfx_fbuffer_create(gfx_device_t* device, oswindow_t* window, uint32_t pixel_format) {
  if (!device || !device->impl || !device->impl->initialised) {
    ::error("[gfx] gfx_fbuffer_create: no started device");
    return nullptr;
  }
  // A missing window counts as 0x0 and is refused by the check below.
  int w = window ? window->props.width : 0, h = window ? window->props.height : 0;
  if (w <= 0 || h <= 0) {
    ::error("[gfx] gfx_fbuffer_create: the window has no size");
    return nullptr;
  }
  auto* rec = new fbuffer_rec_t{};
  ctx_init(rec, device, &rec->state, "fb", w, h);
  rec->window = window;
  rec->pixel_format = pixel_format;
  trace(rec, "fbuffer_create %dx%d 0x%x", w, h, pixel_format);
  if (!backend_of(device).open_fbuffer(rec, w, h)) {
    ::error("[gfx] gfx_fbuffer_create: the device cannot draw a %dx%d frame", w, h);
    delete rec;
    return nullptr;
  }
  return rec;
}

// The backend closes the context while the frame buffer is still whole; the memory goes last.
extern "C" void gfx_fbuffer_destroy(gfx_fbuffer_t* fbuffer) {
  if (!fbuffer) return;
  trace(fbuffer, "fbuffer_destroy");
  trace_reset_context();
  backend_of(fbuffer).close_context(fbuffer);
  // Deleted as the type gfx_fbuffer_create allocated, which includes the state block.
  delete static_cast<fbuffer_rec_t*>(fbuffer);
}

extern "C" gfx_drawable_t* gfx_drawable_create(gfx_device_t* device, int kind, c_item_t* texture) {
  if (!device || !device->impl || !device->impl->initialised || kind != GFX_DRAWABLE_TEXTURE || !texture) {
    ::error("[gfx] gfx_drawable_create: needs a started device, kind %d and a texture", GFX_DRAWABLE_TEXTURE);
    return nullptr;
  }
  // With this switch set every creation fails here, before anything is allocated or referenced.
  if (config().fail_drawables) {
    ::error("[gfx] gfx_drawable_create: '%s': out of video memory", item_label(texture));
    return nullptr;
  }
  int w = 0, h = 0;
  bool cube = is_cube(texture, &w, &h);
  if (w <= 0 || h <= 0) {
    ::error("[gfx] gfx_drawable_create: '%s' is not a texture with a size", item_label(texture));
    return nullptr;
  }
  if (cube && !config().queries[GFX_Q_CUBE_MAPS]) {
    ::error("[gfx] gfx_drawable_create: the device has no cube maps");
    return nullptr;
  }
  // Fetched before the drawable is allocated, so a failure leaves nothing to undo.
  tex_copy_t* copy = target_copy(texture);
  if (!copy) return nullptr;
  auto* d = new gfx_drawable_t;
  std::memset(&d->context, 0, sizeof d->context);
  ctx_init(&d->context, device, &d->state, "drawable", w, h);
  // Must follow ctx_init, which clears the state. Shared calls test is_drawable before casting a
  // context to a frame buffer.
  d->state.is_drawable = true;
  d->state.drawable = d;
  d->texture = texture;
  // Keeps the texture for the drawable's whole life; dropped in gfx_drawable_destroy or on the
  // failure path below.
  ci_inc_refs(texture);
  d->kind = kind;
  // -1 means that no face is being drawn.
  d->face = -1;
  d->width = w;
  d->height = h;
  trace(&d->context, "drawable_create %s %dx%d%s", item_label(texture), w, h, cube ? " cube" : "");
  if (!backend_of(device).open_drawable(d, copy)) {
    ::error("[gfx] gfx_drawable_create: the device cannot draw into '%s'", item_label(texture));
    ci_dec_refs(texture);
    delete d;
    return nullptr;
  }
  return d;
}

extern "C" void gfx_drawable_destroy(gfx_drawable_t* drawable) {
  if (!drawable) return;
  trace(&drawable->context, "drawable_destroy");
  trace_reset_context();
  backend_of(&drawable->context).close_context(&drawable->context);
  ci_dec_refs(drawable->texture);
  delete drawable;
}

extern "C" void* gfx_get_surface_object(gfx_drawable_t* drawable) {
  return drawable ? existing_copy(drawable->texture) : nullptr;
}

extern "C" r_context_t* gfx_drawable_context(gfx_drawable_t* drawable) {
  return drawable ? &drawable->context : nullptr;
}

extern "C" void gfx_drawable_get_size(gfx_drawable_t* drawable, int* width, int* height) {
  if (width) *width = drawable ? drawable->width : 0;
  if (height) *height = drawable ? drawable->height : 0;
}

extern "C" void gfx_drawable_begin_update(gfx_drawable_t* drawable, int face) {
  if (!drawable) return;
  int w = 0, h = 0;
  bool cube = is_cube(drawable->texture, &w, &h);
  trace(&drawable->context, "drawable_begin_update %d", face);
  // A cube takes only its six faces and a flat texture only GFX_FACE_PLANE. A refused face leaves
  // the one in progress as it was.
  if (cube ? (face < GFX_FACE_POS_X || face > GFX_FACE_NEG_Z) : face != GFX_FACE_PLANE) {
    ::warning("[gfx] gfx_drawable_begin_update: no face %d on '%s'", face, item_label(drawable->texture));
    return;
  }
  // Only a warning: the new face takes over. After begin 2 and begin 3, ending 2 is refused and
  // ending 3 works.
  if (drawable->face >= 0) ::warning("[gfx] gfx_drawable_begin_update: face %d was not ended", drawable->face);
  drawable->face = face;
  backend_of(&drawable->context).drawable_face(drawable, face);
}

extern "C" void gfx_drawable_end_update(gfx_drawable_t* drawable, int face) {
  if (!drawable) return;
  trace(&drawable->context, "drawable_end_update %d", face);
  if (drawable->face != face) {
    ::warning("[gfx] gfx_drawable_end_update: face %d was not begun", face);
    return;
  }
  drawable->face = -1;
  backend_of(&drawable->context).drawable_face(drawable, -1);
  if (tex_copy_t* c = target_copy(drawable->texture)) {
    // One bit per finished face: GFX_FACE_POS_X + 2 sets bit 2, value 4, and a face below
    // GFX_FACE_POS_X sets bit 0.
    c->info.faces |= 1u << (face >= GFX_FACE_POS_X ? face - GFX_FACE_POS_X : 0);
    ++c->info.face_updates;
  }
}

// True means that the texture has a device copy and the backend was asked; copy_to_texture itself
// reports nothing back.
extern "C" bool gfx_context_copy(r_context_t* context, c_item_t* texture, int level) {
  if (!context || !texture) return false;
  trace(context, "context_copy %s %d", item_label(texture), level);
  tex_copy_t* c = target_copy(texture);
  if (!c) return false;
  ++c->info.copies;
  backend_of(context).copy_to_texture(context, c, level);
  return true;
}

extern "C" void gfx_begin_frame(gfx_device_t*) { trace(nullptr, "begin_frame"); }

extern "C" void gfx_end_frame(gfx_device_t*) {
  trace(nullptr, "end_frame");
  // Counted twice: stats restarts at gfx_reset_stats, while total runs on.
  ++renderer().stats.frames;
  ++renderer().total.frames;
}

extern "C" void gfx_begin_update(r_context_t* context, gfx_path_t path) {
  gfx_ctx_state_t* st = ctx_state(context);
  if (!st) return;
  trace(context, "begin_update %d", static_cast<int>(path));
  if (st->s.updating) ::warning("[gfx] %s: gfx_begin_update again before gfx_end_update", context->label);
  st->s.updating = true;
  st->s.path = path;
  // The window may have been resized since the last update, so its size is read again. A drawable
  // keeps the size taken at creation.
  if (!st->is_drawable) {
    auto* fb = static_cast<gfx_fbuffer_t*>(context);
    if (fb->window) st->s.width = fb->window->props.width, st->s.height = fb->window->props.height;
  }
  backend_of(context).begin_update(context);
}

// Leaves the path set, so gfx_get_path still names the last one after the update.
extern "C" void gfx_end_update(r_context_t* context) {
  gfx_ctx_state_t* st = ctx_state(context);
  if (!st) return;
  trace(context, "end_update");
  st->s.updating = false;
}

extern "C" gfx_path_t gfx_get_path(r_context_t* context) {
  gfx_ctx_state_t* st = ctx_state(context);
  return st ? st->s.path : GFX_PATH_NONE;
}

extern "C" void gfx_swapbuffers(gfx_fbuffer_t* fbuffer) {
  if (!fbuffer) return;
  trace(fbuffer, "swapbuffers");
  backend_of(fbuffer).swap(fbuffer);
}

// Holds one request: a second call replaces the first and null withdraws it. gfx_try_capture
// serves it.
extern "C" void gfx_screen_capture(gfx_capture_cb_t callback) {
  trace(nullptr, "screen_capture");
  renderer().capture = callback;
}

// The device shows what its last colour clear left: a frame of that colour.
extern "C" void gfx_try_capture(gfx_fbuffer_t* fbuffer) {
  gfx_ctx_state_t* st = ctx_state(fbuffer);
  renderer_t& r = renderer();
  if (!st || !r.capture) return;
  gfx_capture_cb_t cb = r.capture;
  // Cleared before the checks, so a request is used up even when the capture fails, and the
  // callback may ask for another one.
  r.capture = nullptr;
  int w = st->s.width, h = st->s.height;
  // The image stores its sides in 16 bits; 65536 would wrap to 0.
  if (w <= 0 || h <= 0 || w > 0xFFFF || h > 0xFFFF) {
    ::error("[gfx] capture: the frame buffer is %dx%d", w, h);
    return;
  }
  // Widened before multiplying: 40000 x 20000 x 4 is 3,200,000,000, more than a 32-bit int holds.
  size_t bytes = static_cast<size_t>(w) * static_cast<size_t>(h) * 4;
  auto* px = static_cast<uint8_t*>(mem_sys_alloc(bytes));
  if (!px) {
    ::error("[gfx] capture: out of memory for %dx%d", w, h);
    return;
  }
  const uint32_t c = st->s.color;
  if (!backend_of(fbuffer).read_pixels(fbuffer, px, w, h))
    for (size_t i = 0; i < bytes; i += 4) {
      // The lowest byte is red: 0xFF102030 is written as 30 20 10 FF.
      px[i] = static_cast<uint8_t>(c), px[i + 1] = static_cast<uint8_t>(c >> 8);
      px[i + 2] = static_cast<uint8_t>(c >> 16), px[i + 3] = static_cast<uint8_t>(c >> 24);
    }
  trace(fbuffer, "capture %dx%d", w, h);
  gfx_image_t img{static_cast<uint16_t>(w), static_cast<uint16_t>(h), static_cast<uint32_t>(w) * 4u, px};
  // The pixels are only lent: they are freed right after the callback, which must copy what it
  // wants to keep.
  cb(&img);
  mem_sys_free(px);
  vx_drawn_text_capture();
}

extern "C" void gfx_get_window_size(r_context_t* context, int* width, int* height) {
  gfx_ctx_state_t* st = ctx_state(context);
  int w = 0, h = 0;
  if (st) {
    w = st->s.width, h = st->s.height;
    // Gives the window's size as it is now, which can differ from the size recorded at the last
    // update.
    if (!st->is_drawable) {
      auto* fb = static_cast<gfx_fbuffer_t*>(context);
      if (fb->window) w = fb->window->props.width, h = fb->window->props.height;
    }
  }
  if (width) *width = w;
  if (height) *height = h;
}

extern "C" void gfx_set_time(r_context_t*, float time) { renderer().time = time; }
extern "C" float gfx_get_time(r_context_t*) { return renderer().time; }

extern "C" void gfx_reset_stats(void) { renderer().stats = gfx_stats_t{}; }

extern "C" void gfx_get_stats(gfx_stats_t* out) {
  if (out) *out = renderer().total;
}

extern "C" void gfx_get_stats_cur(gfx_stats_t* out) {
  if (out) *out = renderer().stats;
}

// Touches the recorded state only and does not call the backend. Projection, view, path, depth
// range, clear values, size and the pending pass are left as they were.
extern "C" void gfx_reset_state(r_context_t* context) {
  gfx_ctx_state_t* st = ctx_state(context);
  if (!st) return;
  trace(context, "reset_state");
  gfx_rec_state_t& s = st->s;
  pass_defaults(&s.pass);
  st->pass_units = 0;
  s.in_statechange = false;
  s.fog_on = false;
  std::memset(&s.fog, 0, sizeof s.fog);
  for (int i = 0; i < GFX_MAX_LIGHTS; ++i) s.light_on[i] = false, new (&s.lights[i]) r_light_t();
  matrix_set_identity(s.camera);
  matrix_set_identity(s.model);
  s.vertex_program = s.texture_program = nullptr;
  std::memset(&s.vertex_stream, 0, sizeof s.vertex_stream);
  std::memset(&s.index_stream, 0, sizeof s.index_stream);
}

extern "C" void gfx_flush(r_context_t* context) {
  if (context) trace(context, "flush");
}

extern "C" float gfx_texel_offset(r_context_t*) { return 0.0f; }

// The state shares the context's allocation, so the pointer is good until the context is
// destroyed.
const gfx_rec_state_t* gfx_rec_state(const r_context_t* context) {
  gfx_ctx_state_t* st = ctx_state(context);
  return st ? &st->s : nullptr;
}
