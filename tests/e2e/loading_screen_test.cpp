#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/host_run.h"
#include "vx/gfx_rec.h"

namespace {

// "map usa" puts up the loading window: its panel from the frame template
// and "Loading..." in the title look of the text templates (yellow, the
// "\y" of the template), drawn in the frames the loading reports draw.
TEST(loading_screen, the_loading_window_draws_its_panel_and_text_from_the_templates) {
  host_home_t home;
  const std::string trace = home.path() + "/trace.txt";
  host_result_t r =
      run_host(home, "--fixed-dt 0.033 --frames 5 --exec 'map usa' --trace '" + trace + "' --trace-geometry");
  ASSERT_EQ(r.exit_code, 0) << r.output;
  EXPECT_FALSE(r.has("unknown view type 'ui.comp.common")) << r.output;
  EXPECT_FALSE(r.has("malformed markup")) << r.output;
  const std::vector<std::string> frames = trace_draws_by_frame(read_lines(trace));
  EXPECT_EQ(gfx_rec_golden_diff(golden_lines(KV_SOURCE_DIR "/tests/e2e/golden/loading_frames.txt", frames), frames),
            "");
  // "Loading...": ten glyphs, two triangles each, in yellow.
  int drawn = 0;
  for (const std::string& f : frames) drawn += f.find("draw 0 20 box ") != std::string::npos &&
                                              f.find(" color ff00ffff") != std::string::npos;
  EXPECT_GE(drawn, 1);
}

}  // namespace
