// The main menu's 3D backdrop in the real game on the sample data: the
// scene view draws its scene, truck and trailer in its own viewport, and
// after the intro and the flight the camera stands at the end placement.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "support/host_run.h"
#include "vx/gfx_rec.h"

namespace {

long last_of(const std::vector<std::string>& v, const std::string& prefix) {
  for (size_t i = v.size(); i-- > 0;)
    if (v[i].rfind(prefix, 0) == 0) return static_cast<long>(i);
  return -1;
}

TEST(menu_scene, the_backdrop_flies_to_its_end_placement_over_the_sample_scene) {
  host_home_t home;
  const std::string trace = home.path() + "/trace.txt";
  host_result_t r = run_host(home, "--fixed-dt 0.033 --frames 320 --trace '" + trace + "' --trace-geometry");
  ASSERT_EQ(r.exit_code, 0) << r.output;
  EXPECT_TRUE(r.has("[game] world 'menu' (mode 1) runs")) << r.output;
  EXPECT_FALSE(r.has("scene model")) << r.output;
  const std::vector<std::string> all = read_lines(trace);
  const long begin = last_of(all, "begin_frame");
  ASSERT_GE(begin, 0);
  const std::vector<std::string> last(all.begin() + begin, all.end());

  const std::string golden_path = KV_SOURCE_DIR "/tests/e2e/golden/menu_scene_last_frame.txt";
  if (std::getenv("KV_WRITE_GOLDEN")) {
    std::ofstream out(golden_path);
    for (const std::string& l : last) out << l << "\n";
  }
  EXPECT_EQ(gfx_rec_golden_diff(read_lines(golden_path), last), "");

  auto has = [&](const std::string& part) {
    for (const std::string& l : last)
      if (l.find(part) != std::string::npos) return true;
    return false;
  };
  // The whole window, menu1.def's field of view; the scene, truck and trailer.
  EXPECT_TRUE(has("viewport 4 40000 55 0 0 0 800 600 0"));
  for (const char* drawn : {"/materials/road/concrete.mat", "/materials/buildings/wall.mat", "/makes/wheels/tyre.mat",
                            "/makes/trailer/boxtrailer/share/white.mat"})
    EXPECT_TRUE(has(drawn)) << drawn;

  // The camera matrix takes the end bone camera2 (900, 260, -1500) to the eye
  // and looks along camera3 - camera2.
  float m[16] = {};
  for (const std::string& l : last) {
    if (l.rfind("matrix_load 0 ", 0) != 0 || l.find("identity") != std::string::npos) continue;
    std::istringstream in(l.substr(14));
    for (float& v : m) in >> v;
    break;
  }
  const float end[3] = {900.0f, 260.0f, -1500.0f};
  for (int row = 0; row < 3; ++row)
    EXPECT_NEAR(m[4 * row] * end[0] + m[4 * row + 1] * end[1] + m[4 * row + 2] * end[2] + m[4 * row + 3], 0.0f, 0.5f)
        << row;
  float look[3] = {0.0f - 900.0f, 140.0f - 260.0f, -200.0f + 1500.0f};
  const float n = std::sqrt(look[0] * look[0] + look[1] * look[1] + look[2] * look[2]);
  // Forward is -z in the eye: the third row of the rotation is minus the look direction.
  for (int i = 0; i < 3; ++i) EXPECT_NEAR(m[8 + i], -look[i] / n, 1e-3f) << i;
}

}  // namespace
