// The editor world in the real host with the product module: it starts, its
// statistics command answers, and its frames clear with the editor's
// background colour.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "support/host_run.h"

namespace {

void expect_in_order(const host_result_t& r, const std::vector<std::string>& want) {
  long at = -1;
  for (const std::string& line : want) {
    const long next = r.line_of(line);
    EXPECT_GT(next, at) << "missing, or out of order: " << line << "\n" << r.output;
    at = next;
  }
}

TEST(editor_world, g_info_prints_the_statistics_of_the_empty_map) {
  host_home_t home;
  host_result_t r = run_host(home, "--frames 5 --fixed-dt 0.033 --exec 'edit; g_info'");
  EXPECT_EQ(r.exit_code, 0) << r.output;
  const std::vector<std::string> want = {"[game] world 'editor' (mode 3) runs",
                                         "[editor] Edge count : 0",
                                         "[editor] Node count : 0",
                                         "[editor] Sign count : 0",
                                         "[editor] Stamp count : 0",
                                         "[editor] Miscitem count : 0",
                                         "[editor] ----",
                                         "[editor] Memory usage : 2 kB",
                                         "[host] done"};
  expect_in_order(r, want);
  EXPECT_FALSE(r.has("cannot be spawned")) << r.output;
}

TEST(editor_world, edit_usa_opens_the_registrys_map_and_the_end_writes_edit_ini) {
  host_home_t home;
  const std::string dump = home.path() + "/usa.txt";
  // The expected counts are read from a dump of the sample map instead of being written here, so
  // the test still holds when that map is edited.
  const std::string tool = std::string(KV_BUILD_BIN_DIR "/maptool dump '") + KV_SOURCE_DIR "/data/maps/usa.mbd' '" + dump + "'";
  ASSERT_EQ(std::system(tool.c_str()), 0);
  const std::vector<std::string> text = read_lines(dump);
  ASSERT_FALSE(text.empty());
  int nodes = -1, edges = -1, signs = -1, stamps = -1, items = -1;
  // All five numbers must be read from the dump's first line. A changed header wording stops the
  // test here, before a leftover -1 could end up in an expected line.
  ASSERT_EQ(std::sscanf(text[0].c_str(), "# %d nodes, %d edges, %d signs, %d stamp entries, %d map items", &nodes, &edges,
                        &signs, &stamps, &items),
            5)
      << text[0];
  host_result_t r = run_host(home, "--frames 5 --fixed-dt 0.033 --exec 'edit usa; g_info; quit'");
  EXPECT_EQ(r.exit_code, 0) << r.output;
  const std::vector<std::string> want = {"Map /maps/usa.mbd successfuly loaded",
                                         "[editor] Edge count : " + std::to_string(edges),
                                         "[editor] Node count : " + std::to_string(nodes),
                                         "[editor] Sign count : " + std::to_string(signs),
                                         "[editor] Stamp count : " + std::to_string(stamps),
                                         "[editor] Miscitem count : " + std::to_string(items)};
  expect_in_order(r, want);
  EXPECT_FALSE(r.has("ignored")) << r.output;
  // Stays -1 when no edit.ini turns up anywhere under the home, so a file that was not written
  // fails the same size check as one of the wrong length.
  long ini = -1;
  for (const auto& f : std::filesystem::recursive_directory_iterator(home.path()))
    if (f.path().filename() == "edit.ini") ini = static_cast<long>(f.file_size());
  EXPECT_EQ(ini, 673) << r.output;
}

TEST(editor_world, the_editor_frames_clear_with_its_grey) {
  host_home_t home;
  const std::string trace = home.path() + "/trace.txt";
  host_result_t r = run_host(home, "--frames 5 --fixed-dt 0.033 --trace '" + trace + "' --exec 'edit'");
  ASSERT_EQ(r.exit_code, 0) << r.output;
  // 0x50 / 255 in red, green and blue, alpha 0xff, once the editor world runs.
  int grey = 0;
  // The whole line must match, so a clear with another alpha or other digits is not counted: 0x50
  // is 80, and 80 / 255 prints as 0.313726.
  for (const std::string& l : read_lines(trace))
    if (l == "clear_color 0.313726 0.313726 0.313726 1") ++grey;
  // One such clear is enough, as frames drawn before the editor world runs may clear differently.
  EXPECT_GE(grey, 1) << r.output;
}

}  // namespace
