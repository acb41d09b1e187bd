// The OpenAL device through OpenAL Soft's wave-file writer: what the handles
// say is heard in the file the writer leaves when the device closes. The
// writer mixes in real time, so each test plays a fraction of a second.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>

#include "engine/snd/tone_fixtures.h"
#include "engine/vfs/temp_tree.h"
#include "support/log_capture.h"
#include "support/wave_analysis.h"
#include "vx/api.h"
#include "vx/codes.h"
#include "vx/host.h"
#include "vx/math.h"
#include "vx/snd.h"

namespace {

std::string text_of(const std::vector<uint8_t>& v) { return std::string(v.begin(), v.end()); }

// OpenAL Soft reads its configuration once a process: one folder for the
// writer's file, made before the first device opens, gone when the process ends.
struct writer_folder_t {
  std::string dir;
  writer_folder_t() {
    char tmpl[] = "/tmp/kv_openal_XXXXXX";
    const char* d = mkdtemp(tmpl);
    dir = d ? d : "/tmp/kv_openal_failed";
    std::ofstream(dir + "/alsoft.conf") << "[general]\nchannels = stereo\nsample-type = int16\n"
                                        << "[wave]\nfile = " << dir << "/out.wav\n";
    setenv("ALSOFT_DRIVERS", "wave", 1);
    setenv("ALSOFT_CONF", (dir + "/alsoft.conf").c_str(), 1);
  }
  ~writer_folder_t() { std::filesystem::remove_all(dir); }
};

const std::string& writer_dir() {
  static const writer_folder_t folder;
  return folder.dir;
}

std::string out_path() { return writer_dir() + "/out.wav"; }

class openal_test : public ::testing::Test {
 protected:
  void SetUp() override {
    writer_dir();
    std::filesystem::remove_all(out_path());
    tree.mount();
    vx_console_reset();
    vx_snd_reset();
    vx_clock_set_fixed_dt(0.02);
    vx_clock_reset();
    temp_tree_t::put(tree.base(), "sounds/a440.wav", text_of(fixtures::tone_wav(440, 3.0)));
    temp_tree_t::put(tree.base(), "sounds/a880.wav", text_of(fixtures::tone_wav(880, 3.0)));
    temp_tree_t::put(tree.base(), "music/a440.ogg", text_of(fixtures::tone_ogg(440, 4.0)));
    // Two seconds of 440 Hz, then two of 880 Hz.
    std::vector<float> two = fixtures::sine(440, 2.0, 44100);
    std::vector<float> high = fixtures::sine(880, 2.0, 44100);
    two.insert(two.end(), high.begin(), high.end());
    temp_tree_t::put(tree.base(), "music/two.ogg", text_of(fixtures::encode_ogg(two, 44100, 2)));
    // Pages and an identification header, but nothing that decodes.
    temp_tree_t::put(tree.base(), "sounds/broken.ogg", text_of(fixtures::ogg(44100, 1, 44100)));
  }
  void TearDown() override {
    vx_snd_reset();
    vx_console_reset();
    vx_clock_set_fixed_dt(0.0);
    temp_tree_t::unmount();
    std::filesystem::remove_all(out_path());
  }
  void start() {
    ASSERT_TRUE(snd_init_devices());
    ASSERT_NE(snd_current_device(), nullptr);
    ASSERT_STREQ(snd_current_device()->name, "openal");
  }
  // Real time and the engine clock move together, a frame each 20 ms.
  static void run_for(double seconds) {
    for (double t = 0.0; t < seconds; t += 0.02) {
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
      vx_clock_advance(0.02);
      vx_snd_update();
    }
  }
  // Real seconds since the first mark: where in the writer's file (counted
  // from the first sound) a step of the test fell, however loaded the machine.
  double mark() {
    const auto now = std::chrono::steady_clock::now();
    if (!marked) {
      marked = true;
      first_mark = now;
    }
    return std::chrono::duration<double>(now - first_mark).count();
  }
  // Where sound first appears in the writer's file; npos, a failure, when nowhere.
  static size_t first_heard(const wave_out_t& w) {
    EXPECT_TRUE(w.ok) << "the writer left no file";
    const size_t s0 = w.first_sound();
    EXPECT_NE(s0, std::string::npos) << "nothing was heard";
    return s0;
  }
  // Closes the device, which completes the writer's file, and reads it.
  static wave_out_t finish() {
    snd_device_shutdown();
    return read_wave_out(out_path());
  }
  temp_tree_t tree;
  bool marked = false;
  std::chrono::steady_clock::time_point first_mark;
};

TEST_F(openal_test, a_tone_at_half_volume_has_half_the_rms_and_stops_into_silence) {
  start();
  snd_handle_t* h = _snd_new("/sounds/a440.wav", 0, SND_TAG_CURRENT);
  ASSERT_NE(h, nullptr);
  snd_play(h);
  mark();
  run_for(0.4);
  snd_volume(h, 0.5f);
  const double halved = mark();
  run_for(0.4);
  snd_stop(h);
  const double stopped = mark();
  run_for(0.3);
  const wave_out_t w = finish();
  const size_t s0 = first_heard(w), e0 = w.last_sound();
  if (s0 == std::string::npos) return;
  EXPECT_TRUE(w.sizes_match);
  EXPECT_EQ(w.rate, 44100);
  const double full = w.rms(s0 + w.at(0.1), s0 + w.at(halved - 0.05));
  const double half = w.rms(s0 + w.at(halved + 0.1), s0 + w.at(stopped - 0.05));
  EXPECT_NEAR(half / full, 0.5, 0.05) << full << " " << half;
  EXPECT_NEAR(w.main_frequency(s0 + w.at(0.1)), 440.0, 11.0);
  EXPECT_NEAR(w.main_frequency(s0 + w.at(halved + 0.1)), 440.0, 11.0);
  // The tone is three seconds long: the stop ended it, and silence follows.
  EXPECT_LT(e0 - s0, w.at(stopped + 0.15));
  EXPECT_GT(w.frames() - e0, w.at(0.15));
}

TEST_F(openal_test, a_streamed_file_plays_past_its_first_buffers_without_gaps) {
  start();
  snd_handle_t* h = _snd_new("/music/a440.ogg", SND_F_MUSIC | SND_F_STREAM, SND_TAG_CURRENT);
  ASSERT_NE(h, nullptr);
  snd_play(h);
  run_for(2.6);
  EXPECT_TRUE(snd_playing(h));
  snd_stop(h);
  run_for(0.1);
  const wave_out_t w = finish();
  const size_t s0 = first_heard(w), e0 = w.last_sound();
  if (s0 == std::string::npos) return;
  // Eight buffers of 8192 frames hold 1.5 s: the rest came from refills.
  EXPECT_GT(e0 - s0, w.at(2.3));
  EXPECT_LT(w.longest_silence(s0, e0), 8192u);
  EXPECT_NEAR(w.main_frequency(s0 + w.at(2.0)), 440.0, 11.0);
}

TEST_F(openal_test, a_stream_position_set_is_where_the_stream_is_heard_from) {
  start();
  snd_handle_t* h = _snd_new("/music/two.ogg", SND_F_MUSIC | SND_F_STREAM | SND_F_LOOP, SND_TAG_CURRENT);
  ASSERT_NE(h, nullptr);
  snd_play(h);
  mark();
  run_for(0.3);
  snd_set_stream_position(h, 44100 * 5 / 2);
  const double jumped = mark();
  EXPECT_NEAR(snd_get_stream_position_sec(h), 2.5, 1e-3);
  run_for(0.3);
  const wave_out_t w = finish();
  const size_t s0 = first_heard(w);
  if (s0 == std::string::npos) return;
  EXPECT_NEAR(w.main_frequency(s0 + w.at(0.05)), 440.0, 11.0);
  EXPECT_NEAR(w.main_frequency(s0 + w.at(jumped + 0.08)), 880.0, 11.0);
}

TEST_F(openal_test, a_held_tag_is_silent_and_its_sounds_go_on_where_they_stood) {
  start();
  snd_handle_t* h = _snd_new("/music/two.ogg", SND_F_STREAM, SND_TAG_WORLD);
  ASSERT_NE(h, nullptr);
  snd_play(h);
  mark();
  run_for(0.3);
  snd_disable_tag(SND_TAG_WORLD);
  const double held = mark();
  run_for(0.4);
  _snd_enable_tag(SND_TAG_WORLD, SND_ENABLE_RESUME);
  const double resumed = mark();
  run_for(0.3);
  EXPECT_NEAR(snd_get_stream_position_sec(h), 0.6, 0.03);
  snd_stop(h);
  const wave_out_t w = finish();
  const size_t s0 = first_heard(w), e0 = w.last_sound();
  if (s0 == std::string::npos) return;
  EXPECT_LT(w.rms(s0 + w.at(held + 0.05), s0 + w.at(resumed - 0.05)), 1e-4);
  EXPECT_GT(w.rms(s0 + w.at(resumed + 0.05), s0 + w.at(resumed + 0.25)), 0.1);
  EXPECT_GT(w.longest_silence(s0, e0), w.at(resumed - held - 0.1));
}

TEST_F(openal_test, a_placed_sound_falls_off_as_its_min_distance_over_the_distance_up_to_its_max) {
  start();
  snd_handle_t* h = _snd_new("/sounds/a440.wav", SND_F_POSITIONAL | SND_F_LOOP, SND_TAG_CURRENT);
  ASSERT_NE(h, nullptr);
  snd_distances(h, 500.0f, 2000.0f);
  // In front of the listener, at min, twice min, four times min (= max) and beyond max.
  const float distances[] = {500.0f, 1000.0f, 2000.0f, 8000.0f};
  const double gains[] = {1.0, 0.5, 0.25, 0.25};
  double at[4];
  snd_play(h);
  for (int i = 0; i < 4; ++i) {
    orvex::vec_t p(0, 0, -distances[i]);
    snd_position(h, &p);
    at[i] = mark();
    run_for(0.3);
  }
  const wave_out_t w = finish();
  const size_t s0 = first_heard(w);
  if (s0 == std::string::npos) return;
  const double near = w.rms(s0 + w.at(at[0] + 0.08), s0 + w.at(at[1] - 0.04));
  for (int i = 1; i < 4; ++i) {
    const double here = w.rms(s0 + w.at(at[i] + 0.08), s0 + w.at(at[i] + 0.26));
    EXPECT_NEAR(here / near, gains[i], 0.1 * gains[i]) << distances[i];
  }
}

struct side_case_t {
  const char* name;
  float x;            // the sound's place on the world's x axis, the listener at 0
  float yaw;          // the listener turned about y, degrees
  bool reverse;       // s_reverse_stereo
  bool left_louder;
};

void PrintTo(const side_case_t& c, std::ostream* os) { *os << c.name; }

class openal_side_test : public openal_test, public ::testing::WithParamInterface<side_case_t> {};

TEST_P(openal_side_test, a_positioned_sound_is_louder_on_its_side) {
  const side_case_t& c = GetParam();
  start();
  cvar_get("s_reverse_stereo")->set(c.reverse ? "1" : "0");
  snd_apply();
  placement_t p;
  p.rotation.set_ypr(0.0f, c.yaw, 0.0f);
  float m[16];
  placement_matrix(m, p);
  orvex::vec_t at(0, 0, 0);
  snd_listener(&at, m, &at);
  snd_handle_t* h = _snd_new("/sounds/a440.wav", SND_F_POSITIONAL, SND_TAG_CURRENT);
  ASSERT_NE(h, nullptr);
  orvex::vec_t where(c.x, 0, -50);
  snd_position(h, &where);
  snd_play(h);
  run_for(0.4);
  const wave_out_t w = finish();
  const size_t s0 = first_heard(w);
  if (s0 == std::string::npos) return;
  const double left = w.rms(s0 + w.at(0.1), s0 + w.at(0.3), 0);
  const double right = w.rms(s0 + w.at(0.1), s0 + w.at(0.3), 1);
  if (c.left_louder)
    EXPECT_GT(left, 1.5 * right) << left << " " << right;
  else
    EXPECT_GT(right, 1.5 * left) << left << " " << right;
}

INSTANTIATE_TEST_SUITE_P(cases, openal_side_test,
                         ::testing::Values(side_case_t{"left", -500, 0, false, true},
                                           side_case_t{"right", 500, 0, false, false},
                                           // Facing +z, the world's -x is on the right.
                                           side_case_t{"turned", -500, 180, false, false},
                                           side_case_t{"reversed", -500, 0, true, false}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(openal_test, when_sources_run_out_the_louder_sound_is_heard) {
  vx_snd_set_source_limit(1);
  start();
  snd_handle_t* quiet = _snd_new("/sounds/a440.wav", SND_F_LOOP, SND_TAG_CURRENT);
  snd_handle_t* loud = _snd_new("/sounds/a880.wav", SND_F_LOOP, SND_TAG_CURRENT);
  ASSERT_TRUE(quiet && loud);
  snd_volume(quiet, 0.3f);
  snd_play(quiet);
  mark();
  run_for(0.3);
  snd_play(loud);
  const double loud_on = mark();
  run_for(0.3);
  // Both play on the engine clock; only one is heard.
  EXPECT_TRUE(snd_playing(quiet));
  EXPECT_NEAR(snd_get_stream_position_sec(quiet), 0.6, 0.03);
  snd_stop(loud);
  const double loud_off = mark();
  run_for(0.3);
  const wave_out_t w = finish();
  const size_t s0 = first_heard(w);
  if (s0 == std::string::npos) return;
  EXPECT_NEAR(w.main_frequency(s0 + w.at(0.05)), 440.0, 11.0);
  EXPECT_NEAR(w.main_frequency(s0 + w.at(loud_on + 0.08)), 880.0, 11.0);
  // The quiet one takes the source back once the loud one stops.
  EXPECT_NEAR(w.main_frequency(s0 + w.at(loud_off + 0.08)), 440.0, 11.0);
}

TEST_F(openal_test, a_file_that_does_not_decode_is_named_once_and_plays_silence) {
  start();
  log_capture_t log;
  snd_handle_t* a = _snd_new("/sounds/broken.ogg", 0, SND_TAG_CURRENT);
  snd_handle_t* b = _snd_new("/sounds/broken.ogg", SND_F_STREAM, SND_TAG_CURRENT);
  ASSERT_TRUE(a && b);
  snd_play(a);
  snd_play(b);
  run_for(0.3);
  EXPECT_TRUE(snd_playing(a));
  EXPECT_NEAR(snd_get_stream_position_sec(b), 0.3, 0.03);
  int lines = 0;
  for (const std::string& l : log.lines()) lines += l.find("[snd] Cannot decode sound '/sounds/broken.ogg'") != std::string::npos;
  EXPECT_EQ(lines, 1);
  wave_out_t w = finish();
  ASSERT_TRUE(w.ok);
  EXPECT_EQ(w.first_sound(), std::string::npos);
}

TEST_F(openal_test, restart_rebuilds_the_device_and_the_handles_sound_again) {
  start();
  snd_handle_t* h = _snd_new("/sounds/a880.wav", SND_F_LOOP, SND_TAG_CURRENT);
  ASSERT_NE(h, nullptr);
  snd_play(h);
  run_for(0.2);
  // The writer starts its file again: what follows is the new device's,
  // mixed at the rate the variable asks for now.
  cvar_get("s_mix_rate")->set("22050");
  ASSERT_TRUE(snd_restart());
  EXPECT_STREQ(snd_current_device()->name, "openal");
  run_for(0.3);
  wave_out_t w = finish();
  ASSERT_TRUE(w.ok);
  EXPECT_EQ(w.rate, 22050);
  // The writer records in real time: how soon the new device sounds depends
  // on the machine's load, so only that it sounds, and at the tone's pitch.
  const size_t s0 = w.first_sound();
  ASSERT_NE(s0, std::string::npos);
  EXPECT_NEAR(w.main_frequency(s0 + w.at(0.05)), 880.0, 11.0);
}

TEST_F(openal_test, a_device_that_fails_at_start_leaves_the_silent_device) {
  std::filesystem::create_directory(out_path());  // the writer cannot open its file
  log_capture_t log;
  ASSERT_TRUE(snd_init_devices());
  EXPECT_TRUE(log.contains("[snd] No OpenAL device opens"));
  ASSERT_NE(snd_current_device(), nullptr);
  EXPECT_STREQ(snd_current_device()->name, "silent");
  EXPECT_EQ(snd_eval_devicestring("openal"), -1);
  snd_handle_t* h = _snd_new("/sounds/a440.wav", 0, SND_TAG_CURRENT);
  snd_play(h);
  vx_clock_advance(0.5);
  EXPECT_NEAR(snd_get_stream_position_sec(h), 0.5, 1e-6);
}

TEST_F(openal_test, a_device_lost_later_gives_way_to_the_silent_device_keeping_every_handle) {
  std::filesystem::create_symlink("/dev/full", out_path());  // opens, then every write fails
  start();
  snd_handle_t* h = _snd_new("/sounds/a440.wav", SND_F_LOOP, SND_TAG_CURRENT);
  snd_handle_t* held = _snd_new("/sounds/a880.wav", 0, SND_TAG_WORLD);
  ASSERT_TRUE(h && held);
  snd_volume(h, 0.7f);
  snd_play(h);
  snd_play(held);
  snd_disable_tag(SND_TAG_WORLD);
  log_capture_t log;
  for (int i = 0; i < 50 && !log.contains("[snd] The OpenAL device stopped"); ++i) run_for(0.02);
  EXPECT_TRUE(log.contains("[snd] The OpenAL device stopped"));
  EXPECT_STREQ(snd_current_device()->name, "silent");
  EXPECT_TRUE(snd_playing(h));
  vx_snd_info_t i{};
  ASSERT_TRUE(vx_snd_get_info(h, &i));
  EXPECT_FLOAT_EQ(i.volume, 0.7f);
  ASSERT_TRUE(vx_snd_get_info(held, &i));
  EXPECT_TRUE(i.held);
  EXPECT_TRUE(i.playing);
  EXPECT_DOUBLE_EQ(i.position_sec, 0.0);
}

}  // namespace
