// A repeatable run recorded as a player hears it: a fixed step paced to real
// time ("--paced") lets OpenAL Soft's wave writer, which writes in real time,
// record the whole run; the levels of the menu's music and of a short drive.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>

#include "support/host_run.h"
#include "support/wave_analysis.h"

namespace {

struct recording_t {
  host_result_t run;
  wave_out_t wave;
};

recording_t record(const std::string& args) {
  host_home_t home;
  const std::string wav = home.path() + "/out.wav", conf = home.path() + "/alsoft.conf";
  std::ofstream(conf) << "[general]\nchannels = stereo\nfrequency = 44100\nsample-type = int16\n[wave]\nfile = " << wav
                      << "\n";
  recording_t r{run_host_typed(home, "ALSOFT_DRIVERS=wave ALSOFT_CONF='" + conf + "'", args, 0.0, ""), {}};
  r.wave = read_wave_out(wav);
  return r;
}

double db(double rms) { return 20.0 * std::log10(rms + 1e-12); }

TEST(paced_sound, a_paced_fixed_step_records_the_whole_menu_with_its_music_at_a_listening_level) {
  const recording_t r = record("--fixed-dt 0.033 --paced --frames 120");
  ASSERT_EQ(r.run.exit_code, 0) << r.run.output;
  ASSERT_TRUE(r.wave.ok) << r.run.output;
  // 120 steps of 0.033 s: about four seconds, against a tenth of one flat out.
  EXPECT_GT(r.wave.frames(), r.wave.at(3.5));
  const size_t s0 = r.wave.first_sound(), e0 = r.wave.last_sound();
  ASSERT_NE(s0, std::string::npos) << "no music reached the output";
  EXPECT_GT(e0 - s0, r.wave.at(3.0));
  EXPECT_GT(db(r.wave.rms(s0, e0)), -30.0) << "the music at a listening level";
  EXPECT_LT(r.wave.longest_silence(s0, e0), r.wave.at(0.1)) << "no bar falls silent";
}

TEST(paced_sound, a_short_paced_drive_records_its_engine_at_a_listening_level) {
  const recording_t r = record("--fixed-dt 0.033 --paced --frames 330 --input '" KV_SOURCE_DIR
                               "/tests/e2e/paced_drive.inp' -map usa");
  ASSERT_EQ(r.run.exit_code, 0) << r.run.output;
  ASSERT_TRUE(r.wave.ok) << r.run.output;
  ASSERT_GT(r.wave.frames(), r.wave.at(9.0));
  // A second of driving at full throttle, just before the end.
  const size_t end = r.wave.frames();
  const double driving = db(r.wave.rms(end - r.wave.at(1.5), end - r.wave.at(0.5)));
  EXPECT_GT(driving, -40.0) << "the engine is heard while driving";
  EXPECT_LT(driving, -6.0) << "and does not drown everything";
}

}  // namespace
