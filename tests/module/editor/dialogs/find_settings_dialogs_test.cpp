// The Find and Editor Settings dialogs in an editor world, opened through
// the controller's operations.
#include "editor/dialogs/find_settings_dialogs.h"

#include <gtest/gtest.h>

#include "doubles/dialog_tables_double.h"
#include "module/editor/dialogs/dialog_fixture.h"
#include "module/editor/editor_world.h"
#include "support/log_capture.h"

namespace {

using w32::dialog_script_t;

// Runs the dialogs on the controller of a started editor world, with the table lookups pointed at
// a double that this fixture owns. Dialog answers are scripted, so no test waits for a person.
class find_settings_test : public editor_world_test {
 protected:
  void SetUp() override {
    editor_world_test::SetUp();
    // The script begins before start(), so window calls made while the editor starts are scripted
    // too.
    w32::begin_script();
    ASSERT_NE(start(), nullptr);
    c = ctrl();
    // A fatal failure in SetUp makes the framework skip the test body, so the tests can use c
    // without checking it for null.
    ASSERT_NE(c, nullptr);
    c->dialog_tables = &tables;
    tables.rows[TABLE_CITIES] = {"Austin", "Boston"};
  }
  void TearDown() override {
    // The script's failures are collected first, while the world still exists, and then reported
    // as one joined text.
    std::vector<std::string> failures = w32::end_script();
    EXPECT_TRUE(failures.empty()) << joined(failures);
    editor_world_test::TearDown();
  }
  // Adds a city item for a row of the city table, placed by x and z alone. The index returned is
  // the item's place in the map, which is also what the Find combo keeps as row data.
  int32_t add_city(int32_t city, float x, float z) {
    const int32_t i = c->map.item_array.append();
    misc_item_t& item = c->map.item_array[i];
    item.type = ITEM_CITY;
    item_param(item, 4) = static_cast<uint32_t>(city);
    item.points[0][0] = x;
    item.points[0][2] = z;
    return i;
  }
  const orvex::vec_t& camera() const { return top()->position; }

  editor_ctrl_t* c = nullptr;
  dialog_tables_double_t tables;
};

// The mover comes first and Boston is added before Austin, so an item's index and its city's table
// row can't be mixed up unnoticed.
TEST_F(find_settings_test, a_city_moves_the_camera_before_the_dialog_closes_and_cancel_leaves_it) {
  const int32_t other = c->map.item_array.append();
  c->map.item_array[other].type = ITEM_MOVER;
  const int32_t boston = add_city(1, 5000, -7000);
  add_city(0, 100, 200);
  w32::answer_dialog(dialog_script_t(108)
                         .expect_data(1020, -1)
                         .expect_text(1020, " Select City")
                         .run([](HWND dlg) { EXPECT_EQ(SendDlgItemMessageA(dlg, 1020, CB_GETCOUNT, 0, 0), 3); })
                         .pick_text(1020, "Boston")
                         .expect_data(1020, boston)
                         .run([this](HWND) {
                           // The camera is already at Boston while the dialog is open. Cancel
                           // comes after this step and does not move it back.
                           EXPECT_FLOAT_EQ(camera().x, 5000.0f);
                           EXPECT_FLOAT_EQ(camera().z, -7000.0f);
                         })
                         .cancel());
  c->open_find_dialog();
  EXPECT_FLOAT_EQ(camera().x, 5000.0f);
  EXPECT_FLOAT_EQ(camera().z, -7000.0f);
}

TEST_F(find_settings_test, find_goes_to_an_edge_node_and_does_nothing_past_the_edge_count) {
  const float p[3] = {1200, 0, 3400};
  const int32_t n = c->find_or_add_node(p);
  const int32_t e = c->map.edge_array.append();
  c->map.edge_array[e] = default_edge_template(EDGE_ROAD);
  c->map.edge_array[e].nodes[0] = n;
  // The position is copied, so it stays the reference when the camera itself moves.
  const orvex::vec_t start = camera();
  // The map has one edge, so index 1 is already past the end. A negative index, a text that isn't
  // a number and an empty field must leave the camera alone as well.
  for (const char* text : {"1", "-1", "x", ""}) {
    w32::answer_dialog(dialog_script_t(108).type(1000, text).ok());
    c->open_find_dialog();
    EXPECT_FLOAT_EQ(camera().x, start.x) << text;
    EXPECT_FLOAT_EQ(camera().z, start.z) << text;
  }
  // Index 0 is the one edge. The camera goes to its first node at x 1200, z 3400.
  w32::answer_dialog(dialog_script_t(108).type(1000, "0").ok());
  c->open_find_dialog();
  EXPECT_FLOAT_EQ(camera().x, 1200.0f);
  EXPECT_FLOAT_EQ(camera().z, 3400.0f);
}

// The time is passed on in minutes: hour 14 with minute 0 is 14 * 60 = 840, and minute 30 makes it
// 870. Each pick takes effect at once, so the cancel at the end doesn't bring 08:00 back.
TEST_F(find_settings_test, an_hour_change_reaches_the_environment_while_the_dialog_is_open) {
  ASSERT_NE(env(), nullptr);
  // Drops the calls made while the world started, so the last entry must come from the dialog.
  env()->calls.clear();
  w32::answer_dialog(dialog_script_t(111)
                         .expect_data(1020, 8)
                         .expect_text(1020, "08")
                         .expect_data(1021, 0)
                         .expect_text(1000, "50000")
                         .pick(1020, 14)
                         .run([this](HWND) {
                           // Taking back() of an empty list is undefined, so the step stops here
                           // if no call arrived.
                           ASSERT_FALSE(env()->calls.empty());
                           EXPECT_EQ(env()->calls.back(), "time 840 flag 0");
                         })
                         .pick(1021, 30)
                         .cancel());
  c->open_settings_dialog();
  EXPECT_EQ(c->light_hour, 14);
  EXPECT_EQ(c->light_minute, 30);
  EXPECT_EQ(env()->calls.back(), "time 870 flag 0");
}

TEST_F(find_settings_test, a_chosen_colour_becomes_the_background_with_alpha_ff) {
  // The old colour has alpha 0x80. The chooser is opened with 0x102030, without the alpha, and the
  // result gets 0xFF, so the old alpha isn't carried over.
  c->set_background_color(0x80102030);
  w32::answer_dialog(dialog_script_t(111).click(1050).ok());
  w32::answer_color(RGB(0x11, 0x22, 0x33));
  c->open_settings_dialog();
  // RGB puts red in the lowest byte: 0x11, 0x22, 0x33 become 0x332211, and the alpha is added on
  // top.
  EXPECT_EQ(c->get_background_color(), 0xFF332211u);
  EXPECT_EQ(bridge->registry->get_background_color().word, 0xFF332211u);
  const auto chooser = w32::calls_of("ChooseColorA");
  ASSERT_EQ(chooser.size(), 1u);
  EXPECT_EQ(chooser[0].args, "0x102030, flags 0x3");
  // A cancelled chooser changes nothing.
  w32::answer_dialog(dialog_script_t(111).click(1050).ok());
  w32::cancel_color();
  c->open_settings_dialog();
  EXPECT_EQ(c->get_background_color(), 0xFF332211u);
}

// "0" and "-5" are valid numbers but not above 0, so they keep the old value just as "far" does.
TEST_F(find_settings_test, the_far_plane_takes_only_a_number_above_0) {
  struct {
    const char* text;
    int32_t want;
  } rows[] = {{"0", 50000}, {"-5", 50000}, {"far", 50000}, {"120000", 120000}};
  for (const auto& r : rows) {
    // The controller lives through the whole loop, so each row starts again from the same value.
    c->far_plane = 50000;
    w32::answer_dialog(dialog_script_t(111).type(1000, r.text).ok());
    c->open_settings_dialog();
    EXPECT_EQ(c->far_plane, r.want) << r.text;
  }
}

// Each script names the resource it answers: the type set on the controller alone decides which
// dialog opens.
TEST_F(find_settings_test, the_template_dialog_follows_the_item_type) {
  struct {
    int32_t type;
    int resource;
  } rows[] = {{EDGE_BUILDINGS, 110}, {EDGE_ROAD, 100}, {EDGE_PREFAB, 103}, {EDGE_MODEL, 105}};
  for (const auto& r : rows) {
    c->set_item_type(r.type);
    w32::answer_dialog(dialog_script_t(r.resource).cancel());
    c->open_template_dialog();
  }
  // Misc items have no template: no dialog.
  c->set_item_type(ITEM_TYPE_MISC);
  // Clears the four dialogs opened above, so the count of 0 speaks for the misc request alone.
  w32::clear_calls();
  c->open_template_dialog();
  EXPECT_EQ(w32::calls_of("DialogBoxParamA").size(), 0u);
}

// Ending the script early leaves no one to answer. Each dialog must then cancel itself and log a
// line instead of waiting, and the settings stay as they were.
TEST_F(find_settings_test, without_answers_a_host_run_cancels_each_dialog) {
  std::vector<std::string> failures = w32::end_script();
  EXPECT_TRUE(failures.empty()) << joined(failures);
  c->far_plane = 50000;
  log_capture_t log;
  c->open_settings_dialog();
  c->open_find_dialog();
  EXPECT_EQ(c->far_plane, 50000);
  EXPECT_TRUE(log.contains("dialog 111 \"Editor Settings\": no one to answer, cancelled"));
  EXPECT_TRUE(log.contains("dialog 108 \"Find\": no one to answer, cancelled"));
  const auto dialogs = w32::calls_of("DialogBoxParamA");
  ASSERT_EQ(dialogs.size(), 2u);
  for (const auto& d : dialogs) EXPECT_EQ(d.result, 0);
  // TearDown ends a script, so a new one is begun for it.
  w32::begin_script();
}

}  // namespace
