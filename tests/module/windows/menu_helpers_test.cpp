// The menu helpers: save names, the saves list, the way back to the menu
// of each world and the in-game menu key.
#include <sys/stat.h>
#include <utime.h>

#include <filesystem>
#include <fstream>

#include "ui/ui_list.h"
#include "vx/win32_script.h"
#include "windows/mbackground_handler.h"
#include "windows/menu_helpers.h"
#include "windows_kit.h"

namespace {

// Calls the menu helpers directly and checks what they leave behind: list rows, shown windows, the
// stored configuration, key bindings and recorded system calls. The fixture writes save files with
// a chosen modification time into the temporary tree and turns list rows into strings, so that a
// whole list compares at once. Tests that depend on the world make one first with world(); without
// it the saves list falls back to file times. The name check needs none of this and runs without
// the fixture. An empty name passes it, a null one does not.
TEST(save_names, only_letters_digits_blanks_dashes_and_underscores_pass) {
  struct {
    const char* name;
    bool valid;
  } cases[] = {{"My save_1-2", true}, {"", true},         {"a.b", false},     {"a/b", false},  {"..", false},
               {"a\tb", false},     {"caf\xe9", false}, {"x\\y", false},    {"a:b", false},  {"Z9 z0", true},
               {"semi;", false},    {"~home", false},   {"\x7f", false},    {"A_-_B", true}};
  for (const auto& c : cases) EXPECT_EQ(is_valid_save_name(c.name), c.valid) << c.name;
  EXPECT_FALSE(is_valid_save_name(nullptr));
}

class menu_helpers_test : public windows_test {
 protected:
  // A save file holding version 2111 and the game time in minutes, with its
  // modification time.
  void save(const std::string& name, uint32_t minutes, time_t mtime) {
    const uint32_t words[6] = {2111, minutes, 1, 0, 1, 0};
    put("saves/" + name, std::string(reinterpret_cast<const char*>(words), sizeof words));
    const std::string host = tree.base() + "/saves/" + name;
    // Set after the write, which would otherwise leave the present time on the file. Both the
    // order of the list and each row's data come from this time.
    const utimbuf t = {mtime, mtime};
    ASSERT_EQ(utime(host.c_str(), &t), 0);
  }
  ui_list_t* list() {
    c_item_t* w = window("saves", " def ui.comp.common.list { id:200 look:\"row\" rect:\"10 400 590 100\" }\n");
    return view<ui_list_t>(w, 200);
  }
  static std::vector<std::string> rows(const ui_list_t* l) {
    std::vector<std::string> out;
    for (int i = 0; i < l->row_count(); ++i) {
      ui_list_item_t row;
      // The mask names the fields wanted and is set before the row is fetched.
      row.mask = LIST_ALL;
      l->get_item(i, &row);
      out.push_back(row.text + " | " + row.zml + " | " + std::to_string(row.data));
    }
    return out;
  }
};

TEST_F(menu_helpers_test, the_saves_list_holds_plain_saves_newest_first) {
  world(WORLD_GAME);
  // 10081 minutes are one week of 10080 and one minute more, so the row reads Monday 00 : 01 of
  // week 2. Zero minutes is Monday 00 : 00 of week 1.
  save("game.sav", 10081, 1000);
  save("later one.sav", 0, 2000);
  // These are newer than the real saves, so one let in by mistake would head the list. They cover
  // a wrong ending, an ending in capitals, a name with a dot in it and an empty name.
  for (const char* other : {"game.sav.bak", "game.SAV", "game.sav.sav", ".sav"}) save(other, 5, 3000);
  // A folder is left out even when its name ends like a save.
  std::filesystem::create_directories(tree.base() + "/saves/x.sav");
  // A name longer than any fixed path buffer is listed whole.
  const std::string long_name(120, 'n');
  save(long_name + ".sav", 60, 500);
  ui_list_t* l = list();
  ASSERT_NE(l, nullptr);
  fill_saves_list(l);
  EXPECT_EQ(rows(l), (std::vector<std::string>{
                         "later one | later one<ALIGN hstyle=right>@@ui_mon@@   00 : 00 @@ui_week@@ 1   | 2000",
                         "game | game<ALIGN hstyle=right>@@ui_mon@@   00 : 01 @@ui_week@@ 2   | 1000",
                         long_name + " | " + long_name + "<ALIGN hstyle=right>@@ui_mon@@   01 : 00 @@ui_week@@ 1   | 500",
                     }));
  // Filled again, the list is not doubled.
  fill_saves_list(l);
  EXPECT_EQ(l->row_count(), 3);
}

TEST_F(menu_helpers_test, without_a_world_the_rows_show_the_file_time_and_without_a_folder_none) {
  ui_list_t* l = list();
  // There is no saves folder yet; the list stays empty and the call does not fail.
  fill_saves_list(l);
  EXPECT_EQ(l->row_count(), 0);
  save("a.sav", 10081, 1000);
  fill_saves_list(l);
  ASSERT_EQ(l->row_count(), 1);
  ui_list_item_t row;
  row.mask = LIST_ALL;
  l->get_item(0, &row);
  const time_t t = 1000;
  // The game time of 10081 minutes plays no part here. The expected text is computed because ctime
  // gives local time, and the line break it ends with stays in the row.
  EXPECT_EQ(row.zml, std::string("a<ALIGN hstyle=right>") + std::ctime(&t) + "  ");
}

TEST_F(menu_helpers_test, rows_compare_newest_first_and_saves_of_one_second_by_name) {
  ui_list_t* l = list();
  const struct {
    const char* name;
    uint32_t time;
  } rows_in[] = {{"s0", 5}, {"late", 9}, {"s1", 5}, {"s1", 5}};
  for (const auto& r : rows_in) {
    ui_list_item_t row;
    row.text = r.name;
    row.data = r.time;
    row.mask = LIST_TEXT | LIST_DATA;
    l->append_item(row);
  }
  // A positive result puts the first row after the second: time 5 is older than 9. Each unequal
  // pair is also compared the other way round, since a sort needs the signs to agree.
  EXPECT_EQ(compare_list_rows(l, 0, 1), 1);
  EXPECT_EQ(compare_list_rows(l, 1, 0), -1);
  EXPECT_EQ(compare_list_rows(l, 0, 2), 1) << "one second: s1 before s0, whatever the folder lists first";
  EXPECT_EQ(compare_list_rows(l, 2, 0), -1);
  EXPECT_EQ(compare_list_rows(l, 2, 3), 0);
}

// show_menu by the world's mode: the menu and the background shown, the
// options frame hidden, the configuration stored.
TEST_F(menu_helpers_test, show_menu_returns_to_the_menu_of_the_world) {
  for (const char* f : {"ui/mmain.esc", "ui/mbackground.esc", "ui/mgbackground.esc"}) sample(f);
  put("ui/mgame.esc", "def ui.window { name:\"game\" }\n");
  put("ui/options/moptionsbase.esc", "def ui.window { name:\"optionsbase\" }\n");
  struct {
    int mode;
    const char* menu;  // null: none
    const char* background;
  } cases[] = {{WORLD_MENU, "main", "/ui/mbackground.esc"},
               {WORLD_GAME, "game", "/ui/mgbackground.esc"},
               {WORLD_PREVIEW, "game", "/ui/mgbackground.esc"},
               {WORLD_EDITOR, nullptr, "/ui/mgbackground.esc"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.mode);
    bridge_registry_t* r = world(c.mode);
    // Removed in each round, so that the file found at the end was written by this round's
    // show_menu().
    std::filesystem::remove(tree.home() + "/config.cfg");
    c_item_t* options = menu_window(MENU_OPTIONS, true);
    // Shown first, so that finding it hidden later proves something.
    registry_ui_calls()->wshow(options, 0);
    // Only inserted, not shown; if it is visible after show_menu(), that call showed it.
    c_item_t* bg = r->insert_window("menu_bgr", "background", 16, c.background);
    ASSERT_NE(bg, nullptr);
    show_menu();
    frames(1);
    EXPECT_FALSE(shown(options));
    EXPECT_EQ(shown(bg), c.menu != nullptr);
    if (c.menu) {
      c_item_t* menu = r->find_window("menu", c.menu);
      ASSERT_NE(menu, nullptr);
      EXPECT_TRUE(shown(menu));
    } else {
      // In the editor no menu may be found, although the earlier rounds opened some in this group.
      EXPECT_EQ(r->find_window("menu", nullptr), nullptr);
    }
    EXPECT_TRUE(std::filesystem::exists(tree.home() + "/config.cfg"));
  }
}

TEST_F(menu_helpers_test, the_menu_key_and_pause_go_and_come_back) {
  world(WORLD_GAME);
  auto bound = [] {
    inp_trigger_t* t = vxapi::_inp_search_trigger_command("game_menu", nullptr);
    // The null check matters: if neither lookup found a trigger, the two nulls would compare equal
    // and pass as bound.
    return t && t == vxapi::_inp_get_trigger_name("esc");
  };
  bind_game_menu();
  EXPECT_TRUE(bound());
  EXPECT_TRUE(registry_pause_allowed(registry()));
  // Returns the new state: true when the pause begins, false when it ends.
  EXPECT_TRUE(bridge->toggle_pause());
  EXPECT_FALSE(bridge->toggle_pause());
  unbind_game_menu();
  EXPECT_FALSE(bound());
  EXPECT_FALSE(registry_pause_allowed(registry()));
  EXPECT_FALSE(bridge->toggle_pause()) << "pause does nothing";
  // The one pause made so far was ended again, and the refused call added nothing.
  EXPECT_EQ(bridge->pause_count, 0);
  bind_game_menu();
  EXPECT_TRUE(bound());
  EXPECT_TRUE(bridge->toggle_pause());
  EXPECT_EQ(bridge->pause_count, 1);
}

TEST_F(menu_helpers_test, a_web_link_hands_the_foreground_away_and_opens_the_address) {
  sample("defs/ui/links.def");
  // Drops calls recorded earlier, so that the indices below start with the first link.
  w32::clear_calls();
  open_web_site(web_site_t::maker);
  open_web_site(web_site_t::publisher);
  std::vector<std::string> calls;
  for (const w32::call_t& c : w32::calls()) calls.push_back(c.fn + "(" + c.args + ")");
  // Three calls for each site: two posted messages, then the open. The assertion stops the test
  // before a short list is indexed.
  ASSERT_EQ(calls.size(), 6u);
  EXPECT_NE(calls[0].find("PostMessageA"), std::string::npos);
  EXPECT_NE(calls[0].find(", 0x6, 0, 0"), std::string::npos) << calls[0];
  EXPECT_NE(calls[1].find(", 0x1c, 0, 0"), std::string::npos) << calls[1];
  EXPECT_NE(calls[2].find("\"open\", \"https://kolvar.example.org/\""), std::string::npos) << calls[2];
  EXPECT_NE(calls[2].find(", 3)"), std::string::npos) << calls[2];
  EXPECT_NE(calls[5].find("publisher.example.org"), std::string::npos) << calls[5];
}

}  // namespace
