// The editor's tools driven as the HUD drives them: a cursor point, presses,
// moves and releases, on the network fixture and in an editor world.
#include <gtest/gtest.h>

#include "module/editor/editor_world.h"
#include "module/editor/network_fixture.h"
#include "doubles/road_world_double.h"
#include "editor/editor_camera.h"

namespace {

// Drives the tools through the cursor point and the click and release calls, without a camera, so
// a case states directly what lies under the cursor.
class edit_tools_test : public network_test {
 public:
  void at(float x, float z) {
    ctrl.tool.cursor_point[0] = x;
    ctrl.tool.cursor_point[1] = 0;
    ctrl.tool.cursor_point[2] = z;
  }
  // Sets the cursor first, because the click takes its place from tool.cursor_point.
  void click(float x, float z) {
    at(x, z);
    ctrl.apply_tool_click(1, 0);
  }
  // The node as the hot (and selected) thing, as a hit and a press leave it.
  void hold(int32_t node) {
    // Index, record and kind describe one thing and must be set together; selected_index marks it
    // as being held.
    ctrl.tool.hot_index = ctrl.tool.selected_index = node;
    ctrl.tool.hot_record = &n(node);
    ctrl.tool.hot_kind = HOT_NODE;
  }
};

TEST_F(edit_tools_test, three_road_clicks_make_two_edges_sharing_the_middle_node_at_the_height_readout) {
  ctrl.set_tool_mode(TOOL_NEW_ITEM);
  ctrl.set_item_type(EDGE_ROAD);
  ctrl.height_readout = 150;
  // The first click only starts the chain; each later one adds an edge from the last node, so
  // three clicks give two edges. The cursor's height is 0, so the 150 found on every node comes
  // from the readout.
  click(0, 0);
  click(5000, 0);
  click(10000, 0);
  ASSERT_EQ(edges(), 2) << dump();
  EXPECT_EQ(e(0).nodes[1], e(1).nodes[0]);
  for (int32_t i = 0; i < nodes(); ++i) EXPECT_EQ(n(i).position[1], 150.0f) << i;
  // The chain is still open, so another click would continue the road.
  EXPECT_EQ(ctrl.tool.edge_chain, 1);
  EXPECT_TRUE(faults().empty()) << faults();
}

TEST_F(edit_tools_test, template_variants_go_round_the_prefab_looks) {
  server.counts[RS_PREFAB_LOOKS] = 40;
  ctrl.set_tool_mode(TOOL_NEW_ITEM);
  ctrl.set_item_type(EDGE_PREFAB);
  ctrl.template_for(EDGE_PREFAB)->look = 0;
  // One step back from look 0 wraps to the last of 40, which is 39, and one step forward returns
  // to 0.
  ctrl.prev_template_variant();
  EXPECT_EQ(ctrl.template_for(EDGE_PREFAB)->look, 39);
  ctrl.next_template_variant();
  EXPECT_EQ(ctrl.template_for(EDGE_PREFAB)->look, 0);
  // Outside the new-item tool the variant keys must leave the template alone.
  ctrl.set_tool_mode(TOOL_MOVE_ITEM);
  ctrl.prev_template_variant();
  EXPECT_EQ(ctrl.template_for(EDGE_PREFAB)->look, 0);
  server.counts[RS_PREFAB_LOOKS] = 3;
}

TEST_F(edit_tools_test, a_node_dropped_on_a_node_joins_them) {
  const int32_t a = node(0, 0, 0);
  const int32_t b = node(5000, 0, 0);
  road(a, b);
  const int32_t c = node(5000, 0, 3000);
  road(c, node(9000, 0, 3000));
  ASSERT_EQ(nodes(), 4);
  ctrl.set_tool_mode(TOOL_MOVE_ITEM);
  hold(c);
  // The cursor is put exactly on b. Releasing there merges the held node into it, so four nodes
  // become three and both roads now meet.
  at(5000, 0);
  ctrl.on_edit_mouse_release(1);
  EXPECT_EQ(nodes(), 3) << dump();
  EXPECT_EQ(ctrl.tool.selected_index, -1);
  EXPECT_EQ(ctrl.changed, 1);
  EXPECT_TRUE(faults().empty()) << faults();
}

TEST_F(edit_tools_test, delete_on_a_node_removes_its_edge_and_clears_the_hot_triple) {
  const int32_t a = node(0, 0, 0);
  road(a, node(5000, 0, 0));
  ctrl.set_tool_mode(TOOL_DELETE);
  ctrl.tool.hot_index = a;
  ctrl.tool.hot_record = &n(a);
  ctrl.tool.hot_kind = HOT_NODE;
  // The click deletes the edge and its node, so the hot index, record and kind must all be
  // cleared. A record left behind would point at a slot that no longer holds this node.
  ctrl.apply_tool_click(1, 0);
  EXPECT_EQ(edges(), 0);
  EXPECT_EQ(ctrl.tool.hot_index, -1);
  EXPECT_EQ(ctrl.tool.hot_record, nullptr);
  EXPECT_EQ(ctrl.tool.hot_kind, HOT_NONE);
  EXPECT_EQ(ctrl.changed, 1);
}

TEST_F(edit_tools_test, place_start_press_move_and_release_move_the_start) {
  ctrl.set_tool_mode(TOOL_PLACE_START);
  // The press already moves the start to the cursor and sets selected_index to 1, which marks the
  // drag until the release.
  click(100, 200);
  EXPECT_EQ(ctrl.tool.selected_index, 1);
  EXPECT_EQ(ctrl.map.start_position[0], 100.0f);
  at(300, 400);
  ctrl.tool.edit_tool = TOOL_PLACE_START;
  // The release takes the cursor's place once more, so the start ends at 300, 400 and not where it
  // was pressed.
  ctrl.on_edit_mouse_release(1);
  EXPECT_EQ(ctrl.map.start_position[0], 300.0f);
  EXPECT_EQ(ctrl.map.start_position[2], 400.0f);
  EXPECT_EQ(ctrl.tool.selected_index, -1);
}

TEST_F(edit_tools_test, the_tool_and_item_lists_hold_the_hud_rows) {
  EXPECT_STREQ(editor_tool_rows[6].text, "Height");
  EXPECT_EQ(editor_tool_rows[6].value, TOOL_HEIGHT);
  EXPECT_EQ(editor_tool_rows[12].value, TOOL_BRUSH);
  EXPECT_EQ(editor_item_type_rows[2].value, EDGE_BUILDINGS);
  EXPECT_EQ(editor_grid_step_rows[6].value, 5000);
}

class edit_tools_world_test : public editor_world_test {};

TEST_F(edit_tools_world_test, with_the_free_camera_no_hit_runs_and_move_and_delete_do_nothing) {
  ASSERT_NE(start(), nullptr);
  editor_ctrl_t* c = ctrl();
  const float a[3] = {0, 0, 0}, b[3] = {1000, 0, 0};
  c->tool.edit_item_type = EDGE_ROAD;
  c->add_edge_between(c->find_or_add_node(a), c->find_or_add_node(b));
  c->set_camera_mode(CAMERA_FREE);
  // A hot node left from earlier, set by hand. The move must clear it, since the free camera runs
  // no hit test that could replace it.
  c->tool.hot_index = 0;
  c->tool.hot_kind = HOT_NODE;
  // Filled with 5 so that the zeros expected below prove the call wrote all three values.
  float out[3] = {5, 5, 5};
  c->tool.cursor_point[0] = 7;
  c->on_edit_mouse_move(0, 0, out);
  EXPECT_EQ(c->tool.hot_kind, HOT_NONE);
  EXPECT_EQ(c->tool.hot_index, -1);
  EXPECT_EQ(out[0], 0.0f);
  EXPECT_EQ(out[1], 0.0f);
  EXPECT_EQ(out[2], 0.0f);
  // With nothing hot, these tools have no target: the road must survive the delete tool and
  // nothing may become selected.
  for (int32_t tool : {TOOL_MOVE_ITEM, TOOL_DELETE, TOOL_ITEM_PROPERTIES, TOOL_NODE_PROPERTIES}) {
    c->set_tool_mode(tool);
    c->apply_tool_click(1, 0);
    EXPECT_EQ(c->map.edge_array.count(), 1) << tool;
    EXPECT_EQ(c->tool.selected_index, -1) << tool;
  }
}

TEST_F(edit_tools_world_test, the_height_tool_turns_a_thousandth_of_the_screen_into_a_centimetre) {
  ASSERT_NE(start(), nullptr);
  editor_ctrl_t* c = ctrl();
  const float p[3] = {0, 0, 0}, q[3] = {5000, 0, 0};
  c->tool.edit_item_type = EDGE_ROAD;
  const int32_t a = c->find_or_add_node(p);
  c->add_edge_between(a, c->find_or_add_node(q));
  // The drag is measured under the top camera, so the case stops here if another one is active.
  ASSERT_EQ(c->active_camera, c->top_camera);
  c->set_tool_mode(TOOL_HEIGHT);
  c->tool.hot_index = c->tool.selected_index = a;
  c->tool.hot_record = &c->map.node_array[a];
  c->tool.hot_kind = HOT_NODE;
  c->tool.drag_reference_y = 0;
  // The rows build on one another, as the node is never put back: 0.001 lifts it to 1, 0.0004 is
  // less than a whole centimetre and adds nothing, and 0.0104 adds 10 to make 11.
  struct {
    float dy, height;
  } cases[] = {{0.001f, 1.0f}, {0.0004f, 1.0f}, {0.0104f, 11.0f}};
  for (auto& k : cases) {
    float out[3] = {0, 0, 0};
    // The cursor is given relative to the current drag reference, so each row states only its own
    // movement.
    c->on_edit_mouse_move(0, c->tool.drag_reference_y + k.dy, out);
    EXPECT_EQ(c->map.node_array[a].position[1], k.height) << k.dy;
    EXPECT_EQ(out[1], k.height) << k.dy;
  }
  c->on_edit_mouse_release(1);
  EXPECT_EQ(c->tool.selected_index, -1);
  EXPECT_EQ(c->changed, 1);
}

TEST_F(edit_tools_world_test, under_a_fixed_projection_a_visible_segments_node_is_hit_near_the_cursor) {
  ASSERT_NE(start(), nullptr);
  editor_ctrl_t* c = ctrl();
  // Lives on the stack and is lent to the controller by pointer, so the pointer has to be cleared
  // before this scope ends.
  road_world_double_t world{c->map, c->segment_count};
  c->road_world = &world;
  // Map points are screen units: the identity matrix, w = 1.
  top()->view_projection = orvex::mat_sq_t{};
  top()->projection_valid = true;
  const float p[3] = {0.5f, 0.2f, 0}, q[3] = {-0.5f, -0.2f, 0};
  c->tool.edit_item_type = EDGE_ROAD;
  const int32_t a = c->find_or_add_node(p);
  c->add_edge_between(a, c->find_or_add_node(q));
  // Segment 0 shows the road. Only nodes of edges shown by a visible segment can be hit, which the
  // last row checks by hiding it.
  world.set_segment_edge(0, 0);
  // The node is at 0.5, 0.2. A cursor 0.01 away hits it, 0.04 away misses, and the first position
  // misses once the segment is hidden.
  struct {
    float x, y;
    bool visible, hit;
  } cases[] = {{0.5f, 0.21f, true, true}, {0.5f, 0.24f, true, false}, {0.5f, 0.21f, false, false}};
  for (auto& k : cases) {
    world.set_visible(0, k.visible);
    c->tool.selected_index = -1;
    EXPECT_EQ(c->hit_test_cursor(k.x, k.y, -1), k.hit) << k.y << " " << k.visible;
    // The second row follows a hit, so it also shows that a miss clears the hot node instead of
    // keeping the last one.
    EXPECT_EQ(c->tool.hot_kind, k.hit ? HOT_NODE : HOT_NONE);
    EXPECT_EQ(c->tool.hot_index, k.hit ? a : -1);
  }
  EXPECT_EQ(c->tool.cursor_point[0], 0.5f);
  c->road_world = nullptr;
}

}  // namespace
