// What the user-interface family's units share: the engine's side of views
// and windows, and the state of the windows, pointers and input.
#pragma once

#include <cstdint>
#include <map>
#include <set>
#include <unordered_map>
#include <unordered_set>
#include <string>
#include <vector>

#include "vx/ui.h"

struct ui_access {
  static bool& inited(ui_view_t* v) { return v->inited_; }
  static bool& inited(ui_handler_t* h) { return h->inited_; }
  static bool& in_window(ui_view_t* v) { return v->in_window_; }
  static void set_handler(ui_window_t* w, ui_handler_t* h) {
    w->handler_ = h;
    if (h) h->window_ = w;
  }
  static const char* handler_type(const ui_window_t* w) { return w->handler_type_; }
  static void set_names(ui_window_t* w, const char* group, const char* name, uint32_t word) {
    w->group_ = group ? group : "";
    w->wname_ = name ? name : "";
    w->word_ = word;
  }
  static uint64_t& stamp(ui_window_t* w) { return w->stamp_; }
  static bool& removed(ui_window_t* w) { return w->removed_; }
  static bool& focus_by_pointer(ui_window_t* w) { return w->focus_by_pointer_; }
  static float* px_per_unit(ui_window_t* w) { return w->px_per_unit_; }
  // Focus and capture end when their view stops taking events.
  static void forget(ui_window_t* w, ui_view_t* v);
};

namespace vx::ui {

// Counts the changes to any window's tree (a view linked in, a view ended):
// what a kept search of a tree checks before it answers. A plain number, so
// that a view ended at any time may count.
extern uint64_t tree_generation;

// A window's views with an id, in walk order, sorted by id (the first of an
// id first): find_view's kept answers, built again once a tree changed.
struct id_index_t {
  struct entry_t {
    int id;
    int order;  // in the walk
    ui_view_t* view;
  };
  uint64_t generation = ~uint64_t{0};  // none yet
  std::vector<entry_t> ids;
};

struct state_t {
  bool up = false;
  std::vector<ui_window_t*> windows;     // inserted, in order (not pointers)
  std::map<int, ui_window_t*> pointers;  // by index
  // Every window in windows or pointers: the frame asks of each window it
  // steps and draws whether it is still in, among a hundred or two.
  std::unordered_set<const ui_window_t*> live;
  // By window, once something searched it by id; dropped as it ends.
  std::unordered_map<const ui_window_t*, id_index_t> id_indexes;
  int shown_pointer = UI_POINTER_NONE;
  ui_window_t* splash = nullptr;
  ui_window_t* focused = nullptr;       // the last ui_wfocus, while shown
  std::vector<ui_window_t*> graveyard;  // removed inside ui_process, ended at its end
  std::set<ui_view_t*> orphans;         // spawned, not in a window yet
  int busy = 0;                         // inside ui_process or an advance
  r_context_t* context = nullptr;
  r_queue_t* queue = nullptr;  // what a window draws, rendered window by window
  uint64_t stamp = 0;
  std::vector<ui_event_t> posted;
  // Kept buffers of ui_process, one set for each nesting depth, so a frame
  // allocates nothing once they have grown.
  struct pass_buffers_t {
    std::vector<ui_window_t*> shown;
    std::vector<ui_event_t> events;
  };
  pass_buffers_t pass[4];
  struct live_view_t {
    int layer;
    ui_view_t* view;
  };
  std::vector<live_view_t> live_views;  // draw_window's, filled and used before it returns
  bool own_window_rec = false, own_group_rec = false;
  bool own_command = false;  // "ui" registered by ui_init
  // Input as last seen: the events of a frame are the differences.
  bool keys_down[256] = {};
  // Keys pressed in this frame before a window opened on them (its key): not typed into it.
  bool keys_taken[256] = {};
  uint32_t buttons_down = 0;
  int cursor_x = -1, cursor_y = -1;
  float pointer_x = 0, pointer_y = 0;  // reference units
  c_item_t* pressed = nullptr;         // the view the first button went down on (a reference)
  // The last button press, for double clicks: its view (no reference; only
  // compared), engine time and buttons.
  const void* click_view = nullptr;
  double click_time = -1.0;
  uint32_t click_buttons = 0;
};

state_t& st();

// Window bands, bottom first.
int band_of(const ui_window_t* w);
// Visible windows that ui_process draws, bottom first.
std::vector<ui_window_t*> stacked();
// The same into *out, reusing its storage.
void stacked(std::vector<ui_window_t*>* out);
bool is_live(const ui_window_t* w);

// Every view of the tree, depth first, the root first.
template <class F>
void walk(ui_view_t* root, F f) {
  if (!root) return;
  f(root);
  // Handlers may add children while they run: the count is read each time.
  // The entity's own accessors, not the view's: this runs for every view of
  // every shown window each frame.
  for (int i = 0; i < root->child_count(); ++i)
    if (entity_t* c = root->child_at(i)) walk(c->as_view(), f);
}

// Init codes of the views in order (every view's lower code before any
// higher one); a view whose code fails is ended with the views below it.
// script names the log's source.
void init_views(std::vector<ui_view_t*> views, const char* script);
bool init_entity(ui_handler_t* e, const char* script);
// Destroy codes (when init ran), then the entities, children first.
void end_view_tree(ui_view_t* root);
void end_window(ui_window_t* w);
void end_handler(ui_handler_t* h);

// A window made from its script (fields, views, handler); null when the
// script cannot give one.
ui_window_t* load_window(const char* script);
// Script faults are logged once each until the interface shuts down.
void forget_script_faults();

// The window's per-frame step and its drawing into the queue at (dx, dy) pixels.
void step_window(ui_window_t* w);
void rebuild_layers(ui_window_t* w);
uint64_t layer_rebuild_count();
void draw_window(ui_window_t* w, r_queue_t* queue, float dx, float dy);

// Input: the events of this frame from the input family.
void poll_input(std::vector<ui_event_t>* out);
void route_event(ui_event_t ev);
void forget_press();
// Window pixels per reference unit in the current context.
void pixel_scale(float* sx, float* sy);

}  // namespace vx::ui
