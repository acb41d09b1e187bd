#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "support/host_run.h"

namespace {

const std::string test_lib = "--test-lib '" KV_BUILD_BIN_DIR "/../lib/doubles/libgame_doubles.so' ";

struct drive_line_t {
  float t, mph;
  int gear;
  float rpm, x, y, z;
};

// The truck's line once a game second.
std::vector<drive_line_t> drive_lines(const host_result_t& r) {
  std::vector<drive_line_t> v;
  for (const std::string& l : r.lines()) {
    const size_t at = l.find("[car] t ");
    drive_line_t d;
    if (at != std::string::npos && std::sscanf(l.c_str() + at, "[car] t %f mph %f gear %d rpm %f at %f %f %f", &d.t,
                                               &d.mph, &d.gear, &d.rpm, &d.x, &d.y, &d.z) == 7)
      v.push_back(d);
  }
  return v;
}

// The sample map with its world doubles: the handbrake off, full throttle,
// the brake, then the handbrake (tests/e2e/drive.inp).
TEST(drive, the_truck_speeds_up_through_the_gears_along_the_road_and_stops) {
  host_home_t home;
  host_result_t r = run_host(home, "--fixed-dt 0.033 --verbose --frames 760 " + test_lib +
                                       "--input '" KV_SOURCE_DIR "/tests/e2e/drive.inp' --exec 'map usa'");
  EXPECT_EQ(r.exit_code, 0) << r.output;
  const std::vector<drive_line_t> lines = drive_lines(r);
  ASSERT_GE(lines.size(), 20u) << r.output;
  EXPECT_EQ(lines.front().mph, 0.0f);
  float top = 0.0f;
  int top_gear = 0;
  size_t fastest = 0;
  for (size_t i = 0; i < lines.size(); ++i) {
    if (lines[i].mph > top) {
      top = lines[i].mph;
      fastest = i;
    }
    top_gear = std::max(top_gear, lines[i].gear);
    EXPECT_NEAR(lines[i].x, 0.0f, 50.0f) << "along the lane, at " << lines[i].t;
    EXPECT_GT(lines[i].y, 150.0f) << "on the road, at " << lines[i].t;
    if (i > 0 && i <= fastest) {
      EXPECT_LE(lines[i].z, lines[i - 1].z + 1.0f) << "forward is -z, at " << lines[i].t;
    }
  }
  EXPECT_GT(top, 40.0f);
  EXPECT_GE(top_gear, 5) << "the automatic gearbox shifts up";
  EXPECT_LT(lines.back().z, -20000.0f) << "hundreds of metres down the road";
  const drive_line_t& last = lines.back();
  EXPECT_LT(last.mph, 0.1f) << "stopped";
  EXPECT_EQ(last.gear, 1);
  EXPECT_LT(last.z, lines[fastest].z);
}

}  // namespace
