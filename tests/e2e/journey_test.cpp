// The main journey on the product module (no test library): from the intro
// through the main menu to a new career's world, scripted in
// tests/e2e/journey/journey.input.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "support/host_checks.h"

namespace {

struct step_t {
  const char* name;
  std::vector<std::string> lines;  // in order, after the step before
};

// The steps' log lines in order; on a failure the step reached and the log.
void expect_steps(const host_result_t& r, const std::vector<step_t>& steps) {
  const std::vector<std::string> all = r.lines();
  size_t at = 0;
  for (const step_t& s : steps)
    for (const std::string& want : s.lines) {
      while (at < all.size() && all[at].find(want) == std::string::npos) ++at;
      ASSERT_LT(at, all.size()) << "step " << s.name << ": missing, or out of order: " << want << "\n" << r.output;
      ++at;
    }
}

TEST(journey, from_the_intro_through_the_main_menu_to_a_new_careers_world) {
  host_home_t home;
  const std::string user = home.path() + "/xdg/kolvar";
  std::system(("mkdir -p '" + user + "'").c_str());
  // A stored headquarters, so the city list does not start on a random row.
  std::ofstream(user + "/config.cfg") << "set g_level \"2\"\nset g_player_face \"1\"\nset g_player_hq \"Riverton\"\n";
  const std::string trace = home.path() + "/trace.txt";
  host_result_t r = run_host(home, "--fixed-dt 0.02 --verbose --frames 3000 --trace '" + trace + "' --input '" +
                                       KV_SOURCE_DIR "/tests/e2e/journey/journey.input'");
  ASSERT_EQ(r.exit_code, 0) << r.output;
  expect_steps(r, {{"1 menu", {"world 'menu' (mode 1) runs", "[ui] show menu/main"}},
                   {"2 new game", {"[ui] show menu/newgame", "[game] stored \"map america\"",
                                   "world 'america' (mode 2) runs"}}});
  std::ifstream cfg(user + "/config.cfg");
  const std::string text((std::istreambuf_iterator<char>(cfg)), std::istreambuf_iterator<char>());
  EXPECT_NE(text.find("set g_player_name \"tester\""), std::string::npos) << text;
  EXPECT_NE(text.find("set g_player_mode \"2\""), std::string::npos) << text;
  EXPECT_NE(text.find("set g_player_hq \""), std::string::npos) << text;
  for (const std::string& l : r.lines()) {
    EXPECT_EQ(l.find("is not available"), std::string::npos) << l;
  }
}

}  // namespace
