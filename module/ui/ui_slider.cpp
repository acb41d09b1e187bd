/*
 * Turns pointer, key and track presses into a whole-number value, kept as the fraction `position_`
 * of the range from min to max. Input ends in `set_value()`, whose change notice marks the markup
 * buffers stale; `handler()` then renders them again, measures knob and track in `lay_out()` and
 * picks the knob to show. `zml_precache()` puts background and knob into the window's layer cache,
 * while a dragged knob is left out of it and drawn by `draw()`. The geometry is valid only after
 * `handler()` has run on a visible view.
 */
#include "ui/ui_slider.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "base/engine_api.h"
#include "base/item_lock.h"
#include "ui/ui_text.h"
#include "ui/view_ops.h"

namespace {

const uint32_t one = 1;

float width_of(const ui_rect_t& r) { return r.x1 - r.x0; }
// The y axis points up: y0 is the top edge and y1 the bottom, so the height is positive for a
// normal rectangle.
float height_of(const ui_rect_t& r) { return r.y0 - r.y1; }

// Only rectangles of some size widen a union.
void merge(ui_rect_t& into, const ui_rect_t& r, bool first) {
  if (width_of(r) < 0.1f || height_of(r) < 0.1f) return;
  if (first) {
    into = r;
    return;
  }
  into.x0 = std::fmin(into.x0, r.x0);
  into.x1 = std::fmax(into.x1, r.x1);
  into.y0 = std::fmax(into.y0, r.y0);
  into.y1 = std::fmin(into.y1, r.y1);
}

}  // namespace

#define SLIDER_TEXT(field, before, change_at)                                              \
  const evalue_def_t ui_slider_t::evd_##field = {.prev = before,                           \
                                                 .name = #field,                           \
                                                 .type = EV_DSTRING,                       \
                                                 .size = sizeof(std::string),              \
                                                 .offset = VX_OFFSETOF(ui_slider_t, field), \
                                                 .change = change_at,                      \
                                                 .me = &me_dstring};
// Each entry links to the one before it, so a new field must be put into the chain. Both
// backgrounds share one change byte, while the four knob texts have a byte each in the order of
// `zml_change_`.
SLIDER_TEXT(n_background, &ui_view_t::evd_scaled, VX_OFFSETOF(ui_slider_t, background_change_))
SLIDER_TEXT(d_background, &evd_n_background, VX_OFFSETOF(ui_slider_t, background_change_))
SLIDER_TEXT(s_zml, &evd_d_background, VX_OFFSETOF(ui_slider_t, zml_change_) + 1)
SLIDER_TEXT(n_zml, &evd_s_zml, VX_OFFSETOF(ui_slider_t, zml_change_) + 0)
SLIDER_TEXT(p_zml, &evd_n_zml, VX_OFFSETOF(ui_slider_t, zml_change_) + 3)
SLIDER_TEXT(d_zml, &evd_p_zml, VX_OFFSETOF(ui_slider_t, zml_change_) + 2)
#undef SLIDER_TEXT

const evalue_def_t ui_slider_t::evd_action_on_drag = {.prev = &evd_d_zml,
                                                      .name = "action_on_drag",
                                                      .type = EV_BOOL,
                                                      .size = 1,
                                                      .offset = VX_OFFSETOF(ui_slider_t, action_on_drag),
                                                      .me = &me_bool};
const evalue_def_t ui_slider_t::evd_tick = {.prev = &evd_action_on_drag,
                                            .name = "tick",
                                            .def = &one,
                                            .type = EV_UNSIGNED,
                                            .size = 4,
                                            .offset = VX_OFFSETOF(ui_slider_t, tick),
                                            .me = &me_unsigned};
// The margin has its own change byte because it moves the knob without altering any markup;
// `handler()` then measures again but renders nothing.
const evalue_def_t ui_slider_t::evd_margin = {.prev = &evd_tick,
                                              .name = "margin",
                                              .type = EV_INT,
                                              .size = 4,
                                              .offset = VX_OFFSETOF(ui_slider_t, margin),
                                              .change = VX_OFFSETOF(ui_slider_t, margin_change_),
                                              .me = &me_int};

ui_slider_t::ui_slider_t() {
  view_flags |= UI_VF_SLIDER;
  drawing = static_cast<uint8_t>((drawing | UI_DRAW_CACHED) & ~UI_DRAW_LIVE);
}

ui_slider_t::~ui_slider_t() = default;

// The last entry of the chain; following prev from here reaches the slider's other values and then
// those of the base view.
const evalue_def_t* ui_slider_t::get_evalue_root() const { return &evd_margin; }

const std::string& ui_slider_t::markup(int i) const {
  switch (i) {
    case KNOB_FOCUSED:
      return s_zml;
    case KNOB_PRESSED:
      return p_zml;
    case KNOB_DISABLED:
      return d_zml;
    case BACK_ACTIVE:
      return n_background;
    case BACK_INACTIVE:
      return d_background;
    default:
      return n_zml;
  }
}

// The result is also the index of the knob's buffer. Disabled wins over pressed, and pressed over
// focused.
int ui_slider_t::state() const {
  if (!is_active()) return KNOB_DISABLED;
  if (dragging_) return KNOB_PRESSED;
  return focused ? KNOB_FOCUSED : KNOB_NORMAL;
}

void ui_slider_t::invalidate() {
  laid_out_ = false;
  for (bool& b : built_) b = false;
}

// Rounds to the nearest value, halves upwards, also below zero: a range of 0 to 10 at position
// 0.25 gives floor(2.5 + 0.5) = 3, and -10 to 0 gives floor(-7.5 + 0.5) = -7.
int ui_slider_t::get_value() const {
  const int span = max - min;
  return static_cast<int>(std::floor(static_cast<double>(span) * position_ + min + 0.5));
}

// The action's word is unsigned, so a listener has to cast it back to int to see a negative value.
int ui_slider_t::set_value(int value, bool notify_) {
  const int old = get_value();
  // An empty range has one place: its start.
  position_ = max == min ? 0.0f : static_cast<float>(static_cast<double>(value - min) / (max - min));
  changed(UI_CHANGED_CONTENT);
  if (notify_) {
    ui_act_param_t p;
    p.word = static_cast<uint32_t>(get_value());
    action(this, SLIDER_ACT_VALUE, &p);
  }
  return old;
}

// With a range of 0 to 100, value 98 and delta 5 give 103, clamped to 100. With min 100 and max 0
// the sign turns, and the same delta leads from 98 to 93, nearer to max. The sum is made in long
// long so that it cannot overflow before the clamp.
int ui_slider_t::stepped(int value, int delta) const {
  // Towards an end by the step's size, never past it; a backwards range
  // (min above max) runs its values the other way.
  const long long lo = std::min(min, max), hi = std::max(min, max);
  const long long sign = (delta > 0) == (max >= min) ? 1 : -1;
  const long long v = static_cast<long long>(value) + sign * std::llabs(static_cast<long long>(delta));
  return static_cast<int>(std::clamp(v, lo, hi));
}

ui_rect_t ui_slider_t::track_rect() const { return n_background.empty() ? rect : background_; }

// The offsets are relative to the view's corner, as the buffers are drawn from there; `knob_at()`
// gives the same place in absolute coordinates.
float ui_slider_t::knob_dx() const {
  return vertical_ ? 0.0f : static_cast<float>(track_) * position_ + static_cast<float>(margin) + track_rect().x0 - rect.x0;
}

float ui_slider_t::knob_dy() const {
  return vertical_ ? -static_cast<float>(track_) * position_ - static_cast<float>(margin) + track_rect().y0 - rect.y0
                   : 0.0f;
}

// A vertical knob starts at the top and moves down as the position grows. With a track length of
// 80, a margin of 4 and position 0.5 it lies 44 from the start.
ui_rect_t ui_slider_t::knob_at(float pos) const {
  const ui_rect_t t = track_rect();
  const float along = static_cast<float>(track_) * pos + static_cast<float>(margin);
  ui_rect_t k;
  k.x0 = vertical_ ? t.x0 : t.x0 + along;
  k.y0 = vertical_ ? t.y0 - along : t.y0;
  k.x1 = k.x0 + width_of(knob_);
  k.y1 = k.y0 - height_of(knob_);
  return k;
}

// Needs all buffers built, since their bounds give the sizes. The knob's size is the union of its
// normal, focused and pressed looks, so it does not change between them; the disabled look is not
// counted.
void ui_slider_t::lay_out() {
  for (int i = 0; i < BUFFERS; ++i) buffers_[i].set_position(0);
  ui_rect_t b[BUFFERS];
  for (int i = 0; i < BUFFERS; ++i) buffers_[i].get_bounds(&b[i]);
  knob_ = ui_rect_t{};
  merge(knob_, b[KNOB_NORMAL], true);
  // While the union is still empty, the next look replaces it instead of being merged with a zero
  // rectangle.
  merge(knob_, b[KNOB_FOCUSED], width_of(knob_) < 0.1f);
  merge(knob_, b[KNOB_PRESSED], width_of(knob_) < 0.1f);
  background_ = ui_rect_t{};
  merge(background_, b[BACK_ACTIVE], true);
  merge(background_, b[BACK_INACTIVE], width_of(background_) < 0.1f);
  // This and the background bounds must be set before the track is measured. A square view counts
  // as horizontal.
  vertical_ = height_of(rect) > width_of(rect);
  const ui_rect_t t = track_rect();
  const float extent = vertical_ ? std::fabs(height_of(t)) - std::fabs(height_of(knob_))
                                 : std::fabs(width_of(t)) - std::fabs(width_of(knob_));
  // The length is the way the knob can travel, not the track's size: a track 200 wide with a knob
  // of 20 and a margin of 5 leaves 170.
  track_ = static_cast<int>(std::fabs(extent)) - 2 * margin;
  laid_out_ = true;
}

void ui_slider_t::handler() {
  ui_view_t::handler();
  // Runs before the rebuild below, so that a step taken here is rendered in the same pass. The
  // first step comes at once, as a press sets `repeat_` to 0, and the next ones follow at
  // intervals of 0.15.
  if (track_press_) {
    repeat_ -= vxapi::sys_get_lastdelta();
    if (repeat_ <= 0) {
      repeat_ = 0.15f;
      track_step();
    }
  }
  bool edited = (background_change_ & EV_CHANGED) != 0;
  // Goes through all four bytes even after a hit, since a flag left set would cause another
  // rebuild in the next pass.
  for (uint8_t& c : zml_change_) {
    edited = edited || (c & EV_CHANGED);
    c &= static_cast<uint8_t>(~EV_CHANGED);
  }
  background_change_ &= static_cast<uint8_t>(~EV_CHANGED);
  if (edited) changed(UI_CHANGED_CONTENT);
  if (margin_change_ & EV_CHANGED) {
    margin_change_ &= static_cast<uint8_t>(~EV_CHANGED);
    laid_out_ = false;
  }
  // A hidden slider marks its layer dirty once, to take its picture away, and leaves stale buffers
  // unbuilt until it is shown again.
  if (!is_visible()) {
    if (drawn_ != DRAWN_NONE) {
      mark_view_dirty(this);
      drawn_ = DRAWN_NONE;
    }
    return;
  }
  const int now = state();
  static const int order[BUFFERS] = {BACK_ACTIVE, BACK_INACTIVE, KNOB_NORMAL, KNOB_FOCUSED, KNOB_PRESSED, KNOB_DISABLED};
  for (int i : order) {
    if (built_[i]) continue;
    laid_out_ = false;
    set_markup_bounds(ui_context(), this);
    zml_render(markup(i).c_str());
    zml_buffer_get(&buffers_[i], false);
    built_[i] = true;
    // Only a background or the knob now on show forces a redraw. `DRAWN_REBUILT` equals no state,
    // so the comparison below is sure to see a difference.
    if (i == BACK_ACTIVE || i == BACK_INACTIVE || i == now) drawn_ = DRAWN_REBUILT;
  }
  if (!laid_out_) lay_out();
  if (now != drawn_) {
    // A dragged knob is not in the cache, so a change of its look needs no new cache.
    if (!dragging_) mark_view_dirty(this);
    drawn_ = now;
  }
}

void ui_slider_t::zml_precache() {
  if (drawn_ == DRAWN_NONE) return;
  citem_lock_t lock;
  citem_lock(lock, find_action_target(this));
  ui_window_t* window = ui_window_of(lock.data ? lock.item : nullptr);
  if (window) {
    select_layer_cache(window, this);
    if (ui_layer_cache_t* cache = window->current_cache) {
      cache->buffer.precache(&buffers_[is_active() ? BACK_ACTIVE : BACK_INACTIVE], 0, 0);
      // `drawn_` can still be `DRAWN_REBUILT` here, which is no buffer index.
      if (!dragging_ && drawn_ >= 0) cache->buffer.precache(&buffers_[drawn_], knob_dx(), knob_dy());
    }
    select_layer_cache(window, nullptr);
  }
  citem_unlock(lock);
}

void ui_slider_t::draw(r_queue_t* queue) {
  if (drawn_ >= 0) zml_buffer_flush(&buffers_[drawn_], queue, knob_dx(), knob_dy());
}

// Keys count only with the focus. Up leads towards min because a vertical track starts at its top;
// left and right work in both directions of layout. A used event is cleared and does not reach the
// base view.
void ui_slider_t::handle_event(ui_event_t* ev) {
  if (focused && ev && ev->type != UI_EV_NONE) {
    const uint32_t ctrl = ui_get_ctrlcallback(ev);
    int delta = 0;
    if ((ctrl & UI_CTRL_LEFT) || (vertical_ && (ctrl & UI_CTRL_UP)))
      delta = -static_cast<int>(tick);
    else if ((ctrl & UI_CTRL_RIGHT) || (vertical_ && (ctrl & UI_CTRL_DOWN)))
      delta = static_cast<int>(tick);
    if (delta != 0) {
      // At the end the value stays, and the window still hears it.
      set_value(stepped(get_value(), delta), true);
      ev->clear();
      return;
    }
  }
  ui_view_t::handle_event(ev);
}

// Takes the wanted top left corner of the knob, not the pointer. With a track length of 170, 85
// along it is a share of 0.5, so a range of 0 to 100 gives 50. The position is then derived from
// the rounded value, so the knob snaps to whole values even while dragged.
void ui_slider_t::drag_to(float x, float y) {
  float along = vertical_ ? rect.y0 - static_cast<float>(margin) - y : x - rect.x0 - static_cast<float>(margin);
  along = std::trunc(along);
  along = std::clamp(along, 0.0f, static_cast<float>(std::max(track_, 0)));
  // A track without length holds the knob at the start.
  const double share = track_ > 0 ? along / track_ : 0.0;
  set_value(static_cast<int>(std::nearbyint(share * (max - min) + min)), false);
  if (action_on_drag) {
    ui_act_param_t p;
    p.word = static_cast<uint32_t>(get_value());
    action(this, SLIDER_ACT_VALUE, &p);
  }
}

// Tries steps from tick downwards. A step that leaves the knob short of the pointer is taken at
// once; one that passes it is shortened until the knob covers the pointer, which also ends the
// press. With one unit per value, a knob 10 wide at 20 and tick 20, a pointer at 37.5 rejects 20,
// 19 and 18 and takes 17.
void ui_slider_t::track_step() {
  const ui_rect_t t = track_rect();
  const float mx = mouse_x, my = mouse_y;
  const int value = get_value();
  const int dir = towards_min_ ? -1 : 1;
  int step = static_cast<int>(tick);
  int found = 0;
  while (step > 0) {
    // An unchanged value means the end of the range is reached, so smaller steps cannot help
    // either.
    const int c = stepped(value, dir * step);
    if (c == value) {
      step = 0;
      break;
    }
    const float pos = max == min ? 0.0f : static_cast<float>(static_cast<double>(c - min) / (max - min));
    const ui_rect_t k = knob_at(pos);
    bool short_of_mouse, inside;
    if (!vertical_) {
      short_of_mouse = towards_min_ ? k.x0 >= mx : k.x1 <= mx;
      inside = towards_min_ ? k.x0 >= t.x0 : k.x1 <= t.x1;
    } else {
      // Moving down, the knob is short of the pointer while its bottom is
      // above it; its top alone would let it pass the pointer.
      short_of_mouse = towards_min_ ? k.y0 <= my : k.y1 >= my;
      inside = towards_min_ ? k.y0 <= t.y0 : k.y1 >= t.y1;
    }
    if (short_of_mouse) break;
    if (inside) {
      found = step;
      if (point_in_rect(k, mx, my)) {
        track_press_ = false;
        break;
      }
    }
    --step;
  }
  if (found == 0 && step == 0) {
    track_press_ = false;
    return;
  }
  // A step that passes the pointer but stays on the track is preferred to the shorter one that
  // ended the search.
  const int by = found ? found : step;
  set_value(stepped(value, dir * by), true);
}

bool ui_slider_t::action(ui_view_t* sender, int type, ui_act_param_t* param) {
  if (sender == this && param) {
    if (type == UI_ACT_POINTER_DOWN && (param->word & UI_BUTTON_1)) {
      const ui_rect_t k = knob_at(position_);
      if (point_in_rect(k, mouse_x, mouse_y)) {
        dragging_ = true;
        // Half the knob's size is taken off so that its middle jumps to the pointer. Y grows
        // upwards, hence the plus for the top edge.
        drag_to(mouse_x - width_of(knob_) / 2, mouse_y + height_of(knob_) / 2);
        if (ui_window_t* w = get_window()) w->capture_events(this, true, true);
        ui_act_param_t p;
        p.word = param->word;
        p.modifiers = param->modifiers;
        p.x = param->x;
        p.y = param->y;
        ui_view_t::action(this, UI_ACT_DRAG_START, &p);
        mark_view_dirty(this);
        drawing |= UI_DRAW_LIVE;
      } else {
        track_press_ = true;
        repeat_ = 0;
        // The pointer is known to be off the knob, so comparing with one edge is enough to tell
        // the side.
        const bool beyond = vertical_ ? mouse_y < k.y0 : mouse_x > k.x0;
        towards_min_ = !beyond;
      }
    } else if (type == UI_ACT_POINTER_UP && (param->word & UI_BUTTON_1)) {
      // Letting go of the button only gives up the capture; the drag itself ends in `notify()` on
      // `UI_NOTIFY_RELEASED`.
      if (dragging_) {
        if (ui_window_t* w = get_window()) w->capture_events(this, false, true);
      } else {
        track_press_ = false;
      }
    } else if (type == UI_ACT_POINTER_MOVE && dragging_) {
      drag_to(mouse_x - width_of(knob_) / 2, mouse_y + height_of(knob_) / 2);
    }
  }
  return ui_view_t::action(sender, type, param);
}

// The final value is sent even without `action_on_drag`, and before the end of the drag.
// `dragging_` is cleared after both actions, so their listeners still see a drag in progress; the
// layer is then marked dirty to take the knob back into the cache.
void ui_slider_t::notify(uint32_t what) {
  ui_view_t::notify(what);
  if ((what & UI_NOTIFY_RELEASED) && dragging_) {
    ui_act_param_t p;
    p.word = static_cast<uint32_t>(get_value());
    ui_view_t::action(this, SLIDER_ACT_VALUE, &p);
    ui_act_param_t none;
    ui_view_t::action(this, UI_ACT_DRAG_END, &none);
    dragging_ = false;
    mark_view_dirty(this);
    drawing = static_cast<uint8_t>(drawing & ~UI_DRAW_LIVE);
  }
  if (what & UI_NOTIFY_TRACK_END) track_press_ = false;
  if (what & UI_NOTIFY_REBUILD) invalidate();
}

void ui_slider_t::changed(uint32_t what) {
  if (what & (UI_CHANGED_RECT | UI_CHANGED_CONTENT)) invalidate();
  ui_view_t::changed(what);
}
