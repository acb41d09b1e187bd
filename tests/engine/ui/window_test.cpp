#include "ui_fixture.h"

namespace {

const char* const two_views =
    " rect:\"0 800 600 0\"\n"
    " def test.view { id:100 rect:\"10 110 500 400\" }\n"
    " def ui.comp.group {\n"
    "  id:50\n"
    "  def test.view { id:110 rect:\"10 200 300 280\" layer:2 }\n"
    " }\n";

TEST_F(ui_test, a_script_window_is_found_by_id_and_runs_its_hooks_in_order) {
  c_item_t* item = window("menu", "main", 0, two_views);
  ASSERT_NE(item, nullptr);
  EXPECT_EQ(ui_wget("menu", "main"), item);
  ui_window_t* w = ui_window_of(item);
  ASSERT_NE(w, nullptr);
  ui_view_t* v100 = w->find_view(100);
  ui_view_t* v110 = w->find_view(110);
  ASSERT_NE(v100, nullptr);
  ASSERT_NE(v110, nullptr);
  EXPECT_EQ(v110->parent_view(), w->find_view(50));
  EXPECT_EQ(v110->layer, 2);
  EXPECT_FLOAT_EQ(v110->rect.y0, 300);
  EXPECT_EQ(v110->get_window(), w);
  // The item tree holds the views as the game's searches walk it.
  EXPECT_EQ(ci_get_parent(v110->get_item()), w->find_view(50)->get_item());
  EXPECT_FALSE(w->is_visible());

  ui_wshow(item, 0);
  EXPECT_TRUE(w->is_visible());
  EXPECT_TRUE(v110->is_visible());
  ui_whide(item);
  EXPECT_FALSE(v110->is_visible());
  ui_wshow(item, UI_SHOW_FOCUS);
  ui_wremove(item);
  EXPECT_EQ(ui_wget("menu", "main"), nullptr);
  EXPECT_EQ(vx_ui_window_count(), 0);
  const std::vector<std::string> expected = {"init 100 0",  "init 110 0",   "setup 100", "setup 110",
                                             "create main", "show main",    "hide main", "show main",
                                             "hide main",   "destroy main", "end 110 0", "end 100 0"};
  EXPECT_EQ(ui_trace(), expected);
}

// The console key's binding runs "ui t NAME:GROUP".
TEST_F(ui_test, the_ui_command_shows_a_hidden_window_and_hides_a_shown_one) {
  c_item_t* w = window("system_02", "console", UI_WIN_SYSTEM, "");
  ui_trace().clear();
  cmd_execute("ui t console:system_02");
  EXPECT_TRUE(ui_window_of(w)->visible);
  cmd_execute("ui t console:system_02");
  EXPECT_FALSE(ui_window_of(w)->visible);
  EXPECT_EQ(ui_trace(), (std::vector<std::string>{"show console", "hide console"}));
  log_capture_t log;
  cmd_execute("ui t console:system_03");
  EXPECT_TRUE(log.contains("no window 'console' in group 'system_03'"));
  cmd_execute("ui x console:system_02");
  cmd_execute("ui t console");
  EXPECT_TRUE(log.contains("usage: ui t NAME:GROUP"));
  EXPECT_FALSE(ui_window_of(w)->visible);
}

TEST_F(ui_test, showing_a_window_of_a_group_hides_the_one_shown_before) {
  c_item_t* a = window("menu", "a", 0, "");
  c_item_t* b = window("menu", "b", 0, "");
  c_item_t* other = window("dialog", "c", 1, "");
  ui_wshow(a, 0);
  ui_wshow(other, 0);
  ui_trace().clear();
  ui_wshow(b, 0);
  EXPECT_EQ(ui_trace(), (std::vector<std::string>{"hide a", "show b"}));
  EXPECT_FALSE(ui_window_of(a)->visible);
  EXPECT_TRUE(ui_window_of(other)->visible);
  // Showing the shown window again changes nothing.
  ui_trace().clear();
  ui_wshow(b, 0);
  EXPECT_TRUE(ui_trace().empty());
}

TEST_F(ui_test, keys_reach_the_top_window_first) {
  struct win_t {
    const char* name;
    uint32_t word;
    bool consumes;
  };
  struct case_t {
    const char* what;
    std::vector<win_t> shown;  // in the order they are shown
    std::vector<std::string> reached;
  };
  const case_t cases[] = {
      {"plain windows, last shown on top", {{"a", 0, false}, {"b", 0, false}}, {"b", "a"}},
      {"a consumed key stops", {{"a", 0, false}, {"b", 0, true}}, {"b"}},
      {"a dialog keeps its keys", {{"a", 0, false}, {"d", UI_WIN_DIALOG, false}}, {"d"}},
      {"a dialog stays above a later plain window", {{"d", UI_WIN_DIALOG, false}, {"a", 0, false}}, {"d"}},
      {"the background comes last", {{"a", 0, false}, {"g", UI_WIN_BACKGROUND, false}}, {"a", "g"}},
      {"a passive window takes nothing", {{"a", 0, false}, {"p", UI_WIN_PASSIVE, false}}, {"a"}},
      {"the system band is topmost", {{"s", UI_WIN_SYSTEM | UI_WIN_DIALOG, false}, {"d", UI_WIN_DIALOG, false}}, {"s"}},
  };
  for (const case_t& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<c_item_t*> made;
    for (const win_t& w : c.shown) {
      // Each its own group, so that all stay shown.
      made.push_back(window(w.name, w.name, w.word, ""));
      handler_of(made.back())->consume = w.consumes;
      ui_wshow(made.back(), 0);
    }
    ui_trace().clear();
    key(UI_KEY_ESCAPE, true);
    std::vector<std::string> got;
    for (const std::string& l : traced("action "))
      if (l.find(" 7") == l.size() - 2) got.push_back(l.substr(7, l.find(' ', 7) - 7));
    EXPECT_EQ(got, c.reached);
    key(UI_KEY_ESCAPE, false);
    for (c_item_t* m : made) ui_wremove(m);
  }
}

TEST_F(ui_test, a_click_reaches_the_view_under_the_pointer) {
  c_item_t* item = window("menu", "main", 0,
                          " rect:\"0 800 600 0\"\n"
                          " def test.view { id:100 rect:\"10 110 500 400\" }\n"
                          " def test.view { id:101 rect:\"60 160 450 350\" layer:1 }\n"
                          " def test.view { id:102 rect:\"300 400 200 100\" active:false }\n");
  ui_wshow(item, 0);
  frame();
  struct {
    int x, y;  // screen pixels, y down (no context: one pixel a unit)
    const char* target;
  } cases[] = {
      {20, 150, "100"},    // only 100
      {80, 170, "101"},    // both: the higher layer
      {150, 250, "101"},   // only 101
      {350, 450, "main"},  // an inactive view: the window itself
      {700, 50, "main"},   // nothing there
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.target);
    ui_trace().clear();
    click(c.x, c.y);
    const std::vector<std::string> got = traced("action main ");
    const std::string t = c.target;
    EXPECT_NE(std::find(got.begin(), got.end(), "action main " + t + " 12"), got.end());
    EXPECT_NE(std::find(got.begin(), got.end(), "action main " + t + " 13"), got.end());
  }
  // Moving onto a view gives it the focus; moving off takes it away.
  ui_window_t* w = ui_window_of(item);
  inp_event_t move{INP_EV_CURSOR, 0, 0, 0, 20, 150};
  inp_event(&move);
  frame();
  EXPECT_EQ(w->get_focus(), w->find_view(100));
  EXPECT_TRUE(w->find_view(100)->focused);
  ui_trace().clear();
  move.x = 700;
  inp_event(&move);
  frame();
  EXPECT_EQ(w->get_focus(), nullptr);
  EXPECT_EQ(traced("action"), (std::vector<std::string>{"action main 100 1"}));
}

TEST_F(ui_test, a_captured_view_gets_every_event) {
  c_item_t* item = window("menu", "main", 0,
                          " rect:\"0 800 600 0\"\n"
                          " def test.view { id:100 rect:\"10 110 500 400\" }\n"
                          " def test.view { id:101 rect:\"300 400 500 400\" }\n");
  c_item_t* top = window("over", "top", 0, " def test.view { id:200 rect:\"0 800 600 0\" }\n");
  ui_wshow(item, 0);
  ui_window_t* w = ui_window_of(item);
  w->capture_events(w->find_view(100), true, false);
  ui_trace().clear();
  click(350, 150);
  key(UI_KEY_ENTER, true);
  key(UI_KEY_ENTER, false);
  for (const std::string& l : traced("event ")) EXPECT_EQ(l.substr(0, 10), "event 100 ") << l;
  EXPECT_EQ(traced("event ").size(), 5u);  // the move, down, up, key down, key up
  // Given back with a notification (after the one for the end of its press);
  // the click goes where it points again.
  w->capture_events(w->find_view(100), false, true);
  EXPECT_EQ(traced("notify "), (std::vector<std::string>{"notify 100 4", "notify 100 8"}));
  ui_trace().clear();
  click(350, 150);
  EXPECT_FALSE(traced("event 101 1").empty());
  // A window-wide capture also takes what another window is shown over.
  ui_wshow(top, 0);
  w->capture_events(w->find_view(100), true, true);
  ui_trace().clear();
  key(UI_KEY_ENTER, true);
  key(UI_KEY_ENTER, false);
  EXPECT_EQ(traced("event "), (std::vector<std::string>{"event 100 2", "event 100 2"}));
}

TEST_F(ui_test, the_view_a_press_went_to_hears_when_it_ends_elsewhere) {
  c_item_t* item = window("menu", "main", 0,
                          " def test.view { id:100 rect:\"10 110 500 400\" }\n"
                          " def test.view { id:101 rect:\"300 400 500 400\" }\n");
  ui_wshow(item, 0);
  inp_event_t at{INP_EV_CURSOR, 0, 0, 0, 20, 150};
  inp_event(&at);
  inp_event_t down{INP_EV_DOWN, INP_MOUSE_BUTTON, 0, 0, 0, 0};
  inp_event(&down);
  frame();
  at.x = 350;
  inp_event(&at);
  frame();
  ui_trace().clear();
  inp_event_t up{INP_EV_UP, INP_MOUSE_BUTTON, 0, 0, 0, 0};
  inp_event(&up);
  frame();
  // The release goes where the pointer is; the press's view is told it ended.
  EXPECT_EQ(traced("event "), (std::vector<std::string>{"event 101 1"}));
  EXPECT_EQ(traced("notify "), (std::vector<std::string>{"notify 100 4"}));
}

TEST_F(ui_test, a_window_removed_by_its_own_handler_ends_after_the_frame) {
  c_item_t* item = window("menu", "main", 0, " def test.view { id:100 rect:\"0 800 600 0\" }\n");
  ui_wshow(item, 0);
  handler_of(item)->remove_on_key = true;
  key(UI_KEY_ESCAPE, true);
  EXPECT_EQ(ui_wget("menu", "main"), nullptr);
  EXPECT_EQ(vx_ui_window_count(), 0);
  EXPECT_NE(std::find(ui_trace().begin(), ui_trace().end(), "destroy main"), ui_trace().end());
}

// A window removed by the step of a window below it is neither stepped nor
// drawn in that frame, and the frames after step only the window left.
TEST_F(ui_test, a_window_removed_by_another_windows_step_is_not_stepped_again) {
  const std::string view = " def test.view { id:100 rect:\"0 800 600 0\" }\n";
  c_item_t* below = window("a", "below", 0, view);
  c_item_t* above = window("b", "above", 0, view);
  ui_wshow(below, 0);
  ui_wshow(above, 0);
  handler_of(below)->trace_steps = handler_of(above)->trace_steps = true;
  frame();
  EXPECT_EQ(traced("step "), (std::vector<std::string>{"step below", "step above"}));
  ui_trace().clear();
  handler_of(below)->remove_in_step = above;
  frame();
  frame();
  EXPECT_EQ(traced("step "), (std::vector<std::string>{"step below", "step below"}));
  EXPECT_EQ(ui_wget("b", "above"), nullptr);
  EXPECT_EQ(vx_ui_window_count(), 1);
}

TEST_F(ui_test, tab_moves_the_focus_through_the_tab_order) {
  c_item_t* item = window("menu", "main", 0,
                          " def test.view { id:1 tab:2 }\n"
                          " def test.view { id:2 tab:1 }\n"
                          " def test.view { id:3 tab:-1 }\n"
                          " def test.view { id:4 tab:3 visible:false }\n");
  ui_wshow(item, 0);
  frame();
  ui_window_t* w = ui_window_of(item);
  std::vector<int> order;
  for (int i = 0; i < 3; ++i) {
    key(UI_KEY_TAB, true);
    key(UI_KEY_TAB, false);
    order.push_back(w->get_focus() ? w->get_focus()->get_rid() : 0);
  }
  EXPECT_EQ(order, (std::vector<int>{2, 1, 2}));
}

TEST_F(ui_test, spawned_views_join_a_window_and_orphans_end_with_the_interface) {
  c_item_t* item = window("menu", "main", 0, " def ui.comp.group { id:50 }\n");
  ui_window_t* w = ui_window_of(item);
  c_item_t* v = ui_spawn_ci("test.view");
  ASSERT_NE(v, nullptr);
  auto* view = dynamic_cast<ui_view_t*>(entity_of_item(v));
  view->set_field("id", "300");
  ASSERT_TRUE(ui_init_ci(v));
  ASSERT_TRUE(w->insert_view(view, w->find_view(50)));
  EXPECT_FALSE(w->insert_view(view, nullptr));  // once only
  ASSERT_TRUE(ui_setup(v));
  EXPECT_EQ(w->find_view(300), view);
  EXPECT_EQ(traced("init 300"), (std::vector<std::string>{"init 300 0"}));
  EXPECT_EQ(ui_spawn_ci("test.handler"), nullptr);
  // Never inserted: the shutdown ends it (the fixture counts live entities).
  ASSERT_NE(ui_spawn_ci("test.view"), nullptr);
}

// A search by id follows the window's tree and ids: a view inserted, a view
// ended, an id edited; of two views with one id the first in the tree.
TEST_F(ui_test, a_search_by_id_follows_the_tree_as_it_changes) {
  c_item_t* item = window("menu", "main", 0,
                          " def ui.comp.group { id:50\n  def test.view { id:100 rect:\"0 10 10 0\" } }\n"
                          " def test.view { id:200 rect:\"0 10 10 0\" }\n");
  ui_window_t* w = ui_window_of(item);
  ui_view_t* first = w->find_view(100);
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(w->find_view(300), nullptr);
  auto spawn = [&](const char* id, ui_view_t* parent) {
    c_item_t* v = ui_spawn_ci("test.view");
    auto* view = dynamic_cast<ui_view_t*>(entity_of_item(v));
    view->set_field("id", id);
    EXPECT_TRUE(ui_init_ci(v));
    EXPECT_TRUE(w->insert_view(view, parent));
    EXPECT_TRUE(ui_setup(v));
    return view;
  };
  // Inserted after the first of its id, and with a new one.
  ui_view_t* second = spawn("100", nullptr);
  ui_view_t* new_one = spawn("300", w->find_view(50));
  EXPECT_EQ(w->find_view(100), first);
  EXPECT_EQ(w->find_view(300), new_one);
  // The first ended: the second answers.
  entity_delete(first);
  EXPECT_EQ(w->find_view(100), second);
  // Ids edited: the old one no longer answers, the new one does.
  new_one->set_field("id", "400");
  EXPECT_EQ(w->find_view(300), nullptr);
  EXPECT_EQ(w->find_view(400), new_one);
  // Inserted before the first of its id in the tree: it answers now.
  ui_view_t* later = w->find_view(200);
  ui_view_t* earlier = spawn("200", w->find_view(50));
  EXPECT_EQ(w->find_view(200), earlier);
  earlier->set_field("id", "500");
  EXPECT_EQ(w->find_view(200), later);
  EXPECT_EQ(w->find_view(500), earlier);
}

TEST_F(ui_test, control_bits_classify_events) {
  struct {
    int type;
    uint32_t buttons;
    uint16_t key;
    uint8_t pressed;
    uint32_t bits;
  } cases[] = {
      {UI_EV_MOUSE, UI_BUTTON_1, 0, 1, UI_CTRL_PRESS},
      {UI_EV_MOUSE, UI_BUTTON_1, 0, 0, UI_CTRL_RELEASE},
      {UI_EV_MOUSE, UI_BUTTON_2, 0, 1, 0},
      {UI_EV_KEY, 0, UI_KEY_ENTER, 1, UI_CTRL_PRESS},
      {UI_EV_KEY, 0, UI_KEY_PAD_ENTER, 0, UI_CTRL_RELEASE},
      {UI_EV_KEY, 0, UI_KEY_ESCAPE, 1, UI_CTRL_DISMISS},
      {UI_EV_KEY, 0, UI_KEY_LEFT, 1, UI_CTRL_LEFT},
      {UI_EV_KEY, 0, UI_KEY_RIGHT, 1, UI_CTRL_RIGHT},
      {UI_EV_KEY, 0, UI_KEY_UP, 1, UI_CTRL_UP},
      {UI_EV_KEY, 0, UI_KEY_DOWN, 1, UI_CTRL_DOWN},
      {UI_EV_KEY, 0, UI_KEY_DOWN, 0, 0},
      {UI_EV_MOVE, UI_BUTTON_1, 0, 1, 0},
  };
  for (const auto& c : cases) {
    ui_event_t e;
    e.type = c.type;
    e.buttons = c.buttons;
    e.key = c.key;
    e.pressed = c.pressed;
    EXPECT_EQ(ui_get_ctrlcallback(&e), c.bits) << c.type << " " << c.key;
  }
}

TEST_F(ui_test, key_events_carry_the_character_and_the_modifiers) {
  c_item_t* item = window("menu", "main", 0, " def test.view { id:100 rect:\"0 800 600 0\" }\n");
  ui_wshow(item, 0);
  ui_window_t* w = ui_window_of(item);
  w->focus(w->find_view(100));
  // A posted event takes the same way as the host's.
  ui_event_t e;
  e.type = UI_EV_KEY;
  e.key = UI_KEY_SPACE;
  e.pressed = 1;
  e.ch = ' ';
  ui_post_event(&e);
  frame();
  key(0x1E, true);  // a
  key(0x1E, false);
  key(UI_KEY_LSHIFT, true);
  key(0x1E, true);
  key(0x1E, false);
  key(UI_KEY_LSHIFT, false);
  key(UI_KEY_RCTRL, true);
  key(UI_KEY_C, true);
  const std::vector<std::string> expected = {"key 100 57 32 0", "key 100 30 97 0",  "key 100 42 0 1",
                                             "key 100 30 65 1", "key 100 157 0 32", "key 100 46 0 32"};
  EXPECT_EQ(traced("key "), expected);
  // The handler heard each key through the view's action.
  EXPECT_EQ(traced("action main 100 7").size(), 6u);
}

}  // namespace

// A window the game's step shows on a key pressed in that frame (a key bound
// to open it) does not also take that press; the key's next press reaches it.
TEST_F(ui_test, a_window_opened_on_a_key_does_not_take_that_press) {
  c_item_t* w = window("system", "report", 0, " rect:\"0 800 600 0\"\n def test.view { id:100 rect:\"10 110 500 400\" }\n");
  ASSERT_TRUE(w);
  ui_wshow(w, 0);
  ui_whide(w);
  ui_trace().clear();
  inp_event_t down{INP_EV_DOWN, UI_KEY_ESCAPE, 0, 0, 0, 0};
  inp_event(&down);
  sys_frame();
  ui_wshow(w, UI_SHOW_FOCUS);  // as the game's step does, before the interface's pass
  ui_process(nullptr);
  EXPECT_TRUE(traced("action report").empty()) << "the opening press: " << ::testing::PrintToString(ui_trace());
  key(UI_KEY_ESCAPE, false);
  ui_trace().clear();
  key(UI_KEY_ESCAPE, true);
  EXPECT_FALSE(traced("action report").empty()) << "a later press";
  key(UI_KEY_ESCAPE, false);
  ui_wremove(w);
}
