#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "support/host_run.h"
#include "vx/gfx_rec.h"

namespace {

// The console, inserted at start-up by g_console, opens with the grave key
// at frame 3 and closes with it at frame 8; while it is open its panel is
// drawn from the frame template and, over it, its version line from the
// real sample fonts at the window's top right, and the log on a layer above.
TEST(console_key, the_grave_key_shows_and_hides_the_console_with_its_version_line) {
  host_home_t home;
  std::ofstream(home.path() + "/init.cfg") << "set g_console 1\n";
  std::ofstream(home.path() + "/input.txt") << "3 tap grave\n8 tap grave\n";
  const std::string trace = home.path() + "/trace.txt";
  host_result_t r = run_host(home, "--fixed-dt 0.033 --frames 10 --input input.txt --trace '" + trace +
                                       "' --trace-geometry");
  ASSERT_EQ(r.exit_code, 0) << r.output;
  EXPECT_FALSE(r.has("unknown view type")) << r.output;
  const std::vector<std::string> frames = trace_draws_by_frame(read_lines(trace));
  ASSERT_EQ(frames.size(), 10u) << r.output;

  EXPECT_EQ(gfx_rec_golden_diff(golden_lines(KV_SOURCE_DIR "/tests/e2e/golden/console_key_frames.txt", frames), frames),
            "");

  // "ver. 1.07 (6619)": 14 inked glyphs (the two blanks draw nothing), two
  // triangles each, right-aligned under the window's top edge.
  for (size_t i = 0; i < frames.size(); ++i) {
    const bool open = i >= 2 && i < 7;
    EXPECT_EQ(frames[i].find("draw 0 28 box ") != std::string::npos, open) << frames[i];
  }
}

}  // namespace
