// The init and destroy codes of views and handlers, and the end of views,
// windows and handlers.
#include <algorithm>
#include <set>

#include "ui/ui_private.h"
#include "vx/api.h"

namespace vx::ui {
namespace {

// Chains are short; a longer one is a loop in a class's lists.
constexpr int max_chain = 64;

// Merges a class's list with those of its bases into ascending codes without repeats: {5, 2} over
// a base {2, 1} gives {1, 2, 5}. A null list gives none. The sorting is also what lets has() use a
// binary search.
std::vector<int> codes_of(const level_list_t* l) {
  std::vector<int> c;
  for (int n = 0; l && n < max_chain; l = l->base, ++n)
    for (int i = 0; i < l->count; ++i) c.push_back(l->codes[i]);
  std::sort(c.begin(), c.end());
  c.erase(std::unique(c.begin(), c.end()), c.end());
  return c;
}

bool has(const std::vector<int>& v, int code) { return std::binary_search(v.begin(), v.end(), code); }

}  // namespace

// Goes code by code over all the views, not view by view: with A {1, 3} and B {2, 3} the calls are
// A1, B2, A3, B3. A view can thus rely on lower codes having run across the whole set, except in
// failed subtrees.
void init_views(std::vector<ui_view_t*> views, const char* script) {
  std::vector<std::vector<int>> codes;
  std::set<int> all;
  for (ui_view_t* v : views) {
    codes.push_back(codes_of(v->get_init_list()));
    all.insert(codes.back().begin(), codes.back().end());
  }
  std::set<ui_view_t*> failed;
  // Starts at the view itself, so a failed view gets no further codes and its descendants get none
  // either.
  auto under_failed = [&](ui_view_t* v) {
    for (; v; v = v->parent_view())
      if (failed.count(v)) return true;
    return false;
  };
  for (int code : all)
    for (size_t i = 0; i < views.size(); ++i) {
      ui_view_t* v = views[i];
      if (!has(codes[i], code) || under_failed(v)) continue;
      // Set before the call, so a view whose very first code fails still gets its destroy codes.
      ui_access::inited(v) = true;
      const int r = v->init(code);
      if (r != 0) {
        ::error("[ui] %s: view %d '%s' (%s) cannot start and is left out: init code %d gives %d", script ? script : "",
                v->get_rid(), v->get_name(), v->get_type(), code, r);
        failed.insert(v);
      }
    }
  // The window goes on without them.
  for (ui_view_t* v : views)
    if (failed.count(v) && !under_failed(v->parent_view())) end_view_tree(v);
}

// Stops at the first failing code and ends nothing itself; the caller still has the handler to
// dispose of.
bool init_entity(ui_handler_t* e, const char* script) {
  ui_access::inited(e) = true;
  for (int code : codes_of(e->get_init_list())) {
    const int r = e->init(code);
    if (r != 0) {
      ::error("[ui] %s: '%s' (%s) cannot start: init code %d gives %d", script ? script : "", e->get_name(),
              e->get_type(), code, r);
      return false;
    }
  }
  return true;
}

void end_view_tree(ui_view_t* root) {
  if (!root) return;
  if (ui_window_t* w = root->get_window(); w && w != root) ui_access::forget(w, root);
  std::vector<ui_view_t*> views;
  // Collected up front, since the deletions below would pull the tree from under a walk.
  walk(root, [&](ui_view_t* v) { views.push_back(v); });
  std::set<int> all;
  for (ui_view_t* v : views)
    if (ui_access::inited(v)) {
      std::vector<int> c = codes_of(v->get_destroy_list());
      all.insert(c.begin(), c.end());
    }
  // Within a code, children before their parents.
  for (int code : all)
    for (size_t i = views.size(); i-- > 0;)
      if (ui_access::inited(views[i]) && has(codes_of(views[i]->get_destroy_list()), code)) views[i]->destroy(code);
  // A separate pass, so every destroy code runs while all views of the tree still exist.
  for (size_t i = views.size(); i-- > 0;) {
    st().orphans.erase(views[i]);
    entity_delete(views[i]);
  }
}

void end_handler(ui_handler_t* h) {
  if (!h) return;
  // The whole destroy list runs even if init stopped partway, so destroy must cope with steps that
  // never happened.
  if (ui_access::inited(h))
    for (int code : codes_of(h->get_destroy_list())) h->destroy(code);
  entity_delete(h);
}

void end_window(ui_window_t* w) {
  if (!w) return;
  ui_handler_t* h = w->get_handler();
  // Detached first, so the window no longer points at the handler while it is ended. The views are
  // still there for the handler's destroy codes.
  ui_access::set_handler(w, nullptr);
  end_handler(h);
  st().id_indexes.erase(w);
  end_view_tree(w);
}

}  // namespace vx::ui
