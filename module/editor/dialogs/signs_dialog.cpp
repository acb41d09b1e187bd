/*
 * Edits the signs of one edge. Choosing a list row sets current_sign and fills the controls, and
 * each control event then writes straight into that sign's record. The board radio buttons set
 * current_board, which decides where city, road, arrow and direction choices go. Records are
 * looked up by index through sign() on each use, because adding or removing a sign moves records.
 * Refilling the list drops both indices and greys the sign controls until a sign is selected
 * again.
 */
#include "editor/dialogs/signs_dialog.h"

#include <cstdio>

#include "editor/editor_ctrl.h"

namespace {

constexpr int slider_steps = 1000;

// Replaces one bit field and leaves its neighbours alone; value is cut to the mask. With word
// 0x0B, shift 2, mask 3 and value 1, clearing gives 0x03 and the result is 0x07.
void set_bits(uint32_t& word, int shift, uint32_t mask, uint32_t value) {
  word = (word & ~(mask << shift)) | ((value & mask) << shift);
}

}  // namespace

sign_t* signs_dialog_t::sign() const {
  return ctrl->map.sign_array.valid(current_sign) ? &ctrl->map.sign_array[current_sign] : nullptr;
}

void signs_dialog_t::init_dialog() {
  fill_sign_list();
  trackbar_set_range(1120, 0, slider_steps);
  trackbar_set_pos(1120, 0);
  char text[160];
  const int32_t index = ctrl->edge_index_of(&edge());
  if (edge().type == EDGE_ROAD) {
    const int32_t n = edge().nodes[0];
    // The name comes from the road's first node, not from the edge, and the caption shows at most
    // seven characters of it.
    const int32_t name = ctrl->map.node_array.valid(n) ? ctrl->map.node_array[n].road_name : -1;
    const char* road = tables().name(TABLE_ROAD_NAMES, name);
    std::snprintf(text, sizeof text, "Edge index : %d     ai : %d     name_id : %d (%.7s)", index,
                  edge().road.component, name, road ? road : "");
  } else {
    std::snprintf(text, sizeof text, "Edge index : %d", index);
  }
  set_control_caption(900, text);
  // extra is a sign index plus one, so 0 can mean none; edit_edge_signs builds such a value from
  // the hovered sign.
  if (extra != 0) select_sign(extra - 1);
}

void signs_dialog_t::fill_sign_list() {
  list_clear(1070);
  const edge_t& e = edge();
  const int32_t index = ctrl->edge_index_of(&e);
  // An edge's signs form one unbroken run in sign_array, so the walk stops at the first record of
  // another edge.
  if (e.type == EDGE_ROAD && e.road.first_sign != -1 && index >= 0)
    for (int32_t s = e.road.first_sign; ctrl->map.sign_array.valid(s) && ctrl->map.sign_array[s].edge == index; ++s) {
      char row[32];
      std::snprintf(row, sizeof row, "Sign #%02d", s);
      list_add(1070, row, s);
    }
  combo_clear(1020);
  combo_fill(1020, TABLE_SIGN_MODELS, FILL_FILE_NAMES);
  combo_add(1020, "-------", -1);
  for (int id : {1021, 1022}) {
    combo_clear(id);
    combo_fill(id, TABLE_CITIES);
    // The empty row carries -1 and the handlers store choice + 1, so choosing it writes 0.
    combo_add(id, "", -1);
  }
  combo_clear(1023);
  combo_fill(1023, TABLE_ROAD_NAMES);
  combo_add(1023, "", -1);
  current_sign = -1;
  current_board = -1;
  enable_sign_controls(false);
}

void signs_dialog_t::enable_sign_controls(bool on) {
  for (int id = 1090; id <= 1103; ++id) enable_control(id, on);
  for (int id : {1020, 1021, 1022, 1120, 1000}) enable_control(id, on);
  // Must come last: the loops above may just have enabled controls that have to stay off for
  // prefab and model edges.
  disable_for_non_road();
}

void signs_dialog_t::disable_for_non_road() {
  if (edge().type != EDGE_PREFAB && edge().type != EDGE_MODEL) return;
  for (int id : {1050, 1051, 1020, 1120, 1000, 1090, 1091, 1095, 1096, 1097, 1098}) enable_control(id, false);
}

// Calls the selection handler itself, so the sign is current and shown on return; a sign that is
// not listed changes nothing.
void signs_dialog_t::select_sign(int32_t s) {
  if (!list_select_by_data(1070, s)) return;
  on_select_change(1070);
}

void signs_dialog_t::on_select_change(int id) {
  if (id != 1070) return;
  current_sign = list_get_data(1070, nullptr);
  enable_sign_controls(true);
  show_sign();
}

void signs_dialog_t::show_sign() {
  const sign_t* s = sign();
  if (!s) return;
  // Position 0 to 1 along the curve maps to 0 to 1000 on the bar: 0.5 shows as 500.
  trackbar_set_pos(1120, static_cast<int>(s->curve_pos * slider_steps));
  CheckRadioButton(hwnd, 1090, 1091, (s->selector & SIGN_LEFT_SIDE) ? 1090 : 1091);
  combo_select_by_data(1020, s->sign_def);
  set_int(1000, s->offset);
  set_float(1001, s->height);
  show_board(0);
}

// Each board has two arrow bits in selector from bit 0 and four direction bits from bit 8. Board 1
// thus uses bits 2-3 and 12-15. City and road numbers are stored one higher than their table
// index, so 0 selects the empty row.
void signs_dialog_t::show_board(int32_t k) {
  const sign_t* s = sign();
  if (!s || k < 0 || k > 2) return;
  CheckRadioButton(hwnd, 1092, 1094, 1092 + k);
  combo_select_by_data(1021, static_cast<int32_t>(sign_board_city(s->boards[k])) - 1);
  combo_select_by_data(1022, s->second_cities[k] - 1);
  combo_select_by_data(1023, static_cast<int32_t>(sign_board_road(s->boards[k])) - 1);
  CheckRadioButton(hwnd, 1095, 1098, 1095 + static_cast<int>((s->selector >> (2 * k)) & 3));
  CheckRadioButton(hwnd, 1099, 1103, 1099 + static_cast<int>((s->selector >> (8 + 4 * k)) & 15));
  current_board = k;
}

void signs_dialog_t::set_board_arrow(int32_t arrow) {
  if (sign_t* s = sign(); s && current_board >= 0)
    set_bits(s->selector, 2 * current_board, 3, static_cast<uint32_t>(arrow));
}

void signs_dialog_t::set_board_direction(int32_t direction) {
  if (sign_t* s = sign(); s && current_board >= 0)
    set_bits(s->selector, 8 + 4 * current_board, 15, static_cast<uint32_t>(direction));
}

// The tests climb, so each upper bound needs no lower one: 1092 to 1094 choose a board, 1095 to
// 1098 an arrow, 1099 to 1103 a direction. For example, 1097 sets arrow 2.
void signs_dialog_t::on_command_1090(int id) {
  sign_t* s = sign();
  if (!s) return;
  if (id == 1090) s->selector |= SIGN_LEFT_SIDE;
  else if (id == 1091) s->selector &= ~SIGN_LEFT_SIDE;
  else if (id <= 1094) show_board(id - 1092);
  else if (id <= 1098) set_board_arrow(id - 1095);
  else if (id <= 1103) set_board_direction(id - 1099);
}

void signs_dialog_t::on_select_ok(int id) {
  sign_t* s = sign();
  if (!s) return;
  const int32_t choice = combo_selection(id);
  const int32_t k = current_board;
  switch (id) {
    case 1020: {
      s->sign_def = choice;
      // The presets hold three two-bit arrows, board 0 lowest: 0x0B reads 3, 2, 0 and 0x2D reads
      // 1, 3, 2. The mask 0x3F spares the direction bits, and other kinds keep their arrows.
      const int32_t kind = tables().sign_model_kind(choice);
      // Kind 1: straight, right, none; kind 2: left, straight, right.
      if (kind == 1) s->selector = (s->selector & ~0x3Fu) | 0x0Bu;
      else if (kind == 2) s->selector = (s->selector & ~0x3Fu) | 0x2Du;
      // Shows the new arrows and makes board 0 current again.
      show_sign();
      break;
    }
    case 1021:
      if (k >= 0) set_bits(s->boards[k], 0, 0xFFFF, static_cast<uint32_t>(choice + 1));
      break;
    case 1022:
      if (k >= 0) s->second_cities[k] = choice + 1;
      break;
    case 1023:
      // The road takes the 15 bits above the city's 16, and bit 31 is left as it is.
      if (k >= 0) set_bits(s->boards[k], 16, 0x7FFF, static_cast<uint32_t>(choice + 1));
      break;
  }
}

void signs_dialog_t::on_edit_change(int id) {
  sign_t* s = sign();
  if (!s) return;
  if (id == 1000) get_int(1000, &s->offset);
  else if (id == 1001) get_float(1001, &s->height);
}

void signs_dialog_t::on_hscroll(int code, int position, LPARAM control) {
  sign_t* s = sign();
  if (!s) return;
  // Steps of 1 and 100 stop at 0 and slider_steps: 950 plus 100 gives 1000. Codes not listed write
  // the bar's present position back.
  int p = trackbar_get_pos(reinterpret_cast<HWND>(control));
  switch (code) {
    case 0: if (p < slider_steps) ++p; break;
    case 1: if (p >= 1) --p; break;
    case 2: p = p - 100 < 0 ? 0 : p - 100; break;
    case 3: p = p + 100 > slider_steps ? slider_steps : p + 100; break;
    case 4:
    case 5: p = position; break;
    case 6: p = slider_steps; break;
    case 7: p = 0; break;
    default: break;
  }
  // The handler alone moves the bar.
  trackbar_set_pos(1120, p);
  s->curve_pos = static_cast<float>(p) * 0.001f;
}

void signs_dialog_t::on_command_1050(int id) {
  if (id == 1050) {
    const int32_t s = ctrl->add_edge_sign(&edge());
    // Nothing to write without a sign (not a road edge of the map).
    if (s < 0) return;
    // A new record is zeroed, which would put the sign at the start of the road; 0.5 puts it
    // halfway.
    ctrl->map.sign_array[s].curve_pos = 0.5f;
    // The refill clears current_sign, so it has to happen before the new sign is selected.
    fill_sign_list();
    current_sign = s;
    select_sign(s);
  } else if (id == 1051 && sign()) {
    ctrl->remove_edge_sign(&edge(), current_sign);
    // The following record now has the removed index; the refill drops the selection so later
    // edits cannot reach that record.
    fill_sign_list();
  }
}
