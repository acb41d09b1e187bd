// The trucks page's part list: the parts of the current truck or of its make,
// their row actions and prices, the preview of a part on the truck's record
// and the deals on the action button.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <strings.h>

#include "base/bridge_registry.h"
#include "base/engine_api.h"
#include "base/folder_names.h"
#include "base/game_text.h"
#include "base/makes.h"
#include "base/message_box.h"
#include "game/economy_ctrl.h"
#include "road/resources/def_loading.h"
#include "ui/ui_list.h"
#include "windows/notebook.h"
#include "windows/window_views.h"
#include "vx/vfs.h"

// The position of a name is its category number: it picks the bit tested in category_mask and,
// plus one, the digit that opens a row's text. Reordering the names changes both.
const char* const part_categories[part_category_count] = {"engine", "transmission", "brakes",
                                                          "tires",  "accessory",    "paint"};

namespace {

enum : int { LIST_PARTS = 225 };
// The index of "accessory" in part_categories; the two have to move together.
enum : int { CATEGORY_ACCESSORY = 4 };

const char* const truck_makes = "/makes/truck";
// Indexed by a row's PART_ action, so the order of the texts has to follow those values.
const char* const price_labels[6] = {"@@ui_street_price@@", "@@ui_value@@", "@@ui_trade_price@@",
                                     "@@ui_price@@",        "@@ui_value@@", "@@ui_price@@"};
inline constexpr uint32_t installed_colour = 0xFF2FFF3Fu;
inline constexpr uint32_t other_colour = 0xFFFFFFFFu;

// A part's definition, read when it exists (no log line for a folder without one).
struct part_def_t {
  // Both names are checked before they become part of a path. Any failure leaves file empty, so
  // ok() is false and the readers below fall back to "", 0 and false.
  part_def_t(const owned_truck_t* truck, const char* part) {
    if (!truck || !part || !is_plain_name(truck->make) || !is_plain_name(part)) return;
    path = std::string(truck_makes) + "/" + truck->make + "/" + part + "/!desc.def";
    vfs_stat_t st{};
    if (!vxapi::vfs_stat(path.c_str(), &st) || (st.mode & VFS_S_IFMT) != VFS_S_IFREG) return;
    file = std::make_unique<def_file_t>(path.c_str(), "accessory");
    // A file without an accessory object counts as no definition at all.
    if (!file->object()) file.reset();
  }
  bool ok() const { return file != nullptr; }
  const char* value(const char* key) const { return file ? file->value(key) : ""; }
  float number(const char* key) const { return static_cast<float>(std::atof(value(key))); }
  // A nonzero number, or "true" or "yes" in any case, means set: "1" and "Yes" are true, "0" and
  // "on" are false.
  bool flag(const char* key) const {
    const char* v = value(key);
    return std::atoi(v) != 0 || strcasecmp(v, "true") == 0 || strcasecmp(v, "yes") == 0;
  }
  std::string path;
  std::unique_ptr<def_file_t> file;
};

bool is_color(const char* part) { return strcasecmp(part, "color") == 0; }

// At most 31 characters, always terminated.
void copy_slot(char (&slot)[32], const char* name) {
  const size_t n = strnlen(name, sizeof slot - 1);
  std::memcpy(slot, name, n);
  slot[n] = '\0';
}

// The part name of a row's text "category|name".
const char* row_part(const std::string& text) { return text.size() > 2 ? text.c_str() + 2 : ""; }

// Four fifths of the price with the fraction cut off: 999 gives 799.
int32_t trade_in(int32_t price) { return static_cast<int32_t>(0.8f * static_cast<float>(price)); }

ui_list_t* parts_list(const ui_handler_t* page) { return dynamic_cast<ui_list_t*>(window_view(page, LIST_PARTS)); }

}  // namespace

// The match is exact, and null or an unknown name gives -1.
int part_category_index(const char* text) {
  for (int i = 0; text && i < part_category_count; ++i)
    if (std::strcmp(text, part_categories[i]) == 0) return i;
  return -1;
}

// An empty name is refused first, since it would otherwise match an unused slot.
bool has_part(const part_slots_t* slots, const char* name) {
  if (!slots || !name || !name[0]) return false;
  for (int k = 0; k < owned_truck_parts; ++k)
    if (std::strcmp(slots[k], name) == 0) return true;
  return false;
}

// The type is copied into the returned string before def, which holds the open definition, goes
// away.
std::string get_part_type(const owned_truck_t* truck, const char* part) {
  const part_def_t def(truck, part);
  return def.ok() ? def.value("type") : "";
}

// Finds the first installed part of a type by reading the definitions of the parts in turn. An
// empty type is refused: a part without a definition has the type "" as well, and two such parts
// would pass for the same kind.
int find_part_slot_of_type(const owned_truck_t* truck, const part_slots_t* slots, const char* type) {
  if (!slots || !type || !type[0]) return -1;
  for (int k = 0; k < owned_truck_parts; ++k)
    if (slots[k][0] && get_part_type(truck, slots[k]) == type) return k;
  return -1;
}

int list_part_dirs(const owned_truck_t* truck, part_slots_t* out) {
  // Cleared before the checks, so the caller can walk all the slots and finds them empty even when
  // 0 is returned.
  std::memset(out, 0, sizeof(part_slots_t) * owned_truck_parts);
  if (!truck || !is_plain_name(truck->make)) return 0;
  const std::string dir = std::string(truck_makes) + "/" + truck->make;
  int count = 0;
  for (const std::string& name : folder_names((dir + "/").c_str())) {
    // Past 64 folders the first 64 are kept.
    if (count == owned_truck_parts) break;
    if (name.empty() || name[0] == '.' || name == "shared") continue;
    vfs_stat_t st{};
    if (!vxapi::vfs_stat((dir + "/" + name).c_str(), &st) || (st.mode & VFS_S_IFMT) != VFS_S_IFDIR) continue;
    // The count moves on only for a folder that passed the tests above, so the names lie in out
    // without gaps.
    copy_slot(out[count++], name.c_str());
  }
  return count;
}

// The text opens with a single digit from 0 to 6, so plain string order sorts by category first
// and by name second: "1|zeta" comes before "4|alpha". Rows that cannot be read compare as equal.
int compare_part_rows(ui_list_t* list, int a, int b) {
  ui_list_item_t ra, rb;
  ra.mask = rb.mask = LIST_TEXT;
  if (!list || !list->get_item(a, &ra) || !list->get_item(b, &rb)) return 0;
  const int c = std::strcmp(ra.text.c_str(), rb.text.c_str());
  return c < 0 ? -1 : c > 0 ? 1 : 0;
}

int32_t notebook_trucks_handler_t::part_price(const owned_truck_t* truck, const char* part) const {
  const economy_ctrl_t* e = notebook_economy();
  return e && truck ? e->get_part_price(truck->make, part, nullptr) : 0;
}

// Mode 0 lists what the truck's record holds, mode 1 the part folders of its make. Any other mode
// leaves the list empty.
void notebook_trucks_handler_t::fill_parts() {
  economy_ctrl_t* e = notebook_economy();
  const owned_truck_t* t = notebook_current_truck;
  ui_list_t* list = parts_list(this);
  if (!e || !t || !list) return;
  list->clear();
  if (view_mode == 0) {
    fill_accessory_list(t, list, t->parts);
    set_action_caption(PART_NONE);
  } else if (view_mode == 1) {
    part_slots_t names[owned_truck_parts];
    list_part_dirs(t, names);
    fill_accessory_list(t, list, names);
  }
}

// Turns part names into rows. The action of a row depends on truck->parts and not on where the
// names came from, so a part gets the same action in both views.
void notebook_trucks_handler_t::fill_accessory_list(const owned_truck_t* truck, ui_list_t* list,
                                                    const part_slots_t* names) {
  if (!truck || !list || !names) return;
  for (int k = 0; k < owned_truck_parts; ++k) {
    const char* part = names[k];
    if (!part[0]) continue;
    const part_def_t def(truck, part);
    // Parts without a definition, interiors and parts without a shop_type get no row.
    if (!def.ok() || strcasecmp(def.value("type"), "interior") == 0 || !def.value("shop_type")[0]) continue;
    const int category = part_category_index(def.value("shop_type"));
    // A mask of 0 shows every category. Otherwise the part's bit must be set: 0x10 shows category
    // 4 alone, and a part of unknown category is hidden.
    if (category_mask != 0 && (category < 0 || !(category_mask & (1u << category)))) continue;
    const std::string type = def.value("type");
    const bool paint = strcasecmp(type.c_str(), "paint") == 0;
    int action;
    int32_t offset = 0;
    uint32_t colour = other_colour;
    // For a part already on the truck the choice is narrow: an accessory can be sold if its
    // definition allows it, "color" can be repainted, and the rest offer nothing.
    if (has_part(truck->parts, part)) {
      colour = installed_colour;
      if (category == CATEGORY_ACCESSORY)
        action = def.flag("can_sell") ? PART_SELL : PART_NONE;
      else
        action = is_color(part) ? PART_REPAINT : PART_NONE;
    } else {
      const int slot = find_part_slot_of_type(truck, truck->parts, type.c_str());
      if (slot >= 0 && paint) {
        action = PART_REPAINT;
      } else if (slot >= 0) {
        action = PART_TRADE;
        // The old part pays for some of the new one: with 5000 for the new and 3000 for the old,
        // the offset is 2400 and the row shows 2600.
        offset = trade_in(part_price(truck, truck->parts[slot]));
      } else {
        action = paint ? PART_BUY_PAINT : PART_BUY;
      }
    }
    char price[32], zml[256], text[128];
    // "color" has the fixed repaint_price instead of a price from the economy.
    format_money(is_color(part) ? repaint_price : part_price(truck, part) - offset, price, sizeof price);
    // "color" names the factory paint, as the showroom reads it, not a text for the player.
    const char* shown = strcasecmp(def.value("name"), "color") == 0 ? "@@ui_no_paint@@" : def.value("name");
    std::snprintf(zml, sizeof zml, "%x|%s|%.1f%%|%.1f%%|%.1f%%|%.1f%%|%s|%s", colour, shown,
                  static_cast<double>(def.number("power")), static_cast<double>(def.number("prestige")),
                  static_cast<double>(def.number("handling")), static_cast<double>(def.number("maint")),
                  price_labels[action], price);
    // The number is 0 for an unknown category and 1 to 6 for the known ones. It has to stay one
    // digit, as row_part skips exactly two characters.
    std::snprintf(text, sizeof text, "%d|%s", category + 1, part);
    ui_list_item_t row;
    row.zml = zml;
    row.text = text;
    // part_action reads this value back to decide which deal to make.
    row.data = static_cast<uintptr_t>(action);
    row.mask = LIST_ZML | LIST_TEXT | LIST_DATA;
    list->append_item(row);
  }
  list->sort(compare_part_rows);
}

// Puts the part into the truck's own record so that the truck is shown with it. preview_slot and
// kept_part_name remember what to undo: a kept name goes back into its slot, and without one the
// slot is emptied. Null only ends the preview.
void notebook_trucks_handler_t::preview_part(const char* text) {
  owned_truck_t* t = notebook_current_truck;
  if (!notebook_economy() || !t) return;
  const bool previewing = kept_part_name[0] || t->parts[preview_slot][0];
  // The previous preview gives its slot back.
  if (kept_part_name[0])
    copy_slot(t->parts[preview_slot], kept_part_name);
  else
    t->parts[preview_slot][0] = '\0';
  // From here the record is the real truck again, which the lookups below depend on.
  kept_part_name[0] = '\0';
  preview_slot = part_preview_slot;
  if (text) {
    const std::string row(text);
    const char* part = row_part(row);
    // Installed parts, engines, transmissions and brakes are not previewed;
    // a preview just ended still shows the truck as it is.
    if (!part[0] || has_part(t->parts, part) || std::atoi(text) < 4) {
      // The leading number is the category plus one, so below 4 means engine (1), transmission
      // (2), brakes (3) or no known category (0). A redraw is needed only if a preview was taken
      // back.
      if (previewing) show_truck_info();
      return;
    }
    const std::string type = get_part_type(t, part);
    const int slot = find_part_slot_of_type(t, t->parts, type.c_str());
    // A part of the same type lends its slot, so the truck never shows two of them. Otherwise the
    // spare preview slot is used.
    if (slot >= 0) {
      preview_slot = slot;
      // The name must be kept before the slot is overwritten, or the installed part would be lost.
      std::snprintf(kept_part_name, sizeof kept_part_name, "%s", t->parts[slot]);
    }
    copy_slot(t->parts[preview_slot], part);
  }
  show_truck_info();
}

void notebook_trucks_handler_t::part_action() {
  economy_ctrl_t* e = notebook_economy();
  owned_truck_t* t = notebook_current_truck;
  ui_list_t* list = parts_list(this);
  if (!e || !t) return;
  // The deal is made on the truck as it is, not as previewed: the row's
  // price was reckoned from the installed parts.
  preview_part(nullptr);
  const int selected = list ? list->selected_row() : -1;
  ui_list_item_t row;
  row.mask = LIST_TEXT | LIST_DATA;
  if (selected < 0 || !list->get_item(selected, &row)) return;
  const char* part = row_part(row.text);
  const int32_t price = part_price(t, part);
  bool reselect = true;
  switch (static_cast<int>(row.data)) {
    case PART_BUY:
    case PART_BUY_PAINT: {
      if (price > e->get_money()) {
        show_message_box("@@ui_warning@@", "@@ui_not_enough_money@@", MSGBOX_CLOSE, false);
        break;
      }
      int slot = -1;
      // The search stops short of part_preview_slot, because preview_part empties that slot and a
      // part bought into it would vanish.
      for (int k = 0; k < part_preview_slot && slot < 0; ++k)
        if (!t->parts[k][0]) slot = k;
      if (slot < 0) break;
      copy_slot(t->parts[slot], part);
      if (is_color(part))
        open_color_dialog(t->colour);
      else
        pay_and_refresh(-price);
      break;
    }
    case PART_SELL:
      // The row number may belong to another part after a sale, so the selection is dropped.
      reselect = false;
      for (auto& slot : t->parts)
        if (std::strcmp(slot, part) == 0) {
          slot[0] = '\0';
          pay_and_refresh(price);
          break;
        }
      break;
    case PART_TRADE:
    case PART_REPAINT: {
      // The first slot of the type, the one the row was priced against.
      const std::string type = get_part_type(t, part);
      const int slot = find_part_slot_of_type(t, t->parts, type.c_str());
      if (slot < 0) break;
      // The old part's value is taken while its name is still in the slot; the copy below replaces
      // it.
      const int32_t back = trade_in(part_price(t, t->parts[slot]));
      // Widened to 64 bits so the subtraction cannot overflow. With 5000 for the new part and 2400
      // back, the player needs 2600.
      if (static_cast<int64_t>(price) - back > e->get_money()) {
        show_message_box("@@ui_warning@@", "@@ui_not_enough_money@@", MSGBOX_CLOSE, false);
        break;
      }
      copy_slot(t->parts[slot], part);
      if (is_color(part))
        open_color_dialog(t->colour);
      else
        pay_and_refresh(back - price);
      break;
    }
    default:
      break;
  }
  // Without a preview on record, the next preview_part clears the spare slot and leaves the part
  // just bought alone.
  preview_slot = part_preview_slot;
  kept_part_name[0] = '\0';
  // A rebuild already asked for keeps its kind.
  if (t == e->player().own_truck() && rebuild_kind == 0) rebuild_kind = 1;
  show_truck_info();
  // The actions and prices depend on the installed parts, so the rows are rebuilt before the
  // selection is set again by row number.
  fill_parts();
  t->icon_dirty = 1;
  if (bridge_registry_t* r = get_bridge_registry()) r->truck_icons_dirty = true;
  if (list) list->select_item(reselect ? selected : -1, true);
}
