// Heap allocations in the frames after warm-up, counted by the host over
// every library and thread (--frame-allocs): steady frames allocate nothing.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "support/host_run.h"

namespace {

struct scene_t {
  const char* name;
  const char* args;
  // The most a scene may allocate over its counted frames: steady frames
  // allocate nothing, a HUD text whose caption changes included.
  unsigned long long most;
};

#define KV_DRIVE(map) "--frames 560 --frame-allocs 460 --input '" KV_SOURCE_DIR "/tests/e2e/frame_allocs.inp' -map " map

const scene_t scenes[] = {
    {"menu", "--frames 500 --frame-allocs 400", 0},
    {"editor", "--frames 320 --frame-allocs 220 -edit", 0},
    {"usa_drive", KV_DRIVE("usa"), 0},
    {"america_drive", KV_DRIVE("america"), 0},
    {"region_drive", KV_DRIVE("region"), 0},
};

#undef KV_DRIVE

class frame_allocs : public testing::TestWithParam<scene_t> {};

TEST_P(frame_allocs, steady_frames_allocate_at_most_their_figure) {
  const scene_t& s = GetParam();
  host_home_t home;
  host_result_t r = run_host(home, std::string("--fixed-dt 0.033 ") + s.args);
  ASSERT_EQ(r.exit_code, 0) << r.output;
  if (r.has("[host] heap allocations are not counted in this build")) GTEST_SKIP() << "a sanitizer's allocator";
  const long at = r.line_of("[host] heap allocations: ");
  ASSERT_GE(at, 0) << r.output;
  const std::string line = r.lines()[static_cast<size_t>(at)];
  unsigned long long total = 0, worst = 0;
  long frames = 0, after = 0, frame = 0;
  ASSERT_EQ(std::sscanf(line.c_str() + line.find("heap allocations: "),
                        "heap allocations: %llu in the %ld frames after frame %ld (at most %llu in one frame, frame %ld)",
                        &total, &frames, &after, &worst, &frame),
            5)
      << line;
  EXPECT_EQ(frames, 100);
  EXPECT_LE(total, s.most) << line << "\n(--frame-allocs-trace N shows where)";
}

INSTANTIATE_TEST_SUITE_P(scenes, frame_allocs, testing::ValuesIn(scenes),
                         [](const testing::TestParamInfo<scene_t>& i) { return std::string(i.param.name); });

// The counter sees an allocation: a console line run inside the counted
// frames through the input script (an unknown command's log line).
TEST(frame_allocs_counter, counts_what_a_frame_allocates) {
  host_home_t home;
  const std::string script = home.path() + "/alloc.inp";
  {
    FILE* f = std::fopen(script.c_str(), "w");
    ASSERT_NE(f, nullptr);
    std::fputs("330 console no_such_command_with_a_long_name\n", f);
    std::fclose(f);
  }
  host_result_t r = run_host(home, "--fixed-dt 0.033 --frames 340 --frame-allocs 320 --input '" + script + "'");
  ASSERT_EQ(r.exit_code, 0) << r.output;
  if (r.has("[host] heap allocations are not counted in this build")) GTEST_SKIP() << "a sanitizer's allocator";
  const long at = r.line_of("[host] heap allocations: ");
  ASSERT_GE(at, 0) << r.output;
  EXPECT_EQ(r.lines()[static_cast<size_t>(at)].find("heap allocations: 0 "), std::string::npos) << r.output;
}

}  // namespace
