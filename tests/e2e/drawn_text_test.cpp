// The host's --drawn-text record: at each screenshot, the texts that frame
// drew, one laid-out line a row, from the markup the views queued.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include "support/host_run.h"

namespace {

// On the OpenGL driver off screen, as the gallery runs it.
TEST(drawn_text, each_screenshot_appends_the_lines_its_frame_drew) {
  unsetenv("DISPLAY");
  unsetenv("WAYLAND_DISPLAY");
  host_home_t home;
  const std::string file = home.path() + "/drawn.txt";
  // A key ends the intro; the main menu's bars slide in; two shots, ten frames apart.
  std::ofstream(home.path() + "/shots.inp") << "1 wait \"world 'menu'\" 600\n10 tap space\n"
                                               "1 wait \"[ui] show menu/main\" 900\n90 tap f10\n100 tap f10\n";
  host_result_t r = run_host(home, "--gfx gl --fixed-dt 0.033 --frames 400 --input '" + home.path() +
                                       "/shots.inp' --drawn-text '" + file + "'");
  ASSERT_EQ(r.exit_code, 0) << r.output;
  const std::string text = read_text(file);
  const size_t first = text.find("# frame "), second = text.find("# frame ", first + 1);
  ASSERT_NE(first, std::string::npos) << text;
  ASSERT_NE(second, std::string::npos) << text;
  const std::string shot = text.substr(first, second - first);
  // Whole lines with their blanks, in window pixels (y up): the bar's buttons stand low.
  for (const char* line : {" New game\n", " Load game\n", " Credits\n", " Publisher's web site\n"})
    EXPECT_NE(shot.find(line), std::string::npos) << line << "\n" << text;
  EXPECT_EQ(shot.find("@@"), std::string::npos) << "translated texts: " << text;
  int x = -1, y = -1;
  const size_t at = shot.find(" New game\n");
  const size_t row = shot.rfind('\n', at) + 1;
  ASSERT_EQ(std::sscanf(shot.c_str() + row, "%d %d", &x, &y), 2) << shot;
  EXPECT_LT(x, 80);
  EXPECT_LT(y, 80);
}

TEST(drawn_text, a_file_that_cannot_be_written_stops_the_host_before_it_starts) {
  host_home_t home;
  host_result_t r = run_host(home, "--frames 2 --drawn-text '" + home.path() + "/no/such/folder/drawn.txt'");
  EXPECT_EQ(r.exit_code, 2) << r.output;
  EXPECT_TRUE(r.has("cannot write the drawn texts to")) << r.output;
}

}  // namespace
