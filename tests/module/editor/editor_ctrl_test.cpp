// The editor controller in an editor world: its start-up defaults, the edge
// templates, the light and background it hands on, the statistics command
// and the refusal of a second base controller.
#include "editor/editor_ctrl.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "module/editor/editor_world.h"
#include "vx/zml.h"

namespace {

using editor_ctrl_test = editor_world_test;

TEST_F(editor_ctrl_test, a_fresh_editor_starts_with_the_documented_defaults) {
  ASSERT_NE(start(), nullptr);
  editor_ctrl_t* c = ctrl();
  ASSERT_NE(c, nullptr);
  ASSERT_NE(top(), nullptr);
  ASSERT_NE(free_cam(), nullptr);
  // The global accessor has to hand out the very controller the test world built; the null checks
  // before it guard the pointers read from here on.
  EXPECT_EQ(current_editor_ctrl(), c);
  // Values are widened to int64_t so that enums, counts and unsigned colours share one loop, and
  // the label names the row that failed. The 81 background vertices are 9 x 9 grid points, and
  // their 8 x 8 cells of two triangles give 8 * 8 * 6 = 384 indices. The start marker's 8 and 36
  // fit a box of twelve triangles.
  struct {
    const char* what;
    int64_t got, want;
  } rows[] = {
      {"tool", c->tool.edit_tool, TOOL_NONE},
      {"item type", c->tool.edit_item_type, EDGE_ROAD},
      {"grid step", c->get_grid_step(), 10},
      {"light hour", c->light_hour, 8},
      {"light minute", c->light_minute, 0},
      {"day minutes", c->get_day_minutes(), 480},
      {"far plane", c->far_plane, 50000},
      {"background colour", c->get_background_color(), 0xff505050},
      {"registry colour", bridge->registry->get_background_color().word, 0xff505050},
      {"background map shown", c->show_background_map, 1},
      {"changed", c->changed, 0},
      {"hot index", c->tool.hot_index, -1},
      {"selected index", c->tool.selected_index, -1},
      {"key index", c->tool.key_index, -1},
      {"brush edge", c->tool.brush_edge, -1},
      {"edge chain", c->tool.edge_chain, 0},
      {"segment slots", c->segment_count, editor_segment_count},
      {"background vertices", static_cast<int64_t>(c->background_map.vertices.size()), 81},
      {"background indices", static_cast<int64_t>(c->background_map.indices.size()), 384},
      {"start vertices", static_cast<int64_t>(c->start_marker.vertices.size()), 8},
      {"start indices", static_cast<int64_t>(c->start_marker.indices.size()), 36},
  };
  for (const auto& r : rows) EXPECT_EQ(r.got, r.want) << r.what;
  // 0x50 / 255 in red, green and blue, opaque.
  const float* rgba = bridge->registry->get_background_color().rgba;
  // Grey has equal channels, so this loop cannot notice red and blue being swapped; the test with
  // 0xff0080ff does.
  for (int i = 0; i < 3; ++i) EXPECT_FLOAT_EQ(rgba[i], 80.0f / 255.0f);
  EXPECT_FLOAT_EQ(rgba[3], 1.0f);
  // The top camera is active and the world is seen through it.
  EXPECT_EQ(c->active_camera, c->top_camera);
  EXPECT_EQ(bridge->registry->avatar, c->top_camera);
  EXPECT_STREQ(c->get_default_name(), "edit_ctrl");
  ASSERT_NE(c->overlay_icons, nullptr);
  // Capacities are in bytes, 128 KiB for the icons and 32 KiB for the labels.
  EXPECT_EQ(c->overlay_icons->capacity_bytes(), 131072u);
  EXPECT_EQ(c->overlay_labels->capacity_bytes(), 32768u);
  EXPECT_NE(c->overlay_queue, nullptr);
}

TEST_F(editor_ctrl_test, templates_of_new_edges_hold_their_defaults_by_type) {
  // A bare controller, with no world started, shows that construction alone fills the templates.
  editor_ctrl_t c;
  const edge_t& buildings = *c.template_for(EDGE_BUILDINGS);
  const edge_t& road = *c.template_for(EDGE_ROAD);
  const edge_t& prefab = *c.template_for(EDGE_PREFAB);
  const edge_t& model = *c.template_for(EDGE_MODEL);
  // Comparing addresses pins which array record serves which type. Index 2 belongs to none of the
  // four types and is checked separately below.
  EXPECT_EQ(&buildings, &c.edge_template[0]);
  EXPECT_EQ(&road, &c.edge_template[1]);
  EXPECT_EQ(&prefab, &c.edge_template[3]);
  EXPECT_EQ(&model, &c.edge_template[4]);
  // Types without a template yield null, so a caller has to test the result before using it.
  EXPECT_EQ(c.template_for(EDGE_EMPTY), nullptr);
  EXPECT_EQ(c.template_for(ITEM_TYPE_MISC), nullptr);
  for (const edge_t* e : {&buildings, &road, &prefab, &model}) {
    // An index of -1 means unlinked, because 0 is already a valid segment or node.
    EXPECT_EQ(e->segment, -1);
    for (int32_t n : e->nodes) EXPECT_EQ(n, -1);
    EXPECT_EQ(e->flags, 0u);
    EXPECT_EQ(e->look, 0);
    EXPECT_EQ(e->material, 0);
    for (int k = 0; k < 5; ++k) {
      // Minimum above maximum is an empty box: the first point that extends it becomes both
      // limits, so a point at 100 gives 100 to 100. Zeroed limits would wrongly pull the origin
      // into the bounds.
      EXPECT_FLOAT_EQ(e->bounds.min[k], 3.37e38f);
      EXPECT_FLOAT_EQ(e->bounds.max[k], -3.37e38f);
    }
  }
  EXPECT_EQ(buildings.type, EDGE_BUILDINGS);
  EXPECT_EQ(buildings.buildings.first_look, -1);
  EXPECT_EQ(buildings.buildings.seed, 0);
  // Each road side: the words -1, 0, -1, 0, 4000, 0, 8, 0, the coefficient 5.0, then -1, -1 and 0.
  for (const side_block_t* s : {&road.road.right, &road.road.left}) {
    // The fields are gathered by name, so the check does not depend on how the block is laid out
    // in memory.
    const int16_t words[8] = {s->railing,        s->railing_offset,   s->model,      s->model_offset,
                              s->model_distance, s->terrain_material, s->quad_count, s->terrain_profile};
    const int16_t want[8] = {-1, 0, -1, 0, 4000, 0, 8, 0};
    for (int k = 0; k < 8; ++k) EXPECT_EQ(words[k], want[k]) << "side word " << k;
    EXPECT_FLOAT_EQ(s->profile_coef, 5.0f);
    EXPECT_EQ(s->vegetation, -1);
    EXPECT_EQ(s->sidewalk, -1);
    EXPECT_EQ(s->height_offset, 0);
  }
  EXPECT_EQ(road.road.centre_material, 0);
  EXPECT_FLOAT_EQ(road.road.length, 0.0f);
  EXPECT_EQ(road.road.component, -1);
  EXPECT_EQ(road.road.first_sign, -1);
  EXPECT_EQ(road.road.first_stamp, -1);
  for (int k = 0; k < 6; ++k) {
    EXPECT_EQ(prefab.prefab.slot_vegetation[k], -1);
    EXPECT_EQ(prefab.prefab.slot_terrain_material[k], 0);
    EXPECT_FLOAT_EQ(prefab.prefab.slot_profile_coef[k], 5.0f);
    EXPECT_EQ(prefab.prefab.slot_terrain[k], 0u);
  }
  EXPECT_EQ(prefab.prefab.dock_number, 65535);
  // The cast reads the 16 bits as unsigned, so a stored -1 compares as 65535, the same mark as the
  // dock number above.
  EXPECT_EQ(static_cast<uint16_t>(prefab.prefab.company), 65535);
  EXPECT_EQ(prefab.prefab.traffic_lights, 0);
  EXPECT_EQ(prefab.prefab.origin, 0);
  EXPECT_EQ(prefab.prefab.rotation_y, 0);
  EXPECT_EQ(prefab.prefab.rotation_z, 0);
  for (int k = 0; k < 3; ++k) {
    EXPECT_FLOAT_EQ(model.model.rotation[k], 0.0f);
    EXPECT_FLOAT_EQ(model.model.scale[k], 1.0f);
  }
  // The reserved record stays zero-filled.
  const auto* bytes = reinterpret_cast<const unsigned char*>(&c.edge_template[2]);
  // Reading as unsigned char covers the whole record, padding included. ASSERT stops at the first
  // wrong byte instead of reporting each one.
  for (size_t k = 0; k < sizeof(edge_t); ++k) ASSERT_EQ(bytes[k], 0) << "byte " << k;
  for (const stamp_t& s : c.default_stamps) {
    EXPECT_EQ(s.stamp_def, -1);
    EXPECT_EQ(s.material, -1);
    EXPECT_EQ(s.cell_x, 0);
    EXPECT_EQ(s.cell_z, 0);
  }
}

TEST_F(editor_ctrl_test, the_light_time_goes_to_the_environment_in_editor_mode) {
  ASSERT_NE(start(), nullptr);
  editor_ctrl_t* c = ctrl();
  test_editor_env_t* e = env();
  ASSERT_NE(e, nullptr);
  // Start-up hands 8:00 on.
  EXPECT_EQ(e->calls, (std::vector<std::string>{"editor mode 1", "time 480 flag 0"}));
  // The start-up calls are dropped so that the next comparison sees only what apply_time_of_day
  // sends.
  e->calls.clear();
  c->light_hour = 8;
  c->light_minute = 30;
  // 8 * 60 + 30 = 510. The getter follows the two fields at once, while the environment hears of
  // the change only through apply_time_of_day.
  EXPECT_EQ(c->get_day_minutes(), 510);
  c->apply_time_of_day();
  // Editor mode is sent again with each new time, not just at start-up.
  EXPECT_EQ(e->calls, (std::vector<std::string>{"editor mode 1", "time 510 flag 0"}));
}

TEST_F(editor_ctrl_test, without_an_environment_the_light_time_goes_nowhere) {
  ASSERT_NE(start(editor_script_alone), nullptr);
  ASSERT_NE(ctrl(), nullptr);
  EXPECT_EQ(bridge->registry->environment, nullptr);
  // Nothing is checked afterwards: the test passes if the call returns with no environment there
  // to receive the time.
  ctrl()->apply_time_of_day();
}

TEST_F(editor_ctrl_test, a_new_background_colour_is_the_worlds_clear_colour) {
  ASSERT_NE(start(), nullptr);
  ctrl()->set_background_color(0xff0080ff);
  EXPECT_EQ(ctrl()->get_background_color(), 0xff0080ffu);
  const bg_color_t& bg = bridge->registry->get_background_color();
  EXPECT_EQ(bg.word, 0xff0080ffu);
  // Red sits in the lowest byte and alpha in the highest: 0xff0080ff splits into red ff, green 80,
  // blue 00 and alpha ff. The three different colour bytes expose any swapped channel.
  EXPECT_FLOAT_EQ(bg.rgba[0], 1.0f);
  EXPECT_FLOAT_EQ(bg.rgba[1], 128.0f / 255.0f);
  EXPECT_FLOAT_EQ(bg.rgba[2], 0.0f);
  EXPECT_FLOAT_EQ(bg.rgba[3], 1.0f);
}

TEST_F(editor_ctrl_test, a_second_base_controller_is_refused_and_the_first_stays) {
  log_capture_t log;
  // The second controller is nested in the first, so the first is already registered when it
  // arrives. The refusal is only logged, and start still returns a world.
  ASSERT_NE(start("def editor.ctrl {\n name:\"first\"\n def editor.ctrl { name:\"second\" }\n}\n"), nullptr);
  EXPECT_TRUE(log.contains("<game_bridge_t> base controller already registered"));
  ASSERT_NE(ctrl(), nullptr);
  EXPECT_STREQ(ctrl()->get_name(), "first");
}

TEST_F(editor_ctrl_test, g_info_prints_the_counts_and_memory_from_the_capacities) {
  ASSERT_NE(start(), nullptr);
  editor_ctrl_t* c = ctrl();
  // One node and one edge: the counts move, the memory follows the capacities.
  const float p[3] = {100, 0, 100};
  ASSERT_GE(c->find_or_add_node(p), 0);
  ASSERT_GE(c->alloc_edge(), 0);
  // Bytes per record times capacity for nodes, edges, signs, stamps and items; the LL factors keep
  // the products in 64 bits.
  const int64_t bytes = 40LL * c->map.node_array.capacity() + 188LL * c->map.edge_array.capacity() +
                        48LL * c->map.sign_array.capacity() + 16LL * c->map.stamp_array.capacity() +
                        192LL * c->map.item_array.capacity();
  // With a capacity of 1 the single edge would give the same 188 bytes by count as by capacity,
  // and the test could not tell the two apart.
  ASSERT_GT(c->map.edge_array.capacity(), 1);
  log_capture_t log;
  vxapi::cmd_execute("g_info");
  // Memory is printed in whole kB, rounded down by the integer division.
  const std::vector<std::string> want = {"[editor] Edge count : 1",
                                         "[editor] Node count : 1",
                                         "[editor] Sign count : 0",
                                         "[editor] Stamp count : 0",
                                         "[editor] Miscitem count : 0",
                                         "[editor] ----",
                                         "[editor] Memory usage : " + std::to_string(bytes / 1024) + " kB"};
  std::vector<std::string> got;
  // Whatever the log puts before the tag is cut off and lines without the tag are skipped, so only
  // the command's own text and its order are compared.
  for (const std::string& l : log.lines())
    if (l.find("[editor]") != std::string::npos) got.push_back(l.substr(l.find("[editor]")));
  EXPECT_EQ(got, want);
}

TEST_F(editor_ctrl_test, g_info_without_an_editor_logs_nothing_and_the_world_end_unregisters_it) {
  ASSERT_NE(start(), nullptr);
  // This ends the life of the controller that start made, so the rest of the test must not go
  // through ctrl().
  bridge->destroy_all_eblocks();
  EXPECT_EQ(current_editor_ctrl(), nullptr);
  log_capture_t log;
  // The first call enters the function directly and the second goes through the command name; both
  // have to cope with a null controller.
  cmd_g_info();
  vxapi::cmd_execute("g_info");
  EXPECT_FALSE(log.contains("count :"));
}

TEST_F(editor_ctrl_test, tool_and_item_type_changes_end_the_chain_and_the_selection) {
  ASSERT_NE(start(), nullptr);
  editor_ctrl_t* c = ctrl();
  // Each field gets a value other than its reset value first, otherwise the checks below would
  // pass even if nothing were cleared.
  c->tool.edge_chain = 1;
  c->tool.selected_index = 4;
  c->tool.brush_valid = 1;
  c->tool.key_index = 2;
  c->tool.key_kind = 1;
  c->set_tool_mode(TOOL_MOVE_ITEM);
  EXPECT_EQ(c->tool.edit_tool, TOOL_MOVE_ITEM);
  EXPECT_EQ(c->tool.edge_chain, 0);
  EXPECT_EQ(c->tool.selected_index, -1);
  EXPECT_EQ(c->tool.brush_valid, 0);
  EXPECT_EQ(c->tool.key_index, -1);
  EXPECT_EQ(c->tool.key_kind, 0);
  // The tool change has cleared these two, so they are set again to show that an item type change
  // clears them by itself.
  c->tool.edge_chain = 1;
  c->tool.selected_index = 4;
  c->set_item_type(EDGE_PREFAB);
  EXPECT_EQ(c->tool.edit_item_type, EDGE_PREFAB);
  EXPECT_EQ(c->tool.edge_chain, 0);
  EXPECT_EQ(c->tool.selected_index, -1);
  // A grid change leaves the chain alone and sets the reciprocal.
  c->tool.edge_chain = 1;
  c->set_grid_step(500);
  EXPECT_EQ(c->get_grid_step(), 500);
  // 1 / 500 = 0.002; the camera keeps the reciprocal, which has to change together with the step.
  EXPECT_FLOAT_EQ(top()->grid_step_inverse, 0.002f);
  EXPECT_EQ(c->tool.edge_chain, 1);
  // A step of 0 has no finite reciprocal, so the call is ignored and 500 stays.
  c->set_grid_step(0);
  EXPECT_EQ(c->get_grid_step(), 500);
}

}  // namespace
