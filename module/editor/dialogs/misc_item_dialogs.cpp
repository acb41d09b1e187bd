/*
 * Edits one map item through a shared set of controls whose meaning depends on the item's type. A
 * new item gets the type combo, and apply stores the chosen type; an existing one has that combo
 * disabled and its own fields laid out, filled and read back by type. A choice in combo 1021 is
 * written to the item at once and is not undone by Cancel, while numbers and check boxes wait for
 * apply. The sky switch dialog edits four bits of one of the item's params.
 */
#include "editor/dialogs/misc_item_dialogs.h"

#include <cstdio>

#include "editor/editor_ctrl.h"

namespace {

struct type_row_t {
  const char* name;
  int32_t type;
};

// The table serves both to choose a new item's type and to show an existing one's: a type without
// a row can be neither chosen nor shown as selected.
const type_row_t type_rows[] = {
    {"!None", ITEM_NONE},           {"Sky switch", ITEM_SKY_SWITCH},   {"Gas station", ITEM_GAS_STATION},
    {"Service", ITEM_SERVICE},      {"Truck stop", ITEM_TRUCK_STOP},   {"Scales", ITEM_SCALES},
    {"Cut plane", ITEM_CUT_PLANE},  {"Mover", ITEM_MOVER},             {"Particles", ITEM_PARTICLES},
    {"Headquarters", ITEM_HEADQUARTERS}, {"No weather area", ITEM_NO_WEATHER}, {"City", ITEM_CITY},
    {"Hinge", ITEM_HINGE},          {"Hotel", ITEM_HOTEL},             {"Custom stop", ITEM_CUSTOM_STOP},
};

// The controls that one type or another shows; the type combo and the buttons stay.
const int group_ids[] = {900,  901,  902,  904,  905,  906,  907,  908,  1021, 1090, 1091, 1092, 1093,
                         1094, 1000, 1001, 1002, 1130, 1131, 1132, 1133, 1134, 1050};

void set_flag(uint32_t& flags, uint32_t bit, bool on) { flags = on ? flags | bit : flags & ~bit; }

}  // namespace

void misc_item_dialog_t::show_group(bool on) {
  for (int id : group_ids) show_control(id, on);
}

void misc_item_dialog_t::init_dialog() {
  // Kept because apply overwrites item->type for a new item; on_select_ok and apply use it to tell
  // choosing a type from editing fields.
  type_at_open = item->type;
  for (const type_row_t& r : type_rows) combo_add(1020, r.name, r.type);
  combo_select_by_data(1020, item->type);
  if (item->type == ITEM_NONE) {
    show_group(false);
    enable_control(ID_USE_AS_DEFAULTS, false);
    return;
  }
  // The params mean different things for each type, so an existing item keeps its type.
  enable_control(1020, false);
  layout_for_type(item->type);
  fill_type_fields(item->type);
}

void misc_item_dialog_t::layout_for_type(int32_t type) {
  // Everything is hidden first, so a type without a case below is left with only the type combo
  // and the buttons.
  show_group(false);
  auto show = [this](std::initializer_list<int> ids) {
    for (int id : ids) show_control(id, true);
  };
  switch (type) {
    case ITEM_SKY_SWITCH:
      set_control_caption(900, "Skybox");
      show({900, 1021});
      break;
    case ITEM_MOVER:
      set_control_caption(1130, "Follow dir");
      show({902, 1021, 904, 1000, 905, 1001, 1130, 1131, 1133, 1134});
      break;
    case ITEM_PARTICLES:
      show({902, 1021, 1133, 1134});
      break;
    case ITEM_HEADQUARTERS:
      set_control_caption(900, "Level");
      show({900, 1021});
      break;
    case ITEM_NO_WEATHER:
      set_control_caption(1130, "Tunnel");
      show({1130, 906, 907, 1000, 1001});
      break;
    case ITEM_CITY:
      set_control_caption(900, "City");
      set_control_caption(904, "Width");
      set_control_caption(905, "Height");
      show({900, 1021, 904, 1000, 905, 1001, 908, 1002, 1050});
      break;
    case ITEM_HINGE:
      set_control_caption(908, "Weight");
      set_control_caption(904, "Max rotation");
      set_control_caption(905, "Min rotation");
      show({902, 1021, 1000, 1001, 1002, 1093, 1094, 908, 904, 905});
      break;
  }
}

// The params and bits read here must match those that apply and on_select_ok write for the same
// type.
void misc_item_dialog_t::fill_type_fields(int32_t type) {
  const uint32_t* p = item->params;
  // This can run again for the same dialog, and without clearing, the rows would be listed twice.
  combo_clear(1021);
  switch (type) {
    case ITEM_MOVER:
      combo_fill(1021, TABLE_MOVER_LOOKS);
      combo_select_by_data(1021, static_cast<int32_t>(p[4]));
      // Param 3 packs the speed in its low 16 bits and the delay in the 15 above: 0x0005003C shows
      // speed 60 and delay 5.
      set_int(1000, static_cast<int32_t>(p[3] & 0xFFFF));
      set_int(1001, static_cast<int32_t>((p[3] >> 16) & 0x7FFF));
      set_check(1130, item->flags & MOVER_FOLLOW_DIR);
      set_check(1131, item->flags & MOVER_BOUNCE);
      set_check(1133, item->flags & MOVER_AT_NIGHT);
      // The flag is stored inverted: the box is ticked while the bit is clear.
      set_check(1134, !(item->flags & MOVER_NOT_BY_DAY));
      break;
    case ITEM_PARTICLES:
      combo_fill(1021, TABLE_PARTICLE_LOOKS);
      combo_select_by_data(1021, static_cast<int32_t>(p[4]));
      set_check(1133, item->flags & MOVER_AT_NIGHT);
      set_check(1134, !(item->flags & MOVER_NOT_BY_DAY));
      break;
    case ITEM_HEADQUARTERS:
      for (int level = 0; level < 4; ++level) {
        char row[16];
        std::snprintf(row, sizeof row, "Level %d", level);
        combo_add(1021, row, level);
      }
      combo_select_by_data(1021, static_cast<int32_t>(p[4]));
      break;
    case ITEM_NO_WEATHER:
      set_int(1000, static_cast<int32_t>(p[4]));
      set_int(1001, static_cast<int32_t>(p[5]));
      set_check(1130, p[6] != 0);
      break;
    case ITEM_CITY:
      combo_fill(1021, TABLE_CITIES);
      if (item->editor_point != -1) combo_select_by_data(1021, static_cast<int32_t>(p[3]));
      for (int k = 0; k < 3; ++k) set_int(1000 + k, static_cast<int32_t>(p[k]));
      break;
    case ITEM_HINGE:
      combo_fill(1021, TABLE_HINGES);
      combo_select_by_data(1021, static_cast<int32_t>(p[0]));
      // The controls do not follow the param order: params 1, 2 and 3 go to 1002, 1000 and 1001.
      // The ids array in apply repeats this order.
      set_int(1002, static_cast<int32_t>(p[1]));
      set_int(1000, static_cast<int32_t>(p[2]));
      set_int(1001, static_cast<int32_t>(p[3]));
      CheckRadioButton(hwnd, 1093, 1094, (item->flags & HINGE_HORIZONTAL) ? 1093 : 1094);
      break;
  }
}

void misc_item_dialog_t::release_instance(live_list_t* list) {
  // A negative index means the item is not in the map, so there is no instance to release.
  const int32_t index = ctrl->misc_item_index_of(item);
  if (index >= 0 && ctrl->road_world) ctrl->road_world->release_item_instance(index);
  if (list && item->list_node) {
    list->remove(static_cast<int32_t*>(item->list_node));
    // Cleared so that a second release does not remove the same node again.
    item->list_node = nullptr;
  }
}

void misc_item_dialog_t::on_select_ok(int id) {
  if (id == 1020) {
    if (type_at_open != ITEM_NONE) {
      // Refills the controls from the item, so numbers typed but not yet applied are dropped.
      layout_for_type(item->type);
      fill_type_fields(item->type);
      return;
    }
    const bool mover = combo_selection(1020) == ITEM_MOVER;
    show_group(false);
    // Only a mover has choices to make before it exists: the segment count in radio buttons 1090
    // to 1092, starting at one, and the curve box 1132.
    if (mover) {
      for (int c : {901, 1090, 1091, 1092, 1132}) show_control(c, true);
      CheckRadioButton(hwnd, 1090, 1092, 1090);
    }
    return;
  }
  if (id != 1021) return;
  const int32_t choice = combo_selection(1021);
  uint32_t* p = item->params;
  switch (item->type) {
    case ITEM_SKY_SWITCH:
      if (item->editor_point >= 0 && item->editor_point <= 3) p[item->editor_point] = static_cast<uint32_t>(choice);
      break;
    case ITEM_MOVER:
    case ITEM_PARTICLES:
      // With no list given, the instance is released but the item keeps its list_node.
      release_instance(nullptr);
      p[4] = static_cast<uint32_t>(choice);
      break;
    case ITEM_HEADQUARTERS:
      // At once: the old level's instance goes even if the dialog is cancelled.
      p[4] = static_cast<uint32_t>(choice);
      release_instance(&ctrl->live_headquarters);
      break;
    case ITEM_CITY:
      p[3] = static_cast<uint32_t>(choice);
      break;
    case ITEM_HINGE:
      release_instance(&ctrl->live_hinges);
      p[0] = static_cast<uint32_t>(choice);
      break;
  }
}

void misc_item_dialog_t::on_command_1050(int id) {
  // Runs above this dialog on the same item record, so what it applies stays even if this one is
  // then cancelled.
  if (id == 1050) run_property_dialog(item, ctrl, DIALOG_CITY_SKYBOX, 0);
}

void misc_item_dialog_t::apply() {
  uint32_t* p = item->params;
  // Switches on the type at opening: a new item only receives its type here, and its other fields
  // are edited when the dialog is opened again.
  switch (type_at_open) {
    case ITEM_NONE:
      item->type = combo_selection(1020);
      if (item->type == ITEM_MOVER) {
        // Holds the number of segments, not points: misc_node_dialog_t::point_count adds one, so 3
        // here gives four points to edit.
        const uint32_t points = get_check(1092) ? 3 : get_check(1091) ? 2 : 1;
        item->flags = (item->flags & ~MOVER_SEGMENTS_MASK) | points;
        set_flag(item->flags, MOVER_CURVED, get_check(1132));
      }
      break;
    case ITEM_MOVER: {
      uint32_t speed = p[3] & 0xFFFF, delay = 0;
      get_uint(1000, &speed);
      // Text that is not a number keeps the stored delay, just as speed keeps the value it started
      // with.
      if (!get_uint(1001, &delay)) delay = (p[3] >> 16) & 0x7FFF;
      // Each part is cut to its width, so neither spills into the other: speed 60 and delay 5 give
      // 0x0005003C, while a speed of 70000 is stored as 4464.
      p[3] = (speed & 0xFFFF) | ((delay & 0x7FFF) << 16);
      set_flag(item->flags, MOVER_FOLLOW_DIR, get_check(1130));
      set_flag(item->flags, MOVER_BOUNCE, get_check(1131));
      // Movers share the night and day boxes with particles.
      [[fallthrough]];
    }
    case ITEM_PARTICLES:
      set_flag(item->flags, MOVER_AT_NIGHT, get_check(1133));
      set_flag(item->flags, MOVER_NOT_BY_DAY, !get_check(1134));
      break;
    case ITEM_NO_WEATHER:
      get_uint(1000, &p[4]);
      get_uint(1001, &p[5]);
      p[6] = get_check(1130) ? 1 : 0;
      break;
    case ITEM_CITY:
      for (int k = 0; k < 3; ++k) {
        int32_t v = static_cast<int32_t>(p[k]);
        if (get_int(1000 + k, &v)) p[k] = static_cast<uint32_t>(v);
      }
      break;
    case ITEM_HINGE: {
      const int ids[3] = {1002, 1000, 1001};
      for (int k = 0; k < 3; ++k) {
        int32_t v = static_cast<int32_t>(p[k + 1]);
        if (get_int(ids[k], &v)) p[k + 1] = static_cast<uint32_t>(v);
      }
      set_flag(item->flags, HINGE_HORIZONTAL, get_check(1093));
      break;
    }
  }
}

// Returns a reference, so init_dialog reads and apply writes the same param.
uint32_t& sky_switch_dialog_t::mask() const {
  if (mode == 1) return item->params[4];
  // End 1 of a sky switch keeps its mask in param 2.
  return item->params[item->editor_point == 1 ? 2 : 0];
}

void sky_switch_dialog_t::init_dialog() {
  // Bit j belongs to box 1130 + j: a mask of 5 ticks 1130 and 1132.
  for (int j = 0; j < 4; ++j) set_check(1130 + j, (mask() >> j) & 1);
}

void sky_switch_dialog_t::apply() {
  // Only the low four bits belong to the boxes; the rest are carried over. With 0x15 stored and
  // only 1131 ticked, the result is 0x12.
  uint32_t m = mask() & ~0xFu;
  for (int j = 0; j < 4; ++j)
    if (get_check(1130 + j)) m |= 1u << j;
  mask() = m;
}
