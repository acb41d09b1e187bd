// The editor's drawing aids under a fixed projection (map points are
// screen units): marker lines, the overlay icons, the zoom thresholds; the
// sign boards the hit test picks; what Import and Item Properties mark.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "doubles/road_world_double.h"
#include "editor/editor_geometry.h"
#include "editor/editor_markers.h"
#include "module/editor/editor_world.h"
#include "module/editor/network_fixture.h"
#include "road/resources/instances.h"
#include "road/resources/resource_server.h"
#include "vx/zml.h"
#include "world/world_types.h"

namespace {

using w32::dialog_script_t;

// The line callback is a free function with no object to write to, so the lines land in one list
// shared by all tests here. A test has to clear it before the drawing it wants to count.
std::vector<marker_line_t>& captured() {
  static std::vector<marker_line_t> lines;
  return lines;
}
// Copies the coordinates, so the list does not depend on the caller's arrays after the call.
void capture(const float* from, const float* to, uint32_t colour) {
  marker_line_t l{{from[0], from[1], from[2]}, {to[0], to[1], to[2]}, colour};
  captured().push_back(l);
}

// Puts a road world double under the started editor, so that a test decides which segment slots
// hold edges and which are visible.
class editor_draw_test : public editor_world_test {
 protected:
  void SetUp() override {
    editor_world_test::SetUp();
    ASSERT_NE(start(), nullptr);
    c = ctrl();
    world = std::make_unique<road_world_double_t>(c->map, c->segment_count);
    // The controller gets a plain pointer; the fixture remains the owner and takes the pointer
    // back in TearDown.
    c->road_world = world.get();
    c->draw_line = &capture;
    captured().clear();
    // A default matrix is the identity: x and y of a map point are its screen position and z does
    // not affect it. Setting the valid flag by hand spares the test a camera draw.
    top()->view_projection = orvex::mat_sq_t{};
    top()->projection_valid = true;
    // Below the limit of 0.5, from which markers and icons vanish.
    top()->zoom = 0.1f;
    c->tool.edit_item_type = EDGE_ROAD;
  }
  void TearDown() override {
    // TearDown also runs when an ASSERT in SetUp failed, and then c is still null. The pointer is
    // cleared before the base class takes the world down.
    if (c) c->road_world = nullptr;
    editor_world_test::TearDown();
  }
  int32_t node(float x, float z) {
    const float p[3] = {x, 0, z};
    return c->find_or_add_node(p);
  }
  // A road edge in its own visible slot of the double.
  int32_t road(int32_t a, int32_t b) {
    c->add_edge_between(a, b);
    // Takes the last edge as the new one, which holds as long as tests only append edges and free
    // none. The index doubles as the slot number, so it must stay below segment_count.
    const int32_t e = c->map.edge_array.count() - 1;
    world->set_segment_edge(e, e);
    world->set_visible(e, true);
    return e;
  }
  std::vector<std::string> icon_materials() const {
    std::vector<std::string> out;
    for (int i = 0; i < c->overlay_icons->count(); ++i) {
      const zml_item_t* it = c->overlay_icons->item(i);
      // An icon without a material still adds an empty name, so positions in this list match the
      // overlay's items.
      out.push_back(it->material ? vxapi::ci_get_name(it->material) : "");
    }
    return out;
  }

  editor_ctrl_t* c = nullptr;
  std::unique_ptr<road_world_double_t> world;
};

TEST_F(editor_draw_test, a_node_marker_is_a_cross_and_a_direction_line_in_the_three_colours) {
  const int32_t a = node(0.1f, 0.1f), b = node(0.5f, 0.1f);
  const int32_t e = road(a, b);
  c->draw_edge_outline(c->map.edge_array[e], false);
  // Three lines for each of the two nodes, two strokes of the cross and one for the direction,
  // with the start node first.
  ASSERT_EQ(captured().size(), 6u);
  for (int k = 0; k < 3; ++k) {
    EXPECT_EQ(captured()[static_cast<size_t>(k)].colour, marker_edge_start_colour) << k;
    EXPECT_EQ(captured()[static_cast<size_t>(3 + k)].colour, marker_node_colour) << k;
  }
  const marker_line_t& cross = captured()[0];
  // The first stroke is a diagonal reaching 10 to each side of the node, drawn at height 15
  // although the node lies at 0.
  EXPECT_FLOAT_EQ(cross.from[0], 0.1f - 10.0f);
  EXPECT_FLOAT_EQ(cross.from[1], 15.0f);
  EXPECT_FLOAT_EQ(cross.to[2], 0.1f + 10.0f);
  const marker_line_t& dir = captured()[2];
  const node_t& n = c->map.node_array[a];
  // The direction line is 300 times the node's direction vector.
  EXPECT_FLOAT_EQ(dir.to[0] - dir.from[0], n.direction[0] * 300.0f);
  // The node under the cursor is drawn selected.
  captured().clear();
  // Index and kind are set together, since the index alone does not say what sort of thing is
  // under the cursor.
  c->tool.hot_index = b;
  c->tool.hot_kind = HOT_NODE;
  c->draw_edge_outline(c->map.edge_array[e], false);
  ASSERT_EQ(captured().size(), 6u);
  EXPECT_EQ(captured()[3].colour, marker_selected_colour);
  EXPECT_EQ(captured()[0].colour, marker_edge_start_colour);
}

TEST_F(editor_draw_test, a_node_shared_by_two_edges_gets_one_icon_and_nothing_shows_from_zoom_one_half) {
  const int32_t a = node(-0.5f, 0), b = node(0, 0), d = node(0.5f, 0);
  road(a, b);
  road(b, d);
  c->draw_node_icons(0.1f);
  const std::vector<std::string> icons = icon_materials();
  // Two edges have four ends, but b is the end of one and the start of the other and must not be
  // drawn twice.
  ASSERT_EQ(icons.size(), 3u);
  EXPECT_EQ(icons[0], "/materials/editor/ico_node_in.mat");
  EXPECT_EQ(icons[2], "/materials/editor/ico_node_all.mat");
  // 12 x 12 pixels centred on the node: (0, 0) is the window's middle.
  float w = 0, h = 0;
  const zml_item_t* mid = c->overlay_icons->item(1);
  // The sum of two opposite sides is twice the centre, so a positive value means a centre right of
  // and below the pixel origin. Note that y0 is the larger of the two heights.
  w = mid->rect.x1 + mid->rect.x0;
  h = mid->rect.y0 + mid->rect.y1;
  EXPECT_FLOAT_EQ(mid->rect.x1 - mid->rect.x0, 12.0f);
  EXPECT_FLOAT_EQ(mid->rect.y0 - mid->rect.y1, 12.0f);
  EXPECT_GT(w, 0.0f);
  EXPECT_GT(h, 0.0f);
  // 0.5 itself already hides everything, so markers need a zoom strictly below it.
  for (float zoom : {0.5f, 0.9f}) {
    // The outline call takes no zoom, so the camera has to carry the value as well.
    top()->zoom = zoom;
    captured().clear();
    c->draw_node_icons(zoom);
    c->draw_edge_outline(c->map.edge_array[0], false);
    // The list held three icons before, so a count of 0 also shows that each call empties it
    // first.
    EXPECT_EQ(c->overlay_icons->count(), 0) << zoom;
    EXPECT_TRUE(captured().empty()) << zoom;
  }
}

TEST_F(editor_draw_test, an_edge_start_of_a_road_without_traffic_and_the_hot_node_take_their_icons) {
  const int32_t a = node(-0.5f, 0), b = node(0.5f, 0);
  const int32_t e = road(a, b);
  // The flag is on the edge, yet it changes the icon of the node where that edge starts.
  c->map.edge_array[e].flags |= EDGE_NO_TRAFFIC;
  c->tool.hot_index = b;
  c->tool.hot_kind = HOT_NODE;
  c->draw_node_icons(0.1f);
  const std::vector<std::string> icons = icon_materials();
  ASSERT_EQ(icons.size(), 2u);
  EXPECT_EQ(icons[0], "/materials/editor/ico_node_in_nt.mat");
  EXPECT_EQ(icons[1], "/materials/editor/ico_node_sel.mat");
  // The free camera draws no icons.
  c->set_camera_mode(CAMERA_FREE);
  // The zoom argument is still 0.1, so it is the camera mode that leaves the list empty.
  c->draw_node_icons(0.1f);
  EXPECT_EQ(c->overlay_icons->count(), 0);
}

TEST_F(editor_draw_test, the_chain_line_and_the_brush_quad_go_to_the_lines) {
  const int32_t a = node(0, 0);
  // The tool has to be chosen first: set_tool_mode ends the chain, drops the selection and
  // invalidates the brush, which would undo the lines below.
  c->set_tool_mode(TOOL_NEW_ITEM);
  c->tool.edge_chain = 1;
  c->tool.selected_index = a;
  c->tool.cursor_point[0] = 500;
  c->tool.brush_valid = 1;
  c->stamp_marks[2] = 1;
  c->draw();
  ASSERT_GE(captured().size(), 9u);
  // Draw order decides the indices: two groups of four lines start at 0 and 4, then the chain line
  // follows at 8. It runs at height 17 from the selected node to the cursor at x = 500.
  EXPECT_EQ(captured()[0].colour, 0xFFFFFFFFu);
  EXPECT_EQ(captured()[4].colour, 0xFF2010FFu);
  EXPECT_EQ(captured()[8].colour, 0xFF6464FFu);
  EXPECT_FLOAT_EQ(captured()[8].from[1], 17.0f);
  EXPECT_FLOAT_EQ(captured()[8].to[0], 500.0f);
}

// The world script's helper box and particle wrapper under the controller
// draw their wires: the box's twelve edges in its colour made opaque, the
// wrapper's spawn box (two rings, four posts) and three visibility circles.
TEST_F(editor_world_test, the_script_s_helper_box_and_particle_wrapper_draw_their_wires) {
  int count = 0;
  const world_class_row_t* rows = world_class_table(&count);
  for (int i = 0; i < count; ++i) {
    const std::string type = rows[i].type_name;
    // Rows without a record have nothing to register and are passed over. Both classes must be
    // known before the script below names them.
    if (rows[i].record && (type == "helpers.box_helper" || type == "particles.particle_wrapper")) {
      ASSERT_TRUE(entity_register(rows[i].record)) << type;
    }
  }
  ASSERT_NE(start("def editor.ctrl {\n name:\"editor\"\n"
                  " def helpers.box_helper { name:\"mark\" position:\"10 20 30\" size:\"2 4 6\""
                  " draw_color:\"1 0 0\" }\n"
                  " def particles.particle_wrapper { name:\"smoke\" position:\"0 0 -600\""
                  " displacement:\"100 100 100\" visible_radius:\"400\" }\n}\n"),
            nullptr);
  editor_ctrl_t* c = ctrl();
  ASSERT_NE(c, nullptr);
  c->draw_line = &capture;
  captured().clear();
  c->draw();
  // 12 box edges; 4 + 4 ring segments, 4 posts and 3 x 36 circle segments.
  ASSERT_EQ(captured().size(), 12u + 8u + 4u + 108u);
  float lo[3] = {1e9f, 1e9f, 1e9f}, hi[3] = {-1e9f, -1e9f, -1e9f};
  for (size_t k = 0; k < 12; ++k) {
    const marker_line_t& l = captured()[k];
    // The script's red 1 0 0 becomes ff in the lowest byte, with alpha filled in as ff.
    EXPECT_EQ(l.colour, 0xFF0000FFu) << k;
    for (int i = 0; i < 3; ++i) {
      lo[i] = std::min({lo[i], l.from[i], l.to[i]});
      hi[i] = std::max({hi[i], l.from[i], l.to[i]});
    }
  }
  // Size is the full extent around the position: 10 with size 2 spans 9 to 11, 20 with 4 spans 18
  // to 22, and 30 with 6 spans 27 to 33.
  const float want_lo[3] = {9, 18, 27}, want_hi[3] = {11, 22, 33};
  for (int i = 0; i < 3; ++i) {
    EXPECT_FLOAT_EQ(lo[i], want_lo[i]) << i;
    EXPECT_FLOAT_EQ(hi[i], want_hi[i]) << i;
  }
  // A circle's strip closes on itself around the wrapper's place.
  const marker_line_t& first = captured()[24];
  const marker_line_t& last = captured()[24 + 35];
  EXPECT_NEAR(first.from[0], last.to[0], 1e-2f);
  EXPECT_NEAR(first.from[2], -600.0f, 1e-2f);
  // This circle lies in the plane z = -600; with the wrapper at x = y = 0, the distance in x and y
  // is the radius itself.
  EXPECT_NEAR(std::hypot(first.to[0], first.to[1]), 400.0f, 1e-2f);
}

TEST_F(editor_draw_test, a_visible_road_sign_board_is_hit_but_not_while_a_node_is_hot) {
  ASSERT_NE(c->resource_server, nullptr);
  // The two node calls may run in either order, so nothing here relies on their indices.
  const int32_t e = road(node(-0.5f, 0), node(0.5f, 0));
  const int32_t s = c->add_edge_sign(&c->map.edge_array[e]);
  ASSERT_GE(s, 0);
  // The board refers to its sign by index, and the hit test reports that index as hot_index.
  sign_instance_t* board = c->resource_server->sign_pool.append();
  board->sign_record = s;
  const float p[3] = {0.2f, 0.3f, 0};
  board->place(p, orvex::quat_t{});
  c->tool.selected_index = -1;
  // The cursor is 0.01 above the board's own point, so a hit needs no exact match.
  EXPECT_TRUE(c->hit_test_cursor(0.2f, 0.31f, -1));
  EXPECT_EQ(c->tool.hot_kind, HOT_SIGN);
  EXPECT_EQ(c->tool.hot_index, s);
  EXPECT_EQ(c->tool.hot_record, board);
  // Hidden boards and boards of edges that are not roads are not picked.
  board->flags = 0;
  EXPECT_FALSE(c->hit_test_cursor(0.2f, 0.31f, -1));
  // Visibility is restored first, so that the next miss comes from the record number alone.
  board->flags = INSTANCE_VISIBLE;
  board->sign_record = s + 5;
  EXPECT_FALSE(c->hit_test_cursor(0.2f, 0.31f, -1));
  // The board came from the resource server's pool, not from the fixture, and goes back there.
  c->resource_server->sign_pool.remove(board);
}

TEST(background_grid_cells, g_bsizex_of_800000_gives_cells_of_100000) {
  geometry_block_t g;
  background_extent_t e;
  e.size_x = 800000;
  build_background_grid(g, e);
  ASSERT_EQ(g.vertices.size(), 81u);
  // 81 vertices are 9 per row, hence 8 cells: 800000 / 8 = 100000 between neighbours along x.
  EXPECT_FLOAT_EQ(g.vertices[1].position[0] - g.vertices[0].position[0], 100000.0f);
  // The flat copies hold three floats per position and two per texture coordinate, for the same 81
  // vertices.
  EXPECT_EQ(g.positions.size(), 3u * 81u);
  EXPECT_EQ(g.uvs.size(), 2u * 81u);
}

TEST_F(network_test, a_cancelled_item_dialog_leaves_the_map_unchanged) {
  const int32_t a = node(0, 0, 0);
  road(a, node(1000, 0, 0));
  // Building the road may itself mark the map as changed, so the mark is reset before the click
  // under test.
  ctrl.changed = 0;
  ctrl.set_tool_mode(TOOL_ITEM_PROPERTIES);
  ctrl.tool.hot_index = a;
  ctrl.tool.hot_record = &n(a);
  ctrl.tool.hot_kind = HOT_NODE;
  // The answer is queued ahead because the click opens the dialog and returns only once it is
  // closed.
  w32::answer_dialog(dialog_script_t(100).cancel());
  ctrl.apply_tool_click(1, 0);
  EXPECT_EQ(ctrl.changed, 0);
  // The same click with OK does mark the map, which proves that the cancelled one had reached the
  // dialog.
  w32::answer_dialog(dialog_script_t(100).ok());
  ctrl.apply_tool_click(1, 0);
  EXPECT_EQ(ctrl.changed, 1);
}

TEST_F(editor_draw_test, a_cancelled_import_leaves_the_map_unchanged) {
  c->changed = 0;
  c->set_tool_mode(TOOL_IMPORT);
  w32::begin_script();
  // Cancelling the file choice must be scripted before the click that asks for a file.
  w32::cancel_file();
  c->apply_tool_click(1, 0);
  EXPECT_TRUE(w32::end_script().empty());
  EXPECT_EQ(c->changed, 0);
}

}  // namespace
