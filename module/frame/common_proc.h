// The process base of the game client: the home directory, the start-up
// command files, the rendering driver and device, the display mode with its
// fallbacks, the window and frame buffer, the device settings kept in
// "/hw_caps.def", and the reaction to losing and regaining the focus.
#pragma once

#include "vx/process.h"

struct gfx_driver_t;
struct gfx_device_t;
struct gfx_fbuffer_t;
struct oswindow_t;
struct def_pool_t;

// A wanted display mode.
struct video_mode_request {
  char driver[128] = {};
  char device[128] = {};
  bool fullscreen = false;
  int width = 640;
  int height = 480;
  int bits = 16;
  int refresh = 60;

  video_mode_request() = default;
  // mode: "WxHxBITSxREFRESH"; absent or empty pieces keep their defaults.
  // Names longer than 127 characters are cut.
  video_mode_request(const char* driver_name, const char* device_name, const char* mode, bool full);
};

class common_proc : public vprocess_t {
 public:
  explicit common_proc(int order);
  ~common_proc() override;

  // Mounts the home directory at "/" and makes it the fallback device.
  virtual void mount(const char* title);
  // Opens the video for the request; window_style picks the framed window.
  virtual bool init_video(const video_mode_request& request, bool window_style);
  virtual void shutdown_video();
  // Opens the video again for the request, with the window style kept.
  virtual bool restore_video(const video_mode_request& request);
  virtual void suspend_video();
  // The application gained (true) or lost the focus; false when the video
  // could not be restored (nothing changed then).
  virtual bool activate(bool active);
  // Applies the current device's object of the pool to its settings; false
  // when the pool has none.
  virtual bool load_hw_caps(def_pool_t* pool);
  // Writes the current device's settings into "/hw_caps.def".
  virtual void store_hw_caps();

  // "init.cfg" beside the program (or in the -project folder), as console lines.
  void exec_init_cfg();
  // "/autoexec.cfg" of the virtual file system, as console lines.
  void exec_autoexec_cfg();

  gfx_driver_t* get_driver() const { return driver; }
  gfx_device_t* get_device() const { return device; }
  gfx_fbuffer_t* get_fbuffer() const { return fbuffer; }
  const video_mode_request& get_request() const { return request; }
  oswindow_t* get_placeholder() const { return placeholder; }
  bool is_app_active() const { return app_active; }
  bool get_window_style() const { return window_style; }

 protected:
  gfx_driver_t* driver = nullptr;
  gfx_device_t* device = nullptr;
  gfx_fbuffer_t* fbuffer = nullptr;
  video_mode_request request;
  int render_path = 0;
  bool app_active = true;
  oswindow_t* placeholder = nullptr;
  bool window_style = true;

 private:
  bool open_video();
  void close_video();
  void forget_device();
  int choose_fullscreen_mode();
  bool set_mode(int index);
};
