// A hired driver of the module's own economy on the sample map: his trip
// from dock A to dock B passes within the traffic's ring around the player,
// parked on the southern highway 300 m from it, so the economy puts his truck
// and trailer on the road behind traffic record 0 and he calls on the CB.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "support/host_checks.h"
#include "support/host_run.h"

namespace {

const std::string test_lib = "--test-lib '" KV_BUILD_BIN_DIR "/../lib/doubles/libgame_doubles.so' ";

struct where_t {
  float truck[3], trailer[3], zero[3];
};

// Every "[doubles] ai truck X Y Z trailer ... record0 ..." line, in order.
std::vector<where_t> wheres(const host_result_t& r) {
  std::vector<where_t> out;
  const std::string key = "[doubles] ai truck ";
  for (size_t at = r.output.find(key); at != std::string::npos; at = r.output.find(key, at + 1)) {
    where_t w{};
    if (std::sscanf(r.output.c_str() + at, "[doubles] ai truck %f %f %f trailer %f %f %f record0 %f %f %f",
                    &w.truck[0], &w.truck[1], &w.truck[2], &w.trailer[0], &w.trailer[1], &w.trailer[2], &w.zero[0],
                    &w.zero[1], &w.zero[2]) == 9)
      out.push_back(w);
  }
  return out;
}

float flat_distance(const float a[3], const float b[3]) { return std::hypot(a[0] - b[0], a[2] - b[2]); }

// Only Bruno drives (the rival drivers wait, so none of them takes the one
// computer truck first), the police stay off, the player stands on the
// southern highway and the clock runs to Bruno's pick-up at dock A.
TEST(hired_driver, the_economy_puts_a_hired_drivers_truck_on_the_road_near_the_player_and_he_calls_on_the_cb) {
  host_home_t home;
  host_result_t r = run_host(
      home, "--fixed-dt 0.05 --verbose --frames 160 " + test_lib +
                "--exec 't_context mode 2; t_no_police; map usa; t_after 2 t_only bruno; t_after 3 t_hire bruno; "
                "t_after 5 t_park 8000 200 -30000; t_after 6 t_clock ready bruno; t_after 20 t_cb; "
                "t_after 60 t_ai_truck where; t_after 140 t_ai_truck where'");
  ASSERT_EQ(r.exit_code, 0) << r.output;
  const std::string only = "[doubles] only bruno (";
  const size_t named = r.output.find(only);
  ASSERT_NE(named, std::string::npos) << r.output;
  const std::string name = r.output.substr(named + only.size(), r.output.find(')', named) - named - only.size());
  ASSERT_FALSE(name.empty()) << r.output;
  expect_in_order(r, {"[doubles] hired bruno", "[doubles] truck parked at 8000 200 -30000", "[doubles] clock at",
                      "[traffic] computer-driven truck ", "[doubles] cb call by bruno",
                      "[hud] message: " + name + ": @@cb_", "[doubles] ai truck "});
  // The truck is the hired driver's, on the trip's road between the docks.
  int edge = -1;
  const size_t spawned = r.output.find("[traffic] computer-driven truck ");
  char make[32] = "";
  ASSERT_EQ(std::sscanf(r.output.c_str() + spawned, "[traffic] computer-driven truck %31s on edge %d", make, &edge), 2)
      << r.output;
  EXPECT_TRUE(edge == 1 || edge == 2) << edge;
  EXPECT_FALSE(r.has("[doubles] ai truck spawned")) << "the test library's own truck";
  // Record 0 drives east towards dock B; the truck keeps to it on the road,
  // its trailer behind it, and all of it stays in the ring around the player.
  const std::vector<where_t> w = wheres(r);
  ASSERT_EQ(w.size(), 2u) << r.output;
  EXPECT_GT(w[1].zero[0], w[0].zero[0] + 1000.0f);
  const float player[3] = {8000.0f, 200.0f, -30000.0f};
  for (const where_t& s : w) {
    EXPECT_LT(flat_distance(s.truck, s.zero), 1500.0f);
    EXPECT_GT(s.truck[1], 0.0f) << "on the road, not fallen through it";
    EXPECT_LT(s.truck[1], 400.0f);
    const float gap = flat_distance(s.trailer, s.truck);
    EXPECT_GT(gap, 300.0f);
    EXPECT_LT(gap, 2000.0f);
    EXPECT_LT(s.trailer[0], s.truck[0]) << "behind a truck driving east";
    EXPECT_GT(flat_distance(s.truck, player), 20000.0f);
    EXPECT_LT(flat_distance(s.truck, player), 48000.0f);
  }
  EXPECT_GT(w[1].truck[0], w[0].truck[0] + 1000.0f);
  EXPECT_FALSE(r.has("ODE")) << r.output;
}

}  // namespace
