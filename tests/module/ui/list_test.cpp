// The list: rows per page, scrolling that keeps the last page full, the row
// operations and the actions the row buttons become, with its slider.
#include "base/class_record.h"
#include "ui/ui_button.h"
#include "ui/ui_list.h"
#include "ui/ui_slider.h"
#include "ui_kit.h"

namespace {

// Registering ui_list_t and ui_slider_t under test names lets the window texts below create the
// plain classes with "def test.list" and "def test.slider". SetUp has to register both before a
// window text names them.
const entity_reg_t plain_list_record = class_record<ui_list_t>("test.list", 0);
const entity_reg_t plain_slider_record = class_record<ui_slider_t>("test.slider", 0);

class list_test : public ui_kit_test {
 protected:
  void SetUp() override {
    ui_kit_test::SetUp();
    ASSERT_TRUE(entity_register(&plain_list_record));
    ASSERT_TRUE(entity_register(&plain_slider_record));
  }
  // A list (id 1) with a red row look, green focused, blue checked.
  c_item_t* list(const std::string& rect, const std::string& extra = "", const std::string& inside = "") {
    // Each look ends in "%s", the place where a row's caption goes, so a button's n_zml is the
    // quad followed by the caption. extra adds fields to the list itself, while inside holds child
    // definitions such as the slider.
    return window("l", " def test.list { id:1 rect:\"" + rect + "\" n_zml:\"" + quad("ff0000ff", 100, 20) +
                           "%s\" s_zml:\"" + quad("ff00ff00", 100, 20) + "%s\" p_zml:\"" +
                           quad("ffff0000", 100, 20) + "%s\"" + extra + "\n" + inside + " }\n");
  }
  // A list of rows rows of 32 (the rectangle's), laid out.
  ui_list_t* filled(const std::string& rect, int rows) {
    // The rows go in after a first frame, and a second frame runs before the list is returned, so
    // callers can select, hover and scroll at once.
    auto* l = view<ui_list_t>(list(rect, " item_height:32"), 1);
    frames(1);
    fill(l, rows);
    frames(1);
    return l;
  }
  static void fill(ui_list_t* l, int n) {
    for (int i = 0; i < n; ++i) {
      ui_list_item_t row;
      row.zml = "row" + std::to_string(i);
      row.data = static_cast<uint32_t>(i);
      // The mask names the fields of the record that count. Caption and data both carry the row's
      // number, so a row can be traced by either one later.
      row.mask = LIST_ZML | LIST_DATA;
      l->append_item(row);
    }
  }
  static std::string zml_of(const ui_list_t* l, int row) {
    ui_list_item_t it;
    it.mask = LIST_ZML;
    return l->get_item(row, &it) ? it.zml : "<none>";
  }
  // The list actions 20 to 24 as "TYPE ROW".
  static std::vector<std::string> row_actions() {
    std::vector<std::string> out;
    for (const std::string& l : probe_log())
      for (int t = UI_ACT_ROW_FOCUS; t <= UI_ACT_ROW_ACTIVATE; ++t) {
        // The 1 is the id that list() gives. The space after it closes the number, so an id such
        // as 12 does not match, and what follows is the row: "action 22 1 0" becomes "22 0".
        const std::string head = "action " + std::to_string(t) + " 1 ";
        if (l.rfind(head, 0) == 0) out.push_back(std::to_string(t) + " " + l.substr(head.size()));
      }
    return out;
  }
};

TEST_F(list_test, rows_per_page_follow_the_height_the_row_and_the_gap) {
  // The first rectangle is 200 wide and 500 - 400 = 100 high. Three rows of 32 take 96 and fit,
  // but with gaps of 4 they need 3 * 32 + 2 * 4 = 104, so only two do. Across, three columns of 64
  // and two gaps of 4 take exactly 200, while the list 50 wide has no room for one column.
  struct row_t {
    const char* rect;
    const char* fields;
    int lines, per_line, top;
  } rows[] = {
      {"100 300 500 400", " item_height:32", 3, 1, 0},
      {"100 300 500 400", " item_height:32 item_gap:4", 2, 1, 0},
      {"100 300 500 400", " item_height:120", 0, 1, -1},
      {"100 300 500 400", " item_height:0", 0, 1, -1},  // no division by an empty row
      {"100 300 500 400", " multi_column:true item_width:64 item_gap:4", 2, 3, 0},
      {"100 150 500 400", " multi_column:true item_width:64", 3, 0, -1},
  };
  for (const row_t& r : rows) {
    c_item_t* w = list(r.rect, r.fields);
    frames(1);
    auto* l = view<ui_list_t>(w, 1);
    fill(l, 20);
    frames(1);
    EXPECT_EQ(l->lines_per_page(), r.lines) << r.fields;
    EXPECT_EQ(l->items_per_line(), r.per_line) << r.fields;
    // When no line or no column fits there is no first row to show, so top_row is -1 although the
    // list holds 20 rows.
    EXPECT_EQ(l->top_row(), r.top) << r.fields;
    // One button is kept even when the page holds nothing, hence the lower bound of 1; the page of
    // 2 lines by 3 columns has 6.
    EXPECT_EQ(l->row_button_count(), std::max(r.lines * r.per_line, 1)) << r.fields;
    ui_wremove(w);
    frames(1);
  }
}

TEST_F(list_test, scrolling_keeps_the_last_page_full_and_relabels_the_same_buttons) {
  c_item_t* w = list("100 300 500 372", " item_height:32");
  frames(1);
  auto* l = view<ui_list_t>(w, 1);
  fill(l, 10);
  frames(1);
  // The height of 500 - 372 = 128 holds four rows of 32. The last full page of ten rows starts at
  // 10 - 4 = 6, so a scroll to row 9 stops there and row 9 appears in the last slot, 3.
  ASSERT_EQ(l->lines_per_page(), 4);
  EXPECT_TRUE(l->scroll_to(9));
  EXPECT_EQ(l->top_row(), 6);
  // A button keeps its slot and takes the id of the row it shows, LIST_ROW_ID plus the row number,
  // so slot 0 answers for row 6 here.
  EXPECT_EQ(l->row_button(0)->get_rid(), LIST_ROW_ID + 6);
  EXPECT_NE(l->row_button(3)->n_zml.find("row9"), std::string::npos) << l->row_button(3)->n_zml;
  EXPECT_TRUE(l->scroll_to(0));
  EXPECT_EQ(l->top_row(), 0);
  // A caption goes into the formats as text, its own "%" signs and all.
  ui_list_item_t odd;
  odd.zml = "50%s%d";
  odd.mask = LIST_ZML;
  ASSERT_TRUE(l->set_item(0, odd));
  frames(1);
  EXPECT_EQ(l->row_button(0)->n_zml, quad("ff0000ff", 100, 20) + "50%s%d");
  // Row 10 is one past the end and is refused, leaving the page where it was. Row 9 above was a
  // valid target that was merely held back to the last full page.
  EXPECT_FALSE(l->scroll_to(10));
  EXPECT_FALSE(l->scroll_to(-1)) << "below 0: refused";
  EXPECT_EQ(l->top_row(), 0);
}

// Rows selected while the page was smaller (the row look's height comes
// later): once more rows fit, the page starts no later than the last full
// one, so the rows fill it from its first slot.
TEST_F(list_test, a_page_that_grows_after_a_scroll_shows_the_last_full_page) {
  // The height of 72 holds two rows at first and three once item_height is 24. The last full page
  // of ten rows then starts at 7, so a top of 8 moves back to 7 while a top of 4 may stay. Three
  // rows fit completely, which takes the top from 1 to 0.
  struct row_t {
    int rows, selected, top_before, top_after;
  } cases[] = {{3, 2, 1, 0}, {10, 9, 8, 7}, {10, 4, 4, 4}};
  for (const row_t& c : cases) {
    c_item_t* w = list("100 300 500 428");
    frames(1);
    auto* l = view<ui_list_t>(w, 1);
    fill(l, c.rows);
    frames(1);
    ASSERT_EQ(l->lines_per_page(), 2);
    ASSERT_TRUE(l->select_item(c.selected, false));
    EXPECT_EQ(l->top_row(), c.top_before) << c.rows;
    l->set_field("item_height", "24");
    frames(1);
    ASSERT_EQ(l->lines_per_page(), 3);
    EXPECT_EQ(l->top_row(), c.top_after) << c.rows;
    // The selected row must still be on the page after the move: row 9 lands in slot 9 - 7 = 2 and
    // row 4 in slot 0.
    const int slot = c.selected - l->top_row();
    ASSERT_GE(slot, 0);
    ASSERT_LT(slot, 3);
    EXPECT_EQ(l->row_button(slot)->get_rid(), LIST_ROW_ID + c.selected) << c.rows;
    // The third slot is the one the lower rows make room for. Had the top stayed at 8, rows 8 and
    // 9 would leave it without a row.
    EXPECT_TRUE(l->row_button(2)->is_visible()) << c.rows;
    ui_wremove(w);
    frames(1);
  }
}

TEST_F(list_test, row_operations_insert_find_set_and_remove) {
  c_item_t* w = list("100 300 500 400", " item_height:32");
  frames(1);
  auto* l = view<ui_list_t>(w, 1);
  fill(l, 3);
  ui_list_item_t extra;
  extra.zml = "tail";
  extra.text = "file.sav";
  extra.mask = LIST_ZML | LIST_TEXT;
  EXPECT_EQ(l->insert_item(extra, 99), 3) << "past the end appends";
  EXPECT_EQ(l->insert_item_after(extra, 3), 4) << "after the last appends";
  EXPECT_EQ(l->row_count(), 5);
  ui_list_item_t all;
  all.mask = LIST_ALL;
  ASSERT_TRUE(l->get_item(3, &all));
  EXPECT_EQ(all.text, "file.sav");
  EXPECT_TRUE(all.active) << "active unless the record says";
  EXPECT_FALSE(l->get_item(5, &all));
  ui_list_query_t q;
  q.text = "";
  q.prefix = true;
  q.mask = LIST_ZML;
  EXPECT_EQ(l->find_item(q, 2), 2) << "an empty prefix finds the start row";
  q.text = "row";
  q.prefix = false;
  // Without prefix the whole caption has to match, and "row" is only the beginning of "row0".
  EXPECT_EQ(l->find_item(q, 0), -1);
  q.text = "file.sav";
  q.mask = LIST_TEXT;
  // Rows 3 and 4 both carry this text; the search goes upwards from its start, so the lower one is
  // found.
  EXPECT_EQ(l->find_item(q, 0), 3);
  q.word = 2;
  q.mask = LIST_DATA;
  EXPECT_EQ(l->find_item(q, 0), 2);
  q.mask = 0;
  // A query with no field in its mask matches nothing rather than everything, and a start past the
  // last row finds nothing either.
  EXPECT_EQ(l->find_item(q, 0), -1);
  EXPECT_EQ(l->find_item(q, 9), -1);
  EXPECT_TRUE(l->remove_item(0));
  EXPECT_EQ(zml_of(l, 0), "row1");
  // Four rows are left, 0 to 3, so 4 is now out of range.
  EXPECT_FALSE(l->remove_item(4));
  EXPECT_FALSE(l->remove_item(-1));
  l->clear();
  EXPECT_EQ(l->row_count(), 0);
  EXPECT_EQ(l->top_row(), -1);
}

TEST_F(list_test, row_data_holds_a_whole_pointer_through_insert_sort_remove_and_the_row_actions) {
  c_item_t* w = list("100 300 500 400", " item_height:32");
  frames(1);
  auto* l = view<ui_list_t>(w, 1);
  int records[3] = {};
  const char* names[3] = {"c", "a", "b"};
  // Inserting at 0 each time gives the order b, a, c. The sort makes it a, b, c, so the data must
  // come out as records 1, 2, 0, which shows that each value travels with its caption.
  for (int i = 0; i < 3; ++i) {
    ui_list_item_t row;
    row.zml = names[i];
    row.data = reinterpret_cast<uintptr_t>(&records[i]);
    row.mask = LIST_ZML | LIST_DATA;
    l->insert_item(row, 0);
  }
  l->sort();
  ui_list_item_t got;
  got.mask = LIST_DATA;
  const int* want[3] = {&records[1], &records[2], &records[0]};
  for (int r = 0; r < 3; ++r) {
    ASSERT_TRUE(l->get_item(r, &got));
    EXPECT_EQ(reinterpret_cast<const int*>(got.data), want[r]) << r;
  }
  ui_list_query_t q;
  q.word = reinterpret_cast<uintptr_t>(&records[0]);
  q.mask = LIST_DATA;
  EXPECT_EQ(l->find_item(q, 0), 2);
  EXPECT_TRUE(l->remove_item(0));
  // records[0] belongs to "c", the last row after the sort; removing row 0 moves it from 2 to 1.
  EXPECT_EQ(l->find_item(q, 0), 1);
  // A script that rewrites the published word is read as written.
  l->set_field("item_data", "7", 0);
  // Row 0 is "b" by now. Only its word was rewritten: row 1 still gives its pointer in the last
  // check.
  ASSERT_TRUE(l->get_item(0, &got));
  EXPECT_EQ(got.data, 7u);
  // The row record of a selection carries the whole value.
  probe_log().clear();
  l->select_item(1, true);
  ASSERT_TRUE(l->get_item(1, &got));
  EXPECT_EQ(reinterpret_cast<const int*>(got.data), &records[0]);
}

TEST_F(list_test, a_script_may_fill_the_captions_alone) {
  // Each repeated item_zml adds a row. The other row fields are not given, so they must read as
  // their defaults instead of making the row invalid or hidden.
  c_item_t* w = list("100 300 500 400", " item_height:32 item_zml:\"a\" item_zml:\"b\"");
  frames(1);
  auto* l = view<ui_list_t>(w, 1);
  ui_list_item_t all;
  all.mask = LIST_ALL;
  ASSERT_TRUE(l->get_item(1, &all));
  EXPECT_EQ(all.zml, "b");
  EXPECT_TRUE(all.active);
  EXPECT_EQ(all.text, "");
  EXPECT_TRUE(l->row_button(1)->visible);
}

TEST_F(list_test, removing_rows_moves_the_selection_and_raises_only_the_new_choice) {
  ui_list_t* l = filled("100 300 500 400", 3);
  ASSERT_TRUE(l->select_item(2, false));
  EXPECT_TRUE(row_actions().empty()) << "without notify";
  ASSERT_TRUE(l->remove_item(2));
  // 22 reports a row that becomes chosen and 23 one that loses the choice. Removing the chosen
  // last row passes the choice to the row before it, and the removed row gets no 23.
  EXPECT_EQ(row_actions(), std::vector<std::string>{"22 1"});
  EXPECT_EQ(l->selected_row(), 1);
  probe_log().clear();
  ASSERT_TRUE(l->remove_item(0));
  EXPECT_EQ(l->selected_row(), 0) << "a row before the selection moves it down";
  EXPECT_TRUE(row_actions().empty());
  // A row of -1 clears the selection and is accepted even when nothing is selected, while -2 and a
  // row past the end are refused.
  ASSERT_TRUE(l->select_item(-1, true));
  EXPECT_EQ(row_actions(), std::vector<std::string>{"23 0"});
  probe_log().clear();
  EXPECT_TRUE(l->select_item(-1, true));
  EXPECT_TRUE(row_actions().empty()) << "no selection: nothing";
  EXPECT_FALSE(l->select_item(-2, false));
  EXPECT_FALSE(l->select_item(2, false));
  l->clear();
  fill(l, 1);
  frames(1);
  l->select_item(0, false);
  // With the only row gone there is no neighbour to choose, so the selection and the top row both
  // become -1.
  ASSERT_TRUE(l->remove_item(0));
  EXPECT_EQ(l->selected_row(), -1);
  EXPECT_EQ(l->top_row(), -1);
}

// The blank steps keep the first click apart from the next two, so only the last pair counts as a
// double click. Hovering gives 20 and the first click 22. A click on the row already chosen gives
// 23 and then 22, and 24 comes at the press that completes the pair.
TEST_F(list_test, clicks_select_rows_and_a_double_click_activates_one) {
  c_item_t* w = list("100 300 500 400", " item_height:32");
  frames(1);
  auto* l = view<ui_list_t>(w, 1);
  fill(l, 3);
  frames(1);
  // Row 1 lies from 468 down to 436: the pointer 600 - 450.
  input({"cursor 150 150", "down mouse1", "up mouse1", "", "", "", "", "", "", "", "", "", "", "", "", "", "", "", "",
         "", "", "", "", "down mouse1", "up mouse1", "down mouse1", "up mouse1"});
  // The second press makes the double click; the radio row takes its press at the release.
  EXPECT_EQ(row_actions(), (std::vector<std::string>{"20 1", "22 1", "23 1", "22 1", "24 1", "23 1", "22 1"}));
  EXPECT_EQ(l->selected_row(), 1);
}

TEST_F(list_test, sorting_keeps_the_selected_content_selected) {
  c_item_t* w = list("100 300 500 400", " item_height:32");
  frames(1);
  auto* l = view<ui_list_t>(w, 1);
  for (const char* s : {"delta", "Alpha", "charlie", "Bravo"}) {
    ui_list_item_t row;
    row.zml = s;
    row.mask = LIST_ZML;
    l->append_item(row);
  }
  frames(1);
  l->select_item(0, false);
  l->sort();
  EXPECT_EQ(zml_of(l, 0) + " " + zml_of(l, 1) + " " + zml_of(l, 2) + " " + zml_of(l, 3), "Alpha Bravo charlie delta");
  // "delta" goes from row 0 to row 3 and the selection follows it. Three rows fit, so the last
  // full page of four starts at 1. The chosen content has not changed, which is why no action is
  // raised.
  EXPECT_EQ(l->selected_row(), 3);
  EXPECT_EQ(l->top_row(), 1) << "scrolled to it";
  EXPECT_TRUE(row_actions().empty());
}

TEST_F(list_test, the_wheel_and_the_slider_scroll_the_list) {
  c_item_t* w = list("100 300 500 372", " item_height:32 slider_management:true",
                     "  def test.slider { id:2 rect:\"300 320 500 480\" tick:2 n_zml:\"" + quad("ff0000ff", 20, 20) +
                         "\" }\n");
  frames(1);
  auto* l = view<ui_list_t>(w, 1);
  fill(l, 10);
  frames(2);
  ui_slider_t* s = l->slider();
  ASSERT_NE(s, nullptr);
  EXPECT_TRUE(s->action_on_drag);
  EXPECT_EQ(s->max, 6) << "the lines that do not fit";
  // The slider's own text gives it a height of 20; the list stretches it to 500 - 372 = 128 and
  // leaves x0 where the text put it.
  EXPECT_FLOAT_EQ(s->rect.y0 - s->rect.y1, 128) << "managed: the list's height";
  EXPECT_FLOAT_EQ(s->rect.x0, 300);
  // The pointer is over the rows, left of the slider, yet each notch moves the slider by its tick
  // of 2. Two notches down give 4, one up gives 2, and the top row follows the value.
  input({"cursor 150 150", "move mousewheeldown 1", "", "move mousewheeldown 1", ""});
  EXPECT_EQ(s->get_value(), 4);
  EXPECT_EQ(l->top_row(), 4);
  input({"move mousewheelup 1", ""});
  EXPECT_EQ(l->top_row(), 2);
  // Setting the slider's value scrolls the list too; 6 is both its maximum and the top row of the
  // last full page.
  s->set_value(6, true);
  EXPECT_EQ(l->top_row(), 6);
}

TEST_F(list_test, scrolling_ten_thousand_rows_makes_no_view_after_the_first_layout) {
  c_item_t* w = list("100 300 500 372", " item_height:32");
  frames(1);
  auto* l = view<ui_list_t>(w, 1);
  fill(l, 10000);
  frames(1);
  // The count is taken after the layout, when the page's four buttons exist. From then on a scroll
  // may only relabel them; a view left behind by each of the 104 jumps would raise the count.
  const int live = vx_entity_live_count();
  for (int r = 0; r < 10000; r += 97) l->scroll_to(r);
  frames(1);
  EXPECT_EQ(vx_entity_live_count(), live);
  EXPECT_EQ(l->row_button_count(), 4);
}

}  // namespace

// A row that becomes inactive cannot stay chosen; the row under the pointer is hovered again after a
// scroll moved another row under it.
TEST_F(list_test, a_deactivated_row_loses_the_selection_and_a_scroll_hovers_the_row_now_under_the_pointer) {
  ui_list_t* l = filled("100 300 500 372", 10);
  ASSERT_TRUE(l->select_item(1, false));
  ui_list_item_t off;
  off.active = false;
  off.mask = LIST_ACTIVE;
  ASSERT_TRUE(l->set_item(2, off));
  EXPECT_EQ(l->selected_row(), 1) << "another row's change keeps the choice";
  ASSERT_TRUE(l->set_item(1, off));
  EXPECT_EQ(l->selected_row(), -1);
  // Row 0 lies from 500 down to 468: the pointer 600 - 490.
  input({"cursor 150 110", ""});
  ASSERT_EQ(l->focused_row(), 0);
  probe_log().clear();
  // No frame runs between the scroll and the checks, so scroll_to itself has to move the hover: 21
  // for row 0, then 20 for row 4 in the same slot. The top can reach 4 because the last full page
  // starts at 6.
  l->scroll_to(4);
  EXPECT_EQ(l->focused_row(), 4);
  EXPECT_EQ(row_actions(), (std::vector<std::string>{"21 0", "20 4"}));
}
