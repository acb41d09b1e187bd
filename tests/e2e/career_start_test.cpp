#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

#include "support/host_checks.h"

namespace {

// From the main menu a new boss career (160) in city A (Springfield)
// with driver fatigue, then, in the game, Escape, save and "s1" Enter. The
// economy and the world's singletons are the test library's doubles.
TEST(career_start, a_new_career_starts_the_map_and_the_in_game_save_writes_its_options) {
  host_home_t home;
  const std::string user = home.path() + "/xdg/kolvar";
  std::system(("mkdir -p '" + user + "'").c_str());
  // A level that offers every career; the city and face chosen before are
  // fixed so that the window's random picks do not move the rows.
  // The career on the short map "america", named rather than the default region.
  std::ofstream(user + "/config.cfg") << "set g_level \"2\"\nset g_player_name \"\"\nset g_player_hq \"Riverton\"\n"
                                         "set g_player_face \"3\"\nset g_career_map \"america\"\n";
  // Window pixels from the top left of the 800 x 600 window.
  std::ofstream(home.path() + "/input.txt")
      << "10 tap space\n"
         "420 cursor 80 560\n422 down mouse1\n424 up mouse1\n"     // 10: new game
         "440 cursor 265 123\n442 down mouse1\n444 up mouse1\n"    // the name
         "450 tap j\n452 tap o\n454 tap e\n"
         "460 cursor 550 180\n462 down mouse1\n464 up mouse1\n"    // 160: boss
         "470 cursor 230 202\n472 down mouse1\n474 up mouse1\n"    // the city list
         "480 cursor 230 274\n482 down mouse1\n484 up mouse1\n"    // Springfield
         "486 cursor 230 270\n488 down mouse1\n490 up mouse1\n"    // 200: fatigue
         "492 cursor 620 520\n494 down mouse1\n496 up mouse1\n"    // 180: start
         "700 tap esc\n"
         "720 cursor 400 184\n722 down mouse1\n724 up mouse1\n"    // 30: save
         "740 tap s\n742 tap key1\n750 tap enter\n";
  host_result_t r = run_host(home, "--fixed-dt 0.02 --verbose --frames 800 --input input.txt --test-lib '" KV_BUILD_BIN_DIR
                                   "/../lib/doubles/libgame_doubles.so'");
  ASSERT_EQ(r.exit_code, 0) << r.output;
  expect_in_order(r, {"[ui] show menu/newgame", "[game] stored \"map america\"", "[game] world 'america' (mode 2) runs",
                      "[ui] show menu/game", "[ui] show menu/save", "[ui] show menu/game"});
  std::ifstream cfg(user + "/config.cfg");
  const std::string text((std::istreambuf_iterator<char>(cfg)), std::istreambuf_iterator<char>());
  EXPECT_NE(text.find("set g_player_name \"joe\""), std::string::npos) << text;
  EXPECT_NE(text.find("set g_player_mode \"2\""), std::string::npos) << text;
  EXPECT_NE(text.find("set g_player_hq \"Springfield\""), std::string::npos) << text;
  EXPECT_NE(text.find("set g_fatigue \"1\""), std::string::npos) << text;
  const std::vector<uint32_t> w = header_words(user + "/saves/s1.sav");
  ASSERT_EQ(w.size(), 6u) << r.output;
  EXPECT_EQ(w[0], 2111u);
  EXPECT_EQ(w[2], 1u) << "fatigue";
  EXPECT_EQ(w[3], 1u) << "police";
  EXPECT_EQ(w[4], 1u) << "timed cargo";
  EXPECT_EQ(w[5], 0u) << "upgrade anywhere";
}

}  // namespace
