// The Used Stamps and Select Stamp dialogs over scripted answers.
#include "editor/dialogs/stamp_dialogs.h"

#include <gtest/gtest.h>

#include "module/editor/network_fixture.h"

namespace {

using w32::dialog_script_t;

// One road with a block of four stamp entries: entry 0 is in use, the other three are free.
class stamp_dialog_test : public network_test {
 public:
  void SetUp() override {
    network_test::SetUp();
    tables.rows[TABLE_STAMPS] = {"square", "dot"};
    tables.rows[TABLE_TERRAIN_MATERIALS] = {"/materials/grass.mat", "/materials/sand.mat"};
    r = road(node(0, 0, 0), node(10000, 0, 0));
    e(r).road.first_stamp = ctrl.alloc_stamp_block();
    entry(0) = stamp_t{1, 0, 4, 2};
    // The free entries carry cell 7, 7, so a dialog that showed the cell of an unused entry would
    // be caught by the empty text expected for entry 2.
    for (int k = 1; k < 4; ++k) entry(k) = stamp_t{-1, -1, 7, 7};
  }
  // Entries of a road lie side by side, starting at its first_stamp.
  stamp_t& entry(int k) { return ctrl.map.stamp_array[e(r).road.first_stamp + k]; }
  int32_t r = -1;
};

TEST_F(stamp_dialog_test, a_used_entry_shows_its_cell_and_an_unused_one_nothing) {
  // The first expectations come before any select, so the dialog must open with entry 0 shown. The
  // material pick must land there before the selection moves to entry 2.
  w32::answer_dialog(dialog_script_t(106)
                         .expect_data(1020, 1)
                         .expect_data(1021, 0)
                         .expect_text(1000, "4")
                         .expect_text(1001, "2")
                         .expect_enabled(1020, true)
                         .pick(1021, 1)
                         .select(1070, 2)
                         .expect_text(1000, "")
                         .expect_enabled(1020, false)
                         .expect_enabled(1021, false)
                         .ok());
  EXPECT_EQ(run_property_dialog(&e(r), &ctrl, DIALOG_USED_STAMPS, 0), 1);
  EXPECT_EQ(entry(0).material, 1);
}

TEST_F(stamp_dialog_test, clear_all_frees_every_entry_and_keeps_the_cells) {
  w32::answer_dialog(dialog_script_t(106).click(1050).expect_enabled(1020, false).ok());
  run_property_dialog(&e(r), &ctrl, DIALOG_USED_STAMPS, 0);
  // An entry is free when its stamp and material are -1. Its cell is left as it was, so entry 0
  // still reads 4, 2 afterwards.
  for (int k = 0; k < 4; ++k) {
    EXPECT_EQ(entry(k).stamp_def, -1);
    EXPECT_EQ(entry(k).material, -1);
  }
  EXPECT_EQ(entry(0).cell_x, 4);
  EXPECT_EQ(entry(0).cell_z, 2);
}

TEST_F(stamp_dialog_test, select_stamp_writes_the_brush_pair_whatever_the_answer) {
  ctrl.tool.brush_stamp = 0;
  ctrl.tool.brush_material = 0;
  // The dialog opens on the brush's present stamp, row 0. Both selections are stored as they are
  // made, so the closing cancel does not bring the old pair back.
  w32::answer_dialog(dialog_script_t(107).expect_data(1070, 0).select(1070, 1).select(1071, 1).cancel());
  ctrl.open_select_stamp_dialog();
  EXPECT_EQ(ctrl.tool.brush_stamp, 1);
  EXPECT_EQ(ctrl.tool.brush_material, 1);
}

}  // namespace
