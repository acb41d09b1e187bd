// The game world's placed sound on the silent device: it plays when the
// world starts and its voice is deleted when the world ends.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "support/host_run.h"

namespace {

TEST(world_sound, the_sample_worlds_hum_plays_with_the_world_and_goes_with_it) {
  host_home_t home;
  std::filesystem::create_directories(home.path() + "/xdg/kolvar/maps");
  std::filesystem::copy_file(KV_SOURCE_DIR "/data/maps/usa.mbd", home.path() + "/xdg/kolvar/maps/test.mbd");
  // OpenAL's file writer without a file: the silent device plays.
  const std::string conf = home.path() + "/alsoft.conf";
  std::ofstream(conf) << "[wave]\nfile =\n";
  host_result_t r = run_host_typed(home, "ALSOFT_DRIVERS=wave ALSOFT_CONF='" + conf + "'",
                                   "--fixed-dt 0.01 --verbose --test-lib '" KV_BUILD_BIN_DIR
                                   "/../lib/doubles/libgame_doubles.so' --exec 'map test; exit'",
                                   0.1, "quit", "[game] world 'test' ends");
  ASSERT_EQ(r.exit_code, 0) << r.output;
  const long runs = r.line_of("[game] world 'test' (mode 2) runs");
  const long play = r.line_of("[snd] play '/sounds/world/hum.wav'");
  const long ends = r.line_of("[game] world 'test' ends");
  const long gone = r.line_of("[snd] delete '/sounds/world/hum.wav'");
  ASSERT_TRUE(r.has("[snd] play '/sounds/world/hum.wav'")) << r.output;
  ASSERT_TRUE(r.has("[snd] delete '/sounds/world/hum.wav'")) << r.output;
  EXPECT_LT(runs, play) << r.output;
  EXPECT_LT(play, ends) << r.output;
  EXPECT_LT(ends, gone) << r.output;
  // The game controller's own sound goes in its destroy, after the world's sounds.
  EXPECT_LT(gone, r.line_of("[snd] delete '/sounds/ui/gas_flow.ogg'")) << r.output;
  EXPECT_FALSE(r.has("Cannot open sound")) << r.output;
}

}  // namespace
