// The device layer under the graphics family (private). The shared code keeps
// every context's state (gfx_rec_state_t), the trace, textures' bookkeeping,
// views, queues and protos; a backend only turns that state into pixels.
// The recording backend draws nothing: what it keeps is the state itself.
#pragma once

#include <cstdint>
#include <vector>

#include "gfx/gfx_private.h"

namespace vx::gfx {

class backend_t {
 public:
  virtual ~backend_t() = default;
  // "recording", "OpenGL": the tail of a device's description.
  virtual const char* kind() const = 0;

  // The device's context: made at device start, dropped at its end. False (logged) when it cannot be made.
  virtual bool start() { return true; }
  virtual void stop() {}

  // Rendering paths offered (bit p for path p); 0 leaves the configured ones.
  virtual uint32_t paths() const { return 0; }
  // A configurable query answered by the context; false leaves the configured answer.
  virtual bool query(int, uint32_t*) const { return false; }
  // The hardware settings as the context can have them (ranges, availability),
  // and their values put to use (gfx_hw_flush).
  virtual void read_settings(std::vector<gfx_hw_setting_t>&) const {}
  virtual void apply_settings(const std::vector<gfx_hw_setting_t>&) {}
  // The display's gamma (a window's; nothing to apply off screen).
  virtual void set_gamma(float) {}

  // Frame buffers and drawables: the state pointer names the context.
  virtual bool open_fbuffer(gfx_fbuffer_t*, int, int) { return true; }
  virtual void close_context(r_context_t*) {}
  virtual void begin_update(r_context_t*) {}
  virtual void swap(gfx_fbuffer_t*) {}
  // A drawable's target: its texture's storage and whatever draws into it.
  virtual bool open_drawable(gfx_drawable_t*, tex_copy_t*) { return true; }
  virtual void drawable_face(gfx_drawable_t*, int) {}
  virtual void copy_to_texture(r_context_t*, tex_copy_t*, int) {}

  virtual void clear(r_context_t*, bool, bool, bool) {}
  virtual void draw(r_context_t*, uint32_t) {}
  // A debug polyline in world space (or in the space of matrix), one colour.
  virtual void draw_lines(r_context_t*, const float*, int, uint32_t, const float*) {}

  // Texture copies: a fresh copy gets its name, changed texels reach it.
  virtual void new_texture(tex_copy_t*, const texobj_t*) {}
  virtual void upload(tex_copy_t*, const texobj_t*, const hbmp_t*) {}
  virtual void free_texture(tex_copy_t*) {}
  // A program item's device form is dropped with the item.
  virtual void free_program(void*) {}

  // The frame buffer's pixels, rows top first, RGBA; false: the backend has none.
  virtual bool read_pixels(r_context_t*, uint8_t*, int, int) { return false; }
};

backend_t& recording_backend();
// Null when the engine was built without OpenGL.
backend_t* make_gl_backend();

// The backend of a context's device, or the recording one.
backend_t& backend_of(const r_context_t* ctx);
backend_t& backend_of(const gfx_device_t* device);

}  // namespace vx::gfx
