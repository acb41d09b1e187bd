// Input events: the host's keys, buttons, wheel and pointer as UI events,
// their classification into control bits, and their way to a view. Keys go
// to the topmost window first (its captured view, else its focus view, else
// the window) and on down while nobody consumes them, stopping at a dialog;
// pointer events go to the view under the pointer in the topmost window
// that holds the point; a captured view gets every event of its window.
#include <algorithm>

#include "ui/ui_private.h"
#include "vx/api.h"
#include "vx/gfx.h"
#include "vx/inp.h"

namespace vx::ui {
namespace {

// US layout: the characters of scan codes 0x00 to 0x39, plain and shifted.
const char plain_chars[] =
    "\0\0"
    "1234567890-="
    "\0\0"
    "qwertyuiop[]"
    "\0\0"
    "asdfghjkl;'`"
    "\0\\"
    "zxcvbnm,./"
    "\0*\0 ";
const char shift_chars[] =
    "\0\0"
    "!@#$%^&*()_+"
    "\0\0"
    "QWERTYUIOP{}"
    "\0\0"
    "ASDFGHJKL:\"~"
    "\0|"
    "ZXCVBNM<>?"
    "\0*\0 ";

uint8_t char_of(int code, uint8_t mods) {
  if (mods & (UI_MOD_CTRL | UI_MOD_ALT)) return 0;
  if (code >= 0 && code < static_cast<int>(sizeof plain_chars) - 1)
    return static_cast<uint8_t>((mods & UI_MOD_SHIFT) ? shift_chars[code] : plain_chars[code]);
  switch (code) {
    case 0x4A:
      return '-';
    case 0x4E:
      return '+';
    case 0xB5:
      return '/';
    default:
      return 0;
  }
}

bool down(int code) {
  inp_trigger_t* t = _inp_get_trigger_code(code);
  return t && (t->down || t->pressed);
}

uint8_t modifiers_now() {
  uint8_t m = 0;
  if (down(UI_KEY_LSHIFT)) m |= UI_MOD_LSHIFT;
  if (down(UI_KEY_RSHIFT)) m |= UI_MOD_RSHIFT;
  if (down(UI_KEY_LALT)) m |= UI_MOD_LALT;
  if (down(UI_KEY_RALT)) m |= UI_MOD_RALT;
  if (down(UI_KEY_LCTRL)) m |= UI_MOD_LCTRL;
  if (down(UI_KEY_RCTRL)) m |= UI_MOD_RCTRL;
  return m;
}

// The changes of one trigger since the last frame, as down and up events.
template <class F>
void edges(inp_trigger_t* t, bool* was_down, F emit) {
  const bool is_down = t->down, pressed = t->pressed;
  if (*was_down && (pressed || !is_down)) emit(false);
  if (pressed) emit(true);
  if (pressed && !is_down) emit(false);
  *was_down = is_down;
}

bool window_holds(ui_window_t* w, float x, float y) {
  const ui_rect_t& r = w->rect;
  // A window without a rectangle covers the screen.
  if (ui_view_t::is_unset(r) || (r.x0 == r.x1 && r.y0 == r.y1)) return true;
  return w->contains(x, y);
}

// The topmost view under the point that takes the pointer.
ui_view_t* hit(ui_window_t* w, float x, float y) {
  ui_view_t* best = nullptr;
  walk(w, [&](ui_view_t* v) {
    if (v == w || !(v->input & UI_IN_POINTER) || !v->contains(x, y) || !v->is_visible() || !v->is_active()) return;
    // Later views and higher layers lie on top.
    if (!best || v->layer >= best->layer) best = v;
  });
  return best;
}

void deliver(ui_view_t* v, ui_event_t* ev) {
  if (!v || ev->type == UI_EV_NONE) return;
  v->mouse_x = ev->x;
  v->mouse_y = ev->y;
  v->handle_event(ev);
}

std::vector<ui_window_t*> input_windows() {
  std::vector<ui_window_t*> v = stacked();
  std::reverse(v.begin(), v.end());
  v.erase(std::remove_if(v.begin(), v.end(), [](ui_window_t* w) { return w->get_insert_word() & UI_WIN_PASSIVE; }),
          v.end());
  return v;
}

bool first_button(const ui_event_t* ev) { return ev->type == UI_EV_MOUSE && (ev->buttons & UI_BUTTON_1); }

// The view a press went to hears when it ends, wherever the release goes.
void press_started(ui_view_t* v) {
  forget_press();
  if (!v) return;
  st().pressed = v->get_item();
  ci_inc_refs(st().pressed);
}

void press_ended() {
  c_item_t* item = st().pressed;
  st().pressed = nullptr;
  if (!item) return;
  if (auto* v = dynamic_cast<ui_view_t*>(entity_of_item(item))) v->notify(UI_NOTIFY_TRACK_END);
  ci_dec_refs(item);
}

// A press on the view that took the last one, with the same buttons, within
// 0.4 s of the engine clock: the view hears a double click after the press.
void double_click(ui_view_t* v, const ui_event_t& ev) {
  state_t& s = st();
  const double now = sys_get_time();
  const bool again = v && s.click_view == v && s.click_buttons == ev.buttons && now - s.click_time <= 0.4;
  s.click_view = again ? nullptr : v;
  s.click_time = now;
  s.click_buttons = ev.buttons;
  if (!again) return;
  ui_act_param_t p;
  p.word = ev.buttons;
  p.modifiers = ev.modifiers;
  p.x = ev.x;
  p.y = ev.y;
  v->action(v, UI_ACT_DOUBLE_CLICK, &p);
}

void deliver_pointer(ui_view_t* v, ui_event_t* ev) {
  const bool press = first_button(ev) && ev->pressed, release = first_button(ev) && !ev->pressed;
  const ui_event_t seen = *ev;
  if (press) press_started(v);
  deliver(v, ev);
  if (release) press_ended();
  if (seen.type == UI_EV_MOUSE && seen.pressed) double_click(v, seen);
}

void route_pointer(ui_event_t* ev, const std::vector<ui_window_t*>& wins) {
  for (ui_window_t* w : wins)
    if (w->get_captured()) {
      deliver_pointer(w->get_captured(), ev);
      return;
    }
  ui_window_t* target = nullptr;
  bool outside = false;
  for (ui_window_t* w : wins) {
    if (window_holds(w, ev->x, ev->y)) {
      target = w;
      break;
    }
    // Dialogs hold the pointer while they are up, wherever it is.
    if (band_of(w) >= 2) {
      target = w;
      outside = true;
      break;
    }
  }
  // The pointer left the other windows: their hover ends.
  for (ui_window_t* w : wins) {
    ui_view_t* f = w->get_focus();
    if (w != target && f && ui_access::focus_by_pointer(w) && !(f->input & UI_IN_KEEP)) w->focus(nullptr);
  }
  if (!target) {
    if (first_button(ev) && !ev->pressed) press_ended();
    return;
  }
  ui_view_t* v = outside ? nullptr : hit(target, ev->x, ev->y);
  ui_view_t* f = target->get_focus();
  const bool keeps = f && !v && (f->input & UI_IN_KEEP);
  if ((ev->type == UI_EV_MOVE || (ev->type == UI_EV_MOUSE && ev->pressed)) && v != f && !keeps) {
    target->focus(v);
    ui_access::focus_by_pointer(target) = v != nullptr;
  }
  deliver_pointer(v ? v : target, ev);
}

void route_key(ui_event_t* ev, const std::vector<ui_window_t*>& wins) {
  for (ui_window_t* w : wins) {
    if (!is_live(w) || !w->visible) continue;
    if (ui_view_t* c = w->get_captured()) {
      deliver(c, ev);
      return;
    }
    ui_view_t* f = w->get_focus();
    const bool keys = f && (f->input & UI_IN_KEYS) && f->is_visible() && f->is_active();
    deliver(keys ? f : w, ev);
    if (ev->type == UI_EV_NONE) return;
    if (ev->key == UI_KEY_TAB && ev->pressed) {
      w->handle_tab(ev);
      if (ev->type == UI_EV_NONE) return;
    }
    if (band_of(w) >= 2) return;
  }
}

}  // namespace

void forget_press() {
  if (st().pressed) ci_dec_refs(st().pressed);
  st().pressed = nullptr;
}

void pixel_scale(float* sx, float* sy) {
  int rw = 0, rh = 0, w = 0, h = 0;
  zml_get_reference_mode(&rw, &rh);
  if (st().context) gfx_get_window_size(st().context, &w, &h);
  *sx = w > 0 && rw > 0 ? static_cast<float>(w) / static_cast<float>(rw) : 1.0f;
  *sy = h > 0 && rh > 0 ? static_cast<float>(h) / static_cast<float>(rh) : 1.0f;
}

void poll_input(std::vector<ui_event_t>* out) {
  state_t& s = st();
  int cx = 0, cy = 0;
  // Also brings the input family to this frame.
  inp_cursor_info(&cx, &cy);
  float sx = 1, sy = 1;
  pixel_scale(&sx, &sy);
  int rw = 0, rh = 0;
  zml_get_reference_mode(&rw, &rh);
  const uint8_t mods = modifiers_now();
  auto base = [&](int type) {
    ui_event_t e;
    e.type = type;
    e.x = s.pointer_x;
    e.y = s.pointer_y;
    e.modifiers = mods;
    e.buttons = s.buttons_down;
    return e;
  };
  if (cx != s.cursor_x || cy != s.cursor_y) {
    s.cursor_x = cx, s.cursor_y = cy;
    // Screen rows run down; the interface's y runs up.
    s.pointer_x = static_cast<float>(cx) / sx;
    s.pointer_y = static_cast<float>(rh) - static_cast<float>(cy) / sy;
    out->push_back(base(UI_EV_MOVE));
  }
  for (int b = 0; b < 8; ++b) {
    inp_trigger_t* t = _inp_get_trigger_code(INP_MOUSE_BUTTON + b);
    if (!t) continue;
    bool was = (s.buttons_down >> b) & 1u;
    edges(t, &was, [&](bool d) {
      ui_event_t e = base(UI_EV_MOUSE);
      e.buttons = 1u << b;
      e.pressed = d;
      out->push_back(e);
    });
    s.buttons_down = was ? (s.buttons_down | (1u << b)) : (s.buttons_down & ~(1u << b));
  }
  for (int a = 4; a < 6; ++a) {
    inp_trigger_t* t = _inp_get_trigger_code(INP_MOUSE_AXIS + a);
    if (!t || t->move == 0.0f) continue;
    ui_event_t e = base(UI_EV_WHEEL);
    e.wheel = a == 4 ? 1 : -1;
    out->push_back(e);
  }
  int codes = 0;
  inp_trigger_t* const* by_code = vx_inp_trigger_table(&codes);
  const int last_key = std::min(codes - 1, static_cast<int>(INP_KEY_LAST));
  for (int code = 1; code <= last_key; ++code) {
    inp_trigger_t* t = by_code[code];
    if (!t) continue;
    const bool taken = s.keys_taken[code];
    s.keys_taken[code] = false;
    edges(t, &s.keys_down[code], [&](bool d) {
      if (d && taken) return;
      ui_event_t e = base(UI_EV_KEY);
      e.key = static_cast<uint16_t>(code);
      e.pressed = d;
      e.ch = d ? char_of(code, mods) : 0;
      out->push_back(e);
    });
  }
}

void route_event(ui_event_t ev) {
  if (ev.type == UI_EV_NONE) return;
  std::vector<ui_window_t*> wins = input_windows();
  for (ui_window_t* w : wins)
    if (w->captures_all()) {
      if (ev.type == UI_EV_KEY)
        deliver(w->get_captured(), &ev);
      else
        deliver_pointer(w->get_captured(), &ev);
      return;
    }
  if (ev.type == UI_EV_KEY)
    route_key(&ev, wins);
  else
    route_pointer(&ev, wins);
}

}  // namespace vx::ui

uint32_t ui_get_ctrlcallback(const ui_event_t* ev) {
  if (!ev) return 0;
  switch (ev->type) {
    case UI_EV_MOUSE:
      if (!(ev->buttons & UI_BUTTON_1)) return 0;
      return ev->pressed ? static_cast<uint32_t>(UI_CTRL_PRESS) : static_cast<uint32_t>(UI_CTRL_RELEASE);
    case UI_EV_KEY:
      switch (ev->key) {
        case UI_KEY_ENTER:
        case UI_KEY_PAD_ENTER:
          return ev->pressed ? static_cast<uint32_t>(UI_CTRL_PRESS) : static_cast<uint32_t>(UI_CTRL_RELEASE);
        case UI_KEY_ESCAPE:
          return ev->pressed ? static_cast<uint32_t>(UI_CTRL_DISMISS) : 0u;
        case UI_KEY_LEFT:
          return ev->pressed ? static_cast<uint32_t>(UI_CTRL_LEFT) : 0u;
        case UI_KEY_RIGHT:
          return ev->pressed ? static_cast<uint32_t>(UI_CTRL_RIGHT) : 0u;
        case UI_KEY_UP:
          return ev->pressed ? static_cast<uint32_t>(UI_CTRL_UP) : 0u;
        case UI_KEY_DOWN:
          return ev->pressed ? static_cast<uint32_t>(UI_CTRL_DOWN) : 0u;
        default:
          return 0;
      }
    default:
      return 0;
  }
}
