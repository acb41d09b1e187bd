// ".def" files as items of the resource manager, and pools saved to files.
#include <unistd.h>

#include "engine/vfs/temp_tree.h"
#include "support/log_capture.h"
#include "vx/def.h"
#include "vx/item.h"

namespace {

// Gives each test a mounted temporary tree. Afterwards the resource manager is reset while the
// tree is still mounted, and its budget goes back to 256 MB because one test lowers it to 1000
// bytes.
class def_item_test : public ::testing::Test {
 protected:
  void SetUp() override { tree.mount(); }
  void TearDown() override {
    vx_mm_reset();
    vx_mm_set_budget(size_t(256) << 20);
    temp_tree_t::unmount();
  }
  temp_tree_t tree;
};

TEST_F(def_item_test, a_def_file_loads_as_a_pool_when_pinned) {
  temp_tree_t::put(tree.base(), "defs/economy.def", "def economy {\r\n truck_upgrades:\"1;2;3\"\r\n}\r\n");
  int before = vx_mm_item_count();
  c_item_t* item = mm_precache("/defs/economy.def");
  ASSERT_NE(item, nullptr);
  // Precaching only makes the item; its data is loaded by the pin below.
  EXPECT_FALSE(item->flags & CI_F_RESIDENT);
  auto* pool = static_cast<def_pool_t*>(vx_ci_pin(item));
  ASSERT_NE(pool, nullptr);
  EXPECT_TRUE(item->flags & CI_F_LOADED);
  EXPECT_STREQ(pool->find("economy")->get_value("truck_upgrades"), "1;2;3");
  // The pool is the item's data, so it is used only between the pin and this unpin. Dropping the
  // reference afterwards brings the item count back to where it began.
  vx_ci_unpin(item);
  ci_dec_refs(item);
  EXPECT_EQ(vx_mm_item_count(), before);
  EXPECT_TRUE(mm_integrity());
}

TEST_F(def_item_test, a_bad_file_fails_with_its_name_and_loads_nothing) {
  temp_tree_t::put(tree.base(), "defs/bad.def", "def a {\n k:1\n j:\"open\n}\n");
  temp_tree_t::put(tree.base(), "defs/big.def", "def a { k:\"" + std::string(4000, 'x') + "\" }");
  temp_tree_t::put(tree.base(), "defs/huge.def", "");
  // Stretches the empty file to 17 MB without writing it: 17 << 20 is 17825792 bytes, one megabyte
  // over the reader's limit of 16777216.
  ASSERT_EQ(::truncate((tree.base() + "/defs/huge.def").c_str(), 17 << 20), 0);
  struct {
    const char* name;
    const char* says;
  } cases[] = {
      {"/defs/bad.def", "[def] /defs/bad.def:3: unterminated string"},
      {"/defs/huge.def", "[def] /defs/huge.def: the file is too large (17825792 bytes, at most 16777216)"},
      {"/defs/big.def", "[def] /defs/big.def: not enough memory to read 4014 bytes"},
      {"/defs/none.def", "[def] Cannot open '/defs/none.def'"},
  };
  // Too small for the 4014 bytes of big.def, which are 11 before the run of x, 4000 of them and 3
  // after. The file over the size limit still reports its size, not the lack of memory.
  vx_mm_set_budget(1000);
  for (auto& c : cases) {
    log_capture_t log;
    c_item_t* item = mm_precache(c.name);
    // Even a file that does not exist gets an item, so the failure shows only at the pin.
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(vx_ci_pin(item), nullptr) << c.name;
    // A failed pin holds no lock, so nothing is unpinned here and only the reference is dropped.
    EXPECT_EQ(item->locks, 0) << c.name;
    EXPECT_FALSE(item->flags & CI_F_RESIDENT) << c.name;
    EXPECT_EQ(vx_mm_used_bytes(), 0u) << c.name;
    EXPECT_TRUE(log.contains(c.says)) << c.name << ": " << (log.lines().empty() ? "" : log.lines().back());
    ci_dec_refs(item);
  }
}

TEST_F(def_item_test, a_saved_pool_replaces_the_file_whole) {
  temp_tree_t::put(tree.home(), "controls.def", "old");
  def_pool_t pool;
  const std::string in = "def commands { def f10 { command:\"screenshot\" } }";
  ASSERT_TRUE(pool.read_from(in.data(), static_cast<uint32_t>(in.size()), ""));
  ASSERT_TRUE(pool.save("/controls.def"));
  // The temporary file beside the target must be gone once the save has succeeded.
  EXPECT_FALSE(temp_tree_t::exists(tree.home() + "/controls.def.tmp"));
  std::string text = vfs_text("/controls.def");
  def_pool_t back;
  ASSERT_TRUE(back.read_from(text.data(), static_cast<uint32_t>(text.size()), "/controls.def"));
  EXPECT_TRUE(back.equals(pool));
  // write_to writes into an open file.
  vfs_file_t* f = _vfs_open("/copy.def", VFS_O_REPLACE, 0666);
  ASSERT_TRUE(pool.write_to(f, 0, -1));
  vfs_close(f);
  EXPECT_EQ(vfs_text("/copy.def"), text);
  // Without a device to write to, the old file stays.
  vfs_reset_fallback_device();
  log_capture_t log;
  EXPECT_FALSE(pool.save("/controls.def"));
  EXPECT_TRUE(log.contains("[def] Cannot save '/controls.def'"));
  // Compared with the text of the first save, so a failed save may neither empty nor shorten the
  // file.
  EXPECT_EQ(temp_tree_t::get(tree.home() + "/controls.def"), text);
}

}  // namespace
