/*
 * Checks the key binding layer end to end: the impulse table, the four built-in binding sets, how
 * sets are layered onto the triggers, and the player's own changes kept in /controls.def. The sets
 * exist only while the definition pool has a user: the first create parses the built-in texts and
 * reads the player's file, and the last release writes that file and clears the pointers. Most
 * tests therefore follow the order create, restore or change, then release, and look at triggers,
 * log lines or the file on disk. Each test gets a temporary home directory, so a saved file cannot
 * leak into the next one.
 */
#include "frame/key_bindings.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdlib>
#include <set>
#include <string>

#include "base/engine_api.h"
#include "engine/def/binding_texts.h"
#include "engine/vfs/temp_tree.h"
#include "frame/game_defs.h"
#include "module_fixture.h"
#include "support/log_capture.h"
#include "vx/def.h"
#include "vx/inp.h"

namespace {

// Gives each test a fresh home directory and a reset input layer, with helpers that read back what
// the triggers hold.
class key_bindings_test : public module_test {
 protected:
  void SetUp() override {
    module_test::SetUp();
    tree.mount();
    vx_inp_reset();
  }
  // The pool is released while the tree is still mounted, because the last release writes
  // controls.def into it. The loop covers a test that stopped at a failed ASSERT with one or more
  // users still counted.
  void TearDown() override {
    while (game_def_pool_users() > 0) release_game_def_pool();
    vx_inp_reset();
    module_test::TearDown();
    temp_tree_t::unmount();
  }
  std::string controls_path() const { return tree.home() + "/controls.def"; }
  // What a trigger is bound to now: its impulse name, else its command.
  static std::string bound(const char* trigger) {
    // An unknown trigger gives "<no trigger>" and a known but unbound one gives "", so a misspelt
    // name in a test cannot pass for an unbound key.
    inp_trigger_t* t = vxapi::_inp_get_trigger_name(trigger);
    if (!t) return "<no trigger>";
    if (t->impulse) return t->impulse->name;
    return t->command;
  }
  // Triggers that carry an impulse or a command.
  static int bound_triggers() {
    int n = 0;
    // Codes without a trigger return null and are skipped, so the count depends on bindings alone
    // and not on how densely the code range is filled.
    for (int code = 0; code < INP_JOYSTICK + INP_JOYSTICK_COUNT; ++code)
      if (inp_trigger_t* t = vxapi::_inp_get_trigger_code(code))
        if (t->impulse || !t->command.empty()) ++n;
    return n;
  }
  temp_tree_t tree;
};

// Codes must be unique and strictly rising, and names unique as well. The walk stops at the entry
// whose name is null, so n ends as the index of that terminator.
TEST_F(key_bindings_test, impulse_table) {
  std::set<int> codes;
  std::set<std::string> names;
  int n = 0;
  for (const inp_impulse_def_t* i = game_impulses; i->name; ++i, ++n) {
    EXPECT_TRUE(codes.insert(i->code).second) << i->code;
    EXPECT_TRUE(names.insert(i->name).second) << i->name;
    if (n > 0) {
      EXPECT_GT(i->code, (i - 1)->code) << "codes in order";
    }
  }
  EXPECT_EQ(n, 88);
  struct {
    int code;
    const char* name;
  } spots[] = {{50, "edit_1"},         {76, "edit_27"},   {90, "bugreport"}, {100, "forward"}, {117, "mwheeldown"},
               {124, "backspace"},     {135, "camera6"},  {142, "cycle"},   {164, "4wayflasher"},
               {167, "camera_rotate"}, {177, "vo_close"}, {182, "call911"}, {187, "rightmirror-"}};
  for (const auto& s : spots) {
    bool found = false;
    // Codes are unique, so the assignment is reached at most once per spot. Both a missing code
    // and a code with another name leave found false.
    for (const inp_impulse_def_t* i = game_impulses; i->name; ++i)
      if (i->code == s.code) found = std::string(i->name) == s.name;
    EXPECT_TRUE(found) << s.code << " " << s.name;
  }
  // After the first loop n is 88, the index of the terminating entry, whose code must be 0 as well
  // as its name null.
  EXPECT_EQ(game_impulses[n].code, 0);
}

// The texts are compared by content, then the parsed sets by number of bindings, so an entry lost
// in parsing shows up even when the text itself is right.
TEST_F(key_bindings_test, built_in_texts_and_their_counts) {
  EXPECT_STREQ(game_bindings_text, binding_texts::game);
  EXPECT_STREQ(editor_bindings_text, binding_texts::editor);
  EXPECT_STREQ(free_camera_bindings_text, binding_texts::free_camera);
  EXPECT_STREQ(voice_bindings_text, binding_texts::voice);

  log_capture_t log;
  create_game_def_pool();
  EXPECT_EQ(binding_count(default_game_bindings), 46);
  EXPECT_EQ(binding_count(default_editor_bindings), 37);
  EXPECT_EQ(binding_count(default_free_camera_bindings), 15);
  EXPECT_EQ(binding_count(default_voice_bindings), 8);
  EXPECT_EQ(binding_count(user_bindings), 0);
  EXPECT_TRUE(log.lines().empty()) << "no /controls.def is no message: " << log.lines().size();
  // One entry is followed down to its fields: "grave" carries a command with a privileged flag
  // instead of an impulse.
  const def_obj_t* grave = default_game_bindings->find("commands")->find_object("grave");
  ASSERT_NE(grave, nullptr);
  EXPECT_STREQ(grave->get_value("command"), "ui t console:system_02");
  EXPECT_EQ(grave->get_int("privileged"), 1);
}

// A restore takes a base set, the player's set and an optional set on top, where the later one
// wins. It replaces what the triggers held before: after the 46 game bindings the editor set
// leaves exactly 37, and the free camera set 15.
TEST_F(key_bindings_test, combinations_installed) {
  vxapi::inp_init_input(game_impulses);
  create_game_def_pool();
  log_capture_t log;
  vxapi::_inp_restore_bindings(default_game_bindings, user_bindings, nullptr);
  EXPECT_EQ(bound_triggers(), 46);
  EXPECT_TRUE(log.lines().empty()) << "every trigger and impulse of the game set exists";
  EXPECT_EQ(bound("key6"), "camera7");
  EXPECT_EQ(bound("esc"), "");

  // The CB-radio question menu takes the number keys and Escape.
  vxapi::_inp_restore_bindings(default_game_bindings, user_bindings, default_voice_bindings);
  // Only the triggers named by the voice set change hands: Escape and key1 do, while key8 still
  // shows the game's camera9. Restoring without that set brings key1 back to camera1.
  EXPECT_EQ(bound("esc"), "vo_close");
  EXPECT_EQ(bound("key1"), "vo_1");
  EXPECT_EQ(bound("key8"), "camera9");
  vxapi::_inp_restore_bindings(default_game_bindings, user_bindings, nullptr);
  EXPECT_EQ(bound("key1"), "camera1");

  vxapi::_inp_restore_bindings(default_editor_bindings, nullptr, nullptr);
  EXPECT_EQ(bound_triggers(), 37);
  EXPECT_EQ(bound("esc"), "edit_8");
  vxapi::_inp_restore_bindings(default_free_camera_bindings, nullptr, nullptr);
  EXPECT_EQ(bound_triggers(), 15);
  EXPECT_TRUE(log.lines().empty());
}

// Takes one changed key through a whole round trip: bind, save, drop all sets from memory, read
// the file again and restore.
TEST_F(key_bindings_test, player_changes_are_saved_and_read_back) {
  vxapi::inp_init_input(game_impulses);
  create_game_def_pool();
  vxapi::_inp_restore_bindings(default_game_bindings, user_bindings, nullptr);
  ASSERT_TRUE(vxapi::_inp_bind_impulse(vxapi::_inp_get_trigger_name("z"), vxapi::_inp_get_impulse_name("horn")));
  save_controls();
  std::string text = temp_tree_t::get(controls_path());
  EXPECT_NE(text.find("horn"), std::string::npos) << text;
  // Saving goes through a ".tmp" file beside the real one, and none may be left over after a
  // successful save.
  EXPECT_FALSE(temp_tree_t::exists(controls_path() + ".tmp"));
  release_game_def_pool();
  EXPECT_EQ(user_bindings, nullptr);
  EXPECT_EQ(default_game_bindings, nullptr);

  create_game_def_pool();
  // Just the one changed key comes back, although dozens of triggers were bound when saving: the
  // file holds the player's differences from the defaults, not the full set.
  EXPECT_EQ(binding_count(user_bindings), 1);
  vxapi::_inp_restore_bindings(default_game_bindings, user_bindings, nullptr);
  EXPECT_EQ(bound("z"), "horn") << "the player's set overrides the defaults";
  EXPECT_EQ(bound("a"), "gearup");
}

// Runs one start and one shutdown for each state the player's file can be in. A file that could
// not be read must still be there unchanged after shutdown, since writing the empty set over it
// would lose the player's keys. Missing, empty and readable files are not errors and are written
// at the last release.
TEST_F(key_bindings_test, controls_files_that_do_not_read) {
  // This text is 44 bytes long: 15 for the first line, 27 for the second and 2 for the last. The
  // zero byte appended to it in one case therefore sits at offset 44, the number its log line must
  // name.
  const std::string good = "def impulses {\n def a { impulse:\"light\" }\n}\n";
  enum kind_t { file, fifo, folder, denied };
  struct {
    const char* name;
    bool present;
    std::string text;
    int user;    // bindings read
    bool error;  // an error line is logged
    bool kept;   // shutdown leaves the file as it was
    kind_t kind = file;
    const char* says = nullptr;  // a line the log must hold
  } cases[] = {
      {"missing", false, "", 0, false, false},
      {"empty", true, "", 0, false, false},
      {"malformed", true, "def impulses { def a { impulse:\"light\" }\n", 0, true, true},
      {"not the syntax", true, "}}}} garbage {", 0, true, true},
      {"good", true, good, 1, false, false},
      {"a zero byte", true, good + std::string("\0def more { }\n", 14), 0, true, true, file,
       "[def] /controls.def: a zero byte at offset 44: not a text file"},
      {"permission", true, good, 0, true, true, denied, "[inp] Cannot read '/controls.def' (Permission denied)"},
      {"a FIFO", true, "", 0, true, true, fifo, "[vfs] Refusing '/controls.def': not a regular file"},
      {"a folder", true, "", 0, true, true, folder, "[vfs] Refusing '/controls.def': a folder, not a file"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The previous case may have left a plain file, a FIFO or a folder under this name, and rm -rf
    // clears all three.
    std::system(("rm -rf '" + controls_path() + "'").c_str());
    if (c.present && c.kind == fifo) {
      ASSERT_EQ(::mkfifo(controls_path().c_str(), 0666), 0);
    }
    if (c.present && c.kind == folder) {
      ASSERT_EQ(::mkdir(controls_path().c_str(), 0777), 0);
    }
    if (c.present && (c.kind == file || c.kind == denied)) temp_tree_t::put(tree.home(), "controls.def", c.text);
    // The file layer's hook stands in for the permission bits (tests may run as root).
    if (c.kind == denied) vx_vfs_inject_fault("/controls.def", VX_VFS_FAULT_OPEN, EACCES);
    log_capture_t log;
    create_game_def_pool();
    // The fault is lifted before the release, so in the denied case the file survives because the
    // failed read was remembered, not because writing fails too.
    vx_vfs_inject_fault(nullptr, 0, 0);
    EXPECT_EQ(binding_count(user_bindings), c.user);
    bool error = false;
    // Any line naming the file counts as an error, so the missing, empty and good cases must not
    // mention it at all.
    for (const std::string& l : log.lines())
      if (l.find("/controls.def") != std::string::npos) error = true;
    EXPECT_EQ(error, c.error);
    if (c.says) {
      EXPECT_TRUE(log.contains(c.says));
    }
    release_game_def_pool();
    // stat looks at the entry without opening it. Opening a FIFO for reading would wait for a
    // writer and hang the test.
    struct stat sb {};
    const bool have = ::stat(controls_path().c_str(), &sb) == 0;
    const bool odd = c.kind == fifo || c.kind == folder;
    // Written as an implication: for plain files it holds at once, while a FIFO or folder must
    // still exist with its type unchanged.
    EXPECT_TRUE(!odd || (have && (sb.st_mode & S_IFMT) == (c.kind == fifo ? S_IFIFO : S_IFDIR)));
    if (c.kind == fifo || c.kind == folder) {
      EXPECT_TRUE(log.contains("'/controls.def' could not be read at start-up: not replaced"));
    } else if (c.kept) {
      EXPECT_EQ(temp_tree_t::get(controls_path()), c.text) << "the player's file is never replaced";
      EXPECT_TRUE(log.contains("'/controls.def' could not be read at start-up: not replaced"));
    } else {
      EXPECT_TRUE(temp_tree_t::exists(controls_path())) << "written at the last release";
    }
  }
  // The last case left a folder in place, which has to go before a plain file can be put there.
  std::system(("rm -rf '" + controls_path() + "'").c_str());
  // After a good start the file is written again.
  temp_tree_t::put(tree.home(), "controls.def", good);
  // A failed read must not outlast its pool. This start reads well, so its release may write
  // again, and a separate pool parses the result to show that the one binding survived.
  create_game_def_pool();
  release_game_def_pool();
  def_pool_t back;
  std::string text = temp_tree_t::get(controls_path());
  ASSERT_TRUE(back.read_from(text.data(), static_cast<uint32_t>(text.size()), "controls"));
  EXPECT_EQ(binding_count(&back), 1);
}

// A folder placed at the ".tmp" name stops the save before it can touch the real file, so both the
// old text and the bindings in memory must come through.
TEST_F(key_bindings_test, write_failure_keeps_the_old_file) {
  const std::string old = "def impulses {\n def a { impulse:\"light\" }\n}\n";
  temp_tree_t::put(tree.home(), "controls.def", old);
  create_game_def_pool();
  ::mkdir((controls_path() + ".tmp").c_str(), 0777);
  log_capture_t log;
  EXPECT_FALSE(write_controls());
  EXPECT_TRUE(log.contains("[inp] Cannot save '/controls.def' (")) << log.lines().size();
  EXPECT_EQ(temp_tree_t::get(controls_path()), old);
  EXPECT_EQ(binding_count(user_bindings), 1) << "the bindings in memory are kept";
}

// The pool counts its users: two creates need two releases, and everything stays valid until the
// second one. The context object is made on first request and returned again afterwards, which is
// why the pool holds one object after two calls.
TEST_F(key_bindings_test, game_pool_and_context) {
  EXPECT_EQ(get_game_context(), nullptr);
  release_game_def_pool();
  EXPECT_EQ(game_def_pool_users(), 0) << "a release without a user does nothing";
  create_game_def_pool();
  create_game_def_pool();
  def_obj_t* ctx = get_game_context();
  ASSERT_NE(ctx, nullptr);
  EXPECT_STREQ(ctx->get_name(), "context");
  EXPECT_EQ(get_game_context(), ctx);
  EXPECT_EQ(game_def_pool->object_count(), 1);
  ctx->set_int("mode", 3);
  release_game_def_pool();
  EXPECT_EQ(get_game_context(), ctx) << "one user left";
  EXPECT_NE(user_bindings, nullptr);
  release_game_def_pool();
  EXPECT_EQ(game_def_pool, nullptr);
  EXPECT_EQ(get_game_context(), nullptr);
  EXPECT_EQ(user_bindings, nullptr);
  EXPECT_TRUE(temp_tree_t::exists(controls_path()));
}

}  // namespace
