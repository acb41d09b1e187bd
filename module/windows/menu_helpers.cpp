/*
 * Shared ground for the menu pages: finding or inserting their windows, returning to the right
 * menu for the current world, listing saves, starting the career map and opening web sites.
 * Windows are named by constant records, looked up in the registry by group and name and created
 * from their script on demand. show_menu() is the common way back from a page: it picks the menu
 * by world mode, hides the options and stores the configuration.
 */
#include "windows/menu_helpers.h"

#include <cctype>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include "base/bridge_registry.h"
#include "base/engine_api.h"
#include "base/item_lock.h"
#include "base/save_calls.h"
#include "base/text_util.h"
#include "ui/ui_list.h"
#include "vx/def.h"
#include "vx/oswindow.h"
#include "vx/ui.h"
#include "vx/vfs.h"
#include "vx/win32.h"
#include "windows/mbackground_handler.h"
#include "windows/window_views.h"

const menu_window_t MENU_MAIN = {"menu", "main", "/ui/mmain.esc", 0};
const menu_window_t MENU_GAME = {"menu", "game", "/ui/mgame.esc", 1};
const menu_window_t MENU_NEWGAME = {"menu", "newgame", "/ui/mnewgame.esc", 0};
const menu_window_t MENU_LOAD = {"menu", "load", "/ui/mload.esc", 1};
const menu_window_t MENU_SAVE = {"menu", "save", "/ui/msave.esc", 1};
const menu_window_t MENU_CREDITS = {"menu", "credits", "/ui/mcredits.esc", 2};
const menu_window_t MENU_SHOWROOM = {"menu", "showroom", "/ui/showroom.esc", 0};
const menu_window_t MENU_OPTIONS = {"optionsmenu", "optionsbase", "/ui/options/moptionsbase.esc", 0};
const menu_window_t MENU_BACKGROUND = {"menu_bgr", "background", "/ui/mbackground.esc", 16};
// Shares its group and name with MENU_BACKGROUND, so a lookup with either finds whichever was
// inserted first; they differ only in the script used for inserting.
const menu_window_t MENU_GAME_BACKGROUND = {"menu_bgr", "background", "/ui/mgbackground.esc", 16};
const menu_window_t MENU_MSGBOX = {"dialog", "msgbox", "/ui/dialogs/msgbox.esc", 1};

// Null means no registry, a window that is absent while insert is false, or a failed insertion,
// and only the last is logged. An inserted window is not shown here; that is left to the caller.
c_item_t* menu_window_in(bridge_registry_t* registry, const menu_window_t& which, bool insert) {
  if (!registry) return nullptr;
  c_item_t* w = registry->find_window(which.group, which.name);
  if (!w && insert) {
    w = registry->insert_window(which.group, which.name, which.insert_word, which.script);
    if (!w) vxapi::error("[menu] %s/%s cannot be inserted from %s", which.group, which.name, which.script);
  }
  return w;
}

c_item_t* menu_window(const menu_window_t& which, bool insert) {
  return menu_window_in(get_bridge_registry(), which, insert);
}

void open_menu_window(const menu_window_t& which, uint32_t show_flags) {
  if (c_item_t* w = menu_window(which, true)) registry_ui_calls()->wshow(w, static_cast<int>(show_flags));
}

// The key binding and the pause permission change together here and in bind_game_menu(); altering
// one alone would leave the two out of step.
void unbind_game_menu() {
  vxapi::inp_unbind_command("game_menu");
  registry_allow_pause(get_bridge_registry(), false);
}

void bind_game_menu() {
  vxapi::_inp_bind_command(vxapi::_inp_get_trigger_name("esc"), "game_menu", 1);
  registry_allow_pause(get_bridge_registry(), true);
}

bool escape_shows_menu(int type, const ui_act_param_t* param) {
  // Acts on the release, and reports true only when it has taken the key.
  if (type != UI_ACT_KEY_UP || !param || param->word != UI_KEY_ESCAPE) return false;
  show_menu();
  return true;
}

void show_menu() {
  bridge_registry_t* r = get_bridge_registry();
  if (!r) return;
  const registry_ui_calls_t* ui = registry_ui_calls();
  c_item_t* menu = nullptr;
  if (r->mode == WORLD_MENU) {
    menu = menu_window_in(r, MENU_MAIN, true);
    if (c_item_t* bg = r->find_window("menu_bgr", "background")) {
      ui->wshow(bg, 0);
      if (citem_acquire(bg)) {
        // Must follow the show: the background's on_wshow() sets up the logo intro, and
        // reset_scene() ends it, so a return from a page goes to the scene instead of the logos.
        if (mbackground_handler_t* h = mbackground_handler_of(bg)) h->reset_scene();
        citem_release(bg);
      }
    }
  } else if (r->mode == WORLD_GAME || r->mode == WORLD_PREVIEW) {
    menu = menu_window_in(r, MENU_GAME, true);
    if (c_item_t* bg = r->find_window("menu_bgr", "background")) ui->wshow(bg, 0);
  }
  // Looked up without inserting, since options that were never opened need no hiding. They go
  // before the menu is shown.
  if (c_item_t* options = r->find_window(MENU_OPTIONS.group, MENU_OPTIONS.name)) ui->whide(options);
  if (menu) ui->wshow(menu, 0);
  // Reached in every world mode, even if no menu was found, so each return through here stores the
  // settings.
  vxapi::process_store_cfg("/config.cfg");
}

const char* career_map_name() {
  const cvar_t* v = vxapi::cvar_get("g_career_map");
  const char* name = v ? cvar_string_value(v) : "";
  size_t n = 0;
  // One word, so that the console line stays one command with one argument.
  while (name[n] && (std::isalnum(static_cast<unsigned char>(name[n])) || name[n] == '-' || name[n] == '_')) ++n;
  // The scan must have consumed the whole value: "my map" stops at n = 2 with the space left over,
  // and the career runs on "region". Names above 64 characters are refused too.
  if (n == 0 || name[n] || n > 64) {
    // An unset or empty variable falls back without a warning.
    if (*name) vxapi::warning("g_career_map '%.64s' is not a map name: the career runs on \"region\"", name);
    return "region";
  }
  return name;
}

void run_career_map() {
  // "map " and the longest accepted name take 4 + 64 characters and the terminator, 69 in all, so
  // the line is never cut.
  char line[80];
  std::snprintf(line, sizeof line, "map %s", career_map_name());
  vxapi::cmd_execute(line);
}

// Accepts ASCII letters, digits, space, '-' and '_'. Without dots and slashes a name cannot carry
// an extension or a folder. Null is refused but an empty name passes, so a caller that needs one
// must test for it.
bool is_valid_save_name(const char* name) {
  if (!name) return false;
  for (const unsigned char* p = reinterpret_cast<const unsigned char*>(name); *p; ++p) {
    const unsigned char c = *p;
    const bool ok = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == ' ' ||
                    c == '-' || c == '_';
    if (!ok) return false;
  }
  return true;
}

int compare_list_rows(ui_list_t* list, int a, int b) {
  ui_list_item_t ra, rb;
  ra.mask = rb.mask = LIST_DATA | LIST_TEXT;
  if (!list || !list->get_item(a, &ra) || !list->get_item(b, &rb)) return 0;
  // The later time sorts first, which puts the newest save on top.
  if (ra.data != rb.data) return ra.data > rb.data ? -1 : 1;
  // Saves made within one second share their time: their names decide, so the order never depends on
  // the folder's listing.
  const int by_name = ra.text.compare(rb.text);
  return by_name > 0 ? -1 : by_name < 0 ? 1 : 0;
}

namespace {

// Indexed by whole days of game time modulo 7, so minute 0 falls on a Monday.
const char* const weekdays[7] = {"@@ui_mon@@", "@@ui_tue@@", "@@ui_wed@@", "@@ui_thu@@",
                                 "@@ui_fri@@", "@@ui_sat@@", "@@ui_sun@@"};

}  // namespace

namespace {

std::string row_markup(bridge_registry_t* registry, const std::string& path, const std::string& shown,
                       int64_t mtime) {
  char text[256];
  uint32_t minutes = 0;
  // The game time stored in the save is preferred; without a registry, or when it cannot be read,
  // the row shows the file's date instead.
  if (registry && save_game_read_time(path.c_str(), &minutes)) {
    // A day has 1440 minutes and a week 10080, with weeks counted from 1. So 11000 minutes give
    // day 7, again a Monday, at 15 : 20 in week 2.
    std::snprintf(text, sizeof text, "%s<ALIGN hstyle=right>%s   %02u : %02u @@ui_week@@ %u  ", shown.c_str(),
                  weekdays[(minutes / 1440) % 7], (minutes / 60) % 24, minutes % 60, minutes / 10080 + 1);
  } else {
    const time_t t = static_cast<time_t>(mtime);
    char when[32] = "";
    // ctime returns null for a time it cannot express, which leaves the date empty; otherwise its
    // shared buffer is copied at once.
    if (const char* c = std::ctime(&t)) std::snprintf(when, sizeof when, "%s", c);
    std::snprintf(text, sizeof text, "%s<ALIGN hstyle=right>%s  ", shown.c_str(), when);
  }
  return text;
}

}  // namespace

void fill_saves_list(ui_list_t* list) {
  if (!list) return;
  list->clear();
  bridge_registry_t* registry = get_bridge_registry();
  for (const std::string& name : folder_names("/saves")) {
    const std::string path = "/saves/" + name;
    vfs_stat_t st{};
    // Folders and entries that cannot be examined are passed over, whatever their names.
    if (!vxapi::vfs_stat(path.c_str(), &st) || (st.mode & VFS_S_IFMT) != VFS_S_IFREG) continue;
    const size_t sav = name.find(".sav");
    // The first ".sav" must also be the end of a non-empty name: "trip.sav" is listed as "trip",
    // while ".sav" and "a.sav.sav" are skipped.
    if (sav == std::string::npos || sav + 4 != name.size() || sav == 0) continue;
    const std::string shown = name.substr(0, sav);
    ui_list_item_t row;
    row.zml = row_markup(registry, path, shown, st.mtime);
    row.text = shown;
    // The sort key for compare_list_rows(), which also needs the plain name in text to settle
    // equal times.
    row.data = static_cast<uint32_t>(st.mtime);
    row.mask = LIST_ZML | LIST_TEXT | LIST_DATA;
    list->append_item(row);
  }
  list->sort(compare_list_rows);
}

void fill_saves_list(const ui_handler_t* handler, int list_id) {
  // A view that is absent or is not a list becomes null, which the other overload ignores.
  fill_saves_list(dynamic_cast<ui_list_t*>(window_view(handler, list_id)));
}

void open_web_link(const char* address) {
  oswindow_t* os = vxapi::oswindow_get_window(OSWIN_MAIN);
  HWND window = os ? static_cast<HWND>(os->native) : nullptr;
  // Tells the main window that it is losing the focus before the browser comes up. The messages
  // are posted, not sent, so they wait in the queue and do not hold up the opening.
  PostMessageA(window, WM_ACTIVATE, WA_INACTIVE, 0);
  PostMessageA(window, WM_ACTIVATEAPP, FALSE, 0);
  ShellExecuteA(window, "open", address, nullptr, nullptr, SW_MAXIMIZE);
}

void open_web_site(web_site_t site) {
  const char* key = site == web_site_t::maker ? "maker" : "publisher";
  c_item_t* file = vxapi::mm_precache("/defs/ui/links.def");
  auto* pool = file ? static_cast<def_pool_t*>(citem_acquire(file)) : nullptr;
  if (!pool) {
    vxapi::error("[menu] /defs/ui/links.def cannot be read: no web site opens");
    // Only the precache reference is dropped here, as no pin was obtained; the normal path below
    // gives back both.
    if (file) vxapi::ci_dec_refs(file);
    return;
  }
  const def_obj_t* links = pool->find("links");
  const char* address = links ? links->get_value(key) : nullptr;
  // Copied while the file is still pinned, because the address belongs to the pool and must not be
  // used after the release.
  std::string copy = address ? address : "";
  citem_release(file);
  vxapi::ci_dec_refs(file);
  if (copy.empty()) {
    vxapi::error("[menu] /defs/ui/links.def gives no \"%s\" address", key);
    return;
  }
  open_web_link(copy.c_str());
}

bool web_site_button(int id) {
  if (id != 2000 && id != 2001) return false;
  open_web_site(id == 2000 ? web_site_t::maker : web_site_t::publisher);
  // True means that the id was one of the two site buttons, not that a page opened;
  // open_web_site() logs a missing address itself.
  return true;
}
