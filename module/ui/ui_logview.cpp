/*
 * Lays out two text views in reference units, rounding their moves to whole window pixels. The log
 * view rebuilds its page of history lines from the per-frame handler, held back by a timer, and
 * the precache step hands over the finished page. The shown flag ties the two together, so a
 * hidden log gives out nothing. The tooltip leaves building to its base class and corrects its
 * place just before the base precaches, remembering the shift already applied so that repeated
 * calls do not add up.
 */
#include "ui/ui_logview.h"

#include <algorithm>
#include <cmath>

#include "base/engine_api.h"
#include "ui/ui_inputline.h"
#include "ui/view_ops.h"

namespace {

const int32_t no_tab = -1;
const ui_rect_t unset_area = {ui_view_t::unset, ui_view_t::unset, ui_view_t::unset, ui_view_t::unset};

// Window pixels per reference unit on each axis, for whole-pixel moves.
void pixel_units(float* ux, float* uy) {
  // Without a context the window size stays 0 and both units fall back to 1, so whole() has no
  // zero to divide by. A reference width of 1024 in a window 2048 pixels wide gives 0.5 units per
  // pixel.
  int rw = 0, rh = 0, w = 0, h = 0;
  ui_get_reference_mode(&rw, &rh);
  if (r_context_t* c = ui_context()) vxapi::gfx_get_window_size(c, &w, &h);
  *ux = w > 0 && rw > 0 ? static_cast<float>(rw) / static_cast<float>(w) : 1.0f;
  *uy = h > 0 && rh > 0 ? static_cast<float>(rh) / static_cast<float>(h) : 1.0f;
}

// Rounds to the nearest multiple of the unit: with a unit of 0.5, 1.3 becomes floor(3.1) * 0.5 =
// 1.5.
float whole(float s, float unit) { return std::floor(s / unit + 0.5f) * unit; }

}  // namespace

const char ui_logview_t::marker_text[] = "\\r**** more ****";
const float ui_logview_t::refresh_period = 0.05f;

// Points at the base view's own tab member again, to give it another default; the area entry below
// does the same. The chain runs offset, area, tab, then the base list, so its root is evd_offset.
const evalue_def_t ui_logview_t::evd_tab_again = {.prev = &ui_view_t::evd_scaled,
                                                  .name = "tab",
                                                  .def = &no_tab,
                                                  .type = EV_INT,
                                                  .flags = EVF_REDECLARE,
                                                  .size = 4,
                                                  .offset = VX_OFFSETOF(ui_view_t, tab),
                                                  .me = &me_int};
const evalue_def_t ui_logview_t::evd_area_again = {.prev = &evd_tab_again,
                                                   .name = "area",
                                                   .def = &unset_area,
                                                   .type = EV_RECT,
                                                   .flags = EVF_REDECLARE,
                                                   .size = sizeof(ui_rect_t),
                                                   .offset = VX_OFFSETOF(ui_view_t, area),
                                                   .me = &me_rect};
const evalue_def_t ui_logview_t::evd_offset = {.prev = &evd_area_again,
                                               .name = "offset",
                                               .type = EV_INT,
                                               .size = 4,
                                               .offset = VX_OFFSETOF(ui_logview_t, offset),
                                               .me = &me_int};

ui_logview_t::ui_logview_t() {
  view_flags |= UI_VF_LOGVIEW;
  input = 0;
  drawing = static_cast<uint8_t>((drawing | UI_DRAW_CACHED) & ~UI_DRAW_LIVE);
  tab = no_tab;
}

ui_logview_t::~ui_logview_t() = default;

const evalue_def_t* ui_logview_t::get_evalue_root() const { return &evd_offset; }

void ui_logview_t::refresh(r_context_t* context) {
  const zml_font_t* font = zml_find_font(nullptr);
  const float line_height = font ? static_cast<float>(font->height + font->leading) : 0.0f;
  const float extra = font ? static_cast<float>(font->leading) : 0.0f;
  const int n = vxapi::message_history_count();
  // The offset may be stale or set from outside. With 10 lines held, 12 becomes 9 and the oldest
  // line is still shown.
  if (n == 0 || offset < 0) offset = 0;
  else if (offset >= n) offset = n - 1;
  set_markup_bounds(context, this);
  page_.reset();
  float ux = 1, uy = 1;
  pixel_units(&ux, &uy);
  if (!scaled) ux = uy = 1;
  float y = rect.y1;
  int i = offset;
  // The marker takes one pass of the loop without advancing i. With 100 lines and an offset of 3
  // the page is the marker, then history entries 96, 95 and so on upwards.
  bool marker = offset != 0;
  while (i < n) {
    // History lines are shown as text: their colour markers work, tags do not.
    if (marker) {
      zml_render(marker_text);
    } else {
      // Index 0 is the newest line; the engine keeps the oldest first.
      const char* line = vxapi::message_history(n - 1 - i);
      zml_render(verbatim_markup(line ? line : "", true).c_str());
    }
    zml_buffer_get(&line_, false);
    zml_reset();
    ui_rect_t b;
    float height = 0;
    if (line_.get_bounds(&b)) {
      height = b.y0 - b.y1;
      line_.set_position(0);
      // y is the bottom edge this line must stand on, so it moves by the distance from its own
      // bottom, b.y1.
      line_.offset(0, whole(y - b.y1, uy));
    }
    // A line that sticks out above the rectangle keeps its items, but those crossing the top edge
    // are hidden.
    for (int k = 0; k < line_.count(); ++k)
      if (line_.item(k)->rect.y0 > rect.y0) line_.item(k)->flags |= ZML_ITEM_HIDDEN;
    page_.append(line_);
    // An empty line has no bounds and a height of 0; the font's line height still leaves a gap for
    // it.
    y += std::max(height + extra, line_height);
    if (y >= rect.y0) break;
    if (marker)
      marker = false;
    else
      ++i;
  }
  if (ui_window_t* w = get_window()) mark_layer_dirty(w, this);
  shown_ = true;
}

void ui_logview_t::handler() {
  ui_view_t::handler();
  if (!is_visible()) {
    if (shown_) {
      // Marked only on the change from shown to hidden, so that the layer loses the old page once
      // and is then left alone.
      if (ui_window_t* w = get_window()) mark_layer_dirty(w, this);
      shown_ = false;
    }
    return;
  }
  refresh_timer_ -= vxapi::sys_get_lastdelta();
  // A log that has just become visible is built at once, whatever the timer says. At 0.016 s a
  // frame, a shown one is rebuilt on every fourth frame.
  if (shown_ && refresh_timer_ > 0) return;
  refresh_timer_ = refresh_period;
  refresh(ui_context());
}

void ui_logview_t::zml_precache() {
  if (shown_) precache_view(this, &page_);
}

ui_tooltip_t::~ui_tooltip_t() = default;

void ui_tooltip_t::handler() {
  const bool was_built = built_;
  ui_text_t::handler();
  // A fresh render stands where the markup puts it: no shift applied yet.
  if (!was_built && built_) shift_x_ = shift_y_ = 0;
}

void ui_tooltip_t::zml_precache() {
  if (!shown_) return;
  int w = 0, h = 0;
  ui_get_reference_mode(&w, &h);
  ui_rect_t b;
  if (buffer_.get_bounds(&b)) {
    // The bounds include the shift from the last call, so it is taken off to measure the text
    // where the markup put it.
    b.x0 -= shift_x_, b.x1 -= shift_x_, b.y0 -= shift_y_, b.y1 -= shift_y_;
    float sx = 0, sy = 0;
    // The left edge is tested first: a text wider than the area starts at 0 and runs out on the
    // right.
    if (b.x0 < 0)
      sx = -b.x0;
    else if (b.x1 > static_cast<float>(w))
      sx = static_cast<float>(w) - b.x1;
    if (b.y1 < 0)
      sy = -b.y1;
    else if (b.y0 > static_cast<float>(h))
      sy = static_cast<float>(h) - b.y0;
    float ux = 1, uy = 1;
    pixel_units(&ux, &uy);
    sx = whole(sx, ux);
    sy = whole(sy, uy);
    buffer_.set_position(0);
    // Moves by the difference only. A right edge at 1040 in an area 1024 wide gives a shift of
    // -16; the next call finds the same -16 and moves nothing.
    buffer_.offset(sx - shift_x_, sy - shift_y_);
    shift_x_ = sx, shift_y_ = sy;
  }
  ui_text_t::zml_precache();
}
