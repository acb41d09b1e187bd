/*
 * Connects the console window's events to the log view, the input line and the mini console.
 * Creating the window writes the version text and inserts the mini console. Showing the window
 * hides the mini console, and hiding the window brings it back if the cvar asks for it. handle()
 * leaves scrolling and focus to later frames: it records the held key and its step, and handler()
 * applies them.
 */
#include "windows/system_console_handler.h"

#include <cstdio>

#include "base/engine_api.h"
#include "base/text_util.h"
#include "ui/ui_historyline.h"
#include "ui/ui_logview.h"
#include "windows/window_views.h"

namespace {

enum : int { INPUT_LINE = 1, LOG_VIEW = 2, TEXT_VERSION = 99 };
constexpr float repeat_seconds = 0.05f;
constexpr const char minicon_group[] = "system_03";
constexpr const char minicon_name[] = "minicon";
constexpr const char minicon_script[] = "/ui/system/minicon.esc";
enum : uint32_t { MINICON_INSERT_WORD = 44 };

c_item_t* minicon(bool insert) {
  c_item_t* w = ui_wget(minicon_group, minicon_name);
  if (!w && insert) w = ui_winsert(minicon_group, minicon_name, MINICON_INSERT_WORD, minicon_script, true);
  return w;
}

bool minicon_wanted() {
  // A missing cvar counts as off. Just the first character is tested, so "0.5" is off too, while
  // an empty value is on.
  const cvar_t* v = vxapi::cvar_get("g_minicon");
  return v && cvar_string_value(v)[0] != '0';
}

ui_logview_t* log_view(const ui_handler_t* h) { return dynamic_cast<ui_logview_t*>(window_view(h, LOG_VIEW)); }

}  // namespace

void show_minicon() {
  // A mini console whose script cannot be inserted stays missing (the
  // insert logged why); the console works without it.
  c_item_t* w = minicon(true);
  ui_window_t* window = w ? ui_window_of(w) : nullptr;
  if (window && !window->is_visible()) ui_wshow(w, 0);
}

void system_console_handler_t::on_wcreate() {
  ui_handler_t::on_wcreate();
  char text[256];
  std::snprintf(text, sizeof text, "<align hstyle=right>ver. %s (%s)</align>", "1.07", "6619");
  set_view_text(this, TEXT_VERSION, "text", text);
  minicon(true);
  if (minicon_wanted()) show_minicon();
}

void system_console_handler_t::on_wshow() {
  // Looks the mini console up without inserting it, since there is no use in creating it just to
  // hide it.
  if (c_item_t* w = minicon(false)) {
    ui_window_t* window = ui_window_of(w);
    if (window && window->is_visible()) ui_whide(w);
  }
  if (ui_logview_t* log = log_view(this)) log->offset = 0;
  // The line takes the focus in the next frame: the key that opened the
  // console is still on its way and would type its character into it.
  focus_pending = true;
}

void system_console_handler_t::on_whide() {
  if (minicon_wanted()) show_minicon();
}

bool system_console_handler_t::handle(ui_view_t* view, int type, ui_act_param_t* param) {
  const int id = view ? view->get_rid() : -1;
  if (type == UI_ACT_PRESS && id == INPUT_LINE) {
    if (auto* line = dynamic_cast<ui_inputline_t*>(view)) {
      // A copy: the command may change the line (or end the window).
      const std::string text = line->get_text();
      vxapi::cmd_execute(text.c_str());
    }
  } else if (param && view && view->get_window() == get_window() &&
             (param->word == UI_KEY_PGUP || param->word == UI_KEY_PGDN)) {
    if (type == UI_ACT_KEY_UP) {
      scroll_repeat = false;
      return true;
    }
    if (type == UI_ACT_KEY_DOWN) {
      scroll_repeat = true;
      // With no time left to wait, the first step comes in the next handler() call instead of
      // after a full interval.
      repeat_timer = 0;
      if (param->modifiers & UI_MOD_CTRL)
        scroll_step = vxapi::message_history_count();
      else if (param->modifiers & UI_MOD_SHIFT)
        scroll_step = 5;
      else
        scroll_step = 2;
      // Negative steps lead towards newer lines: Shift with Page Down gives -5.
      if (param->word == UI_KEY_PGDN) scroll_step = -scroll_step;
      return true;
    }
  }
  return ui_handler_t::handle(view, type, param);
}

void system_console_handler_t::handler() {
  if (focus_pending) {
    focus_pending = false;
    if (ui_window_t* w = get_window()) w->focus(window_view(this, INPUT_LINE));
  }
  repeat_timer -= vxapi::sys_get_lastdelta();
  if (scroll_repeat && repeat_timer <= 0) {
    if (ui_logview_t* log = log_view(this)) log->offset += scroll_step;
    // The timer restarts from the full interval and carries nothing over, so a long frame still
    // scrolls one step.
    repeat_timer = repeat_seconds;
  }
}
