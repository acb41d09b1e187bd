/*
 * Drives the sound calls without audio hardware and checks the state they report. The fixture
 * writes a one-second wave, a two-second Ogg and a cut-off wave into a temporary tree, then opens
 * the devices, so that a test can make handles from those paths. Time moves when a test advances
 * the clock or runs a frame, so play positions are exact sums and need no waiting. The clock,
 * console and sound state are shared by the whole process, so the fixture resets them before each
 * test.
 */
#include "vx/snd.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include "engine/snd/sound_fixtures.h"
#include "engine/vfs/temp_tree.h"
#include "support/log_capture.h"
#include "vx/api.h"
#include "vx/codes.h"
#include "vx/host.h"
#include "vx/item.h"
#include "vx/math.h"

namespace {

// Built from the iterator range, the string keeps the zero bytes that fill a silent wave; a C
// string would end at the first one.
std::string text_of(const std::vector<uint8_t>& v) { return std::string(v.begin(), v.end()); }

class snd_test : public ::testing::Test {
 protected:
  void SetUp() override {
    // These tests are about the shared state: OpenAL must not open (its wave
    // writer has no file to write to), so the silent device is the only one.
    setenv("ALSOFT_DRIVERS", "wave", 1);
    // A configuration file named here could give the wave writer an output file, and OpenAL would
    // then open after all.
    unsetenv("ALSOFT_CONF");
    tree.mount();
    vx_console_reset();
    vx_snd_reset();
    // sys_frame() takes this step, so ten frames make one second; vx_clock_advance() is given its
    // own amount.
    vx_clock_set_fixed_dt(0.1);
    vx_clock_reset();
    // One second at 8 kHz, two seconds of Ogg, a broken file.
    temp_tree_t::put(tree.base(), "sounds/one.wav", text_of(fixtures::wav(8000, 1, 8000)));
    temp_tree_t::put(tree.base(), "sounds/two.ogg", text_of(fixtures::ogg(22050, 2, 44100)));
    // Half of 16044 bytes is 8022, while the header still promises 16000 bytes of samples.
    auto cut = fixtures::wav(8000, 1, 8000);
    cut.resize(cut.size() / 2);
    temp_tree_t::put(tree.base(), "sounds/cut.wav", text_of(cut));
    ASSERT_TRUE(snd_init_devices());
  }
  void TearDown() override {
    vx_snd_reset();
    vx_console_reset();
    vx_clock_set_fixed_dt(0.0);
    temp_tree_t::unmount();
  }
  // A failed query is recorded but does not end the test; the caller then sees a zeroed struct.
  vx_snd_info_t info(snd_handle_t* h) {
    vx_snd_info_t i{};
    EXPECT_TRUE(vx_snd_get_info(h, &i));
    return i;
  }
  temp_tree_t tree;
};

TEST_F(snd_test, a_sound_that_does_not_loop_stops_after_its_length) {
  snd_handle_t* h = _snd_new("/sounds/one.wav", 0, SND_TAG_CURRENT);
  ASSERT_NE(h, nullptr);
  EXPECT_FLOAT_EQ(snd_get_length(h), 1.0f);
  EXPECT_FALSE(snd_playing(h));
  snd_play(h);
  // The two steps reach 0.99 s, just inside the one-second file, and the third reaches 1.01 s,
  // just past it.
  vx_clock_advance(0.6);
  EXPECT_TRUE(snd_playing(h));
  EXPECT_NEAR(snd_get_stream_position_sec(h), 0.6, 1e-6);
  vx_clock_advance(0.39);
  EXPECT_TRUE(snd_playing(h));
  vx_clock_advance(0.02);
  EXPECT_FALSE(snd_playing(h));
  EXPECT_EQ(snd_get_stream_position(h), 0);
  // Played again, it starts from the beginning.
  snd_play(h);
  EXPECT_TRUE(snd_playing(h));
  snd_delete(h);
  EXPECT_EQ(vx_snd_handle_count(), 0);
}

TEST_F(snd_test, looping_rate_pause_and_stream_positions) {
  snd_handle_t* loop = _snd_new("/sounds/two.ogg", SND_F_LOOP | SND_F_STREAM, SND_TAG_WORLD);
  ASSERT_NE(loop, nullptr);
  EXPECT_EQ(snd_get_stream_length(loop), 44100);
  EXPECT_FLOAT_EQ(snd_get_stream_length_sec(loop), 2.0f);
  snd_play(loop);
  // Five seconds into a two-second loop is two full rounds and one second more.
  vx_clock_advance(5.0);
  EXPECT_TRUE(snd_playing(loop));
  EXPECT_NEAR(snd_get_stream_position_sec(loop), 1.0, 1e-6);

  snd_set_stream_position(loop, 22050);
  EXPECT_NEAR(snd_get_stream_position_sec(loop), 1.0, 1e-6);
  // At double rate a quarter of a second covers 0.25 * 22050 * 2 = 11025 frames. The position
  // counts frames of the file, not time heard.
  snd_rate(loop, 2.0f);
  vx_clock_advance(0.25);
  EXPECT_EQ(snd_get_stream_position(loop), 22050 + 11025);

  snd_pause(loop);
  EXPECT_TRUE(snd_paused(loop));
  EXPECT_FALSE(snd_playing(loop));
  vx_clock_advance(3.0);
  snd_resume(loop);
  EXPECT_EQ(snd_get_stream_position(loop), 22050 + 11025);

  snd_stop(loop);
  EXPECT_FALSE(snd_playing(loop));
  EXPECT_EQ(snd_get_stream_position(loop), 0);
}

TEST_F(snd_test, a_disabled_tag_holds_its_sounds) {
  // SND_TAG_CURRENT takes the tag set here when the handle is made, so the first sound belongs to
  // the menu and the second to the world.
  snd_set_current_tag(SND_TAG_MENU);
  snd_handle_t* menu = _snd_new("/sounds/one.wav", SND_F_LOOP, SND_TAG_CURRENT);
  snd_handle_t* world = _snd_new("/sounds/one.wav", SND_F_POSITIONAL, SND_TAG_WORLD);
  ASSERT_TRUE(menu && world);
  EXPECT_EQ(snd_get_tag(menu), SND_TAG_MENU);
  snd_play(menu);
  snd_play(world);
  vx_clock_advance(0.25);
  snd_disable_tag(SND_TAG_WORLD);
  vx_clock_advance(0.5);
  // A held sound still counts as playing, since it will go on later; snd_dplaying() is the call
  // that tells the two apart. Its position stays at 0.25 s while the menu sound runs on to 0.75 s.
  EXPECT_TRUE(info(world).held);
  EXPECT_TRUE(snd_playing(world));
  EXPECT_FALSE(snd_dplaying(world));
  EXPECT_NEAR(snd_get_stream_position_sec(world), 0.25, 1e-6);
  EXPECT_NEAR(snd_get_stream_position_sec(menu), 0.75, 1e-6);
  // Resuming goes on from the held position, 0.25 + 0.5 = 0.75 s, and does not catch up the time
  // spent held.
  _snd_enable_tag(SND_TAG_WORLD, SND_ENABLE_RESUME);
  vx_clock_advance(0.5);
  EXPECT_NEAR(snd_get_stream_position_sec(world), 0.75, 1e-6);

  snd_disable_tag(SND_TAG_WORLD);
  _snd_enable_tag(SND_TAG_WORLD, SND_ENABLE_STOP);
  EXPECT_FALSE(snd_playing(world));
  EXPECT_TRUE(snd_playing(menu));
}

TEST_F(snd_test, a_self_freeing_sound_goes_once_it_has_played) {
  snd_play(_snd_new("/sounds/one.wav", SND_F_AUTO_FREE, SND_TAG_CURRENT));
  EXPECT_EQ(vx_snd_handle_count(), 1);
  // Five frames of 0.1 s leave the sound half played, and six more bring it to 1.1 s, past its
  // end. No test code deletes the handle.
  for (int i = 0; i < 5; ++i) sys_frame();
  EXPECT_EQ(vx_snd_handle_count(), 1);
  for (int i = 0; i < 6; ++i) sys_frame();
  EXPECT_EQ(vx_snd_handle_count(), 0);
}

TEST_F(snd_test, missing_and_bad_files_give_no_handle) {
  log_capture_t log;
  EXPECT_EQ(_snd_new("/sounds/none.ogg", 0, SND_TAG_CURRENT), nullptr);
  EXPECT_TRUE(log.contains("[snd] Cannot open sound '/sounds/none.ogg'"));
  EXPECT_EQ(_snd_new("/sounds/cut.wav", 0, SND_TAG_CURRENT), nullptr);
  EXPECT_TRUE(log.contains("[snd] Cannot use sound '/sounds/cut.wav' (truncated"));
  // A path that climbs above the root gives no handle either.
  EXPECT_EQ(_snd_new("/../etc/passwd", 0, SND_TAG_CURRENT), nullptr);
  EXPECT_EQ(vx_snd_handle_count(), 0);
  // Every call takes the null handle the game gets for a missing file.
  snd_play(nullptr);
  snd_volume(nullptr, 1.0f);
  snd_delete(nullptr);
  EXPECT_FALSE(snd_playing(nullptr));
  EXPECT_EQ(snd_get_stream_length(nullptr), 0);
}

TEST_F(snd_test, a_precached_sample_makes_handles) {
  EXPECT_EQ(_snd_precache("/sounds/none.wav", 0), nullptr);
  c_item_t* sample = _snd_precache("/sounds/two.ogg", 0);
  ASSERT_NE(sample, nullptr);
  snd_handle_t* a = _snd_new_i(sample, SND_F_STREAM, SND_TAG_WORLD);
  snd_handle_t* b = _snd_new_i(sample, 0, SND_TAG_WORLD);
  ASSERT_TRUE(a && b && a != b);
  EXPECT_EQ(snd_get_stream_length(b), 44100);
  EXPECT_STREQ(info(a).file, "/sounds/two.ogg");
  // Both handles go before the sample's own reference is dropped, so the sample outlives
  // everything made from it.
  snd_delete(a);
  snd_delete(b);
  ci_dec_refs(sample);
  EXPECT_NE(snd_get_msnd_mgr(), nullptr);
  EXPECT_EQ(snd_get_msnd_mgr(), snd_get_msnd_mgr());
}

TEST_F(snd_test, handle_settings_and_the_listener) {
  // The defaults are set before the handle is made, because a new handle takes its distances from
  // them.
  snd_def_mm_distances(2000.0f, 50000.0f);
  snd_distance_factor(100.0f);
  snd_handle_t* h = _snd_new("/sounds/one.wav", SND_F_POSITIONAL, SND_TAG_WORLD);
  ASSERT_NE(h, nullptr);
  EXPECT_FLOAT_EQ(info(h).min_dist, 2000.0f);
  snd_distances(h, 400.0f, 6000.0f);
  snd_distances(h, 10.0f, 1.0f);  // refused: max below min
  orvex::vec_t p(1, 2, 3), v(0, 0, -5);
  snd_position(h, &p);
  snd_velocity(h, &v);
  // A volume above one is held to 1.0, as the check below expects.
  snd_volume(h, 2.0f);
  float m[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
  snd_listener(&p, m, &v);
  vx_snd_info_t i = info(h);
  EXPECT_FLOAT_EQ(i.min_dist, 400.0f);
  EXPECT_FLOAT_EQ(i.max_dist, 6000.0f);
  EXPECT_FLOAT_EQ(i.position[2], 3.0f);
  EXPECT_FLOAT_EQ(i.velocity[2], -5.0f);
  EXPECT_FLOAT_EQ(i.volume, 1.0f);
  vx_snd_world_t w{};
  vx_snd_get_world(&w);
  EXPECT_FLOAT_EQ(w.position[1], 2.0f);
  EXPECT_FLOAT_EQ(w.distance_factor, 100.0f);
  EXPECT_FLOAT_EQ(w.def_max_dist, 50000.0f);
}

TEST_F(snd_test, devices_restart_and_apply_follow_the_variables) {
  ASSERT_EQ(snd_device_count(), 1);
  EXPECT_STREQ(snd_device_get(0)->name, "silent");
  EXPECT_EQ(snd_device_get(1), nullptr);
  EXPECT_EQ(snd_current_device(), snd_device_get(0));
  // The device name matches whatever its case; the result is the device's index.
  EXPECT_EQ(snd_eval_devicestring("SILENT"), 0);

  snd_handle_t* music = _snd_new("/sounds/two.ogg", SND_F_MUSIC | SND_F_LOOP | SND_F_STREAM, SND_TAG_CURRENT);
  snd_handle_t* click = _snd_new("/sounds/one.wav", 0, SND_TAG_CURRENT);
  cvar_get("s_music_volume")->set("0.5");
  cvar_get("s_sfx_enabled")->set("0");
  // Setting the variables alone changes no gain: the music stays at 1.0 until snd_apply() reads
  // them. Then the music flag decides which variables count, giving 0.5 for the music and 0 for
  // the click.
  EXPECT_FLOAT_EQ(info(music).gain, 1.0f);
  snd_apply();
  EXPECT_FLOAT_EQ(info(music).gain, 0.5f);
  EXPECT_FLOAT_EQ(info(click).gain, 0.0f);

  log_capture_t log;
  cvar_get("s_device")->set("nothing");
  // An unknown name makes the restart fail and leaves no current device, rather than keeping the
  // old one.
  EXPECT_FALSE(snd_restart());
  EXPECT_TRUE(log.contains("[snd] Unknown sound device 'nothing'"));
  EXPECT_EQ(snd_current_device(), nullptr);
  cvar_get("s_device")->set("");
  EXPECT_TRUE(snd_restart());
  EXPECT_EQ(snd_current_device(), nullptr);
  // Handles outlive the device.
  snd_device_shutdown();
  snd_play(click);
  EXPECT_TRUE(snd_playing(click));
  EXPECT_FALSE(snd_cd_play(1));
}

}  // namespace
