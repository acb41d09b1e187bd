/*
 * Renders one string of markup into a buffer of its own and offers that buffer to the window's
 * layer until something makes it stale. The frame handler calls build while the view is visible,
 * and build returns early while built_ holds. A changed text or rectangle, or a rebuild notice,
 * clears built_, so the next visible frame or bounds query renders again. shown_ keeps the
 * visibility of the last frame, so a flip in either direction marks the layer dirty once.
 */
#include "ui/ui_text.h"

#include "ui/view_ops.h"
#include "base/engine_api.h"

namespace {

const int32_t no_tab = -1;

}  // namespace

const evalue_def_t ui_text_t::evd_tab = {.prev = &ui_view_t::evd_scaled,
                                         .name = "tab",
                                         .def = &no_tab,
                                         .type = EV_INT,
                                         .flags = EVF_REDECLARE,
                                         .size = 4,
                                         .offset = VX_OFFSETOF(ui_view_t, tab),
                                         .me = &me_int};
const evalue_def_t ui_text_t::evd_text = {.prev = &evd_tab,
                                          .name = "text",
                                          .type = EV_DSTRING,
                                          .size = sizeof(std::string),
                                          .offset = VX_OFFSETOF(ui_text_t, text),
                                          .change = VX_OFFSETOF(ui_text_t, text_change_),
                                          .me = &me_dstring};

void set_markup_bounds(r_context_t* context, const ui_view_t* view) {
  int w = 0, h = 0;
  if (context) vxapi::gfx_get_window_size(context, &w, &h);
  zml_set_bounds(w, h, &view->rect, view->scaled);
}

ui_text_t::ui_text_t() {
  view_flags |= UI_VF_TEXT;
  input = 0;
  drawing = static_cast<uint8_t>((drawing | UI_DRAW_CACHED) & ~UI_DRAW_LIVE);
  tab = no_tab;
}

ui_text_t::~ui_text_t() = default;

const evalue_def_t* ui_text_t::get_evalue_root() const { return &evd_text; }

void ui_text_t::build(r_context_t* context) {
  // The mark is cleared before changed runs, so one edit is reported once. changed then clears
  // built_, which is what lets the test below fall through to a render.
  if (text_change_ & EV_CHANGED) {
    text_change_ &= static_cast<uint8_t>(~EV_CHANGED);
    changed(UI_CHANGED_CONTENT);
  }
  if (built_) return;
  // These calls hand nothing to one another, so their order carries the state: the layout box, the
  // text laid out in it, then the result taken into buffer_.
  set_markup_bounds(context, this);
  zml_render(text.c_str());
  zml_buffer_get(&buffer_, false);
  built_ = true;
  mark_view_dirty(this);
}

void ui_text_t::handler() {
  ui_view_t::handler();
  if (is_visible()) {
    build(ui_context());
    if (!shown_) {
      mark_view_dirty(this);
      shown_ = true;
    }
  } else if (shown_) {
    // The layer still holds the text. Once it is dirty it is rebuilt, and with shown_ false
    // zml_precache adds nothing to it.
    mark_view_dirty(this);
    shown_ = false;
  }
}

void ui_text_t::zml_precache() {
  if (shown_) precache_view(this, &buffer_);
}

void ui_text_t::offset(float dx, float dy, uint32_t mode) {
  // A text not yet built has no markup to move, so the base handles the offset.
  if (!built_ || !(mode & UI_OFFSET_MARKUP)) {
    ui_view_t::offset(dx, dy, mode);
    return;
  }
  move_built_markup(this, &buffer_, 1, dx, dy, mode);
}

void ui_text_t::notify(uint32_t what) {
  if (what & UI_NOTIFY_REBUILD) built_ = false;
  ui_view_t::notify(what);
}

void ui_text_t::changed(uint32_t what) {
  if (what & (UI_CHANGED_RECT | UI_CHANGED_CONTENT)) built_ = false;
  ui_view_t::changed(what);
}

bool ui_text_t::get_bounds(r_context_t* context, ui_rect_t* out) {
  build(context);
  return buffer_.get_bounds(out);
}
