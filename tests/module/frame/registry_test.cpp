/*
 * Tests the registry that keeps a world's car colours, map path, windows and held items, by
 * building a bridge_registry_t on a new bridge and reading back its fields, the log and the
 * reference counts. The constructor already reads the colour file, so files and log captures must
 * be in place before it. The end of a registry matters as much as its use, so some tests close it
 * in an inner block and compare counts afterwards. The last test changes from the double UI to the
 * engine's and back.
 */
#include <string>
#include <vector>

#include "base/bridge_registry.h"
#include "doubles/world_fixture.h"
#include "vx/ui.h"

namespace {

class registry_test : public world_test {
 protected:
  void SetUp() override {
    world_test::SetUp();
    bridge = new_bridge();
  }
  game_bridge_t* bridge = nullptr;
};

TEST_F(registry_test, car_colours_come_from_the_definition_file) {
  bridge_registry_t r(bridge, WORLD_GAME);
  ASSERT_EQ(r.color_count, 3);
  EXPECT_EQ(r.colors[0], 0xFF2040C0u);
  EXPECT_EQ(r.colors[1], 255u);
  EXPECT_EQ(r.colors[2], 0x0000FF00u);
  EXPECT_EQ(r.mode, WORLD_GAME);
  EXPECT_FALSE(r.truck_icons_dirty);
  EXPECT_EQ(vx_mm_item_count(), items_before);          // the file's item was let go
  EXPECT_NE(vxapi::cvar_get("g_draw_truck"), nullptr);  // the drawing switches came with the first world
}

TEST_F(registry_test, colour_files_that_are_missing_odd_or_oversized_are_handled) {
  // Counts out of range are clamped, not refused: -5 becomes 0 and 100000 becomes MAX_CAR_COLORS.
  // The expected message spells that limit as 1024, so the constant and the text must change
  // together. A null message means that no log line may mention color.
  struct case_t {
    const char* text;  // null: no file
    int count;
    const char* message;
  } cases[] = {
      {nullptr, 0, "failed to read car color data."},
      {"def other { }\n", 0, nullptr},
      {"def colors { color_count:-5 }\n", 0, "color_count -5 out of range, 0 used"},
      {"def colors { color_count:100000 color1:\"7\" }\n", MAX_CAR_COLORS,
       "color_count 100000 out of range, 1024 used"},
      {"def colors { color_count:2 color0:\"9\" }\n", 2, nullptr},  // color1 missing: 0
  };
  for (const case_t& c : cases) {
    SCOPED_TRACE(c.text ? c.text : "no file");
    std::remove((tree.base() + "/defs/car_colors.def").c_str());
    if (c.text) put("defs/car_colors.def", c.text);
    log_capture_t log;
    bridge_registry_t r(bridge, WORLD_GAME);
    EXPECT_EQ(r.color_count, c.count);
    if (c.message) {
      EXPECT_TRUE(log.contains(c.message));
    } else {
      EXPECT_FALSE(log.contains("color"));
    }
    if (c.count == MAX_CAR_COLORS) {
      EXPECT_EQ(r.colors[1], 7u);
    }
    if (c.count == 2) {
      EXPECT_EQ(r.colors[0], 9u);
      EXPECT_EQ(r.colors[1], 0u);
    }
  }
}

TEST_F(registry_test, map_paths_are_made_from_plain_names_that_fit) {
  // 53 is the longest name that fits: 6 characters for "/maps/", 53 for the name and 4 for ".mbd"
  // make 63, or 64 with the terminating zero. One character more is refused.
  const std::string fits(53, 'm'), too_long(54, 'm');
  struct case_t {
    std::string name;
    bool ok;
    std::string path;  // after the call, starting from "/maps/old.mbd"
  } cases[] = {
      {"road", true, "/maps/road.mbd"},       {"", true, ""},
      {fits, true, "/maps/" + fits + ".mbd"}, {too_long, false, "/maps/old.mbd"},
      {"../etc", false, "/maps/old.mbd"},     {"a/b", false, "/maps/old.mbd"},
      {"c:\\x", false, "/maps/old.mbd"},
  };
  bridge_registry_t r(bridge, WORLD_EDITOR);
  for (const case_t& c : cases) {
    // Each case starts from a known path, which shows that a refused name leaves the old path
    // whole, while an empty name is accepted and clears it.
    ASSERT_TRUE(r.set_map("old"));
    log_capture_t log;
    EXPECT_EQ(r.set_map(c.name.c_str()), c.ok) << c.name;
    EXPECT_EQ(r.map_path(), c.path) << c.name;
    EXPECT_EQ(log.contains("cannot make a map path"), !c.ok) << c.name;
  }
}

TEST_F(registry_test, windows_are_found_in_insertion_order_without_case) {
  bridge_registry_t r(bridge, WORLD_GAME);
  c_item_t* a = r.insert_window("Menu", "Main", 16, "/ui/main.esc");
  c_item_t* b = r.insert_window("menu", "game", 0, "/ui/game.esc");
  c_item_t* c = r.insert_window("hud", "main", 0, "/ui/hud.esc");
  ASSERT_TRUE(a && b && c);
  // A null group or name matches anything. With a null group, "main" fits both a and c, and a wins
  // because it was inserted first. "hud" with "game" finds nothing, since one window must match
  // both parts.
  struct case_t {
    const char* group;
    const char* name;
    c_item_t* want;
  } cases[] = {
      {nullptr, nullptr, a}, {"MENU", "GAME", b}, {nullptr, "main", a}, {"hud", nullptr, c}, {"hud", "game", nullptr}};
  for (const case_t& k : cases)
    EXPECT_EQ(r.find_window(k.group, k.name), k.want) << (k.group ? k.group : "*") << "/" << (k.name ? k.name : "*");
}

TEST_F(registry_test, only_windows_inserted_through_the_registry_are_removed) {
  bridge_registry_t r(bridge, WORLD_GAME);
  c_item_t* mine = r.insert_window("menu", "game", 0, "/ui/game.esc");
  // This window goes straight into the UI, so the registry has no record of it. It must survive
  // the call and is the one window left at the end.
  c_item_t* foreign = double_ui_insert("menu", "other", true);
  log_capture_t log;
  r.remove_window(foreign);
  EXPECT_TRUE(log.contains("<game_bridge_t> removing window not inserted using bridge"));
  EXPECT_NE(double_window(foreign), nullptr);
  r.remove_window(mine);
  EXPECT_EQ(r.windows.count(), 0);
  EXPECT_EQ(r.find_window(nullptr, nullptr), nullptr);
  EXPECT_EQ(double_ui_window_count(), 1);
}

TEST_F(registry_test, hide_then_show_restores_exactly_the_visible_windows) {
  bridge_registry_t r(bridge, WORLD_GAME);
  c_item_t* shown = r.insert_window("a", "shown", 0, "/ui/a.esc");
  c_item_t* hidden = r.insert_window("a", "hidden", 0, "/ui/b.esc");
  c_item_t* later = r.insert_window("a", "later", 0, "/ui/c.esc");
  double_window(shown)->visible = true;
  r.hide_windows();
  EXPECT_FALSE(double_window(shown)->visible);
  // The second hide builds its list from what is visible at that moment. The first call already
  // hid shown, so only later is recorded and only later comes back.
  double_window(later)->visible = true;
  r.hide_windows();  // forgets the first list
  EXPECT_EQ(r.hidden_windows.count(), 1);
  ui_trace().clear();
  r.show_windows();
  EXPECT_EQ(ui_trace(), std::vector<std::string>{"show later 0"});
  EXPECT_FALSE(double_window(shown)->visible);
  EXPECT_FALSE(double_window(hidden)->visible);
  EXPECT_EQ(r.hidden_windows.count(), 0);
}

TEST_F(registry_test, the_avatar_is_replaced_and_every_slot_released_at_the_end) {
  c_item_t* first = double_ui_insert("x", "first", false);
  c_item_t* second = double_ui_insert("x", "second", false);
  const int first_refs = first->refs, second_refs = second->refs;
  const int bridge_locks = bridge->get_lock_count();
  {
    bridge_registry_t r(bridge, WORLD_GAME);
    EXPECT_EQ(bridge->get_lock_count(), bridge_locks + 1);
    r.set_avatar(first);
    r.set_avatar(second);
    // Replacing the avatar gives back the reference on first and takes one on second; setting
    // second again must not change its count.
    EXPECT_EQ(first->refs, first_refs);
    EXPECT_EQ(second->refs, second_refs + 1);
    r.set_avatar(second);  // the same one again keeps it alive
    EXPECT_EQ(second->refs, second_refs + 1);
    EXPECT_TRUE(r.register_traffic(first));
    // The traffic slot is already taken, so second is refused. The counts after the block show
    // that neither the filled slots nor the refused call keep a reference.
    EXPECT_FALSE(r.register_traffic(second));
    EXPECT_TRUE(r.register_police(first));
    r.insert_window("menu", "game", 0, "/ui/game.esc");
  }
  EXPECT_EQ(first->refs, first_refs);
  EXPECT_EQ(second->refs, second_refs);
  EXPECT_EQ(bridge->get_lock_count(), bridge_locks);
  EXPECT_EQ(double_ui_window_count(), 2);  // the registry's window was removed
}

TEST_F(registry_test, the_background_colour_splits_its_word_lowest_byte_first) {
  bridge_registry_t r(bridge, WORLD_EDITOR);
  EXPECT_EQ(r.get_background_color().word, 0u);
  // From lowest to highest the bytes are 00, 40, FF and 80, so the channels become 0, 64/255, 1
  // and 128/255.
  r.set_background_color(0x80FF4000u);
  const bg_color_t& c = r.get_background_color();
  EXPECT_FLOAT_EQ(c.rgba[0], 0.0f);
  EXPECT_FLOAT_EQ(c.rgba[1], 64.0f / 255.0f);
  EXPECT_FLOAT_EQ(c.rgba[2], 1.0f);
  EXPECT_FLOAT_EQ(c.rgba[3], 128.0f / 255.0f);
}

// The product's calls: the windows are the engine's.
TEST_F(registry_test, by_default_the_windows_are_the_engines) {
  // Null selects the engine's UI calls. The double UI has to be installed again at the end, after
  // ui_shutdown, so that later tests do not run on the engine's windows.
  set_registry_ui_calls(nullptr);
  ASSERT_TRUE(ui_init());
  put("ui/a.esc", "def ui.window { }\n");
  put("ui/mbackground.esc", "def ui.window { }\n");
  const int before = vx_ui_window_count();
  {
    bridge_registry_t r(bridge, WORLD_MENU);
    log_capture_t log;
    EXPECT_EQ(r.insert_window("menu", "none", 0, "/ui/missing.esc"), nullptr);
    EXPECT_TRUE(log.contains("/ui/missing.esc: the window script cannot be read"));
    c_item_t* a = r.insert_window("Menu", "First", 0, "/ui/a.esc");
    c_item_t* b = r.insert_window("menu", "second", 0, "/ui/a.esc");
    ASSERT_TRUE(a && b);
    EXPECT_EQ(ui_wget("Menu", "First"), a);
    EXPECT_EQ(r.find_window("MENU", "SECOND"), b);
    EXPECT_EQ(r.find_window(nullptr, nullptr), a);
    ui_wshow(b, 0);
    r.hide_windows();
    EXPECT_EQ(r.hidden_windows.count(), 1);
    EXPECT_FALSE(ui_window_of(b)->visible);
    r.show_windows();
    EXPECT_TRUE(ui_window_of(b)->visible);
    EXPECT_FALSE(ui_window_of(a)->visible);
    r.remove_window(a);
    EXPECT_EQ(vx_ui_window_count(), before + 1);
  }
  EXPECT_EQ(vx_ui_window_count(), before) << "the registry's windows end with it";

  // Here the window belongs to the bridge's own registry, not to one built by the test, and
  // close_world has to take it down.
  ASSERT_TRUE(bridge->show_menu_background());
  c_item_t* bg = ui_wget("menu_bgr", "background");
  ASSERT_NE(bg, nullptr);
  EXPECT_EQ(bridge->registry->find_window("menu_bgr", "background"), bg);
  EXPECT_TRUE(ui_window_of(bg)->visible);
  bridge->close_world();
  EXPECT_EQ(vx_ui_window_count(), before);
  ui_shutdown();
  install_double_ui();
}

}  // namespace
