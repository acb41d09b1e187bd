/*
 * Drives the real host through its options menu with a scripted timeline of clicks and key taps,
 * then checks the files it leaves in the user folder. The fixture first runs the host briefly, and
 * each later run in a test reuses the same home, so bindings saved by one run are what the next
 * starts from. Steps passed to a run are spliced between the key tap and the closing click.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <string>

#include "support/host_run.h"

namespace {

namespace fs = std::filesystem;

const std::string test_lib = "--test-lib '" KV_BUILD_BIN_DIR "/../lib/doubles/libgame_doubles.so'";

// A file that cannot be opened reads as an empty string, just like an empty one.
std::string bytes_of(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// A click at window pixels from the top left, from frame f on.
std::string click(int f, int x, int y) {
  // Move, press and release fall on separate frames: click(420, ...) acts at 420, 422 and 424.
  return std::to_string(f) + " cursor " + std::to_string(x) + " " + std::to_string(y) + "\n" +
         std::to_string(f + 2) + " down mouse1\n" + std::to_string(f + 4) + " up mouse1\n";
}

// The main menu, options, the controls tab, the "horn" row, a key tapped for
// it; then the steps and back.
std::string input(const char* key, const std::string& steps) {
  // Steps have to fit between the tap at 480 and the click at 540; the longest used here ends at
  // 524.
  return "10 tap space\n" + click(420, 470, 560) + click(440, 310, 40) + click(460, 160, 420) + "480 tap " + key +
         "\n" + steps + click(540, 130, 515);
}

// The device list opened and its second row, the mouse, chosen.
const std::string choose_mouse = click(490, 640, 132) + click(500, 640, 180);

class controls_options : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_EQ(run_host(home, "--fixed-dt 0.02 --frames 5 " + test_lib).exit_code, 0); }
  std::string user() const { return home.path() + "/xdg/kolvar"; }
  host_result_t run(const char* key, const std::string& steps = "") {
    // The temporary stream closes at the end of this statement, so the script is fully written
    // before the host starts.
    std::ofstream(home.path() + "/input.txt") << input(key, steps);
    return run_host(home, "--fixed-dt 0.02 --verbose --frames 580 --input input.txt " + test_lib);
  }
  host_home_t home;
};

TEST_F(controls_options, a_key_tapped_for_the_horn_reaches_the_bindings_file_through_a_whole_file) {
  host_result_t r = run("k", choose_mouse);
  ASSERT_EQ(r.exit_code, 0) << r.output;
  ASSERT_TRUE(r.has("[ui] show options_dlg/informer")) << r.output;
  EXPECT_NE(bytes_of(user() + "/config.cfg").find("set g_mouse_control \"1\""), std::string::npos);
  const std::string controls = bytes_of(user() + "/controls.def");
  EXPECT_NE(controls.find("def k { impulse:\"horn\" }"), std::string::npos) << controls;
  // Equal first and last positions mean a single match, since the check above has already found
  // one.
  EXPECT_EQ(controls.find("def k {"), controls.rfind("def k {")) << "k binds nothing else";
  EXPECT_EQ(controls.find("commands"), std::string::npos) << controls;
  for (const auto& e : fs::directory_iterator(user()))
    EXPECT_NE(e.path().extension(), ".tmp") << "a temporary file is left: " << e.path();
}

TEST_F(controls_options, a_failed_write_keeps_the_old_bindings_file_and_says_so) {
  ASSERT_EQ(run("j").exit_code, 0);
  const std::string before = bytes_of(user() + "/controls.def");
  ASSERT_NE(before.find("impulse:\"horn\""), std::string::npos) << before;
  // A directory standing at the temporary file's path cannot be opened for writing, which forces
  // the save to fail.
  fs::create_directories(user() + "/controls.def.tmp");
  host_result_t r = run("k");
  ASSERT_EQ(r.exit_code, 0) << r.output;
  EXPECT_TRUE(r.has("[inp] Cannot save '/controls.def'")) << r.output;
  EXPECT_EQ(bytes_of(user() + "/controls.def"), before);
}

TEST_F(controls_options, a_cancel_answered_yes_leaves_both_files_byte_for_byte) {
  // A binding of the player's own from an earlier visit, which the cancel keeps.
  ASSERT_EQ(run("j").exit_code, 0);
  std::map<std::string, std::string> before;
  for (const char* f : {"config.cfg", "controls.def"}) before[f] = bytes_of(user() + "/" + f);
  host_result_t r = run("k", choose_mouse + click(510, 670, 515) + click(520, 270, 370));
  ASSERT_EQ(r.exit_code, 0) << r.output;
  ASSERT_TRUE(r.has("[ui] show dialog/msgbox")) << r.output;
  for (const auto& [f, b] : before) EXPECT_EQ(bytes_of(user() + "/" + f), b) << f << "\n" << r.output;
}

}  // namespace
