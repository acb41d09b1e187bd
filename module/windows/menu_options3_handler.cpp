/*
 * Moves sound settings between the page's controls and the engine's s_* variables, and makes the
 * sound system follow each write. Creation fills the two drop lists, whose rows carry the values
 * that later selections write. Showing the page reads the variables into the controls, and handle
 * goes the other way, writing a variable and then restarting or applying the sound. While the
 * check boxes are being set, the shared filling flag makes handle drop presses. Discarding puts
 * the kept texts back and refills the page from them.
 */
#include "windows/menu_options3_handler.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "base/engine_api.h"
#include "base/text_util.h"
#include "ui/ui_button.h"
#include "ui/ui_dropdown.h"
#include "ui/ui_slider.h"
#include "vx/snd.h"
#include "windows/menu_helpers.h"
#include "windows/menu_newgame_handler.h"
#include "windows/window_views.h"

namespace {

enum : int {
  DROP_DEVICE = 100,
  DROP_MIX_RATE = 110,
  SLIDER_MUSIC = 120,
  SLIDER_SFX = 130,
  BOX_REVERSE = 140,
  BOX_MUSIC_OFF = 150,
  BOX_SFX_OFF = 160,
  BOX_3D = 170,
  BUTTON_CANCEL = 1000,
  BUTTON_BACK = 1001,
};

void restart_or_apply(bool restart) {
  if (restart)
    vxapi::snd_restart();
  else
    vxapi::snd_apply();
}

int int_of(const cvar_t* v) { return std::atoi(cvar_string_value(v)); }

void set_box(const ui_handler_t* h, int id, bool on) {
  if (auto* b = dynamic_cast<ui_button_t*>(window_view(h, id))) b->set_checked(on);
}

// The variable holds a fraction and the slider a percentage, so "0.35" shows as 35. Rounding
// matters: 0.29 * 100.0 comes out just under 29 in a double, and a plain cast would show 28.
void set_slider(const ui_handler_t* h, int id, const cvar_t* v) {
  auto* s = dynamic_cast<ui_slider_t*>(window_view(h, id));
  if (!s) return;
  s->min = 0;
  s->max = 100;
  s->set_value(static_cast<int>(std::lround(std::atof(cvar_string_value(v)) * 100.0)), false);
}

}  // namespace

void set_sound_cvar_int(const char* name, int value, bool restart) {
  if (!vxapi::cvar_get(name)) return;
  set_cvar_int(name, value);
  restart_or_apply(restart);
}

void set_sound_cvar_float(const char* name, float value, bool restart) {
  cvar_t* v = vxapi::cvar_get(name);
  if (!v) return;
  // %g prints six significant digits, which hides the float's error: slider 35 times 0.01f is
  // stored as "0.35", not as 0.349999994.
  char text[32];
  std::snprintf(text, sizeof text, "%g", static_cast<double>(value));
  v->set(text);
  restart_or_apply(restart);
}

void menu_options3_handler_t::on_wcreate() {
  ui_game_handler_t::on_wcreate();
  fill_devices();
}

void menu_options3_handler_t::on_wshow() {
  ui_handler_t::on_wshow();
  fill_sound_page();
}

// The rows are matched later by what they carry: a rate row by its number in data, a device row by
// the device name in text. fill_sound_page looks rows up by these and handle writes them to the
// variables, so the masks here must agree with the masks of those queries.
void menu_options3_handler_t::fill_devices() {
  if (ui_dropdown_t* rates = window_dropdown(this, DROP_MIX_RATE)) {
    rates->clear_list();
    if (ui_list_t* list = rates->list()) {
      const uint32_t hz[3] = {44100, 22050, 11025};
      for (uint32_t r : hz) {
        ui_list_item_t row;
        row.zml = std::to_string(r) + " Hz";
        row.data = r;
        row.mask = LIST_ZML | LIST_DATA;
        list->append_item(row);
      }
    }
  }
  ui_dropdown_t* devices = window_dropdown(this, DROP_DEVICE);
  if (!devices) return;
  devices->clear_list();
  ui_list_t* list = devices->list();
  if (!list) return;
  for (int i = 0; i < vxapi::snd_device_count(); ++i) {
    const snd_device_t* d = vxapi::snd_device_get(i);
    if (!d) continue;
    ui_list_item_t row;
    // Either string of a device may be null, and assigning a null pointer to a std::string is
    // undefined, so an empty text stands in.
    row.zml = d->description ? d->description : "";
    row.text = d->name ? d->name : "";
    row.mask = LIST_ZML | LIST_TEXT;
    list->append_item(row);
  }
  // This row is marked as having a text although none is set, so it takes part in the text lookup
  // for s_device like the device rows do.
  ui_list_item_t none;
  none.zml = "@@ui_no_sound@@";
  none.mask = LIST_ZML | LIST_TEXT;
  list->append_item(none);
  // Only the device list is sorted; the rates keep the order of the array, 44100 first.
  list->sort();
}

// A missing variable leaves its control as it was. The music and effects boxes mean "off", so they
// are checked when their variable is 0, the reverse of the other two.
void menu_options3_handler_t::fill_sound_page() {
  // handle ignores presses while this is set, so a press raised by checking a box here cannot
  // write the variable back or restart the sound.
  filling = true;
  if (const cvar_t* v = vxapi::cvar_get("s_music_enabled")) set_box(this, BOX_MUSIC_OFF, int_of(v) == 0);
  if (const cvar_t* v = vxapi::cvar_get("s_sfx_enabled")) set_box(this, BOX_SFX_OFF, int_of(v) == 0);
  if (const cvar_t* v = vxapi::cvar_get("s_reverse_stereo")) set_box(this, BOX_REVERSE, int_of(v) != 0);
  if (const cvar_t* v = vxapi::cvar_get("s_3d_emulated")) set_box(this, BOX_3D, int_of(v) != 0);
  filling = false;
  if (const cvar_t* v = vxapi::cvar_get("s_mix_rate")) {
    ui_list_query_t q;
    q.word = static_cast<uint32_t>(int_of(v));
    q.mask = LIST_DATA;
    select_dropdown_row(window_dropdown(this, DROP_MIX_RATE), q);
  }
  if (const cvar_t* v = vxapi::cvar_get("s_sfx_volume")) set_slider(this, SLIDER_SFX, v);
  if (const cvar_t* v = vxapi::cvar_get("s_music_volume")) set_slider(this, SLIDER_MUSIC, v);
  if (const cvar_t* v = vxapi::cvar_get("s_device")) {
    ui_list_query_t q;
    q.text = cvar_string_value(v);
    q.mask = LIST_TEXT;
    select_dropdown_row(window_dropdown(this, DROP_DEVICE), q);
  }
}

void menu_options3_handler_t::discard_changes() {
  // Each variable gets its kept text as it stands (no number printed anew),
  // so the configuration written on closing keeps its bytes.
  const struct {
    const char* name;
    bool restart;
  } steps[] = {{"s_device", true},         {"s_sfx_enabled", true}, {"s_music_enabled", true},
               {"s_reverse_stereo", false}, {"s_sfx_volume", false}, {"s_music_volume", false},
               {"s_3d_emulated", false},    {"s_mix_rate", true}};
  // The order of the table matters: s_3d_emulated has to stand before s_mix_rate, because its own
  // restart is skipped and left to that later one. Each variable is restored before its restart or
  // apply, so the sound system reads the kept text.
  for (const auto& step : steps) {
    cvar_t* v = vxapi::cvar_get(step.name);
    if (!v) continue;
    v->set(cvar_final_value(v));
    // 3D emulation, which the cancel takes back as well, is taken in by
    // the mixing rate's restart that follows.
    if (std::strcmp(step.name, "s_3d_emulated") != 0) restart_or_apply(step.restart);
  }
  // The controls still show the discarded values until they are read again.
  fill_sound_page();
}

// The base class sees every event first and its result is ignored. A null view gets the id -1,
// which matches no control. Row selections are dealt with before the filling test, which therefore
// holds back presses only.
bool menu_options3_handler_t::handle(ui_view_t* view, int type, ui_act_param_t* param) {
  ui_game_handler_t::handle(view, type, param);
  const int id = view ? view->get_rid() : -1;
  if (escape_shows_menu(type, param)) return true;
  if (type == UI_ACT_ROW_SELECT) {
    const auto* row = param ? static_cast<const ui_list_row_param_t*>(param->data) : nullptr;
    if (!row) return false;
    if (id == DROP_DEVICE) {
      if (cvar_t* v = vxapi::cvar_get("s_device")) {
        v->set(row->text ? row->text : "");
        vxapi::snd_restart();
      }
    } else if (id == DROP_MIX_RATE) {
      set_sound_cvar_int("s_mix_rate", static_cast<int>(row->data), true);
    }
    return false;
  }
  if (type != UI_ACT_PRESS || filling) return false;
  // The low byte of the event's word is the box's checked state; an event without parameters
  // counts as unchecked.
  const bool checked = param && (param->word & 0xFF);
  switch (id) {
    case SLIDER_MUSIC:
    case SLIDER_SFX:
      if (auto* s = dynamic_cast<ui_slider_t*>(view))
        set_sound_cvar_float(id == SLIDER_MUSIC ? "s_music_volume" : "s_sfx_volume",
                             static_cast<float>(s->get_value()) * 0.01f, false);
      return false;
    case BOX_REVERSE:
      set_sound_cvar_int("s_reverse_stereo", checked ? 1 : 0, false);
      return false;
    case BOX_MUSIC_OFF:
      // Inverted to match fill_sound_page: checking "off" stores 0 and unchecking it stores 1.
      set_sound_cvar_int("s_music_enabled", checked ? 0 : 1, true);
      return false;
    case BOX_SFX_OFF:
      set_sound_cvar_int("s_sfx_enabled", checked ? 0 : 1, true);
      return false;
    case BOX_3D:
      set_sound_cvar_int("s_3d_emulated", checked ? 1 : 0, true);
      return false;
    case BUTTON_CANCEL:
      ask_cancel_changes(this);
      return true;
    case BUTTON_BACK:
      show_menu();
      return true;
    default:
      return false;
  }
}
