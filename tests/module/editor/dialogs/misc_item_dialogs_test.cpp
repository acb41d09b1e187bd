// The Misc Item and Sky Switch dialogs over scripted answers.
#include "editor/dialogs/misc_item_dialogs.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "module/editor/network_fixture.h"

namespace {

using w32::dialog_script_t;

class misc_item_dialog_test : public network_test {
 public:
  // Puts an item of the given type straight into the map, past the type choice of the dialog, and
  // returns its index. The first item of a test has index 0.
  int32_t add_item(int32_t type) {
    const int32_t i = ctrl.alloc_misc_item();
    ctrl.map.item_array[i].type = type;
    ctrl.map.item_array[i].editor_point = -1;
    return i;
  }
  // Looks the item up by index on each use, so the tests hold no reference across a dialog.
  misc_item_t& item(int32_t i) { return ctrl.map.item_array[i]; }
};

// The item lives outside the map and has no type yet, so the dialog is run on it directly. The
// controls for a mover appear only after the pick, while field 1000 stays hidden both before and
// after it.
TEST_F(misc_item_dialog_test, a_new_item_offers_the_type_and_for_a_mover_its_points_and_curve) {
  misc_item_t blank{};
  blank.editor_point = -1;
  w32::answer_dialog(dialog_script_t(109)
                         .expect_enabled(ID_USE_AS_DEFAULTS, false)
                         .expect_visible(1000, false)
                         .expect_visible(1090, false)
                         .pick(1020, ITEM_MOVER)
                         .expect_visible(1090, true)
                         .expect_visible(1092, true)
                         .expect_visible(1132, true)
                         .expect_check(1090, 1)
                         .expect_visible(1000, false)
                         .click(1091)
                         .click(1132)
                         .ok());
  EXPECT_EQ(run_property_dialog(&blank, &ctrl, DIALOG_MISC_ITEM, 0), 1);
  EXPECT_EQ(blank.type, ITEM_MOVER);
  // The flags are compared whole: the clicks on 1091 and 1132 must leave 2 and the curve flag, and
  // no other bit.
  EXPECT_EQ(blank.flags, 2u | MOVER_CURVED);
}

// Picking another level takes effect at once. The new level is in params[4] and the old instance
// is released before cancel, which therefore doesn't bring either back.
TEST_F(misc_item_dialog_test, another_headquarters_level_releases_the_instance_even_on_cancel) {
  const int32_t h = add_item(ITEM_HEADQUARTERS);
  // Links the item both ways, as a live headquarters: the list record holds the item's index, and
  // the item points to the record.
  int32_t* rec = ctrl.live_headquarters.append();
  *rec = h;
  item(h).list_node = rec;
  w32::answer_dialog(dialog_script_t(109).expect_enabled(1020, false).expect_data(1021, 0).pick(1021, 2).cancel());
  ctrl.open_misc_item_dialog(h, 0);
  EXPECT_EQ(item(h).params[4], 2u);
  // The record has left the list, so the item must drop its pointer to it as well.
  EXPECT_EQ(item(h).list_node, nullptr);
  EXPECT_TRUE(ctrl.live_headquarters.empty());
  EXPECT_NE(std::find(segments.calls.begin(), segments.calls.end(), "release item 0"), segments.calls.end());
  // Although the level did change, a cancelled dialog doesn't raise the changed mark.
  EXPECT_EQ(ctrl.changed, 0);
  EXPECT_EQ(item(h).editor_point, -1);
}

// The fields reach the item and the map is marked as changed, just as after OK. Clicking 1130
// stores 1 in params[6].
TEST_F(misc_item_dialog_test, use_as_defaults_on_an_existing_item_acts_as_ok) {
  const int32_t w = add_item(ITEM_NO_WEATHER);
  w32::answer_dialog(dialog_script_t(109).type(1000, "1500").type(1001, "700").click(1130).click(ID_USE_AS_DEFAULTS));
  ctrl.open_misc_item_dialog(w, 0);
  EXPECT_EQ(item(w).params[4], 1500u);
  EXPECT_EQ(item(w).params[5], 700u);
  EXPECT_EQ(item(w).params[6], 1u);
  EXPECT_EQ(ctrl.changed, 1);
}

TEST_F(misc_item_dialog_test, a_mover_and_a_hinge_write_their_fields) {
  const int32_t m = add_item(ITEM_MOVER);
  // params[3] packs two numbers, 100 in the low 16 bits and 5 above them. Typing 250 into the
  // first field must replace the low half only and keep the 5.
  item(m).params[3] = 100 | (5u << 16);
  w32::answer_dialog(dialog_script_t(109)
                         .expect_text(1000, "100")
                         .expect_text(1001, "5")
                         .expect_check(1134, 1)
                         .type(1000, "250")
                         .click(1130)
                         .click(1134)
                         .ok());
  ctrl.open_misc_item_dialog(m, 0);
  EXPECT_EQ(item(m).params[3], 250u | (5u << 16));
  // Box 1134 starts checked and is clicked off, yet both flags end up set, so a cleared box can
  // stand for a set flag. The mask leaves the item's other flags out of the check.
  EXPECT_EQ(item(m).flags & (MOVER_FOLLOW_DIR | MOVER_NOT_BY_DAY), MOVER_FOLLOW_DIR | MOVER_NOT_BY_DAY);
  const int32_t h = add_item(ITEM_HINGE);
  w32::answer_dialog(dialog_script_t(109).expect_visible(1093, true).type(1002, "80").type(1001, "-90").click(1093).ok());
  ctrl.open_misc_item_dialog(h, 0);
  EXPECT_EQ(item(h).params[1], 80u);
  // The params are unsigned, so -90 is stored as its two's complement pattern and has to be cast
  // back for the comparison.
  EXPECT_EQ(static_cast<int32_t>(item(h).params[3]), -90);
  EXPECT_TRUE(item(h).flags & HINGE_HORIZONTAL);
}

// The last argument picks the end. The boxes must show params[2] (0x8: 1133 on, 1130 off) and not
// the 0x1 in params[0]. Clicking 1131 adds 0x2, which makes 0xA, and the other end keeps its
// value.
TEST_F(misc_item_dialog_test, end_1_of_a_sky_switch_edits_param_2) {
  const int32_t s = add_item(ITEM_SKY_SWITCH);
  item(s).params[0] = 0x1;
  item(s).params[2] = 0x8;
  w32::answer_dialog(dialog_script_t(113).expect_check(1133, 1).expect_check(1130, 0).click(1131).ok());
  ctrl.open_misc_item_dialog(s, 1);
  EXPECT_EQ(item(s).params[2], 0xAu);
  EXPECT_EQ(item(s).params[0], 0x1u);
}

// The click on 1050 opens dialog 113 inside 109, so its answer is queued second. The outer dialog
// then goes on and takes the 50000. The inner choice lands in params[4] as 0x4, beside the city in
// params[3].
TEST_F(misc_item_dialog_test, a_citys_skybox_is_set_from_its_own_dialog) {
  tables.rows[TABLE_CITIES] = {"Austin", "Boston"};
  const int32_t c = add_item(ITEM_CITY);
  w32::answer_dialog(dialog_script_t(109)
                         .expect_visible(1050, true)
                         .pick(1021, 1)
                         .click(1050)
                         .type(1000, "50000")
                         .ok());
  w32::answer_dialog(dialog_script_t(113).click(1132).ok());
  ctrl.open_misc_item_dialog(c, 0);
  EXPECT_EQ(item(c).params[3], 1u);
  EXPECT_EQ(item(c).params[4], 0x4u);
  EXPECT_EQ(item(c).params[0], 50000u);
}

}  // namespace
