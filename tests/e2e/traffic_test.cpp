// The traffic in a game on the sample map (the game controller is the test
// library's double): the real controller loads the sample cars without an
// error line, and a saved game carries its section, the tag with its zero.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <cstdlib>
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

// The module's own controller on the sample map: its southern highways lie
// in the ring around the start, so cars are spawned there, on both arms and
// in more than one lane, without a traffic error.
TEST(traffic, on_the_sample_maps_highways_cars_are_spawned_in_the_ring_without_an_error) {
  host_home_t home;
  host_result_t r =
      run_host(home, "--fixed-dt 0.05 --verbose --frames 240 " + test_lib + "--exec 't_truck kt2000; map usa'");
  EXPECT_EQ(r.exit_code, 0) << r.output;
  int spawned = 0;
  bool lanes[7] = {};
  for (size_t at = r.output.find("[traffic] car "); at != std::string::npos;
       at = r.output.find("[traffic] car ", at + 1)) {
    ++spawned;
    const size_t l = r.output.find(", lane ", at);
    if (l != std::string::npos) {
      const int lane = std::atoi(r.output.c_str() + l + 7);
      if (lane >= -3 && lane <= 3) lanes[lane + 3] = true;
    }
  }
  EXPECT_GE(spawned, 5) << r.output;
  int lanes_used = 0;
  for (bool used : lanes) lanes_used += used;
  EXPECT_GE(lanes_used, 3) << r.output;
  for (const char* bad : {"traffic already registered", "unable to read model", "Unconsistent map", "not loser",
                          "Unregister failed", "No edge with id", "[traffic] error", "Wrong road node indexing"})
    EXPECT_FALSE(r.has(bad)) << bad << "\n" << r.output;
}

}  // namespace
