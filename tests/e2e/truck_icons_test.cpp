// The truck icons in the sample game: after a load the next frame renders
// the icons once, and the frames after it do not.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "support/host_run.h"

namespace {

TEST(truck_icons, the_frame_after_a_load_renders_the_icons_once) {
  host_home_t home;
  const std::string maps = home.path() + "/xdg/kolvar/maps";
  std::filesystem::create_directories(maps);
  std::filesystem::copy_file(KV_SOURCE_DIR "/data/maps/usa.mbd", maps + "/test.mbd");
  const std::string trace = home.path() + "/trace.txt";
  host_result_t r = run_host(home, "--fixed-dt 0.033 --frames 8 --trace '" + trace +
                                       "' --test-lib '" KV_BUILD_BIN_DIR
                                       "/../lib/doubles/libgame_doubles.so' --exec 'map test; post_load'");
  ASSERT_EQ(r.exit_code, 0) << r.output;
  // Per frame: whether the icon view was set.
  std::vector<int> icon_frames;
  int frame = 0;
  for (const std::string& l : read_lines(trace)) {
    if (l.rfind("begin_frame", 0) == 0) ++frame;
    if (l.rfind("viewport 5 5000 60 ", 0) == 0) icon_frames.push_back(frame);
  }
  ASSERT_EQ(icon_frames.size(), 1u) << r.output;
  EXPECT_LT(icon_frames[0], frame) << "frames follow the one with the icons";
}

}  // namespace
