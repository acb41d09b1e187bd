// Windows: inserting views, the focus, event capture and the layer caches.
#include <algorithm>

#include "ent/entity_private.h"
#include "ui/ui_private.h"
#include "vx/api.h"

// Keeps what belongs to a window as a whole: which view has the focus, which one captures events,
// the caches of its layers and the index for searches by id. Views point nowhere into this state;
// they reach it through get_window(), and the window checks that a view is its own before giving
// it focus or capture. Actions that climb the tree end here and go to the window's handler.
// Changes to the tree raise tree_generation, on which find_view's kept answers depend.
const evalue_def_t ui_window_t::evd_handler = {.prev = &ui_view_t::evd_scaled,
                                               .name = "handler",
                                               .type = EV_STRING,
                                               .size = sizeof(ui_window_t::handler_type_),
                                               .offset = VX_OFFSETOF(ui_window_t, handler_type_),
                                               .me = &me_string};

namespace {

// A view counts as below itself; a null v gives false.
bool is_below(const ui_view_t* v, const ui_view_t* top) {
  for (; v; v = v->parent_view())
    if (v == top) return true;
  return false;
}

}  // namespace

// Covers the whole subtree of v: hiding a group takes the focus from a field inside it. The focus
// goes through focus() so that the unfocus action is sent, while a capture is dropped without
// UI_NOTIFY_RELEASED.
void ui_access::forget(ui_window_t* w, ui_view_t* v) {
  if (w->focus_ && is_below(w->focus_, v)) w->focus(nullptr);
  if (w->captured_ && is_below(w->captured_, v)) {
    w->captured_ = nullptr;
    w->capture_global_ = false;
  }
}

ui_window_t::ui_window_t() {
  view_flags |= UI_VF_WINDOW;
  // Inserted windows wait for ui_wshow.
  visible = false;
}

ui_window_t::~ui_window_t() = default;

const evalue_def_t* ui_window_t::get_evalue_root() const { return &evd_handler; }

const char* ui_window_t::get_default_name() const { return "window"; }

// Takes a view with no parent, along with anything already built below it. All the refusals come
// before the first change, so after false the view and the tree are as they were.
bool ui_window_t::insert_view(ui_view_t* view, ui_view_t* parent) {
  if (!view || view == this || ui_access::in_window(view) || view->get_parent()) return false;
  if (!parent) parent = this;
  if (parent->get_window() != this) return false;
  entity_access::link(parent, view);
  ++vx::ui::tree_generation;
  // The whole inserted subtree is marked, not just its top: each view leaves the orphans, and the
  // cached ones get a cache for their layer.
  vx::ui::walk(view, [&](ui_view_t* v) {
    ui_access::in_window(v) = true;
    vx::ui::st().orphans.erase(v);
    if (v->drawing & UI_DRAW_CACHED) find_layer_cache(v->layer, true);
  });
  if (auto* g = dynamic_cast<ui_group_t*>(parent)) g->group_changed();
  return true;
}

// flag has two meanings: when capturing it sets capture_global_, when releasing it asks for a
// notice to the former holder. A release naming a view works only if that view holds the capture;
// a null view releases any holder.
void ui_window_t::capture_events(ui_view_t* view, bool on, bool flag) {
  if (on) {
    if (!view || view->get_window() != this) return;
    captured_ = view;
    capture_global_ = flag;
    return;
  }
  if (view && captured_ != view) return;
  // The capture is cleared before the notice, so a capture taken while it is handled is not wiped
  // out.
  ui_view_t* was = captured_;
  captured_ = nullptr;
  capture_global_ = false;
  if (flag && was) was->notify(UI_NOTIFY_RELEASED);
}

void ui_window_t::layer_change(ui_view_t* view, int new_layer) {
  if (!view || view->get_window() != this || view->layer == new_layer) return;
  // Must come before the layer is assigned, as it finds the cache by view->layer. Moving a cached
  // view from 2 to 5 marks 2 here and then marks 5, creating it if needed.
  mark_layer_dirty(view);
  view->layer = new_layer;
  if (view->drawing & UI_DRAW_CACHED) find_layer_cache(new_layer, true)->dirty = true;
}

void ui_window_t::focus(ui_view_t* view) {
  if (view && view->get_window() != this) return;
  // Reset even when the focus stays where it is, so a caller that wants the flag set has to do it
  // after this call.
  focus_by_pointer_ = false;
  if (view == focus_) return;
  ui_view_t* old = focus_;
  // Stored before the old view is told, so its hook finds the new focus and may move it again.
  focus_ = view;
  ui_act_param_t p;
  if (old) {
    old->focused = false;
    old->action(old, UI_ACT_UNFOCUS, &p);
  }
  // The focus may have moved again inside the hook.
  if (view && focus_ == view) {
    view->focused = true;
    // A fresh parameter, since the unfocus hook had a pointer to this one and may have written to
    // it.
    p = ui_act_param_t{};
    view->action(view, UI_ACT_FOCUS, &p);
  }
}

// The list is kept in rising layer order, so the scan stops at the first higher layer, which is
// also the place to insert. With 1, 4 and 7, a request for 5 stops at 7 and gives 1, 4, 5, 7.
// Without create, the answer may be null.
ui_layer_cache_t* ui_window_t::find_layer_cache(int layer_key, bool create) {
  auto it = layer_caches.begin();
  for (; it != layer_caches.end(); ++it) {
    if ((*it)->layer == layer_key) return it->get();
    if ((*it)->layer > layer_key) break;
  }
  if (!create) return nullptr;
  auto entry = std::make_unique<ui_layer_cache_t>();
  entry->layer = layer_key;
  return layer_caches.insert(it, std::move(entry))->get();
}

// Null marks every layer. A view that is not drawn from a cache marks nothing, and no cache is
// created just to be marked.
void ui_window_t::mark_layer_dirty(ui_view_t* view) {
  if (!view) {
    for (auto& e : layer_caches) e->dirty = true;
    return;
  }
  if (!(view->drawing & UI_DRAW_CACHED)) return;
  if (ui_layer_cache_t* e = find_layer_cache(view->layer, false)) e->dirty = true;
}

void ui_window_t::select_layer_cache(ui_view_t* view) {
  current_cache = view ? find_layer_cache(view->layer, false) : nullptr;
}

namespace {

// The first view below root, in walk order, with that id; the walk ends there.
ui_view_t* first_with_id(const ui_view_t* root, int id) {
  // Read once, unlike in walk(), because no handlers run during this search.
  const int n = root->child_count();
  for (int i = 0; i < n; ++i) {
    entity_t* c = root->child_at(i);
    ui_view_t* v = c ? c->as_view() : nullptr;
    if (!v) continue;
    if (v->get_rid() == id) return v;
    if (ui_view_t* below = first_with_id(v, id)) return below;
  }
  return nullptr;
}

}  // namespace

// The HUD's owners look their elements up by id every frame: the answer comes
// from the window's kept index while no tree changed. An id edited since is
// caught by the check of the view found; an id not in the index is searched
// for, as a view may have been given it since.
ui_view_t* ui_window_t::find_view(int id) const {
  // The index leaves out views with id 0, so that id is searched for directly.
  if (id == 0) return first_with_id(this, id);
  vx::ui::id_index_t& index = vx::ui::st().id_indexes[this];
  // Entries are numbered as the walk meets them. Ids 7, 3, 7 get orders 0, 1, 2 and sort to 3, 7
  // (order 0), 7 (order 2), so lower_bound for 7 lands on the first in the tree. The window itself
  // is not entered.
  if (index.generation != vx::ui::tree_generation) {
    index.ids.clear();
    for (int i = 0; i < child_count(); ++i)
      if (entity_t* c = child_at(i))
        vx::ui::walk(c->as_view(), [&](ui_view_t* v) {
          if (v->get_rid() != 0)
            index.ids.push_back({v->get_rid(), static_cast<int>(index.ids.size()), v});
        });
    // Walk order within an id: the first is the answer.
    std::sort(index.ids.begin(), index.ids.end(),
              [](const auto& a, const auto& b) { return a.id != b.id ? a.id < b.id : a.order < b.order; });
    index.generation = vx::ui::tree_generation;
  }
  auto it = std::lower_bound(index.ids.begin(), index.ids.end(), id,
                             [](const vx::ui::id_index_t::entry_t& e, int key) { return e.id < key; });
  // The stored pointer may be read because a view's destructor raises the generation, which would
  // have rebuilt the index above.
  if (it != index.ids.end() && it->id == id && it->view->get_rid() == id) return it->view;
  return first_with_id(this, id);
}

// The last stop of an action; without a handler it is refused, and an input event behind it stays
// uncleared.
bool ui_window_t::action(ui_view_t* sender, int type, ui_act_param_t* param) {
  return handler_ ? handler_->handle(sender, type, param) : false;
}

// ---- handlers ----

ui_handler_t::ui_handler_t() = default;

const char* ui_handler_t::get_default_name() const { return "handler"; }

// The base handler accepts nothing and its hooks are empty, so a derived class overrides just
// those it needs.
bool ui_handler_t::handle(ui_view_t*, int, ui_act_param_t*) { return false; }
void ui_handler_t::on_wcreate() {}
void ui_handler_t::on_wdestroy() {}
void ui_handler_t::on_wshow() {}
void ui_handler_t::on_whide() {}
void ui_handler_t::pre_wdraw(r_queue_t*) {}
void ui_handler_t::post_wdraw(r_queue_t*) {}
void ui_handler_t::on_wfocus() {}
void ui_handler_t::on_wunfocus() {}

// Null until set_handler has tied the handler to a window.
c_item_t* ui_handler_t::get_window_item() const { return window_ ? window_->get_item() : nullptr; }
