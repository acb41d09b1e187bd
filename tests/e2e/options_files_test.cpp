#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <fstream>
#include <string>
#include <vector>

#include "support/host_run.h"

namespace {

namespace fs = std::filesystem;

const std::string test_lib = "--test-lib '" KV_BUILD_BIN_DIR "/../lib/doubles/libgame_doubles.so'";

std::string bytes_of(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// The main menu, options, the sound page, two of its boxes changed (music
// off, reversed stereo); then either the cancel question answered yes and
// back, or back at once. Window pixels from the top left.
std::string input(bool cancel) {
  std::string in =
      "10 tap space\n"
      "420 cursor 470 560\n422 down mouse1\n424 up mouse1\n"   // 40: options
      "440 cursor 480 40\n442 down mouse1\n444 up mouse1\n"    // 3002: sound
      "460 cursor 230 330\n462 down mouse1\n464 up mouse1\n"   // 150: music off
      "470 cursor 230 300\n472 down mouse1\n474 up mouse1\n";  // 140: reverse stereo
  if (cancel)
    in += "480 cursor 670 515\n482 down mouse1\n484 up mouse1\n"   // 1000: cancel
          "500 cursor 270 370\n502 down mouse1\n504 up mouse1\n";  // yes
  return in + "520 cursor 130 515\n522 down mouse1\n524 up mouse1\n";  // 1001: back
}

class options_files : public ::testing::Test {
 protected:
  // A home holding the three files as a first run of the game left them.
  void SetUp() override {
    ASSERT_EQ(run_host(home, "--fixed-dt 0.02 --frames 5 " + test_lib).exit_code, 0);
    std::ofstream(user() + "/hw_caps.def") << "def rec {\n tex_compression:\"1\"\n}\n";
    for (const char* f : {"config.cfg", "controls.def", "hw_caps.def"}) before[f] = bytes_of(user() + "/" + f);
    ASSERT_FALSE(before["config.cfg"].empty());
  }
  std::string user() const { return home.path() + "/xdg/kolvar"; }
  host_result_t run(bool cancel) {
    std::ofstream(home.path() + "/input.txt") << input(cancel);
    return run_host(home, "--fixed-dt 0.02 --verbose --frames 560 --input input.txt " + test_lib);
  }
  void expect_unchanged(const host_result_t& r) {
    for (const auto& [f, b] : before) EXPECT_EQ(bytes_of(user() + "/" + f), b) << f << "\n" << r.output;
  }

  host_home_t home;
  std::map<std::string, std::string> before;
};

TEST_F(options_files, a_cancelled_sound_page_leaves_the_three_files_byte_for_byte) {
  host_result_t r = run(true);
  ASSERT_EQ(r.exit_code, 0) << r.output;
  ASSERT_TRUE(r.has("[ui] show menu/options3")) << r.output;
  ASSERT_TRUE(r.has("[ui] show dialog/msgbox")) << r.output;
  expect_unchanged(r);
}

TEST_F(options_files, kept_changes_reach_the_configuration_through_a_whole_file) {
  host_result_t r = run(false);
  ASSERT_EQ(r.exit_code, 0) << r.output;
  const std::string cfg = bytes_of(user() + "/config.cfg");
  EXPECT_NE(cfg.find("set s_music_enabled \"0\""), std::string::npos) << cfg;
  EXPECT_NE(cfg.find("set s_reverse_stereo \"1\""), std::string::npos) << cfg;
  for (const auto& e : fs::directory_iterator(user()))
    EXPECT_NE(e.path().extension(), ".tmp") << "a temporary file is left: " << e.path();
}

TEST_F(options_files, a_write_that_fails_leaves_the_old_files_whole_and_says_so) {
  // The temporary files' names are taken by folders (read-only folders do not stop root).
  fs::create_directories(user() + "/config.cfg.tmp");
  fs::create_directories(user() + "/controls.def.tmp");
  host_result_t r = run(false);
  ASSERT_EQ(r.exit_code, 0) << r.output;
  EXPECT_TRUE(r.has("Cannot save '/config.cfg'")) << r.output;
  EXPECT_TRUE(r.has("[inp] Cannot save '/controls.def'")) << r.output;
  expect_unchanged(r);
}

}  // namespace
