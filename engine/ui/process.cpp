// One frame of the user interface, the windows' per-frame steps and layer
// caches, their drawing, and windows drawn into the world.
#include <algorithm>
#include <cmath>
#include <set>

#include "ui/ui_private.h"
#include "vx/api.h"
#include "vx/gfx.h"
#include "vx/render.h"

namespace vx::ui {
namespace {

// Each group's update after those of the groups below it.
void update_groups(ui_view_t* root) {
  for (int i = 0; i < root->child_count(); ++i)
    if (entity_t* c = root->child_at(i))
      if (ui_view_t* v = c->as_view()) update_groups(v);
  // The cheap question first: most views are leaves.
  if (!root->is_group()) return;
  if (auto* g = dynamic_cast<ui_group_t*>(root)) g->group_update();
}

void bury() {
  state_t& s = st();
  if (s.busy > 0) return;
  std::vector<ui_window_t*> dead;
  dead.swap(s.graveyard);
  for (ui_window_t* w : dead) end_window(w);
}

// The pixel rectangle a window covers: its own, or the reference area.
void window_pixels(ui_window_t* w, float* x0, float* y0, float* x1, float* y1) {
  const float* px = ui_access::px_per_unit(w);
  ui_rect_t r = w->rect;
  if (ui_view_t::is_unset(r) || r.x0 == r.x1 || r.y0 == r.y1) {
    int rw = 0, rh = 0;
    zml_get_reference_mode(&rw, &rh);
    r = {0, static_cast<float>(rw), static_cast<float>(rh), 0};
  }
  const float sx = w->scaled ? px[0] : 1.0f, sy = w->scaled ? px[1] : 1.0f;
  *x0 = std::fmin(r.x0, r.x1) * sx, *x1 = std::fmax(r.x0, r.x1) * sx;
  *y0 = std::fmax(r.y0, r.y1) * sy, *y1 = std::fmin(r.y0, r.y1) * sy;
}

}  // namespace

void step_window(ui_window_t* w) {
  if (ui_handler_t* h = w->get_handler()) h->handler();
  walk(w, [](ui_view_t* v) { v->handler(); });
  update_groups(w);
}

namespace {

uint64_t layer_rebuilds = 0;

}  // namespace

uint64_t layer_rebuild_count() { return layer_rebuilds; }

void rebuild_layers(ui_window_t* w) {
  float* px = ui_access::px_per_unit(w);
  pixel_scale(&px[0], &px[1]);
  walk(w, [&](ui_view_t* v) {
    if (v->drawing & UI_DRAW_CACHED) w->find_layer_cache(v->layer, true);
  });
  for (auto& e : w->layer_caches) {
    if (!e->dirty) continue;
    ++layer_rebuilds;
    e->buffer.reset();
    const int key = e->layer;
    walk(w, [&](ui_view_t* v) {
      if ((v->drawing & UI_DRAW_CACHED) && v->layer == key) v->zml_precache();
    });
    e->dirty = false;
    e->fresh = false;
  }
  w->current_cache = nullptr;
}

namespace {

// The live-drawn views below v that show, in tree order. A hidden view hides
// everything below it, so its subtree is not walked.
void collect_live(ui_view_t* v, std::vector<state_t::live_view_t>& out) {
  if (!v->visible) return;
  if (v->drawing & UI_DRAW_LIVE) out.push_back({v->layer, v});
  for (int i = 0; i < v->child_count(); ++i)
    if (entity_t* c = v->child_at(i))
      if (ui_view_t* cv = c->as_view()) collect_live(cv, out);
}

}  // namespace

void draw_window(ui_window_t* w, r_queue_t* queue, float dx, float dy) {
  ui_handler_t* h = w->get_handler();
  if (h) h->pre_wdraw(queue);
  // One walk for the whole window: the shown live views, then put in layer
  // order (ties in tree order), in a kept buffer: a view's draw never draws
  // another window, so nothing else uses it meanwhile.
  std::vector<state_t::live_view_t>& live = st().live_views;
  live.clear();
  bool shown = true;
  for (const ui_view_t* v = w->parent_view(); v && shown; v = v->parent_view()) shown = v->visible;
  if (shown) collect_live(w, live);
  // A stable insertion sort: a handful of views, mostly in order already,
  // and no scratch buffer (std::stable_sort takes one every call).
  for (size_t i = 1; i < live.size(); ++i) {
    const state_t::live_view_t x = live[i];
    size_t j = i;
    for (; j > 0 && x.layer < live[j - 1].layer; --j) live[j] = live[j - 1];
    live[j] = x;
  }
  // The layers ascending, each once: a layer's cache first, then its live
  // views. The caches are looked up by layer each time, as a view's draw may
  // add one.
  size_t next = 0;
  bool first = true;
  int last = 0;
  for (;;) {
    bool found = next < live.size();
    int key = found ? live[next].layer : 0;
    for (const auto& e : w->layer_caches)
      if ((first || e->layer > last) && (!found || e->layer < key)) key = e->layer, found = true;
    if (!found) break;
    if (ui_layer_cache_t* e = w->find_layer_cache(key, false)) e->buffer.draw(queue, dx, dy);
    for (; next < live.size() && live[next].layer == key; ++next) live[next].view->draw(queue);
    first = false;
    last = key;
  }
  if (h) h->post_wdraw(queue);
}

}  // namespace vx::ui

using namespace vx::ui;

void ui_process(r_context_t* context) {
  state_t& s = st();
  if (!s.up) return;
  ++s.busy;
  s.context = context;
  if (context) gfx_cache_push();
  // A frame drawn from inside an event's handling (a long operation showing
  // its progress) only draws: this frame's input belongs to the outer pass,
  // which would otherwise route the same click twice.
  std::vector<ui_event_t> local_events;
  std::vector<ui_window_t*> local_shown;
  const bool kept = s.busy <= static_cast<int>(std::size(s.pass));
  std::vector<ui_event_t>& events = kept ? s.pass[s.busy - 1].events : local_events;
  std::vector<ui_window_t*>& shown = kept ? s.pass[s.busy - 1].shown : local_shown;
  events.clear();
  if (s.busy == 1) {
    events.swap(s.posted);
    poll_input(&events);
    // A loading screen takes no input.
    if (!s.splash)
      for (const ui_event_t& e : events) route_event(e);
  }
  if (s.splash) {
    shown.clear();
    shown.push_back(s.splash);
  } else {
    stacked(&shown);
  }
  ui_window_t* pointer = nullptr;
  if (!s.splash) {
    auto it = s.pointers.find(s.shown_pointer);
    if (it != s.pointers.end() && it->second->visible) pointer = it->second;
  }
  for (ui_window_t* w : shown)
    if (is_live(w)) step_window(w);
  if (pointer) step_window(pointer);
  if (context && s.queue) {
    int ww = 0, wh = 0;
    gfx_get_window_size(context, &ww, &wh);
    gfx_view_t view{};
    view.z_near = -1.0f;
    view.z_far = 1.0f;
    view.flags[0] = GFX_VIEW_ORTHO;
    view.viewport[0] = 0, view.viewport[1] = static_cast<float>(ww);
    view.viewport[2] = static_cast<float>(wh), view.viewport[3] = 0;
    std::copy(view.viewport, view.viewport + 4, view.scissor);
    gfx_view_push(&view);
    gfx_viewport(context, &view);
    gfx_matrix_identity(context, GFX_MATRIX_CAMERA);
    gfx_matrix_identity(context, GFX_MATRIX_MODEL);
    auto paint = [&](ui_window_t* w, float dx, float dy) {
      if (!is_live(w) || !w->visible) return;
      rebuild_layers(w);
      draw_window(w, s.queue, dx, dy);
      gfx_queue_render(context, s.queue);
      gfx_queue_flush(s.queue);
    };
    for (ui_window_t* w : shown) paint(w, 0, 0);
    if (pointer) {
      // The pointer window's top-left corner is the hot spot.
      float sx = 1, sy = 1, x0 = 0, y0 = 0, x1 = 0, y1 = 0;
      pixel_scale(&sx, &sy);
      ui_access::px_per_unit(pointer)[0] = sx, ui_access::px_per_unit(pointer)[1] = sy;
      window_pixels(pointer, &x0, &y0, &x1, &y1);
      paint(pointer, s.pointer_x * sx - x0, s.pointer_y * sy - y0);
    }
    gfx_view_pop();
    if (const gfx_view_t* top = gfx_view_get()) gfx_viewport(context, top);
    gfx_cache_pop();
  }
  s.context = nullptr;
  --s.busy;
  bury();
}

uint64_t vx_ui_layer_rebuilds() { return vx::ui::layer_rebuild_count(); }

void ui_wadvance3d(r_context_t* context, c_item_t* window) {
  state_t& s = st();
  ui_window_t* w = ui_window_of(window);
  if (!w || !is_live(w) || !(w->get_insert_word() & UI_WIN_3D)) return;
  ++s.busy;
  r_context_t* before = s.context;
  s.context = context;
  step_window(w);
  rebuild_layers(w);
  s.context = before;
  --s.busy;
  bury();
}

void ui_wdraw3d(r_context_t*, r_queue_t* queue, c_item_t* window, const float position[3], const float x_axis[3],
                const float y_axis[3], bool centred, uint32_t color) {
  ui_window_t* w = ui_window_of(window);
  if (!w || !is_live(w) || !queue || !position || !x_axis || !y_axis) return;
  float x0, y0, x1, y1;
  window_pixels(w, &x0, &y0, &x1, &y1);
  const float width = x1 - x0, height = y0 - y1;
  if (!(width > 0) || !(height > 0)) return;
  // (x, y) in the window's pixels to position + x_axis * u + y_axis * v, with
  // u, v running 0 to 1 from the left-bottom corner (-0.5 to 0.5 centred).
  const float c = centred ? 0.5f : 0.0f;
  float m[12];
  for (int r = 0; r < 3; ++r) {
    m[r * 4 + 0] = x_axis[r] / width;
    m[r * 4 + 1] = y_axis[r] / height;
    m[r * 4 + 2] = 0.0f;
    m[r * 4 + 3] = position[r] - x_axis[r] * (x0 / width + c) - y_axis[r] * (y1 / height + c);
  }
  for (auto& e : w->layer_caches) e->buffer.draw3d(queue, m, color);
}
