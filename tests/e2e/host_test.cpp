#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "support/host_run.h"

namespace {

TEST(host, three_frames_start_run_and_shut_down_in_order) {
  host_home_t home;
  host_result_t r = run_host(home, "--frames 3 --fixed-dt 0.033");
  EXPECT_EQ(r.exit_code, 0) << r.output;
  long guard = r.line_of("[proc] added 'dlguard'");
  long init = r.line_of("Kolvar init ver.1.07 (rev. 6619) retail version.");
  long frames = r.line_of("[host] 3 frames, shutting down");
  long m1 = r.line_of("[proc] system message 1");
  long m2 = r.line_of("[proc] system message 2");
  long m3 = r.line_of("[proc] system message 3");
  long done = r.line_of("[host] done");
  EXPECT_GE(guard, 0) << r.output;
  EXPECT_LT(guard, init);
  EXPECT_LT(init, frames);
  EXPECT_LT(frames, m1);
  EXPECT_LT(m1, m2);
  EXPECT_LT(m2, m3);
  EXPECT_LT(m3, done);
}

// The figure of what a frame costs, printed after the loop, without the
// first frame's start of the menu.
TEST(host, a_run_ends_with_the_cpu_cost_of_a_frame) {
  host_home_t home;
  host_result_t r = run_host(home, "--frames 20 --fixed-dt 0.033");
  EXPECT_EQ(r.exit_code, 0) << r.output;
  const long frames = r.line_of("[host] 20 frames, shutting down");
  const long cost = r.line_of("[host] frame cost: ");
  ASSERT_GE(cost, 0) << r.output;
  EXPECT_EQ(cost, frames + 1);
  const std::string line = r.lines()[cost];
  double us = -1;
  char tail[64] = {};
  ASSERT_EQ(std::sscanf(line.substr(line.find("frame cost: ")).c_str(),
                        "frame cost: %lf us of CPU a frame over the %63[^\n]", &us, tail),
            2)
      << line;
  EXPECT_GT(us, 0.0) << line;
  EXPECT_STREQ(tail, "19 frames after the first");
  // One frame has no frame after the first to measure.
  host_result_t one = run_host(home, "--frames 1 --fixed-dt 0.033");
  EXPECT_FALSE(one.has("frame cost")) << one.output;
}

TEST(host, console_lines_from_exec_and_stdin_run) {
  host_home_t home;
  host_result_t r = run_host(home, "--frames 2 --fixed-dt 0.01 --exec 'bogus_one; bogus_two'");
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_TRUE(r.has("Unknown command \"bogus_one\"")) << r.output;
  EXPECT_TRUE(r.has("Unknown command \"bogus_two\""));
  // Lines piped in run as a dedicated server's console would.
  host_result_t p = run_host(home, "--frames 50 --fixed-dt 0.01", "bogus_three\n");
  EXPECT_EQ(p.exit_code, 0);
  EXPECT_TRUE(p.has("Unknown command \"bogus_three\"")) << p.output;
}

TEST(host, malformed_host_options_are_refused) {
  host_home_t home;
  struct {
    const char* args;
    const char* says;
  } cases[] = {
      {"--frames", "--frames needs a frame count"},
      {"--frames ten", "--frames takes a whole number of frames, not 'ten'"},
      {"--fixed-dt 0", "--fixed-dt takes seconds between 0 and 1"},
      {"--gfx vulkan", "--gfx takes rec or gl, not 'vulkan'"},
      {"--nonsense", "unknown option --nonsense"},
  };
  for (auto& c : cases) {
    host_result_t r = run_host(home, c.args);
    EXPECT_EQ(r.exit_code, 2) << c.args;
    EXPECT_TRUE(r.has(c.says)) << c.args << ": " << r.output;
  }
}

TEST(host, unbuilt_lists_names_with_their_count) {
  host_home_t home;
  host_result_t r = run_host(home, "--unbuilt");
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_TRUE(r.has("names are not available")) << r.output;
}

}  // namespace
