// The drop-down over its list child, and the common list and drop-down
// whose rows and button are common buttons of their look.
#include <functional>

#include "base/class_record.h"
#include "ui/ui_common.h"
#include "ui/ui_dropdown.h"
#include "ui_kit.h"

namespace {

// Registers the plain list and drop-down under test names, so scripts can make them without the
// templates that the common classes use.
const entity_reg_t plain_list_record = class_record<ui_list_t>("test.list", 0);
const entity_reg_t plain_dropdown_record = class_record<ui_dropdown_t>("test.dropdown", 0);

class dropdown_test : public ui_kit_test {
 protected:
  void SetUp() override {
    ui_kit_test::SetUp();
    // The four classes have to be known before a test opens a window whose script names them.
    for (const entity_reg_t* r :
         {&plain_list_record, &plain_dropdown_record, &ui_common_list_record, &ui_common_dropdown_record})
      ASSERT_TRUE(entity_register(r));
  }
  // A drop-down (id 1) 30 high at the top, its list (id 2) of three rows below.
  c_item_t* dropdown(const std::string& extra = "") {
    // The [%s] in the button's look receives the markup of the chosen row, so "[Two]" in n_zml
    // proves the choice reached the button. Further keys for the drop-down go in through extra.
    c_item_t* w = window("d", " def test.dropdown { id:1 rect:\"100 300 500 470\" n_zml:\"" +
                                  quad("ff0000ff", 200, 30) + "[%s]\"" + extra +
                                  "\n  def test.list { id:2 rect:\"100 300 470 374\" item_height:32 }\n }\n");
    frames(1);
    // The rows go in after a first frame, and a second one runs before the window is handed back.
    // Without a list the window comes back with no rows, and the test's own checks report it.
    if (auto* l = view<ui_list_t>(w, 2))
      for (const char* s : {"One", "Two", "Three"}) {
        ui_list_item_t row;
        row.zml = s;
        row.mask = LIST_ZML;
        l->append_item(row);
      }
    frames(1);
    return w;
  }
  static std::vector<std::string> chosen() { return actions(UI_ACT_ROW_SELECT); }
};

TEST_F(dropdown_test, a_click_opens_and_captures_and_a_row_click_chooses_and_closes) {
  c_item_t* w = dropdown();
  auto* d = view<ui_dropdown_t>(w, 1);
  ASSERT_NE(d->list(), nullptr);
  EXPECT_TRUE(d->is_active());
  EXPECT_FALSE(d->list()->visible) << "closed at the start";
  // Screen y 115 is 600 - 115 = 485 in units, on the drop-down between 470 and 500.
  input({"cursor 150 115", "down mouse1", "up mouse1", ""});
  EXPECT_TRUE(d->is_open());
  EXPECT_TRUE(d->list()->visible);
  EXPECT_EQ(ui_window_of(w)->get_captured(), d);
  EXPECT_TRUE(d->drop_button()->is_checked());
  // Row 1 lies from 438 down to 406.
  input({"cursor 150 178", "down mouse1", "up mouse1", ""});
  EXPECT_FALSE(d->is_open());
  EXPECT_FALSE(d->list()->visible);
  EXPECT_EQ(ui_window_of(w)->get_captured(), nullptr);
  EXPECT_NE(d->drop_button()->n_zml.find("[Two]"), std::string::npos) << d->drop_button()->n_zml;
  EXPECT_EQ(d->current_item().zml, "Two");
  EXPECT_EQ(chosen(), std::vector<std::string>{"action 22 1 1"}) << "from the drop-down, row 1";
}

// A button later in the window and on a higher layer lies over the list: the
// open list goes above it (its rows draw over it and take the click there)
// and back to its own layer when it closes.
TEST_F(dropdown_test, an_open_list_lies_over_every_later_control) {
  // Spans 440 to 400, covering all of row 1 (438 to 406), and stands on layer 2, so a list left on
  // its own layer would lose both the drawing and the click.
  const std::string over = " def ui.comp.button { id:5 rect:\"100 300 440 400\" layer:2 n_zml:\"" +
                           quad("ff00ff00", 200, 40) + "\" }\n";
  c_item_t* w2 = window("o", " def test.dropdown { id:1 rect:\"100 300 500 470\"\n  def test.list { id:2 rect:\"100 300 "
                             "470 374\" item_height:32 }\n }\n" + over);
  frames(1);
  auto* d2 = view<ui_dropdown_t>(w2, 1);
  ui_list_t* l = d2->list();
  ASSERT_NE(l, nullptr);
  for (const char* s : {"One", "Two", "Three"}) {
    ui_list_item_t row;
    row.zml = s;
    row.mask = LIST_ZML;
    l->append_item(row);
  }
  frames(1);
  // The layer to which the list and its rows must return on closing.
  const int below = l->layer;
  input({"cursor 150 115", "down mouse1", "up mouse1", ""});
  ASSERT_TRUE(d2->is_open());
  const int top = view(w2, 5)->layer;
  EXPECT_GT(l->layer, top);
  // Row buttons carry layers of their own, so raising the list alone would leave its rows beneath
  // the button.
  for (int k = 0; k < l->row_button_count(); ++k) {
    ASSERT_NE(l->row_button(k), nullptr);
    EXPECT_GT(l->row_button(k)->layer, top) << "row " << k;
  }
  // Row 1 (438 down to 406 from the top) lies under the button.
  input({"cursor 150 178", "down mouse1", "up mouse1", ""});
  EXPECT_FALSE(d2->is_open());
  EXPECT_EQ(d2->current_item().zml, "Two");
  EXPECT_EQ(l->layer, below);
  for (int k = 0; k < l->row_button_count(); ++k) {
    ASSERT_NE(l->row_button(k), nullptr);
    EXPECT_EQ(l->row_button(k)->layer, below) << "row " << k;
  }
  // Opened again, it rises as high, not higher.
  input({"cursor 150 115", "down mouse1", "up mouse1", ""});
  // The height is worked out from the other views each time. Counting the list's earlier raised
  // layer as well would send it up by one with every opening.
  EXPECT_EQ(l->layer, top + 1);
}

TEST_F(dropdown_test, a_click_on_the_row_already_chosen_closes_the_list_too) {
  c_item_t* w = dropdown();
  auto* d = view<ui_dropdown_t>(w, 1);
  // The first round chooses row 1 and closes the list, so the second click further down lands on a
  // row that is already selected.
  input({"cursor 150 115", "down mouse1", "up mouse1", "", "cursor 150 178", "down mouse1", "up mouse1", ""});
  ASSERT_FALSE(d->is_open());
  ASSERT_EQ(d->list()->selected_row(), 1);
  input({"cursor 150 115", "down mouse1", "up mouse1", ""});
  ASSERT_TRUE(d->is_open());
  input({"cursor 150 178", "down mouse1", "up mouse1", ""});
  EXPECT_FALSE(d->is_open());
  EXPECT_FALSE(d->list()->visible);
  EXPECT_EQ(ui_window_of(w)->get_captured(), nullptr);
  // The selection does not change the second time, so closing and raising the action must depend
  // on the click and not on a change of row.
  EXPECT_EQ(chosen().size(), 2u) << "the row is chosen again";
}

TEST_F(dropdown_test, escape_closes_and_the_window_choice_is_not_heard_back) {
  c_item_t* w = dropdown();
  auto* d = view<ui_dropdown_t>(w, 1);
  // Opens the list first, as Escape is taken here by an open drop-down.
  input({"cursor 150 115", "down mouse1", "up mouse1", "tap esc", ""});
  EXPECT_FALSE(d->is_open());
  EXPECT_EQ(ui_window_of(w)->get_captured(), nullptr);
  EXPECT_TRUE(actions(UI_ACT_KEY_DOWN).empty()) << "the Escape was taken";
  // A choice made from code updates the button's caption but raises no row action, so a handler
  // that sets the choice does not hear itself.
  EXPECT_TRUE(d->select_item(2));
  EXPECT_NE(d->drop_button()->n_zml.find("[Three]"), std::string::npos);
  EXPECT_TRUE(d->has_choice());
  EXPECT_TRUE(chosen().empty());
  // There are three rows, 0 to 2; an index beyond them is refused.
  EXPECT_FALSE(d->select_item(7));
}

TEST_F(dropdown_test, the_list_stays_where_the_script_put_it_unless_managed) {
  for (bool managed : {false, true}) {
    c_item_t* w = dropdown(managed ? " list_management:true" : "");
    auto* l = view<ui_list_t>(w, 2);
    if (managed) {
      // The top of a managed list is the bottom edge of the drop-down, and its height stays 3 * 32
      // = 96, which puts its bottom at 374.
      EXPECT_FLOAT_EQ(l->rect.y0, 470) << "under the drop-down";
      EXPECT_FLOAT_EQ(l->rect.y1, 374);
    }
    // Moving the drop-down takes a managed list with it.
    auto* d = view<ui_dropdown_t>(w, 1);
    ASSERT_TRUE(d->set_field("rect", "100 300 560 530"));
    frames(2);
    // The bottom edge of the drop-down is now 530. A managed list follows it there, while the
    // other keeps the 470 from its script; the button moves in both cases.
    EXPECT_FLOAT_EQ(l->rect.y0, managed ? 530 : 470);
    EXPECT_FLOAT_EQ(d->drop_button()->rect.y0, 560);
    ui_wremove(w);
    frames(1);
  }
}

TEST_F(dropdown_test, a_removed_list_leaves_the_drop_down_inactive_without_a_choice) {
  c_item_t* w = dropdown();
  auto* d = view<ui_dropdown_t>(w, 1);
  // A choice is made first, so the later check shows that losing the list clears it.
  ASSERT_TRUE(d->select_item(0));
  ASSERT_TRUE(d->has_choice());
  // The list and the views it made end (deepest first).
  std::function<void(entity_t*)> end = [&](entity_t* e) {
    while (e->child_count() > 0) end(e->child_at(e->child_count() - 1));
    entity_delete(e);
  };
  end(view<ui_list_t>(w, 2));
  // Tells the drop-down that its children have changed, so that it looks for its list again and
  // finds none.
  d->changed(UI_CHANGED_CHILDREN);
  frames(1);
  EXPECT_EQ(d->list(), nullptr);
  EXPECT_FALSE(d->is_active());
  EXPECT_FALSE(d->has_choice());
  EXPECT_FALSE(d->select_item(0));
}

TEST_F(dropdown_test, a_drop_down_without_a_list_stays_inactive) {
  c_item_t* w = window("d", " def test.dropdown { id:1 rect:\"100 300 500 470\" }\n");
  frames(1);
  auto* d = view<ui_dropdown_t>(w, 1);
  EXPECT_FALSE(d->is_active());
  EXPECT_FALSE(d->select_item(0));
  EXPECT_FALSE(d->has_choice());
}

TEST_F(dropdown_test, common_rows_and_drop_buttons_take_the_look_and_its_size) {
  // The templates are numbered from 0 in file order, so "row" is number 2; the two before it keep
  // its number apart from a default of 0.
  put("defs/ui/btn.def",
      "def template {\n name:\"a\"\n}\ndef template {\n name:\"b\"\n}\n"
      "def template {\n name:\"row\"\n width:\"150\"\n height:\"24\"\n n_zml:\"row:%0\"\n}\n");
  c_item_t* w = window("c",
                       " def ui.comp.common.list { id:1 look:\"row\" rect:\"100 300 500 400\" }\n"
                       " def ui.comp.common.dropdown { id:3 look:\"row\" rect:\"400 700 500 470\"\n"
                       "  def test.list { id:4 rect:\"400 700 470 374\" }\n }\n");
  frames(1);
  auto* l = view<ui_common_list_t>(w, 1);
  for (const char* s : {"One", "Two"}) {
    ui_list_item_t row;
    row.zml = s;
    row.mask = LIST_ZML;
    l->append_item(row);
  }
  // Sets by number the look that the script gave by name, now with rows in place; each row button
  // must then hold number 2.
  ASSERT_TRUE(l->set_field("look", "2"));
  frames(2);
  ASSERT_GT(l->row_button_count(), 0);
  for (int k = 0; k < l->row_button_count(); ++k)
    EXPECT_EQ(dynamic_cast<ui_common_button_t*>(l->row_button(k))->look, 2);
  // The item size comes from the template and not from the list's rectangle, which is 200 wide.
  EXPECT_FLOAT_EQ(l->item_width, 150);
  EXPECT_FLOAT_EQ(l->item_height, 24);
  EXPECT_EQ(l->row_button(0)->n_zml, "row:One");
  EXPECT_EQ(l->row_button(0)->button_type, BUTTON_RADIO) << "a list row stays a radio button";
  auto* d = view<ui_common_dropdown_t>(w, 3);
  // The template names no type, and the drop button keeps the check type, with which it shows the
  // open state.
  EXPECT_EQ(d->drop_button()->button_type, BUTTON_CHECK);
  EXPECT_FLOAT_EQ(d->rect.x1 - d->rect.x0, 150) << "the drop-down takes its button's size";
  EXPECT_FLOAT_EQ(d->rect.y0 - d->rect.y1, 24);
  // Each class has its own use of the buttons' file.
  EXPECT_EQ(common_list_templates().uses(), 1u);
  EXPECT_EQ(common_dropdown_templates().uses(), 1u);
  // Every common button counts as one use: the row buttons of the common list plus the single drop
  // button. The list inside the drop-down is a plain one without rows and adds none.
  EXPECT_EQ(common_button_templates().uses(), static_cast<unsigned>(l->row_button_count() + 1));
  ui_wremove(w);
  frames(1);
  // The counts return to zero after the window has gone and a frame has run, so no view still
  // holds a template file.
  EXPECT_EQ(common_button_templates().uses(), 0u);
  EXPECT_EQ(common_list_templates().uses(), 0u);
  EXPECT_EQ(common_dropdown_templates().uses(), 0u);
}

}  // namespace
