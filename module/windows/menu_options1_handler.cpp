/*
 * Runs the video page around two records: chosen, what the views show, and kept, the mode to fall
 * back on. read_cvars loads both from the console variables and refills the lists; handle changes
 * chosen and refills the lists that depend on the change. Mode changes wait for apply, which
 * stores them, asks for the switch and opens a test window, after which keep_video_mode or
 * revert_video_mode settles the two records. Gamma, render path and device settings are written at
 * once, and discard_changes takes them back.
 */
#include "windows/menu_options1_handler.h"

#include <strings.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "base/bridge_registry.h"
#include "base/client_calls.h"
#include "base/engine_api.h"
#include "base/game_tables.h"
#include "base/text_util.h"
#include "ui/ui_button.h"
#include "ui/ui_dropdown.h"
#include "ui/ui_slider.h"
#include "vx/containers.h"
#include "vx/gfx.h"
#include "vx/render.h"
#include "windows/menu_helpers.h"
#include "windows/menu_newgame_handler.h"
#include "windows/menu_options1_views.h"
#include "windows/menu_options4_handler.h"
#include "windows/window_views.h"

namespace {

const menu_window_t GFX_TEST = {"dialog", "gfx_test", "/ui/dialogs/gfxtest.esc", 1};

struct fixed_row_t {
  const char* key;
  uint32_t value;
};

// Empties the list first, so a second call does not double the rows. The order given is the order
// of positions, which other methods use to select rows.
void fill_fixed(const ui_handler_t* h, int id, std::initializer_list<fixed_row_t> rows) {
  ui_dropdown_t* drop = window_dropdown(h, id);
  if (!drop) return;
  drop->clear_list();
  ui_list_t* list = drop->list();
  if (!list) return;
  for (const fixed_row_t& r : rows) {
    ui_list_item_t row;
    row.zml = r.key;
    row.data = r.value;
    row.mask = LIST_ZML | LIST_DATA;
    list->append_item(row);
  }
}

// The list of a drop-down, emptied; null without one.
ui_list_t* cleared_list(const ui_handler_t* h, int id) {
  ui_dropdown_t* drop = window_dropdown(h, id);
  if (!drop) return nullptr;
  drop->clear_list();
  return drop->list();
}

// Stores the same string as markup and as plain text: the plain text is what the LIST_TEXT
// searches and the row handling in handle work with.
void append_text_row(ui_list_t* list, const char* text, uint32_t data) {
  ui_list_item_t row;
  row.zml = text;
  row.text = text;
  row.data = data;
  row.mask = LIST_ZML | LIST_TEXT | LIST_DATA;
  list->append_item(row);
}

// Needs a variable that exists; the callers test the pointer first.
int int_of(const cvar_t* v) { return std::atoi(cvar_string_value(v)); }

void set_cvar(const char* name, const char* text) {
  if (cvar_t* v = vxapi::cvar_get(name)) v->set(text);
}

int wanted_bits(const video_mode_choice& c) { return c.depth32 ? 32 : 16; }

}  // namespace

bool operator==(const video_mode_choice& a, const video_mode_choice& b) {
  return a.width == b.width && a.height == b.height && a.depth32 == b.depth32 && a.refresh == b.refresh &&
         a.fullscreen == b.fullscreen && a.device == b.device && a.driver == b.driver;
}

// Ascending by data word, compared as unsigned numbers rather than subtracted, since a difference
// could wrap. A row that cannot be read counts as equal.
int compare_video_rows(ui_list_t* list, int a, int b) {
  ui_list_item_t ra, rb;
  ra.mask = rb.mask = LIST_DATA;
  if (!list || !list->get_item(a, &ra) || !list->get_item(b, &rb)) return 0;
  return ra.data > rb.data ? 1 : ra.data < rb.data ? -1 : 0;
}

// Width, height, bits and refresh rate, such as "1024x768x32x60"; refresh 0 means any rate.
// parse_video_mode reads this form back.
void format_video_mode(const video_mode_choice& c, char* out, size_t size) {
  std::snprintf(out, size, "%dx%dx%dx%d", c.width, c.height, wanted_bits(c), c.refresh);
}

// "800x600x16x60" gives 800, 600, depth32 0 and refresh 60. Any depth other than 16 reads as 32
// bits.
void parse_video_mode(const char* text, video_mode_choice* c) {
  arg_t parts;
  const int n = parts.separate(text ? text : "", "x");
  // A short text keeps the size it lacks; its depth reads as 32 bits and
  // its refresh as any.
  if (n >= 1) c->width = std::atoi(parts[0]);
  if (n >= 2) c->height = std::atoi(parts[1]);
  c->depth32 = n >= 3 && std::atoi(parts[2]) == 16 ? 0 : 1;
  c->refresh = n >= 4 ? std::atoi(parts[3]) : 0;
}

// Follows chosen, not kept: once another driver row is picked, device settings are read from and
// written to that device, even before the mode is applied.
gfx_device_t* menu_options1_handler_t::current_device() const {
  gfx_driver_t* driver = vxapi::gfx_driver_get(chosen.driver);
  return driver ? vxapi::gfx_device_get(driver, chosen.device) : nullptr;
}

void menu_options1_handler_t::on_wcreate() {
  chosen = kept = video_mode_choice{};
  ui_game_handler_t::on_wcreate();
  setup_page();
}

// Fills the lists that do not depend on the device, once per window. Each data word equals the
// row's position, because the selecting code passes setting values as positions.
void menu_options1_handler_t::setup_page() {
  fill_fixed(this, VIDEO_TEXTURE_DEPTH, {{"@@ui_default@@", 0}, {"@@ui_16bits@@", 1}, {"@@ui_32bits@@", 2}});
  fill_fixed(this, VIDEO_TEXTURE_QUALITY,
             {{"@@ui_high@@", 0}, {"@@ui_medium@@", 1}, {"@@ui_low@@", 2}, {"@@ui_very_low@@", 3}});
  fill_fixed(this, VIDEO_FILTER, {{"@@ui_bilinear_filter@@", 0}, {"@@ui_trilinear_filter@@", 1}});
  fill_fixed(this, VIDEO_DEPTH, {{"@@ui_16bits@@", 0}, {"@@ui_32bits@@", 1}});
}

void menu_options1_handler_t::on_wshow() {
  ui_handler_t::on_wshow();
  // Changes made from here on are the ones on_whide has to store.
  hw_changed = false;
  read_cvars();
  update_apply_button(false);
}

void menu_options1_handler_t::on_whide() {
  ui_handler_t::on_whide();
  // Device settings act at once but reach the file here, so leaving the page without applying a
  // mode still stores them.
  if (hw_changed) store_hw_caps();
  hw_changed = false;
}

// The order matters: the device name is searched among the chosen driver's devices, and the lists
// at the end need the final driver, device, mode and depth. A missing variable or a name without a
// match leaves the earlier choice standing.
void menu_options1_handler_t::read_cvars() {
  if (const cvar_t* v = vxapi::cvar_get("r_fullscreen")) chosen.fullscreen = kept.fullscreen = int_of(v);
  if (const cvar_t* v = vxapi::cvar_get("r_driver"))
    for (int i = 0; i < vxapi::gfx_driver_count(); ++i) {
      gfx_driver_t* d = vxapi::gfx_driver_get(i);
      // Names are compared without regard to case, and the first match wins.
      if (d && strcasecmp(d->name, cvar_string_value(v)) == 0) {
        chosen.driver = kept.driver = i;
        break;
      }
    }
  if (const cvar_t* v = vxapi::cvar_get("r_device")) {
    gfx_driver_t* d = vxapi::gfx_driver_get(chosen.driver);
    for (int j = 0; d && j < vxapi::gfx_device_count(d); ++j) {
      gfx_device_t* dev = vxapi::gfx_device_get(d, j);
      if (dev && strcasecmp(dev->name, cvar_string_value(v)) == 0) {
        chosen.device = kept.device = j;
        show_device_settings(dev);
        break;
      }
    }
  }
  if (const cvar_t* v = vxapi::cvar_get("r_mode")) {
    parse_video_mode(cvar_string_value(v), &chosen);
    kept.width = chosen.width;
    kept.height = chosen.height;
    kept.depth32 = chosen.depth32;
    kept.refresh = chosen.refresh;
  }
  if (const cvar_t* v = vxapi::cvar_get("r_gamma"))
    if (auto* s = dynamic_cast<ui_slider_t*>(window_view(this, VIDEO_GAMMA))) {
      // Position 0 stands for 2.50, position 1 for 0.50.
      s->min = 250;
      s->max = 50;
      // The text is a factor and the slider counts hundredths: "1.15" becomes 115. Rounding is
      // needed because 1.15 * 100 falls just below 115 in floating point.
      s->set_value(static_cast<int>(std::lround(std::atof(cvar_string_value(v)) * 100.0)), false);
    }
  // Gamma is offered in full-screen mode only; in a window the slider is inactive and its view
  // hidden.
  if (ui_view_t* s = window_view(this, VIDEO_GAMMA)) s->activate(chosen.fullscreen != 0);
  show_view(this, VIDEO_GAMMA_VIEW, chosen.fullscreen != 0);
  fill_drivers();
  fill_resolutions();
  fill_refresh_rates();
  fill_render_paths();
  // Comes last, as rows can be selected only once the lists are filled.
  select_current_rows();
}

// One row per device of each driver; the device's description is added only when the driver has
// more than one.
void menu_options1_handler_t::fill_drivers() {
  ui_list_t* list = cleared_list(this, VIDEO_DRIVER);
  if (!list) return;
  for (int i = 0; i < vxapi::gfx_driver_count(); ++i) {
    gfx_driver_t* d = vxapi::gfx_driver_get(i);
    if (!d) continue;
    const int n = vxapi::gfx_device_count(d);
    for (int j = 0; j < n; ++j) {
      std::string text = d->description;
      if (n > 1)
        if (const gfx_device_t* dev = vxapi::gfx_device_get(d, j)) text = text + " / " + dev->description;
      ui_list_item_t row;
      row.zml = text.substr(0, 255);
      // Packs the device into the upper half and the driver into the lower: device 1 of driver 2
      // is 65538. handle splits it the same way, and sorting by this word orders by device first,
      // then driver.
      row.data = static_cast<uint32_t>(j) * 65536u + (static_cast<uint32_t>(i) & 0xFFFFu);
      row.mask = LIST_ZML | LIST_DATA;
      list->append_item(row);
    }
  }
  list->sort(compare_video_rows);
}

// Hands take each mode of the chosen device that has the chosen colour depth, with its index.
// Without a device nothing is visited and the lists stay empty.
template <class F>
void menu_options1_handler_t::for_each_mode(F take) const {
  gfx_device_t* dev = current_device();
  const int bits = wanted_bits(chosen);
  for (int k = 0; dev && k < vxapi::gfx_mode_count(dev); ++k) {
    gfx_mode_t m{};
    if (vxapi::gfx_mode_get(dev, k, &m) && m.bits == bits) take(k, m);
  }
}

void menu_options1_handler_t::fill_resolutions() {
  ui_list_t* list = cleared_list(this, VIDEO_RESOLUTION);
  if (!list) return;
  for_each_mode([&](int k, const gfx_mode_t& m) {
    if (m.width < 640 || m.height < 480) return;
    // A refresh rate of 0 lets modes of any rate through.
    if (chosen.refresh > 0 && m.refresh != chosen.refresh) return;
    char text[128];
    std::snprintf(text, sizeof text, "%d x %d", m.width, m.height);
    ui_list_query_t q;
    q.text = text;
    q.mask = LIST_TEXT;
    // A size offered at several refresh rates appears once, under the index of its first mode;
    // sorting by that index keeps the device's own order.
    if (list->find_item(q, 0) < 0) append_text_row(list, text, static_cast<uint32_t>(k));
  });
  list->sort(compare_video_rows);
}

// Lists the rates of the chosen size and depth, so it has to run again when either of them
// changes.
void menu_options1_handler_t::fill_refresh_rates() {
  ui_list_t* list = cleared_list(this, VIDEO_REFRESH);
  if (!list) return;
  for_each_mode([&](int k, const gfx_mode_t& m) {
    if (m.width != chosen.width || m.height != chosen.height) return;
    char text[128];
    std::snprintf(text, sizeof text, "%d Hz", m.refresh);
    append_text_row(list, text, static_cast<uint32_t>(k));
  });
  list->sort(compare_video_rows);
}

void menu_options1_handler_t::fill_render_paths() {
  gfx_device_t* dev = current_device();
  const int n = dev ? vxapi::gfx_available_path_count(dev) : 0;
  ui_list_t* list = cleared_list(this, VIDEO_PATH);
  if (!list) return;
  for (int i = 0; i < n; ++i) {
    const gfx_path_t path = vxapi::gfx_available_path(dev, i);
    if (!is_render_path_id(static_cast<int>(path))) continue;
    ui_list_item_t row;
    row.zml = shd_path_description(path);
    row.data = static_cast<uint32_t>(path);
    row.mask = LIST_ZML | LIST_DATA;
    list->append_item(row);
  }
  // A render path of 0 selects nothing, and neither does an active path that is not among the
  // rows.
  if (const int active = get_render_path()) {
    ui_list_query_t q;
    q.word = static_cast<uint32_t>(active);
    q.mask = LIST_DATA;
    const int row = list->find_item(q, 0);
    // The drop-down is not tested here because list was taken from the same one above.
    if (row >= 0) window_dropdown(this, VIDEO_PATH)->select_item(row);
  }
}

// Points the views at chosen without changing it. Sizes and rates are found by their text, so the
// formats must match those fill_resolutions and fill_refresh_rates write.
void menu_options1_handler_t::select_current_rows() {
  ui_list_query_t q;
  // The same packing as in fill_drivers; a different formula here would find no row.
  q.word = static_cast<uint32_t>(chosen.device) * 65536u + (static_cast<uint32_t>(chosen.driver) & 0xFFFFu);
  q.mask = LIST_DATA;
  select_dropdown_row(window_dropdown(this, VIDEO_DRIVER), q);
  char text[128];
  std::snprintf(text, sizeof text, "%d x %d", chosen.width, chosen.height);
  q = ui_list_query_t{};
  q.text = text;
  q.mask = LIST_TEXT;
  select_dropdown_row(window_dropdown(this, VIDEO_RESOLUTION), q);
  std::snprintf(text, sizeof text, "%d Hz", chosen.refresh);
  select_dropdown_row(window_dropdown(this, VIDEO_REFRESH), q);
  if (ui_dropdown_t* d = window_dropdown(this, VIDEO_DEPTH)) d->select_item(chosen.depth32 ? 1 : 0);
  if (auto* b = dynamic_cast<ui_button_t*>(window_view(this, VIDEO_FULLSCREEN))) b->set_checked(chosen.fullscreen != 0);
}

// Writes mode and full-screen state even when the driver is missing; the driver and device names
// are then left as they were.
void menu_options1_handler_t::store_video_cvars() {
  char mode[128];
  format_video_mode(chosen, mode, sizeof mode);
  set_cvar("r_mode", mode);
  set_cvar_int("r_fullscreen", chosen.fullscreen);
  gfx_driver_t* d = vxapi::gfx_driver_get(chosen.driver);
  if (!d) return;
  set_cvar("r_driver", d->name);
  if (const gfx_device_t* dev = vxapi::gfx_device_get(d, chosen.device)) set_cvar("r_device", dev->name);
}

void menu_options1_handler_t::apply() {
  char mode[128];
  format_video_mode(chosen, mode, sizeof mode);
  bool changed = false;
  // Compares whole texts, so a variable holding the short form "1024x768" counts as changed
  // against "1024x768x32x0".
  if (const cvar_t* v = vxapi::cvar_get("r_mode")) changed = strcasecmp(cvar_string_value(v), mode) != 0;
  if (const cvar_t* v = vxapi::cvar_get("r_fullscreen")) changed = changed || int_of(v) != chosen.fullscreen;
  if (chosen.driver == kept.driver && chosen.device == kept.device && !changed) return;
  gfx_driver_t* d = vxapi::gfx_driver_get(chosen.driver);
  gfx_device_t* dev = current_device();
  // Checked before anything is stored or pausing is turned off, so a failed apply leaves both as
  // they were.
  if (!d || !dev) {
    warning("no rendering device %d of driver %d: the mode is not applied", chosen.device, chosen.driver);
    return;
  }
  // Pausing stays off during the mode test; after_mode_test allows it again, so both outcomes of
  // the test must reach that method.
  registry_allow_pause(get_bridge_registry(), false);
  store_video_cvars();
  // The switch starts the device again from "/hw_caps.def": settings
  // changed on the page go there first, or the switch would undo them.
  if (hw_changed) store_hw_caps();
  hw_changed = false;
  request_video_mode(d->name, dev->name, mode, chosen.fullscreen != 0);
  // kept still holds the earlier mode at this point, which is what revert_video_mode goes back to.
  if (c_item_t* w = menu_window(GFX_TEST, true)) registry_ui_calls()->wshow(w, UI_SHOW_FOCUS);
}

void menu_options1_handler_t::after_mode_test() {
  registry_allow_pause(get_bridge_registry(), true);
  update_apply_button(false);
}

// Accepts the tested mode: kept takes over chosen, then the page is read again from the variables
// apply stored.
void menu_options1_handler_t::keep_video_mode() {
  kept = chosen;
  read_cvars();
  after_mode_test();
}

void menu_options1_handler_t::revert_video_mode() {
  // Must come first, since the mode text, the variables and current_device are all taken from
  // chosen.
  chosen = kept;
  char mode[128];
  format_video_mode(chosen, mode, sizeof mode);
  store_video_cvars();
  gfx_driver_t* d = vxapi::gfx_driver_get(chosen.driver);
  gfx_device_t* dev = current_device();
  if (d && dev)
    request_video_mode(d->name, dev->name, mode, chosen.fullscreen != 0);
  else
    warning("no rendering device %d of driver %d: no mode is asked for", chosen.device, chosen.driver);
  select_current_rows();
  after_mode_test();
}

// Takes effect at once, without apply. A slider value of 150 becomes 1.5 on the device and "1.5"
// in r_gamma; without a device neither changes.
void menu_options1_handler_t::apply_gamma(int value) {
  gfx_device_t* dev = current_device();
  if (!dev) return;
  const float gamma = static_cast<float>(value) * 0.01f;
  vxapi::gfx_set_gamma(dev, gamma);
  char text[32];
  std::snprintf(text, sizeof text, "%g", static_cast<double>(gamma));
  set_cvar("r_gamma", text);
}

void menu_options1_handler_t::discard_changes() {
  // What a preset or the path drop-down wrote goes back to its kept text,
  // the far plane following the view distance.
  for (const char* name : {"r_path", "g_view_dist", "g_quality"})
    if (cvar_t* v = vxapi::cvar_get(name)) v->set(cvar_final_value(v));
  place_view_distance();
  // Runs before current_device is asked, so the restored device is the one the variables name and
  // not a row picked but never applied.
  read_cvars();
  if (gfx_device_t* dev = current_device()) {
    restore_device_settings();
    if (cvar_t* v = vxapi::cvar_get("r_gamma")) {
      const float gamma = static_cast<float>(std::atof(cvar_final_value(v)));
      v->set(cvar_final_value(v));
      vxapi::gfx_set_gamma(dev, gamma);
      // The first read showed the changed gamma; this one moves the slider to the restored value.
      read_cvars();
    }
    // After the restore, so the views show the saved values; the flush then hands them all to the
    // device together.
    show_device_settings(dev);
    vxapi::gfx_hw_flush(dev);
  }
  // The device holds its saved values again, which is what the file holds.
  hw_changed = false;
}

void menu_options1_handler_t::update_apply_button(bool differs) {
  if (ui_view_t* b = window_view(this, VIDEO_APPLY)) b->activate(differs);
}

// Escape is dealt with before anything else. Row selections return false, and among the presses
// only apply and back return true.
bool menu_options1_handler_t::handle(ui_view_t* view, int type, ui_act_param_t* param) {
  ui_game_handler_t::handle(view, type, param);
  const int id = view ? view->get_rid() : -1;
  if (escape_shows_menu(type, param)) return true;
  if (type == UI_ACT_ROW_SELECT) {
    const auto* row = param ? static_cast<const ui_list_row_param_t*>(param->data) : nullptr;
    if (!row) return false;
    const char* text = row->text ? row->text : "";
    switch (id) {
      case VIDEO_DRIVER:
        // Undoes the packing of fill_drivers: 65538 gives device 1 and driver 2.
        chosen.device = static_cast<int32_t>(row->data >> 16);
        chosen.driver = static_cast<int32_t>(row->data & 0xFFFFu);
        fill_resolutions();
        select_current_rows();
        update_apply_button(chosen.driver != kept.driver || chosen.device != kept.device);
        break;
      case VIDEO_RESOLUTION: {
        arg_t parts;
        parts.separate(text, "x");
        chosen.width = std::atoi(parts[0]);
        // "1024 x 768" splits into "1024 " and " 768"; the +1 steps over the blank. A text without
        // a second part gives height 0.
        chosen.height = parts[1][0] ? std::atoi(parts[1] + 1) : 0;
        fill_refresh_rates();
        select_current_rows();
        update_apply_button(chosen.width != kept.width || chosen.height != kept.height);
        break;
      }
      case VIDEO_REFRESH: {
        arg_t parts;
        parts.separate(text, " ");
        // "60 Hz" splits at the blank, and the first part gives 60.
        chosen.refresh = std::atoi(parts[0]);
        // The size list is limited to the chosen rate, so a new rate can add or remove sizes.
        fill_resolutions();
        select_current_rows();
        update_apply_button(chosen.refresh != kept.refresh);
        break;
      }
      case VIDEO_DEPTH:
        chosen.depth32 = static_cast<int32_t>(row->data);
        // The modes are filtered by colour depth, so both the size and the rate lists have to be
        // built again before rows are selected.
        fill_resolutions();
        fill_refresh_rates();
        fill_render_paths();
        select_current_rows();
        update_apply_button(chosen.depth32 != kept.depth32);
        break;
      case VIDEO_PATH:
        // Written at once and not part of chosen, so the apply button does not change;
        // discard_changes puts the kept path back.
        set_cvar_int("r_path", static_cast<int>(row->data));
        break;
      case VIDEO_TEXTURE_DEPTH:
        set_device_setting_b(static_cast<int>(row->data));
        break;
      case VIDEO_TEXTURE_QUALITY:
        set_device_setting_c(static_cast<int>(row->data));
        break;
      case VIDEO_FILTER:
        set_device_setting_list(static_cast<int>(row->data));
        break;
      default:
        break;
    }
    return false;
  }
  if (type != UI_ACT_PRESS) return false;
  // The low byte of the word is the button's new checked state; it is 0 without a parameter.
  const int checked = param && (param->word & 0xFF) ? 1 : 0;
  switch (id) {
    case VIDEO_FULLSCREEN:
      chosen.fullscreen = checked;
      fill_resolutions();
      fill_refresh_rates();
      fill_render_paths();
      select_current_rows();
      update_apply_button(chosen.fullscreen != kept.fullscreen);
      return false;
    case VIDEO_GAMMA:
      if (auto* s = dynamic_cast<ui_slider_t*>(view)) apply_gamma(s->get_value());
      return false;
    case VIDEO_SWITCH:
      set_device_setting_d(checked);
      return false;
    case VIDEO_LEVEL:
      if (auto* s = dynamic_cast<ui_slider_t*>(view)) set_device_setting_a(s->get_value());
      return false;
    case VIDEO_PRESET_LOW:
    case VIDEO_PRESET_MEDIUM:
    case VIDEO_PRESET_HIGH:
      // Turns the button id into the index 0, 1 or 2 that apply_preset accepts, which needs the
      // three ids to lie ten apart in this order.
      apply_preset((id - VIDEO_PRESET_LOW) / 10);
      return false;
    case VIDEO_APPLY:
      apply();
      return true;
    case VIDEO_BACK:
      show_menu();
      return true;
    case VIDEO_CANCEL:
      ask_cancel_changes(this);
      return false;
    default:
      return false;
  }
}
