// The HUD's texts and the cameras' keys, impulses injected frame by frame.
#include <gtest/gtest.h>

#include <string>

#include "doubles/road_world_double.h"
#include "editor/editor_hud.h"
#include "frame/key_bindings.h"
#include "module/editor/editor_world.h"
#include "road/resources/resource_server.h"
#include "vx/inp.h"

namespace {

// Checks the HUD's text functions, then drives the cameras by key. The keys fixture starts an
// editor world and writes values straight into the impulses, with no real input behind them. A
// test holds a code, calls frame() to run the active camera's handler, and reads the controller's
// state. Time passes only as the bridge's delta per frame, so the number of frames sets how often
// a held key repeats.
TEST(editor_hud_text, the_status_leaves_out_quotes_and_accents_and_keeps_255_characters) {
  // 0x91 to 0x94 and 0xB4 are the curly quotes and the acute accent of Windows-1252; they drop out
  // like the plain ones.
  EXPECT_EQ(editor_status_text("it's `a` \"b\" \x91q\x92 \x93r\x94 \xB4s"), "its a b q r s");
  EXPECT_EQ(editor_status_text(std::string(300, 'x').c_str()), std::string(255, 'x'));
  EXPECT_EQ(editor_status_text(nullptr), "");
}

TEST(editor_hud_text, the_cursor_read_out_truncates_towards_zero) {
  const float p[3] = {1234.9f, 50.5f, -20.7f};
  // Rounding down would give -21 here.
  EXPECT_EQ(editor_cursor_text(p, false), "[ 1234, -20 ] ");
  EXPECT_EQ(editor_cursor_text(p, true), "Height : [ 50 ] ");
}

class editor_keys_test : public editor_world_test {
 protected:
  void SetUp() override {
    editor_world_test::SetUp();
    vx_inp_reset();
    vxapi::inp_init_input(game_impulses);
    ASSERT_NE(start(), nullptr);
    // The frame's own input update runs now, not over the first held impulse.
    vxapi::inp_impulse_value(50);
    c = ctrl();
    bridge->timer.delta = 0.05f;
    // The look count is kept because a test overwrites it; TearDown puts it back before the world
    // is taken down.
    server_looks = c->resource_server ? c->resource_server->counts[RS_PREFAB_LOOKS] : 0;
  }
  void TearDown() override {
    if (c && c->resource_server) c->resource_server->counts[RS_PREFAB_LOOKS] = server_looks;
    vx_inp_reset();
    editor_world_test::TearDown();
  }
  // The value stays until it is set again or the input is reset, so the key counts as held over
  // several frames. The assertion leaves only this helper when it fails, and the calling test goes
  // on.
  void hold(int code, float value = 1.0f) {
    inp_impulse_t* i = vxapi::_inp_get_impulse_code(code);
    ASSERT_NE(i, nullptr) << code;
    i->value = value;
  }
  void release(int code) { hold(code, 0.0f); }
  // One frame of the active camera.
  void frame() {
    // Asked anew each frame, so a test may change the camera mode between frames.
    if (c->active_camera == c->top_camera)
      top()->handler();
    else
      free_cam()->handler();
  }
  editor_ctrl_t* c = nullptr;
  int32_t server_looks = 0;
};

TEST_F(editor_keys_test, held_edit_13_steps_back_once_each_fifth_of_a_second_and_with_edit_14_only_back) {
  ASSERT_NE(c->resource_server, nullptr);
  c->resource_server->counts[RS_PREFAB_LOOKS] = 40;
  c->set_tool_mode(TOOL_NEW_ITEM);
  c->set_item_type(EDGE_PREFAB);
  c->template_for(EDGE_PREFAB)->look = 10;
  hold(62);  // "edit_13"
  for (int k = 0; k < 8; ++k) frame();  // 0.4 s
  // 8 frames of 0.05 s hold two steps of 0.2 s, so 10 becomes 8.
  EXPECT_EQ(c->template_for(EDGE_PREFAB)->look, 8);
  hold(63);  // "edit_14" as well
  for (int k = 0; k < 8; ++k) frame();
  // With both keys held the step still goes back, again twice: 8 becomes 6.
  EXPECT_EQ(c->template_for(EDGE_PREFAB)->look, 6);
}

TEST_F(editor_keys_test, edit_15_from_height_gives_rotate_x_then_y_z_x) {
  c->set_tool_mode(TOOL_HEIGHT);
  // The fourth press proves that the cycle returns to x and not to the height tool.
  const int32_t want[] = {TOOL_ROTATE_X, TOOL_ROTATE_Y, TOOL_ROTATE_Z, TOOL_ROTATE_X};
  for (int32_t tool : want) {
    hold(64);
    frame();
    release(64);
    // Four frames with the key up put 0.2 s between presses, the repeat time that the edit_13 test
    // counts on.
    for (int k = 0; k < 4; ++k) frame();
    EXPECT_EQ(c->tool.edit_tool, tool);
  }
}

TEST_F(editor_keys_test, edit_1_under_new_item_keeps_the_chain) {
  c->set_tool_mode(TOOL_NEW_ITEM);
  c->tool.edge_chain = 1;
  c->tool.selected_index = 0;
  // Code 50 asks for the tool that is already set, so the chain must survive it.
  hold(50);
  frame();
  EXPECT_EQ(c->tool.edge_chain, 1);
  EXPECT_EQ(c->tool.selected_index, 0);
  // Code 50 is still held, so this frame sees both keys and must end on the tool of edit_2.
  hold(51);  // "edit_2": another tool ends it
  frame();
  EXPECT_EQ(c->tool.edit_tool, TOOL_MOVE_ITEM);
  EXPECT_EQ(c->tool.edge_chain, 0);
}

TEST_F(editor_keys_test, pgup_raises_the_top_camera_and_the_free_cameras_selection) {
  editor_top_camera_t* t = top();
  t->zoom = 0.1f;
  t->set_target(t->position.data());
  const float before = t->position.y;
  hold(104);  // "up"
  for (int k = 0; k < 20; ++k) frame();  // one second
  // One second of holding adds 0.4 * 275000 = 110000 to the height.
  EXPECT_NEAR(t->position.y - before, 0.4f * 275000.0f, 1.0f);
  release(104);

  const float p[3] = {0, 0, 0}, q[3] = {5000, 0, 0};
  c->tool.edit_item_type = EDGE_ROAD;
  const int32_t a = c->find_or_add_node(p);
  c->add_edge_between(a, c->find_or_add_node(q));
  // The free camera's key moves what key_index and key_kind name, here the first node of the road.
  c->tool.key_index = a;
  c->tool.key_kind = HOT_NODE;
  c->set_camera_mode(CAMERA_FREE);
  // Cleared so that time left on the timer cannot hold back the first step.
  free_cam()->key_timer = 0.0f;
  hold(104);
  bridge->timer.delta = 0.025f;
  for (int k = 0; k < 8; ++k) frame();  // 0.2 s
  // The node starts at height 0 and gains 40 in 0.2 s.
  EXPECT_FLOAT_EQ(c->map.node_array[a].position[1], 40.0f);
}

TEST_F(editor_keys_test, m_over_no_city_shows_the_whole_area_and_again_hides_it) {
  overview_map_state_t& m = overview_map_state();
  if (!m.window) GTEST_SKIP() << "no overview window in this file tree";
  install_area_map();
  c->set_camera_mode(CAMERA_FREE);
  m.shown = false;
  m.city = -1;
  hold(160);
  free_cam()->key_timer = 0.0f;
  frame();
  release(160);
  EXPECT_TRUE(m.shown);
  EXPECT_FLOAT_EQ(m.zoom, 590000.0f);
  // Cleared again, so the second press counts at once and closes the map.
  free_cam()->key_timer = 0.0f;
  hold(160);
  frame();
  EXPECT_FALSE(m.shown);
}

TEST_F(editor_keys_test, hovering_a_road_start_shows_its_text_once_and_empty_ground_a_blank) {
  road_world_double_t world{c->map, c->segment_count};
  c->road_world = &world;
  // With this matrix and the valid flag, mouse and world coordinates agree: the node at 0.5, 0.2
  // lies under the mouse at 0.5, 0.2.
  top()->view_projection = orvex::mat_sq_t{};
  top()->projection_valid = true;
  const float p[3] = {0.5f, 0.2f, 0}, q[3] = {-0.5f, -0.2f, 0};
  c->tool.edit_item_type = EDGE_ROAD;
  const int32_t a = c->find_or_add_node(p);
  c->add_edge_between(a, c->find_or_add_node(q));
  world.set_segment_edge(0, 0);
  world.set_visible(0, true);
  float out[3];
  c->on_edit_mouse_move(0.5f, 0.2f, out);
  EXPECT_EQ(c->info_shown, 1);
  EXPECT_EQ(c->tool.hot_index, a);
  // This point is away from both nodes, so the text shown before must go.
  c->on_edit_mouse_move(0.9f, 0.9f, out);
  EXPECT_EQ(c->info_shown, 0);
  // The double lives on this test's stack, so the controller has to let go of it before TearDown
  // runs.
  c->road_world = nullptr;
}

}  // namespace
