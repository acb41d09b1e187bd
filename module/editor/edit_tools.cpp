// The editor's tools: what lies under the cursor, and what a mouse move, a
// press and a release do with the tool and item type chosen.
#include <cmath>
#include <cstdio>

#include "base/client_calls.h"
#include "base/engine_api.h"
#include "editor/editor_camera.h"
#include "editor/editor_ctrl.h"
#include "editor/editor_hud.h"
#include "road/resources/instances.h"
#include "road/resources/resource_server.h"
#include "vx/math.h"

namespace {

// Buttons and the modifier bits of a press, as the engine reports them.
constexpr int32_t button_primary = 1;
constexpr int32_t button_drag = 4;
// Either bit, 0x10 or 0x20, is enough: the press is masked and compared with zero.
constexpr uint8_t modifier_alternative = 0x30;

// In screen units, which run from -1 to 1 on both axes. The radius is the root, about 0.032, so in
// a window of 1920 by 1080 pixels a point is taken from about 30 pixels beside it but only 17
// above or below.
constexpr float hit_radius_squared = 0.001f;

// A far place no node is at: find_or_add_node makes a new one there.
constexpr float far_place[3] = {6666666496.0f, 666666663936.0f, 666666663936.0f};

// The points of a live misc item the cursor can take, by type.
int32_t hit_points_of(const misc_item_t& m) {
  switch (m.type) {
    case ITEM_SKY_SWITCH:
    case ITEM_CITY:
    case ITEM_HINGE:
    case ITEM_CUT_PLANE:
    case ITEM_PARTICLES:
    case ITEM_HEADQUARTERS:
      return 2;
    case ITEM_MOVER:
      // The low two bits hold the number of points less one: flags ending in binary 10 give 3
      // points, and the range is 1 to 4.
      return static_cast<int32_t>(m.flags & 3) + 1;
    default:
      return 1;
  }
}

bool is_chain_type(int32_t type) { return type == EDGE_ROAD || type == EDGE_BUILDINGS; }

}  // namespace

const tool_row_t editor_tool_rows[editor_tool_row_count] = {
    {"None", TOOL_NONE},          {"New Item", TOOL_NEW_ITEM},     {"Move Item", TOOL_MOVE_ITEM},
    {"Delete", TOOL_DELETE},      {"Item Properties", TOOL_ITEM_PROPERTIES},
    {"Node Properties", TOOL_NODE_PROPERTIES},                     {"Height", TOOL_HEIGHT},
    {"Place Start", TOOL_PLACE_START}, {"Rotate X", TOOL_ROTATE_X}, {"Rotate Y", TOOL_ROTATE_Y},
    {"Rotate Z", TOOL_ROTATE_Z},  {"Import", TOOL_IMPORT},         {"Brush", TOOL_BRUSH}};

const tool_row_t editor_item_type_rows[editor_item_type_row_count] = {
    {"Road", EDGE_ROAD}, {"Prefab", EDGE_PREFAB}, {"Buildings", EDGE_BUILDINGS}, {"Model", EDGE_MODEL},
    {"Misc Item", ITEM_TYPE_MISC}};

const tool_row_t editor_grid_step_rows[editor_grid_step_row_count] = {
    {"10 cm", 10},    {"100 cm", 100},   {"200 cm", 200},  {"500 cm", 500},
    {"1000 cm", 1000}, {"2000 cm", 2000}, {"5000 cm", 5000}};

// Projects the points of nodes, sign boards and misc items in that order and takes the first one
// within the radius, not the nearest. With no selection the hot fields are cleared and set anew.
// During a drag, when selected_index is not -1, they stay on the dragged thing and only
// cursor_point jumps to the point found. The excluded index counts only together with the hot
// kind, because nodes, signs and misc items are numbered separately.
bool editor_ctrl_t::hit_test_cursor(float x, float y, int32_t excluded) {
  map_view_camera_t* cam = camera_of(active_camera);
  const float* m = cam ? cam->get_view_matrix() : nullptr;
  if (tool.selected_index == -1) {
    tool.hot_index = -1;
    tool.hot_record = nullptr;
    tool.hot_kind = HOT_NONE;
  }
  if (!m) return false;
  auto accept = [&](const float p[3], int32_t index, void* record, int32_t kind) {
    float s[3];
    const float w = _mult_point_matrix(s, p, m);
    if (w < 0.1f || std::fabs(s[0]) > 1.0f || std::fabs(s[1]) > 1.0f) return false;
    if ((x - s[0]) * (x - s[0]) + (y - s[1]) * (y - s[1]) >= hit_radius_squared) return false;
    // Set during a drag as well: it lays a dragged node exactly on another one, which
    // on_edit_mouse_release then looks up with find_node_at.
    for (int k = 0; k < 3; ++k) tool.cursor_point[k] = p[k];
    if (tool.selected_index == -1) {
      tool.hot_index = index;
      tool.hot_record = record;
      tool.hot_kind = kind;
    }
    return true;
  };
  if (road_world)
    for (int32_t slot = 0; slot < segment_count; ++slot) {
      const int32_t e = road_world->segment_edge(slot);
      if (!map.edge_array.valid(e)) continue;
      const edge_t& edge = map.edge_array[e];
      if (edge.type != EDGE_BUILDINGS && !road_world->segment_visible(slot)) continue;
      for (int32_t n : edge.nodes) {
        if (!map.node_array.valid(n) || (n == excluded && tool.hot_kind == HOT_NODE)) continue;
        node_t& node = map.node_array[n];
        if (accept(node.position, n, &node, edge.type == EDGE_MODEL ? HOT_MODEL_NODE : HOT_NODE)) return true;
      }
    }
  // Sign boards of the road network (or of no sign record, as in prefabs),
  // at the board's origin; none while a node is hot.
  if (resource_server && tool.hot_kind != HOT_NODE)
    for (sign_instance_t& board : resource_server->sign_pool) {
      if (!(board.flags & INSTANCE_VISIBLE)) continue;
      const int32_t sign = board.sign_record;
      if (sign != -1) {
        if (!map.sign_array.valid(sign)) continue;
        const int32_t e = map.sign_array[sign].edge;
        if (!map.edge_array.valid(e) || map.edge_array[e].type != EDGE_ROAD) continue;
      }
      if (sign == excluded && tool.hot_kind == HOT_SIGN) continue;
      const float origin[3] = {board.matrix.m[3], board.matrix.m[7], board.matrix.m[11]};
      // A board without a sign record becomes hot with index -1, so Delete and the two property
      // tools, which test hot_index first, pass over it.
      if (accept(origin, sign, &board, HOT_SIGN)) return true;
    }
  live_list_t* lists[] = {&live_sky_switches, &live_cities,       &live_hinges,  &live_cut_planes, &live_movers,
                          &live_particles,    &live_headquarters, &live_targets, &live_no_weather};
  for (live_list_t* list : lists)
    for (int32_t i : *list) {
      if (!map.item_array.valid(i) || (i == excluded && tool.hot_kind == HOT_MISC_POINT)) continue;
      misc_item_t& item = map.item_array[i];
      // For misc items hot_index is the number of the point, not of the item; the item is known
      // only by hot_record, and misc_item_index_of turns that pointer into an index.
      for (int32_t k = 0; k < hit_points_of(item); ++k)
        if (accept(item.points[k], k, &item, HOT_MISC_POINT)) return true;
    }
  return false;
}

// Finds what is under the cursor, works out the ground point for out, then either drags the camera
// or lets the tool act. Moving, placing the start, height and rotation do something only while
// selected_index, set by apply_tool_click, marks a press under way.
void editor_ctrl_t::on_edit_mouse_move(float x, float y, float out[3]) {
  map_view_camera_t* cam = camera_of(active_camera);
  tool.last_cursor[0] = x;
  tool.last_cursor[1] = y;
  bool hit = false;
  if (active_camera && active_camera == top_camera) {
    hit = hit_test_cursor(x, y, tool.selected_index);
  } else {
    tool.hot_index = -1;
    tool.hot_record = nullptr;
    tool.hot_kind = HOT_NONE;
  }
  // Filled beforehand because the top camera's screen_to_ground reads the height from out[1],
  // writes only x and z, and writes nothing when it has no usable projection.
  for (int k = 0; k < 3; ++k) out[k] = tool.cursor_point[k];
  if (cam) cam->screen_to_ground(x, y, out, false);
  // Depends on the order of the tool codes: from TOOL_HEIGHT up the cursor point keeps its last
  // place when nothing is hit, instead of following the ground.
  if (!hit && tool.edit_tool < TOOL_HEIGHT)
    for (int k = 0; k < 3; ++k) tool.cursor_point[k] = out[k];
  if (tool.camera_drag) {
    if (!cam) return;
    float a[3] = {0, 0, 0}, b[3] = {0, 0, 0}, p[3];
    cam->screen_to_ground(x, y, a, true);
    cam->screen_to_ground(tool.drag_cursor_start[0], tool.drag_cursor_start[1], b, true);
    cam->get_position(p);
    // Both cursor places are converted with the camera as it stands now, so its present position
    // cancels out and only the ground distance between them counts. A camera that started at x
    // 1000, with ground x 500 for the press and 800 for now, goes to 700: it moves against the
    // cursor and the ground stays under it.
    p[0] = b[0] + tool.drag_camera_start[0] - a[0];
    p[2] = b[2] + tool.drag_camera_start[2] - a[2];
    cam->set_position(p);
    return;
  }
  misc_item_t* item = static_cast<misc_item_t*>(tool.hot_record);
  // hot_record may point to a node or a board as well, so the cast pointer is used only once the
  // hot kind says misc point.
  const int32_t item_index = tool.hot_kind == HOT_MISC_POINT ? misc_item_index_of(item) : -1;
  switch (tool.edit_tool) {
    case TOOL_NEW_ITEM:
      if (is_chain_type(tool.edit_item_type) && tool.edge_chain == 1 && map.node_array.valid(tool.selected_index)) {
        const float* s = map.node_array[tool.selected_index].position;
        const float dx = tool.cursor_point[0] - s[0], dy = tool.cursor_point[1] - s[1], dz = tool.cursor_point[2] - s[2];
        char text[64];
        std::snprintf(text, sizeof text, "Length:%.2fm", std::sqrt(dx * dx + dy * dy + dz * dz) * 0.01);
        redraw_status(text);
      }
      break;
    case TOOL_MOVE_ITEM:
      if (tool.selected_index == -1) break;
      if (tool.hot_kind == HOT_NODE) {
        move_node_to(tool.hot_index, tool.cursor_point);
        refresh_node_edges(tool.hot_index);
        // Makes show_item_info below print again, as the move can change the length.
        info_shown = 0;
      } else if (tool.hot_kind == HOT_SIGN) {
        move_sign_to_cursor(tool.hot_index, tool.cursor_point);
      } else if (tool.hot_kind == HOT_MODEL_NODE) {
        move_node_to(tool.hot_index, tool.cursor_point);
        if (map.node_array.valid(tool.hot_index) && map.node_array[tool.hot_index].forward_edge >= 0)
          rebuild_edge(map.node_array[tool.hot_index].forward_edge);
      } else if (tool.hot_kind == HOT_MISC_POINT) {
        update_misc_item_bounds(item_index, tool.hot_index, tool.cursor_point, false);
      }
      changed = 1;
      break;
    case TOOL_PLACE_START:
      // For this tool selected_index is a flag, 1 between press and release, and not an index.
      if (tool.selected_index != 1) break;
      for (int k = 0; k < 3; ++k) map.start_position[k] = tool.cursor_point[k];
      build_start_marker();
      changed = 1;
      break;
    case TOOL_BRUSH:
      pick_brush_target();
      break;
    case TOOL_HEIGHT: {
      if (tool.selected_index == -1) break;
      // The cursor's travel since the last move in whole centimetres, 0.05 giving 50. The
      // reference then moves along to y, so each move adds only its own part.
      const float d = std::round((y - tool.drag_reference_y) * 1000.0f);
      float h = out[1];
      if (tool.hot_kind == HOT_NODE)
        h = raise_node(tool.hot_index, d);
      else if (tool.hot_kind == HOT_MODEL_NODE)
        h = raise_model_node(tool.hot_index, d);
      else if (tool.hot_kind == HOT_MISC_POINT)
        h = raise_misc_item(item_index, tool.hot_index, d);
      out[1] = tool.cursor_point[1] = h;
      tool.drag_reference_y = y;
      break;
    }
    case TOOL_ROTATE_X:
    case TOOL_ROTATE_Y:
    case TOOL_ROTATE_Z: {
      if (tool.selected_index == -1) break;
      const float a = std::round((y - tool.drag_reference_y) * 360.0f);
      // Needs the codes for X, Y and Z to follow one another, giving 0, 1 and 2.
      const int axis = tool.edit_tool - TOOL_ROTATE_X;
      if (tool.hot_kind == HOT_MODEL_NODE)
        rotate_model_edge(tool.hot_index, axis == 0 ? a : 0.0f, axis == 1 ? a : 0.0f, axis == 2 ? a : 0.0f);
      else if (tool.hot_kind == HOT_NODE && axis > 0)
        rotate_prefab_edge(tool.hot_index, axis == 1 ? a : 0.0f, axis == 2 ? a : 0.0f);
      tool.drag_reference_y = y;
      break;
    }
    default:
      break;
  }
  show_item_info();
}

// info_shown is a latch: the text goes out once when a node becomes hot and is replaced by a blank
// once nothing is hot, rather than being sent on each mouse move. Moving a node clears the latch
// to get a new text.
void editor_ctrl_t::show_item_info() {
  editor_hud_handler_t* hud = editor_hud();
  if (info_shown) {
    if (tool.hot_record) return;
    info_shown = 0;
    if (hud) hud->show_status(" ");
    return;
  }
  if (!tool.hot_record || (tool.hot_kind != HOT_NODE && tool.hot_kind != HOT_MODEL_NODE) || !map.node_array.valid(tool.hot_index)) return;
  const int32_t e = map.node_array[tool.hot_index].forward_edge;
  if (!map.edge_array.valid(e)) return;
  const edge_t& edge = map.edge_array[e];
  char text[64];
  switch (edge.type) {
    case EDGE_BUILDINGS:
      std::snprintf(text, sizeof text, "Buildings:%d, len:%.2fm", e, static_cast<double>(edge.buildings.length) * 0.01);
      break;
    case EDGE_ROAD:
      std::snprintf(text, sizeof text, "Road:%d, len:%.2fm", e, static_cast<double>(edge.road.length) * 0.01);
      break;
    case EDGE_PREFAB:
      std::snprintf(text, sizeof text, "Prefab:%d", e);
      break;
    case EDGE_MODEL:
      std::snprintf(text, sizeof text, "Model:%d", e);
      break;
    default:
      return;
  }
  info_shown = 1;
  if (hud) hud->show_status(text);
}

// For roads and buildings edge_chain says whether a start node waits in selected_index. The first
// click sets it; a later click adds an edge from there and makes the clicked node the next start,
// so clicks at A, B and C give A to B and B to C. The other types are finished in one click.
void editor_ctrl_t::new_item_click() {
  changed = 1;
  if (is_chain_type(tool.edit_item_type)) {
    const int32_t n = find_or_add_node(tool.cursor_point);
    // Gives the node the height read-out only when the side named by free_end is empty and the
    // edge on the other side, if there is one, is road or buildings. A node held on that other
    // side by a prefab thus keeps its height.
    auto set_height = [&](bool free_end, int32_t other) {
      if (!free_end || !map.node_array.valid(n)) return;
      if (other >= 0 && (!map.edge_array.valid(other) || !is_chain_type(map.edge_array[other].type))) return;
      map.node_array[n].position[1] = tool.cursor_point[1] = static_cast<float>(height_readout);
    };
    if (tool.edge_chain == 0) {
      tool.selected_index = n;
      if (can_begin_edge(n)) {
        tool.edge_chain = 1;
        set_height(map.node_array.valid(n) && map.node_array[n].backward_edge < 0,
                   map.node_array.valid(n) ? map.node_array[n].forward_edge : -1);
      } else {
        tool.selected_index = -1;
      }
      return;
    }
    if (can_end_edge(n)) {
      set_height(map.node_array.valid(n) && map.node_array[n].forward_edge < 0,
                 map.node_array.valid(n) ? map.node_array[n].backward_edge : -1);
      add_edge_between(tool.selected_index, n);
    }
    // Done even when no edge could end here: the click then only moves the start. If none can
    // begin here either, the chain stops.
    tool.selected_index = n;
    if (!can_begin_edge(n)) {
      tool.edge_chain = 0;
      tool.selected_index = -1;
    }
    return;
  }
  if (tool.edit_item_type == EDGE_PREFAB) {
    const int32_t n = find_or_add_node(tool.cursor_point);
    if (can_begin_edge(n)) add_edge_between(n, -1);
  } else if (tool.edit_item_type == EDGE_MODEL) {
    // A model gets a node of its own: asked for at the cursor, find_or_add_node could return one
    // that a road already uses.
    const int32_t n = find_or_add_node(far_place);
    move_node_to(n, tool.cursor_point);
    add_edge_between(n, -1);
  } else if (tool.edit_item_type == ITEM_TYPE_MISC) {
    create_misc_item(tool.cursor_point);
  }
  tool.edge_chain = 0;
  tool.selected_index = -1;
}

// Moves the mouse pointer onto the picked point, so a drag does not start up to a hit radius
// beside it. Screen x 0 and y 0.5 in a window of 1920 by 1080 come to pixel 960, 270.
void editor_ctrl_t::put_pointer_on_cursor_point() const {
  map_view_camera_t* cam = camera_of(active_camera);
  const float* m = cam ? cam->get_view_matrix() : nullptr;
  int w = 0, h = 0;
  get_window_size(&w, &h);
  float s[3];
  if (!m || w <= 0 || h <= 0 || _mult_point_matrix(s, tool.cursor_point, m) < 0.1f) return;
  // Screen rows run down.
  vxapi::inp_cursor_info_set(static_cast<int>(std::lround((s[0] + 1.0f) * 0.5f * static_cast<float>(w))),
                             static_cast<int>(std::lround((1.0f - s[1]) * 0.5f * static_cast<float>(h))));
}

// Call it after selected_index is set. The copy in the key fields outlasts the release, which
// resets selected_index, so nudge_selection and step_selection_height go on working with the last
// thing pressed.
void editor_ctrl_t::start_selection_drag() {
  tool.key_index = tool.selected_index;
  tool.key_kind = tool.hot_kind;
  tool.key_point = tool.hot_index;
  tool.drag_reference_y = tool.last_cursor[1];
}

// Starts what on_edit_mouse_move continues and on_edit_mouse_release ends. The drag button grabs
// the camera whatever the tool; the primary button goes to the tool, which acts on the hot fields
// left by the last mouse move.
void editor_ctrl_t::apply_tool_click(int32_t button, uint8_t modifiers) {
  map_view_camera_t* cam = camera_of(active_camera);
  if (button == button_drag) {
    tool.drag_cursor_start[0] = tool.last_cursor[0];
    tool.drag_cursor_start[1] = tool.last_cursor[1];
    if (cam) cam->get_position(tool.drag_camera_start);
    tool.camera_drag = 1;
    return;
  }
  if (button != button_primary) return;
  const bool alternative = (modifiers & modifier_alternative) != 0;
  misc_item_t* item = static_cast<misc_item_t*>(tool.hot_record);
  const int32_t item_index = tool.hot_kind == HOT_MISC_POINT ? misc_item_index_of(item) : -1;
  const bool on_node = tool.hot_kind == HOT_NODE || tool.hot_kind == HOT_MODEL_NODE;
  switch (tool.edit_tool) {
    case TOOL_NEW_ITEM:
      new_item_click();
      break;
    case TOOL_MOVE_ITEM: {
      if (!tool.hot_record) break;
      // A misc item is selected by its own index, since hot_index holds only the point;
      // hit_test_cursor can then leave out the whole item while it is dragged.
      tool.selected_index = tool.hot_kind == HOT_MISC_POINT ? item_index : tool.hot_index;
      put_pointer_on_cursor_point();
      if (alternative) {
        if (tool.hot_kind == HOT_NODE) break_node();
        break;
      }
      start_selection_drag();
      break;
    }
    case TOOL_DELETE:
      if (tool.hot_index == -1) break;
      if (on_node) {
        const int32_t e = find_edge_from_node(tool.hot_index);
        if (e >= 0) delete_edge(e);
      } else if (tool.hot_kind == HOT_MISC_POINT) {
        delete_misc_item(item_index);
      }
      rebuild_item_trees();
      // hot_record may now point at a deleted record and there may be no mouse move before the
      // next press, so the hot fields are cleared here.
      tool.selected_index = -1;
      tool.hot_index = -1;
      tool.hot_record = nullptr;
      tool.hot_kind = HOT_NONE;
      changed = 1;
      break;
    case TOOL_ITEM_PROPERTIES:
      if (tool.hot_index == -1) break;
      if (tool.hot_kind == HOT_NODE) {
        const int32_t e = find_edge_from_node(tool.hot_index);
        if (e >= 0) {
          if (alternative)
            apply_template_to_edge(e);
          else
            edit_edge(e);
          refresh_node_edges(tool.hot_index);
          rebuild_item_trees();
        }
      } else if (tool.hot_kind == HOT_SIGN) {
        if (map.sign_array.valid(tool.hot_index)) edit_edge_signs(map.sign_array[tool.hot_index].edge);
      } else if (tool.hot_kind == HOT_MODEL_NODE) {
        const int32_t e = find_edge_from_node(tool.hot_index);
        if (e >= 0) {
          if (!alternative) edit_model_edge(e);
          rebuild_item_trees();
        }
      } else if (tool.hot_kind == HOT_MISC_POINT) {
        open_misc_item_dialog(item_index, tool.hot_index);
      }
      // The dialogs and the template mark the map changed when they changed it.
      break;
    case TOOL_NODE_PROPERTIES:
      if (tool.hot_index == -1) break;
      if (on_node)
        edit_node(tool.hot_index);
      else if (tool.hot_kind == HOT_MISC_POINT)
        edit_misc_node(tool.hot_index, item);
      break;
    case TOOL_PLACE_START:
      tool.selected_index = 1;
      for (int k = 0; k < 3; ++k) map.start_position[k] = tool.cursor_point[k];
      if (tool.hot_kind == HOT_NODE && map.node_array.valid(tool.hot_index))
        map.start_position[1] = map.node_array[tool.hot_index].position[1];
      build_start_marker();
      changed = 1;
      break;
    case TOOL_IMPORT:
      // Changed only when something was imported.
      import_map(tool.cursor_point);
      break;
    case TOOL_BRUSH:
      if (tool.brush_valid) place_stamp(alternative);
      changed = 1;
      break;
    case TOOL_HEIGHT:
      // With nothing hot this is -1, which start_selection_drag copies, so a press on empty ground
      // also ends the keyboard selection.
      tool.selected_index = tool.hot_kind == HOT_MISC_POINT ? item_index : tool.hot_index;
      start_selection_drag();
      break;
    case TOOL_ROTATE_X:
    case TOOL_ROTATE_Y:
    case TOOL_ROTATE_Z:
      if (tool.hot_kind == HOT_MODEL_NODE || (tool.hot_kind == HOT_NODE && tool.edit_tool != TOOL_ROTATE_X)) {
        tool.selected_index = tool.hot_index;
        tool.drag_reference_y = tool.last_cursor[1];
      }
      break;
    default:
      break;
  }
}

void editor_ctrl_t::on_edit_mouse_release(int32_t button) {
  if (button == button_drag) {
    tool.camera_drag = 0;
    return;
  }
  if (button != button_primary) return;
  if (tool.edit_tool == TOOL_MOVE_ITEM && tool.selected_index != -1) {
    if (tool.hot_kind == HOT_NODE) {
      const int32_t dragged = tool.hot_index;
      const int32_t m = find_node_at(tool.cursor_point, dragged);
      int32_t brought = -1;
      if (m >= 0) {
        // If the join brings an edge along, that edge's nodes may have come to lie on others too,
        // so each is looked up at its place and joined as well.
        if (join_nodes(dragged, m, &brought) && map.edge_array.valid(brought))
          for (int32_t v : map.edge_array[brought].nodes) {
            if (!map.node_array.valid(v)) continue;
            const int32_t under = find_node_at(map.node_array[v].position, v);
            if (under >= 0) join_nodes(v, under, nullptr);
          }
        refresh_node_edges(m);
      } else {
        refresh_node_edges(dragged);
      }
    } else if (tool.hot_kind == HOT_MODEL_NODE) {
      if (map.node_array.valid(tool.hot_index) && map.node_array[tool.hot_index].forward_edge >= 0)
        rebuild_edge(map.node_array[tool.hot_index].forward_edge);
    } else if (tool.hot_kind == HOT_MISC_POINT) {
      update_misc_item_bounds(misc_item_index_of(static_cast<misc_item_t*>(tool.hot_record)), tool.hot_index, tool.cursor_point, true);
    }
    tool.selected_index = -1;
    changed = 1;
    // Done once at the end of a drag; on_edit_mouse_move does not call it.
    rebuild_item_trees();
  } else if (tool.edit_tool == TOOL_PLACE_START) {
    for (int k = 0; k < 3; ++k) map.start_position[k] = tool.cursor_point[k];
    tool.selected_index = -1;
    build_start_marker();
    changed = 1;
  } else if (tool.edit_tool == TOOL_HEIGHT || tool.edit_tool == TOOL_ROTATE_X || tool.edit_tool == TOOL_ROTATE_Y ||
             tool.edit_tool == TOOL_ROTATE_Z) {
    tool.selected_index = -1;
    changed = 1;
    rebuild_item_trees();
  }
}

// dx and dz count grid steps: with a step of 500, dx -1 takes 500 cm off x. Height is kept, and p
// is built as a copy because "at" points into the node being moved. Misc items and signs do not
// react.
void editor_ctrl_t::nudge_selection(int32_t dx, int32_t dz) {
  if (tool.key_index == -1 || (tool.key_kind != HOT_NODE && tool.key_kind != HOT_MODEL_NODE) || !map.node_array.valid(tool.key_index))
    return;
  const float step = static_cast<float>(get_grid_step());
  const float* at = map.node_array[tool.key_index].position;
  const float p[3] = {at[0] + step * static_cast<float>(dx), at[1], at[2] + step * static_cast<float>(dz)};
  move_node_to(tool.key_index, p);
  refresh_node_edges(tool.key_index);
  if (tool.key_kind == HOT_MODEL_NODE && map.node_array[tool.key_index].forward_edge >= 0)
    rebuild_edge(map.node_array[tool.key_index].forward_edge);
}

void editor_ctrl_t::step_selection_height(bool up) {
  if (tool.key_index == -1) return;
  const float step = up ? 10.0f : -10.0f;
  if (tool.key_kind == HOT_NODE)
    raise_node(tool.key_index, step);
  else if (tool.key_kind == HOT_MODEL_NODE)
    raise_model_node(tool.key_index, step);
  else if (tool.key_kind == HOT_MISC_POINT)
    raise_misc_item(tool.key_index, tool.key_point, step);
}

void editor_ctrl_t::step_template_variant(int32_t delta) {
  if (tool.edit_tool != TOOL_NEW_ITEM || !resource_server) return;
  const bool prefab = tool.edit_item_type == EDGE_PREFAB;
  if (!prefab && tool.edit_item_type != EDGE_MODEL) return;
  const int32_t count = resource_server->counts[prefab ? RS_PREFAB_LOOKS : RS_MODELS];
  if (count <= 0) return;
  edge_t* t = template_for(tool.edit_item_type);
  // The remainder of a negative number is negative or zero in C++, so count is added and the
  // remainder taken again: from look 0 of 5, delta -1 gives -1, then 4. The test of count above
  // keeps the divisor from being zero.
  t->look = ((t->look + delta) % count + count) % count;
}

void editor_ctrl_t::next_template_variant() { step_template_variant(1); }
void editor_ctrl_t::prev_template_variant() { step_template_variant(-1); }
