// What the menu windows and the modal windows of a running game share: the
// table of menu windows, the in-game menu key, the way back to the menu of
// the current world, the saves list and the web links.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "base/folder_names.h"

struct c_item_t;
class ui_handler_t;
class ui_list_t;
class bridge_registry_t;

struct menu_window_t {
  const char* group;
  const char* name;
  const char* script;
  uint32_t insert_word;
};

// The menu windows, found by group and name and inserted from their script.
extern const menu_window_t MENU_MAIN, MENU_GAME, MENU_NEWGAME, MENU_LOAD, MENU_SAVE, MENU_CREDITS, MENU_SHOWROOM,
    MENU_OPTIONS, MENU_BACKGROUND, MENU_GAME_BACKGROUND, MENU_MSGBOX;

// The window in the current world's registry; with insert, inserted when
// missing. Null without a world or when the script cannot be inserted.
c_item_t* menu_window(const menu_window_t& which, bool insert);
c_item_t* menu_window_in(bridge_registry_t* registry, const menu_window_t& which, bool insert);
// Shows a menu window, inserting it when missing.
void open_menu_window(const menu_window_t& which, uint32_t show_flags);

// The in-game menu key (Escape) goes, and "pause" stops acting, while a
// modal window is open; bind_game_menu gives both back.
void unbind_game_menu();
void bind_game_menu();

// From a menu page back to the menu of the current world; stores "/config.cfg".
void show_menu();
// A released Escape (action 8, scan code 1) runs show_menu: true then.
bool escape_shows_menu(int type, const struct ui_act_param_t* param);

// A new career, and a save loaded from the main menu, run "map" on the career
// map: the console variable g_career_map when it holds a plain word of
// letters, digits, '-' and '_', else "region" (with a warning).
void run_career_map();
// The map name run_career_map runs.
const char* career_map_name();

// Letters, digits, blanks, '-' and '_' only (so a save name stays a file
// name in the saves folder); the empty name passes.
bool is_valid_save_name(const char* name);
// Newest first by the rows' data words.
int compare_list_rows(ui_list_t* list, int a, int b);
// One row per "/saves/NAME.sav" (markup, NAME, modification time), newest first.
void fill_saves_list(ui_list_t* list);
void fill_saves_list(const ui_handler_t* handler, int list_id);

// The web sites of buttons 2000 and 2001, from "/defs/ui/links.def".
enum class web_site_t { maker, publisher };
void open_web_site(web_site_t site);
// Buttons 2000 and 2001 of the menus open their site; false for another id.
bool web_site_button(int id);
// Hands the foreground away and asks the system to open the address.
void open_web_link(const char* address);
