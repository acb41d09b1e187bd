/*
 * Checks the engine's virtual file system against real folders on disk. Most tests put host files
 * below a base and a home folder, act through the file system's own calls, then read the host
 * files back to see which folder was touched. The rule behind them is that home lies over base: a
 * read takes the home copy first, while writes, renames and removals act on home and leave base as
 * it was. The mount tests change which devices exist, and the last test needs no mount, since it
 * looks at environment variables alone.
 */
#include "vx/vfs.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "engine/vfs/temp_tree.h"
#include "support/log_capture.h"
#include "vx/api.h"

namespace {

class vfs_test : public ::testing::Test {
 protected:
  void SetUp() override { tree.mount(); }
  void TearDown() override { temp_tree_t::unmount(); }
  // GoogleTest builds a new fixture object for each test, so each one starts with empty folders.
  // They are deleted by the member's destructor, after TearDown has unmounted them.
  temp_tree_t tree;
};

TEST_F(vfs_test, reads_look_in_home_first_then_in_base) {
  temp_tree_t::put(tree.base(), "a.txt", "base a");
  temp_tree_t::put(tree.home(), "a.txt", "home a");
  temp_tree_t::put(tree.base(), "defs/b.def", "base b");
  EXPECT_EQ(vfs_text("/a.txt"), "home a");
  EXPECT_EQ(vfs_text("/defs/b.def"), "base b");
  // Backslashes and a missing leading slash lead to the same file as "/defs/b.def".
  EXPECT_EQ(vfs_text("defs\\b.def"), "base b");
  EXPECT_EQ(vfs_text("/missing.txt"), "<missing>");
  // The device name comes back with a trailing slash, although mount() passed the folder without
  // one.
  EXPECT_STREQ(vfs_get_fallback_device(), (tree.home() + "/").c_str());
}

TEST_F(vfs_test, open_flags) {
  // One row is one open of "/f": the files present beforehand, the flags, the text written,
  // whether the open succeeds and what home holds afterwards. A null text means nothing is
  // written.
  struct {
    const char* what;
    const char* in_base;  // null: no such file in base
    const char* in_home;  // null: no such file in home
    uint32_t flags;
    const char* write;
    bool opens;
    const char* home_after;  // "<missing>" when home must not have the file
  } cases[] = {
      {"read of a missing file", nullptr, nullptr, VFS_O_READ, nullptr, false, "<missing>"},
      {"replace truncates", nullptr, "old text", VFS_O_REPLACE, "new", true, "new"},
      {"replace of a base file writes home", "base text", nullptr, VFS_O_REPLACE, "new", true, "new"},
      {"exclusive create of a new file", nullptr, nullptr, VFS_O_CREATE_NEW, "png", true, "png"},
      {"exclusive create over a home file", nullptr, "kept", VFS_O_CREATE_NEW, "x", false, "kept"},
      {"exclusive create over a base file", "kept", nullptr, VFS_O_CREATE_NEW, "x", false, "<missing>"},
      {"append", nullptr, "one,", VFS_O_WRITE | VFS_O_APPEND | VFS_O_CREATE, "two", true, "one,two"},
      {"write without truncate starts from the base file", "abcdef", nullptr, VFS_O_WRITE | VFS_O_CREATE, "XY", true,
       "XYcdef"},
      {"unknown flags", nullptr, "kept", 0x8000, nullptr, false, "kept"},
  };
  // In the row without truncate, the base text "abcdef" is carried over to home and "XY" replaces
  // its first two characters, giving "XYcdef" there. In the exclusive rows a file in base counts
  // as existing just as one in home does, so the open fails and home gains no file.
  for (auto& c : cases) {
    // Both copies go before the next row, or a file left by the last one would change which device
    // answers.
    std::system(("rm -rf '" + tree.base() + "/f' '" + tree.home() + "/f'").c_str());
    if (c.in_base) temp_tree_t::put(tree.base(), "f", c.in_base);
    if (c.in_home) temp_tree_t::put(tree.home(), "f", c.in_home);
    vfs_file_t* f = _vfs_open("/f", c.flags, 0666);
    EXPECT_EQ(f != nullptr, c.opens) << c.what;
    if (f && c.write) {
      int n = static_cast<int>(std::strlen(c.write));
      EXPECT_EQ(vfs_write(f, c.write, static_cast<uint32_t>(n)), n) << c.what;
    }
    // Reached with a null handle too, in the rows where the open fails. The files are compared
    // after this, when the written text no longer depends on an open handle.
    vfs_close(f);
    EXPECT_EQ(temp_tree_t::get(tree.home() + "/f"), c.home_after) << c.what;
    // Lower devices are only ever read.
    EXPECT_EQ(temp_tree_t::get(tree.base() + "/f"), c.in_base ? c.in_base : "<missing>") << c.what;
  }
}

TEST_F(vfs_test, a_directory_reads_as_its_sorted_merged_listing) {
  temp_tree_t::put(tree.base(), "makes/truck/volvo/description.def", "");
  temp_tree_t::put(tree.base(), "makes/truck/daf/description.def", "");
  temp_tree_t::put(tree.base(), "makes/truck/scania.txt", "");
  temp_tree_t::put(tree.home(), "makes/truck/man/description.def", "");
  temp_tree_t::put(tree.home(), "makes/truck/daf/extra.def", "");
  // The folder exists on both devices: base gives daf, scania.txt and volvo, home gives daf and
  // man. The listing is their union, so daf appears once.
  vfs_file_t* f = _vfs_open("/makes/truck/", VFS_O_LISTING, 0666);
  ASSERT_NE(f, nullptr);
  vfs_stat_t st{};
  ASSERT_TRUE(vfs_fstat(f, &st));
  EXPECT_EQ(st.mode & VFS_S_IFMT, VFS_S_IFDIR);
  // Small chunks: a listing may be read in any sizes.
  std::string all;
  // Three bytes cannot hold even "daf" with its terminator, so names are split across reads.
  char buf[3];
  int n;
  while ((n = vfs_read(f, buf, sizeof buf)) > 0) all.append(buf, static_cast<size_t>(n));
  vfs_close(f);
  // Each name ends in a zero and one more zero ends the list: 4 + 4 + 11 + 6 + 1 = 26 bytes. The
  // length is passed because the string would otherwise stop at the first zero.
  EXPECT_EQ(all, std::string("daf\0man\0scania.txt\0volvo\0\0", 26));
  EXPECT_EQ(st.size, all.size());
  // A folder cannot be opened for replacing, and a folder found on no device gives null, not an
  // empty listing.
  EXPECT_EQ(_vfs_open("/makes/truck", VFS_O_REPLACE, 0666), nullptr);
  EXPECT_EQ(_vfs_open("/makes/bus/", VFS_O_READ, 0666), nullptr);
}

TEST_F(vfs_test, stat_gives_size_type_and_time) {
  temp_tree_t::put(tree.base(), "maps/usa.mbd", "12345");
  vfs_stat_t st{};
  ASSERT_TRUE(vfs_stat("/maps/usa.mbd", &st));
  EXPECT_EQ(st.size, 5u);
  EXPECT_EQ(st.mode & VFS_S_IFMT, VFS_S_IFREG);
  // As Unix seconds this lies in 2001, so a file made just now must be later, while a time left at
  // zero fails.
  EXPECT_GT(st.mtime, 1000000000);
  ASSERT_TRUE(vfs_stat("/maps", &st));
  EXPECT_EQ(st.mode & VFS_S_IFMT, VFS_S_IFDIR);
  EXPECT_FALSE(vfs_stat("/maps/none.mbd", &st));
}

TEST_F(vfs_test, names_never_leave_their_device) {
  // The file sits beside base and home, one step above either device's root, so a single ".." that
  // got through would reach it.
  temp_tree_t::put(tree.root(), "secret.txt", "secret");
  std::string host_secret = tree.root() + "/secret.txt";
  log_capture_t log;
  // The third name goes down one folder and up two. The last merely returns to the device's root,
  // yet it has to fail as well.
  const char* names[] = {"/../secret.txt", "..\\secret.txt", "/a/../../secret.txt", "/maps/.."};
  for (const char* n : names) {
    EXPECT_EQ(vfs_text(n), "<missing>") << n;
    vfs_stat_t st{};
    EXPECT_FALSE(vfs_stat(n, &st)) << n;
    EXPECT_FALSE(vfs_put(n, "overwritten")) << n;
    EXPECT_FALSE(vfs_unlink(n)) << n;
  }
  // A host path is only a name inside the device.
  EXPECT_EQ(vfs_text(host_secret.c_str()), "<missing>");
  // The absolute host path is taken as a path below home. The write makes the whole chain of
  // folders there and leaves the real file alone.
  EXPECT_TRUE(vfs_put(host_secret.c_str(), "overwritten"));
  EXPECT_EQ(temp_tree_t::get(tree.home() + host_secret), "overwritten");
  EXPECT_EQ(temp_tree_t::get(host_secret), "secret");
  EXPECT_TRUE(log.contains("[vfs] Refusing the name '/../secret.txt': it leaves its device"));
  // Backslashes turn into slashes, doubled slashes and "." parts vanish, a trailing slash goes and
  // a leading one is added. "..y" stays, since it is an ordinary name that just begins with two
  // dots.
  struct {
    const char* in;
    const char* out;
  } forms[] = {{"a\\b//c/./d/", "/a/b/c/d"}, {"/", "/"}, {"config.cfg", "/config.cfg"}, {"/x/..y", "/x/..y"}};
  for (auto& f : forms) {
    char buf[64];
    ASSERT_TRUE(vx_vfs_normalize(f.in, buf, sizeof buf)) << f.in;
    EXPECT_STREQ(buf, f.out);
  }
}

TEST_F(vfs_test, folders_renames_copies_and_removal_act_on_home) {
  // "/saves" does not exist yet, so the call must make the parent too. Repeating it on an existing
  // folder still succeeds.
  ASSERT_TRUE(_vfs_mkdir("/saves/slot1", 0777));
  EXPECT_TRUE(_vfs_mkdir("/saves/slot1", 0777));
  vfs_stat_t st{};
  ASSERT_TRUE(vfs_stat("/saves/slot1", &st));
  EXPECT_EQ(st.mode & VFS_S_IFMT, VFS_S_IFDIR);

  ASSERT_TRUE(vfs_put("/saves/a.sav", "new"));
  ASSERT_TRUE(vfs_put("/saves/b.sav", "old"));
  // The target already exists and is replaced, so "b.sav" ends up with the text of "a.sav".
  ASSERT_TRUE(vfs_rename("/saves/a.sav", "/saves/b.sav"));
  EXPECT_EQ(vfs_text("/saves/b.sav"), "new");
  EXPECT_EQ(vfs_text("/saves/a.sav"), "<missing>");

  temp_tree_t::put(tree.base(), "defs/economy.def", "from base");
  // The source is found in base, the copy is written to home.
  ASSERT_TRUE(vfs_copy("/defs/economy.def", "/saves/economy.def"));
  EXPECT_EQ(temp_tree_t::get(tree.home() + "/saves/economy.def"), "from base");
  ASSERT_TRUE(vfs_put("/defs/economy.def", "home copy"));
  EXPECT_EQ(vfs_text("/defs/economy.def"), "home copy");
  // Removing the home copy shows the base file again; the base file cannot be removed.
  ASSERT_TRUE(vfs_unlink("/defs/economy.def"));
  EXPECT_EQ(vfs_text("/defs/economy.def"), "from base");
  EXPECT_FALSE(vfs_unlink("/defs/economy.def"));

  std::string host_file = tree.root() + "/outside.txt";
  // The second path is a plain host path outside both devices; to_vfs_copy below brings the same
  // file back in, making "/imported" on the way.
  ASSERT_TRUE(from_vfs_copy("/saves/b.sav", host_file.c_str()));
  EXPECT_EQ(temp_tree_t::get(host_file), "new");
  ASSERT_TRUE(to_vfs_copy(host_file.c_str(), "/imported/b.sav"));
  EXPECT_EQ(vfs_text("/imported/b.sav"), "new");
}

TEST_F(vfs_test, seek_read_and_write) {
  ASSERT_TRUE(vfs_put("/edit.ini", "0123456789"));
  // Opened without truncating, so the ten digits stay and the write changes just the two at
  // offsets 4 and 5.
  vfs_file_t* f = _vfs_open("/edit.ini", VFS_O_WRITE | VFS_O_CREATE, 0666);
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(vfs_seek(f, 4, VFS_SEEK_SET), 4);
  EXPECT_EQ(vfs_write(f, "ab", 2), 2);
  // Seeks return the new offset: one before the end of ten bytes is 9. An origin of 7 is not known
  // and gives -1.
  EXPECT_EQ(vfs_seek(f, -1, VFS_SEEK_END), 9);
  EXPECT_EQ(vfs_seek(f, 0, 7), -1);
  vfs_close(f);
  EXPECT_EQ(vfs_text("/edit.ini"), "0123ab6789");
  f = _vfs_open("/edit.ini", VFS_O_READ, 0666);
  char buf[4] = {};
  EXPECT_EQ(vfs_seek(f, 8, VFS_SEEK_SET), 8);
  // From offset 8 two bytes are left, so a read of four returns 2, and the next returns 0 for end
  // of file.
  EXPECT_EQ(vfs_read(f, buf, sizeof buf), 2);
  EXPECT_EQ(vfs_read(f, buf, sizeof buf), 0);
  EXPECT_EQ(vfs_write(f, "x", 1), -1);
  vfs_close(f);
}

TEST_F(vfs_test, mounts_by_priority_and_without_a_writable_device) {
  // A third folder outside base and home, so its file can be seen only through the mount below.
  std::string maps = tree.root() + "/maps";
  temp_tree_t::put(maps, "usa.mbd", "mounted");
  temp_tree_t::put(tree.base(), "maps/usa.mbd", "base");
  ASSERT_TRUE(_vfs_mount_device("/maps", maps.c_str(), 9999, VFS_DEV_READ_ONLY));
  EXPECT_EQ(vfs_text("/maps/usa.mbd"), "mounted");
  EXPECT_STREQ(vfs_get_device_name("/maps/usa.mbd"), (maps + "/").c_str());
  EXPECT_FALSE(_vfs_mount_device("/x", (tree.root() + "/no_such_folder").c_str(), 1, VFS_DEV_WRITABLE));

  log_capture_t log;
  // What remains is base and the read-only "/maps" mount, and neither accepts a write.
  vfs_reset_fallback_device();
  EXPECT_EQ(vfs_get_fallback_device(), nullptr);
  EXPECT_FALSE(vfs_put("/config.cfg", "x"));
  EXPECT_TRUE(log.contains("[vfs] '/config.cfg': no device takes writes"));
  // A writable mount takes writes when no fallback is set.
  ASSERT_TRUE(_vfs_mount_device("/", tree.home().c_str(), 9999, VFS_DEV_WRITABLE));
  EXPECT_TRUE(vfs_put("/config.cfg", "x"));
  EXPECT_EQ(temp_tree_t::get(tree.home() + "/config.cfg"), "x");
}

TEST_F(vfs_test, the_base_device_follows_the_data_option) {
  temp_tree_t::put(tree.base(), "one.txt", "1");
  EXPECT_EQ(vfs_text("/one.txt"), "1");
  std::string other = tree.root() + "/other";
  temp_tree_t::put(other, "two.txt", "2");
  // The option changes while the tree is mounted. No new mount call follows, yet the next lookup
  // must already use the other folder.
  vx_host_set_option("data", other.c_str());
  EXPECT_EQ(vfs_text("/one.txt"), "<missing>");
  EXPECT_EQ(vfs_text("/two.txt"), "2");
}

TEST(vfs_home, default_home_folder) {
  const char* xdg = std::getenv("XDG_DATA_HOME");
  const char* home = std::getenv("HOME");
  // Copied before the variables are changed, since the pointers from getenv may not survive
  // setenv.
  std::string keep_xdg = xdg ? xdg : "", keep_home = home ? home : "";
  char buf[256];
  setenv("XDG_DATA_HOME", "/data/xdg", 1);
  ASSERT_TRUE(vx_vfs_default_home(buf, sizeof buf));
  EXPECT_STREQ(buf, "/data/xdg/kolvar");
  // XDG_DATA_HOME wins while it is set; without it the folder is built from HOME plus
  // ".local/share".
  unsetenv("XDG_DATA_HOME");
  setenv("HOME", "/home/player", 1);
  ASSERT_TRUE(vx_vfs_default_home(buf, sizeof buf));
  EXPECT_STREQ(buf, "/home/player/.local/share/kolvar");
  // XDG_DATA_HOME is already unset here, so it needs putting back only if it had a value. HOME was
  // overwritten, so it must be restored or removed.
  if (xdg) setenv("XDG_DATA_HOME", keep_xdg.c_str(), 1);
  if (home)
    setenv("HOME", keep_home.c_str(), 1);
  else
    unsetenv("HOME");
}

}  // namespace
