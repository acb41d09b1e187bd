// The user interface: views (entities with a rectangle that draw markup and
// take events), groups of views, windows (a group at the root of a window
// script, with its handler, focus, event capture and layer caches) and the
// functions that insert, show, hide and remove windows, the pointer and the
// per-frame ui_process. Window scripts are described in engine/ui/format.md;
// the codes the game passes are in vx/codes.h ("user interface").
//
// Coordinates are reference units (ui_get_reference_mode) with y up, for
// rectangles, events and action parameters alike, unless a view is not
// reference-scaled: its rectangle is then in window pixels.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "vx/codes.h"
#include "vx/entity.h"
#include "vx/zml.h"

#pragma GCC visibility push(default)

class ui_view_t;
class ui_group_t;
class ui_window_t;
class ui_handler_t;
struct ui_access;  // the engine's side of views and windows

// An input event as views see it. Clearing it (type 0) marks it consumed.
struct ui_event_t {
  int type = UI_EV_NONE;  // UI_EV_*
  float x = 0, y = 0;     // the pointer, reference units
  uint32_t buttons = 0;   // UI_EV_MOUSE: the button that changed (UI_BUTTON_*); moves: the buttons held
  uint8_t pressed = 0;    // 1 down, 0 up (buttons and keys)
  uint16_t key = 0;       // UI_EV_KEY: the scan code (UI_KEY_*)
  uint8_t ch = 0;         // UI_EV_KEY: the character the key types, 0 for none
  uint8_t modifiers = 0;  // UI_MOD_* held
  int wheel = 0;          // UI_EV_WHEEL: +1 up, -1 down

  void clear() { type = UI_EV_NONE; }
};

// What an action hands on (vx/codes.h says which fields each code fills).
struct ui_act_param_t {
  uint32_t word = 0;
  uint8_t modifiers = 0;
  uint8_t allow = 1;  // UI_ACT_TEXT_CHANGING: a handler clears it to refuse the edit
  float x = 0, y = 0;
  const void* data = nullptr;
  int32_t row = -1;
};

// The classification of an event into UI_CTRL_* bits.
uint32_t ui_get_ctrlcallback(const ui_event_t* ev);

// ---- views ----

class ui_view_t : public entity_t {
 public:
  ui_view_t();
  ~ui_view_t() override;
  ui_view_t* as_view() final { return this; }

  const evalue_def_t* get_evalue_root() const override;
  const char* get_default_name() const override;
  // The base per-frame step: field edits of rect, area, layer, visible and
  // active take effect (changed, show, activate).
  void handler() override;

  // Once the view is in its window and initialised.
  virtual void ui_setup();
  // A layer-cached view hands its markup to the window's selected cache.
  virtual void zml_precache();
  // A live-drawn view draws into the window's queue.
  using entity_t::draw;
  virtual void draw(r_queue_t* queue);
  // The base raises the action of the event (key 7/8, button 12/13, move 15,
  // wheel 18/19) and clears the event when the action was consumed.
  virtual void handle_event(ui_event_t* ev);
  // Passes the action to the parent view; the window hands it to its handler.
  virtual bool action(ui_view_t* sender, int type, ui_act_param_t* param);
  // Moves the rectangle (and the area with UI_OFFSET_AREA when it follows).
  virtual void offset(float dx, float dy, uint32_t mode);
  virtual void notify(uint32_t what);
  virtual void activate(bool on);
  virtual void show(bool on);
  // Tab moves the window's focus (Shift+Tab backwards) and clears the event.
  virtual void handle_tab(ui_event_t* ev);
  // The views after and before this one in the window's tab order.
  virtual ui_view_t* next_focus();
  virtual ui_view_t* prev_focus();
  virtual void changed(uint32_t what);

  // Shown, and so is every view above it.
  bool is_visible() const;
  bool is_active() const;
  // Moves the view (offset with UI_OFFSET_AREA | UI_OFFSET_MARKUP) so that
  // its left-bottom corner is at (x, y).
  void move_to(float x, float y);
  // The area (or the rectangle while the area is unset) holds the point.
  bool contains(float x, float y) const;
  // The window the view is in (itself for a window); null outside any.
  ui_window_t* get_window() const;
  ui_view_t* parent_view() const;
  int view_count() const;
  ui_view_t* view_at(int i) const;

  // State the components read and write.
  uint32_t view_flags = 0;                     // UI_VF_*
  uint8_t input = UI_IN_POINTER | UI_IN_KEYS;  // UI_IN_*
  bool focused = false;                        // the window's focus view
  float mouse_x = 0, mouse_y = 0;              // the pointer when it last reached the view
  uint8_t size_flags = 0;                      // UI_SIZE_*
  uint8_t drawing = 0;                         // UI_DRAW_*
  ui_rect_t rect;
  ui_rect_t area;            // unset (all four -3.37e38) until given
  bool area_follows = true;  // offsets move the area with the rectangle
  int32_t tab = 0;           // tab order; below 0: not reached by Tab
  int32_t layer = 0;
  std::string tooltip;
  bool visible = true;
  bool active = true;
  bool scaled = true;                // the rectangle is in reference units
  c_item_t* owner_window = nullptr;  // the game's cache of the owning window

  static const float unset;  // the value of every coordinate of an unset area
  static bool is_unset(const ui_rect_t& r);

  static const evalue_def_t evd_rect, evd_area, evd_layer, evd_tab, evd_tooltip, evd_visible, evd_active, evd_scaled;

 protected:
  uint8_t rect_change_ = 0, area_change_ = 0, layer_change_ = 0, visible_change_ = 0, active_change_ = 0;

 private:
  friend struct ui_access;
  bool inited_ = false;     // its init codes ran
  bool in_window_ = false;  // inserted into a window
};

class ui_group_t : public ui_view_t {
 public:
  ui_group_t();
  const evalue_def_t* get_evalue_root() const override;
  const char* get_default_name() const override;
  bool is_group() const override;
  // Whether a search by id from above may report the item found below (all: true).
  bool public_component(c_item_t* item) override;
  // Children were inserted (base: changed with UI_CHANGED_CHILDREN).
  virtual void group_changed();
  // Once per frame after the children's handlers.
  virtual void group_update();
  // The group and every view below it.
  void offset(float dx, float dy, uint32_t mode) override;
  // Passed on to every child.
  void notify(uint32_t what) override;

  // "fitting": the group's rectangle is meant to fit its children (a note
  // for the game's groups, which re-declare it; the engine lays nothing out
  // by it).
  bool fitting = true;
  static const evalue_def_t evd_fitting;
};

// One layer of a window's cached markup.
struct ui_layer_cache_t {
  zml_bin_buffer_t buffer;
  bool dirty = true;  // rebuilt before the next draw
  bool fresh = true;  // never built yet
  int layer = 0;
  uint32_t spare = 0;
};

class ui_window_t : public ui_group_t {
 public:
  ui_window_t();
  ~ui_window_t() override;
  const evalue_def_t* get_evalue_root() const override;
  const char* get_default_name() const override;

  // Into the window below parent (null: the window itself); the view is then
  // the window's. False for a view in a window already.
  bool insert_view(ui_view_t* view, ui_view_t* parent);
  // on: every event of the window goes to the view; with global, every event
  // of the user interface. Off: given back, and with notify the view gets
  // UI_NOTIFY_RELEASED.
  void capture_events(ui_view_t* view, bool on, bool flag);
  // Moves a view to another layer, keeping both caches right.
  void layer_change(ui_view_t* view, int new_layer);
  // The view that keys reach (null: none); it gets UI_ACT_FOCUS, the one
  // before UI_ACT_UNFOCUS.
  void focus(ui_view_t* view);
  ui_view_t* get_focus() const { return focus_; }
  ui_view_t* get_captured() const { return captured_; }
  bool captures_all() const { return captured_ && capture_global_; }

  // Layer caches, sorted by layer: the entry of the layer, made with create.
  ui_layer_cache_t* find_layer_cache(int layer, bool create);
  // Every entry dirty (null), or the entry of a layer-cached view's layer.
  void mark_layer_dirty(ui_view_t* view);
  // The entry of the view's layer becomes the current one (none without one).
  void select_layer_cache(ui_view_t* view);

  // The first view (depth first) with the id.
  ui_view_t* find_view(int id) const;
  ui_handler_t* get_handler() const { return handler_; }
  const char* get_group() const { return group_.c_str(); }
  const char* get_wname() const { return wname_.c_str(); }
  uint32_t get_insert_word() const { return word_; }

  bool action(ui_view_t* sender, int type, ui_act_param_t* param) override;

  // Set while the window is being edited: views show sample values.
  bool preview = false;
  std::vector<std::unique_ptr<ui_layer_cache_t>> layer_caches;
  ui_layer_cache_t* current_cache = nullptr;

  // "handler": the type name of the window's handler.
  static const evalue_def_t evd_handler;

 private:
  friend struct ui_access;
  char handler_type_[64] = {};
  ui_handler_t* handler_ = nullptr;
  ui_view_t* focus_ = nullptr;
  bool focus_by_pointer_ = false;
  ui_view_t* captured_ = nullptr;
  bool capture_global_ = false;
  std::string group_, wname_;
  uint32_t word_ = 0;
  uint64_t stamp_ = 0;  // shown or focused last: higher is on top in its band
  bool removed_ = false;
  float px_per_unit_[2] = {1, 1};  // pixels per rectangle unit at the last rebuild
};

// A window's handler: the game's class named by the window script. Actions
// of the window's views end in handle; the window's life runs the hooks.
class ui_handler_t : public entity_t {
 public:
  ui_handler_t();
  const char* get_default_name() const override;

  // True when the action is consumed.
  virtual bool handle(ui_view_t* view, int type, ui_act_param_t* param);
  virtual void on_wcreate();
  virtual void on_wdestroy();
  virtual void on_wshow();
  virtual void on_whide();
  // Around the window's drawing, with the queue its content goes to.
  virtual void pre_wdraw(r_queue_t* queue);
  virtual void post_wdraw(r_queue_t* queue);
  virtual void on_wfocus();
  virtual void on_wunfocus();

  ui_window_t* get_window() const { return window_; }
  c_item_t* get_window_item() const;

 private:
  friend struct ui_access;
  ui_window_t* window_ = nullptr;
  bool inited_ = false;
};

// ---- the user interface ----

// Start-up and shutdown (the client's). ui_init registers the engine's
// "ui.window" and "ui.comp.group" unless the game registered them.
bool ui_init();
void ui_shutdown();

// A window from its script, in the group under the name, hidden. init runs
// the views' init codes, their ui_setup and the handler's on_wcreate now;
// without it the caller runs ui_init_ci on the window. Null (logged) when the
// script cannot be read or does not hold a window.
c_item_t* ui_winsert(const char* group, const char* name, uint32_t insert_word, const char* script, bool init);
// The index-th window of the group with the name.
c_item_t* ui_wget(const char* group, const char* name, int index = 0);
// Shows the window on top of its band; the window shown before in its group
// is hidden first. flags: UI_SHOW_*.
void ui_wshow(c_item_t* window, uint32_t flags);
void ui_whide(c_item_t* window);
// Hides, runs on_wdestroy and ends the window with its views and handler
// (inside ui_process, at its end).
void ui_wremove(c_item_t* window);
// The window becomes the focused one: on top of its band, on_wfocus.
void ui_wfocus(c_item_t* window);
// The window behind a window item, or null.
ui_window_t* ui_window_of(c_item_t* item);

// A view of the type, in no window yet (ui_init_ci, insert_view, ui_setup follow).
c_item_t* ui_spawn_ci(const char* type);
// Runs the init codes of a view (or a window) and of the views below it.
bool ui_init_ci(c_item_t* view);
bool ui_setup(c_item_t* view);

// Pointers: windows drawn at the pointer, on top of everything.
bool ui_pinsert(int index, const char* script);
void ui_pshow(int index);  // UI_POINTER_NONE hides the pointer
void ui_premove(int index);
c_item_t* ui_pget(int index);

// While a splash window is set, ui_process runs and draws only it; a hidden
// one is shown.
void ui_set_splash(c_item_t* window);
// Every view lays its markup out again (the window size or fonts changed).
void ui_recache();
// One frame of the user interface: input events, the windows' per-frame
// steps, then drawing into the context (no drawing without one).
void ui_process(r_context_t* context);
void ui_get_reference_mode(int* width, int* height);
// The context of the current ui_process (or 3D advance); null outside.
r_context_t* ui_context();

// 3D windows (UI_WIN_3D): the per-frame step with the context, and the
// window drawn as a quad along the two axes (its full width and height),
// centred on position or with its left-bottom corner there.
void ui_wadvance3d(r_context_t* context, c_item_t* window);
void ui_wdraw3d(r_context_t* context, r_queue_t* queue, c_item_t* window, const float position[3],
                const float x_axis[3], const float y_axis[3], bool centred, uint32_t color);

// An event handled with the next ui_process, before those of the input.
void ui_post_event(const ui_event_t* ev);

// Tests: windows inserted and not removed (pointers included), and live views.
int vx_ui_window_count();
// Tests and benchmarks: layer caches rebuilt since the library loaded.
uint64_t vx_ui_layer_rebuilds();

#pragma GCC visibility pop
