#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/host_run.h"

namespace {

// The game script's placer lays its three oil stains on the sample world's
// collision geometry as the world starts; every world frame the stains queue in
// "decal", drawn by unlit_blob with its depth offset.
TEST(decal_world, the_placers_stains_draw_in_the_decal_queue_with_a_depth_offset) {
  host_home_t home;
  const std::string trace = home.path() + "/trace.txt";
  host_result_t r = run_map_test(home, 3, trace);
  ASSERT_EQ(r.exit_code, 0) << r.output;
  EXPECT_EQ(r.output.find("[decals]"), std::string::npos) << r.output;
  EXPECT_EQ(r.output.find("lays no decal"), std::string::npos) << r.output;
  const std::vector<std::string> lines = read_lines(trace);
  int frames = 0, stains = 0, offsets = 0;
  for (size_t i = 0; i < lines.size(); ++i) {
    // The map's boards and the truck's own marks share the queue.
    if (lines[i].rfind("render_queue decal ", 0) == 0) ++frames;
    if (lines[i].find("/materials/decals/oil.mat decal unlit_blob") == std::string::npos) continue;
    ++stains;
    for (size_t k = i + 1; k < lines.size() && lines[k] != "end_statechange"; ++k)
      offsets += lines[k].rfind("depth_offset ", 0) == 0;
  }
  EXPECT_GE(frames, 2) << "the world's frames after the loading one";
  EXPECT_EQ(stains, 3 * frames) << "three stains a frame";
  EXPECT_EQ(offsets, stains);
}

}  // namespace
