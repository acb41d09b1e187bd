/*
 * Moves the data of map edges and edge templates into dialog controls and back. On opening, the
 * combos are filled first and then a row is selected by its item data, which is the table index
 * held in the record; on OK, apply reads the controls into the record again. The placed prefab's
 * dialog differs: its per-node terrain, light models and company are written to the record as soon
 * as a control changes, and its apply handles just the remaining fields. Control ids are plain
 * numbers that must agree between the fill code, the read code and the id ranges that
 * editor_dialog_proc dispatches on.
 */
#include "editor/dialogs/edge_dialogs.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "editor/editor_ctrl.h"
#include "road/resources/resource_records.h"

namespace {

// Usable for a road or city road and disabled for terrain. The list includes 1032 and 1050, which
// have further conditions of their own, so update_side_labels corrects those two after its loop.
constexpr int road_controls[] = {1000, 1001, 1004, 1005, 1006, 1008, 1009, 1020, 1021, 1022, 1023, 1024, 1027,
                                 1028, 1030, 1032, 1090, 1091, 1092, 1096, 1097, 1098, 1050, 1130, 1133, 1132};
// Usable for a city road alone.
constexpr int sidewalk_controls[] = {1105, 1106, 1107, 1033, 1034};

// A two-bit group of edge flags and its three radios: the one for the value
// with only the upper bit, the one for the lower bit, the one for 0.
struct radio_group_t {
  // Position of the group's lower bit in the edge flags; the group covers this bit and the next.
  int shift;
  int upper, lower, zero;
};
// The ids follow the stored value and not the numbering: in the left sidewalk group, value 2 is
// 1105, value 1 is 1107 and value 0 is 1106.
constexpr radio_group_t radio_groups[] = {
    {0, 1090, 1091, 1092},   // left noise power: 0 %, 50 %, 100 %
    {2, 1093, 1094, 1095},   // right noise power
    {4, 1096, 1097, 1098},   // left transition: 4, 8, 16
    {6, 1099, 1100, 1101},   // right transition
    {8, 1105, 1107, 1106},   // left sidewalk size: 2 m, 8 m, 4 m
    {10, 1108, 1110, 1109},  // right size: 2 m (12 m), 8 m (16 m), 4 m
};

// Ties a check box to one edge flag. With inverted set, the box is ticked while the bit is clear,
// as for EDGE_HIDDEN_IN_UI_MAP.
struct flag_check_t {
  int id;
  uint32_t bit;
  bool inverted;
};
constexpr flag_check_t road_checks[] = {
    {1131, EDGE_INVERT_RAILING_RIGHT, false}, {1130, EDGE_INVERT_RAILING_LEFT, false},
    {1133, EDGE_SHIFT_MODELS_RIGHT, false},   {1132, EDGE_SHIFT_MODELS_LEFT, false},
    {1134, EDGE_NO_TRAFFIC, false},           {1135, EDGE_HALF_ROAD_STEP, false},
    {1136, EDGE_HIDDEN_IN_UI_MAP, true},      {1137, EDGE_NO_SPEED_SIGNS, false},
    {1138, EDGE_NO_BOUNDARY, false},
};
// Ids 1131 to 1133 are reused here with other flags than in the road dialog, so the two tables
// cannot be mixed.
constexpr flag_check_t prefab_checks[] = {
    {1131, EDGE_NO_BOUNDARY, false},
    {1132, EDGE_HIDDEN_IN_UI_MAP, true},
    {1133, EDGE_STATE_BORDER, false},
};

// The side blocks' fields and their edits: right, then left.
struct side_ids_t {
  int railing, railing_offset, model, model_offset, model_distance, terrain, quads, profile, coef, vegetation,
      sidewalk, height;
};
// Row 0 is the right side and row 1 the left, matching the loops that take the right block for s
// == 0.
constexpr side_ids_t side_ids[2] = {
    {1026, 1007, 1027, 1009, 1010, 1025, 1002, 1029, 1003, 1031, 1034, 1005},
    {1022, 1006, 1023, 1008, 1011, 1024, 1000, 1028, 1001, 1030, 1033, 1004},
};

// Bounds both a road side's quad count and the quad count in the low byte of a prefab slot's
// terrain value.
constexpr int32_t max_quad_count = 32;

void checks_to_controls(editor_dialog_t& d, const flag_check_t* checks, size_t n, uint32_t flags) {
  // The second comparison flips the result for inverted entries: a set bit gives true != true, so
  // the box is cleared.
  for (size_t i = 0; i < n; ++i) d.set_check(checks[i].id, ((flags & checks[i].bit) != 0) != checks[i].inverted);
}

// Starts from the edge's present flags and changes just the bits named in the table, so the other
// flags pass through.
uint32_t checks_from_controls(editor_dialog_t& d, const flag_check_t* checks, size_t n, uint32_t flags) {
  for (size_t i = 0; i < n; ++i) {
    flags &= ~checks[i].bit;
    if (d.get_check(checks[i].id) != checks[i].inverted) flags |= checks[i].bit;
  }
  return flags;
}

// The combo's choice into a field; nothing selected leaves it.
template <class T>
void keep_or_take(editor_dialog_t& d, int id, T* field) {
  // Asks for a selected row and not for a value other than -1, because the " None" rows carry -1
  // as a real choice that has to be stored.
  if (d.combo_has_selection(id)) *field = static_cast<T>(d.combo_selection(id));
}

}  // namespace

int32_t wrap_index(int32_t a, int32_t n) {
  if (n <= 0) return 0;
  // The remainder takes the sign of a: for n = 6, -1 gives -1 and becomes 5, while 7 gives 1.
  int32_t r = a % n;
  return r < 0 ? r + n : r;
}

// The result points into the given path and lives as long as it does. A path without a slash is
// returned whole, and null becomes an empty string.
const char* file_name_of(const char* path) {
  if (!path) return "";
  const char* slash = std::strrchr(path, '/');
  return slash ? slash + 1 : path;
}

// ---- road edge ----

void road_edge_dialog_t::init_dialog() {
  edge_t& e = edge();
  combo_fill(1020, TABLE_ROAD_LOOKS);
  combo_select_by_data(1020, e.look);
  combo_fill(1021, TABLE_ROAD_MATERIALS, FILL_FILE_NAMES | FILL_SKIP_NOTFOUND);
  combo_select_by_data(1021, e.material);
  // The left, right and centre terrain combos are filled here, before the loop below selects a row
  // in the first two.
  for (int id : {1024, 1025, 1032}) combo_fill(id, TABLE_TERRAIN_MATERIALS, FILL_FILE_NAMES | FILL_SKIP_NOTFOUND);
  for (int s = 0; s < 2; ++s) {
    const side_block_t& b = s == 0 ? e.road.right : e.road.left;
    const side_ids_t& ids = side_ids[s];
    set_int(ids.railing_offset, b.railing_offset);
    set_int(ids.model_offset, b.model_offset);
    set_int(ids.model_distance, b.model_distance);
    set_int(ids.quads, b.quad_count);
    set_float(ids.coef, b.profile_coef);
    set_int(ids.height, b.height_offset);
    combo_fill(ids.profile, TABLE_TERRAIN_PROFILES);
    combo_add(ids.sidewalk, " Select material", -1);
    combo_fill(ids.sidewalk, TABLE_SIDEWALK_MATERIALS, FILL_FILE_NAMES);
    combo_add(ids.railing, " None", -1);
    combo_fill(ids.railing, TABLE_RAILINGS);
    combo_add(ids.model, " None", -1);
    combo_fill(ids.model, TABLE_ROAD_MODELS, FILL_FILE_NAMES);
    combo_add(ids.vegetation, " None", -1);
    combo_fill(ids.vegetation, TABLE_VEGETATION);
    // Selection searches the rows by data, so it has to follow the fill. A material that was
    // skipped while filling finds no row; the combo stays unselected and apply keeps the stored
    // value.
    combo_select_by_data(ids.terrain, b.terrain_material);
    combo_select_by_data(ids.profile, b.terrain_profile);
    combo_select_by_data(ids.sidewalk, b.sidewalk);
    combo_select_by_data(ids.railing, b.railing);
    combo_select_by_data(ids.model, b.model);
    combo_select_by_data(ids.vegetation, b.vegetation);
  }
  for (const radio_group_t& g : radio_groups) {
    // Both bits read as the upper one, as the road builder reads them.
    const uint32_t v = (e.flags >> g.shift) & 3;
    // A stored 3 ticks the upper radio, and apply then writes it back as 2.
    set_check(v & 2 ? g.upper : v & 1 ? g.lower : g.zero, true);
  }
  // Terrain is tested first, so an edge with both flags opens as terrain. The label update comes
  // after the fills because it may select a row in combo 1032 by the look chosen in 1020.
  if (e.flags & EDGE_TERRAIN) {
    set_check(1104, true);
    update_side_labels(3);
  } else if (e.flags & EDGE_CITY_ROAD) {
    set_check(1103, true);
    update_side_labels(2);
  } else {
    set_check(1102, true);
    update_side_labels(1);
  }
  checks_to_controls(*this, road_checks, std::size(road_checks), e.flags);
  // Signs and stamps of a template would belong to no edge.
  if (template_mode) enable_control(1051, false);
}

// Adapts the dialog to the edge kind. The captions of the right size radios change with it, but
// the stored two-bit values do not: value 2 reads 12m for terrain and 2m otherwise.
void road_edge_dialog_t::update_side_labels(int kind) {
  const bool road_on = kind != 3;
  const bool sidewalk_on = kind == 2;
  for (int id : road_controls) enable_control(id, road_on);
  for (int id : sidewalk_controls) enable_control(id, sidewalk_on);
  if (kind == 3) {
    set_control_caption(900, "Quad size");
    set_control_caption(1108, "12m");
    set_control_caption(1109, "4m");
    set_control_caption(1110, "16m");
  } else {
    // Has to run after the loops above, which enable 1032 for every road, so that an undivided
    // look can disable it again.
    update_controls();
    set_control_caption(900, "Sidewalk size");
    set_control_caption(1108, "2m");
    set_control_caption(1109, "4m");
    set_control_caption(1110, "8m");
  }
  // The loop above enables 1050 again at each change of kind, so a template has to disable it here
  // each time. 1051 is in neither list and needs this just once, in init_dialog.
  if (template_mode) enable_control(1050, false);
}

void road_edge_dialog_t::update_controls() {
  // With no look selected the index is -1, which yields no flags, so the look counts as undivided.
  if (tables().road_look_flags(combo_selection(1020)) & ROAD_LOOK_DIVIDED) {
    enable_control(1032, true);
    // Selects the material stored in the edge, so a centre choice not yet applied is replaced when
    // the look or the kind changes.
    combo_select_by_data(1032, edge().road.centre_material);
  } else {
    enable_control(1032, false);
    // Removes the selection, which apply then reads as -1 and stores as 0.
    SendDlgItemMessageA(hwnd, 1032, CB_SETCURSEL, static_cast<WPARAM>(-1), 0);
  }
}

void road_edge_dialog_t::apply() {
  edge_t& e = edge();
  for (int s = 0; s < 2; ++s) {
    side_block_t& b = s == 0 ? e.road.right : e.road.left;
    const side_ids_t& ids = side_ids[s];
    // The number helpers leave the field as it was when the text is not a number, so an emptied
    // edit changes nothing.
    get_short(ids.railing_offset, &b.railing_offset);
    get_short(ids.model_offset, &b.model_offset);
    get_short(ids.model_distance, &b.model_distance);
    get_short(ids.quads, &b.quad_count);
    // An entry of 40 becomes 32 and -3 becomes 0.
    b.quad_count = static_cast<int16_t>(std::clamp<int32_t>(b.quad_count, 0, max_quad_count));
    get_float(ids.coef, &b.profile_coef);
    get_int(ids.height, &b.height_offset);
  }
  keep_or_take(*this, 1020, &e.look);
  // Height offsets are kept for divided looks alone. The test uses the look taken on the line
  // before, so it follows the new choice and not the old one.
  if (!(tables().road_look_flags(e.look) & ROAD_LOOK_DIVIDED)) e.road.right.height_offset = e.road.left.height_offset = 0;
  keep_or_take(*this, 1021, &e.material);
  for (int s = 0; s < 2; ++s) {
    side_block_t& b = s == 0 ? e.road.right : e.road.left;
    const side_ids_t& ids = side_ids[s];
    keep_or_take(*this, ids.railing, &b.railing);
    keep_or_take(*this, ids.model, &b.model);
    keep_or_take(*this, ids.terrain, &b.terrain_material);
    keep_or_take(*this, ids.profile, &b.terrain_profile);
    keep_or_take(*this, ids.vegetation, &b.vegetation);
    keep_or_take(*this, ids.sidewalk, &b.sidewalk);
  }
  // No centre shader is stored as 0.
  const int32_t centre = combo_selection(1032);
  e.road.centre_material = centre < 0 ? 0 : static_cast<uint16_t>(centre);
  // Clears both bits of the group before setting one. The zero radio needs no test, since its
  // value is what clearing leaves: for shift 8, 1107 gives 0x100 and 1106 gives 0.
  for (const radio_group_t& g : radio_groups) {
    e.flags &= ~(3u << g.shift);
    if (get_check(g.upper))
      e.flags |= 2u << g.shift;
    else if (get_check(g.lower))
      e.flags |= 1u << g.shift;
  }
  e.flags = checks_from_controls(*this, road_checks, std::size(road_checks), e.flags);
  // A plain road is the absence of both flags, so radio 1102 needs no branch.
  e.flags &= ~(EDGE_TERRAIN | EDGE_CITY_ROAD);
  if (get_check(1103))
    e.flags |= EDGE_CITY_ROAD;
  else if (get_check(1104))
    e.flags |= EDGE_TERRAIN;
}

void road_edge_dialog_t::on_select_ok(int id) {
  if (id == 1020) update_controls();
}

void road_edge_dialog_t::on_command_1090(int id) {
  // The noise, transition and size radios arrive here too and need no action. For the three kind
  // radios, 1102 to 1104 become kinds 1 to 3.
  if (id >= 1102 && id <= 1104) update_side_labels(id - 1101);
}

void road_edge_dialog_t::on_command_1050(int id) {
  if (template_mode) return;
  if (id == 1050) {
    // The signs dialog opens on the same edge record while this dialog is still open and its own
    // controls are not yet applied.
    run_property_dialog(record, ctrl, DIALOG_SIGNS, 0);
  } else if (id == 1051) {
    if (edge().road.first_stamp == -1)
      show_info_box("Road edge", "No stamps used on this edge.");
    else
      run_property_dialog(record, ctrl, DIALOG_USED_STAMPS, 0);
  }
}

// ---- buildings edge ----

void buildings_edge_dialog_t::init_dialog() {
  edge_t& e = edge();
  combo_fill(1020, TABLE_BUILDING_SCHEMES);
  combo_select_by_data(1020, e.look);
  combo_add(1021, " Generic", -1);
  combo_fill(1021, TABLE_BUILDING_LOOKS);
  combo_select_by_data(1021, e.buildings.first_look);
  // A template is no edge of the map: it has no index there.
  int32_t index = -1;
  const auto& edges = ctrl->map.edge_array;
  // The record counts as a map edge if its address lies within the edge array; its distance from
  // the start is then the index. Otherwise -1 is shown.
  if (edges.data() && &e >= edges.data() && &e < edges.data() + edges.count())
    index = static_cast<int32_t>(&e - edges.data());
  // The length is scaled by 0.01 for display, so 2500 reads as 25.00 m.
  char text[96];
  std::snprintf(text, sizeof text, "Edge index : %d    length : %.2f m", index,
                static_cast<double>(e.buildings.length * 0.01f));
  set_control_caption(902, text);
}

void buildings_edge_dialog_t::apply() {
  keep_or_take(*this, 1020, &edge().look);
  // Unlike the look above, this field is written in any case: both the " Generic" row and an
  // unselected combo store -1.
  combo_get_data(1021, &edge().buildings.first_look);
}

// ---- prefab template ----

void prefab_template_dialog_t::fill_origin_nodes(int32_t look, int32_t selection) {
  // Runs again at each change of look, so the old prefab's nodes have to go first. A look without
  // a prefab leaves the combo empty, and apply then keeps the stored origin.
  combo_clear(1022);
  dialog_prefab_t p;
  if (tables().prefab_of_look(look, &p)) {
    char text[16];
    for (size_t k = 0; k < p.nodes.size(); ++k) {
      std::snprintf(text, sizeof text, "%d", static_cast<int>(k));
      combo_add(1022, text, static_cast<intptr_t>(k));
    }
  }
  combo_select_by_data(1022, selection);
}

void prefab_template_dialog_t::init_dialog() {
  edge_t& e = edge();
  combo_fill(1020, TABLE_PREFAB_LOOKS);
  combo_select_by_data(1020, e.look);
  fill_origin_nodes(e.look, e.prefab.origin);
  // In this dialog 1000 is the z rotation and 1001 the y rotation, and apply must read them in the
  // same pairing.
  set_int(1000, e.prefab.rotation_z);
  set_int(1001, e.prefab.rotation_y);
}

void prefab_template_dialog_t::on_select_ok(int id) {
  // Goes back to node 0, because the former origin may be past the last node of the newly chosen
  // prefab.
  if (id == 1020) fill_origin_nodes(combo_selection(1020), 0);
}

void prefab_template_dialog_t::apply() {
  edge_t& e = edge();
  keep_or_take(*this, 1020, &e.look);
  // No origin chosen keeps the one there is.
  const int32_t origin = combo_selection(1022);
  if (origin >= 0) e.prefab.origin = static_cast<int16_t>(origin);
  get_short(1000, &e.prefab.rotation_z);
  get_short(1001, &e.prefab.rotation_y);
}

// ---- prefab edge ----

int32_t prefab_edge_dialog_t::prefab_node(int32_t j) const {
  // Slots count on from the origin node and wrap round: with origin 2 and 4 nodes, slot 3 is node
  // 1. A prefab without nodes gives 0, which is no valid index then, so callers loop up to the
  // node count.
  return wrap_index(edge().prefab.origin + j, static_cast<int32_t>(prefab.nodes.size()));
}

void prefab_edge_dialog_t::init_dialog() {
  edge_t& e = edge();
  // Reset first, because a failed lookup leaves the member unchanged. Without a prefab the node
  // count is 0 and there is no dock.
  prefab = dialog_prefab_t{};
  tables().prefab_of_look(e.look, &prefab);
  const int32_t count = static_cast<int32_t>(prefab.nodes.size());
  combo_fill(1020, TABLE_PREFAB_LOOKS);
  combo_select_by_data(1020, e.look);
  // The look is shown but cannot be changed on a placed prefab, and apply does not read it.
  enable_control(1020, false);
  combo_fill(1022, TABLE_TERRAIN_MATERIALS, FILL_FILE_NAMES);
  combo_fill(1023, TABLE_TERRAIN_PROFILES);
  combo_add(1024, " None", -1);
  combo_fill(1024, TABLE_VEGETATION);

  // The edge keeps six node slots; nodes past them have none.
  current_node = 0;
  bool listed = false;
  char text[16];
  for (int32_t j = 0; j < std::min<int32_t>(count, 6); ++j) {
    const int32_t p = prefab_node(j);
    if (!prefab.nodes[static_cast<size_t>(p)].terrain) continue;
    std::snprintf(text, sizeof text, "%d", p);
    // The row shows the prefab's own node number but carries the slot j, the index into the edge's
    // slot arrays. With origin 2, the first slot reads "2" and carries 0.
    combo_add(1021, text, j);
    // The first slot with terrain becomes the current one. If none has terrain, slot 0 stays
    // current and the controls below are disabled.
    if (!listed) current_node = j;
    listed = true;
  }
  for (int id : {1021, 1022, 1023, 1000, 1001}) enable_control(id, listed);
  combo_select_by_data(1021, current_node);
  show_node(current_node);

  set_int(1002, e.prefab.rotation_y);
  set_int(1003, e.prefab.rotation_z);
  set_int(1004, e.prefab.origin);
  for (int j = 0; j < 4; ++j) {
    combo_fill(1025 + j, TABLE_TRAFFIC_LIGHT_MODELS);
    combo_select_by_data(1025 + j, e.prefab.traffic_light_models[j]);
    // Each of the four combos belongs to one slot; a prefab with 3 nodes has the fourth disabled.
    if (j >= count) enable_control(1025 + j, false);
  }
  set_check(1130, e.prefab.traffic_lights != 0);
  combo_fill(1029, TABLE_COMPANIES);
  combo_add(1029, "", -1);
  combo_select_by_data(1029, e.prefab.company);
  enable_control(1029, prefab.has_dock);
  enable_control(900, prefab.has_dock);
  checks_to_controls(*this, prefab_checks, std::size(prefab_checks), e.flags);
}

// Filling the edits raises change notifications that on_edit_change writes to the slot in
// current_node. Callers therefore set current_node to k first, or the values would land in another
// slot.
void prefab_edge_dialog_t::show_node(int32_t k) {
  const prefab_area_t& p = edge().prefab;
  set_float(1001, p.slot_profile_coef[k]);
  set_int(1000, prefab_slot_quad_count(p.slot_terrain[k]));
  combo_select_by_data(1022, p.slot_terrain_material[k]);
  combo_select_by_data(1023, prefab_slot_profile(p.slot_terrain[k]));
  combo_select_by_data(1024, p.slot_vegetation[k]);
}

void prefab_edge_dialog_t::on_edit_change(int id) {
  prefab_area_t& p = edge().prefab;
  if (id == 1000) {
    int32_t quads = 0;
    // Text that is no number, such as an emptied edit, leaves the slot alone. Otherwise just the
    // low byte changes: 12 typed into 0x0305 gives 0x030C, and 40 is stored as 32.
    if (get_int(1000, &quads))
      p.slot_terrain[current_node] =
          (p.slot_terrain[current_node] & ~0xFFu) | static_cast<uint32_t>(std::clamp<int32_t>(quads, 0, max_quad_count));
  } else if (id == 1001) {
    get_float(1001, &p.slot_profile_coef[current_node]);
  }
}

void prefab_edge_dialog_t::on_select_ok(int id) {
  prefab_area_t& p = edge().prefab;
  const int32_t v = combo_selection(id);
  // An empty selection is ignored, except in the vegetation and company combos, where -1 belongs
  // to the row for none.
  if (v == -1 && id != 1024 && id != 1029) return;
  switch (id) {
    case 1021:
      if (v >= 0 && v < 6) {
        current_node = v;
        show_node(v);
      }
      return;
    case 1022:
      p.slot_terrain_material[current_node] = static_cast<int16_t>(v);
      return;
    case 1023:
      // The profile sits in the second byte: choosing 3 turns 0x000C into 0x030C and keeps the
      // quad count.
      p.slot_terrain[current_node] = (p.slot_terrain[current_node] & ~0xFF00u) | ((static_cast<uint32_t>(v) & 0xFF) << 8);
      return;
    case 1024:
      p.slot_vegetation[current_node] = static_cast<int16_t>(v);
      return;
    case 1025:
    case 1026:
    case 1027:
    case 1028:
      p.traffic_light_models[id - 1025] = static_cast<int16_t>(v);
      return;
    case 1029:
      p.company = static_cast<int16_t>(v);
      return;
  }
}

void prefab_edge_dialog_t::on_command_1130(int id) {
  // Ticking the box proposes models for the slots; clearing it leaves the models as they are.
  if (id != 1130 || !get_check(1130)) return;
  const int32_t count = std::min<int32_t>(static_cast<int32_t>(prefab.nodes.size()), 4);
  // A map whose table holds fewer models takes its last one rather than none.
  const int32_t last = tables().count(TABLE_TRAFFIC_LIGHT_MODELS) - 1;
  for (int32_t j = 0; j < count; ++j) {
    const dialog_prefab_node_t& n = prefab.nodes[static_cast<size_t>(prefab_node(j))];
    // The number of light points at the node, 0 to 2, serves directly as the row index of the
    // model.
    const int32_t model = n.lights[1] != -1 ? 2 : n.lights[0] != -1 ? 1 : 0;
    // With an empty table last is -1 and no row matches, so the handler below sees no selection
    // and stores nothing.
    combo_select_by_data(1025 + j, std::min(model, last));
    // Selecting a row from code sends no notification, so the handler that stores the model is
    // called by hand.
    on_select_ok(1025 + j);
  }
}

// The node, light model and company choices are already in the record by now, so only the
// rotations, the light switch and the flags remain.
void prefab_edge_dialog_t::apply() {
  edge_t& e = edge();
  get_short(1002, &e.prefab.rotation_y);
  get_short(1003, &e.prefab.rotation_z);
  e.prefab.traffic_lights = get_check(1130) ? 1 : 0;
  e.flags = checks_from_controls(*this, prefab_checks, std::size(prefab_checks), e.flags);
}

// ---- model item ----

node_t* model_item_dialog_t::node0() const {
  auto& nodes = ctrl->map.node_array;
  // An index of -1 marks a record that owns no node of the map and uses the guard element just
  // before node 0.
  const int32_t n = edge().nodes[0];
  // The guard before node 0 exists only with the array's storage.
  if (n == -1) return nodes.data() ? &nodes[-1] : nullptr;
  return nodes.valid(n) ? &nodes[n] : nullptr;
}

void model_item_dialog_t::init_dialog() {
  edge_t& e = edge();
  // Positions are shown rounded to whole units, 12.6 as 13, while rotation and scale keep five
  // decimals. Without a node the position edits are left unfilled.
  if (const node_t* n = node0())
    for (int k = 0; k < 3; ++k) set_int(1000 + k, static_cast<int32_t>(std::lround(n->position[k])));
  for (int k = 0; k < 3; ++k) {
    set_float(1003 + k, e.model.rotation[k]);
    set_float(1006 + k, e.model.scale[k]);
  }
  combo_fill(1020, TABLE_MODELS);
  combo_select_by_data(1020, e.look);
}

void model_item_dialog_t::apply() {
  edge_t& e = edge();
  // Writes to the map's node itself, since the position is held there and not in the edge.
  if (node_t* n = node0())
    for (int k = 0; k < 3; ++k) get_float(1000 + k, &n->position[k]);
  for (int k = 0; k < 3; ++k) {
    get_float(1003 + k, &e.model.rotation[k]);
    get_float(1006 + k, &e.model.scale[k]);
  }
  keep_or_take(*this, 1020, &e.look);
}
