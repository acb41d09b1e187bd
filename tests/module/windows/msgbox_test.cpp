// The message box: its button sets, the answer word, Enter and Escape, and
// the pause it takes while shown.
#include "base/message_box.h"
#include "windows/menu_helpers.h"
#include "windows/msgbox_handler.h"
#include "windows_kit.h"

namespace {

class msgbox_test : public windows_test {
 protected:
  c_item_t* box() { return registry()->find_window("dialog", "msgbox"); }
  msgbox_handler_t* handler() { return handler_of<msgbox_handler_t>(box()); }
  ui_view_t* button(int id) { return view(box(), id); }
  // An event as the window hands it on.
  bool key(uint16_t code) {
    ui_act_param_t p;
    p.word = code;
    return handler()->handle(handler()->get_window(), UI_ACT_KEY_UP, &p);
  }
  bool click(int id) {
    ui_act_param_t p;
    return handler()->handle(button(id), UI_ACT_PRESS, &p);
  }
};

// Every set with every way out: the buttons it shows answer 2, 8 or 4;
// Enter answers the middle button when it shows, else the first; Escape
// closes only a box with the middle button; any other hiding reads 0.
TEST_F(msgbox_test, each_set_answers_by_its_buttons_enter_and_escape) {
  world(WORLD_GAME);
  enum way_t { B10, B20, B30, ENTER, PAD_ENTER, ESCAPE, HIDDEN };
  struct row_t {
    uint32_t set;
    bool shown[3];
    const char* captions[3];
    uint32_t answers[7];  // by way_t
  } rows[] = {
      {1, {true, false, true}, {"@@ui_ok@@", "", "@@ui_cancel@@"}, {2, 0, 4, 2, 2, 1, 0}},
      {2, {false, true, false}, {"", "@@ui_close@@", ""}, {0, 8, 0, 8, 8, 0, 0}},
      {3, {true, false, true}, {"@@ui_yes@@", "", "@@ui_no@@"}, {2, 0, 4, 2, 2, 1, 0}},
      {4, {true, true, true}, {"@@ui_yes@@", "@@ui_main_menu@@", "@@ui_no@@"}, {2, 8, 4, 8, 8, 0, 0}},
  };
  const int ids[3] = {10, 20, 30};
  for (const row_t& row : rows) {
    for (int way = B10; way <= HIDDEN; ++way) {
      SCOPED_TRACE("set " + std::to_string(row.set) + " way " + std::to_string(way));
      ASSERT_TRUE(show_message_box("@@t@@", "@@x@@", row.set, false));
      frames(1);
      ASSERT_TRUE(shown(box()));
      EXPECT_EQ(message_box_answer(), MSGBOX_OPEN);
      EXPECT_EQ(view<ui_common_text_t>(box(), 100)->value, "@@t@@");
      EXPECT_EQ(view<ui_common_text_t>(box(), 110)->value, "@@x@@");
      for (int b = 0; b < 3; ++b) {
        EXPECT_EQ(button(ids[b])->visible, row.shown[b]) << ids[b];
        if (row.shown[b]) {
          EXPECT_EQ(view<ui_common_button_t>(box(), ids[b])->value, row.captions[b]);
        }
      }
      bool consumed = false;
      switch (way) {
        case B10:
        case B20:
        case B30:
          // Only a shown button can be clicked.
          if (!row.shown[way]) {
            registry_ui_calls()->whide(box());
            break;
          }
          EXPECT_FALSE(click(ids[way])) << "a click is not consumed";
          break;
        case ENTER:
          consumed = key(UI_KEY_ENTER);
          break;
        case PAD_ENTER:
          consumed = key(UI_KEY_PAD_ENTER);
          break;
        case ESCAPE:
          consumed = key(UI_KEY_ESCAPE);
          break;
        default:
          registry_ui_calls()->whide(box());
          break;
      }
      if (way >= ENTER && way <= ESCAPE) {
        EXPECT_TRUE(consumed);
      }
      frames(1);
      EXPECT_EQ(message_box_answer(), row.answers[way]);
      EXPECT_EQ(shown(box()), row.answers[way] == MSGBOX_OPEN);
      registry_ui_calls()->whide(box());
      frames(1);
    }
  }
  // Other keys pass; a set outside 1..4 keeps the buttons of the last one.
  ASSERT_TRUE(show_message_box("a", "b", 4, false));
  EXPECT_FALSE(key(UI_KEY_SPACE));
  ASSERT_TRUE(show_message_box("c", "d", 9, false));
  EXPECT_EQ(view<ui_common_text_t>(box(), 110)->value, "d");
  EXPECT_TRUE(button(20)->visible);
}

TEST_F(msgbox_test, a_world_without_a_request_answers_0_and_keeps_a_hidden_box) {
  world(WORLD_MENU);
  EXPECT_EQ(message_box_answer(), MSGBOX_CLOSED);
  ASSERT_NE(box(), nullptr);
  EXPECT_FALSE(shown(box()));
}

TEST_F(msgbox_test, enter_reaches_the_box_through_the_window) {
  world(WORLD_MENU);
  ASSERT_TRUE(show_message_box("q", "?", MSGBOX_YES_NO, false));
  input({"tap enter", "", ""});
  EXPECT_EQ(message_box_answer(), MSGBOX_FIRST);
  EXPECT_FALSE(shown(box()));
}

// The wait flag's caller discards only on yes.
TEST_F(msgbox_test, the_wait_flag_discards_only_on_the_first_button) {
  world(WORLD_MENU);
  c_item_t* page = window("page", "");
  probe_handler_t* p = probe(page);
  for (int id : {10, 30}) {
    probe_log().clear();
    ask_cancel_changes(p);
    frames(2);
    EXPECT_TRUE(p->msgbox_wait);
    EXPECT_FALSE(click(id));
    frames(2);
    EXPECT_FALSE(p->msgbox_wait);
    EXPECT_EQ(probe_log(), (id == 10 ? std::vector<std::string>{"discard"} : std::vector<std::string>{})) << id;
  }
}

// With the pause flag the menu key goes and the world sleeps exactly while
// the box is shown; a second request while shown pauses nothing more.
TEST_F(msgbox_test, the_pause_flag_pauses_exactly_while_shown) {
  world(WORLD_GAME);
  registry_allow_pause(registry(), true);
  ASSERT_TRUE(show_message_box("won", "!", MSGBOX_YES_NO, true));
  EXPECT_EQ(registry_pause_count(registry()), 1);
  EXPECT_FALSE(registry_pause_allowed(registry()));
  EXPECT_TRUE(bridge->is_sleeping());
  ASSERT_TRUE(show_message_box("again", "!", MSGBOX_YES_NO, true));
  EXPECT_EQ(registry_pause_count(registry()), 1);
  EXPECT_EQ(message_box_answer(), MSGBOX_OPEN);
  // A later request without the flag does not change what the hiding gives back.
  ASSERT_TRUE(show_message_box("plain", "!", MSGBOX_YES_NO, false));
  EXPECT_FALSE(click(30));
  EXPECT_EQ(registry_pause_count(registry()), 0);
  EXPECT_TRUE(registry_pause_allowed(registry()));
  EXPECT_FALSE(bridge->is_sleeping());
  EXPECT_EQ(message_box_answer(), MSGBOX_THIRD);
  // Without the flag nothing pauses.
  registry_allow_pause(registry(), true);
  ASSERT_TRUE(show_message_box("note", "!", MSGBOX_CLOSE, false));
  EXPECT_EQ(registry_pause_count(registry()), 0);
  EXPECT_TRUE(registry_pause_allowed(registry()));
  EXPECT_TRUE(key(UI_KEY_ESCAPE));
  EXPECT_EQ(registry_pause_count(registry()), 0);
}

TEST_F(msgbox_test, a_box_whose_script_cannot_be_inserted_does_nothing_and_says_so) {
  temp_tree_t::put(tree.base(), "ui/dialogs/msgbox.esc", "not a window");
  world(WORLD_MENU);
  log_capture_t log;
  EXPECT_FALSE(show_message_box("t", "x", MSGBOX_CLOSE, false));
  EXPECT_EQ(message_box_answer(), MSGBOX_CLOSED);
  EXPECT_TRUE(log.contains("/ui/dialogs/msgbox.esc")) << log.text();
}

}  // namespace
