#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "support/host_run.h"
#include "vx/gfx_rec.h"

namespace {

// The loading window's bar (view 110) under its text: each stage the
// resource server reports draws a frame in which the bar's box has grown.
TEST(loading_bar, the_bar_grows_stage_by_stage) {
  host_home_t home;
  const std::string maps = home.path() + "/xdg/kolvar/maps";
  std::filesystem::create_directories(maps);
  std::filesystem::copy_file(KV_SOURCE_DIR "/data/maps/usa.mbd", maps + "/test.mbd");
  const std::string trace = home.path() + "/trace.txt";
  host_result_t r = run_host(home, "--fixed-dt 0.033 --frames 5 --trace '" + trace +
                                       "' --trace-geometry --test-lib '" KV_BUILD_BIN_DIR
                                       "/../lib/doubles/libgame_doubles.so' --exec 'map test'");
  ASSERT_EQ(r.exit_code, 0) << r.output;
  EXPECT_FALSE(r.has("unknown view type")) << r.output;
  // The bar is the one quad drawn as a strip at the bar's left edge.
  const std::string bar = "draw 1 2 box 270 265 ";
  std::vector<std::string> boxes;
  for (const std::string& f : trace_draws_by_frame(read_lines(trace))) {
    const size_t at = f.find(bar);
    if (at == std::string::npos) continue;
    const size_t end = f.find(" draw ", at + 1);
    boxes.push_back(f.substr(at, end == std::string::npos ? std::string::npos : end - at));
  }
  // It never shrinks, and the world's stages fill most of its width (270
  // to 530); the truck ends the screen before the last stages of the 18.
  ASSERT_FALSE(boxes.empty());
  auto right = [&](const std::string& b) { return std::stof(b.substr(bar.size())); };
  for (size_t i = 1; i < boxes.size(); ++i) EXPECT_GE(right(boxes[i]), right(boxes[i - 1])) << boxes[i];
  EXPECT_GT(right(boxes.back()), 500.0f);
  EXPECT_EQ(gfx_rec_golden_diff(golden_lines(KV_SOURCE_DIR "/tests/e2e/golden/loading_bar.txt", boxes), boxes), "");
}

}  // namespace
