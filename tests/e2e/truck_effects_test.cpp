#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "support/host_run.h"

namespace {

const std::string test_lib = "--test-lib '" KV_BUILD_BIN_DIR "/../lib/doubles/libgame_doubles.so' ";

struct effect_frames_t {
  std::vector<int> exhaust;  // frames whose draws hold exhaust smoke
  // The road double draws no marks: the z of each it was asked for, and of
  // the truck when the brake went down (frame 1001) and at the end.
  std::vector<float> mark_z;
  float brake_z = 0.0f, end_z = 0.0f;
};

// The drive of tests/e2e/drive.inp (full throttle, then hard braking from
// about 65 mph) at a detail level, traced.
effect_frames_t drive_at_detail(const char* detail) {
  host_home_t home;
  const std::string trace = home.path() + "/trace.txt";
  host_result_t r = run_host(home, "--fixed-dt 0.033 --frames 1200 --verbose --trace '" + trace + "' " + test_lib +
                                       "--input '" KV_SOURCE_DIR "/tests/e2e/drive.inp' --exec 'set g_game_details " +
                                       detail + "; t_road_double; t_truck kt2000; map usa'");
  EXPECT_EQ(r.exit_code, 0) << r.output;
  effect_frames_t out;
  float x, y, z, t;
  for (const std::string& l : r.lines()) {
    const size_t mark = l.find("[road double] mark at ");
    float w, h;
    // The tyre marks' boxes: 50 wide, 1024 deep.
    if (mark != std::string::npos &&
        std::sscanf(l.c_str() + mark, "[road double] mark at %f %f %f size %f %f", &x, &y, &z, &w, &h) == 5 &&
        w == 50.0f && h == 1024.0f)
      out.mark_z.push_back(z);
    const size_t car = l.find("[car] t ");
    if (car != std::string::npos &&
        std::sscanf(l.c_str() + car, "[car] t %f mph %*f gear %*d rpm %*f at %f %f %f", &t, &x, &y, &z) == 4) {
      if (t < 1001 * 0.033f) out.brake_z = z;
      out.end_z = z;
    }
  }
  int frame = 0;
  for (const std::string& l : read_lines(trace)) {
    if (l == "begin_frame") ++frame;
    if (l.rfind("proto ", 0) != 0) continue;
    if (l.find("/materials/effects/exhaust.mat particle") != std::string::npos) out.exhaust.push_back(frame);
  }
  return out;
}

TEST(truck_effects, hard_braking_leaves_tyre_marks_and_throttle_smokes_at_full_detail_only) {
  const effect_frames_t full = drive_at_detail("2");
  ASSERT_FALSE(full.mark_z.empty()) << "marks once braking from speed";
  for (float z : full.mark_z) {
    EXPECT_LT(z, full.brake_z) << "no marks before the brake";
    EXPECT_GT(z, full.end_z) << "behind the truck, which drives along -z";
  }
  ASSERT_FALSE(full.exhaust.empty()) << "smoke under throttle";
  EXPECT_LT(full.exhaust.front(), 1001);

  const effect_frames_t low = drive_at_detail("1");
  EXPECT_TRUE(low.mark_z.empty());
  EXPECT_TRUE(low.exhaust.empty());
}

}  // namespace
