/*
 * Makes windows from script text, good and faulty, and checks what comes of them. The tests write
 * scripts into the fixture's file tree, hand the path to ui_winsert, then compare the view tree
 * and the logged lines with what the script said. Faults are logged while the window is being
 * made, so the log capture has to be constructed before ui_winsert. A fault in a view or in the
 * handler's name still gives a window; a script without exactly one usable window object gives
 * null.
 */
#include "ui_fixture.h"

namespace {

// Counts by walking the tree with its own stack, because find_view stops at the first match and
// cannot show a duplicate. The window itself is not counted, even if its id is the one asked for.
int views_with_id(ui_window_t* w, int id) {
  int n = 0;
  std::vector<ui_view_t*> stack{w};
  while (!stack.empty()) {
    ui_view_t* v = stack.back();
    stack.pop_back();
    if (v != w && v->get_rid() == id) ++n;
    for (int i = 0; i < v->view_count(); ++i) stack.push_back(v->view_at(i));
  }
  return n;
}

// Both parts have to be in the same line: a script's name in one line and the cause in another do
// not count.
bool logged(const log_capture_t& log, const std::string& a, const std::string& b) {
  for (const std::string& l : log.lines())
    if (l.find(a) != std::string::npos && l.find(b) != std::string::npos) return true;
  return false;
}

TEST_F(ui_test, a_faulty_view_is_left_out_and_the_rest_of_the_window_works) {
  script("ui/bad.esc",
         "def ui.window {\n"
         " handler:\"test.handler\"\n"
         " def test.view { id:100 }\n"
         " def ui.comp.nosuch { id:120 def test.view { id:121 } }\n"
         " def test.view { id:100 rect:\"1 2 3 4\" }\n"
         " def test.view { id:130 rect:\"wide\" }\n"
         " def test.view { id:140 fail_at:0 def test.view { id:141 } }\n"
         " def test.view { id:150 }\n"
         "}\n");
  log_capture_t log;
  c_item_t* item = ui_winsert("menu", "bad", 0, "/ui/bad.esc", true);
  ASSERT_NE(item, nullptr);
  ui_window_t* w = ui_window_of(item);
  EXPECT_TRUE(logged(log, "/ui/bad.esc", "unknown view type 'ui.comp.nosuch'"));
  EXPECT_TRUE(logged(log, "/ui/bad.esc", "id 100 is given twice"));
  EXPECT_TRUE(logged(log, "/ui/bad.esc", "'rect'"));
  EXPECT_TRUE(logged(log, "/ui/bad.esc", "cannot start"));
  // The unknown view and its children are not there; the duplicate is, and
  // searches find the first.
  EXPECT_EQ(w->find_view(120), nullptr);
  EXPECT_EQ(w->find_view(121), nullptr);
  // Both views with id 100 were made, although the log complains of the second.
  EXPECT_EQ(views_with_id(w, 100), 2);
  // The first view 100 has no rect and so stays at 0; the second would answer 1.
  EXPECT_FLOAT_EQ(w->find_view(100)->rect.x0, 0);
  // A rect that cannot be read costs the view that field, not its place in the window.
  EXPECT_NE(w->find_view(130), nullptr);
  // A view that cannot start ends with its children; the views after it stay.
  EXPECT_EQ(w->find_view(140), nullptr);
  EXPECT_EQ(w->find_view(141), nullptr);
  EXPECT_NE(w->find_view(150), nullptr);
  // fail_at:0 matches the one init code, 0, so init fails. destroy still runs for view 140, while
  // its child 141 leaves no line. The other views are still alive here and have none either.
  EXPECT_EQ(traced("end "), (std::vector<std::string>{"end 140 0"}));
  EXPECT_EQ(traced("create "), (std::vector<std::string>{"create bad"}));
  ui_wshow(item, 0);
  EXPECT_TRUE(w->find_view(150)->is_visible());
}

TEST_F(ui_test, a_search_by_id_finds_the_first_view_in_walk_order_at_any_depth) {
  // Id 300 is given twice: three levels down with x0 1, and later at the top level with x0 5. A
  // search level by level would meet the 5 first, so the 1 expected below shows that the walk goes
  // down into a view's children before its next sibling.
  script("ui/ids.esc",
         "def ui.window {\n"
         " handler:\"test.handler\"\n"
         " def test.view { id:200 def test.view { id:210 def test.view { id:300 rect:\"1 2 3 4\" } } }\n"
         " def test.view { id:300 rect:\"5 6 7 8\" }\n"
         " def test.view { id:220 def test.view { id:400 } }\n"
         "}\n");
  log_capture_t log;
  c_item_t* item = ui_winsert("menu", "ids", 0, "/ui/ids.esc", true);
  ASSERT_NE(item, nullptr);
  ui_window_t* w = ui_window_of(item);
  ASSERT_NE(w->find_view(300), nullptr);
  EXPECT_FLOAT_EQ(w->find_view(300)->rect.x0, 1);
  ASSERT_NE(w->find_view(400), nullptr);
  EXPECT_EQ(w->find_view(220)->view_at(0), w->find_view(400));
  EXPECT_EQ(w->find_view(999), nullptr);
}

TEST_F(ui_test, a_script_that_gives_no_window_is_refused_with_its_name) {
  // The made column parts the two outcomes: the first five cases are refused, while a bad handler
  // name is logged and the window is made all the same.
  struct {
    const char* what;
    const char* text;  // null: no file
    bool made;
    const char* logged;
  } cases[] = {
      {"missing", nullptr, false, "window script"},
      {"unreadable", "def ui.window {\n id:1\n", false, ""},
      {"not a window", "def test.view {\n}\n", false, "is not a window"},
      {"unknown type", "def ui.nowindow {\n}\n", false, "unknown window type 'ui.nowindow'"},
      {"two windows", "def ui.window {\n}\ndef ui.window {\n}\n", false, "one window object, not 2"},
      {"unknown handler", "def ui.window {\n handler:\"test.none\"\n}\n", true, "not a window handler"},
      {"a view as handler", "def ui.window {\n handler:\"test.view\"\n}\n", true, "not a window handler"},
  };
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Each case has a path of its own, so the missing case cannot pick up a script written for
    // another one.
    const std::string path = "ui/case" + std::to_string(n++) + ".esc";
    if (c.text) script(path, c.text);
    // A fresh capture for each case keeps an earlier case's line from satisfying this one.
    log_capture_t log;
    c_item_t* item = ui_winsert("menu", c.what, 0, ("/" + path).c_str(), true);
    EXPECT_EQ(item != nullptr, c.made);
    // A line names the script and the cause.
    EXPECT_TRUE(logged(log, "/" + path, c.logged)) << (log.lines().empty() ? "" : log.lines()[0]);
    if (item) ui_wremove(item);
  }
  EXPECT_EQ(vx_ui_window_count(), 0);
}

}  // namespace

namespace {

// Counts lines, where logged() stops at the first match, so that a repeated report shows.
int lines_with(const log_capture_t& log, const std::string& part) {
  int n = 0;
  for (const std::string& l : log.lines())
    if (l.find(part) != std::string::npos) ++n;
  return n;
}

}  // namespace

// Windows made many times from one script (the sign boards) report its faults once.
TEST_F(ui_test, a_fault_of_a_script_is_logged_once_however_many_windows_it_makes) {
  script("ui/board.esc", "def ui.window {\n def ui.comp.nosuch { id:100 }\n def test.view { id:110 }\n}\n");
  script("ui/other.esc", "def ui.window {\n def ui.comp.nosuch { id:100 }\n}\n");
  log_capture_t log;
  for (int i = 0; i < 5; ++i) ASSERT_NE(ui_winsert("3d", "", UI_WIN_3D, "/ui/board.esc", true), nullptr);
  ASSERT_NE(ui_winsert("3d", "", UI_WIN_3D, "/ui/other.esc", true), nullptr);
  // Six windows with the same fault in two scripts give two lines, one for each script and not one
  // for each window.
  EXPECT_EQ(lines_with(log, "unknown view type 'ui.comp.nosuch'"), 2);
  EXPECT_EQ(lines_with(log, "/ui/board.esc"), 1);
}
