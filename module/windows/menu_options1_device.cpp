// The lower half of the video page: the rendering device's texture and
// hardware settings and the three quality presets.
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "base/engine_api.h"
#include "ui/ui_button.h"
#include "ui/ui_dropdown.h"
#include "ui/ui_slider.h"
#include "vx/gfx.h"
#include "windows/menu_options1_handler.h"
#include "windows/menu_options1_views.h"
#include "windows/menu_options4_handler.h"

namespace {

// These values serve both as the rows' data words and as their positions in the filter list, so
// the rows must stay in this order.
enum : uint32_t { FILTER_BILINEAR = 0, FILTER_TRILINEAR = 1, FILTER_CUSTOM = 2 };

// Null when the device is null, has no hardware state or does not know the name; the helpers below
// accept that null.
gfx_hw_setting_t* setting(gfx_device_t* dev, const char* name) {
  gfx_hw_state_t* hw = dev ? vxapi::gfx_device_get_hw_state(dev) : nullptr;
  return hw ? hw->find(name) : nullptr;
}

bool available(const gfx_hw_setting_t* s) { return s && !s->unavailable; }

// A missing setting reads as 0, the same as one whose value is 0.
int int_value(const gfx_hw_setting_t* s) {
  if (!s) return 0;
  char text[128];
  s->get(text, sizeof text);
  return std::atoi(text);
}

// Texts of the level setting are read as floats, rounded to the nearest.
int rounded(const char* text) { return static_cast<int>(std::lround(std::atof(text))); }

// Writes without asking whether the setting is available, and neither flushes the device nor marks
// hw_changed; both are left to the caller.
void write(gfx_device_t* dev, const char* name, int value) {
  if (gfx_hw_setting_t* s = setting(dev, name)) {
    char text[128];
    std::snprintf(text, sizeof text, "%d", value);
    s->set(text);
  }
}

// The first three fields are row values of the page's drop-downs, the last is a percentage for
// set_view_distance.
struct preset_t {
  int texture_quality;
  int texture_depth;
  int filter_row;
  int view_percent;
};
// Low, medium and high. The low row means low texture quality, 16-bit textures, bilinear filtering
// and 15 percent view distance; the high row means high quality, 32 bits, trilinear and 100
// percent.
const preset_t presets[3] = {{2, 1, 0, 15}, {1, 0, 0, 75}, {0, 2, 1, 100}};

}  // namespace

// Reads the device's settings into the views. A null device is accepted: the level slider is then
// switched off and the other settings read as 0.
void menu_options1_handler_t::show_device_settings(gfx_device_t* device) {
  if (auto* s = dynamic_cast<ui_slider_t*>(window_view(this, VIDEO_LEVEL))) {
    const gfx_hw_setting_t* level = setting(device, "level_setting");
    if (available(level)) {
      s->activate(true);
      char text[128];
      level->get_min(text, sizeof text);
      s->min = rounded(text);
      level->get_max(text, sizeof text);
      s->max = rounded(text);
      level->get(text, sizeof text);
      s->set_value(rounded(text), false);
    } else {
      s->activate(false);
    }
  }
  if (auto* b = dynamic_cast<ui_button_t*>(window_view(this, VIDEO_SWITCH)))
    b->set_checked(int_value(setting(device, "switch_setting")) == 1);
  const int mipmap = int_value(setting(device, "filter_mipmap"));
  const int linear_1 = int_value(setting(device, "filter_linear_1"));
  const int linear_2 = int_value(setting(device, "filter_linear_2"));
  if (ui_dropdown_t* filter = window_dropdown(this, VIDEO_FILTER)) {
    // With both linear settings at 1, mipmap 0 is the bilinear row and 1 the trilinear one. Any
    // other mix gets a third, custom row.
    if (linear_1 == 1 && linear_2 == 1 && (mipmap == 0 || mipmap == 1)) {
      filter->select_item(mipmap);
    } else if (ui_list_t* list = filter->list()) {
      ui_list_query_t q;
      q.word = FILTER_CUSTOM;
      q.mask = LIST_DATA;
      // The search keeps repeated calls from adding a second custom row.
      if (list->find_item(q, 0) < 0) {
        ui_list_item_t row;
        row.zml = "@@ui_custom_filter@@";
        row.data = FILTER_CUSTOM;
        row.mask = LIST_ZML | LIST_DATA;
        list->append_item(row);
      }
      // Selects by position: the custom row follows the two fixed rows of setup_page, so its
      // position 2 equals its data word.
      filter->select_item(static_cast<int>(FILTER_CUSTOM));
    }
  }
  // The setting's number is used as the row position, which holds while setup_page fills these
  // rows in the order 0, 1, 2.
  if (ui_dropdown_t* d = window_dropdown(this, VIDEO_TEXTURE_DEPTH))
    d->select_item(int_value(setting(device, "texture_depth")));
  if (ui_dropdown_t* d = window_dropdown(this, VIDEO_TEXTURE_QUALITY))
    d->select_item(int_value(setting(device, "texture_quality")));
}

void menu_options1_handler_t::write_device_setting(const char* name, int value, bool flush) {
  gfx_device_t* dev = current_device();
  gfx_hw_setting_t* s = setting(dev, name);
  // An unavailable setting leaves the device untouched and hw_changed as it was, so it causes no
  // store of its own.
  if (!available(s)) return;
  write(dev, name, value);
  if (flush) vxapi::gfx_hw_flush(dev);
  // Has the settings stored later, when the page hides or a new mode is applied.
  hw_changed = true;
}

void menu_options1_handler_t::set_device_setting_a(int value) { write_device_setting("level_setting", value, true); }
void menu_options1_handler_t::set_device_setting_b(int value) { write_device_setting("texture_depth", value, true); }
void menu_options1_handler_t::set_device_setting_c(int value) { write_device_setting("texture_quality", value, true); }
// The on/off setting needs no flush of the device.
void menu_options1_handler_t::set_device_setting_d(int value) { write_device_setting("switch_setting", value, false); }

void menu_options1_handler_t::set_device_setting_list(int row) {
  gfx_device_t* dev = current_device();
  // Choosing the custom row changes nothing, as it merely stands for the mix the device already
  // has.
  if (!dev || row == static_cast<int>(FILTER_CUSTOM)) return;
  write(dev, "filter_mipmap", row == static_cast<int>(FILTER_BILINEAR) ? 0 : 1);
  write(dev, "filter_linear_1", 1);
  write(dev, "filter_linear_2", 1);
  if (ui_dropdown_t* filter = window_dropdown(this, VIDEO_FILTER))
    if (ui_list_t* list = filter->list()) {
      ui_list_query_t q;
      q.word = FILTER_CUSTOM;
      q.mask = LIST_DATA;
      const int custom = list->find_item(q, 0);
      // The filter now matches a fixed row, so the custom one goes; show_device_settings adds it
      // again when needed.
      if (custom >= 0) list->remove_item(custom);
    }
  // One flush after the three writes covers them together.
  vxapi::gfx_hw_flush(dev);
  hw_changed = true;
}

void menu_options1_handler_t::apply_preset(int preset) {
  if (preset < 0 || preset > 2) return;
  int lo = 0, hi = 0;
  if (const auto* s = dynamic_cast<const ui_slider_t*>(window_view(this, VIDEO_LEVEL))) {
    lo = s->min;
    hi = s->max;
  }
  // The medium level is the whole-number middle of the slider's range: 0 to 3 gives 1, 0 to 10
  // gives 5. Without a slider all three are 0.
  const int levels[3] = {lo, (lo + hi) / 2, hi};
  const preset_t& p = presets[preset];
  set_device_setting_c(p.texture_quality);
  set_device_setting_a(levels[preset]);
  set_device_setting_b(p.texture_depth);
  set_device_setting_list(p.filter_row);
  set_view_distance(p.view_percent);
  // Brings the views in line with what was just written. It also reloads chosen and kept from the
  // console variables.
  read_cvars();
}

// Puts the device's saved values back as current ones. It does not flush or clear hw_changed;
// discard_changes does both afterwards.
void menu_options1_handler_t::restore_device_settings() {
  gfx_device_t* dev = current_device();
  if (!dev) return;
  // The two settings a device may lack are restored only where it has them.
  const struct {
    const char* name;
    bool optional;
  } order[] = {{"extra_level_setting", true}, {"level_setting", true},    {"filter_mipmap", false},
               {"filter_linear_1", false},    {"filter_linear_2", false}, {"texture_depth", false},
               {"texture_quality", false},    {"switch_setting", false}};
  for (const auto& o : order) {
    gfx_hw_setting_t* s = setting(dev, o.name);
    if (!s || (o.optional && s->unavailable)) continue;
    char text[128];
    s->get_saved(text, sizeof text);
    s->set(text);
  }
}
