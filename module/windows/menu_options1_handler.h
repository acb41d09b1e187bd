// "ui.handler.menu.options1": the video page of the options. The video mode
// (driver, device, size, refresh, depth, fullscreen) is only chosen here and
// takes effect through apply and the graphics test dialog; the rendering
// path, the gamma and the device's hardware settings take effect at once.
#pragma once

#include <cstddef>
#include <cstdint>

#include "ui/ui_game_handler.h"

struct gfx_device_t;
class ui_list_t;

struct video_mode_choice {
  int32_t width = 640;
  int32_t height = 480;
  int32_t depth32 = 0;  // 0: 16 bits per pixel, else 32
  int32_t refresh = 0;  // 0 or less: any
  int32_t fullscreen = 0;
  int32_t device = 0;  // within its driver
  int32_t driver = 0;
};

bool operator==(const video_mode_choice& a, const video_mode_choice& b);

class menu_options1_handler_t : public ui_game_handler_t {
 public:
  bool handle(ui_view_t* view, int type, ui_act_param_t* param) override;
  void on_wcreate() override;
  void on_wshow() override;
  // Hardware settings changed since the page was shown reach "/hw_caps.def"
  // here, so a cancelled page never touched the file.
  void on_whide() override;
  void discard_changes() override;
  const char* get_type() const override { return "ui.handler.menu.options1"; }

  // The graphics test dialog's two answers.
  void keep_video_mode();
  void revert_video_mode();

  void setup_page();
  void read_cvars();
  void fill_drivers();
  void fill_resolutions();
  void fill_refresh_rates();
  void fill_render_paths();
  void select_current_rows();
  void store_video_cvars();
  void apply();
  // Gamma in hundredths onto the current device and into "r_gamma".
  void apply_gamma(int value);

  // Device settings and presets (menu_options1_device.cpp).
  void show_device_settings(gfx_device_t* device);
  void set_device_setting_a(int value);  // level_setting
  void set_device_setting_b(int value);  // texture_depth
  void set_device_setting_c(int value);  // texture_quality
  void set_device_setting_d(int value);  // switch_setting
  void set_device_setting_list(int row);  // the three filter settings
  void apply_preset(int preset);
  // Every setting back to its saved value, in the device's restore order.
  void restore_device_settings();

  // Device chosen.device of driver chosen.driver, or null.
  gfx_device_t* current_device() const;

  video_mode_choice chosen;
  video_mode_choice kept;
  // A hardware setting was written since the page was shown.
  bool hw_changed = false;

 private:
  // An available setting of the current device written, flushed when asked.
  void write_device_setting(const char* name, int value, bool flush);
  // Calls take(k, mode) for each mode of the current device in the chosen depth.
  template <class F>
  void for_each_mode(F take) const;
  void update_apply_button(bool differs);
  void after_mode_test();
};

// Ascending by the rows' data words.
int compare_video_rows(ui_list_t* list, int a, int b);
// "%dx%dx%dx%d" of the choice (depth 32 or 16).
void format_video_mode(const video_mode_choice& c, char* out, size_t size);
// Reads "r_mode" text into the choice; missing parts read as 32 bits and refresh 0.
void parse_video_mode(const char* text, video_mode_choice* c);
