#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "support/host_run.h"
#include "vx/gfx_rec.h"

namespace {

// Index of the first line at or after from that starts with prefix, or -1.
long find_from(const std::vector<std::string>& v, size_t from, const std::string& prefix) {
  for (size_t i = from; i < v.size(); ++i)
    if (v[i].rfind(prefix, 0) == 0) return static_cast<long>(i);
  return -1;
}

// A game world of doubles, five frames on the recording driver: the trace
// must match the golden one (KV_WRITE_GOLDEN=1 rewrites it).
TEST(frame_trace, a_world_frame_draws_ground_then_sky_then_queues_then_ui_then_swaps) {
  host_home_t home;
  const std::string trace = home.path() + "/trace.txt";
  host_result_t r = run_map_test(home, 5, trace);
  ASSERT_EQ(r.exit_code, 0) << r.output;
  std::vector<std::string> lines = read_lines(trace);
  ASSERT_FALSE(lines.empty()) << r.output;

  const std::string golden_path = KV_SOURCE_DIR "/tests/e2e/golden/world_host_frames.txt";
  if (std::getenv("KV_WRITE_GOLDEN")) {
    std::ofstream out(golden_path);
    for (const std::string& l : lines) out << l << "\n";
  }
  EXPECT_EQ(gfx_rec_golden_diff(read_lines(golden_path), lines), "");

  // The last frame has the world: the ground, the sky behind it at the far
  // plane, then the world's other queues, the UI, the swap.
  long last = -1;
  for (long at = 0; (at = find_from(lines, static_cast<size_t>(at), "begin_frame")) >= 0; ++at) last = at;
  ASSERT_GE(last, 0);
  long ground = find_from(lines, static_cast<size_t>(last), "render_queue solid_ntl");
  long far = find_from(lines, static_cast<size_t>(last), "depth_range 1 1");
  long sky = find_from(lines, static_cast<size_t>(last), "render_queue skybox");
  long near = find_from(lines, static_cast<size_t>(last), "depth_range 0 1");
  long solid = find_from(lines, static_cast<size_t>(last), "render_queue solid ");
  long swap = find_from(lines, static_cast<size_t>(last), "swapbuffers");
  EXPECT_GE(ground, 0);
  EXPECT_GT(far, ground);
  EXPECT_GT(sky, far);
  EXPECT_GT(near, sky);
  EXPECT_GT(solid, near);
  EXPECT_GT(swap, solid);

  // The sample world's parts go to their queues and are drawn by their

  auto has = [&](const std::string& part) {
    for (size_t i = static_cast<size_t>(last); i < lines.size(); ++i)
      if (lines[i].find(part) != std::string::npos) return true;
    return false;
  };
  for (const char* drawn : {"/materials/world/surface.mat surface lit", "/materials/road/dirt.mat road lit",
                            "/materials/world/vegetation.mat vegetation lit_translucent",
                            "/materials/world/glass.mat glass glass", "/materials/sky/sky1.mat skybox callback",
                            "/materials/terrain/grass_dry.mat terrain lit"})
    EXPECT_TRUE(has(drawn)) << drawn;
  EXPECT_EQ(r.output.find("map_e"), std::string::npos) << r.output;
  EXPECT_EQ(r.output.find("gdata with 0 indices"), std::string::npos) << r.output;
}

}  // namespace
