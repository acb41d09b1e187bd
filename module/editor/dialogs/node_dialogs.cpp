/*
 * Shows and edits a map node, and the points of a misc item. The node dialog unpacks the direction
 * and two cities from node->flags into combos, and apply packs them back through masks so that
 * unrelated bits survive. The misc node dialog shows one point at a time: current_point remembers
 * whose values are in the controls, and edited tells whether to offer saving them before another
 * point replaces them.
 */
#include "editor/dialogs/node_dialogs.h"

#include <cmath>
#include <cstdio>

#include "editor/editor_ctrl.h"

namespace {

constexpr int32_t max_listed_cities = 255;

// Replaces one packed field and leaves the other bits alone; a value too wide for the mask loses
// its high bits.
void set_bits(uint32_t& flags, uint32_t mask, int shift, int32_t value) {
  flags = (flags & ~mask) | ((static_cast<uint32_t>(value) << shift) & mask);
}

}  // namespace

// ---- node ----

const char* node_dialog_t::show_edge_type(int32_t edge) const {
  // -1 means the node has no edge on that side, so the controller is not asked.
  if (edge == -1) return "None";
  switch (ctrl->get_edge_type(edge)) {
    case EDGE_BUILDINGS:
      return "Buildings";
    case EDGE_ROAD:
      return "Road";
    case EDGE_PREFAB:
      return "Prefab";
    case EDGE_MODEL:
      return "Model";
    default:
      return "Unknown";
  }
}

bool node_dialog_t::carries_sign_data() const {
  const auto& edges = ctrl->map.edge_array;
  for (int32_t i : {node->forward_edge, node->backward_edge}) {
    if (!edges.valid(i)) continue;
    const edge_t& e = edges[i];
    // One prefab edge on either side is enough, if it has a third node or is marked as a border.
    if (e.type == EDGE_PREFAB && (e.nodes[2] != -1 || (e.flags & EDGE_STATE_BORDER))) return true;
  }
  return false;
}

void node_dialog_t::init_dialog() {
  for (int k = 0; k < 3; ++k) {
    set_int(1000 + k, static_cast<int32_t>(std::lround(node->position[k])));
    set_float(1003 + k, node->direction[k]);
  }
  set_int(1007, node->forward_edge);
  set_int(1009, node->backward_edge);
  set_text(1006, show_edge_type(node->forward_edge));
  set_text(1008, show_edge_type(node->backward_edge));

  const auto& nodes = ctrl->map.node_array;
  int32_t index = -1;
  // The index comes from the pointer's offset, which has a meaning only inside the map's array; a
  // node kept elsewhere shows -1.
  if (nodes.data() && node >= nodes.data() && node < nodes.data() + nodes.count())
    index = static_cast<int32_t>(node - nodes.data());
  char text[64];
  std::snprintf(text, sizeof text, "Node index : %d, node flags 0x%X", index, node->flags);
  set_control_caption(900, text);

  combo_fill(1020, TABLE_ROAD_NAMES);
  // Gives a node whose road_name is -1 a row to select.
  combo_add(1020, "!Unknown", -1);
  combo_select_by_data(1020, node->road_name);
  set_check(1130, node->flags & NODE_SHOW_ROAD_NAME);
  set_check(1131, node->flags & NODE_NO_CITY_ARROW);
  static const char* const directions[] = {"", "North", "East", "South", "West"};
  for (int d = 0; d < 5; ++d) combo_add(1021, directions[d], d);
  combo_select_by_data(1021, (node->flags & NODE_DIRECTION_MASK) >> NODE_DIRECTION_SHIFT);
  for (int id : {1022, 1023}) {
    // City rows carry index + 1, leaving 0 for the empty row: city 3 is stored as 4.
    combo_fill(id, TABLE_CITIES, 0, 1, max_listed_cities);
    combo_add(id, "", 0);
  }
  combo_select_by_data(1022, (node->flags & NODE_CITY1_MASK) >> NODE_CITY1_SHIFT);
  combo_select_by_data(1023, (node->flags & NODE_CITY2_MASK) >> NODE_CITY2_SHIFT);
  // A road's name is its nodes': any node of a road can name it. The
  // city-arrow data stays with the signs of junctions and borders.
  const bool on = carries_sign_data();
  enable_control(1020, on || on_road());
  // Disabling only blocks changes by the user: apply still reads these combos and writes back the
  // values selected above.
  for (int id = 1021; id <= 1023; ++id) enable_control(id, on);
}

bool node_dialog_t::on_road() const {
  for (int32_t i : {node->forward_edge, node->backward_edge})
    if (ctrl->map.edge_array.valid(i) && ctrl->map.edge_array[i].type == EDGE_ROAD) return true;
  return false;
}

void node_dialog_t::apply() {
  for (int k = 0; k < 3; ++k) get_float(1000 + k, &node->position[k]);
  // Read into a copy, so an unusable direction never reaches the node.
  float d[3] = {node->direction[0], node->direction[1], node->direction[2]};
  for (int k = 0; k < 3; ++k) get_float(1003 + k, &d[k]);
  // The curves need a unit tangent; a zero one keeps the old direction.
  const double length = std::sqrt(static_cast<double>(d[0]) * d[0] + static_cast<double>(d[1]) * d[1] +
                                  static_cast<double>(d[2]) * d[2]);
  // For example, 3, 0, 4 has length 5 and is stored as 0.6, 0, 0.8. An infinite or NaN length is
  // refused like a zero one.
  if (length > 1e-6 && std::isfinite(length))
    for (int k = 0; k < 3; ++k) node->direction[k] = static_cast<float>(d[k] / length);
  if (combo_has_selection(1020)) node->road_name = combo_selection(1020);
  uint32_t flags = node->flags & ~(NODE_SHOW_ROAD_NAME | NODE_NO_CITY_ARROW);
  if (get_check(1130)) flags |= NODE_SHOW_ROAD_NAME;
  if (get_check(1131)) flags |= NODE_NO_CITY_ARROW;
  // Nothing selected clears the packed field to 0, unlike the road name above, which is then kept.
  auto choice = [this](int id) { return combo_has_selection(id) ? combo_selection(id) : 0; };
  set_bits(flags, NODE_DIRECTION_MASK, NODE_DIRECTION_SHIFT, choice(1021));
  set_bits(flags, NODE_CITY1_MASK, NODE_CITY1_SHIFT, choice(1022));
  set_bits(flags, NODE_CITY2_MASK, NODE_CITY2_SHIFT, choice(1023));
  node->flags = flags;
}

// ---- misc node ----

int32_t misc_node_dialog_t::point_count() const {
  // A mover with n segments has n + 1 points.
  if (item->type == ITEM_MOVER) return static_cast<int32_t>(item->flags & MOVER_SEGMENTS_MASK) + 1;
  return item->type == ITEM_PARTICLES ? 3 : 2;
}

void misc_node_dialog_t::init_dialog() {
  char text[16];
  for (int32_t k = 0; k < point_count(); ++k) {
    std::snprintf(text, sizeof text, "# %d", k);
    combo_add(1020, text, k);
  }
  // extra names the point to open at; one out of range falls back to point 0.
  current_point = extra >= 0 && extra < point_count() ? extra : 0;
  combo_select_by_data(1020, current_point);
  show_node(current_point);
}

void misc_node_dialog_t::show_node(int32_t k) {
  for (int i = 0; i < 3; ++i) {
    set_float(1000 + i, item->points[k][i]);
    set_float(1003 + i, item->directions[k][i]);
  }
  // Cleared last, so that any change notice raised by filling the controls does not count as the
  // user's edit.
  edited = 0;
}

void misc_node_dialog_t::read_node(int32_t k) {
  // apply passes the combo's selection, which is -1 when nothing is selected.
  if (k < 0 || k >= point_count()) return;
  for (int i = 0; i < 3; ++i) {
    get_float(1000 + i, &item->points[k][i]);
    get_float(1003 + i, &item->directions[k][i]);
  }
}

void misc_node_dialog_t::on_select_ok(int id) {
  if (id != 1020) return;
  const int32_t chosen = combo_selection(1020);
  if (chosen < 0 || chosen >= point_count()) return;
  // Must come before show_node, which overwrites the controls. The combo already stands on the new
  // point, so the typed values are saved under current_point; answering No drops them.
  if (edited && ask_yes_no("Apply changes made for previous node ?")) read_node(current_point);
  show_node(chosen);
  activate_window(hwnd);
  current_point = chosen;
  edited = 0;
}

void misc_node_dialog_t::apply() {
  read_node(combo_selection(1020));
  edited = 0;
}
