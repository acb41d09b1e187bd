/*
 * Plays scripted clicks into the real game's video options page and judges the outcome from three
 * traces of it: the log, the device calls in the trace file and the settings files in the test's
 * own home. The fixture first lets the game write its configuration, then snapshots the files;
 * each test builds a script of frame-numbered steps, runs the game once more in that home and
 * compares. Steps are tied to frame numbers and window pixels, so a moved control, a slower dialog
 * or another window size means new numbers here. The last test stands apart from the fixture and
 * changes the mode inside a running map.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "support/host_run.h"

namespace {

// Has no space at either end, so whoever joins it to other options supplies the spaces.
const std::string test_lib = "--test-lib '" KV_BUILD_BIN_DIR "/../lib/doubles/libgame_doubles.so'";

// Binary mode keeps line endings as they are on disk, which the exact before-and-after comparisons
// rely on. A file that cannot be opened reads as an empty string.
std::string bytes_of(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Line ends are dropped, so a trace line can be compared whole, as with "end_frame". A file that
// cannot be opened gives no lines.
std::vector<std::string> lines_of(const std::string& path) {
  std::ifstream in(path);
  std::vector<std::string> out;
  for (std::string line; std::getline(in, line);) out.push_back(line);
  return out;
}

// A click at window pixels from the top left, from frame f on.
std::string click(int f, int x, int y) {
  // Press comes two frames after the move and release two after that: click(440, ...) ends at
  // frame 444. Chained clicks here start at least ten frames apart, so none overlaps the next.
  return std::to_string(f) + " cursor " + std::to_string(x) + " " + std::to_string(y) + "\n" +
         std::to_string(f + 2) + " down mouse1\n" + std::to_string(f + 4) + " up mouse1\n";
}

// The main menu, options (the video page comes first); then the steps.
std::string input(const std::string& steps) { return "10 tap space\n" + click(420, 470, 560) + steps; }

// The resolution drop-down opened and its second row (1024 x 768) picked, then apply.
std::string pick_1024_and_apply(int f) { return click(f, 420, 172) + click(f + 10, 420, 220) + click(f + 20, 400, 515); }

// Leaves the options page, which is when a kept preset is expected in the settings file.
std::string back_at(int f) { return click(f, 130, 515); }

class video_options : public ::testing::Test {
 protected:
  // A home holding the files as a first run of the game left them.
  void SetUp() override {
    // A fatal failure here skips the test body, so no test goes on without the files of a first
    // run.
    ASSERT_EQ(run_host(home, "--fixed-dt 0.02 --frames 5 " + test_lib).exit_code, 0);
    // Written before the snapshot, so "unchanged" means equal to this text. Quality "1" and the
    // absent texture_depth let the kept preset's "2" and its depth entry show as real changes.
    std::ofstream(user() + "/hw_caps.def") << "def rec {\n texture_quality:\"1\"\n}\n";
    for (const char* f : {"config.cfg", "hw_caps.def"}) before[f] = bytes_of(user() + "/" + f);
    // The tests that change the mode start from 800 x 600; without this check a different default
    // would make their expected mode_init lines misleading.
    ASSERT_NE(before["config.cfg"].find("set r_mode \"800x600x32x0\""), std::string::npos) << before["config.cfg"];
  }
  std::string user() const { return home.path() + "/xdg/kolvar"; }
  std::string trace() const { return home.path() + "/trace.txt"; }
  // Runs in the same home as the first run, so the game starts from the files SetUp left. The
  // common way to the video page is put before the given steps.
  host_result_t run(const std::string& steps, int frames) {
    std::ofstream(home.path() + "/input.txt") << input(steps);
    return run_host(home, "--fixed-dt 0.02 --verbose --frames " + std::to_string(frames) +
                              " --input input.txt --trace '" + trace() + "' " + test_lib);
  }
  // The mode_init lines with the number of frames ended before each.
  std::vector<std::pair<std::string, int>> mode_inits() const {
    // Only differences between the counts matter: 1000 frames between two entries at 0.02 s each
    // are 20 s.
    std::vector<std::pair<std::string, int>> out;
    int frames = 0;
    for (const std::string& l : lines_of(trace())) {
      if (l == "end_frame") ++frames;
      if (l.rfind("mode_init", 0) == 0) out.emplace_back(l, frames);
    }
    return out;
  }

  host_home_t home;
  std::map<std::string, std::string> before;
};

TEST_F(video_options, an_applied_mode_without_an_answer_goes_back_after_twenty_seconds) {
  // Apply is released at frame 464, so the 1000-frame countdown ends near 1464; going back at 1520
  // and stopping at 1560 leaves room for both.
  host_result_t r = run(pick_1024_and_apply(440) + back_at(1520), 1560);
  ASSERT_EQ(r.exit_code, 0) << r.output;
  ASSERT_TRUE(r.has("[ui] show menu/options1")) << r.output;
  ASSERT_TRUE(r.has("[ui] show dialog/gfx_test")) << r.output;
  const auto inits = mode_inits();
  ASSERT_EQ(inits.size(), 3u) << "start-up, the new mode and the old one again";
  EXPECT_EQ(inits[1].first, "mode_init 2 0 1") << "1024 x 768 x 32";
  EXPECT_EQ(inits[2].first, "mode_init 1 0 1") << "800 x 600 x 32 again";
  EXPECT_NEAR(inits[2].second - inits[1].second, 1000, 3) << "20 s of 0.02 s frames";
  const std::string cfg = bytes_of(user() + "/config.cfg");
  EXPECT_NE(cfg.find("set r_mode \"800x600x32x0\""), std::string::npos) << cfg;
  EXPECT_EQ(bytes_of(user() + "/hw_caps.def"), before["hw_caps.def"]) << "no setting was changed";
}

TEST_F(video_options, a_kept_mode_reaches_the_configuration) {
  // The click at 500 answers the dialog 36 frames after apply, well within the countdown. Only
  // then is the page closed.
  host_result_t r = run(pick_1024_and_apply(440) + click(500, 300, 350) + back_at(540), 580);
  ASSERT_EQ(r.exit_code, 0) << r.output;
  const auto inits = mode_inits();
  ASSERT_EQ(inits.size(), 2u) << "kept: no way back";
  EXPECT_EQ(inits[1].first, "mode_init 2 0 1");
  const std::string cfg = bytes_of(user() + "/config.cfg");
  EXPECT_NE(cfg.find("set r_mode \"1024x768x32x0\""), std::string::npos) << cfg;
}

TEST_F(video_options, escape_in_the_test_dialog_goes_back_and_leaves_the_page_open) {
  host_result_t r = run(pick_1024_and_apply(440) + "500 tap esc\n", 540);
  ASSERT_EQ(r.exit_code, 0) << r.output;
  const auto inits = mode_inits();
  // Escape at frame 500 must bring the third mode_init within 100 frames of the second; the
  // countdown alone would take 1000.
  ASSERT_EQ(inits.size(), 3u);
  EXPECT_EQ(inits[2].first, "mode_init 1 0 1");
  EXPECT_LT(inits[2].second - inits[1].second, 100) << "at once, not after the countdown";
  EXPECT_EQ(r.output.find("[ui] show menu/main"), r.output.rfind("[ui] show menu/main"))
      << "the page did not hear the Escape: no way back to the main menu\n" << r.output;
}

TEST_F(video_options, a_cancelled_preset_leaves_the_settings_file_as_it_was) {
  // Preset low, cancel, yes, back.
  host_result_t r = run(click(440, 370, 470) + click(460, 670, 515) + click(480, 270, 370) + back_at(500), 540);
  ASSERT_EQ(r.exit_code, 0) << r.output;
  ASSERT_TRUE(r.has("[ui] show dialog/msgbox")) << r.output;
  EXPECT_EQ(bytes_of(user() + "/hw_caps.def"), before["hw_caps.def"]);
  EXPECT_EQ(bytes_of(user() + "/config.cfg"), before["config.cfg"]) << "view distance and quality back too";
}

TEST_F(video_options, a_kept_preset_reaches_the_settings_file_when_the_page_closes) {
  host_result_t r = run(click(440, 370, 470) + back_at(460), 500);
  ASSERT_EQ(r.exit_code, 0) << r.output;
  const std::string caps = bytes_of(user() + "/hw_caps.def");
  // The file held "1" before the run, so "2" can only have come from the preset.
  EXPECT_NE(caps.find("texture_quality:\"2\""), std::string::npos) << caps;
  EXPECT_NE(caps.find("texture_depth:\"1\""), std::string::npos) << caps;
  EXPECT_NE(bytes_of(user() + "/config.cfg").find("set g_view_dist \"0.15\""), std::string::npos);
}

// In a running game: the in-game menu, options, a new mode kept. The icons
// the old device rendered are rendered once more, after the switch.
TEST(video_options_in_game, the_truck_icons_render_again_after_a_new_mode) {
  host_home_t home;
  const std::string maps = home.path() + "/xdg/kolvar/maps";
  std::filesystem::create_directories(maps);
  // The sample map goes into the home under another name, which the "map test" command then loads.
  std::filesystem::copy_file(KV_SOURCE_DIR "/data/maps/usa.mbd", maps + "/test.mbd");
  // The menu's options are clicked at 60, apply is released at 104 and the answer follows at 120,
  // so the run's 160 frames leave 36 after it for the icons.
  std::ofstream(home.path() + "/input.txt") << click(60, 400, 219) + pick_1024_and_apply(80) + click(120, 300, 350);
  const std::string trace = home.path() + "/trace.txt";
  host_result_t r = run_host(home, "--fixed-dt 0.033 --frames 160 --verbose --input input.txt --trace '" + trace +
                                       "' " + test_lib + " --exec 'map test; game_menu'");
  ASSERT_EQ(r.exit_code, 0) << r.output;
  ASSERT_TRUE(r.has("[ui] show dialog/gfx_test")) << r.output;
  // Trace line indices, not frame numbers: they also order two events of one frame. Left at -1, it
  // shows that the new mode was never set.
  long switched = -1;
  std::vector<long> icons;
  const std::vector<std::string> lines = lines_of(trace);
  for (size_t i = 0; i < lines.size(); ++i) {
    if (lines[i] == "mode_init 2 0 1") switched = static_cast<long>(i);
    if (lines[i].rfind("viewport 5 5000 60 ", 0) == 0) icons.push_back(static_cast<long>(i));
  }
  ASSERT_GE(switched, 0) << r.output;
  ASSERT_EQ(icons.size(), 1u);
  EXPECT_GT(icons[0], switched);
}

}  // namespace
