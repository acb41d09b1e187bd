// A new player from a fresh home (no config, the default career): the main
// menu, a new game with every default but the headquarters (city A, where
// the window would preselect a random row), the first job handed out and made
// ready, driven with plain keys by the america map's drive script (the one
// the boss's career drives too), delivered with "f5", paid and saved.
// Scripted in tests/e2e/journey/: new_player.input, america_drive.input and
// new_player_end.input.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "support/economy_save.h"
#include "support/host_checks.h"
#include "support/host_run.h"

namespace {

const std::string journey_dir = KV_SOURCE_DIR "/tests/e2e/journey/";

std::string file_text(const std::string& path) {
  std::ifstream in(path);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

TEST(new_player, from_a_fresh_home_the_default_career_first_job_is_driven_delivered_paid_and_saved) {
  host_home_t home;
  // The game reads init.cfg from the folder it starts in, as ./play starts it in data/.
  std::filesystem::copy_file(KV_SOURCE_DIR "/data/init.cfg", home.path() + "/init.cfg");
  const std::string script = home.path() + "/new_player.input";
  {
    std::ofstream out(script);
    out << file_text(journey_dir + "new_player.input");
    // The drive's own wait for the job is the start's, on the career's clock.
    std::istringstream drive(file_text(journey_dir + "america_drive.input"));
    for (std::string l; std::getline(drive, l);)
      if (l.find("wait \"@@ui_job_is_ready@@\"") == std::string::npos) out << l << "\n";
    out << file_text(journey_dir + "new_player_end.input");
  }
  // The career on the short map "america", named rather than the default region.
  host_result_t r =
      run_host(home, "--fixed-dt 0.02 --verbose --frames 20000 --input '" + script + "' --exec 'g_career_map america'");
  ASSERT_EQ(r.exit_code, 0) << r.output;
  expect_in_order(r, {"[ui] show menu/main", "[ui] show menu/newgame", "[game] world 'america' (mode",
                      "[hud] message: @@ui_job_is_ready@@", "[game] service panel 10 @@ui_attach_title@@",
                      "[car] trailer trailer hitched", "[game] service panel 9 @@ui_detach_title@@",
                      "[hud] message: @@ui_delivery_income@@", "[car] trailer released",
                      "[save] wrote /saves/s1.sav"});
  EXPECT_EQ(r.output.find("@@ui_job_abandoned@@"), std::string::npos) << r.output;
  EXPECT_GT(delivery_net(r.output), 0) << r.output;
  const economy_save_t save = read_economy_save(home.path() + "/xdg/kolvar/saves/s1.sav");
  ASSERT_EQ(save.docks, 2u) << r.output;
  EXPECT_GT(save.money(), delivery_net(r.output)) << "the pay is in the saved career's money";
}

}  // namespace
