/*
 * Runs the new career page. Showing it presses the stored career button and fills the face, city
 * and option views from console variables and definition files; handle then keeps the player's
 * picks in mode, face_img_name and headq_name, while the option boxes write straight to their
 * variables. start_new_game reads the name from its input line, copies everything into the game
 * context and the variables, stores the configuration and runs the career map last, so the map
 * starts with all of it in place.
 */
#include "windows/menu_newgame_handler.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>

#include "base/bridge_registry.h"
#include "base/engine_api.h"
#include "base/item_lock.h"
#include "base/save_calls.h"
#include "base/text_util.h"
#include "road/map/map_file.h"
#include "ui/ui_button.h"
#include "ui/ui_dropdown.h"
#include "ui/ui_inputline.h"
#include "vx/def.h"
#include "vx/vfs.h"
#include "windows/menu_helpers.h"
#include "windows/window_views.h"

namespace {

enum : int {
  VIEW_NAME = 100,
  VIEW_FACE = 110,
  VIEW_CITY = 120,
  CAREER_EMPLOYEE = 140,
  CAREER_OWNER = 150,
  CAREER_OWNER_HELP = 151,
  CAREER_BOSS = 160,
  CAREER_BOSS_HELP = 161,
  VIEW_HELP = 165,
  BUTTON_BACK = 170,
  BUTTON_START = 180,
  BOX_FATIGUE = 200,
  BOX_POLICE = 210,
  BOX_TIME_CARGO = 220,
  BOX_UPGRADE = 230,
};

// The player's name as the career's profile keeps it.
constexpr size_t PLAYER_NAME_MAX = 31;

// Ties an option's console variable to its check box; fill_options and the box presses in handle
// both walk this table.
struct option_t {
  const char* cvar;
  int box;
};
const option_t options[] = {
    {"g_fatigue", BOX_FATIGUE}, {"g_police", BOX_POLICE}, {"g_time_cargo", BOX_TIME_CARGO}, {"g_upgrade_anywhere", BOX_UPGRADE}};

// Text key for the help view; null for an id without help, and handle then leaves the shown text
// alone.
const char* help_of(int id) {
  switch (id) {
    case CAREER_EMPLOYEE: return "@@ui_ng_employee_help@@";
    case CAREER_OWNER: return "@@ui_ng_owner_help@@";
    case CAREER_OWNER_HELP: return "@@ui_ng_owner_help_disabled@@";
    case CAREER_BOSS: return "@@ui_ng_boss_help@@";
    case CAREER_BOSS_HELP: return "@@ui_ng_boss_help_disabled@@";
    case BOX_FATIGUE: return "@@ui_ng_fatigue_help@@";
    case BOX_POLICE: return "@@ui_ng_police_help@@";
    case BOX_TIME_CARGO: return "@@ui_ng_job_help@@";
    case BOX_UPGRADE: return "@@ui_ng_upgrade_help@@";
    default: return nullptr;
  }
}

// Yields 0 for a variable that does not exist as well as for a text that does not start with a
// number.
int cvar_int(const char* name) {
  const cvar_t* v = vxapi::cvar_get(name);
  return v ? std::atoi(cvar_string_value(v)) : 0;
}

const char* cvar_text(const char* name) {
  const cvar_t* v = vxapi::cvar_get(name);
  return v ? cvar_string_value(v) : "";
}

void set_cvar_text(const char* name, const char* text) {
  if (cvar_t* v = vxapi::cvar_get(name)) v->set(text);
}

// The first character alone decides: "0" and "05" are off, "1" and "10" are on.
bool option_on(const char* name) { return cvar_text(name)[0] != '0'; }

// The two digits of a face file "faceNN.mat", or "-1" for any other name.
std::string face_number(const std::string& img) {
  // Ten characters are "face", two digits and ".mat". The casts matter because isdigit is
  // undefined for negative char values.
  const bool ok = img.size() == 10 && img.compare(0, 4, "face") == 0 && std::isdigit(static_cast<unsigned char>(img[4])) &&
                  std::isdigit(static_cast<unsigned char>(img[5])) && img.compare(6, 4, ".mat") == 0;
  if (!ok) return "-1";
  // "08" and "09" would read as bad octal numbers: the digit alone says the same.
  if (img[4] == '0' && (img[5] == '8' || img[5] == '9')) return img.substr(5, 1);
  // "face12.mat" gives "12" and "face07.mat" gives "07", while "face08.mat" has already left above
  // as "8".
  return img.substr(4, 2);
}

// The value of key in object of each regular file of a folder, as rows; with indices, only the
// files whose object's "idx" is one of them.
void fill_rows(ui_list_t* list, const char* folder, const char* object, const char* key,
               const std::vector<int32_t>* indices = nullptr) {
  // Anything that is not a regular file, does not load or lacks the object or key is passed over,
  // so one bad entry does not stop the list.
  for (const std::string& name : folder_names(folder)) {
    const std::string path = std::string(folder) + "/" + name;
    vfs_stat_t st{};
    if (!vxapi::vfs_stat(path.c_str(), &st) || (st.mode & VFS_S_IFMT) != VFS_S_IFREG) continue;
    c_item_t* file = vxapi::mm_precache(path.c_str());
    if (!file) continue;
    if (auto* pool = static_cast<def_pool_t*>(citem_acquire(file))) {
      const def_obj_t* obj = pool->find(object);
      const char* value = obj ? obj->get_value(key) : nullptr;
      const char* idx = obj ? obj->get_value("idx") : nullptr;
      // The binary search needs the indices in ascending order. A definition without "idx" is
      // looked up as -1.
      if (value && indices && !std::binary_search(indices->begin(), indices->end(), idx ? std::atoi(idx) : -1))
        value = nullptr;
      if (value) {
        ui_list_item_t row;
        // The text is copied into the row while the file is still held, as value points into the
        // file's own pool. Rows are cut at 255 bytes.
        row.zml = std::string(value).substr(0, 255);
        row.mask = LIST_ZML;
        list->append_item(row);
      }
      citem_release(file);
    }
    // Gives back the reference from mm_precache, also when the file could not be acquired;
    // citem_release above pairs with citem_acquire alone.
    vxapi::ci_dec_refs(file);
  }
}

// Gives an empty string for a null list or a row that does not exist, so callers can cut the
// result without a check.
std::string row_markup(const ui_list_t* list, int row) {
  ui_list_item_t item;
  item.mask = LIST_ZML;
  return list && list->get_item(row, &item) ? item.zml : std::string();
}

}  // namespace

const char* cvar_final_value(const cvar_t* cvar) { return cvar ? cvar->final_value() : ""; }

void set_cvar_int(const char* name, int value) {
  char text[32];
  std::snprintf(text, sizeof text, "%d", value);
  set_cvar_text(name, text);
}

void menu_newgame_handler_t::on_wcreate() {
  ui_game_handler_t::on_wcreate();
  // Stands until fill_driver_list selects a row, and stays when there are no faces to list.
  face_img_name = "face01.mat";
  headq_name.clear();
  mode = 0;
  // The engine clock, as the weather's: a fixed-step run picks the same face and city.
  randomizer.seed(static_cast<uint32_t>(vxapi::tmr_read()));
}

void menu_newgame_handler_t::on_wshow() {
  ui_handler_t::on_wshow();
  const int level = cvar_int("g_level");
  int m = cvar_int("g_player_mode");
  // The stored career may be above what the level allows: mode 2 at level 1 becomes 1. The lower
  // bound comes second because a negative level would pull m below 0.
  if (m > level) m = level;
  if (m < 0) m = 0;
  if (ui_view_t* v = window_view(this, CAREER_OWNER)) v->activate(level >= 1);
  if (ui_view_t* v = window_view(this, CAREER_BOSS)) v->activate(level >= 2);
  // The career buttons lie ten ids apart, so m = 1 presses 150. A press of that id in handle
  // computes the same number back into mode.
  if (auto* b = dynamic_cast<ui_button_t*>(window_view(this, CAREER_EMPLOYEE + 10 * m))) b->press();
  fill_driver_list();
  fill_options();
}

// Fills the face list, puts the stored name into the input line and ends with the city list, so
// one call refreshes all three views.
void menu_newgame_handler_t::fill_driver_list() {
  if (auto* faces = dynamic_cast<ui_dropdown_t*>(window_view(this, VIEW_FACE))) {
    faces->clear_list();
    if (ui_list_t* list = faces->list()) {
      fill_rows(list, "/defs/drivers", "driver", "img");
      list->sort();
      const int count = list->row_count();
      // A stored face outside the rows takes a random one, as a new player's does.
      int row = cvar_int("g_player_face") - 1;
      // With no rows the result is -1, the generator is not asked for a number out of zero, and
      // face_img_name keeps its former value.
      if (row < 0 || row >= count) row = count > 0 ? static_cast<int>(randomizer.rand_u(static_cast<uint32_t>(count))) : -1;
      if (row >= 0) {
        face_img_name = row_markup(list, row).substr(0, 127);
        faces->select_item(row);
      }
    }
  }
  if (auto* in = dynamic_cast<ui_inputline_t*>(window_view(this, VIEW_NAME))) in->set_text(cvar_text("g_player_name"), false);
  fill_city_list();
}

void menu_newgame_handler_t::fill_city_list() {
  auto* cities = dynamic_cast<ui_dropdown_t*>(window_view(this, VIEW_CITY));
  if (!cities) return;
  cities->clear_list();
  ui_list_t* list = cities->list();
  if (!list) return;
  // The cities the career map places; a map that does not read (logged) leaves every definition
  // listed, and the career's start then reports the map itself.
  char path[80];
  std::vector<int32_t> placed;
  // The path is built first, and the map is read only if that worked; known is true when both
  // succeed.
  const bool known = map_path_from_name(career_map_name(), path, sizeof path) && map_file_cities(path, placed);
  fill_rows(list, "/defs/cities", "city", "name", known ? &placed : nullptr);
  // Added whatever the folder holds, so the random pick below has a row to choose from. That pick
  // may land on this row too, and headq_name then holds its markup.
  ui_list_item_t random;
  random.zml = "* @@ui_random_city@@ *";
  random.mask = LIST_ZML;
  list->append_item(random);
  list->sort();
  int row = -1;
  const char* hq = cvar_text("g_player_hq");
  if (*hq) {
    ui_list_query_t q;
    // Looked up by markup because headq_name is stored from a row's markup. A city the current map
    // does not place is not in the list, so it is not found and a random row replaces it.
    q.text = hq;
    q.mask = LIST_ZML;
    row = list->find_item(q, 0);
  }
  if (row < 0) row = static_cast<int>(randomizer.rand_u(static_cast<uint32_t>(list->row_count())));
  headq_name = row_markup(list, row).substr(0, 127);
  cities->select_item(row);
}

void menu_newgame_handler_t::fill_options() {
  for (const option_t& o : options) {
    const cvar_t* v = vxapi::cvar_get(o.cvar);
    if (!v) continue;
    // Starts from the kept text, not the current one, and writes the number back, so the variable
    // and its box agree and a changed but unkept value is dropped.
    const int value = std::atoi(cvar_final_value(v));
    set_cvar_int(o.cvar, value);
    if (auto* box = dynamic_cast<ui_button_t*>(window_view(this, o.box))) box->set_checked(value != 0);
  }
}

// Without a game context the name, face, city and career are not stored, but the options are still
// fixed, the configuration written and the map run.
void menu_newgame_handler_t::start_new_game() {
  if (def_obj_t* ctx = get_game_context()) {
    std::string name;
    if (const auto* in = dynamic_cast<const ui_inputline_t*>(window_view(this, VIEW_NAME))) name = in->get_text();
    // Cuts at 31 bytes, not letters, before both the context and the variable take the name, so
    // the two hold the same text.
    name = name.substr(0, PLAYER_NAME_MAX);
    ctx->set_value("player_name", name.c_str());
    set_cvar_text("g_player_name", name.c_str());
    ctx->set_value("face_img_name", face_img_name.c_str());
    set_cvar_text("g_player_face", face_number(face_img_name).c_str());
    ctx->set_value("headq_name", headq_name.c_str());
    set_cvar_text("g_player_hq", headq_name.c_str());
    ctx->set_value("load_game_name", "");
    // The context counts careers from 1 and the variable from 0: the owner's career is 2 here and
    // 1 in g_player_mode.
    ctx->set_int("mode", mode + 1);
    set_cvar_int("g_player_mode", mode);
  }
  // Copies the options out of their variables at the start of the career; the box presses in
  // handle change only the variables.
  game_opt_fatigue = option_on("g_fatigue");
  game_opt_police = option_on("g_police");
  game_opt_time_cargo = option_on("g_time_cargo");
  game_opt_upgrade_anywhere = option_on("g_upgrade_anywhere");
  // Comes after the variables above are set, so that the file holds this career's choices.
  vxapi::process_store_cfg("/config.cfg");
  run_career_map();
}

// The base class sees each action first and its answer is dropped. Focus changes, row selections
// and presses of careers and boxes return false, so they pass on; Escape, back and start return
// true.
bool menu_newgame_handler_t::handle(ui_view_t* view, int type, ui_act_param_t* param) {
  ui_game_handler_t::handle(view, type, param);
  const int id = view ? view->get_rid() : -1;
  switch (type) {
    case UI_ACT_FOCUS:
      if (const char* help = help_of(id)) set_view_text(this, VIEW_HELP, "value", help);
      return false;
    case UI_ACT_UNFOCUS:
      set_view_text(this, VIEW_HELP, "value", " ");
      return false;
    case UI_ACT_KEY_UP:
      if (param && param->word == UI_KEY_ESCAPE) {
        show_menu();
        return true;
      }
      return false;
    case UI_ACT_ROW_SELECT: {
      const auto* row = param ? static_cast<const ui_list_row_param_t*>(param->data) : nullptr;
      // Prefers the row's plain text and falls back to its markup; the face and city rows of this
      // page are filled with markup alone.
      const char* text = row ? (row->text && *row->text ? row->text : row->zml) : nullptr;
      if (!text) return false;
      if (id == VIEW_FACE) face_img_name = std::string(text).substr(0, 127);
      if (id == VIEW_CITY) headq_name = std::string(text).substr(0, 127);
      return false;
    }
    case UI_ACT_PRESS:
      break;
    default:
      return false;
  }
  switch (id) {
    case CAREER_EMPLOYEE:
    case CAREER_OWNER:
    case CAREER_BOSS:
      // The inverse of the sum in on_wshow: 160 gives (160 - 140) / 10 = 2.
      mode = (id - CAREER_EMPLOYEE) / 10;
      return false;
    case BOX_FATIGUE:
    case BOX_POLICE:
    case BOX_TIME_CARGO:
    case BOX_UPGRADE:
      for (const option_t& o : options)
        if (o.box == id) set_cvar_int(o.cvar, param && (param->word & 0xFF) ? 1 : 0);
      return false;
    case BUTTON_BACK:
      show_menu();
      return true;
    case BUTTON_START:
      // The window is hidden before the career starts, and a missing call table skips just the
      // hiding.
      if (const registry_ui_calls_t* ui = registry_ui_calls()) ui->whide(get_window_item());
      start_new_game();
      return true;
    default:
      return false;
  }
}
