// The planning page in a boss career at city A, then a save from the in-game
// menu: the saved economy names the planned job from both sides.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "support/host_checks.h"
#include "support/host_run.h"

namespace {

struct saved_job_t {
  uint32_t flags = 0;
  int32_t driver = -1;
};
struct saved_driver_t {
  int32_t planned = -1;
  uint32_t flags = 0;
};

TEST(planning_save, a_job_planned_on_the_page_is_saved_planned_by_the_players_driver) {
  host_home_t home;
  // Window pixels from the top left: tab 103, then the list's third row, the
  // first whose job no other driver has planned (the docks' first jobs go to
  // the drivers of the new career); Escape twice, then save "p1".
  std::ofstream(home.path() + "/input.txt") << "100 tap n\n"
                                               "130 cursor 560 24\n132 down mouse1\n134 up mouse1\n"
                                               "160 cursor 400 170\n162 down mouse1\n164 up mouse1\n"
                                               "190 tap esc\n210 tap esc\n"
                                               "240 cursor 400 184\n242 down mouse1\n244 up mouse1\n"
                                               "260 tap p\n262 tap key1\n270 tap enter\n";
  host_result_t r = run_host(home, "--fixed-dt 0.033 --frames 320 --verbose --input input.txt --test-lib '" KV_BUILD_BIN_DIR
                                   "/../lib/doubles/libgame_doubles.so' --exec 't_context headq_name Springfield; map usa'");
  ASSERT_EQ(r.exit_code, 0) << r.output;
  expect_in_order(r, {"[ui] show menu/notebook", "[ui] show notebook/planning", "[ui] hide menu/notebook",
                      "[ui] show menu/game", "[ui] show menu/save"});
  std::ifstream in(home.path() + "/xdg/kolvar/saves/p1.sav", std::ios::binary);
  const std::string b((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const std::string tag("3c0n0m7ctrlh34d3r", 18);
  size_t p = b.find(tag);
  ASSERT_NE(p, std::string::npos) << r.output;
  p += tag.size();
  auto u32 = [&](size_t q) {
    uint32_t v = 0;
    if (q + 4 <= b.size()) std::memcpy(&v, b.data() + q, 4);
    return v;
  };
  std::vector<saved_job_t> offered(u32(p));
  p += 4;
  for (saved_job_t& j : offered) {
    j.flags = u32(p + 28);
    j.driver = static_cast<int32_t>(u32(p + 40));
    p += 44;
  }
  p += 4 + 44 * u32(p);                // hauled jobs
  p += 4 + 2124 * u32(p);              // owned trucks
  ASSERT_EQ(u32(p), 2u) << "docks";
  p += 4 + 12 * 3;                     // dock A's two rows, dock B's one
  std::vector<saved_driver_t> drivers(u32(p));
  p += 4;
  for (saved_driver_t& d : drivers) {
    d.planned = static_cast<int32_t>(u32(p + 4));
    d.flags = u32(p + 12);
    p += 44;
  }
  int32_t own = -1;
  for (size_t i = 0; i < drivers.size(); ++i)
    if (drivers[i].flags & 0x2) own = static_cast<int32_t>(i);
  ASSERT_GE(own, 0);
  const int32_t planned = drivers[static_cast<size_t>(own)].planned;
  ASSERT_GE(planned, 0) << "the player's driver plans a job";
  ASSERT_LT(planned, static_cast<int32_t>(offered.size()));
  EXPECT_TRUE(offered[static_cast<size_t>(planned)].flags & 0x2) << "planned";
  EXPECT_EQ(offered[static_cast<size_t>(planned)].driver, own);
}

}  // namespace
