/*
 * Checks how text keys are turned into texts from scripts/local.def, and what happens when that
 * table is missing, too large or broken. The fixture writes a table into a temporary tree, loads
 * it and looks keys up; a key without a text comes back as itself. Font keys also depend on the
 * window height, which a host query can supply. The last tests follow the table from the host's
 * message to shutdown, and scan the sources for keys that the sample locale lacks.
 */
#include "frame/translate.h"

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>

#include "engine/vfs/temp_tree.h"
#include "frame/dl_ops.h"
#include "frame/guard_proc.h"
#include "frame/module_state.h"
#include "module_fixture.h"
#include "support/log_capture.h"
#include "vx/item.h"
#include "vx/lcl.h"

namespace {

// One entry for each lookup case: a plain text, an empty one, a "__" key with its own text, and
// font keys that exist only with a number at the end. The lines end in CRLF, which the parser has
// to accept.
const char* const table_text =
    "def translate {\r\n"
    " ui_ok:\"OK\"\r\n"
    " ui_empty:\"\"\r\n"
    " __other:\"other key\"\r\n"
    " __fnt_big_0:\"font 0\"\r\n"
    " __fnt_big_1:\"font 1\"\r\n"
    " __fnt_big_2:\"font 2\"\r\n"
    " __fnt_big_3:\"font 3\"\r\n"
    " __FNT_big_2:\"capitals 2\"\r\n"
    "}\r\n";

// Globals, because the host query is a plain function pointer and has no argument through which a
// test could pass its state.
int query_height = 768;
int query_calls = 0;

void* query(int code, int* width, int* height) {
  ++query_calls;
  EXPECT_EQ(code, 1);
  *width = 1280;
  *height = query_height;
  return nullptr;
}

class translate_test : public module_test {
 protected:
  void SetUp() override {
    module_test::SetUp();
    tree.mount();
    query_calls = 0;
  }
  // The table and the host settings are global, so they are reset here or the next test would
  // start with them.
  void TearDown() override {
    release_local_def();
    dl_host_mode = HOST_MODE_NONE;
    host_window_query = nullptr;
    module_test::TearDown();
    temp_tree_t::unmount();
  }
  // Has an effect only while no earlier load stands; to replace a table, call release_local_def()
  // first.
  void load(const std::string& text) {
    temp_tree_t::put(tree.base(), "scripts/local.def", text);
    load_local_def();
  }
  temp_tree_t tree;
};

TEST_F(translate_test, without_a_table_every_key_is_itself) {
  const char* key = "ui_ok";
  // Compares the pointers, not the text: an unknown key comes back as the very string passed in.
  EXPECT_EQ(game_translate(key), key);
  load_local_def();
  EXPECT_NE(local_def_item, nullptr) << "a missing file still leaves its item referenced";
  EXPECT_EQ(local_def_pool, nullptr);
  EXPECT_EQ(game_translate(key), key);
  load("def other { ui_ok:\"OK\" }");
  EXPECT_EQ(game_translate(key), key) << "the first load stands";
  release_local_def();
  load("def other { ui_ok:\"OK\" }");
  ASSERT_NE(local_def_pool, nullptr);
  EXPECT_EQ(game_translate(key), key) << "no \"translate\" object";
}

TEST_F(translate_test, keys_and_the_font_rule) {
  load(table_text);
  ASSERT_NE(local_def_pool, nullptr);
  // "__fnt_big" has no entry of its own, so the window height picks the number: 768 gives
  // "__fnt_big_2". "__other" has an exact entry and needs no number. An empty text counts as no
  // text, so "ui_empty" comes back as the key.
  struct {
    const char* key;
    const char* want;
  } cases[] = {
      {"ui_ok", "OK"},         {"ui_missing", "ui_missing"}, {"ui_empty", "ui_empty"},     {"__other", "other key"},
      {"__fnt_big", "font 2"}, {"__FNT_big", "capitals 2"},  {"__fnt_none", "__fnt_none"},
  };
  // No message yet: the default window of 1024 by 768.
  for (auto& c : cases) EXPECT_STREQ(game_translate(c.key), c.want) << c.key;
  EXPECT_EQ(query_calls, 0);
}

TEST_F(translate_test, the_host_window_height_picks_the_font) {
  load(table_text);
  dl_host_mode = HOST_MODE_QUERY;
  host_window_query = query;
  struct {
    int height;
    // The heights sit on both sides of each limit: below 600 gives font 0, from 600 font 1, from
    // 720 font 2 and from 1024 font 3.
    const char* want;
  } cases[] = {{599, "font 0"}, {600, "font 1"}, {719, "font 1"}, {720, "font 2"}, {1023, "font 2"}, {1024, "font 3"}};
  for (auto& c : cases) {
    query_height = c.height;
    EXPECT_STREQ(game_translate("__fnt_big"), c.want) << c.height;
  }
  // One query for each font lookup, so the height is not remembered and a resized window takes
  // effect at once.
  EXPECT_EQ(query_calls, 6);
  EXPECT_STREQ(game_translate("ui_ok"), "OK");
  EXPECT_EQ(query_calls, 6) << "plain keys need no window size";
}

TEST_F(translate_test, a_table_above_the_bound_is_refused_without_ending_the_game) {
  temp_tree_t::put(tree.base(), "scripts/local.def", "");
  // truncate() does not create a file, hence the empty one above. It stretches it to 9 << 20 =
  // 9437184 bytes, over the limit of 8 << 20 = 8388608.
  ASSERT_EQ(::truncate((tree.base() + "/scripts/local.def").c_str(), 9 << 20), 0);
  log_capture_t log;
  load_local_def();
  EXPECT_TRUE(
      log.contains("[lcl] /scripts/local.def is too large (9437184 bytes, at most 8388608): texts stay untranslated"));
  // Unlike a missing or broken file, one that is too large leaves no item held.
  EXPECT_EQ(local_def_item, nullptr);
  EXPECT_STREQ(game_translate("ui_ok"), "ui_ok");
}

TEST_F(translate_test, a_broken_table_leaves_the_keys) {
  log_capture_t log;
  load("def translate {\n ui_ok:\"OK\n}\n");
  EXPECT_TRUE(log.contains("[def] /scripts/local.def:2: unterminated string"));
  EXPECT_NE(local_def_item, nullptr);
  EXPECT_EQ(local_def_pool, nullptr);
  EXPECT_STREQ(game_translate("ui_ok"), "ui_ok");
}

TEST_F(translate_test, guard_message_one_releases_the_table_once) {
  temp_tree_t::put(tree.base(), "scripts/local.def", table_text);
  int before = vx_mm_item_count();
  ASSERT_TRUE(game_get_dl_ops()->dl_ops_register(0, 0));
  // Message 1 hands over the host's window query; it also loads the table.
  ASSERT_TRUE(game_get_dl_ops()->dl_ops_message(0, 0, 1, reinterpret_cast<void*>(&query)));
  EXPECT_EQ(dl_host_mode, HOST_MODE_QUERY);
  ASSERT_NE(local_def_pool, nullptr);
  EXPECT_EQ(local_def_item->locks, 1);
  EXPECT_EQ(vx_mm_item_count(), before + 3);  // the table, and the water texture with its pixel block
  EXPECT_STREQ(lcl_translate("@@ui_ok@@", nullptr, 0), "OK");
  log_capture_t log;
  guard_process->deliver_system(SYS_MSG_SHUTDOWN);
  EXPECT_EQ(local_def_item, nullptr);
  EXPECT_EQ(local_def_pool, nullptr);
  EXPECT_EQ(vx_mm_item_count(), before);
  // A second shutdown must find nothing left to release, or the item count would drop below where
  // it began.
  guard_process->deliver_system(SYS_MSG_SHUTDOWN);
  EXPECT_EQ(vx_mm_item_count(), before);
  for (const std::string& l : log.lines()) EXPECT_EQ(l.find("[mm]"), std::string::npos) << l;
}

// Every "@@key@@" that a window script, a definition or the code names has a text in the sample locale,
// so no raw key reaches the screen. A numbered key ("%d") needs its first number.
TEST_F(translate_test, the_sample_locale_holds_every_named_key) {
  temp_tree_t::put(tree.base(), "scripts/local.def", temp_tree_t::get(KV_SOURCE_DIR "/data/scripts/local.def"));
  load_local_def();
  ASSERT_NE(local_def_pool, nullptr);
  namespace fs = std::filesystem;
  const std::regex key_re("@@([A-Za-z0-9_%()]+)@@");
  const std::set<std::string> kinds = {".esc", ".def", ".cfg", ".cpp", ".h"};
  std::set<std::string> missing;
  size_t named = 0;
  for (const char* top : {"/data", "/module"}) {
    for (const auto& e : fs::recursive_directory_iterator(std::string(KV_SOURCE_DIR) + top)) {
      if (!e.is_regular_file() || !kinds.count(e.path().extension().string())) continue;
      // The table itself is skipped, as it is what the keys are checked against.
      if (e.path().filename() == "local.def") continue;
      std::ifstream in(e.path());
      std::stringstream text;
      text << in.rdbuf();
      const std::string body = text.str();
      for (std::sregex_iterator m(body.begin(), body.end(), key_re), end; m != end; ++m) {
        std::string key = (*m)[1];
        const size_t number = key.find("%d");
        // A key such as "ui_day_%d" is looked up as "ui_day_0".
        if (number != std::string::npos) key.replace(number, 2, "0");
        ++named;
        // An untranslated key comes back unchanged, so equal strings mean that it has no text.
        if (!strcmp(game_translate(key.c_str()), key.c_str()))
          missing.insert(key + " (" + fs::relative(e.path(), KV_SOURCE_DIR).string() + ")");
      }
    }
  }
  // Without this a scan that found no files would pass.
  EXPECT_GT(named, 400u) << "the scan found the keys";
  for (const std::string& k : missing) ADD_FAILURE() << "no text for " << k;
}

}  // namespace
