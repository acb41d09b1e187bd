// The window functions: start-up and shutdown, insert, find, show, hide,
// remove, focus, spawned views, pointers, the splash window and recaching.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

#include "ui/ui_private.h"
#include "vx/api.h"
#include "vx/inp.h"
#include "vx/render.h"

namespace vx::ui {

// The record is built on the first call and shared by the window functions here, so no start-up
// order between files matters.
state_t& st() {
  static state_t s;
  return s;
}

namespace {

// With memory given, the object is built in place and the caller keeps the storage; without it,
// the object comes from the heap. unmake must be told which of the two it was.
template <class T>
entity_t* make(void* memory) {
  return memory ? new (memory) T() : new T();
}

// A placed object gets its destructor call and nothing more, since its storage was not taken with
// new.
template <class T>
void unmake(entity_t* e, bool placed) {
  if (placed)
    e->~entity_t();
  else
    delete e;
}

// The engine's own records, for a program that does not register the classes.
const entity_reg_t window_rec = {"ui.window",        0, 0, nullptr, nullptr, sizeof(ui_window_t), make<ui_window_t>,
                                 unmake<ui_window_t>};
const entity_reg_t group_rec = {"ui.comp.group",   0, 0, nullptr, nullptr, sizeof(ui_group_t), make<ui_group_t>,
                                unmake<ui_group_t>};

// Turns an item into its window if that window is in the live set, else null. The public calls go
// through here, so a window that was taken out, or an item of another class, makes them do
// nothing. Pointer windows are in the live set too, though they are not in s.windows.
ui_window_t* inserted(c_item_t* item) {
  ui_window_t* w = ui_window_of(item);
  return w && is_live(w) ? w : nullptr;
}

// The focused view gets its cancel first, while get_focus still names it; then focus and capture
// are dropped. The handler is told last, on_wunfocus before on_whide, when the window already
// counts as hidden, so hiding it again from on_whide returns at the first line.
void hide(ui_window_t* w) {
  if (!w->visible) return;
  // Pending presses end with the window.
  if (ui_view_t* f = w->get_focus()) {
    ui_act_param_t p;
    f->action(f, UI_ACT_CANCEL, &p);
  }
  w->focus(nullptr);
  w->capture_events(nullptr, false, false);
  w->visible = false;
  ::verbose("[ui] hide %s/%s", w->get_group(), w->get_wname());
  state_t& s = st();
  if (s.focused == w) {
    s.focused = nullptr;
    if (ui_handler_t* h = w->get_handler()) h->on_wunfocus();
  }
  if (ui_handler_t* h = w->get_handler()) h->on_whide();
}

// Drops the window from the lists that can lead back to it. Ending the window is left to the
// caller.
void take_out(ui_window_t* w) {
  state_t& s = st();
  s.windows.erase(std::remove(s.windows.begin(), s.windows.end(), w), s.windows.end());
  s.live.erase(w);
  for (auto it = s.pointers.begin(); it != s.pointers.end();)
    it = it->second == w ? s.pointers.erase(it) : std::next(it);
  if (s.splash == w) s.splash = nullptr;
}

// Order matters to the handler: on_whide (if the window was visible) comes before on_wdestroy, and
// both come before the window leaves the lists. The removed flag makes a later call for the same
// window a no-op while it waits in the graveyard.
void remove(ui_window_t* w) {
  if (!w || ui_access::removed(w)) return;
  hide(w);
  if (ui_handler_t* h = w->get_handler()) h->on_wdestroy();
  ui_access::removed(w) = true;
  take_out(w);
  state_t& s = st();
  // While busy is above zero the window is parked instead of ended, so code still running on it
  // further up the stack keeps a valid object. ui_shutdown empties what is left there.
  if (s.busy > 0)
    s.graveyard.push_back(w);
  else
    end_window(w);
}

// A window made, initialised, set up and told it exists.
ui_window_t* insert(const char* group, const char* name, uint32_t word, const char* script, bool init) {
  // Listing the window is the caller's job. Until that is done inserted() answers null for it, so
  // a handler cannot show or focus its own window from on_wcreate.
  ui_window_t* w = load_window(script);
  if (!w) return nullptr;
  ui_access::set_names(w, group, name, word);
  if (name && *name) w->set_name(name);
  if (init) {
    // The views are gathered before any is initialised, because a view that fails to start is
    // ended and that would change the tree under the walk.
    std::vector<ui_view_t*> views;
    walk(w, [&](ui_view_t* v) { views.push_back(v); });
    init_views(views, script);
    // A handler that cannot start is detached before it is ended, so the window does not keep a
    // pointer to it. The window itself goes on without a handler.
    if (ui_handler_t* h = w->get_handler(); h && !init_entity(h, script)) {
      ui_access::set_handler(w, nullptr);
      end_handler(h);
    }
    // Set-up is a second walk, so it meets just the views that survived initialisation, all of
    // them started.
    walk(w, [](ui_view_t* v) { v->ui_setup(); });
    if (ui_handler_t* h = w->get_handler()) h->on_wcreate();
  }
  return w;
}

}  // namespace

// Gives the layer a window is stacked in, from 0 at the bottom to 3 on top. The tests run from the
// top layer down, so a word with both the system and the background bit gives 3.
int band_of(const ui_window_t* w) {
  const uint32_t word = w->get_insert_word();
  if (word & UI_WIN_SYSTEM) return 3;
  if (word & UI_WIN_DIALOG) return 2;
  if (word & UI_WIN_BACKGROUND) return 0;
  return 1;
}

// Compares the address and reads nothing through it.
bool is_live(const ui_window_t* w) { return st().live.count(w) != 0; }

// Fills out from bottom to top with the visible windows that are not world windows; pointers are
// kept elsewhere and do not appear. Band decides first, then stamp: a dialog with stamp 4, a plain
// window with stamp 9 and a background with stamp 12 come out as background, plain, dialog.
void stacked(std::vector<ui_window_t*>* out) {
  std::vector<ui_window_t*>& v = *out;
  v.clear();
  for (ui_window_t* w : st().windows)
    if (w->visible && !(w->get_insert_word() & UI_WIN_3D)) v.push_back(w);
  // Stamps come from one rising counter that showing and focusing advance, so within a band the
  // window used last ends on top.
  auto before = [](ui_window_t* a, ui_window_t* b) {
    const int ba = band_of(a), bb = band_of(b);
    return ba != bb ? ba < bb : ui_access::stamp(a) < ui_access::stamp(b);
  };
  // A stable insertion sort: a handful of windows, and no scratch buffer
  // (std::stable_sort takes one every call).
  for (size_t i = 1; i < v.size(); ++i) {
    // Larger windows move up one place until w fits. The comparison is strict, so equal ones stop
    // the shift and keep their order.
    ui_window_t* w = v[i];
    size_t j = i;
    for (; j > 0 && before(w, v[j - 1]); --j) v[j] = v[j - 1];
    v[j] = w;
  }
}

// Allocates a new vector on each call that finds windows; the overload above reuses the capacity
// of the caller's.
std::vector<ui_window_t*> stacked() {
  std::vector<ui_window_t*> v;
  stacked(&v);
  return v;
}

}  // namespace vx::ui

using namespace vx::ui;

namespace {

// "ui t NAME:GROUP" (the console key's binding): shows the window when it
// is hidden, hides it when it is shown.
void ui_command() {
  // Missing arguments become empty texts, so the searches below have a string to read and the
  // usage line is reached.
  const char* verb = cmd_argc() >= 2 ? cmd_argv(1) : "";
  const char* what = cmd_argc() >= 3 ? cmd_argv(2) : "";
  const char* colon = std::strchr(what, ':');
  if (std::strcmp(verb, "t") != 0 || !colon) {
    ::warning("[ui] usage: ui t NAME:GROUP");
    return;
  }
  // The split is at the first colon: "a:b:c" means name "a" in group "b:c". ui_wget takes the
  // group first, the reverse of the command's order.
  const std::string name(what, static_cast<size_t>(colon - what));
  c_item_t* item = ui_wget(colon + 1, name.c_str());
  ui_window_t* w = ui_window_of(item);
  if (!w) {
    ::warning("[ui] ui t: no window '%s' in group '%s'", name.c_str(), colon + 1);
    return;
  }
  if (w->visible)
    ui_whide(item);
  else
    ui_wshow(item, UI_SHOW_FOCUS);
}

}  // namespace

// A second call while the interface is up changes nothing.
bool ui_init() {
  state_t& s = st();
  if (s.up) return true;
  // The command and the classes are added just where the program has not registered its own. The
  // own_ flags remember which ones came from here, so that ui_shutdown takes back those and leaves
  // the program's in place.
  if (!cmd_get("ui")) s.own_command = cmd_add("ui", ui_command);
  if (!entity_find_class(window_rec.type_name)) s.own_window_rec = entity_register(&window_rec);
  if (!entity_find_class(group_rec.type_name)) s.own_group_rec = entity_register(&group_rec);
  zml_set_reference_mode(800, 600);
  s.queue = gfx_queue_alloc();
  s.up = true;
  return true;
}

// Script faults are forgotten even when the interface was not up. The splash and the focus are
// cleared before the windows go, so hiding them below does not send on_wunfocus.
void ui_shutdown() {
  state_t& s = st();
  forget_script_faults();
  if (!s.up) return;
  s.splash = nullptr;
  s.focused = nullptr;
  // Windows go in the reverse of their insertion, pointers last.
  while (!s.windows.empty()) remove(s.windows.back());
  while (!s.pointers.empty()) remove(s.pointers.begin()->second);
  // Windows removed while busy was above zero are ended here. The swap leaves the graveyard empty,
  // so ending one cannot disturb the list being walked.
  std::vector<ui_window_t*> dead;
  dead.swap(s.graveyard);
  for (ui_window_t* w : dead) end_window(w);
  s.id_indexes.clear();
  // Spawned views still in the orphan set end here. The loop runs on a copy, so the set may change
  // meanwhile.
  std::vector<ui_view_t*> orphans(s.orphans.begin(), s.orphans.end());
  for (ui_view_t* v : orphans) end_view_tree(v);
  s.orphans.clear();
  forget_press();
  if (s.queue) gfx_queue_free(s.queue);
  s.queue = nullptr;
  if (s.own_command) cmd_unregister_command("ui");
  s.own_command = false;
  // The class records go after the windows and views made from them have ended.
  if (s.own_window_rec) entity_unregister(&window_rec);
  if (s.own_group_rec) entity_unregister(&group_rec);
  s.own_window_rec = s.own_group_rec = false;
  // The rest returns to its starting values, so a later ui_init does not inherit held keys, queued
  // events or a shown pointer.
  s.posted.clear();
  s.shown_pointer = UI_POINTER_NONE;
  s.context = nullptr;
  std::fill(std::begin(s.keys_down), std::end(s.keys_down), false);
  std::fill(std::begin(s.keys_taken), std::end(s.keys_taken), false);
  s.buttons_down = 0;
  s.cursor_x = s.cursor_y = -1;
  s.up = false;
}

// Null means the script gave no window. With init false the views are loaded but not started, and
// ui_init_ci finishes the work later.
c_item_t* ui_winsert(const char* group, const char* name, uint32_t insert_word, const char* script, bool init) {
  ui_window_t* w = insert(group, name, insert_word, script, init);
  if (!w) return nullptr;
  // A world window is drawn whenever its owner draws it.
  if (insert_word & UI_WIN_3D) w->visible = true;
  // Appending keeps s.windows in insertion order, which ui_wget counts by and ui_shutdown walks
  // backwards.
  st().windows.push_back(w);
  st().live.insert(w);
  return w->get_item();
}

// Finds the index-th match in insertion order; a null group or name counts as the empty text. The
// index is lowered just when both names match, so with index 1 the first match turns it to 0 and
// the second is returned.
c_item_t* ui_wget(const char* group, const char* name, int index) {
  for (ui_window_t* w : st().windows)
    if (std::string(w->get_group()) == (group ? group : "") && std::string(w->get_wname()) == (name ? name : "") &&
        index-- == 0)
      return w->get_item();
  return nullptr;
}

ui_window_t* ui_window_of(c_item_t* item) { return dynamic_cast<ui_window_t*>(entity_of_item(item)); }

// Windows with an empty group name do not push each other aside. Showing a window that is already
// visible still raises it and can focus it, but does not call on_wshow again.
void ui_wshow(c_item_t* window, uint32_t flags) {
  ui_window_t* w = inserted(window);
  if (!w) return;
  state_t& s = st();
  // One shown window per group: the one before steps aside.
  if (w->get_group()[0])
    for (ui_window_t* o : std::vector<ui_window_t*>(s.windows))
      if (o != w && o->visible && std::string(o->get_group()) == w->get_group()) hide(o);
  ui_access::stamp(w) = ++s.stamp;
  if (!w->visible) {
    w->visible = true;
    ::verbose("[ui] show %s/%s", w->get_group(), w->get_wname());
    // What was cached while hidden may be stale.
    w->mark_layer_dirty(nullptr);
    if (ui_handler_t* h = w->get_handler()) h->on_wshow();
    // Shown by the game's step on a key pressed in this frame: that key's
    // press, routed in the pass after it, belongs to the opening.
    if (s.busy == 0) {
      int cx = 0, cy = 0;
      inp_cursor_info(&cx, &cy);  // brings the input to this frame
      // Keys already marked stay marked; those pressed in this frame are added.
      for (int code = 1; code <= INP_KEY_LAST; ++code)
        if (inp_trigger_t* t = _inp_get_trigger_code(code)) s.keys_taken[code] = s.keys_taken[code] || t->pressed;
    }
  }
  // Focus comes after on_wshow, so the handler hears of the showing first.
  if (flags & UI_SHOW_FOCUS) ui_wfocus(window);
}

void ui_whide(c_item_t* window) {
  if (ui_window_t* w = inserted(window)) hide(w);
}

void ui_wremove(c_item_t* window) {
  if (ui_window_t* w = inserted(window)) remove(w);
}

// The stamp is raised before the early return, so focusing the window that already has the focus
// still brings it to the top of its band.
void ui_wfocus(c_item_t* window) {
  ui_window_t* w = inserted(window);
  if (!w) return;
  state_t& s = st();
  ui_access::stamp(w) = ++s.stamp;
  if (s.focused == w) return;
  ui_window_t* before = s.focused;
  // The new focus is stored before either handler is called, so both see the final state. The
  // window losing it is told first.
  s.focused = w;
  if (before && before->get_handler()) before->get_handler()->on_wunfocus();
  if (ui_handler_t* h = w->get_handler()) h->on_wfocus();
}

// Makes a view that belongs to no window yet; the orphan set holds it so that shutdown can end it.
c_item_t* ui_spawn_ci(const char* type) {
  entity_t* e = entity_create(type);
  auto* v = dynamic_cast<ui_view_t*>(e);
  // A window is a view as well and would pass the first cast, but it has to come through
  // ui_winsert to be listed, so it is refused and deleted like any other wrong type.
  if (!v || dynamic_cast<ui_window_t*>(e)) {
    if (e) {
      ::error("[ui] '%s' is not a view", type ? type : "");
      entity_delete(e);
    }
    return nullptr;
  }
  st().orphans.insert(v);
  return v->get_item();
}

// Starts a view tree, or a window inserted without init, and reports whether the view is still
// there afterwards.
bool ui_init_ci(c_item_t* view) {
  auto* v = dynamic_cast<ui_view_t*>(entity_of_item(view));
  if (!v) return false;
  // A view that cannot start ends: the item must outlive the question.
  ci_inc_refs(view);
  std::vector<ui_view_t*> views;
  // Views that have been started before are left out, so none is initialised twice.
  walk(v, [&](ui_view_t* x) {
    if (!ui_access::inited(x)) views.push_back(x);
  });
  init_views(views, v->get_type());
  // The entity is asked for again through the item, because v may have ended during init_views.
  auto* w = dynamic_cast<ui_window_t*>(entity_of_item(view));
  if (w) {
    // A window inserted without init is set up and told it exists now.
    ui_handler_t* h = w->get_handler();
    if (h && !ui_access::inited(h) && !init_entity(h, w->get_type())) {
      ui_access::set_handler(w, nullptr);
      end_handler(h);
      h = nullptr;
    }
    walk(w, [](ui_view_t* x) { x->ui_setup(); });
    if (h) h->on_wcreate();
  }
  // Read before the reference is given back, since the item may go with it.
  const bool alive = entity_of_item(view) != nullptr;
  ci_dec_refs(view);
  return alive;
}

bool ui_setup(c_item_t* view) {
  auto* v = dynamic_cast<ui_view_t*>(entity_of_item(view));
  if (!v) return false;
  v->ui_setup();
  return true;
}

// The new pointer is loaded before the old one is removed, so a script that fails leaves the old
// one in place.
bool ui_pinsert(int index, const char* script) {
  state_t& s = st();
  char name[16];
  std::snprintf(name, sizeof name, "%d", index);
  ui_window_t* w = insert("pointer", name, UI_WIN_PASSIVE, script, true);
  if (!w) return false;
  auto it = s.pointers.find(index);
  // remove() also erases the map entry, which makes the iterator invalid; the new window is
  // therefore stored by index.
  if (it != s.pointers.end()) remove(it->second);
  s.pointers[index] = w;
  s.live.insert(w);
  w->visible = s.shown_pointer == index;
  return true;
}

// The index is kept even if no pointer has it yet: after ui_pshow(3), a later ui_pinsert(3, ...)
// comes up visible. The flag is set directly, without on_wshow or on_whide.
void ui_pshow(int index) {
  state_t& s = st();
  s.shown_pointer = index;
  for (auto& kv : s.pointers) kv.second->visible = kv.first == index;
}

void ui_premove(int index) {
  auto it = st().pointers.find(index);
  if (it != st().pointers.end()) remove(it->second);
}

c_item_t* ui_pget(int index) {
  auto it = st().pointers.find(index);
  return it == st().pointers.end() ? nullptr : it->second->get_item();
}

// Null, or a window that is not live, leaves no splash. The former splash window is not hidden by
// this.
void ui_set_splash(c_item_t* window) {
  state_t& s = st();
  s.splash = window ? inserted(window) : nullptr;
  // A loading screen is inserted hidden and never shown by itself: being
  // the splash shows it.
  if (s.splash && !s.splash->visible) ui_wshow(window, 0);
}

// Hidden windows and pointers are rebuilt too, not just what is on screen.
void ui_recache() {
  state_t& s = st();
  std::vector<ui_window_t*> all = s.windows;
  for (auto& kv : s.pointers) all.push_back(kv.second);
  for (ui_window_t* w : all) {
    w->notify(UI_NOTIFY_REBUILD);
    w->mark_layer_dirty(nullptr);
  }
}

void ui_get_reference_mode(int* width, int* height) { zml_get_reference_mode(width, height); }

r_context_t* ui_context() { return st().context; }

// The event is copied, so the caller may reuse its own. Null and empty events are dropped.
void ui_post_event(const ui_event_t* ev) {
  if (ev && ev->type != UI_EV_NONE) st().posted.push_back(*ev);
}

// Counts inserted windows and pointers; spawned views and windows waiting in the graveyard are
// left out.
int vx_ui_window_count() {
  const state_t& s = st();
  return static_cast<int>(s.windows.size() + s.pointers.size());
}
