/*
 * Checks the text helpers, mostly against tables of input and expected result: parsing numbers,
 * bounded copies, splitting paths and reading whole files. Two short tests at the end cover the
 * range of the random numbers and library names that do not register.
 */
#include "vx/text.h"

#include <gtest/gtest.h>

#include <cmath>

#include "vx/api.h"

namespace {

TEST(text, atoi_reads_decimal_hex_and_octal) {
  struct {
    const char* in;
    int want;
    // True when the whole text is a number, blanks around it aside. "12abc" still gives 12 but is
    // not whole, and "08" gives 0 because 8 is no octal digit.
    bool whole;
  } cases[] = {
      {"42", 42, true},  {"  -17", -17, true},     {"+5", 5, true},      {"0x1F", 31, true},   {"0XfF", 255, true},
      {"017", 15, true}, {"0", 0, true},           {"08", 0, false},     {"12abc", 12, false}, {"", 0, false},
      {"abc", 0, false}, {"0xFFFFFFFF", -1, true}, {"-0x10", -16, true}, {" 7 ", 7, true},     {"0x", 0, false},
  };
  for (auto& c : cases) {
    EXPECT_EQ(v_atoi(c.in), c.want) << c.in;
    EXPECT_EQ(v_is_int(c.in), c.whole) << c.in;
  }
  EXPECT_EQ(v_atoi(nullptr), 0);
}

TEST(text, atof_and_real_check) {
  EXPECT_DOUBLE_EQ(v_atof("1.5"), 1.5);
  EXPECT_DOUBLE_EQ(v_atof("-2e3"), -2000.0);
  EXPECT_DOUBLE_EQ(v_atof("x"), 0.0);
  EXPECT_TRUE(v_is_real(" 3.25 "));
  EXPECT_FALSE(v_is_real("3.25f"));
  EXPECT_FALSE(v_is_real(""));
}

TEST(text, bounded_copies_terminate) {
  char buf[4];
  // The result is the number of characters stored, 3, not the 6 that snprintf would report.
  EXPECT_EQ(v_snprintf0(buf, sizeof buf, "%s", "abcdef"), 3);
  EXPECT_STREQ(buf, "abc");
  char* end = v_stpncpy(buf, "xyz123", sizeof buf);
  EXPECT_STREQ(buf, "xyz");
  // The returned pointer stands on the terminator, where a next copy can go on.
  EXPECT_EQ(end, buf + 3);
  EXPECT_STREQ(v_strerror(2), "No such file or directory");
}

TEST(text, fnsplit_parts_a_path_at_its_last_separator_and_last_dot) {
  struct row_t {
    const char* path;
    const char* dir;
    const char* name;
    const char* ext;
  } rows[] = {
      {"/maps/w/aabb000100020003.btr", "/maps/w/", "aabb000100020003", "btr"},
      {"a.b/c.tar.gz", "a.b/", "c.tar", "gz"},
      {"dir\\noext", "dir\\", "noext", ""},
      {"x.", "", "x", ""},
      {"", "", "", ""},
  };
  for (const row_t& r : rows) {
    char dir[32], name[32], ext[32];
    // The directory keeps its separator and the extension loses its dot. The one size given holds
    // for each of the three buffers.
    v_fnsplit(r.path, dir, name, ext, sizeof dir);
    EXPECT_STREQ(dir, r.dir) << r.path;
    EXPECT_STREQ(name, r.name) << r.path;
    EXPECT_STREQ(ext, r.ext) << r.path;
  }
  char ext[3];
  // Outputs passed as null are skipped.
  v_fnsplit("f.btrx", nullptr, nullptr, ext, sizeof ext);
  EXPECT_STREQ(ext, "bt");
}

TEST(text, readfile_reads_plain_files_whole) {
  // Starts at 99 so that the zero below proves a failed read sets it.
  uint32_t size = 99;
  EXPECT_EQ(v_readfile("/nonexistent/file", &size), nullptr);
  EXPECT_EQ(size, 0u);
  const char* path = "/tmp/kv_readfile_test.txt";
  FILE* f = fopen(path, "wb");
  ASSERT_TRUE(f);
  fputs("set a 1\n", f);
  fclose(f);
  char* text = static_cast<char*>(v_readfile(path, &size));
  ASSERT_TRUE(text);
  EXPECT_EQ(size, 8u);
  // Comparing as a C string needs a zero byte after the 8 bytes read, which the size does not
  // count.
  EXPECT_STREQ(text, "set a 1\n");
  v_freefile(text);
  remove(path);
  // A folder is not a file.
  EXPECT_EQ(v_readfile("/tmp", &size), nullptr);
}

TEST(sys, random_numbers_stay_in_the_unit_range) {
  for (int i = 0; i < 10000; ++i) {
    float r = sys_rand();
    ASSERT_GE(r, 0.0f);
    ASSERT_LT(r, 1.0f);
  }
}

TEST(sys, libraries_by_plain_name_only) {
  EXPECT_EQ(dll_register("lib/../../etc/x"), 0);
  EXPECT_EQ(dll_register("zsm"), 0);
  EXPECT_EQ(dll_handle(0), nullptr);
  EXPECT_EQ(dll_handle(12345), nullptr);
}

}  // namespace
