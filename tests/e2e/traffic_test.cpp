// The traffic in a game on the sample map (the game controller is the test
// library's double): the real controller loads the sample cars without an
// error line, and a saved game carries its section, the tag with its zero.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "support/host_run.h"

namespace {

const std::string test_lib = "--test-lib '" KV_BUILD_BIN_DIR "/../lib/doubles/libgame_doubles.so' ";

TEST(traffic, a_game_logs_no_traffic_error_and_its_save_holds_the_traffic_tag) {
  host_home_t home;
  const std::string maps = home.path() + "/xdg/kolvar/maps";
  std::filesystem::create_directories(maps);
  std::filesystem::copy_file(KV_SOURCE_DIR "/data/maps/usa.mbd", maps + "/test.mbd");
  host_result_t r = run_host(home, "--fixed-dt 0.05 " + test_lib + "--exec 'map test; t_save s1; quit'");
  EXPECT_EQ(r.exit_code, 0) << r.output;
  EXPECT_TRUE(r.has("[doubles] save /saves/s1.sav written")) << r.output;
  for (const char* bad : {"traffic already registered", "unable to read model", "blinker bone found", "bone!!",
                          "Unconsistent map", "not loser", "Unregister failed", "No edge with id"})
    EXPECT_FALSE(r.has(bad)) << bad << "\n" << r.output;
  std::ifstream in(home.path() + "/xdg/kolvar/saves/s1.sav", std::ios::binary);
  const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const std::string tag("tr4ff1ch34d3r\0", 14);
  const size_t at = bytes.find(tag);
  ASSERT_NE(at, std::string::npos);
  // The economy's section follows the tag at once: no car is saved.
  EXPECT_EQ(bytes.compare(at + 14, 17, "3c0n0m7ctrlh34d3r"), 0);
}

}  // namespace
