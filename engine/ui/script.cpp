// Window scripts (format.md): the window object, its views by type name with
// their fields, nested in the script's order, and the window's handler. A
// fault in one view leaves that view out, with a line naming the script;
// the rest of the window is built.
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "def/def_item.h"
#include "ent/entity_private.h"
#include "ui/ui_private.h"
#include "vx/api.h"
#include "vx/def.h"
#include "vx/esc.h"
#include "vx/item.h"

namespace vx::ui {
namespace {

// Turns a window script into a tree of entities. load_window fetches the script item and pins it,
// build makes the window from the one root object, and spawn_children and spawn_one call each
// other down the nested objects, while spawn_include splices another script's objects in under the
// same parent. One loader_t goes through the whole descent, so ids and open includes are checked
// across included scripts too. A fault in the script item or its root object gives null; further
// down it costs only the object or include concerned.
constexpr int max_include_depth = 8;

// Keyed by the whole formatted line, so the same fault in two scripts is two entries. Lines are
// cut to 511 characters before they are compared.
std::set<std::string>& said_faults() {
  static std::set<std::string> s;
  return s;
}

// A script is read once per window made from it: the same fault of the same
// script is logged the first time only, not once per window.
__attribute__((format(printf, 1, 2))) void script_fault(const char* fmt, ...) {
  char line[512];
  va_list ap;
  va_start(ap, fmt);
  vsnprintf(line, sizeof line, fmt, ap);
  va_end(ap);
  if (said_faults().insert(line).second) ::error("%s", line);
}

// Lives for one build. The item pointers are borrowed: load_window holds the reference of the
// first, spawn_include those of the others while they are on the list.
struct loader_t {
  ui_window_t* window = nullptr;
  std::vector<c_item_t*> includes;  // the scripts being read, outermost first
  std::set<int> ids;
};

// Runs f on the item's pool between pin and unpin; f's result becomes the return value. The ops
// check must come before the cast, since an item of another kind holds other data.
template <class F>
bool with_pool(c_item_t* item, const char* name, F f) {
  void* data = vx_ci_pin(item);
  if (!data) {
    script_fault("[ui] %s: the window script cannot be read", name);
    return false;
  }
  bool ok = false;
  if (item->ops == vx::def::item_ops())
    ok = f(static_cast<const def_pool_t*>(data));
  else
    script_fault("[ui] %s: not a window script", name);
  vx_ci_unpin(item);
  return ok;
}

// An object named like a compound field of its parent is that field's value, not a child view, so
// spawn_children passes over it.
bool is_compound_of(const entity_t* e, const char* name) {
  const evalue_def_t* d = e->find_field(name);
  return d && (d->type == EV_COMPOUND || (d->flags & EVF_COMPOUND));
}

void spawn_children(loader_t& l, const def_obj_t* obj, ui_view_t* parent, const char* src);

void spawn_include(loader_t& l, const def_obj_t* obj, ui_view_t* parent, const char* src) {
  const char* file = obj->get_value("file");
  if (!file || !*file) {
    script_fault("[ui] %s: an include names no file", src);
    return;
  }
  // The window's own script is the first entry, so eight includes may nest below it: the eighth
  // sees a size of 8 and passes, a ninth sees 9 and is refused.
  if (static_cast<int>(l.includes.size()) > max_include_depth) {
    script_fault("[ui] %s: includes nest deeper than %d at '%s'", src, max_include_depth, file);
    return;
  }
  c_item_t* item = mm_precache(file);
  if (!item) {
    script_fault("[ui] %s: the included script '%s' cannot be found", src, file);
    return;
  }
  // Compares items with every open script, so a loop through several files (a includes b, b
  // includes a) is caught as well as a direct one.
  for (c_item_t* open : l.includes)
    if (open == item) {
      script_fault("[ui] %s: '%s' includes itself", src, file);
      ci_dec_refs(item);
      return;
    }
  l.includes.push_back(item);
  // An included script's root object stands for its views.
  with_pool(item, file, [&](const def_pool_t* pool) {
    // The root objects are not created and their own fields are not read; only their children are
    // spawned. Unlike a window script, an included one may hold several roots.
    for (int i = 0; i < pool->object_count(); ++i) spawn_children(l, pool->object_at(i), parent, file);
    return true;
  });
  l.includes.pop_back();
  ci_dec_refs(item);
}

void spawn_one(loader_t& l, const def_obj_t* obj, ui_view_t* parent, const char* src) {
  const char* type = obj->get_name();
  if (std::strcmp(type, "include") == 0) {
    spawn_include(l, obj, parent, src);
    return;
  }
  if (!entity_find_class(type)) {
    script_fault("[ui] %s: unknown view type '%s' is left out", src, type);
    return;
  }
  entity_t* e = entity_create(type);
  if (!e) {
    script_fault("[ui] %s: a view of type '%s' cannot be made", src, type);
    return;
  }
  if (auto* h = dynamic_cast<ui_handler_t*>(e)) {
    // A handler is taken only directly under the window, when none is set and the window's handler
    // field is empty; a nested one gets the same message.
    if (parent != l.window || l.window->get_handler() || *ui_access::handler_type(l.window)) {
      script_fault("[ui] %s: a second handler '%s' is left out", src, type);
      entity_delete(e);
      return;
    }
    esc_set_fields(h, obj, src);
    ui_access::set_handler(l.window, h);
    return;
  }
  auto* v = dynamic_cast<ui_view_t*>(e);
  // A window is a view too, so nesting one has to be refused by its own test.
  if (!v || dynamic_cast<ui_window_t*>(e)) {
    script_fault("[ui] %s: '%s' is not a view and is left out", src, type);
    entity_delete(e);
    return;
  }
  // A bad value is logged by the field reader; the view keeps what was set.
  esc_set_fields(v, obj, src);
  if (v->get_rid() != 0 && !l.ids.insert(v->get_rid()).second)
    ::warning("[ui] %s: id %d is given twice (the second is '%s', %s); searches find the first", src, v->get_rid(),
              v->get_name(), type);
  // Linked before its children are spawned, so the tree grows from the top in script order. The
  // raised generation makes kept id indexes rebuild.
  entity_access::link(parent, v);
  ++vx::ui::tree_generation;
  ui_access::in_window(v) = true;
  spawn_children(l, obj, v, src);
}

void spawn_children(loader_t& l, const def_obj_t* obj, ui_view_t* parent, const char* src) {
  for (int i = 0; i < obj->entry_count(); ++i) {
    const def_obj_t* sub = obj->object_at(i);
    if (!sub || is_compound_of(parent, sub->get_name())) continue;
    spawn_one(l, sub, parent, src);
  }
}

ui_window_t* build(const def_pool_t* pool, const char* script, c_item_t* item) {
  if (pool->object_count() != 1) {
    script_fault("[ui] %s: a window script holds one window object, not %d", script, pool->object_count());
    return nullptr;
  }
  const def_obj_t* root = pool->object_at(0);
  const char* type = root->get_name();
  if (!entity_find_class(type)) {
    script_fault("[ui] %s: unknown window type '%s'", script, type);
    return nullptr;
  }
  entity_t* e = entity_create(type);
  // The cast gives null both for a failed creation and for a class that is no window, hence the
  // test of e before deleting.
  auto* w = dynamic_cast<ui_window_t*>(e);
  if (!w) {
    script_fault("[ui] %s: '%s' is not a window", script, type);
    if (e) entity_delete(e);
    return nullptr;
  }
  esc_set_fields(w, root, script);
  loader_t l;
  l.window = w;
  // Counts the window's script as open, so an include of it is caught as a loop.
  l.includes.push_back(item);
  spawn_children(l, root, w, script);
  // Read after the views are spawned; spawn_one has refused handler objects if this field was set,
  // so nothing is replaced here.
  if (const char* ht = ui_access::handler_type(w); *ht) {
    entity_t* he = entity_find_class(ht) ? entity_create(ht) : nullptr;
    auto* h = dynamic_cast<ui_handler_t*>(he);
    if (h) {
      ui_access::set_handler(w, h);
    } else {
      script_fault("[ui] %s: '%s' is not a window handler; the window has none", script, ht);
      if (he) entity_delete(he);
    }
  }
  // Runs on the finished tree; views that share a layer share one cache, as a second request finds
  // the first.
  walk(w, [&](ui_view_t* v) {
    if (v->drawing & UI_DRAW_CACHED) w->find_layer_cache(v->layer, true);
  });
  // Whatever the script said, an inserted window starts hidden.
  w->visible = false;
  return w;
}

}  // namespace

void forget_script_faults() { said_faults().clear(); }

ui_window_t* load_window(const char* script) {
  if (!script || !*script) {
    script_fault("[ui] a window needs a script");
    return nullptr;
  }
  c_item_t* item = mm_precache(script);
  if (!item) {
    script_fault("[ui] %s: the window script cannot be found", script);
    return nullptr;
  }
  // Set from inside the lambda because with_pool returns only a bool; it stays null on each
  // failure.
  ui_window_t* w = nullptr;
  with_pool(item, script, [&](const def_pool_t* pool) {
    w = build(pool, script, item);
    return w != nullptr;
  });
  ci_dec_refs(item);
  return w;
}

}  // namespace vx::ui
