// Player files that cannot be used: each gives its log line and stays on disk
// as it was.
#include <sys/stat.h>

#include <cerrno>
#include <cstdlib>

#include "engine/vfs/temp_tree.h"
#include "support/log_capture.h"
#include "vx/def.h"

namespace {

enum kind_t { regular, fifo, folder, denied };

// Gives each test a mounted tree of its own and a reset console. A case makes a file of some kind,
// runs the engine on it while the log is captured, clears the fault and then checks that the file
// was left alone.
class bad_input_test : public ::testing::Test {
 protected:
  void SetUp() override {
    vx_console_reset();
    tree.mount();
  }
  void TearDown() override {
    // An armed fault would otherwise outlive the test that set it and reach the next one.
    vx_vfs_inject_fault(nullptr, 0, 0);
    temp_tree_t::unmount();
    vx_console_reset();
  }
  // Makes home/rel of the kind; denied is a file the file layer refuses to open.
  void make(const std::string& rel, kind_t kind, const std::string& text) {
    const std::string path = tree.home() + "/" + rel;
    // The case before may have left a FIFO or a folder under this name, on which mkfifo and mkdir
    // would fail.
    std::system(("rm -rf '" + path + "'").c_str());
    if (kind == fifo) {
      // A failed ASSERT leaves only this helper; the calling test runs on.
      ASSERT_EQ(::mkfifo(path.c_str(), 0666), 0);
    } else if (kind == folder) {
      ASSERT_EQ(::mkdir(path.c_str(), 0777), 0);
    } else {
      temp_tree_t::put(tree.home(), rel, text);
    }
    // The hook stands in for the permission bits: tests may run as root.
    if (kind == denied) vx_vfs_inject_fault(("/" + rel).c_str(), VX_VFS_FAULT_OPEN, EACCES);
  }
  // The file is as make left it (a FIFO or folder is never read to check).
  void expect_kept(const std::string& rel, kind_t kind, const std::string& text) {
    const std::string path = tree.home() + "/" + rel;
    struct stat sb {};
    // stat looks at the file without opening it; opening a FIFO to read would wait for a writer.
    ASSERT_EQ(::stat(path.c_str(), &sb), 0) << rel;
    if (kind == fifo) {
      EXPECT_TRUE(S_ISFIFO(sb.st_mode)) << rel;
    } else if (kind == folder) {
      EXPECT_TRUE(S_ISDIR(sb.st_mode)) << rel;
    } else {
      EXPECT_EQ(temp_tree_t::get(path), text) << rel;
    }
    // A write that was given up must not leave its temporary file behind either.
    EXPECT_FALSE(temp_tree_t::exists(path + ".tmp")) << rel;
  }
  temp_tree_t tree;
};

TEST_F(bad_input_test, only_regular_files_open_and_folders_only_as_listings) {
  struct {
    const char* what;
    kind_t kind;
    uint32_t flags;
    bool opens;
    // Null where no particular log line is looked for.
    const char* says;
  } cases[] = {
      {"a FIFO, read", fifo, VFS_O_READ, false, "[vfs] Refusing '/f': not a regular file"},
      {"a FIFO, written", fifo, VFS_O_REPLACE, false, "[vfs] Refusing '/f': not a regular file"},
      {"a folder, read", folder, VFS_O_READ, false, "[vfs] Refusing '/f': a folder, not a file"},
      {"a folder, asked as a listing", folder, VFS_O_LISTING, true, nullptr},
      {"a file, asked as a listing", regular, VFS_O_LISTING, true, nullptr},
      {"denied", denied, VFS_O_READ, false, nullptr},
  };
  for (auto& c : cases) {
    make("f", c.kind, "text");
    log_capture_t log;
    // The refusal must come without waiting: a plain blocking open of a FIFO stalls until the
    // other end is opened, and the test would hang here.
    vfs_file_t* f = _vfs_open("/f", c.flags, 0666);
    EXPECT_EQ(f != nullptr, c.opens) << c.what;
    if (c.says) {
      EXPECT_TRUE(log.contains(c.says)) << c.what;
    }
    if (f) {
      EXPECT_TRUE(vfs_close(f)) << c.what;
    }
    vx_vfs_inject_fault(nullptr, 0, 0);
    expect_kept("f", c.kind, "text");
  }
}

TEST_F(bad_input_test, a_configuration_that_cannot_be_run_is_not_replaced) {
  // Static, so the address handed to the registration stays valid after the test returns.
  static cvar_t v{"g_kept", "default", CVAR_TEXT, 0, 1, nullptr, nullptr, nullptr, false};
  ASSERT_TRUE(_cvar_register_variable(&v, 0));
  // This line is 18 bytes long with its newline, so a zero byte put right after it sits at offset
  // 18, the number in the expected message. The text behind it is given with its length, 19,
  // because a plain C string would end at the zero.
  const std::string good = "set g_kept \"mine\"\n";
  struct {
    const char* what;
    kind_t kind;
    std::string text;
    const char* says;
  } cases[] = {
      {"permission", denied, good, "[con] exec: cannot run '/config.cfg': Permission denied; the file is kept as it is"},
      {"a FIFO", fifo, "", "[vfs] Refusing '/config.cfg': not a regular file"},
      {"a folder", folder, "", "[vfs] Refusing '/config.cfg': a folder, not a file"},
      {"a zero byte", regular, good + std::string("\0set g_kept \"lost\"\n", 19),
       "[con] exec: cannot run '/config.cfg': a zero byte at offset 18; the file is kept as it is"},
  };
  for (auto& c : cases) {
    make("config.cfg", c.kind, c.text);
    log_capture_t log;
    cmd_execute("exec /config.cfg");
    EXPECT_TRUE(log.contains(c.says)) << c.what << ": " << (log.lines().empty() ? "" : log.lines()[0]);
    // In the zero byte case a whole valid line stands before the bad byte, and even that must not
    // run: the value would be "mine".
    EXPECT_STREQ(v.string_value(), "default") << c.what << ": nothing of the file runs";
    // The failed exec above is what makes the store refuse, so the order of the two matters.
    // Writing now would replace the player's settings with defaults.
    EXPECT_FALSE(process_store_cfg("/config.cfg")) << c.what;
    EXPECT_TRUE(log.contains("[cfg] '/config.cfg' could not be read this run: not replaced")) << c.what;
    vx_vfs_inject_fault(nullptr, 0, 0);
    expect_kept("config.cfg", c.kind, c.text);
  }
  // Missing is a first run: the store writes the file, and a good file read later may be replaced.
  std::system(("rm -rf '" + tree.home() + "/config.cfg'").c_str());
  // Running a missing file must not block the store the way an unreadable one does.
  cmd_execute("exec /config.cfg");
  EXPECT_TRUE(process_store_cfg("/config.cfg"));
  make("config.cfg", regular, good);
  cmd_execute("exec /config.cfg");
  EXPECT_STREQ(v.string_value(), "mine");
  EXPECT_TRUE(process_store_cfg("/config.cfg"));
}

TEST_F(bad_input_test, execs_that_fan_out_end_with_one_line_per_refusal) {
  // Twelve files, each running the next four times: 4^11 runs unless capped.
  for (int i = 0; i < 12; ++i) {
    std::string text;
    // The last file, fan11, stays empty and ends the chain. Uncapped it alone would be run 4^11 =
    // 4194304 times.
    for (int k = 0; i < 11 && k < 4; ++k) text += "exec /fan" + std::to_string(i + 1) + ".cfg\n";
    temp_tree_t::put(tree.home(), "fan" + std::to_string(i) + ".cfg", text);
  }
  // Each of the three lines is refused because the file is already running, hence at most 3 log
  // lines.
  const std::string self = "exec /config.cfg\nexec /config.cfg\nexec /config.cfg\n";
  temp_tree_t::put(tree.home(), "config.cfg", self);
  struct {
    const char* line;
    const char* says;
    // Bounds the log as well as the work: refusals must not flood it.
    size_t most_lines;
  } cases[] = {
      {"exec /config.cfg", "[con] exec '/config.cfg': the file is already being executed", 3},
      {"exec /fan0.cfg", "[con] exec '/fan", 2000},
      {"exec ../config.cfg", "[con] exec '../config.cfg': not a name of the file system: not run", 1},
  };
  for (auto& c : cases) {
    log_capture_t log;
    cmd_execute(c.line);
    EXPECT_TRUE(log.contains(c.says)) << c.line;
    EXPECT_LE(log.lines().size(), c.most_lines) << c.line;
    EXPECT_FALSE(log.lines().empty()) << c.line;
  }
  log_capture_t log;
  cmd_execute("exec /fan0.cfg");
  EXPECT_TRUE(log.contains("[con] exec '/fan")) << "a new block counts afresh";
  EXPECT_TRUE(log.contains("one block may start at most 256 execs"));
  EXPECT_EQ(temp_tree_t::get(tree.home() + "/config.cfg"), self);
}

TEST_F(bad_input_test, a_late_close_failure_fails_the_write_and_keeps_the_old_file) {
  static cvar_t v{"g_late", "new", CVAR_TEXT, 0, 1, nullptr, nullptr, nullptr, false};
  ASSERT_TRUE(_cvar_register_variable(&v, 0));
  def_pool_t pool;
  pool.add_object(pool.new_object("shiny"));
  struct {
    const char* file;
    // Lambdas without captures turn into plain function pointers, so both writers fit one table;
    // the first has no use for the pool.
    bool (*write)(const def_pool_t&);
    const char* says;
  } cases[] = {
      {"config.cfg", [](const def_pool_t&) { return process_store_cfg("/config.cfg"); },
       "[cfg] Cannot save '/config.cfg' (Input/output error)"},
      {"edit.def", [](const def_pool_t& p) { return p.save("/edit.def"); },
       "[def] Cannot save '/edit.def' (Input/output error)"},
  };
  for (auto& c : cases) {
    make(c.file, regular, "old bytes\n");
    // The fault strikes at close, after the bytes were handed over, so a writer that looked only
    // at its writes would report success. EIO is the "Input/output error" in the expected lines.
    vx_vfs_inject_fault((std::string("/") + c.file).c_str(), VX_VFS_FAULT_CLOSE, EIO);
    log_capture_t log;
    EXPECT_FALSE(c.write(pool)) << c.file;
    EXPECT_TRUE(log.contains(c.says)) << c.file << ": " << (log.lines().empty() ? "" : log.lines()[0]);
    vx_vfs_inject_fault(nullptr, 0, 0);
    expect_kept(c.file, regular, "old bytes\n");
    // Passing now shows that the fault alone made the first try fail, and that a failed save does
    // not block a later one.
    EXPECT_TRUE(c.write(pool)) << c.file << ": the same write without the fault";
  }
}

TEST_F(bad_input_test, stored_values_with_quotes_and_backslashes_read_back) {
  static cvar_t v{"g_player_name", "Player", CVAR_TEXT, 0, 1, nullptr, nullptr, nullptr, false};
  ASSERT_TRUE(_cvar_register_variable(&v, 0));
  // Each value holds something the console's own syntax uses: quotes, a semicolon, slashes that
  // could start a comment. "C:\trucks\" ends in a backslash, which would swallow the closing quote
  // if stored bare. The empty value must come back as empty, not stay at "other".
  const char* values[] = {"Jo \"Big Rig\" Trucker", "C:\\trucks\\", "a;b // not a comment", "\\\"", ""};
  for (const char* value : values) {
    ASSERT_TRUE(v.set(value));
    ASSERT_TRUE(process_store_cfg("/config.cfg"));
    // Changed in between, so that an exec that sets nothing cannot pass with the value still in
    // place.
    ASSERT_TRUE(v.set("other"));
    cmd_execute("exec /config.cfg");
    EXPECT_STREQ(v.string_value(), value) << temp_tree_t::get(tree.home() + "/config.cfg");
  }
}

}  // namespace
