// The editor driven through its HUD and keys in the real host, with the
// Win32 prompts answered from a --win32 file: a new map of two roads saved
// on quitting; a bad answer file and unused answers fail the run.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "support/host_run.h"

namespace {

std::vector<std::string> dump_of(const host_home_t& home, const std::string& map) {
  const std::string out = home.path() + "/dump.txt";
  const std::string tool = std::string(KV_BUILD_BIN_DIR "/maptool dump '") + map + "' '" + out + "'";
  if (std::system(tool.c_str()) != 0) return {};
  return read_lines(out);
}

long count_starting(const std::vector<std::string>& lines, const std::string& prefix) {
  long n = 0;
  for (const std::string& l : lines)
    if (l.rfind(prefix, 0) == 0) ++n;
  return n;
}

TEST(editor_hud, three_viewport_clicks_make_two_roads_saved_on_quit) {
  host_home_t home;
  host_result_t r = run_host(home, "-edit --fixed-dt 0.02 --frames 200 --input '" KV_SOURCE_DIR
                                   "/tests/e2e/roads.inp' --win32 '" KV_SOURCE_DIR "/tests/e2e/roads.w32'");
  ASSERT_EQ(r.exit_code, 0) << r.output;
  EXPECT_TRUE(r.has("[editor] Saved.")) << r.output;
  EXPECT_FALSE(r.has("never asked for")) << r.output;
  const std::vector<std::string> map = dump_of(home, home.path() + "/xdg/kolvar/maps/roads.mbd");
  ASSERT_FALSE(map.empty()) << r.output;
  EXPECT_EQ(map[0], "# 3 nodes, 2 edges, 0 signs, 0 stamp entries, 0 map items");
  EXPECT_EQ(count_starting(map, "node pos="), 3);
  // Both roads share node 1, on the 1000 cm grid, in one component.
  EXPECT_EQ(count_starting(map, "edge road nodes=0,1,"), 1);
  EXPECT_EQ(count_starting(map, "edge road nodes=1,2,"), 1);
  EXPECT_EQ(count_starting(map, "node pos=-1000,0,0"), 1);
  EXPECT_EQ(count_starting(map, "node pos=1000,0,0"), 1);
  long components = 0;
  for (const std::string& l : map)
    if (l.find("component=100000 ") != std::string::npos) ++components;
  EXPECT_EQ(components, 2);
  // The run's last camera and zoom, and no route plans.
  EXPECT_EQ(count_starting(map, "editor camera=0,2500,0 zoom=0.1"), 1);
  EXPECT_EQ(count_starting(map, "route "), 0);
}

TEST(editor_hud, a_bad_answer_line_refuses_the_file_naming_file_and_line) {
  host_home_t home;
  const std::string answers = home.path() + "/bad.w32";
  std::ofstream(answers) << "# fine\nmsgbox yes\ndialog 104 type 1000 250; wave 3\n";
  host_result_t r = run_host(home, "--frames 2 --win32 '" + answers + "'");
  EXPECT_NE(r.exit_code, 0) << r.output;
  EXPECT_TRUE(r.has("bad.w32' are refused: line 3: 'wave 3' is not a dialog action")) << r.output;
}

TEST(editor_hud, answers_left_over_are_failures_at_the_end) {
  host_home_t home;
  const std::string answers = home.path() + "/extra.w32";
  std::ofstream(answers) << "file roads\ncolor 102030\n";
  host_result_t r = run_host(home, "--frames 2 --win32 '" + answers + "'");
  EXPECT_NE(r.exit_code, 0) << r.output;
  EXPECT_TRUE(r.has("[w32] the answer for a file dialog was never asked for")) << r.output;
  EXPECT_TRUE(r.has("[w32] the answer for a colour chooser was never asked for")) << r.output;
}

}  // namespace
