// The node and misc node dialogs over scripted answers.
#include "editor/dialogs/node_dialogs.h"

#include <gtest/gtest.h>

#include <cmath>

#include "module/editor/dialogs/dialog_fixture.h"

namespace {

using w32::dialog_script_t;

// One node between two road edges: a leaves it forward and b comes in backward. Tests change the
// edges or unlink one to get the case they need.
class node_dialog_test : public property_dialog_test {
 protected:
  void SetUp() override {
    property_dialog_test::SetUp();
    tables.rows[TABLE_CITIES] = {"Austin", "Boston", "Chicago"};
    tables.rows[TABLE_ROAD_NAMES] = {"I-10", "US-1"};
    // The fractions show the rounding: 1000.4 is displayed as 1000 and -300.6 as -301, to the
    // nearest and not towards zero.
    node = add_node(1000.4f, 20.0f, -300.6f);
    a = add_edge(EDGE_ROAD);
    b = add_edge(EDGE_ROAD);
    n().forward_edge = a;
    n().backward_edge = b;
    n().road_name = -1;
  }
  node_t& n() { return ctrl.map.node_array[node]; }
  int32_t node = -1, a = -1, b = -1;
};

// The two edges get different types, so swapped forward and backward fields would be noticed. The
// numbers beside the type names are the edge indices, 0 and 1.
TEST_F(node_dialog_test, shows_the_node_and_its_edges) {
  ctrl.map.edge_array[b].type = EDGE_MODEL;
  n().flags = 0x2A;
  run(&n(), DIALOG_NODE,
      dialog_script_t(102)
          .expect_text(1000, "1000")
          .expect_text(1002, "-301")
          .expect_text(1006, "Road")
          .expect_text(1007, "0")
          .expect_text(1008, "Model")
          .expect_text(1009, "1")
          .expect_text(900, "Node index : 0, node flags 0x2A")
          .expect_data(1020, -1)
          .expect_check(1130, BST_CHECKED)
          .expect_data(1021, 2)
          .cancel());
  // An unlinked side is shown as "None" instead of being looked up with index -1.
  n().forward_edge = -1;
  run(&n(), DIALOG_NODE, dialog_script_t(102).expect_text(1006, "None").cancel());
}

// Any node of a road names it; the city-arrow data belongs to junctions and borders.
TEST_F(node_dialog_test, a_road_node_takes_a_name_and_sign_data_only_beside_a_junction_or_a_state_border) {
  struct {
    int32_t type, other;
    int32_t slot2;
    uint32_t flags;
    bool name, sign;
  } rows[] = {{EDGE_ROAD, EDGE_ROAD, 5, 0, true, false},
              {EDGE_ROAD, -1, -1, 0, true, false},
              {EDGE_PREFAB, -1, -1, 0, false, false},
              {EDGE_PREFAB, EDGE_MODEL, -1, 0, false, false},
              {EDGE_PREFAB, EDGE_ROAD, -1, 0, true, false},
              {EDGE_PREFAB, -1, 5, 0, true, true},
              {EDGE_PREFAB, -1, -1, EDGE_STATE_BORDER, true, true},
              {EDGE_ROAD, -1, -1, EDGE_STATE_BORDER, true, false}};
  for (const auto& r : rows) {
    edge_t& e = ctrl.map.edge_array[a];
    e.type = r.type;
    e.nodes[2] = r.slot2;
    e.flags = r.flags;
    // -1 unlinks the backward edge. Edge b is then set back to a road, so the row with a lone
    // prefab also shows that an edge no longer linked doesn't count.
    n().backward_edge = r.other == -1 ? -1 : b;
    ctrl.map.edge_array[b].type = r.other == -1 ? EDGE_ROAD : r.other;
    auto script = dialog_script_t(102);
    script.expect_enabled(1020, r.name);
    // 1021 to 1023 are enabled or disabled together.
    for (int id = 1021; id <= 1023; ++id) script.expect_enabled(id, r.sign);
    run(&n(), DIALOG_NODE, script.cancel());
  }
}

// A road name is stored just as picked, with -1 for none, unlike the cities, where 0 means none.
TEST_F(node_dialog_test, a_road_node_away_from_junctions_takes_the_name_picked) {
  n().backward_edge = -1;
  run(&n(), DIALOG_NODE, dialog_script_t(102).pick(1020, 1).ok());
  EXPECT_EQ(n().road_name, 1);
}

TEST_F(node_dialog_test, cities_are_stored_as_index_plus_1_and_the_empty_row_as_0) {
  // A prefab edge with slot 2 filled makes the node a junction, which enables the sign controls
  // used below.
  ctrl.map.edge_array[a].type = EDGE_PREFAB;
  ctrl.map.edge_array[a].nodes[2] = 3;
  // City 2 starts as 2, which is index 1, Boston. The marked and flipped bits share the same word
  // and must come through the edit unchanged.
  n().flags = NODE_MARKED | (2u << NODE_CITY2_SHIFT) | NODE_FLIPPED;
  run(&n(), DIALOG_NODE,
      dialog_script_t(102)
          .expect_data(1023, 2)
          .pick(1022, 1)  // Austin, index 0
          .pick(1023, 0)
          .pick(1021, 4)
          .pick(1020, 1)
          .click(1131)
          .ok());
  EXPECT_EQ((n().flags & NODE_CITY1_MASK) >> NODE_CITY1_SHIFT, 1u);
  EXPECT_EQ(n().flags & NODE_CITY2_MASK, 0u);
  EXPECT_EQ((n().flags & NODE_DIRECTION_MASK) >> NODE_DIRECTION_SHIFT, 4u);
  EXPECT_EQ(n().flags & NODE_NO_CITY_ARROW, uint32_t{NODE_NO_CITY_ARROW});
  EXPECT_EQ(n().flags & (NODE_MARKED | NODE_FLIPPED), NODE_MARKED | uint32_t{NODE_FLIPPED});
  EXPECT_EQ(n().road_name, 1);
}

// A zero vector has no length to divide by, so the old direction stays. For 3, 0, 4 the length is
// 5, which gives 0.6, 0, 0.8. Empty fields are filled first: 1, 2, 0 has length 2.236 and gives
// 0.447, 0.894, 0.
TEST_F(node_dialog_test, a_zero_direction_keeps_the_old_one_and_others_are_normalised) {
  struct {
    const char *x, *y, *z;
    float want[3];
  } rows[] = {{"0", "0", "0", {1, 0, 0}},
              {"3", "0", "4", {0.6f, 0, 0.8f}},
              {"", "2", "", {0.4472136f, 0.8944272f, 0}},  // empty fields keep their values first
              {"abc", "0", "0", {1, 0, 0}}};
  for (const auto& r : rows) {
    // The node is shared by all rows, so its direction is put back before each run.
    n().direction[0] = 1;
    n().direction[1] = 0;
    n().direction[2] = 0;
    run(&n(), DIALOG_NODE,
        dialog_script_t(102).type(1000, "5").type(1003, r.x).type(1004, r.y).type(1005, r.z).ok());
    for (int k = 0; k < 3; ++k) EXPECT_NEAR(n().direction[k], r.want[k], 1e-6) << r.x << r.y << r.z << k;
    // The position is stored even in the rows where the direction is refused.
    EXPECT_FLOAT_EQ(n().position[0], 5.0f);
  }
}

// ---- misc node ----

class misc_node_dialog_test : public property_dialog_test {
 protected:
  void SetUp() override {
    property_dialog_test::SetUp();
    item.type = ITEM_MOVER;
    item.flags = 2;  // three points
    // The x values are 0, 100, 200 and 300, so the text in field 1000 tells which point is shown.
    for (int k = 0; k < 4; ++k) item.points[k][0] = static_cast<float>(k * 100);
  }
  misc_item_t item{};
};

// For a mover the count is its flags value plus one: 0 gives 1 and 3 gives 4. The city row also
// has flags 3 but still lists 2 points.
TEST_F(misc_node_dialog_test, lists_the_points_of_the_item_type) {
  struct {
    int32_t type;
    uint32_t flags;
    int rows;
  } rows[] = {{ITEM_MOVER, 0, 1}, {ITEM_MOVER, 3, 4}, {ITEM_PARTICLES, 0, 3}, {ITEM_CITY, 3, 2}};
  for (const auto& r : rows) {
    item.type = r.type;
    item.flags = r.flags;
    run(&item, DIALOG_MISC_NODE,
        dialog_script_t(112)
            .run([&](HWND dlg) { EXPECT_EQ(SendDlgItemMessageA(dlg, 1020, CB_GETCOUNT, 0, 0), r.rows) << r.type; })
            .cancel());
  }
}

// The dialog opens on point 1 and the pick of point 2 finds an unsaved 555. Yes writes it to point
// 1, where it stays despite the later cancel; no leaves the 100. Both ways the dialog goes on to
// show point 2.
TEST_F(misc_node_dialog_test, switching_points_after_an_edit_asks_and_no_drops_the_edits) {
  struct {
    int answer;
    float point1;
  } rows[] = {{IDYES, 555}, {IDNO, 100}};
  for (const auto& r : rows) {
    // The yes row leaves 555 behind, so the point is reset for the next one.
    item.points[1][0] = 100;
    w32::answer_dialog(dialog_script_t(112)
                           .expect_data(1020, 1)
                           .expect_text(1000, "100.00000")
                           .type(1000, "555")
                           .pick(1020, 2)
                           .expect_text(1000, "200.00000")
                           .cancel());
    // The question comes up while the dialog script is running, so its answer has to be queued
    // before the dialog opens.
    w32::answer_message_box(r.answer);
    run_property_dialog(&item, &ctrl, DIALOG_MISC_NODE, 1);
    EXPECT_FLOAT_EQ(item.points[1][0], r.point1) << r.answer;
    const auto boxes = w32::calls_of("MessageBoxA");
    ASSERT_FALSE(boxes.empty());
    EXPECT_EQ(boxes.back().args, "0, \"Apply changes made for previous node ?\", \"Editor\", 0x24");
  }
}

TEST_F(misc_node_dialog_test, switching_without_an_edit_asks_nothing_and_ok_reads_the_shown_point) {
  // No message box is queued: a question would fail the test.
  run(&item, DIALOG_MISC_NODE, dialog_script_t(112).pick(1020, 2).type(1004, "0.5").ok());
  // The edit goes to point 2, the one on show when OK is pressed, and not to the point the dialog
  // opened with. Its untouched x is still 200.
  EXPECT_FLOAT_EQ(item.directions[2][1], 0.5f);
  EXPECT_FLOAT_EQ(item.points[2][0], 200.0f);
  EXPECT_EQ(w32::calls_of("MessageBoxA").size(), 0u);
}

}  // namespace
