#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "support/host_run.h"

namespace {

// The game script's smoke column: the "flare" queue holds the particle proto,
// and its vertex stream grows by six a particle over the first frames.
TEST(particle_world, the_smoke_column_grows_in_the_flare_queue) {
  host_home_t home;
  const std::string trace = home.path() + "/trace.txt";
  host_result_t r = run_map_test(home, 12, trace);
  ASSERT_EQ(r.exit_code, 0) << r.output;
  EXPECT_EQ(r.output.find("particle definition"), std::string::npos) << r.output;
  const std::vector<std::string> lines = read_lines(trace);
  std::vector<int> counts;
  // The queue holds the map's lamps too: the smoke is one of its protos.
  for (size_t i = 0; i + 1 < lines.size(); ++i) {
    if (lines[i].rfind("render_queue flare ", 0) != 0 || lines[i] == "render_queue flare 0") continue;
    size_t smoke = i + 1;
    while (smoke < lines.size() && lines[smoke].rfind("render_queue ", 0) != 0 &&
           lines[smoke].find("/materials/effects/smoke.mat particle unlit_blob") == std::string::npos)
      ++smoke;
    ASSERT_TRUE(smoke < lines.size() && lines[smoke].rfind("render_queue ", 0) != 0) << "no smoke after line " << i;
    for (size_t k = smoke + 1; k < lines.size() && k < smoke + 12; ++k) {
      if (lines[k].rfind("vertex_stream ", 0) != 0) continue;
      counts.push_back(std::stoi(lines[k].substr(14)));
      break;
    }
  }
  ASSERT_GE(counts.size(), 3u) << "the smoke is queued in few frames";
  EXPECT_GT(counts.back(), counts.front());
  for (size_t i = 0; i < counts.size(); ++i) {
    EXPECT_EQ(counts[i] % 6, 0) << i;
    if (i) {
      EXPECT_GE(counts[i], counts[i - 1]) << i;
    }
  }
}

}  // namespace
