/*
 * Moves view rectangles, finds the window a view belongs to, and passes markup from views to that
 * window's layer caches. Functions that take just a view find its window through
 * find_action_target and pin it for the length of the call, while those that take a window leave
 * the pinning to their caller. Without a window the layer functions do nothing, so a component may
 * call them before it is attached.
 */
#include "ui/view_ops.h"

#include "base/item_lock.h"

bool point_in_rect(const ui_rect_t& rect, float x, float y) {
  return rect.x0 <= x && x <= rect.x1 && rect.y1 <= y && y <= rect.y0;
}

void rect_offset(ui_rect_t& rect, float dx, float dy) {
  rect.x0 += dx;
  rect.x1 += dx;
  rect.y0 += dy;
  rect.y1 += dy;
}

uint32_t offset_view_rects(ui_view_t* view, float dx, float dy, uint32_t mode) {
  rect_offset(view->rect, dx, dy);
  // An unset area is left as it is, and then the rectangle's bit alone is reported.
  if (!view->area_follows || !(mode & UI_OFFSET_AREA) || ui_view_t::is_unset(view->area)) return UI_CHANGED_RECT;
  rect_offset(view->area, dx, dy);
  return UI_CHANGED_RECT | UI_CHANGED_AREA;
}

c_item_t* find_action_target(ui_view_t* view) {
  if (!view) return nullptr;
  if (view->owner_window) return view->owner_window;
  // Up through the views only: the first parent that is no view ends it.
  for (entity_t* e = view; e; e = e->get_parent()) {
    auto* v = dynamic_cast<ui_view_t*>(e);
    if (!v) break;
    if (v->view_flags & UI_VF_WINDOW) {
      // The nearest window upwards wins. A failed search is not stored, so a view that is not yet
      // under a window is searched for again on the next call.
      view->owner_window = v->get_item();
      break;
    }
  }
  return view->owner_window;
}

ui_layer_cache_t* find_layer_cache(ui_window_t* window, int layer, bool create) {
  return window ? window->find_layer_cache(layer, create) : nullptr;
}

void mark_layer_dirty(ui_window_t* window, ui_view_t* view) {
  if (window) window->mark_layer_dirty(view);
}

void select_layer_cache(ui_window_t* window, ui_view_t* view) {
  if (window) window->select_layer_cache(view);
}

namespace {

// The view's window, pinned for one use.
class window_pin_t {
 public:
  explicit window_pin_t(ui_view_t* view) {
    citem_lock(lock_, find_action_target(view));
    window_ = ui_window_of(lock_.data ? lock_.item : nullptr);
  }
  ~window_pin_t() { citem_unlock(lock_); }
  window_pin_t(const window_pin_t&) = delete;
  window_pin_t& operator=(const window_pin_t&) = delete;
  ui_window_t* get() const { return window_; }

 private:
  citem_lock_t lock_;
  ui_window_t* window_ = nullptr;
};

}  // namespace

void mark_view_dirty(ui_view_t* view) {
  const window_pin_t w(view);
  mark_layer_dirty(w.get(), view);
}

void precache_view(ui_view_t* view, const zml_buffer_t* buffer) {
  const window_pin_t w(view);
  ui_window_t* window = w.get();
  if (!window || !buffer) return;
  select_layer_cache(window, view);
  // current_cache is tested after the selection because the window may have no entry for this
  // layer. The null selection afterwards keeps later markup from landing in this view's layer.
  if (window->current_cache) window->current_cache->buffer.precache(buffer, 0, 0);
  select_layer_cache(window, nullptr);
}

void move_built_markup(ui_view_t* view, zml_buffer_t* buffers, int count, float dx, float dy, uint32_t mode) {
  const uint32_t what = offset_view_rects(view, dx, dy, mode);
  for (int i = 0; i < count; ++i) {
    buffers[i].set_position(0);
    buffers[i].offset(dx, dy);
  }
  // The base's, so that the markup stays built.
  view->ui_view_t::changed(what);
  // The layer still shows the markup at its old place until it is rebuilt.
  mark_view_dirty(view);
}
