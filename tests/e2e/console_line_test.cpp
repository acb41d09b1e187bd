#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <string>
#include <vector>

#include "support/host_run.h"
#include "vx/gfx_rec.h"

namespace {

// The console's typed line through the real host: the pointer on the line
// gives it the keys; Tab lists the names beginning with "e", then completes
// "ex" to "exit ", which three backspaces take back to "ex" for the built-in
// "exec"; Enter runs the line, stores and empties it, and Up brings it back.
TEST(console_line, typing_completing_entering_and_recalling_a_line) {
  host_home_t home;
  std::ofstream(home.path() + "/init.cfg") << "set g_console 1\n";
  std::vector<std::string> keys = {"e",     "tab", "x", "tab", "backspace", "backspace", "backspace",   "e", "c", "space", "slash",
                                   "n",     "o",   "n", "e",   "period", "c", "f",      "g", "enter", "uarrow"};
  std::string script = "3 tap grave\n4 cursor 400 285\n";
  int frame = 6;
  for (const std::string& k : keys) {
    script += std::to_string(frame) + " tap " + k + "\n";
    frame += 2;
    if (k == "enter") frame += 20;
  }
  std::ofstream(home.path() + "/input.txt") << script;
  const std::string trace = home.path() + "/trace.txt";
  host_result_t r = run_host(home, "--fixed-dt 0.033 --frames " + std::to_string(frame + 2) +
                                       " --input input.txt --verbose --trace '" + trace + "' --trace-geometry");
  ASSERT_EQ(r.exit_code, 0) << r.output;
  const std::vector<std::string> frames = trace_draws_by_frame(read_lines(trace));

  EXPECT_EQ(gfx_rec_golden_diff(golden_lines(KV_SOURCE_DIR "/tests/e2e/golden/console_line_frames.txt", frames), frames),
            "");

  // The first Tab lists every name beginning with "e", sorted, one a line.
  std::vector<std::string> listed;
  for (const std::string& l : r.lines()) {
    const std::string text = l.substr(std::min(l.size(), l.find(' ') + 1));
    if (!text.empty() && text[0] == 'e' && text.find(' ') == std::string::npos) listed.push_back(text);
  }
  ASSERT_GE(listed.size(), 2u) << r.output;
  EXPECT_TRUE(std::is_sorted(listed.begin(), listed.end())) << r.output;
  EXPECT_NE(std::find(listed.begin(), listed.end(), "exit"), listed.end()) << r.output;
  // "e" alone while the names are listed, then "exit " once completed.
  EXPECT_NE(frames[7].find("draw 0 2 box 5 310 "), std::string::npos) << frames[7];
  EXPECT_NE(frames[11].find("draw 0 8 box 5 310 "), std::string::npos) << frames[11];

  // Enter ran the line; after it only the cursor stands on the empty line
  // (at the sample's "A").
  EXPECT_TRUE(r.has("exec: cannot open '/none.cfg'")) << r.output;
  // The frames between Enter (frame 44) and Up (frame 66): no text, and the
  // blinking cursor at the line's start.
  bool cursor = false;
  for (size_t i = 44; i < 65; ++i) {
    EXPECT_EQ(frames[i].find("draw 0 26 "), std::string::npos) << frames[i];
    cursor |= frames[i].find("draw 0 2 box 5 310 14 325") != std::string::npos;
  }
  EXPECT_TRUE(cursor);
  // "exec /none.cfg" after Up: 13 inked glyphs (the blank draws nothing).
  EXPECT_NE(frames.back().find("draw 0 26 box "), std::string::npos) << frames.back();
}

}  // namespace
