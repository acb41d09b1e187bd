// The graphics family's state shared between its units (private).
#pragma once

#include <array>
#include <cstdarg>
#include <cstdint>
#include <cstring>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "vx/gfx.h"
#include "vx/gfx_rec.h"
#include "vx/hw.h"
#include "vx/render.h"
#include "vx/shd.h"

#define VX_GFX_PRINTF(a, b) __attribute__((format(printf, a, b)))

namespace vx::gfx {
class backend_t;
}

struct gfx_ctx_state_t {
  gfx_rec_state_t s;
  gfx_rec_pass_t pending;
  // The parts of texture units of the pass and of the pending pass that may
  // differ from the defaults, a bit each (unit_bit): a state change resets
  // and copies only those, so a pass that binds a texture does not copy the
  // unit's planes and matrix.
  uint32_t pass_units;
  uint32_t pending_units;
  uint32_t serial;
  bool is_drawable;
  gfx_drawable_t* drawable;  // for a drawable's context
};

struct gfx_drawable_t {
  r_context_t context;
  gfx_ctx_state_t state;
  c_item_t* texture;  // held by reference
  int kind;
  int face;  // the face being updated, -1 none
  int width;
  int height;
};

struct gfx_device_impl_t {
  bool initialised = false;
  int mode_index = -2;  // -2 none, -1 windowed
  int refresh = 0;
  bool fullscreen = false;
  float gamma = 1.0f;
  int hw_flushes = 0;
  std::vector<gfx_hw_setting_t> settings;
  gfx_hw_state_t hw_state{};
  hw_device_t hw{};
  vx::gfx::backend_t* backend = nullptr;  // null: recording
};

namespace vx::gfx {

// A block of a size known here (a vertex stream) cleared sixteen bytes a
// store: the string instruction a compiler picks for it takes a step per
// eight bytes, and every proto of a frame pays it. (Copies gain nothing so:
// a load and a store per sixteen bytes cost as much.)
template <class T>
inline void clear_block(T* to) {
  static_assert(std::is_trivially_copyable_v<T>);
  typedef long long chunk_t __attribute__((vector_size(16)));
  constexpr size_t n = sizeof(T) / 16, tail = sizeof(T) % 16;
  auto* t = reinterpret_cast<char*>(to);
  const chunk_t z{};
  [&]<size_t... I>(std::index_sequence<I...>) { ((std::memcpy(t + 16 * I, &z, 16)), ...); }(std::make_index_sequence<n>{});
  if constexpr (tail != 0) std::memset(t + 16 * n, 0, tail);
}

struct mode_rule_t {
  int index, refresh, fullscreen;
};

struct config_t {
  // Empty: "rec" and "gl"; "gl" is the OpenGL device when the host asked for
  // it, else the recorder stands in (the game asks for "gl" by default).
  std::vector<std::string> drivers;
  std::vector<std::string> devices{"rec"};
  // The first three come first so that their indices stay those of the
  // recorded traces.
  std::vector<gfx_mode_t> modes{{640, 480, 16, 60}, {800, 600, 32, 60}, {1024, 768, 32, 60}, {640, 400, 16, 60},
                                {640, 400, 32, 60}, {640, 480, 32, 60},  {800, 600, 16, 60},  {1024, 768, 16, 60}};
  std::vector<std::pair<int, int>> refused_formats;
  std::vector<mode_rule_t> refused_modes;
  uint32_t paths = 0x7FFE;  // 1..14
  uint32_t queries[GFX_Q_CONFIGURABLE_LAST + 1] = {4, 1, 1, 1, 1, 0, 1, 8, 256, 1};
  int desktop[3] = {1024, 768, 32};
  bool fail_device_init = false;
  bool fail_drawables = false;
};

// The device copy of a texture item (in the item's hw_data slot).
struct tex_copy_t {
  gfx_rec_texture_t info;
  uint32_t magic;
  backend_t* owner = nullptr;  // the backend whose storage the copy names
  uint32_t name = 0;           // the backend's texture
  uint32_t target = 0;         // the backend's kind of texture
};

// The device form of a program item (in its hw_data slot), made by a backend.
struct program_form_t {
  uint32_t magic;
  backend_t* owner;
};
constexpr uint32_t program_form_magic = 0x5a17c0de;

config_t& config();

// ---- trace ----
bool trace_on();
// Draw lines carry the box of their positions and their one colour.
bool trace_geometry_on();
// One line; a "context LABEL" line first when ctx is another context than the last one.
void trace_line(const r_context_t* ctx, const char* fmt, ...) VX_GFX_PRINTF(2, 3);
// Set while the trace records: every call of the device asks, so the answer
// is a plain flag read in place rather than a call.
extern bool trace_recording;
template <class... A>
inline void trace(const r_context_t* ctx, const char* fmt, A... a) {
  if (!trace_recording) return;
  if constexpr (sizeof...(A) == 0)
    trace_line(ctx, "%s", fmt);
  else
    trace_line(ctx, fmt, a...);
}
void trace_reset_context();
const char* item_label(const c_item_t* item);  // the item's name, "none" or "(anon)"
// "%g %g ..." of n floats into buf.
const char* floats_text(char* buf, size_t size, const float* v, int n);
const char* matrix_words(char* buf, size_t size, const float* m);
// Only the trace reads these texts, and a trace() call's arguments are made
// before it can tell it is off: while it is off they cost a flag read.
inline const char* floats(char* buf, size_t size, const float* v, int n) {
  if (!trace_recording) return "";
  return floats_text(buf, size, v, n);
}
inline const char* matrix_text(char* buf, size_t size, const float* m) {
  if (!trace_recording) return "";
  return matrix_words(buf, size, m);
}
inline const char* traced_label(const c_item_t* item) { return trace_recording ? item_label(item) : ""; }

// The queue and the proto rendering now (null outside them): a backend's
// per-draw diagnostics name their draws by them.
const r_queue_t* rendering_queue();
const r_proto_t* rendering_proto();

// ---- devices ----
void reset_devices();
gfx_device_t* current_device();
// The device's hw slot of the resource manager, or -1.
int device_slot(const gfx_device_t* device);
// device_slot(current_device()) in one call: every texture bind asks.
int current_device_slot();

// ---- contexts ----
void ctx_init(r_context_t* ctx, gfx_device_t* device, gfx_ctx_state_t* state, const char* kind, int w, int h);
gfx_ctx_state_t* ctx_state(const r_context_t* ctx);
void pass_defaults(gfx_rec_pass_t* pass);
// The pass state calls write to: pending inside a state change, else current.
// Inline, as the next two: a proto's render makes a dozen state calls.
inline gfx_rec_pass_t& pass_of(r_context_t* ctx) {
  gfx_ctx_state_t* st = ctx->state;
  return st->s.in_statechange ? st->pending : st->s.pass;
}
// The parts of a texture unit a state change tracks apart.
enum unit_part_t : int { UNIT_BINDING, UNIT_PLANES, UNIT_MATRIX, UNIT_PARTS };
static_assert(int(UNIT_PARTS) * int(GFX_MAX_TEXTURE_UNITS) <= 32, "the unit parts fill one mask");
constexpr uint32_t unit_bit(int unit, unit_part_t part) { return 1u << (int(part) * int(GFX_MAX_TEXTURE_UNITS) + unit); }
// A part of a texture unit of pass_of(ctx) about to be written (marked as no longer default).
inline gfx_rec_unit_t& unit_of(r_context_t* ctx, int unit, unit_part_t part) {
  gfx_ctx_state_t* st = ctx->state;
  (st->s.in_statechange ? st->pending_units : st->pass_units) |= unit_bit(unit, part);
  return pass_of(ctx).units[unit];
}
// The pass every state change starts from.
const gfx_rec_pass_t& default_pass();

// ---- the renderer ----
struct renderer_t {
  std::vector<gfx_view_t> views;  // never empty
  float camera[16];
  float inverse[16];
  std::vector<std::array<float, 16>> stack;  // never empty
  float time = 0.0f;
  gfx_stats_t stats{};  // since gfx_reset_stats
  gfx_stats_t total{};  // since start
  gfx_capture_cb_t capture = nullptr;
  uint32_t proto_serial = 0;
  uint32_t ctx_serial = 0;
  int live_protos = 0;
  int live_packets = 0;
};
// The one renderer, made on first use. Inline: every device call asks for it.
renderer_t& make_renderer();
inline renderer_t& renderer() {
  static renderer_t& r = make_renderer();
  return r;
}
void reset_view_camera();
void reset_shaders();
// Bumped whenever an instance is registered (again: its queue name may
// change) or instances go: what is kept of an instance holds while it stays.
extern uint32_t instance_generation;
void reset_queues();
void reset_cache();
inline void count_triangles(uint32_t n) {
  renderer_t& r = renderer();
  r.stats.triangles += n;
  r.total.triangles += n;
  ++r.stats.draws;
  ++r.total.draws;
}

// ---- textures ----
// The texture an item stands for (aliases followed); null for a null item.
c_item_t* resolve_alias(c_item_t* item);
// The device copy, made (and uploaded) when missing or stale; null when the item has no texture data.
tex_copy_t* texture_copy(c_item_t* texture, bool upload);
tex_copy_t* existing_copy(c_item_t* texture);
void register_item_types();
void register_program_types();

}  // namespace vx::gfx
