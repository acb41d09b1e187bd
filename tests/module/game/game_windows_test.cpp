// The game controller's side of the small windows: the "/music/" track
// list and its player, and the sleep.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "base/bridge_registry.h"
#include "doubles/world_fixture.h"
#include "game/game_ctrl.h"
#include "game_fixture.h"

namespace {

// Files of any letter case with the ogg and wav endings, sorted without
// case; other endings and folders are left out.
TEST_F(game_world_test, the_music_list_holds_the_ogg_and_wav_files_sorted_without_case) {
  for (const char* f : {"music/b.OGG", "music/A.wav", "music/c.mp3", "music/dogg", "music/.hidden.ogg"}) put(f, "x");
  std::filesystem::create_directories(tree.home() + "/music/folder.ogg");
  game_ctrl_t* c = ctrl_of(start());
  ASSERT_NE(c, nullptr);
  std::vector<std::string> names;
  for (uint32_t i = 0; i < c->track_count(); ++i) names.push_back(c->track_name(i));
  EXPECT_EQ(names, (std::vector<std::string>{".hidden.ogg", "A.wav", "b.OGG", "dogg"}));
  EXPECT_EQ(c->track_name(c->track_count()), nullptr);
}

// Without a stream that plays, the player moves on at once; stop ends it
// until the next play; an empty list never advances.
TEST_F(game_world_test, the_player_plays_advances_with_wrap_around_and_stops) {
  for (const char* f : {"music/a.ogg", "music/b.ogg", "music/c.ogg"}) put(f, "not a sound");
  game_ctrl_t* c = ctrl_of(start());
  ASSERT_NE(c, nullptr);
  ASSERT_EQ(c->track_count(), 3u);
  EXPECT_FALSE(c->advance_track()) << "music starts with the first play";
  c->play_track(2);
  EXPECT_TRUE(c->music_is_on());
  EXPECT_EQ(c->current_track(), 2u);
  EXPECT_TRUE(c->advance_track());
  EXPECT_EQ(c->current_track(), 0u);
  c->stop_music();
  EXPECT_FALSE(c->music_is_on());
  EXPECT_EQ(c->music_stream(), nullptr);
  EXPECT_FALSE(c->advance_track());
  c->play_track(-1);
  EXPECT_EQ(c->current_track(), static_cast<uint32_t>(-1));
  c->play_track(7);
  EXPECT_EQ(c->current_track(), static_cast<uint32_t>(-1)) << "past the list nothing plays";
  c->music_names.clear();
  c->music_count = 0;
  c->music_on = true;
  EXPECT_FALSE(c->advance_track());
}

TEST_F(game_world_test, a_name_that_is_no_music_file_puts_a_message_on_the_hud) {
  game_ctrl_t* c = ctrl_of(start());
  ASSERT_NE(c, nullptr);
  c->play_music_file("notes.txt");
  c->play_music_file(std::string(70, 'a').append(".ogg").c_str());
  EXPECT_EQ(car()->messages, (std::vector<std::string>{"@@ui_wrong_track@@", "@@ui_wrong_track@@"}));
  EXPECT_TRUE(c->music_is_on());
}

TEST_F(game_world_test, sleeping_moves_the_clock_and_rests_the_driver) {
  game_ctrl_t* c = ctrl_of(start());
  ASSERT_NE(c, nullptr);
  struct row_t {
    float fatigue;
    int32_t minutes;
    float rested;
  } rows[] = {{0.8f, 180, 0.3f}, {1.6f, 360, 0.0f}, {0.2f, 360, 0.0f}, {0.5f, 0, 0.5f}};
  for (const row_t& row : rows) {
    c->saved.clock = 1000;
    c->saved.fatigue = row.fatigue;
    c->sleep(row.minutes);
    EXPECT_EQ(c->saved.clock, 1000u + static_cast<uint32_t>(row.minutes));
    EXPECT_EQ(c->saved.fatigue_clock, c->saved.clock);
    EXPECT_NEAR(c->saved.fatigue, row.rested, 1e-6f) << row.fatigue << " " << row.minutes;
  }
  EXPECT_EQ(traffic()->calls.back(), "drop the computer-driven truck");
}

}  // namespace
