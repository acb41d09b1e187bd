/*
 * Browses the make folders through two linked drop-downs and hands the chosen make to the 3D view.
 * The rows carry a display name as zml and a folder path as text, and the path is what travels on:
 * a make row leads to fill_accessories(), an accessory row to show_make(), which builds a
 * showroom_model_t from the make's description file. The accessory row's data word tells a truck's
 * paint scheme from its plain look, or holds a trailer's variant index. show_trucks decides how
 * paths and data words are read, so it has to be set before the lists are filled.
 */
#include "windows/showroom_handler.h"

#include <strings.h>

#include <cstdio>
#include <cstring>
#include <vector>

#include "base/engine_api.h"
#include "base/folder_names.h"
#include "base/text_util.h"
#include "ui/ui_button.h"
#include "ui/ui_dropdown.h"
#include "ui/ui_list.h"
#include "ui/ui_make.h"
#include "ui/view_models.h"
#include "vx/containers.h"
#include "vx/def.h"
#include "vx/text.h"
#include "vx/vfs.h"
#include "windows/menu_helpers.h"
#include "windows/window_views.h"

namespace {

enum : int {
  VIEW_MAKE = 120,
  DROP_MAKES = 130,
  DROP_ACCESSORIES = 140,
  BUTTON_BACK = 150,
  CHECK_TURNING = 160,
  BUTTON_TRUCKS = 170,
  BUTTON_TRAILERS = 180,
  BUTTON_NEXT_MAKE = 200,
  BUTTON_PREVIOUS_MAKE = 210,
  BUTTON_NEXT_ACCESSORY = 220,
  BUTTON_PREVIOUS_ACCESSORY = 230,
};

constexpr uint32_t truck_colour = 0xFF16117Fu;
constexpr uint32_t trailer_colour = 0xFFFFFFFFu;
constexpr size_t path_max = 255;  // the paths' 256-byte buffers
constexpr size_t name_max = TRUCK_VARIANT_NAME_SIZE - 1;
constexpr int part_slots = 64;

enum class entry_kind_t { folder, file };

// The entries of a folder of the given kind whose names do not start with
// '.', with their paths ("%s/%s", cut like the 256-byte buffer).
std::vector<std::pair<std::string, std::string>> entries(const std::string& dir, entry_kind_t kind) {
  std::vector<std::pair<std::string, std::string>> out;
  for (const std::string& name : folder_names(dir.c_str())) {
    if (name.empty() || name[0] == '.') continue;
    const std::string path = dir + "/" + name;
    // A path longer than 255 characters is left out whole, so the paths returned here always name
    // an entry that exists.
    if (path.size() > path_max) continue;
    vfs_stat_t st{};
    if (!vxapi::vfs_stat(path.c_str(), &st)) continue;
    const uint32_t type = st.mode & VFS_S_IFMT;
    if (type != (kind == entry_kind_t::folder ? VFS_S_IFDIR : VFS_S_IFREG)) continue;
    out.emplace_back(name, path);
  }
  return out;
}

// fn on the object of the definition file, when the file loads and holds it.
template <class F>
bool with_def_object(const std::string& file, const char* object, F&& fn) {
  // A folder without the file (the kinds' "share") is skipped silently.
  vfs_stat_t st{};
  if (!vxapi::vfs_stat(file.c_str(), &st) || (st.mode & VFS_S_IFMT) != VFS_S_IFREG) return false;
  // The object is reached through the pin, which lasts until this function returns, so fn should
  // copy out what it needs and not keep the reference.
  const def_object_pin_t pin(file.c_str(), object);
  if (!pin.object()) return false;
  fn(*pin.object());
  return true;
}

// A missing key reads as an empty string, so callers can compare or split the result without a
// null check.
std::string value_of(const def_obj_t& obj, const char* key) {
  const char* v = obj.get_value(key);
  return v ? v : "";
}

// Without a slash the whole path is the name, while parent_of() then gives an empty string.
std::string last_component(const std::string& path) {
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string parent_of(const std::string& path) {
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? std::string() : path.substr(0, slash);
}

ui_list_t* list_of(const ui_handler_t* h, int id) {
  auto* drop = dynamic_cast<ui_dropdown_t*>(window_view(h, id));
  return drop ? drop->list() : nullptr;
}

void append_row(ui_list_t* list, const std::string& zml, const std::string& text, uint32_t data, uint8_t mask) {
  ui_list_item_t row;
  row.zml = zml;
  row.text = text;
  row.data = data;
  row.mask = mask;
  list->insert_item(row, list->row_count());
}

}  // namespace

ui_make_t* showroom_handler_t::make_view() const { return dynamic_cast<ui_make_t*>(window_view(this, VIEW_MAKE)); }

void showroom_handler_t::on_wshow() {
  ui_handler_t::on_wshow();
  // Neither drop-down is filled directly here; filling is what handle() does for a press of
  // BUTTON_TRUCKS, which also sets show_trucks.
  if (auto* trucks = dynamic_cast<ui_button_t*>(window_view(this, BUTTON_TRUCKS))) trucks->press();
  if (ui_make_t* m = make_view()) {
    m->scene_shown = 1;
    // Set together with the check box below, so that the view and the box start out agreeing.
    m->turning = 1;
  }
  if (auto* check = dynamic_cast<ui_button_t*>(window_view(this, CHECK_TURNING))) check->set_checked(true);
  // The menu background is hidden while the showroom is up; on_whide() brings it back.
  if (c_item_t* bg = menu_window(MENU_BACKGROUND, false)) ui_whide(bg);
}

void showroom_handler_t::on_whide() {
  ui_handler_t::on_whide();
  if (c_item_t* bg = menu_window(MENU_BACKGROUND, false)) ui_wshow(bg, 0);
}

bool showroom_handler_t::handle(ui_view_t* view, int type, ui_act_param_t* param) {
  ui_game_handler_t::handle(view, type, param);
  const int id = view ? view->get_rid() : -1;
  if (type == UI_ACT_PRESS) {
    switch (id) {
      case BUTTON_BACK:
        show_menu();
        return true;
      case CHECK_TURNING:
        if (ui_make_t* m = make_view()) {
          const auto* b = dynamic_cast<const ui_button_t*>(view);
          m->turning = b && b->is_checked() ? 1 : 0;
        }
        return false;
      case BUTTON_TRUCKS:
      case BUTTON_TRAILERS:
        // Set before fill_makes(), which picks the folder and the object name by it.
        show_trucks = id == BUTTON_TRUCKS;
        fill_makes();
        return false;
      case BUTTON_NEXT_MAKE:
        step_make(+1);
        return false;
      case BUTTON_PREVIOUS_MAKE:
        step_make(-1);
        return false;
      case BUTTON_NEXT_ACCESSORY:
        step_accessory(+1);
        return false;
      case BUTTON_PREVIOUS_ACCESSORY:
        step_accessory(-1);
        return false;
      default:
        return false;
    }
  }
  if (type == UI_ACT_KEY_UP) {
    if (param && param->word == UI_KEY_ESCAPE) {
      show_menu();
      return true;
    }
    return false;
  }
  // In both drop-downs the row's text is a path, not the name on screen. The make list needs no
  // data word; the accessory list passes its own on as the kind.
  if (type == UI_ACT_ROW_SELECT && param && param->data) {
    const auto* row = static_cast<const ui_list_row_param_t*>(param->data);
    const std::string text = row->text ? row->text : "";
    if (id == DROP_MAKES) fill_accessories(text);
    if (id == DROP_ACCESSORIES) show_make(text, row->data);
  }
  return false;
}

void showroom_handler_t::fill_makes() {
  const std::string kind_dir = show_trucks ? "/makes/truck" : "/makes/trailer";
  const char* object = show_trucks ? "truck" : "trailer";
  ui_list_t* list = list_of(this, DROP_MAKES);
  if (!list) return;
  list->clear();
  for (const auto& [name, path] : entries(kind_dir, entry_kind_t::folder)) {
    // This folder is kept out of the list whatever the case of its name.
    if (!strcasecmp(name.c_str(), "police")) continue;
    std::string shown;
    // A folder whose description file is missing, or lacks the truck or trailer object, gets no
    // row.
    if (!with_def_object(path + "/description.def", object,
                         [&](const def_obj_t& obj) { shown = value_of(obj, "name"); }))
      continue;
    append_row(list, shown, path, 0, LIST_ZML | LIST_TEXT);
  }
  list->sort();
  // The random pick needs at least one row, hence the test. It comes after the sort, so that the
  // row number refers to the final order.
  if (list->row_count() > 0) list->select_item(static_cast<int>(v_rand_u(static_cast<uint32_t>(list->row_count()))), true);
}

void showroom_handler_t::fill_accessories(const std::string& make_path) {
  ui_list_t* list = list_of(this, DROP_ACCESSORIES);
  if (!list) return;
  list->clear();
  const uint8_t mask = LIST_ZML | LIST_TEXT | LIST_DATA;
  if (show_trucks) {
    for (const auto& entry : entries(make_path, entry_kind_t::folder)) {
      const std::string& path = entry.second;  // a plain name: lambdas cannot capture a binding
      with_def_object(path + "/!desc.def", "accessory", [&](const def_obj_t& obj) {
        // Other accessory types are passed over: only paint gives a truck a row here.
        if (strcasecmp(value_of(obj, "type").c_str(), "paint") != 0) return;
        const std::string scheme = value_of(obj, "name");
        // The scheme named "color" stands for no paint: its row carries the make's own path and 0,
        // while a real scheme carries its folder's path and 1. showroom_model_for() relies on that
        // pairing to find the make folder.
        if (!strcasecmp(scheme.c_str(), "color"))
          append_row(list, " @@ui_no_paint@@", make_path, 0, mask);
        else
          append_row(list, scheme, path, 1, mask);
      });
    }
  } else {
    std::string material;
    with_def_object(make_path + "/base/!desc.def", "accessory",
                    [&](const def_obj_t& obj) { material = value_of(obj, "material0"); });
    if (!material.empty()) {
      arg_t parts;
      const int n = parts.separate(material.c_str(), ":");
      const std::string make = last_component(make_path);
      // Makes one row fewer than the count from separate(): a count of 4 gives variants 0, 1 and
      // 2. The index serves both to look up the cargo names and as the row's data word.
      for (int i = 0; i + 1 < n; ++i) append_row(list, cargo_names(make, i), make_path, static_cast<uint32_t>(i), mask);
    }
  }
  list->sort();
  // With a single row there is nothing to step to, so both accessory buttons are switched off.
  const bool several = list->row_count() > 1;
  for (int id : {BUTTON_NEXT_ACCESSORY, BUTTON_PREVIOUS_ACCESSORY})
    if (ui_view_t* b = window_view(this, id)) b->activate(several);
  if (list->row_count() > 0) list->select_item(0, true);
}

std::string showroom_handler_t::cargo_names(const std::string& make, int variant, size_t size) {
  std::string out;
  // Keeps the unsigned size - 4 below from wrapping around.
  if (size < 4) return out;
  for (const auto& [name, path] : entries("/defs/cargos", entry_kind_t::file)) {
    if (name[0] == '!') continue;
    with_def_object(path, "cargo", [&](const def_obj_t& obj) {
      arg_t trailers, variants;
      trailers.separate(value_of(obj, "trailer").c_str(), ":");
      variants.separate(value_of(obj, "variant").c_str(), ":");
      const std::string cargo = value_of(obj, "name");
      // The two lists run in parallel: trailers "a:b:a" with variants "0:1:2" match make "a" in
      // variant 2 through the third pair.
      for (int j = 0; j < trailers.argc(); ++j) {
        if (strcasecmp(trailers[j], make.c_str()) != 0 || v_atoi(variants[j]) != variant) continue;
        if (!out.empty() && out.size() < size - 4) out += ", ";
        // A name that does not fit is left out whole rather than cut, and a shorter one after it
        // may still get in.
        if (out.size() + cargo.size() < size - 1) out += cargo;
      }
    });
  }
  return out;
}

showroom_model_t showroom_model_for(const std::string& path, uint32_t kind, bool trucks) {
  static_assert(sizeof(showroom_model_t::parts) == part_slots * TRUCK_VARIANT_NAME_SIZE);
  showroom_model_t m;
  // The trucks test matters, because for a trailer a kind of 1 is simply variant 1 and its path is
  // already the make folder.
  const bool scheme = trucks && kind == 1;
  const std::string make_dir = scheme ? parent_of(path) : path;
  // Set before the file is read, since it also names the object to look up there.
  m.kind = trucks ? "truck" : "trailer";
  int count = 0;
  with_def_object(make_dir + "/description.def", m.kind, [&](const def_obj_t& obj) {
    char key[32];
    // The keys are read from access0 up to the first missing or empty one, so a gap in the
    // numbering ends the part list. At most 64 are taken.
    for (; count < part_slots; ++count) {
      std::snprintf(key, sizeof key, "access%d", count);
      const char* v = obj.get_value(key);
      if (!v || !*v) break;
      // "interior" keeps its slot, empty: the showroom shows the outside.
      if (strcasecmp(v, "interior") != 0) strncpy_z(m.parts[count], v, TRUCK_VARIANT_NAME_SIZE);
    }
  });
  m.make = last_component(make_dir).substr(0, name_max);
  if (trucks) {
    // The scheme goes into the slot after the last part. With access0 to access5 present, count is
    // 6 and the scheme lands in slot 6, even if one of the six was "interior". With all 64 slots
    // taken it is dropped.
    if (scheme && count < part_slots) strncpy_z(m.parts[count], last_component(path).c_str(), TRUCK_VARIANT_NAME_SIZE);
    m.colour = truck_colour;
  } else {
    m.colour = trailer_colour;
    // For a trailer the data word is the variant index; a truck's flag stays 0.
    m.flag = static_cast<int>(kind);
  }
  return m;
}

void showroom_handler_t::show_make(const std::string& path, uint32_t kind) {
  ui_make_t* view = make_view();
  if (!view) return;
  const showroom_model_t m = showroom_model_for(path, kind, show_trucks);
  view->set_model(m.make.c_str(), m.parts, m.colour, m.kind, m.flag);
}

namespace {

// Moves the drop-down's selection by step with wrap-around; the new row,
// false with no rows.
bool step_drop(const ui_handler_t* h, int id, int step, ui_list_item_t* out) {
  auto* drop = dynamic_cast<ui_dropdown_t*>(window_view(h, id));
  ui_list_t* list = drop ? drop->list() : nullptr;
  if (!list || list->row_count() == 0) return false;
  const int n = list->row_count();
  // Adding n before the remainder wraps a step back from row 0: with 5 rows, (0 + 5 - 1) % 5 = 4.
  // The second + n covers larger steps: -7 gives -2, then 3.
  drop->select_item(((list->selected_row() + n + step) % n + n) % n);
  // The mask is set before get_item() to ask for the text and the data as well, which the callers
  // use.
  out->mask = LIST_ALL;
  return list->get_item(list->selected_row(), out);
}

}  // namespace

void showroom_handler_t::step_make(int step) {
  ui_list_item_t row;
  // The row's text is the make's path, the same value handle() passes on for a selected row.
  if (step_drop(this, DROP_MAKES, step, &row)) fill_accessories(row.text);
}

void showroom_handler_t::step_accessory(int step) {
  ui_list_item_t row;
  if (step_drop(this, DROP_ACCESSORIES, step, &row)) show_make(row.text, row.data);
}
