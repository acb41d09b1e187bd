// The recording driver: the headless graphics device of every build. It
// implements the whole gfx_ surface, keeps the state a device keeps per
// render context, answers queries as configured, renders queues through the
// registered shader records and instance callbacks, and writes one trace line
// per call a device would see. This header is for tests and tools: it
// configures the devices and reads the trace and the device state.
//
// Trace lines are "call arg arg ...", floats in %g, colour words and format
// words in hex. A line "context LABEL" comes before the first call made on
// another context than the previous one. State calls between
// gfx_begin_statechange and gfx_end_statechange change the pending state;
// begin resets it to the defaults below and end makes it current. The
// renderer's own bookkeeping (camera, world matrix stack, frame cache) is
// not a device call and is not traced.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "vx/gfx.h"
#include "vx/render.h"
#include "vx/shd.h"

#pragma GCC visibility push(default)

// What one texture unit of a context uses.
struct gfx_rec_unit_t {
  c_item_t* texture;      // as bound (an alias stays an alias)
  int texgen[4];          // GFX_TEXGEN_* per coordinate, -1 off
  float planes[4][2][4];  // [coordinate][GFX_PLANE_*]
  float matrix[16];
};

// The state gfx_begin_statechange resets. Defaults: no culling, front faces
// counter-clockwise, filled, depth test on with lequal, depth writes on, no
// depth offset, blend (one, zero), alpha test always, every colour channel
// written, no texgen, identity texture matrices, no textures, single light
// model colour, no colour material, no material.
struct gfx_rec_pass_t {
  int cull;
  int front_face;
  int polygon_mode;
  int depth_func;
  bool depth_mask;
  float depth_offset[2];  // factor, units
  int blend_src;
  int blend_dst;
  int alpha_func;
  float alpha_ref;
  bool color_mask[4];
  uint32_t caps;  // bit c: capability c enabled
  int light_model_color;
  int color_material;
  bool material_set;
  float material[17];
  gfx_rec_unit_t units[GFX_MAX_TEXTURE_UNITS];
};

// Everything a context keeps.
struct gfx_rec_state_t {
  gfx_rec_pass_t pass;  // current
  bool in_statechange;
  gfx_path_t path;
  bool updating;  // between gfx_begin_update and gfx_end_update
  float blend_color[4];
  float depth_range[2];
  bool fog_on;
  fog_params_t fog;
  bool light_on[GFX_MAX_LIGHTS];
  r_light_t lights[GFX_MAX_LIGHTS];
  float camera[16];
  float model[16];
  float projection[16];
  gfx_view_t view;
  c_item_t* vertex_program;   // null: the fixed vertex stage
  c_item_t* texture_program;  // null: none
  float vertex_consts[GFX_MAX_VERTEX_CONSTS][4];
  float texture_consts[GFX_MAX_TEXTURE_CONSTS][4];
  vertex_stream_t vertex_stream;
  index_stream_t index_stream;
  float clear_color[4];
  float clear_depth;
  uint32_t color;  // RGBA bytes of the last colour clear, what a capture shows
  int width;
  int height;
  bool clockwise;  // the proto being drawn says GFX_PROTO_CLOCKWISE
};

// What the device keeps of a texture.
struct gfx_rec_texture_t {
  uint32_t width;
  uint32_t height;
  uint32_t levels;
  uint32_t kind;  // TEXOBJ_KIND_*
  int uploads;    // texel uploads (the first one and every re-upload of changed data)
  int binds;
  uint32_t faces;    // bit f - 2 for each cube face rendered (bit 0 for a plain target)
  int face_updates;  // drawable updates ended on it
  int copies;        // gfx_context_copy into it
};

enum : int { GFX_REC_ANY = -99 };

// ---- configuration (read whenever a device is asked, so changes apply at once) ----

// Everything back to the start: configuration, registered drivers, shader
// records and instances, queue tables, view and camera, statistics, a capture
// request; the trace on and empty. Items and contexts the caller made stay theirs.
void gfx_rec_reset();
// Driver names, every one recording. Default (none set): "rec" and "gl"; the
// recorder stands in for "gl" (the game's request) unless the host's "gfx"
// option is "gl", which makes "gl" the OpenGL device.
void gfx_rec_set_drivers(const std::vector<std::string>& names);
// Device names of each driver (default "rec").
void gfx_rec_set_devices(const std::vector<std::string>& names);
// Fullscreen modes (default 640x480x16, 800x600x32, 1024x768x32, then
// 640x400, 640x480, 800x600 and 1024x768 in the other depths, all at 60 Hz).
void gfx_rec_set_modes(const std::vector<gfx_mode_t>& modes);
// gfx_pixelformat_choose refuses these colour and depth bits (GFX_REC_ANY matches all).
void gfx_rec_refuse_pixelformat(int color_bits, int depth_bits);
// gfx_mode_init refuses (index, refresh, fullscreen 0/1) that match; GFX_REC_ANY matches all.
void gfx_rec_refuse_mode(int index, int refresh, int fullscreen);
// Offered paths: bit p for path p (default all of 1 to 14).
void gfx_rec_set_paths(uint32_t mask);
// The answer of a configurable query (codes 0..GFX_Q_CONFIGURABLE_LAST).
void gfx_rec_set_query(int code, uint32_t value);
void gfx_rec_set_desktop(int width, int height, int bits);
void gfx_rec_fail_device_init(bool fail);
// gfx_drawable_create refuses every texture (as a device out of video memory).
void gfx_rec_fail_drawables(bool fail);

// ---- trace ----

void gfx_rec_trace_enable(bool on);
// Off by default (the host's --trace-geometry): each "draw" line then adds
// "box X0 Y0 X1 Y1" of the positions it draws (x and y as given: window
// pixels in the user interface) and "color AABBGGRR" when every vertex it
// draws has the same colour.
extern "C" void gfx_rec_trace_geometry(bool on);
// The host's --trace-calls: only lines whose first word is one of the
// comma-separated calls are traced (a long run then fits the trace's
// buffer); empty or null traces every call again.
extern "C" void gfx_rec_trace_keep(const char* calls);
// The host's --trace-log: every log line also goes into the trace as the
// mark "# log TEXT" (kept whatever the calls), so a trace's frames can be
// matched with what the log said in them.
extern "C" void gfx_rec_trace_log(bool on);
void gfx_rec_trace_clear();
// Writes the line "# label".
void gfx_rec_mark(const char* label);
std::vector<std::string> gfx_rec_trace();
// The lines after the last "# label" (all lines when there is none).
std::vector<std::string> gfx_rec_trace_since(const char* label);
// Lines whose first word is one of the calls.
std::vector<std::string> gfx_rec_trace_calls(const std::vector<std::string>& lines,
                                             const std::vector<std::string>& calls);
// Lines without those whose first word is one of the calls.
std::vector<std::string> gfx_rec_trace_without(const std::vector<std::string>& lines,
                                               const std::vector<std::string>& calls);
// Empty when the lines equal the golden ones; else a listing of both with the first difference marked.
std::string gfx_rec_golden_diff(const std::vector<std::string>& golden, const std::vector<std::string>& actual);

// The host's --trace FILE: start tracing now, write the trace out at the end.
extern "C" bool vx_gfx_trace_to(const char* path);
extern "C" bool vx_gfx_trace_flush(void);

// ---- inspection ----

const gfx_rec_state_t* gfx_rec_state(const r_context_t* context);
// False when the item has no copy on the device.
bool gfx_rec_texture(c_item_t* texture, gfx_rec_texture_t* out);
float gfx_rec_gamma(const gfx_device_t* device);
// The mode set on the device: its index (-1 windowed), or -2 with none.
int gfx_rec_mode(const gfx_device_t* device, int* refresh, bool* fullscreen);
int gfx_rec_hw_flushes(const gfx_device_t* device);
int gfx_rec_live_protos();
int gfx_rec_live_packets();

#pragma GCC visibility pop
