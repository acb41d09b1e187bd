// The user interface over a fresh file tree, with test classes that trace
// what the engine asks of them: "test.handler", "test.view" (takes events)
// and "test.text" (a layer-cached markup view, as the game's text view).
// Input comes through the input family, one engine frame per step.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "engine/vfs/temp_tree.h"
#include "support/log_capture.h"
#include "vx/api.h"
#include "vx/gfx.h"
#include "vx/host.h"
#include "vx/inp.h"
#include "vx/item.h"
#include "vx/ui.h"

// The static in an inline function is one vector for the whole program, so the probe classes and
// the tests share it. Lines stand in the order of the calls; SetUp empties it, and tests clear it
// to look at one step alone.
inline std::vector<std::string>& ui_trace() {
  static std::vector<std::string> t;
  return t;
}

// The window flag has to be tested before the cast, since a window is itself a view and is traced
// by name rather than by id.
inline std::string who(const ui_view_t* v) {
  if (!v) return "-";
  if (v->view_flags & UI_VF_WINDOW) return static_cast<const ui_window_t*>(v)->get_wname();
  return std::to_string(v->get_rid());
}

inline std::string wname(const ui_handler_t* h) { return h->get_window() ? h->get_window()->get_wname() : "?"; }

// Lets a test steer a window through plain fields: consume an event, or remove this or another
// window in the middle of the engine's own calls.
class probe_handler_t : public ui_handler_t {
 public:
  bool handle(ui_view_t* view, int type, ui_act_param_t* param) override {
    // Pointer moves are many; the test asks for the rest.
    if (type != UI_ACT_POINTER_MOVE)
      ui_trace().push_back("action " + wname(this) + " " + who(view) + " " + std::to_string(type));
    // The base class still runs on this object after the removal, so the handler has to outlive
    // ui_wremove until the event is done.
    if (type == UI_ACT_KEY_DOWN && remove_on_key) ui_wremove(get_window_item());
    // The base class is called first, so consume changes the answer and not what the event does.
    return ui_handler_t::handle(view, type, param) || consume;
  }
  void on_wcreate() override { ui_trace().push_back("create " + wname(this)); }
  void on_wdestroy() override { ui_trace().push_back("destroy " + wname(this)); }
  void on_wshow() override { ui_trace().push_back("show " + wname(this)); }
  void on_whide() override { ui_trace().push_back("hide " + wname(this)); }
  void handler() override {
    ++frames;
    if (trace_steps) ui_trace().push_back("step " + wname(this));
    if (c_item_t* other = remove_in_step) {
      // Cleared before the removal, so that it happens once and no pointer to the removed window
      // is kept for the next step.
      remove_in_step = nullptr;
      ui_wremove(other);
    }
  }

  bool consume = false;
  bool remove_on_key = false;
  bool trace_steps = false;
  c_item_t* remove_in_step = nullptr;  // a window this one's next step removes
  int frames = 0;
  static const evalue_def_t evd_consume;
  const evalue_def_t* get_evalue_root() const override { return &evd_consume; }
};

// Makes consume a field that can be set by name, with prev leading on to the fields of entity_t.
// It is defined after the class because the offset needs the complete type.
inline const evalue_def_t probe_handler_t::evd_consume = {.prev = &entity_t::evd_rid,
                                                          .name = "consume",
                                                          .type = EV_BOOL,
                                                          .size = 1,
                                                          .offset = VX_OFFSETOF(probe_handler_t, consume),
                                                          .me = &me_bool};

// One level with code 0, added below entity_t's own lists. It is the source of the 0 that ends
// lines such as "init 100 0" and "end 100 0".
inline const int probe_codes[] = {0};
inline const level_list_t probe_init_list = {&entity_t::init_list, 1, probe_codes};
inline const level_list_t probe_destroy_list = {&entity_t::destroy_list, 1, probe_codes};

class probe_view_t : public ui_view_t {
 public:
  // Traced before the result is known, so a failing start shows too. A nonzero result is the
  // failure: with fail_at:0 in the script the call with code 0 returns 1.
  int init(int code) override {
    ui_trace().push_back("init " + who(this) + " " + std::to_string(code));
    return code == fail_at ? 1 : 0;
  }
  const level_list_t* get_init_list() const override { return &probe_init_list; }
  void destroy(int code) override { ui_trace().push_back("end " + who(this) + " " + std::to_string(code)); }
  const level_list_t* get_destroy_list() const override { return &probe_destroy_list; }
  void ui_setup() override {
    ui_view_t::ui_setup();
    ui_trace().push_back("setup " + who(this));
  }
  // Traced before the base class acts, so the event's line stands ahead of the lines that follow
  // from it. A key press adds a second line with key, character and modifiers: "key 100 30 65 1"
  // is key 30 giving 65, an A, with modifier bits 1.
  void handle_event(ui_event_t* ev) override {
    ui_trace().push_back("event " + who(this) + " " + std::to_string(ev->type));
    if (ev->type == UI_EV_KEY && ev->pressed)
      ui_trace().push_back("key " + who(this) + " " + std::to_string(ev->key) + " " + std::to_string(ev->ch) + " " +
                           std::to_string(ev->modifiers));
    ui_view_t::handle_event(ev);
  }
  void notify(uint32_t what) override {
    ui_trace().push_back("notify " + who(this) + " " + std::to_string(what));
    ui_view_t::notify(what);
  }
  // No code in probe_destroy_list's sibling, the init list, is 1000, so a view starts unless its
  // script says otherwise.
  int fail_at = 1000;
  static const evalue_def_t evd_fail;
  const evalue_def_t* get_evalue_root() const override { return &evd_fail; }
};

inline const evalue_def_t probe_view_t::evd_fail = {.prev = &ui_view_t::evd_scaled,
                                                    .name = "fail_at",
                                                    .type = EV_INT,
                                                    .size = 4,
                                                    .offset = VX_OFFSETOF(probe_view_t, fail_at),
                                                    .me = &me_int};

// Renders its text once into the window's cache for its layer, as the game's
// text view does.
class probe_text_t : public ui_view_t {
 public:
  // Cached drawing is what gives the view's layer an entry in the window's layer caches;
  // mark_layer_dirty does nothing for a view without it.
  probe_text_t() {
    drawing = UI_DRAW_CACHED;
    input = 0;
  }
  // Brings the rendered text up to date once a frame. An edit of the text or a rebuild notice
  // clears built; the next step in which the view is visible renders again and marks the layer
  // dirty. While hidden nothing is rendered, so several edits cost one rendering when the view
  // comes back.
  void handler() override {
    ui_view_t::handler();
    if (change & EV_CHANGED) {
      change = 0;
      built = false;
    }
    ui_window_t* w = get_window();
    if (!is_visible()) {
      // The layer still holds the text, so it is marked once, on the step from shown to hidden.
      // The window can be null for a view not inserted yet.
      if (shown && w) w->mark_layer_dirty(this);
      shown = false;
      return;
    }
    if (!built) {
      int ww = 0, wh = 0;
      gfx_get_window_size(ui_context(), &ww, &wh);
      // The bounds come before the rendering that uses them, and the result is taken into the
      // view's own buffer straight after it.
      zml_set_bounds(ww, wh, &rect, scaled);
      zml_render(text.c_str());
      zml_buffer_get(&buffer, false);
      built = true;
      if (w) w->mark_layer_dirty(this);
    }
    // A view shown again with its text still built skips the block above, but its layer has to
    // take the text in again.
    if (!shown && w) w->mark_layer_dirty(this);
    shown = true;
  }
  // Copies the built text into the cache of the view's layer. The selection is window state, so it
  // is put back to null afterwards; precaches counts the calls that got past the check.
  void zml_precache() override {
    ui_window_t* w = get_window();
    if (!shown || !w) return;
    ++precaches;
    w->select_layer_cache(this);
    if (w->current_cache) w->current_cache->buffer.precache(&buffer, 0, 0);
    w->select_layer_cache(nullptr);
  }
  // Drops the built state alone and leaves the rendering to the next handler step.
  void notify(uint32_t what) override {
    if (what & UI_NOTIFY_REBUILD) built = false;
  }
  std::string text;
  uint8_t change = 0;
  bool built = false, shown = false;
  int precaches = 0;
  zml_buffer_t buffer;
  static const evalue_def_t evd_text;
  const evalue_def_t* get_evalue_root() const override { return &evd_text; }
};

// The change entry ties the text to the change byte: setting the field by name flags EV_CHANGED
// there, which handler() reads and clears.
inline const evalue_def_t probe_text_t::evd_text = {.prev = &ui_view_t::evd_scaled,
                                                    .name = "text",
                                                    .type = EV_DSTRING,
                                                    .size = sizeof(std::string),
                                                    .offset = VX_OFFSETOF(probe_text_t, text),
                                                    .change = VX_OFFSETOF(probe_text_t, change),
                                                    .me = &me_dstring};

// Builds the entity in the memory it is given, or on the heap when that is null. The size in the
// class's record has to be that of the same T, or the object would not fit.
template <class T>
entity_t* ui_test_create(void* memory) {
  return memory ? new (memory) T() : new T();
}

// The counterpart of ui_test_create: placed memory belongs to the caller, so the destructor alone
// runs there. Both ways go through entity_t, which needs a virtual destructor for this.
template <class T>
void ui_test_destroy(entity_t* e, bool placed) {
  if (placed)
    e->~entity_t();
  else
    delete e;
}

inline const entity_reg_t handler_rec = {"test.handler",
                                         0,
                                         0,
                                         nullptr,
                                         nullptr,
                                         sizeof(probe_handler_t),
                                         ui_test_create<probe_handler_t>,
                                         ui_test_destroy<probe_handler_t>};
inline const entity_reg_t view_rec = {"test.view",
                                      0,
                                      0,
                                      nullptr,
                                      nullptr,
                                      sizeof(probe_view_t),
                                      ui_test_create<probe_view_t>,
                                      ui_test_destroy<probe_view_t>};
inline const entity_reg_t text_rec = {"test.text",
                                      0,
                                      0,
                                      nullptr,
                                      nullptr,
                                      sizeof(probe_text_t),
                                      ui_test_create<probe_text_t>,
                                      ui_test_destroy<probe_text_t>};

// Gives each test fresh files, input, classes and interface, and fails it if entities are left
// over at the end.
class ui_test : public ::testing::Test {
 protected:
  void SetUp() override {
    ui_trace().clear();
    tree.mount();
    vx_inp_reset();
    vx_clock_set_fixed_dt(0.02);
    vx_entity_classes_reset();
    ASSERT_TRUE(entity_register(&handler_rec));
    ASSERT_TRUE(entity_register(&view_rec));
    ASSERT_TRUE(entity_register(&text_rec));
    zml_init();
    zml_find_font(nullptr);
    ASSERT_TRUE(ui_init());
    // Taken last, just before the test's body, so that what the body makes stands out in TearDown.
    live_before = vx_entity_live_count();
  }
  void TearDown() override {
    ui_shutdown();
    zml_shutdown();
    // Compared after ui_shutdown, which ends windows and spawned views a test has left, and before
    // the classes are reset.
    EXPECT_EQ(vx_entity_live_count(), live_before);
    vx_entity_classes_reset();
    vx_mm_reset();
    vx_inp_reset();
    temp_tree_t::unmount();
  }

  // Paths are written without a leading slash here and opened with one: "ui/bad.esc" becomes
  // "/ui/bad.esc".
  void script(const std::string& path, const std::string& text) { temp_tree_t::put(tree.base(), path, text); }

  // A window of the test handler with the given views (script body lines).
  c_item_t* window(const char* group, const char* name, uint32_t word, const std::string& views,
                   const std::string& extra = "") {
    // Group and name make the file's name, "menu" and "main" giving ui/menu_main.esc, so a second
    // window with the same pair overwrites the first one's script.
    const std::string path = std::string("ui/") + group + "_" + name + ".esc";
    script(path, "def ui.window {\n handler:\"test.handler\"\n" + extra + views + "}\n");
    return ui_winsert(group, name, word, ("/" + path).c_str(), true);
  }

  // Null when there is no window, or when its handler is of another class.
  static probe_handler_t* handler_of(c_item_t* w) {
    ui_window_t* win = ui_window_of(w);
    return win ? dynamic_cast<probe_handler_t*>(win->get_handler()) : nullptr;
  }

  // One engine frame with the events queued before it.
  void frame(r_context_t* context = nullptr) {
    // The engine's frame comes first; the interface's pass then works on the input queued before
    // it.
    sys_frame();
    ui_process(context);
  }
  void key(int code, bool down) {
    inp_event_t e{down ? INP_EV_DOWN : INP_EV_UP, code, 0, 0, 0, 0};
    inp_event(&e);
    frame();
  }
  // The pointer to screen pixels (x, y) (y down from the top) and the first button down and up.
  void click(int x, int y) {
    // The move and the press share one frame and the release has the next, so a click gives three
    // events: move, down, up.
    inp_event_t c{INP_EV_CURSOR, 0, 0, 0, x, y};
    inp_event(&c);
    inp_event_t d{INP_EV_DOWN, INP_MOUSE_BUTTON, 0, 0, 0, 0};
    inp_event(&d);
    frame();
    inp_event_t u{INP_EV_UP, INP_MOUSE_BUTTON, 0, 0, 0, 0};
    inp_event(&u);
    frame();
  }
  // The trace lines that begin with prefix.
  static std::vector<std::string> traced(const std::string& prefix) {
    // A prefix can end inside a number: "action main 10" also picks "action main 100 12". A
    // closing space avoids that.
    std::vector<std::string> out;
    for (const std::string& l : ui_trace())
      if (l.rfind(prefix, 0) == 0) out.push_back(l);
    return out;
  }

  temp_tree_t tree;
  int live_before = 0;
};
