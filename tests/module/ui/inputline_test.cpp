// The input line, the history line, the log view and the tooltip on the real
// engine user interface: edits through key events (scripted and direct), the
// window's veto, the clipboard stand-in, repeat and blink, the cut to what
// fits, history recall and completion, the log's page and the tooltip's shift.
#include <algorithm>
#include <cstring>
#include <strings.h>

#include "ui/ui_historyline.h"
#include "ui/ui_inputline.h"
#include "ui/ui_logview.h"
#include "ui_kit.h"
#include "vx/api.h"
#include "vx/log.h"
#include "vx/win32.h"

namespace {

// Logs actions 3 and 4 with their text and refuses proposals while veto is set.
struct veto_handler_t : public ui_handler_t {
  // Static because the window creates its handler itself from the registered type, so a test has
  // no instance to set.
  static inline bool veto = false;
  // What handle returns on a refusal. The refusal counts just when this is true; with false the
  // line makes the edit although allow is 0.
  static inline bool answer = true;
  // Texts are logged as "action 3" or "action 4" with the text in quotes, and a press without text
  // as a bare "action 2". Logging comes before the veto, so refused proposals are in the log too.
  bool handle(ui_view_t* view, int type, ui_act_param_t* param) override {
    if ((type == UI_ACT_TEXT_CHANGING || type == UI_ACT_TEXT_CHANGED || type == UI_ACT_PRESS) && param &&
        param->data)
      probe_log().push_back("action " + std::to_string(type) + " \"" + static_cast<const char*>(param->data) + "\"");
    else if (type == UI_ACT_PRESS)
      probe_log().push_back("action 2");
    if (type == UI_ACT_TEXT_CHANGING && veto) {
      param->allow = 0;
      return answer;
    }
    return ui_handler_t::handle(view, type, param);
  }
};
// Builds the handler in the storage given, or on the heap when there is none. The destroy function
// has to match: placed storage belongs to the caller, so it runs the destructor and frees nothing.
entity_t* veto_create(void* m) { return m ? new (m) veto_handler_t : new veto_handler_t; }
void veto_destroy(entity_t* e, bool placed) {
  if (placed)
    e->~entity_t();
  else
    delete e;
}
// The name is the one the scripts of line_window give as their handler, and the size tells how
// much storage a placed handler needs.
const entity_reg_t veto_record = {"test.veto", 0, 0, nullptr, nullptr, sizeof(veto_handler_t), veto_create,
                                  veto_destroy};

// A key event, pressed unless told otherwise. The character passes through uint8_t so that one
// above 127 does not turn into a negative number.
ui_event_t key(uint16_t code, char ch = 0, uint8_t mods = 0, bool pressed = true) {
  ui_event_t e;
  e.type = UI_EV_KEY;
  e.key = code;
  e.ch = static_cast<uint8_t>(ch);
  e.modifiers = mods;
  e.pressed = pressed;
  return e;
}

// Follows the Win32 order: open, empty, set, close. The block must be movable and hold the
// terminating zero that CF_TEXT asks for. It is not freed here, because the clipboard owns it once
// SetClipboardData has taken it.
void put_clipboard(const char* text) {
  ASSERT_TRUE(OpenClipboard(nullptr));
  EmptyClipboard();
  HGLOBAL h = GlobalAlloc(GMEM_MOVEABLE, std::strlen(text) + 1);
  std::memcpy(GlobalLock(h), text, std::strlen(text) + 1);
  GlobalUnlock(h);
  SetClipboardData(CF_TEXT, h);
  CloseClipboard();
}

class inputline_test : public ui_kit_test {
 protected:
  void SetUp() override {
    ui_kit_test::SetUp();
    for (const entity_reg_t* r : {&ui_common_inputline_record, &ui_historyline_record, &ui_logview_record,
                                  &ui_tooltip_record, &veto_record})
      ASSERT_TRUE(entity_register(r));
    // The switches are static and outlive a test, so each test starts with them reset.
    veto_handler_t::veto = false;
    veto_handler_t::answer = true;
  }

  // A shown window of the veto handler with the views; the view of id 1 focused.
  c_item_t* line_window(const std::string& views) {
    put("ui/line.esc", "def ui.window {\n handler:\"test.veto\"\n" + views + "}\n");
    c_item_t* w = ui_winsert("test", "line", 0, "/ui/line.esc", true);
    if (!w) return nullptr;
    ui_wshow(w, 0);
    // The log view and tooltip windows have no view of id 1; they are shown without a focused
    // view.
    if (ui_view_t* v = view(w, 1)) ui_window_of(w)->focus(v);
    return w;
  }
  // One line, 200 wide and 20 high. The extra attributes go into the same block, and the type can
  // name a derived view such as the history line. Gives null when the window or the view is
  // missing.
  ui_inputline_t* line(const char* extra = "", const char* type = "ui.comp.common.inputline") {
    c_item_t* w = line_window(std::string(" def ") + type + " { id:1 rect:\"100 300 300 280\" " + extra + "}\n");
    return w ? view<ui_inputline_t>(w, 1) : nullptr;
  }
  // A key through the line's own handling; true when it was consumed.
  static bool send(ui_inputline_t* l, ui_event_t e) {
    l->handle_event(&e);
    // A handler marks an event as consumed by setting its type to none. The event is passed by
    // value, so the caller's copy stays as it was.
    return e.type == UI_EV_NONE;
  }
};

TEST_F(inputline_test, a_text_too_wide_is_cut_to_the_prefix_that_fits_and_the_cursor_follows) {
  ui_inputline_t* l = line();
  ASSERT_NE(l, nullptr);
  const std::string wide(80, 'W');
  l->set_text(wide.c_str(), false);
  l->set_cursor(0, true);
  // With true the position counts from the end, so 0 is behind the last of the 80 characters. The
  // text is still whole here; the cut comes with the next frame.
  EXPECT_EQ(l->get_cursor(), 80u);
  frames(1);
  const size_t kept = l->get_text().size();
  ASSERT_GT(kept, 0u);
  ASSERT_LT(kept, 80u);
  EXPECT_EQ(l->get_text(), wide.substr(0, kept));
  EXPECT_EQ(l->get_cursor(), kept);
  // One more character would not fit; what is kept renders whole.
  ui_rect_t box = l->rect;
  // Measures with the line's own rectangle on the 800 by 600 screen, so the text is laid out under
  // the same bounds as in the view.
  zml_set_bounds(800, 600, &box, true);
  ui_rect_t b;
  ASSERT_TRUE(zml_get_bounds(("<verbatim>" + wide.substr(0, kept) + "</verbatim>").c_str(), &b));
  EXPECT_LE(b.x1, l->rect.x1 + 0.5f);
  l->set_text(wide.substr(0, kept + 1).c_str(), true);
  frames(1);
  EXPECT_EQ(l->get_text().size(), kept);
}

TEST_F(inputline_test, a_typed_end_of_verbatim_shows_as_typed) {
  ui_inputline_t* l = line();
  l->set_text("a</VerBatim>b", false);
  frames(1);
  EXPECT_EQ(l->get_text(), "a</VerBatim>b") << "13 glyphs for 13 characters: nothing cut";
  // The closing tag is split after its first character and the rest goes into a second verbatim
  // section, so the tag never stands whole inside the text. The match ignores case.
  EXPECT_EQ(verbatim_markup("a</verbatim>", false), "<VERBATIM>a<</VERBATIM><VERBATIM>/verbatim></VERBATIM>");
}

TEST_F(inputline_test, the_style_takes_the_text_by_replacement_never_as_a_format) {
  // Just the %s is replaced. Were the style handed to a printf function, %d would read an argument
  // that is not there and %n would write through one.
  ui_inputline_t* l = line("style:\"%d %s %n\"");
  l->set_text("ab", false);
  frames(1);
  EXPECT_EQ(l->get_text(), "ab") << "renders \"%d ab %n\" and keeps its two glyphs of text";
}

TEST_F(inputline_test, a_full_limit_refuses_inserts_but_overwrite_replaces) {
  ui_inputline_t* l = line("limit:5");
  l->set_text("abcde", false);
  l->set_cursor(2, false);
  // The character to insert travels in ch. The key counts as consumed even when the limit refuses
  // it.
  EXPECT_TRUE(send(l, key(0x2D, 'x')));
  EXPECT_EQ(l->get_text(), "abcde");
  EXPECT_TRUE(send(l, key(UI_KEY_INSERT)));
  EXPECT_FALSE(l->insert_mode());
  EXPECT_TRUE(send(l, key(0x2D, 'x')));
  // Overwriting at position 2 replaces the c, so the length stays 5 and the limit is not touched.
  EXPECT_EQ(l->get_text(), "abxde");
  EXPECT_EQ(l->get_cursor(), 3u);
  // The limit holds for set_text and insert_text alike.
  l->set_text("123456789", false);
  EXPECT_EQ(l->get_text(), "12345");
  l->set_text("123", false);
  l->insert_text(1, "abcdef");
  // Three characters under a limit of 5 leave room for two, so "ab" goes in at position 1 and the
  // rest is dropped.
  EXPECT_EQ(l->get_text(), "1ab23");
}

TEST_F(inputline_test, a_window_refusing_action_3_keeps_the_text_and_one_answering_false_does_not) {
  ui_inputline_t* l = line();
  l->set_text("ab", false);
  l->set_cursor(0, true);
  veto_handler_t::veto = true;
  struct row_t {
    ui_event_t ev;
    bool answer;
    const char* text;
  };
  // The rows run in order on one line, each starting from the text the row before it left: "ab",
  // then "abx" when the answer is false, back to "ab", and after Home a delete that first fails
  // and then leaves "b".
  const row_t rows[] = {{key(0x2D, 'x'), true, "ab"},     {key(UI_KEY_BACKSPACE), true, "ab"},
                        {key(0x2D, 'x'), false, "abx"},   {key(UI_KEY_BACKSPACE), false, "ab"},
                        {key(UI_KEY_HOME), true, "ab"},   {key(UI_KEY_DELETE), true, "ab"},
                        {key(UI_KEY_DELETE), false, "b"}};
  for (const row_t& r : rows) {
    veto_handler_t::answer = r.answer;
    EXPECT_TRUE(send(l, r.ev));
    EXPECT_EQ(l->get_text(), r.text);
  }
  probe_log().clear();
  veto_handler_t::veto = false;
  EXPECT_TRUE(send(l, key(0x2D, 'x')));
  // Action 3 carries the proposed text, action 4 the same text once it is in place. The cursor is
  // still at 0 from the Home row, so x lands in front.
  EXPECT_EQ(probe_log(), (std::vector<std::string>{"action 3 \"xb\"", "action 4 \"xb\""}));
}

TEST_F(inputline_test, word_jumps_stop_where_the_class_of_character_changes) {
  ui_inputline_t* l = line();
  l->set_text("ab cd", false);
  l->set_cursor(0, true);
  EXPECT_TRUE(send(l, key(UI_KEY_LEFT, 0, UI_MOD_LCTRL)));
  EXPECT_EQ(l->get_cursor(), 4u) << "the end and the letter differ in class";
  l->set_cursor(0, false);
  EXPECT_TRUE(send(l, key(UI_KEY_RIGHT, 0, UI_MOD_RCTRL)));
  // From 0 the jump passes "ab" and stops at the blank, where the class changes. The plain arrow
  // then moves a single step to 3.
  EXPECT_EQ(l->get_cursor(), 2u);
  EXPECT_TRUE(send(l, key(UI_KEY_RIGHT)));
  EXPECT_EQ(l->get_cursor(), 3u);
  EXPECT_TRUE(send(l, key(UI_KEY_END)));
  EXPECT_EQ(l->get_cursor(), 5u);
  EXPECT_TRUE(send(l, key(UI_KEY_RIGHT))) << "consumed though nothing moves";
}

TEST_F(inputline_test, paste_turns_a_tab_into_a_space_puts_the_cursor_at_0_and_asks_the_window) {
  ui_inputline_t* l = line();
  l->set_text("old", false);
  l->set_cursor(0, true);
  put_clipboard("a\tb");
  probe_log().clear();
  // The paste takes effect although the key is reported as not consumed. It replaces the whole
  // text, so nothing of "old" is left.
  EXPECT_FALSE(send(l, key(UI_KEY_V, 'v', UI_MOD_LCTRL)));
  EXPECT_EQ(l->get_text(), "a b");
  EXPECT_EQ(l->get_cursor(), 0u);
  EXPECT_EQ(probe_log(), (std::vector<std::string>{"action 3 \"a b\"", "action 4 \"a b\""}));
  veto_handler_t::veto = true;
  put_clipboard("zz");
  send(l, key(UI_KEY_V, 'v', UI_MOD_LCTRL));
  EXPECT_EQ(l->get_text(), "a b") << "the veto holds for pasted text";
  // Copy puts the whole text on the clipboard and passes the key on.
  EXPECT_FALSE(send(l, key(UI_KEY_C, 'c', UI_MOD_LCTRL)));
  ASSERT_TRUE(OpenClipboard(nullptr));
  HANDLE h = GetClipboardData(CF_TEXT);
  ASSERT_NE(h, nullptr);
  EXPECT_STREQ(static_cast<const char*>(GlobalLock(h)), "a b");
  // The handle still belongs to the clipboard, so it is unlocked but not freed.
  GlobalUnlock(h);
  CloseClipboard();
}

TEST_F(inputline_test, the_cursor_blinks_in_insert_mode_and_stands_in_overwrite_mode) {
  ui_inputline_t* l = line();
  std::vector<bool> seen;
  // Forty frames of 0.02 s are 0.8 s, long enough to see the cursor both shown and hidden.
  for (int i = 0; i < 40; ++i) {
    frames(1);
    seen.push_back(l->cursor_shown());
  }
  EXPECT_NE(std::count(seen.begin(), seen.end(), true), 0);
  EXPECT_NE(std::count(seen.begin(), seen.end(), false), 0);
  send(l, key(UI_KEY_INSERT));
  for (int i = 0; i < 40; ++i) {
    frames(1);
    EXPECT_TRUE(l->cursor_shown()) << i;
  }
}

TEST_F(inputline_test, a_held_key_repeats_after_three_quarters_of_a_second_then_every_twentieth) {
  ui_inputline_t* l = line();
  l->set_text(std::string(30, 'a').c_str(), false);
  l->set_cursor(0, true);
  // 0.02 s a frame: pressed in the first frame, held 1.5 s.
  std::vector<std::string> script = {"down larrow"};
  // Resizing pads with empty entries, one for each frame: the key goes down in entry 0 and up in
  // entry 75, which is 1.5 s, and the last four entries run idle.
  script.resize(75);
  script.push_back("up larrow");
  script.resize(80);
  // 36 frames are 0.72 s, so just the press itself has moved the cursor, from 30 to 29. The next
  // four bring the time to 0.8 s and pass the first repeat.
  input(std::vector<std::string>(script.begin(), script.begin() + 36));
  EXPECT_EQ(l->get_cursor(), 29u) << "no repeat before 0.75 s";
  input(std::vector<std::string>(script.begin() + 36, script.begin() + 40));
  EXPECT_EQ(l->get_cursor(), 28u) << "the first repeat at 0.75 s";
  input(std::vector<std::string>(script.begin() + 40, script.end()));
  // Then one step each time 0.05 s has run out (three frames of 0.02 s).
  EXPECT_EQ(l->get_cursor(), 28u - 12u);
  frames(20);
  EXPECT_EQ(l->get_cursor(), 16u) << "the release ended it";
}

TEST_F(inputline_test, a_buffer_that_cannot_grow_logs_keeps_the_text_and_lowers_the_limit) {
  ui_inputline_t* l = line();
  l->set_text("keep", false);
  log_capture_t log;
  // The value is 2 to the power of 31 plus 1, a size the buffer cannot get. The limit falls back
  // to 31, one less than the 32 bytes held, which leaves room for the terminating zero.
  ASSERT_TRUE(l->set_field("limit", "2147483649"));
  frames(1);
  EXPECT_TRUE(log.contains("cannot realloc buffer to size")) << log.text();
  EXPECT_EQ(l->limit, 31u);
  EXPECT_EQ(l->capacity(), 32u);
  EXPECT_EQ(l->get_text(), "keep");
}

TEST_F(inputline_test, the_cursor_box_stands_at_its_glyph) {
  ui_inputline_t* l = line("cursor:\"<img src=/ui/box.mat width=4 height=2 color=FF0000FF>\"", "ui.comp.historyline");
  l->set_text("abc", false);
  l->set_cursor(1, false);
  // Overwrite mode keeps the cursor standing; in insert mode the golden frame would depend on the
  // phase of the blink.
  send(l, key(UI_KEY_INSERT));
  frames(2);
  gfx_rec_trace_clear();
  frames(1);
  expect_golden("inputline_cursor", draws_by_frame());
}

TEST_F(inputline_test, the_mouse_places_the_cursor_at_the_nearest_glyph) {
  ui_inputline_t* l = line();
  l->set_text("abcdef", false);
  frames(1);
  ui_event_t e;
  e.type = UI_EV_MOUSE;
  e.buttons = UI_BUTTON_1;
  e.pressed = 1;
  // Half a unit right of the line's left edge at 100. The event goes straight to the view, so y is
  // already in view coordinates, between 280 and 300.
  e.x = 100.5f;
  e.y = 295;
  l->handle_event(&e);
  EXPECT_EQ(l->get_cursor(), 0u);
  e.x = 299;
  l->handle_event(&e);
  EXPECT_EQ(l->get_cursor(), 5u) << "right of the text: the last glyph is the nearest";
}

TEST_F(inputline_test, the_template_gives_style_cursor_and_options_and_a_missing_limit_keeps_the_script_s) {
  // The look attribute picks a template by name. What the template sets wins over the script:
  // style "x" gives way to the template's, and limit 7 to the 3 of "short". What it leaves out
  // keeps the script's value or the default.
  put("defs/ui/inp.def",
      "def template {\n name:\"boxed\"\n style:\"> %s\"\n cursor:\"|\"\n keep_input:false\n}\n"
      "def template {\n name:\"short\"\n limit:3\n}\n");
  c_item_t* w = line_window(
      " def ui.comp.common.inputline { id:1 rect:\"100 300 300 280\" look:\"boxed\" limit:7 style:\"x\" }\n"
      " def ui.comp.common.inputline { id:2 rect:\"100 300 300 260\" look:\"short\" limit:7 }\n");
  auto* a = view<ui_inputline_t>(w, 1);
  auto* b = view<ui_inputline_t>(w, 2);
  ASSERT_TRUE(a && b);
  EXPECT_EQ(a->style, "> %s");
  EXPECT_EQ(a->cursor, "|");
  EXPECT_EQ(a->limit, 7u);
  EXPECT_FALSE(a->input & UI_IN_KEEP);
  EXPECT_EQ(b->style, "%s");
  EXPECT_EQ(b->cursor, "_");
  EXPECT_EQ(b->limit, 3u);
  EXPECT_TRUE(b->input & UI_IN_KEEP);
}

TEST_F(inputline_test, enter_raises_action_2_on_its_release) {
  ui_inputline_t* l = line();
  probe_log().clear();
  EXPECT_FALSE(send(l, key(UI_KEY_ENTER)));
  EXPECT_TRUE(send(l, key(UI_KEY_ENTER, 0, 0, false)));
  // The entry has no text, so the press action comes without data. The key going down does not
  // raise it and is not consumed.
  EXPECT_EQ(probe_log(), std::vector<std::string>{"action 2"});
}

// ---- the history line ----

class historyline_test : public inputline_test {
 protected:
  ui_historyline_t* hist() { return dynamic_cast<ui_historyline_t*>(line("", "ui.comp.historyline")); }
  // Sends just the release, because that is what enters a line.
  static void enter(ui_historyline_t* h, const char* text) {
    h->set_text(text, false);
    send(h, key(UI_KEY_ENTER, 0, 0, false));
  }
};

TEST_F(historyline_test, up_and_down_on_an_empty_history_change_nothing_but_are_consumed) {
  ui_historyline_t* h = hist();
  ASSERT_NE(h, nullptr);
  h->set_text("typed", false);
  EXPECT_TRUE(send(h, key(UI_KEY_UP)));
  EXPECT_TRUE(send(h, key(UI_KEY_DOWN)));
  EXPECT_EQ(h->get_text(), "typed");
}

TEST_F(historyline_test, entered_lines_are_stored_cleared_and_recalled_newest_first) {
  ui_historyline_t* h = hist();
  for (const char* t : {"a", "b", "c"}) enter(h, t);
  EXPECT_EQ(h->get_text(), "");
  std::vector<std::string> up;
  // Four steps through three stored lines show the wrap from the oldest back to the newest. Each
  // recall puts the cursor behind the text, here at 1.
  for (int i = 0; i < 4; ++i) {
    send(h, key(UI_KEY_UP));
    up.push_back(h->get_text());
    EXPECT_EQ(h->get_cursor(), 1u);
  }
  EXPECT_EQ(up, (std::vector<std::string>{"c", "b", "a", "c"}));
  std::vector<std::string> down;
  for (int i = 0; i < 3; ++i) {
    send(h, key(UI_KEY_DOWN));
    down.push_back(h->get_text());
  }
  EXPECT_EQ(down, (std::vector<std::string>{"a", "b", "c"})) << "down wraps within the lines stored";
}

TEST_F(historyline_test, the_26th_line_replaces_the_first_and_long_lines_are_cut_to_255) {
  ui_historyline_t* h = hist();
  // The store holds 25 lines, so the 26th takes the place of "line1" and the oldest one that can
  // be recalled is "line2".
  for (int i = 1; i <= 26; ++i) h->add_history(("line" + std::to_string(i)).c_str());
  EXPECT_EQ(h->history_count(), 25u);
  std::vector<std::string> seen;
  for (int i = 0; i < 25; ++i) {
    send(h, key(UI_KEY_UP));
    seen.push_back(h->get_text());
  }
  EXPECT_EQ(seen.front(), "line26");
  EXPECT_EQ(seen.back(), "line2");
  send(h, key(UI_KEY_UP));
  EXPECT_EQ(h->get_text(), "line26");
  h->add_history(std::string(300, 'x').c_str());
  // Adding a line restarts the recall, so a single step up gives the line just added.
  send(h, key(UI_KEY_UP));
  EXPECT_EQ(h->get_text(), std::string(255, 'x'));
}

TEST_F(historyline_test, tab_lists_every_name_sorted_or_completes_the_only_one) {
  ui_historyline_t* h = hist();
  // The names differ in case so that a sort that minds case would give another order.
  for (const char* name : {"zz_beta", "ZZ_alpha", "zz_gamma"}) ASSERT_TRUE(cmd_add(name, [] {}));
  std::vector<std::string> names;
  int n = 0;
  // Commands come first and variables after them, the order in which a stable sort leaves names
  // that are equal without case.
  const char* const* c = cmd_get_list(&n);
  for (int i = 0; i < n; ++i) names.emplace_back(c[i]);
  const char* const* v = cvar_get_list(&n);
  for (int i = 0; i < n; ++i) names.emplace_back(v[i]);
  ASSERT_GT(names.size(), 1u);
  std::stable_sort(names.begin(), names.end(),
                   [](const std::string& a, const std::string& b) { return strcasecmp(a.c_str(), b.c_str()) < 0; });
  {
    log_capture_t log;
    // An empty text is a prefix of every name, so the whole list is logged and the line stays
    // empty.
    send(h, key(UI_KEY_TAB));
    std::vector<std::string> listed;
    for (const std::string& l : log.lines())
      if (std::find(names.begin(), names.end(), l) != names.end()) listed.push_back(l);
    EXPECT_EQ(listed, names);
    EXPECT_EQ(h->get_text(), "");
  }
  // A prefix only one name has: that name and a blank, cursor at the end.
  std::string one;
  for (const std::string& name : names) {
    int sharing = 0;
    // Counts the names that begin with this one, itself included; a count of 1 means that no other
    // name continues it.
    for (const std::string& other : names) sharing += strncasecmp(other.c_str(), name.c_str(), name.size()) == 0;
    if (sharing == 1 && name.size() > 1) {
      one = name;
      break;
    }
  }
  ASSERT_FALSE(one.empty());
  h->set_text(one.substr(0, one.size()).c_str(), false);
  send(h, key(UI_KEY_TAB));
  EXPECT_EQ(h->get_text(), one + " ");
  EXPECT_EQ(h->get_cursor(), one.size() + 1);
  h->set_text("zz_g", false);
  send(h, key(UI_KEY_TAB));
  EXPECT_EQ(h->get_text(), "zz_gamma ");
  // Commands are registered outside the window, so they are taken out here and do not reach later
  // tests.
  for (const char* name : {"zz_beta", "ZZ_alpha", "zz_gamma"}) cmd_unregister_command(name);
}

// ---- the log view ----

class logview_test : public inputline_test {
 protected:
  ui_logview_t* log_view(const char* rect = "100 500 500 100") {
    c_item_t* w = line_window(std::string(" def ui.comp.logview { id:2 rect:\"") + rect + "\" }\n");
    return w ? view<ui_logview_t>(w, 2) : nullptr;
  }
  // The bottom edge of each text line, in page order. Only neighbouring repeats are dropped, so
  // the items of a line must stand together in the page.
  static std::vector<int> line_bottoms(const zml_buffer_t& page) {
    std::vector<int> out;
    for (int i = 0; i < page.count(); ++i) {
      const int y = static_cast<int>(page.item(i)->rect.y1);
      if (out.empty() || out.back() != y) out.push_back(y);
    }
    return out;
  }
};

TEST_F(logview_test, offset_is_clamped_to_the_history) {
  ui_logview_t* lv = log_view();
  ASSERT_NE(lv, nullptr);
  struct row_t {
    int lines, offset, expect;
  };
  for (const row_t& r : {row_t{0, 3, 0}, row_t{4, 9, 3}, row_t{4, -2, 0}, row_t{4, 2, 2}}) {
    vx_log_history_clear();
    for (int i = 0; i < r.lines; ++i) vx_log(VX_LOG_MESSAGE, "m%d", i);
    lv->offset = r.offset;
    lv->refresh(ui_context());
    EXPECT_EQ(lv->offset, r.expect) << r.lines << " " << r.offset;
    if (r.lines == 0) {
      EXPECT_TRUE(lv->page().empty());
    }
  }
}

TEST_F(logview_test, scrolled_back_the_marker_is_the_bottom_line_and_older_lines_follow_upwards) {
  ui_logview_t* lv = log_view();
  vx_log_history_clear();
  for (const char* t : {"one", "two", "three"}) vx_log(VX_LOG_MESSAGE, "%s", t);
  lv->offset = 1;
  frames(1);
  lv->refresh(ui_context());
  const zml_buffer_t& page = lv->page();
  // Glyphs bottom first: "**** more ****", then "two", then "one".
  std::string glyphs;
  for (int i = 0; i < page.count(); ++i)
    if (page.item(i)->kind > 0) glyphs += static_cast<char>(page.item(i)->kind);
  // Lines come from the bottom up, but the glyphs inside a line run left to right. An offset of 1
  // leaves out the newest line, "three".
  EXPECT_EQ(glyphs, "**** more ****twoone");
  const std::vector<int> bottoms = line_bottoms(page);
  ASSERT_EQ(bottoms.size(), 3u);
  EXPECT_EQ(bottoms[0], 100);
  EXPECT_LT(bottoms[0], bottoms[1]);
  EXPECT_EQ(page.item(0)->color, page.item(1)->color);
}

TEST_F(logview_test, a_line_across_the_top_is_shown_below_it_and_ends_the_page) {
  // The view is just 15 high, from y 100 to 115, too low for the five lines logged.
  ui_logview_t* lv = log_view("100 500 115 100");
  vx_log_history_clear();
  for (int i = 0; i < 5; ++i) vx_log(VX_LOG_MESSAGE, "<b>line%d", i);
  lv->refresh(ui_context());
  const zml_buffer_t& page = lv->page();
  int shown = 0, hidden = 0;
  for (int i = 0; i < page.count(); ++i) {
    const zml_item_t* it = page.item(i);
    if (it->flags & ZML_ITEM_HIDDEN) {
      ++hidden;
    } else {
      ++shown;
      EXPECT_LE(it->rect.y0, 115.5f);
    }
  }
  EXPECT_GT(hidden, 0);
  EXPECT_LE(line_bottoms(page).size(), 2u) << "the page ends at the line across the top";
  std::string newest;
  // The newest line stands at the bottom edge, 100. The loop ends at the first item of the line
  // above it.
  for (int i = 0; i < page.count() && page.item(i)->rect.y1 < 101; ++i) newest += static_cast<char>(page.item(i)->kind);
  EXPECT_EQ(newest, "<b>line4") << "a logged tag shows as text";
}

// ---- the tooltip ----

TEST_F(inputline_test, a_tooltip_across_the_left_edge_moves_right_by_whole_pixels_one_inside_stays) {
  c_item_t* w = line_window(
      " def ui.comp.tooltip { id:3 rect:\"-10.4 90 300 280\" text:\"" + quad("FF0000FF") + "\" }\n"
      " def ui.comp.tooltip { id:4 rect:\"100 200 300 280\" text:\"" + quad("FF0000FF") + "\" }\n");
  auto* a = view<ui_tooltip_t>(w, 3);
  auto* b = view<ui_tooltip_t>(w, 4);
  ASSERT_TRUE(a && b);
  frames(2);
  // The shift is a whole number of pixels, so the left edge moves from -10.4 to -0.4 and not
  // exactly to 0.
  EXPECT_FLOAT_EQ(a->shift_x(), 10.0f) << "10.4 rounded to whole pixels";
  EXPECT_FLOAT_EQ(a->shift_y(), 0.0f);
  EXPECT_FLOAT_EQ(b->shift_x(), 0.0f);
  // Moved back inside, the old shift is taken back.
  a->set_field("rect", "100 200 300 280");
  frames(2);
  EXPECT_FLOAT_EQ(a->shift_x(), 0.0f);
}

}  // namespace
