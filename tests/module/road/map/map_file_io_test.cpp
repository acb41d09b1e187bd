// The map file through the engine's file system, on a fresh home folder.
#include <gtest/gtest.h>

#include <bit>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <limits>

#include "map_builders.h"
#include "module/frame/module_fixture.h"
#include "road/map/map_file.h"
#include "support/log_capture.h"
#include "vx/vfs.h"

namespace {

namespace fs = std::filesystem;

// Reads the disk directly, past the engine's file system, so a test compares what was really
// stored. A file that cannot be opened gives no bytes.
std::vector<uint8_t> host_bytes(const fs::path& p) {
  std::ifstream f(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>()};
}

void put_host_bytes(const fs::path& p, const std::vector<uint8_t>& b) {
  fs::create_directories(p.parent_path());
  std::ofstream f(p, std::ios::binary);
  f.write(reinterpret_cast<const char*>(b.data()), static_cast<std::streamsize>(b.size()));
}

// Writes fail once this many more bytes have gone through; -1 never.
long write_budget = -1;
// The engine call that budget_write passes on to. SetUp fills it in before a test can install the
// replacement.
int (*real_write)(vfs_file_t*, const void*, uint32_t) = nullptr;
// Put in place of the engine's write to act like a disk that fills up. With a budget of 1000 and
// two writes of 600, the first goes through and leaves 400; the second puts down only 400 bytes,
// and a further write fails.
int budget_write(vfs_file_t* f, const void* data, uint32_t size) {
  if (write_budget >= 0) {
    if (static_cast<long>(size) > write_budget) {
      uint32_t part = static_cast<uint32_t>(write_budget);
      write_budget = 0;
      // Part of the data reaches the file before the failure, so the saver meets a half-written
      // file and not just a refused call. With nothing left, the call fails outright.
      return part ? real_write(f, data, part) : -1;
    }
    write_budget -= size;
  }
  return real_write(f, data, size);
}
// Refuses without touching either file, so the save fails after its data has been written.
bool failing_rename(const char*, const char*) { return false; }

// Each test gets its own empty folder under /tmp, set as the engine's fallback device, so
// "/maps/x" in the engine is home/maps/x on disk.
class map_file_io : public module_test {
 protected:
  void SetUp() override {
    module_test::SetUp();
    // mkdtemp writes the folder's name over the X letters, so this has to be a writable array.
    char tmpl[] = "/tmp/kv_map_io_XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    home = tmpl;
    vx_vfs_reset();
    ASSERT_TRUE(vxapi::vfs_set_fallback_device(home.c_str()));
    real_write = vxapi::vfs_write;
  }
  void TearDown() override {
    // The engine calls are shared by the whole process. A test that stops early would otherwise
    // leave its failing write to the next one.
    vxapi::vfs_write = real_write;
    write_budget = -1;
    vx_vfs_reset();
    fs::remove_all(home);
    module_test::TearDown();
  }

  fs::path host(const char* name) const { return home / "maps" / name; }

  fs::path home;
  log_capture_t log;
};

TEST_F(map_file_io, save_then_load_gives_the_map_back) {
  map_data_t m;
  add_node(m, 0, 0, 0);
  add_node(m, 5000, 0, 0);
  add_road(m, 0, 1);
  // 36 bytes for the empty map, 2 nodes of 40 and one road edge of 154 make 270. Save and load
  // both return this size.
  ASSERT_EQ(map_save(m, "/maps/two.mbd"), 270);
  EXPECT_TRUE(log.contains("Map successfuly saved ...."));
  EXPECT_EQ(host_bytes(host("two.mbd")), encode(m));
  // The save goes through a temporary file beside the target, which must be gone after success.
  EXPECT_FALSE(fs::exists(host("two.mbd.tmp")));
  map_data_t back;
  EXPECT_EQ(map_load(back, "/maps/two.mbd", nullptr), 270);
  EXPECT_TRUE(log.contains("Map /maps/two.mbd successfuly loaded ...."));
  EXPECT_EQ(encode(back), encode(m));
}

TEST_F(map_file_io, saving_over_a_map_keeps_the_old_one_as_bak) {
  map_data_t a, b;
  build_chain(a, 3, 0);
  build_chain(b, 5, 100);
  ASSERT_GT(map_save(a, "/maps/usa.mbd"), 0);
  // The first save has nothing to replace, so it makes no backup.
  EXPECT_FALSE(fs::exists(host("usa.mbd.bak")));
  // The editor's sections behind the records belong to the old file too.
  std::vector<uint8_t> old = encode(a);
  // These bytes cannot come from encoding the map, so the backup only matches if the old file
  // itself was kept.
  old.insert(old.end(), editor_section_tag, editor_section_tag + 12);
  put_host_bytes(host("usa.mbd"), old);
  ASSERT_GT(map_save(b, "/maps/usa.mbd"), 0);
  EXPECT_EQ(host_bytes(host("usa.mbd.bak")), old);
  EXPECT_EQ(host_bytes(host("usa.mbd")), encode(b));
}

TEST_F(map_file_io, a_failed_write_or_rename_leaves_the_old_file_whole) {
  map_data_t a, b;
  build_chain(a, 3, 0);
  // Forty nodes make a file of about 12000 bytes, so a budget of 1000 runs out in the middle of
  // it.
  build_chain(b, 40, 0);
  ASSERT_GT(map_save(a, "/maps/usa.mbd"), 0);
  const std::vector<uint8_t> old = host_bytes(host("usa.mbd"));
  vxapi::vfs_write = budget_write;
  // The budgets fail the very first byte, the first write after one byte, and a later point in the
  // data.
  for (long budget : {0L, 1L, 1000L}) {
    write_budget = budget;
    log.clear();
    EXPECT_EQ(map_save(b, "/maps/usa.mbd"), -1) << budget;
    EXPECT_TRUE(log.contains("Cannot write /maps/usa.mbd map file")) << budget;
    EXPECT_EQ(host_bytes(host("usa.mbd")), old) << budget;
    EXPECT_FALSE(fs::exists(host("usa.mbd.tmp"))) << budget;
  }
  write_budget = -1;
  // Here the data is written in full and the last step fails, which must still remove the
  // temporary file.
  auto real_rename = vxapi::vfs_rename;
  vxapi::vfs_rename = failing_rename;
  EXPECT_EQ(map_save(b, "/maps/usa.mbd"), -1);
  vxapi::vfs_rename = real_rename;
  EXPECT_EQ(host_bytes(host("usa.mbd")), old);
  EXPECT_FALSE(fs::exists(host("usa.mbd.tmp")));
  // Every byte written, but the file system fails when the file is closed.
  vx_vfs_inject_fault("/maps/usa.mbd", VX_VFS_FAULT_CLOSE, EIO);
  log.clear();
  EXPECT_EQ(map_save(b, "/maps/usa.mbd"), -1);
  // Takes the fault away again, so that it cannot reach later file calls.
  vx_vfs_inject_fault(nullptr, 0, 0);
  EXPECT_TRUE(log.contains("Cannot write /maps/usa.mbd map file: the write failed"));
  EXPECT_EQ(host_bytes(host("usa.mbd")), old);
  EXPECT_FALSE(fs::exists(host("usa.mbd.tmp")));
}

TEST_F(map_file_io, broken_files_are_refused_with_the_map_and_the_cause) {
  map_data_t src;
  build_chain(src, 6, 0);
  std::vector<uint8_t> good = encode(src);
  std::vector<uint8_t> cut(good.begin(), good.begin() + static_cast<long>(good.size() / 2));
  std::vector<uint8_t> v110 = good;
  // The version is the first word of the file. The rest stays valid, so 110 in place of 111 is the
  // sole cause of refusal.
  put_u32(v110, 0, 110);
  put_host_bytes(host("cut.mbd"), cut);
  put_host_bytes(host("old.mbd"), v110);
  struct {
    const char* path;
    const char* line;
  } cases[] = {
      {"/maps/cut.mbd", "Map file /maps/cut.mbd is broken: the file ends inside"},
      {"/maps/old.mbd", "Incorrect map version. (/maps/old.mbd: version 110"},
      {"/maps/none.mbd", "Cannot open /maps/none.mbd map file"},
      {"/maps/../x.mbd", "Cannot open /maps/../x.mbd map file"},
  };
  for (auto& c : cases) {
    // The map starts with content, because a failed load must leave the caller's map byte for byte
    // as it was, not emptied or half filled.
    map_data_t m;
    build_chain(m, 2, 0);
    const std::vector<uint8_t> before = encode(m);
    log.clear();
    EXPECT_EQ(map_load(m, c.path, nullptr), -1) << c.path;
    EXPECT_TRUE(log.contains(c.line)) << c.path;
    EXPECT_EQ(encode(m), before) << c.path;
  }
}

TEST(map_names, only_plain_names_make_map_paths) {
  struct {
    const char* name;
    const char* path;
  } cases[] = {
      {"usa", "/maps/usa.mbd"},
      {"east coast 2", "/maps/east coast 2.mbd"},
      {"..", nullptr},
      {"../saves/x", nullptr},
      {"a/b", nullptr},
      {"/etc/passwd", nullptr},
      {"a\\b", nullptr},
      {".hidden", nullptr},
      {"", nullptr},
      {nullptr, nullptr},
      {"c:map", nullptr},
      {"tab\tname", nullptr},
      {"a234567890123456789012345678901234567890123456789012345", nullptr},
  };
  for (auto& c : cases) {
    // The buffer starts with text in it, so the check below proves that a refused name empties it
    // and leaves no old path behind. The long last name does not fit in 64 bytes together with the
    // folder and the suffix.
    char out[64] = "x";
    EXPECT_EQ(map_path_from_name(c.name, out, sizeof out), c.path != nullptr) << (c.name ? c.name : "(null)");
    EXPECT_STREQ(out, c.path ? c.path : "");
  }
  EXPECT_TRUE(map_path_valid("/maps/usa.mbd"));
  EXPECT_TRUE(map_path_valid("prefabs/junction.mbd"));
  // Two dots inside a name are allowed; only a path part that is ".." is refused.
  EXPECT_TRUE(map_path_valid("/maps/a..b.mbd"));
  EXPECT_FALSE(map_path_valid("/maps/../config.cfg"));
  EXPECT_FALSE(map_path_valid(".."));
  EXPECT_FALSE(map_path_valid(""));
  EXPECT_FALSE(map_path_valid(std::string(300, 'a').c_str()));
}

}  // namespace

// One field of a good map changed as one flipped bit changes it, or to a
// value no builder lays out: the load refuses it, its log line names the file,
// the record and the field, and the map loaded before is kept.
TEST_F(map_file_io, a_field_the_builders_cannot_lay_out_is_refused_by_name) {
  constexpr float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
  // Each change spoils one value of a map that loads. Setting bit 0x4000 on 8 quads gives 16392.
  // Flipping bit 28 of -3000 adds 32 to the float's exponent, multiplying it by 2 to the 32nd,
  // which is the -1.288e13 in the message: finite, but far outside the world.
  const struct {
    const char* cause;
    void (*change)(map_data_t&);
  } cases[] = {
      {"edge 0 (Road): right side quad count 16392 lies outside 0 .. 32",
       [](map_data_t& m) { m.edge_array[0].road.right.quad_count = 8 | 0x4000; }},
      {"edge 0 (Road): left side quad count -1 lies outside 0 .. 32",
       [](map_data_t& m) { m.edge_array[0].road.left.quad_count = -1; }},
      {"start: position x -1.28849019e+13 lies outside -10000000 .. 10000000",
       [](map_data_t& m) { m.start_position[0] = std::bit_cast<float>(std::bit_cast<uint32_t>(-3000.0f) ^ 0x10000000u); }},
      {"node 1: position y nan is not a finite number", [](map_data_t& m) { m.node_array[1].position[1] = nan; }},
      {"node 1: position x 30000000 lies outside", [](map_data_t& m) { m.node_array[1].position[0] = 3.0e7f; }},
      {"node 0: direction z inf is not a finite number", [](map_data_t& m) { m.node_array[0].direction[2] = inf; }},
      {"edge 0 (Road): road length nan is not a finite number", [](map_data_t& m) { m.edge_array[0].road.length = nan; }},
      {"edge 0 (Road): road length 1.00000002e+30 lies outside 0 .. 10000000",
       [](map_data_t& m) { m.edge_array[0].road.length = 1.0e30f; }},
      {"edge 0 (Prefab): slot 2 quad count 200 lies outside 0 .. 32",
       [](map_data_t& m) {
         m.edge_array[0].type = EDGE_PREFAB;
         // The prefab part is reset first, so that slot 2's count is the one bad value and not
         // something left by the road.
         m.edge_array[0].prefab = {};
         m.edge_array[0].prefab.slot_terrain[2] = 200;
       }},
      {"item 0 (Gas station): point 2 z 1.00000002e+20 lies outside",
       [](map_data_t& m) { m.item_array[0].points[2][2] = 1.0e20f; }},
  };
  // This map lives across all cases, so one refused load that touched it would show in the
  // comparison at the end of its case.
  map_data_t loaded;
  build_chain(loaded, 3, 0);
  const std::vector<uint8_t> before = encode(loaded);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.cause);
    map_data_t m;
    add_node(m, -3000, 0, -1000);
    add_node(m, 5000, 0, -1000);
    add_road(m, 0, 1);
    m.edge_array[0].road.right.quad_count = 8;
    add_item(m, ITEM_GAS_STATION, 100, 0, 100);
    m.start_position[0] = -3000;
    m.start_position[2] = -1000;
    ASSERT_EQ(map_save(m, "/maps/good.mbd"), static_cast<int32_t>(encode(m).size()));
    map_data_t good;
    // Loading the unchanged map first proves that the refusal further down comes from the change
    // alone.
    ASSERT_GT(map_load(good, "/maps/good.mbd", nullptr), 0) << "the unchanged map loads: " << log.text();
    c.change(m);
    // The spoiled map is encoded and put on disk directly, so the case tests the loader and does
    // not depend on what map_save would accept.
    put_host_bytes(host("one.mbd"), encode(m));
    log.clear();
    EXPECT_EQ(map_load(loaded, "/maps/one.mbd", nullptr), -1);
    EXPECT_TRUE(log.contains(std::string("Map file /maps/one.mbd is broken: ") + c.cause)) << log.text();
    EXPECT_EQ(encode(loaded), before);
  }
}

// City definitions serve every map: the sample career region places all six,
// the short test map two of them; a city placed twice is one city.
TEST_F(map_file_io, a_map_file_names_the_cities_it_places_each_once) {
  // The maps are copied from the source tree into the test's own home, because the engine reads
  // from there.
  for (const char* name : {"america.mbd", "usa.mbd", "region.mbd"})
    put_host_bytes(host(name), host_bytes(fs::path(KV_SOURCE_DIR) / "data" / "maps" / name));
  const struct {
    const char* path;
    std::vector<int32_t> cities;
  } cases[] = {
      {"/maps/america.mbd", {0, 1}},
      // Riverton has two squares there.
      {"/maps/usa.mbd", {0, 1}},
      {"/maps/region.mbd", {0, 1, 2, 3, 4, 5}},
  };
  // Each list is sorted and without repeats, even where a city has several squares.
  for (const auto& c : cases) {
    std::vector<int32_t> cities;
    EXPECT_TRUE(map_file_cities(c.path, cities)) << c.path << log.text();
    EXPECT_EQ(cities, c.cities) << c.path;
  }
  EXPECT_FALSE(log.contains("successfuly loaded")) << "nothing of the map is kept, so nothing is announced";

  // A broken file names none, says why, and leaves the caller's list.
  std::vector<uint8_t> bytes = host_bytes(host("america.mbd"));
  bytes.resize(bytes.size() / 2);
  put_host_bytes(host("half.mbd"), bytes);
  // The 7 is in no expected answer, so finding it unchanged shows that the list is filled only
  // after the whole file was read.
  std::vector<int32_t> kept = {7};
  EXPECT_FALSE(map_file_cities("/maps/half.mbd", kept));
  EXPECT_EQ(kept, std::vector<int32_t>{7});
  EXPECT_TRUE(log.contains("Map file /maps/half.mbd is broken")) << log.text();
}

