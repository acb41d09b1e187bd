/*
 * Edits the four stamp entries of a road edge and, in a second dialog, the brush's stamp and
 * material. In the first, the list sets current_entry, show_stamp fills the controls from it, and
 * combo choices go straight into the map. The second writes into a brush_choice_t owned by its
 * caller, which copies the result to the tool.
 */
#include "editor/dialogs/stamp_dialogs.h"

#include <cstdio>

#include "editor/editor_ctrl.h"

stamp_t* used_stamps_dialog_t::entry() const {
  const int32_t first = edge().road.first_stamp;
  // The whole block has to fit: with 8 records a block may start at 4, but not at 5.
  if (edge().type != EDGE_ROAD || first < 0 || first + stamps_per_block > ctrl->map.stamp_array.count()) return nullptr;
  return &ctrl->map.stamp_array[first + current_entry];
}

void used_stamps_dialog_t::init_dialog() {
  combo_fill(1020, TABLE_STAMPS);
  combo_add(1020, "Unused stamp", -1);
  combo_fill(1021, TABLE_TERRAIN_MATERIALS);
  combo_add(1021, "Unused stamp", -1);
  for (int k = 0; k < stamps_per_block; ++k) {
    char row[16];
    std::snprintf(row, sizeof row, "Stamp #%d", k + 1);
    list_add(1070, row, k);
  }
  list_select_by_data(1070, 0);
  on_select_change(1070);
}

void used_stamps_dialog_t::on_select_change(int id) {
  if (id != 1070) return;
  const int32_t k = list_get_data(1070, nullptr);
  if (k >= 0 && k < stamps_per_block) current_entry = k;
  show_stamp();
}

void used_stamps_dialog_t::show_stamp() {
  const stamp_t* s = entry();
  // Cell numbers are shown only for a used entry, since an emptied one may still hold its old
  // cells.
  const bool used = s && s->stamp_def != -1;
  if (s) {
    combo_select_by_data(1020, s->stamp_def);
    combo_select_by_data(1021, s->material);
  }
  if (used) {
    set_int(1000, s->cell_x);
    set_int(1001, s->cell_z);
  } else {
    set_text(1000, "");
    set_text(1001, "");
  }
  // An entry is placed with the brush before its stamp can change.
  enable_control(1020, used);
  enable_control(1021, used);
}

void used_stamps_dialog_t::on_select_ok(int id) {
  stamp_t* s = entry();
  if (!s) return;
  if (id == 1020) s->stamp_def = combo_selection(1020);
  else if (id == 1021) s->material = combo_selection(1021);
}

void used_stamps_dialog_t::on_command_1050(int id) {
  if (id != 1050 || !entry()) return;
  stamp_t* first = &ctrl->map.stamp_array[edge().road.first_stamp];
  // The cells stay: the brush takes an entry without a stamp as free.
  for (int k = 0; k < stamps_per_block; ++k) first[k].stamp_def = first[k].material = -1;
  // Also greys the two combos, as the current entry no longer has a stamp.
  show_stamp();
}

void select_stamp_dialog_t::init_dialog() {
  const dialog_tables_t& t = tables();
  // Indices without a name get no row, so each row carries its table index as data instead of
  // relying on its position.
  for (auto [id, table] : {std::pair{1070, TABLE_STAMPS}, std::pair{1071, TABLE_TERRAIN_MATERIALS}})
    for (int32_t i = 0; i < t.count(table); ++i)
      if (const char* name = t.name(table, i)) list_add(id, name, i);
  list_select_by_data(1070, choice().stamp);
  // The handler runs at once so that choice() agrees with what the list shows.
  on_select_change(1070);
  list_select_by_data(1071, choice().material);
  on_select_change(1071);
}

void select_stamp_dialog_t::on_select_change(int id) {
  if (id == 1070) choice().stamp = list_get_data(1070, nullptr);
  else if (id == 1071) choice().material = list_get_data(1071, nullptr);
}
