// The main menu's music on the OpenAL device, written to a file by OpenAL
// Soft's wave writer: heard while the menu runs, ended cleanly by "quit".
#include <gtest/gtest.h>

#include <fstream>

#include "support/host_run.h"
#include "support/wave_analysis.h"

namespace {

TEST(menu_music, the_main_menus_music_reaches_the_output_and_quit_stops_it_cleanly) {
  host_home_t home;
  const std::string wav = home.path() + "/out.wav", conf = home.path() + "/alsoft.conf";
  std::ofstream(conf) << "[general]\nchannels = stereo\nfrequency = 44100\nsample-type = int16\n[wave]\nfile = " << wav
                      << "\n";
  host_result_t r = run_host_typed(home, "ALSOFT_DRIVERS=wave ALSOFT_CONF='" + conf + "'",
                                   "--test-lib '" KV_BUILD_BIN_DIR "/../lib/doubles/libgame_doubles.so'", 2.0, "quit",
                                   "[game] world 'menu' (mode 1) runs");
  ASSERT_EQ(r.exit_code, 0) << r.output;
  EXPECT_TRUE(r.has("[snd] Sound goes to the OpenAL device")) << r.output;
  EXPECT_LT(r.line_of("[snd] Sound goes to the OpenAL device"), r.line_of("[game] world 'menu' (mode 1) runs"));
  EXPECT_TRUE(r.has("[host] done")) << r.output;
  EXPECT_FALSE(r.has("Cannot decode")) << r.output;

  wave_out_t w = read_wave_out(wav);
  ASSERT_TRUE(w.ok);
  // The device closed: the writer completed its file's sizes.
  EXPECT_TRUE(w.sizes_match);
  const size_t s0 = w.first_sound(), e0 = w.last_sound();
  ASSERT_NE(s0, std::string::npos) << "the music never reached the output";
  EXPECT_GT(e0 - s0, w.at(1.0));
  EXPECT_GT(w.rms(s0, e0), 0.02);
  EXPECT_LT(w.longest_silence(s0, e0), 8192u);
  // "quit" stopped the music before the device closed: the file ends in silence.
  EXPECT_GT(w.frames() - e0, w.at(0.01));
}

// As ./play on a machine where OpenAL opens nothing (here: its file writer
// has no file): one line says so, and the game runs on the silent device.
TEST(menu_music, without_a_device_one_line_says_the_silent_device_plays) {
  host_home_t home;
  const std::string conf = home.path() + "/alsoft.conf";
  std::ofstream(conf) << "[wave]\nfile =\n";
  host_result_t r = run_host_typed(home, "ALSOFT_DRIVERS=wave ALSOFT_CONF='" + conf + "'", "", 0.1, "quit",
                                   "[game] world 'menu' (mode 1) runs");
  ASSERT_EQ(r.exit_code, 0) << r.output;
  int lines = 0;
  for (const std::string& l : r.lines()) lines += l.find("[snd] ") != std::string::npos;
  EXPECT_EQ(lines, 1) << r.output;
  EXPECT_TRUE(r.has("[snd] No OpenAL device opens (no output device): sound goes to the silent device")) << r.output;
  EXPECT_TRUE(r.has("[game] world 'menu' (mode 1) runs")) << r.output;
}

}  // namespace
