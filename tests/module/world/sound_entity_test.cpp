// Placed sounds against the silent sound device: their settings at init, the
// "active" pin, the voices of multi_play sounds, and the editor's checks.
#include "world/sound_entity.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "engine/snd/sound_fixtures.h"
#include "engine/vfs/temp_tree.h"
#include "module/frame/module_fixture.h"
#include "support/log_capture.h"
#include "vx/api.h"
#include "vx/host.h"
#include "vx/snd.h"
#include "world/world_types.h"

namespace {

// Gives each test a mounted tree holding a sound one second long, an open sound device and a fixed
// clock step, so that playing does not depend on real time or on the machine's audio hardware.
class sound_entity_test : public module_test {
 protected:
  void SetUp() override {
    module_test::SetUp();
    // OpenAL Soft reads its settings from the environment, so this must be done before
    // snd_init_devices opens the device. The wave driver needs no sound card, and clearing
    // ALSOFT_CONF keeps a configuration file named there from changing the result.
    setenv("ALSOFT_DRIVERS", "wave", 1);
    unsetenv("ALSOFT_CONF");
    tree.mount();
    vx_snd_reset();
    vx_clock_set_fixed_dt(0.1);
    vx_clock_reset();
    const auto one = fixtures::wav(8000, 1, 8000);
    temp_tree_t::put(tree.base(), "sounds/one.wav", std::string(one.begin(), one.end()));
    ASSERT_TRUE(snd_init_devices());
  }
  void TearDown() override {
    // Sound is reset before the tree is unmounted, so no handle outlives the place its file came
    // from.
    vx_snd_reset();
    vx_clock_set_fixed_dt(0.0);
    temp_tree_t::unmount();
    module_test::TearDown();
  }
  static vx_snd_info_t info(snd_handle_t* h) {
    // Starts zeroed, because a failed lookup marks the test as failed but still returns this
    // struct to the caller.
    vx_snd_info_t i{};
    EXPECT_TRUE(vx_snd_get_info(h, &i));
    return i;
  }
  // Returns null when no voice is listed, as happens with a missing file.
  static snd_handle_t* first_voice(const sound_entity_t& s) {
    return s.voices.empty() ? nullptr : s.voices.get(s.voices.first());
  }
  // Call this before init, which opens the file. strcpy checks no length, so the path and its zero
  // byte must fit in s.file.
  static void make(sound_entity_t& s, const char* file = "/sounds/one.wav") { std::strcpy(s.file, file); }
  temp_tree_t tree;
};

TEST_F(sound_entity_test, init_keeps_the_distances_apart_and_the_volume_in_range) {
  plain_sound_t s;
  make(s);
  // Both faults are set at once to show how the editor joins its messages: volume first, then a
  // semicolon and the distances.
  s.min_dist = 500.0f;
  s.max_dist = 400.0f;
  s.volume = 150;
  char text[128] = {};
  ASSERT_TRUE(s.edit_check_me(text, sizeof text));
  EXPECT_STREQ(text, "Sound volume is out of range (150); Min distance is greater than or equal to max distance.");
  s.max_dist = 1000.0f;
  ASSERT_TRUE(s.edit_check_me(text, sizeof text));
  EXPECT_STREQ(text, "Sound volume is out of range (150)");
  s.max_dist = 400.0f;
  ASSERT_EQ(s.init(0), 0);
  // init keeps the minimum and lifts the maximum to one above it, so 500 and 400 become 500 and
  // 501. The volume of 150 comes down to 100, and the editor check then finds nothing to report.
  EXPECT_FLOAT_EQ(s.max_dist, 501.0f);
  EXPECT_EQ(s.volume, 100);
  EXPECT_FALSE(s.edit_check_me(text, sizeof text));
  ASSERT_EQ(s.voices.count(), 1);
  vx_snd_info_t i = info(first_voice(s));
  EXPECT_EQ(i.flags, SND_F_POSITIONAL);
  s.start();
  i = info(first_voice(s));
  EXPECT_TRUE(i.playing);
  // The entity's volume goes up to 100 while the device's goes up to 1, so 100 arrives as 1.0.
  EXPECT_FLOAT_EQ(i.volume, 1.0f);
  EXPECT_FLOAT_EQ(i.min_dist, 500.0f);
  EXPECT_FLOAT_EQ(i.max_dist, 501.0f);
  // Only the distance text, and never past the size given.
  s.volume = 50;
  s.min_dist = 600.0f;
  ASSERT_TRUE(s.edit_check_me(text, sizeof text));
  EXPECT_STREQ(text, "Min distance is greater than or equal to max distance.");
  char small[8];
  std::memset(small, 'x', sizeof small);
  ASSERT_TRUE(s.edit_check_me(small, 5));
  // A size of 5 leaves room for four characters and the zero byte. The byte at index 5 is the
  // first one outside it and must keep its x.
  EXPECT_STREQ(small, "Min ");
  EXPECT_EQ(small[5], 'x');
}

TEST_F(sound_entity_test, the_flags_follow_ambient_looped_and_streamed) {
  struct row_t {
    bool ambient, looped, streamed;
    uint32_t flags;
  };
  // The flags add up: 1 unless the sound is ambient, 4 if looped and 8 if streamed. A looped,
  // streamed ambient sound is 4 + 8 = 12, and a streamed placed one is 1 + 8 = 9.
  for (const row_t& r : {row_t{false, false, false, 1}, row_t{true, false, false, 0}, row_t{false, true, false, 5},
                         row_t{true, true, true, 12}, row_t{false, false, true, 9}}) {
    sound_entity_t s;
    make(s);
    s.ambient = r.ambient;
    s.looped = r.looped;
    s.streamed = r.streamed;
    ASSERT_EQ(s.init(0), 0);
    EXPECT_EQ(s.snd_flags, r.flags);
    EXPECT_EQ(info(first_voice(s)).flags, r.flags);
    s.destroy(0);
    EXPECT_TRUE(s.voices.empty());
  }
  // Each pass destroyed its sound, so any handle still counted here would be a leak.
  EXPECT_EQ(vx_snd_handle_count(), 0);
}

TEST_F(sound_entity_test, an_ambient_sound_offers_no_distances_and_does_not_follow_its_position) {
  plain_sound_t ambient, placed;
  ambient.ambient = true;
  for (sound_entity_t* s : {static_cast<sound_entity_t*>(&ambient), static_cast<sound_entity_t*>(&placed)}) {
    make(*s);
    s->position = {10.0f, 20.0f, 30.0f};
    ASSERT_EQ(s->init(0), 0);
    s->handler();
  }
  // An ambient sound is not positional, so the editor has no use for its distances, while volume
  // and file stay on offer.
  for (const char* name : {"min_dist", "max_dist"}) {
    EXPECT_FALSE(ambient.edit_evalue_valid(ambient.find_field(name))) << name;
    EXPECT_TRUE(placed.edit_evalue_valid(placed.find_field(name))) << name;
  }
  EXPECT_TRUE(ambient.edit_evalue_valid(ambient.find_field("volume")));
  EXPECT_TRUE(ambient.edit_evalue_valid(ambient.find_field("file")));
  // Both sounds have the same position and have run the handler, but only the placed one hands its
  // position to the voice.
  EXPECT_FLOAT_EQ(info(first_voice(ambient)).position[2], 0.0f);
  EXPECT_FLOAT_EQ(info(first_voice(placed)).position[2], 30.0f);
}

TEST_F(sound_entity_test, the_active_pin_starts_and_stops_once_init_has_unlocked_it) {
  plain_sound_t s;
  make(s);
  s.looped = true;
  EXPECT_FALSE(s.pin_io("active", "1"));  // before init the pins are locked
  ASSERT_EQ(s.init(0), 0);
  // The handle is kept through the whole test, so the later checks look at the same voice being
  // started and stopped.
  snd_handle_t* v = first_voice(s);
  // An unknown pin name and a value that does not read as a boolean are both refused.
  EXPECT_FALSE(s.pin_io("loud", "1"));
  EXPECT_FALSE(s.pin_io("active", "maybe"));
  ASSERT_TRUE(s.pin_io("active", "1"));
  EXPECT_TRUE(s.active);
  // The write sets the value and marks it as changed; the handler acts on the mark and clears it,
  // so one write is handled once.
  EXPECT_EQ(s.active_changed & PIN_CHANGED, PIN_CHANGED);
  s.handler();
  EXPECT_EQ(s.active_changed, 0);
  EXPECT_TRUE(info(v).playing);
  ASSERT_TRUE(s.pin_io("active", "false"));
  s.handler();
  EXPECT_FALSE(info(v).playing);
  // The handler acts on writes only: a set value alone starts nothing.
  s.active = true;
  s.handler();
  EXPECT_FALSE(info(v).playing);
}

TEST_F(sound_entity_test, start_running_plays_at_the_first_frame) {
  log_capture_t log;
  plain_sound_t s;
  make(s);
  s.start_running = true;
  ASSERT_EQ(s.init(0), 0);
  // init only switches the pin on. The sound itself starts in the handler, as it does after a
  // write to the pin.
  EXPECT_TRUE(s.active);
  s.handler();
  EXPECT_TRUE(info(first_voice(s)).playing);
  EXPECT_TRUE(log.contains("[snd] play '/sounds/one.wav'")) << log.text();
  s.destroy(0);
  EXPECT_TRUE(log.contains("[snd] delete '/sounds/one.wav'")) << log.text();
}

TEST_F(sound_entity_test, multi_play_gives_each_start_a_free_voice_and_resets_its_pin) {
  plain_sound_t s;
  make(s);
  s.multi_play = true;
  ASSERT_EQ(s.init(0), 0);
  for (int i = 0; i < 3; ++i) {
    ASSERT_TRUE(s.pin_io("active", "1"));
    s.handler();
    // The handler puts the pin back to false after each start, so the next write of 1 counts as a
    // new start.
    EXPECT_FALSE(s.active);
  }
  // No time passes between the starts, so the earlier voices are still playing and each start has
  // to add one.
  EXPECT_EQ(s.voices.count(), 3);
  for (snd_handle_t* v : s.voices) EXPECT_TRUE(info(v).playing);
  // A write of false stops nothing: every start is a sound of its own.
  ASSERT_TRUE(s.pin_io("active", "0"));
  s.handler();
  for (snd_handle_t* v : s.voices) EXPECT_TRUE(info(v).playing);
  // Once they have played their second, a start takes the first free voice.
  vx_clock_advance(1.5);
  ASSERT_TRUE(s.pin_io("active", "1"));
  s.handler();
  // The clock moved 1.5 seconds, past the sound's length of one, so all three voices were free and
  // the count does not grow.
  EXPECT_EQ(s.voices.count(), 3);
  EXPECT_TRUE(info(first_voice(s)).playing);
  s.destroy(0);
  EXPECT_EQ(vx_snd_handle_count(), 0);
}

TEST_F(sound_entity_test, a_looped_multi_play_sound_keeps_one_voice) {
  plain_sound_t s;
  make(s);
  s.multi_play = true;
  s.looped = true;
  ASSERT_EQ(s.init(0), 0);
  for (int i = 0; i < 3; ++i) {
    ASSERT_TRUE(s.pin_io("active", "1"));
    s.handler();
  }
  // A looped voice does not run out and become free, so a new voice for each start would pile up
  // sounds that never end.
  EXPECT_EQ(s.voices.count(), 1);
}

TEST_F(sound_entity_test, a_missing_file_lists_no_voice_and_start_and_stop_do_nothing) {
  log_capture_t log;
  plain_sound_t s;
  make(s, "/sounds/none.wav");
  s.multi_play = true;
  s.start_running = true;
  // A missing file is logged but does not make init fail; the entity lives on without a voice.
  ASSERT_EQ(s.init(0), 0);
  EXPECT_TRUE(s.voices.empty());
  EXPECT_TRUE(log.contains("/sounds/none.wav")) << log.text();
  // The log is emptied after init, so the last check shows that the handler, start and stop do not
  // report the file again.
  log.clear();
  s.handler();
  s.start();
  s.stop();
  EXPECT_TRUE(s.voices.empty());
  EXPECT_FALSE(log.contains("/sounds/none.wav")) << log.text();
  EXPECT_EQ(vx_snd_handle_count(), 0);
}

TEST_F(sound_entity_test, editor_changes_keep_the_values_sane) {
  struct row_t {
    const char* field;
    const char* value;
    int32_t volume;  // before, then expected after
    float min_dist, max_dist;
    bool changed;
    int32_t want_volume;
    float want_min, want_max;
  };
  // The edited value is already in the entity when the call is made, so each row gives it as text
  // and as a number. A minimum of 1024 against a maximum of 1024 drops to 1023. With both at 1 the
  // minimum cannot go below 1, so the maximum moves to 2 instead. A maximum of 100 under a minimum
  // of 128 rises to 129, and a maximum of 1 rises to 2 even though the minimum is 0.5. Field names
  // match in any case.
  const row_t rows[] = {
      {"volume", "150", 150, 128, 1024, true, 100, 128, 1024},
      {"VOLUME", "-5", -5, 128, 1024, true, 0, 128, 1024},
      {"volume", "50", 50, 128, 1024, false, 50, 128, 1024},
      {"min_dist", "0", 100, 0, 1024, true, 100, 1, 1024},
      {"min_dist", "1024", 100, 1024, 1024, true, 100, 1023, 1024},
      {"min_dist", "1", 100, 1, 1, true, 100, 1, 2},
      {"min_dist", "300", 100, 300, 1024, false, 100, 300, 1024},
      {"max_dist", "100", 100, 128, 100, true, 100, 128, 129},
      {"max_dist", "1", 100, 0.5f, 1, true, 100, 0.5f, 2},
      {"max_dist", "2000", 100, 128, 2000, false, 100, 128, 2000},
      {"rate", "3", 100, 128, 1024, false, 100, 128, 1024},
  };
  for (const row_t& r : rows) {
    sound_entity_t s;
    s.volume = r.volume;
    s.min_dist = r.min_dist;
    s.max_dist = r.max_dist;
    EXPECT_EQ(s.edit_val_changed(r.field, r.value), r.changed) << r.field << " " << r.value;
    EXPECT_EQ(s.volume, r.want_volume) << r.field << " " << r.value;
    EXPECT_FLOAT_EQ(s.min_dist, r.want_min) << r.field << " " << r.value;
    EXPECT_FLOAT_EQ(s.max_dist, r.want_max) << r.field << " " << r.value;
  }
  plain_sound_t p;
  EXPECT_TRUE(p.edit_val_changed("Min_Dist", "50"));
  // For a plain sound, a new minimum distance also sets the maximum: 50 gives 500, ten times as
  // much.
  EXPECT_FLOAT_EQ(p.max_dist, 500.0f);
  // The text 150 is not taken over: the check goes by the volume field, which is in range, so
  // nothing changes.
  EXPECT_FALSE(p.edit_val_changed("volume", "150"));
  EXPECT_EQ(p.volume, 100);
}

TEST_F(sound_entity_test, the_class_publishes_its_fields_pin_and_record) {
  plain_sound_t s;
  EXPECT_STREQ(s.get_default_name(), "sound");
  EXPECT_TRUE(s.flags & ENT_F_SOUND);
  // The chain starts at the last field and prev leads back to the first, so the names stand in
  // reverse order. After the eleventh comes the base class's own chain.
  const char* order[] = {"max_dist", "min_dist", "multi_play", "start_running", "rate",    "streamed",
                         "looped",   "ambient",  "volume",     "file",          "position"};
  const evalue_def_t* d = s.get_evalue_root();
  for (const char* name : order) {
    // This has to stop the test, since the next lines follow the pointer.
    ASSERT_NE(d, nullptr);
    EXPECT_STREQ(d->name, name);
    d = d->prev;
  }
  EXPECT_EQ(d, &game_entity_t::evd_useable);
  EXPECT_EQ(s.find_field("volume")->type, EV_INT);
  ASSERT_TRUE(s.set_field("position", "1 2 3"));
  EXPECT_FLOAT_EQ(s.position.y, 2.0f);
  const pin_def_t* pin = s.get_pin_root();
  ASSERT_NE(pin, nullptr);
  EXPECT_STREQ(pin->name, "active");
  EXPECT_EQ(pin->prev, nullptr);
  int count = 0;
  const world_class_row_t* rows = world_class_table(&count);
  // The count is asserted first because rows[2] is read next.
  ASSERT_EQ(count, 9);
  ASSERT_STREQ(rows[2].type_name, "sounds.plain_sound");
  ASSERT_NE(rows[2].record, nullptr);
  EXPECT_STREQ(rows[2].record->type_name, "sounds.plain_sound");
  EXPECT_EQ(rows[2].record->size1, sizeof(plain_sound_t));
  EXPECT_EQ(rows[2].record->size2, sizeof(plain_sound_t));
}

}  // namespace
