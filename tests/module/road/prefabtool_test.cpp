// The prefab tool's readable form: build, dump and build again give the same
// bytes, which the module's reader takes; a file that lies or is cut is refused.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "prefab_text.h"
#include "resources/prefab_bytes.h"

namespace {

// Checks that the prefab tool's text and binary forms convert into each other without loss, and
// that damaged bytes and faulty text are refused with a message that tells why. The round trips
// build bytes from text, dump them, build again from the dump and compare the two byte vectors.
// For the refusals, prefab_bytes_t supplies binary files which are then altered, while text errors
// are given as short strings.
std::string read_text(const std::filesystem::path& path) {
  std::ifstream f(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>()};
}

TEST(prefabtool, every_sample_builds_dumps_and_builds_to_the_same_bytes) {
  int n = 0;
  for (const auto& e : std::filesystem::directory_iterator(KV_PREFABTOOL_PREFABS)) {
    std::vector<uint8_t> bytes, again;
    std::string text, error;
    // The steps use ASSERT because each needs the result of the one before.
    ASSERT_TRUE(prefabtool::build(read_text(e.path()), &bytes, &error)) << e.path() << ": " << error;
    ASSERT_TRUE(prefabtool::dump(bytes, &text, &error)) << e.path() << ": " << error;
    ASSERT_TRUE(prefabtool::build(text, &again, &error)) << error << "\n" << text;
    EXPECT_EQ(again, bytes) << e.path();
    ++n;
  }
  // Without a minimum the test would pass on an empty directory, as the loop would then compare
  // nothing.
  EXPECT_GE(n, 6);
}

TEST(prefabtool, raw_bytes_tables_and_negative_words_round_trip) {
  // The text holds what is easily lost: -1 in several places, a value with an exponent, a table
  // with its own count, and raw hex bytes that have to come back as they were.
  const std::string text =
      "part a misc3 2\nvertex 1 2 3 0 1 0 0.5 0.25\nvertex 0 0 0 0 1 0 0 0\nvertex 1.5e-7 0 -3 0 1 0 1 1\ntri 0 2 1\n"
      "node 1 2 3 0 0 1\ntable 2 7 8 9\nboundary 1 1 1\nlanes 0 1 2 -1 -1 5\n"
      "sign 0 0 0 1 0 0 0 12 1 258 0 -1 3 4 raw 0102030405060708\n"
      "box 1 2 3 4 5 6\ncurve 4100 -1 2 0 -1 -1 -1 raw 00112233445566778899aabbccddeeff\n"
      "cpoint 1 2 3 4 5 6 7 8 9 10 11 12 99\nlight 1 1 1 1 0 0 0 3\npoint 2 2 2 0.7 0.7 0 0 14\n";
  std::vector<uint8_t> bytes, again;
  std::string dumped, error;
  ASSERT_TRUE(prefabtool::build(text, &bytes, &error)) << error;
  ASSERT_TRUE(prefabtool::dump(bytes, &dumped, &error)) << error;
  ASSERT_TRUE(prefabtool::build(dumped, &again, &error)) << error;
  // Bytes are compared and not texts, since the dump may write a number differently from the text
  // above, such as 1.5e-7.
  EXPECT_EQ(again, bytes) << dumped;
  EXPECT_NE(dumped.find("raw 0102030405060708"), std::string::npos) << dumped;
  EXPECT_NE(dumped.find("lanes 0 1 2 -1 -1 5"), std::string::npos) << dumped;
}

struct refused_case_t {
  const char* name;
  // name only labels a failure; why is a part of the message that dump has to give for these
  // bytes.
  std::vector<uint8_t> bytes;
  const char* why;
};

TEST(prefabtool, a_lying_count_or_a_cut_file_is_refused) {
  prefab_bytes_t lying;
  lying.lie_part_vertices = 1;
  prefab_bytes_t whole;
  // A curve point gives the file a record beyond the header, and dropping or adding one byte at
  // the end makes the cut and the longer file.
  whole.curve_points = {1};
  std::vector<uint8_t> cut = whole.bytes();
  cut.pop_back();
  std::vector<uint8_t> longer = whole.bytes();
  longer.push_back(0);
  prefab_bytes_t old;
  old.version = 9;
  std::vector<uint8_t> huge = whole.bytes();
  // The count starts at byte 8. Read low byte first, the three 0xFF bytes make it 16777215, far
  // more than a file of this size can hold, so dump has to refuse it by the count.
  huge[4 + 4] = 0xFF, huge[4 + 5] = 0xFF, huge[4 + 6] = 0xFF;  // the part count
  const refused_case_t cases[] = {{"lying", lying.bytes(), "part 0 counts differ from the header's"},
                                  {"cut", cut, "cut short"},
                                  {"longer", longer, "1 bytes after its last record"},
                                  {"version", old.bytes(), "version 9, not 10"},
                                  {"huge count", huge, "a count of"}};
  for (const refused_case_t& c : cases) {
    std::string text, error;
    EXPECT_FALSE(prefabtool::dump(c.bytes, &text, &error)) << c.name;
    EXPECT_NE(error.find(c.why), std::string::npos) << c.name << ": " << error;
  }
}

TEST(prefabtool, text_errors_name_their_line) {
  std::vector<uint8_t> bytes;
  std::string error;
  // The part has one vertex, so 0 is its only valid index, and the 1 in the third line is past the
  // end.
  EXPECT_FALSE(prefabtool::build("part a road0\nvertex 0 0 0 0 1 0 0 0\ntri 0 0 1\n", &bytes, &error));
  // These messages are compared in full. error is not emptied between the builds, so a build must
  // replace the old message and not add to it.
  EXPECT_EQ(error, "line 3: index past the part's vertices");
  EXPECT_FALSE(prefabtool::build("vertex 0 0 0 0 1 0 0 0\n", &bytes, &error));
  EXPECT_EQ(error, "line 1: vertex before any part");
  // A point takes eight numbers, as in the round trip above; this one has seven.
  EXPECT_FALSE(prefabtool::build("point 1 2 3 1 0 0 0\n", &bytes, &error));
  EXPECT_EQ(error, "line 1: a missing or malformed number");
}

}  // namespace
