// The road, buildings, prefab and model dialogs over scripted answers.
#include "editor/dialogs/edge_dialogs.h"

#include <gtest/gtest.h>

#include "module/editor/dialogs/dialog_fixture.h"
#include "road/resources/resource_records.h"

namespace {

using w32::dialog_script_t;

// Look 0 is divided and look 1 is plain. The material table begins with the not-found entry, so a
// combo's position and the table index differ, and a mix-up of the two would show.
class road_dialog_test : public property_dialog_test {
 protected:
  void SetUp() override {
    property_dialog_test::SetUp();
    tables.rows[TABLE_ROAD_LOOKS] = {"divided", "plain"};
    tables.look_flags[0] = ROAD_LOOK_DIVIDED;
    tables.rows[TABLE_ROAD_MATERIALS] = {"/materials/specials/NotFound.mat", "/materials/road/asphalt.mat"};
    tables.rows[TABLE_TERRAIN_MATERIALS] = {"/materials/terrain/grass.mat", "/materials/terrain/sand.mat"};
    tables.rows[TABLE_RAILINGS] = {"guard rail", "fence"};
    edge = add_edge(EDGE_ROAD);
  }
  // Goes through the index on each use, so no reference to the edge is held while the map changes.
  edge_t& e() { return ctrl.map.edge_array[edge]; }
  int32_t edge = -1;
};

// Typed counts are clamped rather than refused: 40 becomes 32 and -3 becomes 0, with both limits
// allowed. The same text goes into both sides, and the result 1 means the dialog was closed with
// OK.
TEST_F(road_dialog_test, quad_counts_are_kept_within_0_to_32) {
  struct {
    const char* text;
    int16_t want;
  } rows[] = {{"40", 32}, {"-3", 0}, {"32", 32}, {"0", 0}, {"12", 12}};
  for (const auto& r : rows) {
    EXPECT_EQ(run(&e(), DIALOG_EDGE, dialog_script_t(100).type(1002, r.text).type(1000, r.text).ok()), 1);
    EXPECT_EQ(e().road.right.quad_count, r.want) << r.text;
    EXPECT_EQ(e().road.left.quad_count, r.want) << r.text;
  }
}

// Starts from the divided look with centre material 1 and then picks the plain one. The combo
// loses its selection at once, while the edge is read after OK: both heights are 0 and the centre
// material is 0, not the -1 the empty combo shows.
TEST_F(road_dialog_test, a_look_without_the_divided_option_disables_the_centre_shader_and_zeroes_the_heights) {
  e().look = 0;
  e().road.centre_material = 1;
  e().road.right.height_offset = 100;
  e().road.left.height_offset = -50;
  run(&e(), DIALOG_EDGE,
      dialog_script_t(100)
          .expect_enabled(1032, true)
          .expect_data(1032, 1)
          .expect_text(1005, "100")
          .pick(1020, 1)
          .expect_enabled(1032, false)
          .expect_data(1032, -1)
          .ok());
  EXPECT_EQ(e().look, 1);
  EXPECT_EQ(e().road.right.height_offset, 0);
  EXPECT_EQ(e().road.left.height_offset, 0);
  EXPECT_EQ(e().road.centre_material, 0);
  // The divided look keeps them.
  e().look = 0;
  // Same values under the divided look, to show that the zeroing comes from the look and not from
  // pressing OK.
  e().road.right.height_offset = 100;
  run(&e(), DIALOG_EDGE, dialog_script_t(100).pick(1032, 0).ok());
  EXPECT_EQ(e().road.right.height_offset, 100);
  EXPECT_EQ(e().road.centre_material, 0);
}

// Radio groups own two bits each: one button sets the high bit, one the low, and the third clears
// both. A row that expects 0 therefore starts with a bit set, or it would pass without the click
// doing anything.
TEST_F(road_dialog_test, each_flag_group_is_set_through_its_radios_or_checks) {
  struct {
    uint32_t start;  // the road kind the controls need
    int id;
    // The mask covers the whole group, so a click that sets its own bit but leaves the other one
    // set fails.
    uint32_t mask, want;
  } rows[] = {
      {0, 1090, 0x3, 0x2},
      {0, 1091, 0x3, 0x1},
      {0x2, 1092, 0x3, 0x0},
      {0, 1093, 0xC, 0x8},
      {0, 1094, 0xC, 0x4},
      {0, 1096, 0x30, 0x20},
      {0, 1097, 0x30, 0x10},
      {0, 1099, 0xC0, 0x80},
      {0, 1100, 0xC0, 0x40},
      {EDGE_CITY_ROAD, 1105, 0x300, 0x200},
      {EDGE_CITY_ROAD, 1107, 0x300, 0x100},
      {EDGE_CITY_ROAD | 0x200, 1106, 0x300, 0x0},
      {0, 1108, 0xC00, 0x800},
      {0, 1110, 0xC00, 0x400},
      {0, 1103, 0x90000, EDGE_CITY_ROAD},
      {0, 1104, 0x90000, EDGE_TERRAIN},
      {EDGE_TERRAIN, 1102, 0x90000, 0},
      {0, 1131, 0x20000, 0x20000},
      {0, 1130, 0x40000, 0x40000},
      {0, 1133, 0x100000, 0x100000},
      {0, 1132, 0x200000, 0x200000},
      {0, 1134, 0x400000, 0x400000},
      {0, 1135, 0x1000000, 0x1000000},
      {0, 1136, 0x2000000, 0x2000000},  // "Show in ui map" unchecked
      {0, 1137, 0x4000000, 0x4000000},
      {0, 1138, 0x8000000, 0x8000000},
  };
  for (const auto& r : rows) {
    // Bits the dialog does not own ride along.
    e().flags = r.start | EDGE_IN_CITY | 0x1000;
    // Each row opens a new dialog from flags set afresh, so no row depends on the one before.
    run(&e(), DIALOG_EDGE, dialog_script_t(100).click(r.id).ok());
    EXPECT_EQ(e().flags & r.mask, r.want) << r.id;
    EXPECT_EQ(e().flags & (EDGE_IN_CITY | 0x1000), EDGE_IN_CITY | 0x1000u) << r.id;
  }
}

// Opening and accepting without a change must lose nothing. The first two values take opposite
// bits in five of the two-bit groups, the third leaves every group clear, and no group has both
// its bits set, which its radios couldn't show.
TEST_F(road_dialog_test, flags_come_back_unchanged_through_ok) {
  for (uint32_t flags : {0x2u | 0x4u | 0x20u | 0x40u | EDGE_CITY_ROAD | 0x100u | 0x800u | EDGE_NO_BOUNDARY,
                         0x1u | 0x8u | 0x10u | 0x80u | EDGE_TERRAIN | 0x400u | EDGE_HIDDEN_IN_UI_MAP | EDGE_NO_TRAFFIC,
                         0u}) {
    e().flags = flags;
    run(&e(), DIALOG_EDGE, dialog_script_t(100).ok());
    EXPECT_EQ(e().flags, flags) << std::hex << flags;
  }
}

// The buttons keep their ids and bits while the captions change: 1108 stores 0x800 whether it
// reads 12m on terrain or 2m on a city road. Code that reads the flags must look at the road kind
// to know the size.
TEST_F(road_dialog_test, terrain_relabels_the_right_size_group_and_stores_the_same_bits) {
  struct {
    int id;
    uint32_t want;
  } rows[] = {{1108, 0x800}, {1109, 0}, {1110, 0x400}};
  for (const auto& r : rows) {
    e().flags = EDGE_TERRAIN;
    run(&e(), DIALOG_EDGE,
        dialog_script_t(100)
            .expect_text(900, "Quad size")
            .expect_text(1108, "12m")
            .expect_text(1109, "4m")
            .expect_text(1110, "16m")
            .expect_enabled(1020, false)
            .expect_enabled(1033, false)
            .click(r.id)
            .ok());
    EXPECT_EQ(e().flags & 0xC00, r.want) << r.id;
  }
  // Back to a city road: the sizes are metres again and the sidewalks open.
  e().flags = EDGE_TERRAIN;
  // Clicking the city road radio relabels the group at once, but the dialog is cancelled, so the
  // edge must still be terrain.
  run(&e(), DIALOG_EDGE,
      dialog_script_t(100)
          .click(1103)
          .expect_text(900, "Sidewalk size")
          .expect_text(1108, "2m")
          .expect_text(1110, "8m")
          .expect_enabled(1033, true)
          .expect_enabled(1020, true)
          .cancel());
  EXPECT_EQ(e().flags, EDGE_TERRAIN);
}

// Material 1 is the second row of the table but the only entry in the combo, since the not-found
// row is left out. It is still shown as selected, so entries are matched by table index and not by
// position.
TEST_F(road_dialog_test, combos_list_file_names_without_the_not_found_material) {
  e().material = 1;
  e().road.right.terrain_material = 1;
  run(&e(), DIALOG_EDGE,
      dialog_script_t(100)
          .expect_text(1021, "asphalt.mat")
          .expect_text(1025, "sand.mat")
          .expect_text(1026, " None")
          .run([](HWND dlg) {
            EXPECT_EQ(SendDlgItemMessageA(dlg, 1021, CB_GETCOUNT, 0, 0), 1);
            // Two railings and the None entry.
            EXPECT_EQ(SendDlgItemMessageA(dlg, 1026, CB_GETCOUNT, 0, 0), 3);
          })
          .cancel());
}

// Indexes beyond the tables, such as railing 7 of two, leave their combos unselected. OK must then
// skip those fields, so an edge that refers to a missing resource isn't changed by being looked
// at.
TEST_F(road_dialog_test, a_combo_without_a_selection_keeps_its_field) {
  e().road.right.railing = 7;  // no such railing
  e().look = 5;
  e().material = 9;
  run(&e(), DIALOG_EDGE, dialog_script_t(100).expect_data(1026, -1).pick(1022, 1).ok());
  EXPECT_EQ(e().road.right.railing, 7);
  EXPECT_EQ(e().road.left.railing, 1);
  EXPECT_EQ(e().look, 5);
  EXPECT_EQ(e().material, 9);
  // None is a real entry with the value -1, so choosing it is stored, unlike a combo with no
  // selection.
  run(&e(), DIALOG_EDGE, dialog_script_t(100).pick(1022, -1).ok());
  EXPECT_EQ(e().road.left.railing, -1);
}

TEST_F(road_dialog_test, signs_and_stamps_are_offered_on_an_edge_but_not_on_the_template) {
  e().road.first_stamp = -1;
  // Both answers are queued before the call, because the message box opens while the dialog is
  // still running.
  w32::answer_dialog(dialog_script_t(100).expect_enabled(1050, true).click(1051).cancel());
  w32::answer_message_box(IDOK);
  EXPECT_EQ(run_property_dialog(&e(), &ctrl, DIALOG_EDGE, 0), 0);
  const auto boxes = w32::calls_of("MessageBoxA");
  // Fatal, since the next line reads the first recorded call.
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].args, "dialog 100, \"No stamps used on this edge.\", \"Road edge\", 0x40");

  // Run for a plain and a city road template. Clicking the plain road radio makes the dialog set
  // its controls again, and the sign button must stay disabled through that.
  for (uint32_t kind : {0u, uint32_t{EDGE_CITY_ROAD}}) {
    edge_t& t = *ctrl.template_for(EDGE_ROAD);
    t.flags = kind;
    // The result 2 stands for the defaults button, next to 1 for OK and 0 for cancel.
    EXPECT_EQ(run(&t, DIALOG_TEMPLATE,
                  dialog_script_t(100).expect_enabled(1050, false).expect_enabled(1051, false).click(1102).expect_enabled(
                      1050, false).click(ID_USE_AS_DEFAULTS)),
              2);
  }
}

// ---- buildings ----

TEST_F(property_dialog_test, buildings_dialog_names_the_edge_index_and_its_length) {
  tables.rows[TABLE_BUILDING_SCHEMES] = {"town", "farm"};
  tables.rows[TABLE_BUILDING_LOOKS] = {"shop", "house"};
  // A road edge goes in first so that the buildings edge has index 1 and not 0.
  add_edge(EDGE_ROAD);
  const int32_t i = add_edge(EDGE_BUILDINGS);
  // Lengths are kept in hundredths of a metre, so 12345 is shown as 123.45 m.
  ctrl.map.edge_array[i].buildings.length = 12345.0f;
  ctrl.map.edge_array[i].buildings.first_look = 1;
  run(&ctrl.map.edge_array[i], DIALOG_EDGE,
      dialog_script_t(110)
          .expect_text(902, "Edge index : 1    length : 123.45 m")
          .expect_data(1021, 1)
          .pick(1020, 1)
          .pick(1021, -1)
          .ok());
  EXPECT_EQ(ctrl.map.edge_array[i].look, 1);
  EXPECT_EQ(ctrl.map.edge_array[i].buildings.first_look, -1);
  // The template is no edge of the map.
  run(ctrl.template_for(EDGE_BUILDINGS), DIALOG_TEMPLATE,
      dialog_script_t(110).expect_text(902, "Edge index : -1    length : 0.00 m").cancel());
}

// ---- prefabs ----

dialog_prefab_t prefab_of(std::vector<uint32_t> terrain, std::vector<std::pair<int, int>> lights = {},
                          bool dock = false) {
  // Builds a node for each terrain entry. The lights list may be shorter, and nodes beyond its end
  // keep their default light points.
  dialog_prefab_t p;
  for (size_t k = 0; k < terrain.size(); ++k) {
    dialog_prefab_node_t n;
    n.terrain = terrain[k];
    if (k < lights.size()) n.lights[0] = lights[k].first, n.lights[1] = lights[k].second;
    p.nodes.push_back(n);
  }
  p.has_dock = dock;
  return p;
}

// Plain remainder keeps the sign in C++: -5 % 4 is -1, which has to become 3. With no nodes the
// result is 0, so the count is never used as a divisor.
TEST(prefab_nodes, the_origin_offset_wraps_to_a_node_for_any_origin) {
  struct {
    int32_t a, n, want;
  } rows[] = {{0, 4, 0}, {5, 4, 1}, {-1, 4, 3}, {-5, 4, 3}, {-4, 4, 0}, {3, 0, 0}, {-1, 1, 0}};
  for (const auto& r : rows) EXPECT_EQ(wrap_index(r.a, r.n), r.want) << r.a << " mod " << r.n;
}

class prefab_dialog_test : public property_dialog_test {
 protected:
  void SetUp() override {
    property_dialog_test::SetUp();
    tables.rows[TABLE_PREFAB_LOOKS] = {"crossing", "dock", "t junction"};
    tables.rows[TABLE_TRAFFIC_LIGHT_MODELS] = {"none", "single", "double"};
    tables.rows[TABLE_TERRAIN_MATERIALS] = {"/m/grass.mat", "/m/sand.mat"};
    tables.rows[TABLE_TERRAIN_PROFILES] = {"flat", "hills"};
    tables.rows[TABLE_COMPANIES] = {"acme"};
    // Nodes 1 and 3 have terrain. Node 0 has no light point, node 1 only a first one, node 2 both,
    // and node 3 only a second one. Look 1 is the dock with two bare nodes, and look 2 gets no
    // prefab at all.
    tables.prefabs[0] = prefab_of({0, 5, 0, 7}, {{-1, -1}, {0, -1}, {0, 1}, {-1, 3}});
    tables.prefabs[1] = prefab_of({0, 0}, {}, true);
    edge = add_edge(EDGE_PREFAB);
  }
  edge_t& e() { return ctrl.map.edge_array[edge]; }
  int32_t edge = -1;
};

TEST_F(prefab_dialog_test, the_node_list_holds_the_nodes_with_terrain_from_the_origin_on) {
  e().look = 0;
  // With origin 1 the terrain nodes 1 and 3 sit in slots 0 and 2. The list shows node numbers as
  // text but carries slots as data, which is why picking 2 below selects the entry reading 3.
  e().prefab.origin = 1;  // slot j is prefab node (1 + j) mod 4
  // The low byte is the quad count, 5, and the next byte the profile, 1. Typing 12 and picking
  // profile 0 must leave plain 12.
  e().prefab.slot_terrain[2] = 0x0105;
  e().prefab.slot_profile_coef[2] = 2.5f;
  run(&e(), DIALOG_EDGE,
      dialog_script_t(101)
          .expect_enabled(1020, false)
          .expect_text(1004, "1")
          .run([](HWND dlg) {
            ASSERT_EQ(SendDlgItemMessageA(dlg, 1021, CB_GETCOUNT, 0, 0), 2);
            EXPECT_EQ(SendDlgItemMessageA(dlg, 1021, CB_GETITEMDATA, 0, 0), 0);
            EXPECT_EQ(SendDlgItemMessageA(dlg, 1021, CB_GETITEMDATA, 1, 0), 2);
          })
          .expect_text(1021, "1")
          .pick(1021, 2)
          .expect_text(1021, "3")
          .expect_text(1000, "5")
          .expect_text(1001, "2.50000")
          .expect_data(1023, 1)
          .type(1000, "12")
          .pick(1022, 1)
          .pick(1023, 0)
          .run([this](HWND) {
            // Written at once, before OK.
            EXPECT_EQ(e().prefab.slot_terrain[2], 12u);
            EXPECT_EQ(e().prefab.slot_terrain_material[2], 1);
          })
          .cancel());
  // Cancel doesn't bring the old value back, as the terrain controls write straight to the edge.
  EXPECT_EQ(e().prefab.slot_terrain[2], 12u);
}

TEST_F(prefab_dialog_test, a_prefab_without_terrain_nodes_shows_an_empty_list_and_disabled_terrain_controls) {
  e().look = 1;
  run(&e(), DIALOG_EDGE,
      dialog_script_t(101)
          .run([](HWND dlg) { EXPECT_EQ(SendDlgItemMessageA(dlg, 1021, CB_GETCOUNT, 0, 0), 0); })
          .expect_enabled(1021, false)
          .expect_enabled(1022, false)
          .expect_enabled(1023, false)
          .expect_enabled(1000, false)
          .expect_enabled(1001, false)
          .expect_enabled(1027, false)  // node 2 of a two-node prefab
          .cancel());
}

TEST_F(prefab_dialog_test, company_is_offered_only_on_a_dock_prefab) {
  // Look 2 has no prefab behind it, so it must count as one without a dock.
  struct {
    int32_t look;
    bool dock;
  } rows[] = {{0, false}, {1, true}, {2, false}};
  for (const auto& r : rows) {
    e().look = r.look;
    run(&e(), DIALOG_EDGE, dialog_script_t(101).expect_enabled(1029, r.dock).expect_enabled(900, r.dock).cancel());
  }
  e().look = 1;
  // The company is another field written as soon as it is picked, so it survives the cancel.
  run(&e(), DIALOG_EDGE, dialog_script_t(101).pick(1029, 0).cancel());
  EXPECT_EQ(e().prefab.company, 0);
}

// A node without light points gets model 0, one with just a first point gets 1, and one with a
// second point gets 2. Node 3 has only the second, so that point alone decides for the double
// model.
TEST_F(prefab_dialog_test, use_traffic_light_fills_the_node_combos_from_the_light_points_at_once) {
  e().look = 0;
  run(&e(), DIALOG_EDGE,
      dialog_script_t(101)
          .expect_check(1130, BST_UNCHECKED)
          .click(1130)
          .expect_data(1025, 0)
          .expect_data(1026, 1)
          .expect_data(1027, 2)
          .expect_data(1028, 2)
          .cancel());
  const int16_t want[4] = {0, 1, 2, 2};
  for (int j = 0; j < 4; ++j) EXPECT_EQ(e().prefab.traffic_light_models[j], want[j]) << j;
  // The models were written at once, but the tick itself waits for OK. The next run therefore
  // starts unticked again, and its click turns the lights on.
  EXPECT_EQ(e().prefab.traffic_lights, 0);
  run(&e(), DIALOG_EDGE, dialog_script_t(101).click(1130).click(1132).click(1133).type(1002, "90").ok());
  EXPECT_EQ(e().prefab.traffic_lights, 1);
  EXPECT_EQ(e().prefab.rotation_y, 90);
  EXPECT_EQ(e().flags & (EDGE_HIDDEN_IN_UI_MAP | EDGE_STATE_BORDER), EDGE_HIDDEN_IN_UI_MAP | EDGE_STATE_BORDER);
}

// With the one model of the sample data, a node with a light point gets that
// model rather than a choice the table does not hold.
TEST_F(prefab_dialog_test, ticking_the_traffic_light_takes_the_last_model_a_short_table_has) {
  // With one row, the 1 wanted for node 1 and the 2 wanted for node 2 are both lowered to index 0,
  // the last there is.
  tables.rows[TABLE_TRAFFIC_LIGHT_MODELS] = {"three heads"};
  e().look = 0;
  run(&e(), DIALOG_EDGE, dialog_script_t(101).click(1130).expect_data(1026, 0).expect_data(1027, 0).ok());
  EXPECT_EQ(e().prefab.traffic_lights, 1);
  EXPECT_EQ(e().prefab.traffic_light_models[1], 0);
  EXPECT_EQ(e().prefab.traffic_light_models[2], 0);
}

// Look 7 offers no origins, so nothing is selected and OK leaves origin 3 alone. Picking look 0
// fills the list and selects 0 instead of the stored 3, and a later pick of 2 is what gets stored.
TEST_F(prefab_dialog_test, the_template_keeps_its_origin_without_a_choice_and_refills_it_with_a_new_prefab) {
  edge_t& t = *ctrl.template_for(EDGE_PREFAB);
  t.look = 7;  // no such prefab: no origins to choose
  t.prefab.origin = 3;
  run(&t, DIALOG_TEMPLATE, dialog_script_t(103).expect_data(1022, -1).type(1000, "45").ok());
  EXPECT_EQ(t.prefab.origin, 3);
  EXPECT_EQ(t.prefab.rotation_z, 45);
  run(&t, DIALOG_TEMPLATE, dialog_script_t(103).pick(1020, 0).expect_data(1022, 0).pick(1022, 2).ok());
  EXPECT_EQ(t.look, 0);
  EXPECT_EQ(t.prefab.origin, 2);
}

// ---- models ----

TEST_F(property_dialog_test, model_dialog_edits_node_0_and_the_edge) {
  tables.rows[TABLE_MODELS] = {"silo", "barn"};
  const int32_t i = add_edge(EDGE_MODEL);
  const int32_t n = add_node(100.4f, 0.6f, -99.5f);
  // The dialog shows the position of this node, so typing a coordinate moves the node itself,
  // while rotation and look belong to the edge.
  ctrl.map.edge_array[i].nodes[0] = n;
  // Positions are shown as whole numbers, 100.4 as 100 and -99.5 as -100, yet a typed 250.5 keeps
  // its fraction. Closing with the defaults button must also store the edits in the edge.
  run(&ctrl.map.edge_array[i], DIALOG_MODEL,
      dialog_script_t(105)
          .expect_text(1000, "100")
          .expect_text(1001, "1")
          .expect_text(1002, "-100")
          .expect_text(1006, "1.00000")
          .type(1000, "250.5")
          .type(1004, "90")
          .pick(1020, 1)
          .click(ID_USE_AS_DEFAULTS));
  EXPECT_FLOAT_EQ(ctrl.map.node_array[n].position[0], 250.5f);
  EXPECT_FLOAT_EQ(ctrl.map.edge_array[i].model.rotation[1], 90.0f);
  EXPECT_EQ(ctrl.map.edge_array[i].look, 1);
}

}  // namespace
