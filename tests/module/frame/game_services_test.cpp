
/*
 * Checks the game's free helper functions: text for money, numbers and times, small lookup tables,
 * make listings, the local data size limit, screenshots, draw switches and the message box. The
 * text and table tests run bare and compare what a helper returns or writes into the caller's
 * buffer. The make and screenshot tests mount a temporary tree and read results back from its
 * files and the log, while the message box test runs on a world fixture with a fake handler.
 * Recorders, switches and the handler lookup outlive a test, so tests that change them put them
 * back.
 */
#include <cerrno>
#include <climits>
#include <cstring>
#include <string>
#include <vector>

#include "base/bridge_registry.h"
#include "base/client_calls.h"
#include "base/draw_switches.h"
#include "base/engine_api.h"
#include "base/game_tables.h"
#include "base/game_text.h"
#include "base/local_def_check.h"
#include "base/makes.h"
#include "base/message_box.h"
#include "base/screenshot.h"
#include "doubles/world_fixture.h"
#include "engine/vfs/temp_tree.h"
#include "frame/common_proc.h"
#include "frame/game_client.h"
#include "frame/module_state.h"
#include "module_fixture.h"
#include "support/log_capture.h"
#include "vx/gfx.h"
#include "vx/gfx_rec.h"
#include "vx/oswindow.h"
#include "vx/snd.h"
#include "vx/vfs.h"

namespace {

// The minus goes before the dollar sign, and a negative sum is coloured ff0000ff whatever colour
// the caller passes. Grouping stops at the millions, so INT_MAX gives "$2147,483,647". INT_MIN is
// a case of its own because its magnitude, 2147483648, does not fit an int and cannot be had by
// plain negation.
TEST(game_helpers_text, money) {
  struct {
    int value;
    const char* plain;
    const char* coloured;  // with 0x00ff00ff
  } cases[] = {
      {0, "$0", "<color value=ff00ff>$0<color value=FFFFFFFF>"},
      {999, "$999", "<color value=ff00ff>$999<color value=FFFFFFFF>"},
      {1000, "$1,000", "<color value=ff00ff>$1,000<color value=FFFFFFFF>"},
      {1000000, "$1,000,000", "<color value=ff00ff>$1,000,000<color value=FFFFFFFF>"},
      {1234567, "$1,234,567", "<color value=ff00ff>$1,234,567<color value=FFFFFFFF>"},
      {-5, "-$5", "<color value=ff0000ff>-$5<color value=FFFFFFFF>"},
      {-1500, "-$1,500", "<color value=ff0000ff>-$1,500<color value=FFFFFFFF>"},
      {-1000001, "-$1,000,001", "<color value=ff0000ff>-$1,000,001<color value=FFFFFFFF>"},
      {INT_MAX, "$2147,483,647", "<color value=ff00ff>$2147,483,647<color value=FFFFFFFF>"},
      {INT_MIN, "-$2147,483,648", "<color value=ff0000ff>-$2147,483,648<color value=FFFFFFFF>"},
  };
  for (const auto& c : cases) {
    char out[128];
    format_money(c.value, out, sizeof out);
    EXPECT_STREQ(out, c.plain) << c.value;
    format_money_colored(c.value, out, sizeof out, 0x00FF00FF);
    EXPECT_STREQ(out, c.coloured) << c.value;
  }
  // Four bytes hold three characters and the terminating zero, so "$1,234,567" is cut to "$1,".
  char tiny[4];
  format_money(1234567, tiny, sizeof tiny);
  EXPECT_STREQ(tiny, "$1,");
}

// Groups are split by a space, and a negative number keeps the caller's colour, unlike money.
// Groups after the first are filled with zeros: 1005 gives "1 005", not "1 5".
TEST(game_helpers_text, numbers) {
  struct {
    int value;
    const char* text;
  } cases[] = {
      {0, "<color value=ffffffff>0<color value=FFFFFFFF>"},
      {999, "<color value=ffffffff>999<color value=FFFFFFFF>"},
      {1005, "<color value=ffffffff>1 005<color value=FFFFFFFF>"},
      {12345678, "<color value=ffffffff>12 345 678<color value=FFFFFFFF>"},
      {-1005, "<color value=ffffffff>-1 005<color value=FFFFFFFF>"},
      {-7, "<color value=ffffffff>-7<color value=FFFFFFFF>"},
      {INT_MIN, "<color value=ffffffff>-2147 483 648<color value=FFFFFFFF>"},
  };
  for (const auto& c : cases) {
    char out[128];
    format_number_colored(c.value, out, sizeof out, 0xFFFFFFFF);
    EXPECT_STREQ(out, c.text) << c.value;
  }
}

// Minutes count from Monday midnight and wrap after a week of 10080. So 780 is 13:00 and prints 01
// pm, and -1 is the minute before the week starts, Sunday 11:59 pm. INT_MIN leaves -128 after
// whole weeks, which is minute 9952: six days take 8640, and the 1312 left are 21:52.
TEST(game_helpers_text, clock_times) {
  struct {
    int minutes;
    const char* text;
  } cases[] = {
      {0, "<color value=ff>@@ui_mon@@   12 : 00 @@ui_am@@<color value=FFFFFFFF>"},
      {780, "<color value=ff>@@ui_mon@@   01 : 00 @@ui_pm@@<color value=FFFFFFFF>"},
      {719, "<color value=ff>@@ui_mon@@   11 : 59 @@ui_am@@<color value=FFFFFFFF>"},
      {720, "<color value=ff>@@ui_mon@@   12 : 00 @@ui_pm@@<color value=FFFFFFFF>"},
      {1440 * 6 + 61, "<color value=ff>@@ui_sun@@   01 : 01 @@ui_am@@<color value=FFFFFFFF>"},
      {10080, "<color value=ff>@@ui_mon@@   12 : 00 @@ui_am@@<color value=FFFFFFFF>"},
      {-1, "<color value=ff>@@ui_sun@@   11 : 59 @@ui_pm@@<color value=FFFFFFFF>"},
      {INT_MIN, "<color value=ff>@@ui_sun@@   09 : 52 @@ui_pm@@<color value=FFFFFFFF>"},
  };
  for (const auto& c : cases) {
    char out[128];
    format_game_time(c.minutes, out, sizeof out, 0xFF);
    EXPECT_STREQ(out, c.text) << c.minutes;
  }
}

// Days are printed from one full day on, with ui_day for 1 and ui_days above: 1500 is 1440 + 60,
// one day and 01:00. Hours run to 23, and a negative duration is shown as zero where a clock time
// would wrap.
TEST(game_helpers_text, durations) {
  struct {
    int minutes;
    const char* text;
  } cases[] = {
      {0, "00 : 00"},
      {59, "00 : 59"},
      {1439, "23 : 59"},
      {1500, "1 @@ui_day@@   01 : 00"},
      {2 * 1440 + 5, "2 @@ui_days@@   00 : 05"},
      {8 * 1440, "8 @@ui_days@@   00 : 00"},
      {-30, "00 : 00"},
      {INT_MIN, "00 : 00"},
  };
  for (const auto& c : cases) {
    char out[64];
    format_duration(c.minutes, out, sizeof out);
    EXPECT_STREQ(out, c.text) << c.minutes;
  }
}

TEST(game_helpers_tables, keys_paths_and_spans) {
  for (int code = -1; code < 300; ++code)
    EXPECT_EQ(is_unbindable_key(code), code == 1 || code == 59 || code == 69) << code;
  // 5 and 8 to 12 are gaps, so a plain range check would not pass.
  const std::vector<int> paths = {1, 2, 3, 4, 6, 7, 13};
  for (int id = -1; id < 30; ++id)
    EXPECT_EQ(is_render_path_id(id), std::find(paths.begin(), paths.end(), id) != paths.end()) << id;
  // A quarter covers 25 steps: 74 / 25 is 2, the third quarter, 0.5 to 0.75. Values below 0 get
  // the first quarter and values above 99 the last.
  struct {
    int value;
    const char* span;
  } spans[] = {{-5, "left=0 right=0.25"},   {0, "left=0 right=0.25"},       {24, "left=0 right=0.25"},
               {25, "left=0.25 right=0.5"}, {74, "left=0.5 right=0.75"},    {99, "left=0.75 right=1"},
               {150, "left=0.75 right=1"},  {INT_MIN, "left=0 right=0.25"}, {INT_MAX, "left=0.75 right=1"}};
  for (const auto& s : spans) EXPECT_STREQ(quarter_image_span(s.value), s.span) << s.value;
}

// Removal takes the first name that matches without regard to case, closes the gap and returns how
// many names remain. No match leaves the count at 4. The zeroed array matters, as an empty name
// marks the end of the list.
TEST(game_helpers_tables, name_list_remove) {
  make_name_t names[MAKE_NAMES] = {};
  const char* start[] = {"horn", "Beacon", "spoiler", "horn"};
  for (int i = 0; i < 4; ++i) std::strcpy(names[i], start[i]);
  EXPECT_EQ(name_list_remove(names, "siren"), 4);
  EXPECT_STREQ(names[1], "Beacon");
  EXPECT_EQ(name_list_remove(names, "beacon"), 3);
  EXPECT_STREQ(names[0], "horn");
  EXPECT_STREQ(names[1], "spoiler");
  EXPECT_STREQ(names[2], "horn");
  EXPECT_EQ(names[3][0], 0);
  EXPECT_EQ(name_list_remove(names, "HORN"), 2);  // the first one only
  EXPECT_STREQ(names[0], "spoiler");
  EXPECT_STREQ(names[1], "horn");
  // Fills the last slot as well, so no empty name ends the list and the count has to stop at the
  // array's end. After the removal n63 moves to slot 62 and slot 63 becomes empty.
  for (int i = 0; i < MAKE_NAMES; ++i) std::strcpy(names[i], ("n" + std::to_string(i)).c_str());
  EXPECT_EQ(name_list_remove(names, "n0"), 63);
  EXPECT_STREQ(names[62], "n63");
  EXPECT_EQ(names[63][0], 0);
}

class game_helpers_vfs : public module_test {
 protected:
  void SetUp() override {
    module_test::SetUp();
    tree.mount();
  }
  void TearDown() override {
    module_test::TearDown();
    temp_tree_t::unmount();
  }
  temp_tree_t tree;
};

// Folders from the base and the home tree are merged into one list split by a bar. The share
// folder, names with a leading dot and plain files are left out.
TEST_F(game_helpers_vfs, makes_of_a_kind) {
  const std::string base = tree.base();
  temp_tree_t::put(base, "makes/trucks/volta/description.def", "def trucks { access0:\"horn\" }\n");
  temp_tree_t::put(base, "makes/trucks/share/x.def", "");
  temp_tree_t::put(base, "makes/trucks/.hidden/x.def", "");
  temp_tree_t::put(base, "makes/trucks/readme.txt", "");
  temp_tree_t::put(tree.home(), "makes/trucks/Kestrel/x.def", "");
  // A long name: listings read in small chunks once split such names in two.
  const std::string long_name(120, 'k');
  temp_tree_t::put(base, "makes/trucks/" + long_name + "/x.def", "");

  char out[512];
  list_makes(out, sizeof out, "trucks");
  EXPECT_EQ(std::string(out), "Kestrel|" + long_name + "|volta");
  // Kestrel and its terminating zero need 8 of the 12 bytes; the next name does not fit and is
  // left out whole instead of being cut.
  char small[12];
  list_makes(small, sizeof small, "trucks");
  EXPECT_STREQ(small, "Kestrel");
  // trailers has no folder here, and the others are not plain folder names, not even trucks/volta,
  // which does exist. The buffer holds x before the call, so an empty result proves it was
  // cleared.
  const char* empty_kinds[] = {"trailers", "..", "trucks/volta", ""};
  for (const char* k : empty_kinds) {
    std::strcpy(out, "x");
    list_makes(out, sizeof out, k);
    EXPECT_STREQ(out, "") << k;
  }
}

// The same text is written for two kinds, and the kind picks the block that is read. trucks has 70
// entries for 64 places; in trailers the empty access1 ends the list, so "late" is not reached.
TEST_F(game_helpers_vfs, accessories_of_a_make) {
  std::string def = "def trucks {\n";
  for (int i = 0; i < 70; ++i) def += "  access" + std::to_string(i) + ":\"acc" + std::to_string(i) + "\"\n";
  def += "}\ndef trailers { access0:\"" + std::string(40, 'x') + "\" access1:\"\" access2:\"late\" }\n";
  temp_tree_t::put(tree.base(), "makes/trucks/volta/description.def", def);
  temp_tree_t::put(tree.base(), "makes/trailers/volta/description.def", def);

  make_name_t names[MAKE_NAMES];
  EXPECT_EQ(get_make_accessories(names, "volta", "trucks"), 64);
  EXPECT_STREQ(names[0], "acc0");
  EXPECT_STREQ(names[63], "acc63");
  // One name this time: 40 characters, cut to 31. The slot after it must be emptied, since the
  // truck names were in the array before.
  EXPECT_EQ(get_make_accessories(names, "volta", "trailers"), 1);
  EXPECT_EQ(std::string(names[0]), std::string(31, 'x'));
  EXPECT_EQ(names[1][0], 0);
  // volta/../volta would lead to an existing folder, yet a make has to be a plain name. junk is
  // put in slot 5 to show that a refusal also clears what the array held.
  const char* refused[][2] = {
      {"missing", "trucks"}, {"..", "trucks"}, {"volta/../volta", "trucks"}, {"volta", "buses"}};
  for (const auto& r : refused) {
    std::strcpy(names[5], "junk");
    EXPECT_EQ(get_make_accessories(names, r[0], r[1]), 0) << r[0];
    EXPECT_EQ(names[5][0], 0);
  }
}

TEST_F(game_helpers_vfs, shipped_makes_list_and_describe) {
  vx_host_set_option("data", KV_SOURCE_DIR "/data");
  struct {
    const char* kind;
    const char* make;
    int accessories;
    const char* first;
  } cases[] = {{"truck", "p351", 9, "chassis"}, {"trailer", "boxtrailer", 3, "box"}};
  for (const auto& c : cases) {
    char out[256];
    list_makes(out, sizeof out, c.kind);
    // Bars on both ends let a whole name be matched: |p351| is not found inside a longer name such
    // as p3512.
    EXPECT_NE(("|" + std::string(out) + "|").find("|" + std::string(c.make) + "|"), std::string::npos) << out;
    make_name_t names[MAKE_NAMES];
    EXPECT_EQ(get_make_accessories(names, c.make, c.kind), c.accessories) << c.make;
    EXPECT_STREQ(names[0], c.first);
  }
}

// The limit itself is allowed: 100 bytes pass at 100 and fail at 99. A missing file passes even at
// 0, which the last part checks with a data folder that does not exist.
TEST_F(game_helpers_vfs, the_local_data_file_over_its_limit_is_refused) {
  temp_tree_t::put(tree.base(), "scripts/local.def", std::string(100, 'x'));
  log_capture_t log;
  EXPECT_TRUE(check_local_def_size(100));
  EXPECT_TRUE(log.lines().empty());
  EXPECT_FALSE(check_local_def_size(99));
  EXPECT_TRUE(log.contains("Game data corrupted ! (/scripts/local.def is 100 bytes, at most 99)"));
  temp_tree_t::unmount();
  tree.mount();
  vx_host_set_option("data", (tree.root() + "/nothing").c_str());
  EXPECT_TRUE(check_local_def_size(0));
}

TEST_F(game_helpers_vfs, screenshots_take_the_first_free_number_as_png) {
  temp_tree_t::put(tree.home(), "screenshots/klvr_00000.png", "old0");
  temp_tree_t::put(tree.home(), "screenshots/klvr_00001.png", "old1");
  uint8_t pixels[2 * 3 * 4];
  for (size_t i = 0; i < sizeof pixels; ++i) pixels[i] = static_cast<uint8_t>(i * 9);
  // Width 3, height 2 and 12 bytes a row, which is 3 pixels of 4 bytes.
  const gfx_image_t image{3, 2, 12, pixels};
  log_capture_t log;
  save_screenshot(&image);
  EXPECT_TRUE(log.contains("screen shot: /screenshots/klvr_00002.png"));
  const std::string png = temp_tree_t::get(tree.home() + "/screenshots/klvr_00002.png");
  // Guards the reads below. A PNG starts with 8 bytes of signature, then the header chunk's length
  // and type, so width is at byte 16, height at 20 and bit depth at 24.
  ASSERT_GT(png.size(), 24u);
  EXPECT_EQ(png.substr(0, 8), std::string("\x89PNG\r\n\x1a\n", 8));
  // IHDR: width 3, height 2, 8 bits.
  EXPECT_EQ(png.substr(16, 8), std::string("\0\0\0\3\0\0\0\2", 8));
  EXPECT_EQ(png[24], 8);
  EXPECT_EQ(png.substr(png.size() - 8), std::string("IEND\xae\x42\x60\x82", 8));
  EXPECT_EQ(temp_tree_t::get(tree.home() + "/screenshots/klvr_00000.png"), "old0");
  EXPECT_EQ(temp_tree_t::get(tree.home() + "/screenshots/klvr_00001.png"), "old1");
  save_screenshot(&image);
  EXPECT_TRUE(temp_tree_t::exists(tree.home() + "/screenshots/klvr_00003.png"));
}

// The picture goes to klvr_shot.tmp before it has its numbered name, so a failure at opening or at
// closing must leave neither a new numbered file nor the .tmp behind.
TEST_F(game_helpers_vfs, a_screenshot_that_cannot_be_written_stops_at_the_first_error) {
  uint8_t pixels[2 * 3 * 4] = {};
  const gfx_image_t image{3, 2, 12, pixels};
  struct {
    const char* what;
    int op;
    int err;
    const char* says;
  } cases[] = {
      {"a folder that cannot be written", VX_VFS_FAULT_OPEN, EACCES,
       "screenshot not saved: /screenshots/klvr_shot.tmp cannot be written (Permission denied)"},
      {"a late close failure", VX_VFS_FAULT_CLOSE, EIO,
       "screenshot not saved: /screenshots/klvr_shot.tmp cannot be written (Input/output error)"},
  };
  temp_tree_t::put(tree.home(), "screenshots/klvr_00000.png", "old0");
  for (auto& c : cases) {
    vx_vfs_inject_fault("/screenshots/klvr_shot.tmp", c.op, c.err);
    const int sounds = vx_snd_handle_count();
    log_capture_t log;
    save_screenshot(&image);
    vx_vfs_inject_fault(nullptr, 0, 0);
    EXPECT_TRUE(log.contains(c.says)) << c.what << ": " << (log.lines().empty() ? "" : log.lines()[0]);
    EXPECT_EQ(log.lines().size(), 1u) << c.what;
    EXPECT_EQ(vx_snd_handle_count(), sounds) << c.what << ": no click";
    EXPECT_EQ(temp_tree_t::get(tree.home() + "/screenshots/klvr_00000.png"), "old0") << c.what;
    EXPECT_FALSE(temp_tree_t::exists(tree.home() + "/screenshots/klvr_00001.png")) << c.what;
    EXPECT_FALSE(temp_tree_t::exists(tree.home() + "/screenshots/klvr_shot.tmp")) << c.what;
  }
  save_screenshot(&image);
  EXPECT_TRUE(temp_tree_t::exists(tree.home() + "/screenshots/klvr_00001.png"));
  EXPECT_FALSE(temp_tree_t::exists(tree.home() + "/screenshots/klvr_shot.tmp"));
}

// The command asks for a picture and writes nothing itself; the file appears when gfx_try_capture
// next handles a frame. That call uses up the request, so a second capture writes no second file.
TEST_F(game_helpers_vfs, the_screenshot_command_writes_the_next_captured_frame) {
  vx_host_set_option("data", KV_SOURCE_DIR "/data");
  vxapi::gfx_init_devices();
  {
    // Lives in a block of its own, so it is destroyed before gfx_shutdown_devices ends the devices
    // it used.
    common_proc proc{0};
    ASSERT_TRUE(proc.init_video(video_mode_request("rec", "rec", "320x200x32x0", false), true));
    // Relies on screenshot being the last entry of the table; the name check stops the test if the
    // order changes.
    cmd_t* record = &game_commands[GAME_COMMAND_COUNT - 1];
    ASSERT_STREQ(record->name, "screenshot");
    ASSERT_TRUE(vxapi::cmd_register_command(record));
    log_capture_t log;
    vxapi::cmd_execute("screenshot");
    EXPECT_FALSE(temp_tree_t::exists(tree.home() + "/screenshots/klvr_00000.png"));
    vxapi::gfx_try_capture(proc.get_fbuffer());
    EXPECT_TRUE(log.contains("screen shot: /screenshots/klvr_00000.png"));
    const std::string png = temp_tree_t::get(tree.home() + "/screenshots/klvr_00000.png");
    ASSERT_GT(png.size(), 24u);
    // 320 is 0x140, hence the bytes 01 40, and 200 is 0xc8. The length 8 is passed because the
    // text contains zero bytes.
    EXPECT_EQ(png.substr(16, 8), std::string("\0\0\1\x40\0\0\0\xc8", 8));  // 320 x 200
    vxapi::gfx_try_capture(proc.get_fbuffer());                            // one capture per request
    EXPECT_FALSE(temp_tree_t::exists(tree.home() + "/screenshots/klvr_00001.png"));
    proc.shutdown_video();
    vxapi::cmd_unregister_command("screenshot");
  }
  vxapi::gfx_shutdown_devices();
  gfx_rec_reset();
  vx_oswindow_reset();
}

// Order counts, since draw_switches() is read by index. store is 0 here, where the game client's
// own variables have 1, and the switches are on by default.
TEST(game_helpers_switches, twenty_switches_in_order) {
  const char* names[DRAW_SWITCH_COUNT] = {"g_draw_truck",
                                          "g_draw_truck_wheel",
                                          "g_draw_truck_accessory",
                                          "g_draw_segment",
                                          "g_draw_segment_road",
                                          "g_draw_segment_prefab",
                                          "g_draw_segment_terrain",
                                          "g_draw_segment_other",
                                          "g_draw_segment_decal",
                                          "g_draw_resource",
                                          "g_draw_resource_sign",
                                          "g_draw_resource_mover",
                                          "g_draw_resource_target",
                                          "g_draw_resource_flare",
                                          "g_draw_resource_headquarter",
                                          "g_draw_resource_roadmodel",
                                          "g_draw_resource_trafficlight",
                                          "g_draw_resource_particle",
                                          "g_draw_resource_hinge",
                                          "g_draw_resource_sprite"};
  for (int i = 0; i < DRAW_SWITCH_COUNT; ++i) {
    const cvar_t* v = draw_switches()[i];
    EXPECT_STREQ(v->name, names[i]);
    EXPECT_STREQ(v->def, "1");
    EXPECT_EQ(v->type, CVAR_INT);
    EXPECT_EQ(v->store, 0);
  }
}

class game_helpers_engine : public module_test {};

TEST_F(game_helpers_engine, switches_register_once_and_read_their_values) {
  register_draw_switches();
  register_draw_switches();
  EXPECT_TRUE(g_draw_truck.registered);
  EXPECT_TRUE(draw_switch_on(g_draw_truck));
  ASSERT_TRUE(g_draw_segment_decal.set("0"));
  EXPECT_FALSE(draw_switch_on(g_draw_segment_decal));
  // The switch is a global, so it is turned on again for the tests that follow.
  g_draw_segment_decal.set("1");
}

// The handler of the message-box window, counting the lookups.
struct fake_msgbox : msgbox_calls_t {
  std::string title, text;
  uint32_t buttons = 0;
  bool pause = false;
  uint32_t answer = MSGBOX_OPEN;
  int lookups = 0;
  void fill_message_box(const char* t, const char* x, uint32_t b, bool p) override {
    title = t, text = x, buttons = b, pause = p;
  }
  uint32_t get_answer() const override { return answer; }
};

// The lookup lambda in the test below captures nothing, so it reaches the test's box through this
// global.
fake_msgbox* world_box = nullptr;

class game_helpers_world : public world_test {
 protected:
  // A world started earlier in the same process installs the windows' lookup.
  void SetUp() override {
    world_test::SetUp();
    set_msgbox_handler_lookup(nullptr);
  }
  // Removes the lookup before the base teardown: it would give out a box that lived on the test's
  // stack and is gone by now.
  void TearDown() override {
    set_msgbox_handler_lookup(nullptr);
    world_test::TearDown();
  }
};

TEST_F(game_helpers_world, the_message_box_is_found_or_inserted_in_the_registry) {
  game_bridge_t* bridge = new_bridge();
  fake_msgbox box;
  world_box = &box;
  bridge_registry_t reg(bridge, WORLD_GAME);
  // Without the window code's lookup there is no box.
  EXPECT_FALSE(show_message_box_in(&reg, "t", "x", MSGBOX_CLOSE, false));
  EXPECT_EQ(message_box_answer_in(&reg), MSGBOX_CLOSED);

  set_msgbox_handler_lookup([](c_item_t* window) -> msgbox_calls_t* {
    ++world_box->lookups;
    EXPECT_GT(window->locks, 0);  // pinned while its handler is used
    return world_box;
  });
  ui_trace().clear();
  EXPECT_TRUE(show_message_box_in(&reg, "@@title@@", "@@text@@", MSGBOX_YES_MENU_NO, true));
  EXPECT_EQ(box.title, "@@title@@");
  EXPECT_EQ(box.text, "@@text@@");
  EXPECT_EQ(box.buttons, MSGBOX_YES_MENU_NO);
  EXPECT_TRUE(box.pause);
  const uint32_t answers[] = {MSGBOX_OPEN, MSGBOX_FIRST, MSGBOX_SECOND, MSGBOX_THIRD, MSGBOX_CLOSED};
  for (uint32_t a : answers) {
    box.answer = a;
    EXPECT_EQ(message_box_answer_in(&reg), a);
  }
  EXPECT_TRUE(show_message_box_in(&reg, "t2", "x2", MSGBOX_CLOSE, false));
  // Inserted once, then found; shown modal each time.
  EXPECT_EQ(ui_trace(), (std::vector<std::string>{"insert dialog/msgbox 1 /ui/dialogs/msgbox.esc 1",
                                                  "show msgbox 536870912", "show msgbox 536870912"}));
  c_item_t* w = reg.find_window("dialog", "msgbox");
  ASSERT_NE(w, nullptr);
  EXPECT_EQ(w->locks, 0);
  // Two shows and five answers; the two calls made before the lookup was installed do not count.
  EXPECT_EQ(box.lookups, 7);
  // No client: no current registry, no box.
  EXPECT_EQ(current_registry(), nullptr);
  EXPECT_FALSE(show_message_box("t", "x", MSGBOX_CLOSE, false));
  EXPECT_EQ(message_box_answer(), MSGBOX_CLOSED);
}

TEST(game_helpers_client, without_a_client_nothing_happens) {
  ASSERT_EQ(current_client, nullptr);
  // The 5s here and the 0x55 fill further down are there so that a zero afterwards proves the
  // helper wrote it.
  int w = 5, h = 5;
  get_window_size(&w, &h);
  EXPECT_EQ(w, 0);
  EXPECT_EQ(h, 0);
  gfx_view_t view;
  std::memset(&view, 0x55, sizeof view);
  get_view_params(&view);
  EXPECT_EQ(view.z_far, 0.0f);
  EXPECT_EQ(get_render_path(), 0);
  // From here on there is no result to look at: the test passes if the calls return.
  set_view_params(&view);
  request_video_mode("rec", "rec", "640x480", false);
  client_shutdown_video();
  store_hw_caps();
  end_loading_screen();
  loading_progress(1, 2);
  loading_message("x");
  redraw_frame();
  play_music("/music/a.ogg");
  music_fade_out();
  set_reflection_texture(nullptr);
}

}  // namespace
