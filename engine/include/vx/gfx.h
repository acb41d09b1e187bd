// Graphics: drivers and devices, modes and pixel formats, frame buffers and
// drawables (render contexts), the frame, views, the camera and the matrix
// stack, visibility, screen capture and images. The bound calls are listed in
// vx/api/04_gfx.inc; render queues, protos, shaders, materials and textures
// are in vx/render.h, vertex streams in vx/shd.h.
//
// Matrices are 16 floats in the engine's layout (vx/math.h). The camera
// matrix takes world points to eye space; its inverse is the camera's
// placement. The device state a render context keeps is documented with the
// recording driver (vx/gfx_rec.h), which is the device every build has.
#pragma once

#include <cstddef>
#include <cstdint>

#include "vx/api_types.h"
#include "vx/codes.h"

#pragma GCC visibility push(default)

struct gfx_ctx_state_t;    // engine-private per-context device state
struct gfx_device_impl_t;  // engine-private device state

// A display mode: the first four words are what callers read.
struct gfx_mode_t {
  int width;
  int height;
  int bits;
  int refresh;  // Hz; 0 means the device's default
};

// The pixel-format request of gfx_pixelformat_choose: 100 bytes.
struct gfx_pixelformat_t {
  uint32_t flags;       // GFX_PF_*
  uint32_t pixel_type;  // 0: RGBA
  uint32_t color_bits;  // 16, 24 or 32
  uint32_t depth_bits;  // 16 or 24
  uint32_t stencil_bits;
  uint32_t alpha_bits;
  uint32_t accum_bits;
  uint32_t aux_buffers;
  uint32_t samples;
  uint32_t reserved36;
  uint8_t double_buffer;  // byte 40
  uint8_t reserved41[3];
  uint32_t swap_method;  // bytes 44-47: 2 = exchange
  uint32_t reserved48[6];
  uint8_t accelerated;  // byte 72
  uint8_t reserved73[2];
  uint8_t window_target;  // byte 75
  uint32_t reserved76[6];
};
static_assert(sizeof(gfx_pixelformat_t) == 100);

// The chosen pixel format word: colour and depth bits, nonzero for any valid format.
constexpr uint32_t gfx_pixelformat_word(uint32_t color_bits, uint32_t depth_bits) {
  return (color_bits << 16) | (depth_bits << 8) | 1u;
}
constexpr uint32_t gfx_pixelformat_color_bits(uint32_t word) { return (word >> 16) & 0xFF; }
constexpr uint32_t gfx_pixelformat_depth_bits(uint32_t word) { return (word >> 8) & 0xFF; }

// A view: 13 words.
struct gfx_view_t {
  float z_near;
  float z_far;
  float fov;         // degrees, across the width
  uint8_t flags[2];  // flags[0]: GFX_VIEW_ORTHO; flags[1]: GFX_VIEW_MIRRORED
  uint8_t reserved[2];
  float viewport[4];  // left, right, top, bottom in pixels, y up: (0, w, h, 0) is the whole target
  float scissor[4];   // the same form
  uint32_t user;      // left to the caller
};
static_assert(sizeof(gfx_view_t) == 52);
enum : uint8_t { GFX_VIEW_ORTHO = 0x1, GFX_VIEW_MIRRORED = 0x1 };

// Counters of what was drawn.
struct gfx_stats_t {
  uint32_t triangles;
  uint32_t draws;
  uint32_t state_changes;  // end_statechange calls
  uint32_t uploads;        // texture uploads
  uint32_t frames;
};

// A captured frame or a texture's image: rows top first, 4 bytes per pixel (RGBA).
struct gfx_image_t {
  uint16_t width;
  uint16_t height;
  uint32_t stride;  // bytes per row
  const uint8_t* pixels;
};

// One hardware setting of a device; "/hw_caps.def" keeps them by name.
struct gfx_hw_setting_t {
  const char* name;
  bool unavailable;  // not on this device: not shown, not stored
  int value;
  int saved;  // the value when the current mode was set
  int min;
  int max;
  // Text forms (buffers of any size; "%d").
  void get(char* buf, size_t size) const;
  void get_saved(char* buf, size_t size) const;
  void get_min(char* buf, size_t size) const;
  void get_max(char* buf, size_t size) const;
  // Integer text clamped to min..max; false for text that is not a number.
  bool set(const char* text);
};

// A device's hardware settings, in the device's order.
struct gfx_hw_state_t {
  int count;
  gfx_hw_setting_t* settings;
  gfx_hw_setting_t* find(const char* name) const;
};

struct gfx_driver_t {
  char name[64];          // compared ignoring case by the game ("rec", "gl")
  char description[128];  // display text
  int device_count;
  gfx_device_t* devices[4];
};

struct gfx_device_t {
  char name[64];
  char description[128];
  gfx_driver_t* driver;
  gfx_device_impl_t* impl;  // engine-private
};

// Where drawing goes. A frame buffer and a drawable's context are contexts.
struct r_context_t {
  gfx_device_t* device;
  gfx_ctx_state_t* state;  // engine-private
  char label[40];          // names the context in the trace ("fb1", "drawable2")
};

struct gfx_fbuffer_t : r_context_t {
  oswindow_t* window;
  uint32_t pixel_format;
};

// Camera record of gfx_get_camera_info: what the frustum builders read.
struct gfx_camera_t {
  float position[3];
  const float* matrix;   // world to eye
  const float* inverse;  // eye to world
  float fov;             // degrees
  float z_far;
  float width;  // the current view's size in pixels
  float height;
};

// Image conversion record of png_compress.
struct png_conv_struct_t {
  uint16_t width;
  uint16_t height;
  uint16_t reserved4;
  uint8_t bit_depth;  // byte 6: bits per channel (8)
  uint8_t reserved7;
  uint32_t stride;  // bytes per row; 0: packed rows
  uint32_t reserved12[2];
  uint32_t format;  // word 5: PNG_CONV_*
  uint32_t reserved24;
};

// Receives the compressed bytes (vfs_write fits); a result below size fails the write.
typedef int (*png_write_fn_t)(vfs_file_t* file, const void* data, uint32_t size);

// ---- frame, views and the camera (renderer-wide, not bound) ----

// The view stack: gfx_viewport replaces the top, push and pop save and restore it.
void gfx_view_push(const gfx_view_t* view);
void gfx_view_pop();
void gfx_view_reset();
const gfx_view_t* gfx_view_get();
// The projection of the current view (eye to clip).
void gfx_view_matrix(float out[16]);

void gfx_camera_load(const float inverse_placement[16], const float placement[16]);
const float* gfx_camera_matrix();   // world to eye
const float* gfx_camera_inverse();  // eye to world
void gfx_camera_reset();
void gfx_camera_identity();
// Turns the camera in its own frame by a yaw-pitch-roll vector (degrees).
void gfx_camera_rotate(const float ypr[3]);
// The camera's position in the world.
void gfx_get_camera(float out[3]);
void gfx_get_camera_info(gfx_camera_t* out);

// The world matrix stack (32 deep); its top is the world matrix.
void gfx_push();
void gfx_push_identity();
void gfx_pop();
void gfx_translate(const float v[3]);
void gfx_rotate(const float ypr[3]);
void gfx_qrotate(const orvex::quat_t& q);
const float* gfx_world_matrix();
void gfx_clear_stack();

// A sphere (centre in world space, or in the space of matrix) inside the current view.
bool gfx_sphere_visible(const float centre[3], float radius, const float* matrix = nullptr);
// The same, and not farther than limit from the camera.
bool gfx_sphere_visible_dist(const float centre[3], float radius, float limit, const float* matrix = nullptr);

// The context whose proto is rendering now (inside a shader's render or an
// instance callback), or null between renders.
r_context_t* gfx_rendering_context();
// Renders proto at once in that context, as a queue would; false (nothing
// drawn) outside a render.
bool gfx_render_nested(r_proto_t* proto);

// A debug polyline in world space; colour is RGBA bytes, red lowest.
void gfx_line_strip(r_context_t* context, const float* points, int count, uint32_t color, const float* matrix);

// ---- images ----

// Texels of a w x h image with mips levels (each level halved, at least 1).
uint32_t hbmp_pixel_count(uint32_t width, uint32_t height, uint32_t mips);
// count RGB pixels to RGBA (alpha 255); dst and src may not overlap.
void rgb_rgba(uint8_t* dst, const uint8_t* src, size_t count);
// Channel-wise product of two colour words (255 x 255 = 255).
uint32_t rgb_scale(uint32_t a, uint32_t b);
// Writes a PNG; the number of bytes written, or -1 (logged).
int png_compress(const png_conv_struct_t* conv, png_write_fn_t write, vfs_file_t* file, const void* pixels);

#pragma GCC visibility pop
