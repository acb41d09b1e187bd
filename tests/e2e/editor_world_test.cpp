// The editor world in the real host with the product module: it starts, its
// statistics command answers, and its frames clear with the editor's
// background colour.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/host_run.h"

namespace {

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
  long at = -1;
  for (const std::string& line : want) {
    const long next = r.line_of(line);
    EXPECT_GT(next, at) << "missing, or out of order: " << line << "\n" << r.output;
    at = next;
  }
  EXPECT_FALSE(r.has("cannot be spawned")) << r.output;
}

TEST(editor_world, the_editor_frames_clear_with_its_grey) {
  host_home_t home;
  const std::string trace = home.path() + "/trace.txt";
  host_result_t r = run_host(home, "--frames 5 --fixed-dt 0.033 --trace '" + trace + "' --exec 'edit'");
  ASSERT_EQ(r.exit_code, 0) << r.output;
  // 0x50 / 255 in red, green and blue, alpha 0xff, once the editor world runs.
  int grey = 0;
  for (const std::string& l : read_lines(trace))
    if (l == "clear_color 0.313726 0.313726 0.313726 1") ++grey;
  EXPECT_GE(grey, 1) << r.output;
}

}  // namespace
