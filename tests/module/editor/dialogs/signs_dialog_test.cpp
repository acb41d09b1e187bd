// The Signs dialog over scripted answers: every control writes the sign at once.
#include "editor/dialogs/signs_dialog.h"

#include <gtest/gtest.h>

#include "module/editor/network_fixture.h"

namespace {

using w32::dialog_script_t;

// Two sign models of kinds 1 and 2, two cities, one road name and a single road along +x without
// signs. Each case adds the signs it needs, so sign indices start at 0.
class signs_dialog_test : public network_test {
 public:
  void SetUp() override {
    network_test::SetUp();
    tables.rows[TABLE_SIGN_MODELS] = {"/models/signs/a.zsx", "/models/signs/b.zsx"};
    tables.rows[TABLE_CITIES] = {"Austin", "Boston"};
    tables.rows[TABLE_ROAD_NAMES] = {"I-10"};
    tables.sign_kinds[0] = 1;
    tables.sign_kinds[1] = 2;
    r = road(node(0, 0, 0), node(10000, 0, 0));
  }
  // Queues the script before opening the dialog, because the answers must be waiting when
  // run_property_dialog asks for them. extra is handed through as its last argument.
  int run(int32_t edge, dialog_script_t script, int32_t extra = 0) {
    w32::answer_dialog(std::move(script));
    return run_property_dialog(&e(edge), &ctrl, DIALOG_SIGNS, extra);
  }
  // Looks the sign up afresh on each call, so it still reads the right slot after the dialog has
  // added or removed signs.
  sign_t& sign(int32_t s) { return ctrl.map.sign_array[s]; }
  int32_t r = -1;
};

TEST_F(signs_dialog_test, add_puts_a_sign_in_the_middle_on_the_right_selected) {
  run(r, dialog_script_t(104)
             .click(1050)
             .expect_data(1070, 0)
             .expect_check(1091, 1)
             .expect_data(1020, -1)
             .expect_enabled(1000, true)
             .ok());
  ASSERT_EQ(ctrl.map.sign_array.count(), 1);
  EXPECT_EQ(sign(0).curve_pos, 0.5f);
  EXPECT_EQ(sign(0).edge, r);
  // A clear SIGN_LEFT_SIDE bit means the right side, which matches the checked 1091 in the script.
  EXPECT_EQ(sign(0).selector & SIGN_LEFT_SIDE, 0u);
  EXPECT_EQ(faults(), "");
}

TEST_F(signs_dialog_test, models_of_kind_1_and_2_set_the_three_arrows) {
  const int32_t s = ctrl.add_edge_sign(&e(r));
  // Row 1 has kind 2. The low six bits hold three arrows of two bits each, first arrow lowest:
  // 0x2D is 10 11 01, read from the right as 1 left, 3 straight, 2 right.
  run(r, dialog_script_t(104).select(1070, 0).pick(1020, 1).expect_check(1096, 1).ok());
  EXPECT_EQ(sign(s).selector & 0x3F, 0x2Du);  // left, straight, right
  EXPECT_EQ(sign(s).sign_def, 1);
  // The second pick must replace all three fields, not add to them: 0x0B is 00 10 11, so the third
  // arrow goes back to none.
  run(r, dialog_script_t(104).select(1070, 0).pick(1020, 0).ok());
  EXPECT_EQ(sign(s).selector & 0x3F, 0x0Bu);  // straight, right, none
}

TEST_F(signs_dialog_test, boards_side_offset_and_height_are_written_at_once) {
  const int32_t s = ctrl.add_edge_sign(&e(r));
  // Bit 31 is set beforehand to show that picking a road and a city rewrites only their own parts
  // of the word.
  sign(s).boards[1] = 0x80000000u;
  // Ends with cancel on purpose: the values checked below survive it, so none of them waits for
  // OK.
  run(r, dialog_script_t(104)
             .select(1070, 0)
             .click(1090)
             .click(1093)
             .pick(1021, 1)
             .pick(1022, 0)
             .pick(1023, 0)
             .click(1098)
             .click(1101)
             .type(1000, "-250")
             .type(1001, "12.5")
             .cancel());
  EXPECT_TRUE(sign(s).selector & SIGN_LEFT_SIDE);
  EXPECT_EQ(sign(s).boards[1], 0x80010002u);  // road 0 + 1, city 1 + 1, bit 31 kept
  EXPECT_EQ(sign(s).second_cities[1], 1);
  EXPECT_EQ(sign_row_arrow(sign(s).selector, 1), SIGN_ARROW_STRAIGHT);
  EXPECT_EQ(sign_row_compass(sign(s).selector, 1), 2);
  EXPECT_EQ(sign(s).offset, -250);
  EXPECT_EQ(sign(s).height, 12.5f);
}

TEST_F(signs_dialog_test, the_slider_moves_by_the_code_table) {
  struct row_t { int code, given; float want; };
  // Codes 0 to 3 step from the current position by 0.001 or 0.1, codes 4 and 5 take the given
  // value over 1000 (123 becomes 0.123), 6 and 7 go to the ends, and 8 changes nothing.
  const row_t rows[] = {{0, 0, 0.501f}, {1, 0, 0.499f}, {2, 0, 0.4f}, {3, 0, 0.6f},
                        {4, 123, 0.123f}, {5, 77, 0.077f}, {6, 0, 1.0f}, {7, 0, 0.0f}, {8, 0, 0.5f}};
  const int32_t s = ctrl.add_edge_sign(&e(r));
  for (const row_t& row : rows) {
    // Put back to the middle for each row, since the steps are relative and would otherwise add
    // up.
    sign(s).curve_pos = 0.5f;
    run(r, dialog_script_t(104).select(1070, 0).scroll(1120, row.code, row.given).ok());
    EXPECT_NEAR(sign(s).curve_pos, row.want, 1e-6f) << row.code;
  }
}

TEST_F(signs_dialog_test, opening_from_a_hovered_sign_selects_it) {
  ctrl.add_edge_sign(&e(r));
  const int32_t second = ctrl.add_edge_sign(&e(r));
  ctrl.tool.hot_kind = HOT_SIGN;
  ctrl.tool.hot_index = second;
  // Queued directly instead of through run, because edit_edge_signs opens the dialog itself.
  w32::answer_dialog(dialog_script_t(104).expect_data(1070, second).ok());
  ctrl.edit_edge_signs(r);
  EXPECT_EQ(ctrl.changed, 1);
  EXPECT_EQ(ctrl.tool.hot_index, -1);
}

TEST_F(signs_dialog_test, removing_the_selected_sign) {
  ctrl.add_edge_sign(&e(r));
  ctrl.add_edge_sign(&e(r));
  // With the selected sign gone nothing is selected, so the offset field must be disabled.
  run(r, dialog_script_t(104).select(1070, 1).click(1051).expect_enabled(1000, false).ok());
  EXPECT_EQ(ctrl.map.sign_array.count(), 1);
  EXPECT_EQ(e(r).road.first_sign, 0);
  EXPECT_EQ(faults(), "");
}

TEST_F(signs_dialog_test, a_prefab_or_model_edge_lists_nothing_and_cannot_add_or_remove) {
  const int32_t j = prefab(PREFAB_BEND, node(0, 0, 9000));
  const int32_t m = add(EDGE_MODEL, node(0, 0, 20000), -1);
  for (int32_t edge : {j, m})
    run(edge, dialog_script_t(104).expect_enabled(1050, false).expect_enabled(1051, false).ok());
  EXPECT_EQ(ctrl.map.sign_array.count(), 0);
}

TEST_F(signs_dialog_test, add_on_a_buildings_edge_gets_no_sign_and_writes_nothing) {
  // Unlike the prefab and model edges, this one lets the add button be pressed, so it is the add
  // itself that must yield nothing and leave the list unselected.
  const int32_t b = add(EDGE_BUILDINGS, node(0, 0, 9000), node(1000, 0, 9000));
  run(b, dialog_script_t(104).click(1050).expect_data(1070, -1).ok());
  EXPECT_EQ(ctrl.map.sign_array.count(), 0);
  EXPECT_EQ(faults(), "");
}

}  // namespace
