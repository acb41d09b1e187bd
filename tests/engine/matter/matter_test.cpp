/*
 * Checks the table of matters: names read from defs/matter.db and data set by index, both held
 * until each request has been matched by a release. The fixture mounts a temporary tree, and a
 * test must write its file with put_db before it calls matter_db_request. A file that is missing
 * or refused leaves the table empty and logs the cause.
 */
#include "vx/matter.h"

#include <gtest/gtest.h>

#include <cstring>

#include "engine/vfs/temp_tree.h"
#include "matter/matter_file.h"
#include "support/log_capture.h"

namespace {

class matter_test : public ::testing::Test {
 protected:
  void SetUp() override { tree.mount(); }
  void TearDown() override { temp_tree_t::unmount(); }
  void put_db(const std::string& text) { temp_tree_t::put(tree.base(), "defs/matter.db", text); }
  temp_tree_t tree;
};

TEST_F(matter_test, names_count_and_data_while_requested) {
  put_db("# surfaces of the sample map\nmatters 3\n0 asphalt\n1 gravel\n\n3 ice\n");
  matter_db_request();
  matter_db_request();  // the physics takes one too
  // The count is the highest index plus one, not the declared number: three lines with indices 0,
  // 1 and 3 give 4, and index 2 has an empty name.
  EXPECT_EQ(get_used_matter_count(), 4);
  EXPECT_STREQ(matter_idx2name(0), "asphalt");
  EXPECT_STREQ(matter_idx2name(2), "");
  EXPECT_STREQ(matter_idx2name(3), "ice");
  EXPECT_STREQ(matter_idx2name(256), "");
  EXPECT_STREQ(matter_idx2name(-1), "");
  EXPECT_EQ(matter_name2idx("gravel"), 1);
  EXPECT_EQ(matter_name2idx("mud"), -1);

  matter_data_t d{};
  d.slippery = 0.5f;
  d.brakery = 1.0f;
  std::memset(d.wheel_particle, 'x', sizeof d.wheel_particle);  // not terminated
  matter_set_data(1, &d);
  d.slippery = 0.9f;  // the engine holds its own copy
  ASSERT_NE(matter_get_data(1), nullptr);
  EXPECT_FLOAT_EQ(matter_get_data(1)->slippery, 0.5f);
  // The source field has no terminator, so the stored copy must end the text itself, after 63
  // characters.
  EXPECT_EQ(std::strlen(matter_get_data(1)->wheel_particle), 63u);
  EXPECT_EQ(matter_get_data(0), nullptr);
  EXPECT_EQ(matter_get_data(300), nullptr);

  matter_db_release();
  // Two requests are open, so the first release keeps the table and the second one drops the names
  // and the data.
  EXPECT_EQ(get_used_matter_count(), 4);
  matter_db_release();
  EXPECT_EQ(get_used_matter_count(), 0);
  EXPECT_EQ(matter_get_data(1), nullptr);
}

TEST_F(matter_test, a_missing_file_gives_no_matters) {
  log_capture_t log;
  matter_db_request();
  EXPECT_EQ(get_used_matter_count(), 0);
  EXPECT_TRUE(log.contains("[matter] Cannot open '/defs/matter.db'"));
  matter_db_release();
}

TEST(matter_file, refuses_bad_files_whole_naming_them) {
  struct {
    const char* what;
    const char* text;
    const char* cause;
  } cases[] = {
      {"truncated", "matters 3\n0 asphalt\n1 gravel\n", "line 3: fewer matters than declared"},
      {"count too small", "matters 1\n0 asphalt\n1 gravel\n", "line 3: more matters than declared"},
      {"count too large", "matters 300\n", "matters N"},
      {"no header", "0 asphalt\n", "line 1: expected \"matters N\""},
      {"empty", "", "no \"matters N\" line"},
      {"index out of range", "matters 1\n256 lava\n", "index 0..255"},
      {"index twice", "matters 2\n4 a\n4 b\n", "line 3: index given twice"},
      {"name leaves its folder", "matters 1\n0 ../config\n", "bad matter name"},
      {"name with a separator", "matters 1\n0 a/b\n", "bad matter name"},
      {"extra word", "matters 1\n0 dry sand\n", "expected an index"},
  };
  for (auto& c : cases) {
    log_capture_t log;
    std::string names[MATTER_MAX];
    // No case gives index 7, and names[0] starts empty, so the two checks below catch both a
    // cleared array and one filled before the error was found.
    names[7] = "kept";
    EXPECT_FALSE(vx::matter::parse_matter_names("/defs/matter.db", c.text, names)) << c.what;
    EXPECT_EQ(names[7], "kept") << c.what;
    EXPECT_EQ(names[0], "") << c.what;
    EXPECT_TRUE(log.contains("[matter] Cannot read '/defs/matter.db'")) << c.what;
    EXPECT_TRUE(log.contains(c.cause)) << c.what << ": " << (log.lines().empty() ? "" : log.lines().back());
  }
}

TEST_F(matter_test, a_bad_file_leaves_no_matters) {
  put_db("matters 2\n0 asphalt\n");
  log_capture_t log;
  matter_db_request();
  EXPECT_EQ(get_used_matter_count(), 0);
  EXPECT_TRUE(log.contains("[matter] Cannot read '/defs/matter.db' (line 2: fewer matters than declared)"));
  matter_db_release();
}

}  // namespace
