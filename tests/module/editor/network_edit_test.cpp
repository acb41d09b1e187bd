// The property dialogs on nodes and edges of the map, with scripted answers:
// what the operations do with the records the dialogs wrote.
#include <gtest/gtest.h>

#include <cmath>

#include "editor/dialogs/editor_dialog.h"
#include "module/editor/network_fixture.h"

namespace {

using w32::dialog_script_t;

TEST_F(network_test, editing_a_node_moves_what_moves_with_it_and_spreads_its_road_name) {
  tables.rows[TABLE_ROAD_NAMES] = {"I-10", "US-1"};
  const int32_t j = prefab(PREFAB_JUNCTION, node(0, 0, 0));
  const int32_t q = e(j).nodes[1];
  const int32_t c = node(5000, 0, 0);
  const int32_t r = road(q, c);
  // The answer is queued before edit_node opens the dialog. Row 1 of the name list becomes
  // road_name 1, and the typed 250 becomes the height.
  w32::answer_dialog(dialog_script_t(102).type(1001, "250").pick(1020, 1).ok());
  ctrl.edit_node(q);
  EXPECT_EQ(n(q).position[1], 250.0f);
  EXPECT_EQ(n(e(j).nodes[0]).position[1], 250.0f);  // the junction comes along
  EXPECT_EQ(n(c).position[1], 0.0f);
  EXPECT_EQ(n(q).road_name, 1);
  EXPECT_EQ(n(c).road_name, 1);
  EXPECT_EQ(n(e(j).nodes[0]).road_name, -1);  // the junction is not entered
  EXPECT_EQ(ctrl.height_readout, 250);
  EXPECT_EQ(ctrl.changed, 1);
  // The road runs 4000 along x and now climbs 250, which gives about 4007.8, plus the 1 that a
  // length starts at.
  EXPECT_NEAR(e(r).road.length, std::sqrt(4000.0f * 4000.0f + 250.0f * 250.0f) + 1.0f, 2.0f);
  EXPECT_EQ(faults(), "");
}

TEST_F(network_test, a_cancelled_node_dialog_changes_nothing) {
  const int32_t a = node(0, 0, 0);
  road(a, node(1000, 0, 0));
  // The height is typed before the cancel, so the typed text must be dropped.
  w32::answer_dialog(dialog_script_t(102).type(1001, "250").cancel());
  ctrl.edit_node(a);
  EXPECT_EQ(n(a).position[1], 0.0f);
  EXPECT_EQ(ctrl.changed, 0);
}

TEST_F(network_test, use_as_defaults_makes_the_road_the_template_with_its_stamps) {
  const int32_t r = road(node(0, 0, 0), node(1000, 0, 0));
  const int32_t block = ctrl.alloc_stamp_block();
  // Only stamp 1 of the block is filled, which shows below that each stamp keeps its place among
  // the defaults.
  for (int k = 0; k < stamps_per_block; ++k) ctrl.map.stamp_array[block + k] = stamp_t{k == 1 ? 6 : -1, 2, 3, 4};
  e(r).road.first_stamp = block;
  e(r).look = 3;
  w32::answer_dialog(dialog_script_t(100).click(ID_USE_AS_DEFAULTS));
  ctrl.edit_edge(r);
  const edge_t& t = *ctrl.template_for(EDGE_ROAD);
  EXPECT_EQ(t.look, 3);
  // Node slots and the stamp block are indices into the map that belong to this one road. The
  // template therefore holds -1 for them, and the stamps themselves are copied to default_stamps.
  for (int32_t s : t.nodes) EXPECT_EQ(s, -1);
  EXPECT_EQ(t.road.first_stamp, -1);
  EXPECT_EQ(ctrl.default_stamps[1].stamp_def, 6);
  EXPECT_EQ(ctrl.default_stamps[0].stamp_def, -1);
  EXPECT_EQ(ctrl.changed, 1);
  // A terrain road leaves no default stamps.
  e(r).flags |= EDGE_TERRAIN;
  // The first pass left stamp 6 among the defaults, so this one has to clear it and not merely
  // skip the copy.
  w32::answer_dialog(dialog_script_t(100).click(ID_USE_AS_DEFAULTS));
  ctrl.edit_edge(r);
  for (const stamp_t& s : ctrl.default_stamps) EXPECT_EQ(s.stamp_def, -1);
  EXPECT_EQ(faults(), "");
}

TEST_F(network_test, the_model_dialog_rebuilds_and_use_as_defaults_keeps_the_node_slots) {
  const int32_t o = node(0, 0, 0);
  const int32_t m = add(EDGE_MODEL, o, -1);
  // Adding the model may already have logged calls. After the clear, an entry can only come from
  // the edit.
  segments.calls.clear();
  w32::answer_dialog(dialog_script_t(105).click(ID_USE_AS_DEFAULTS));
  ctrl.edit_model_edge(m);
  EXPECT_FALSE(segments.calls.empty());
  // Unlike a road, a model leaves its node in the template.
  EXPECT_EQ(ctrl.template_for(EDGE_MODEL)->nodes[0], o);
  EXPECT_EQ(ctrl.changed, 1);
}

TEST_F(network_test, an_edited_prefab_lays_out_its_nodes_again) {
  const int32_t o = node(0, 0, 0);
  const int32_t j = prefab(PREFAB_JUNCTION, o);
  // The record changes as a dialog would change it: a quarter turn.
  e(j).prefab.rotation_y = 90;
  w32::answer_dialog(dialog_script_t(101).ok());
  ctrl.edit_edge(j);
  // The junction's node 1 lies 1000 along +x from its origin, and a quarter turn about y takes
  // that to z -1000.
  EXPECT_NEAR(n(e(j).nodes[1]).position[2], -1000.0f, 0.01f);
  EXPECT_EQ(faults(), "");
}

}  // namespace
