// The police on the double road: 160 s against the lanes start a pursuit,
// the police car closes in along the truck's trail, the catch shows the
// ticket and its penalty line and fines the player, the world stands for
// the scene's 5 s (counted in the draws of the paused world), then the
// truck drives on.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "support/economy_save.h"
#include "support/host_run.h"

namespace {

const std::string test_lib = "--test-lib '" KV_BUILD_BIN_DIR "/../lib/doubles/libgame_doubles.so' ";

TEST(police_world, the_wrong_side_for_160_s_ends_in_a_ticket_with_the_world_paused_then_the_drive_goes_on) {
  host_home_t home;
  host_result_t r = run_host(home, "--fixed-dt 0.033 --verbose --frames 7500 " + test_lib + "--input '" KV_SOURCE_DIR
                                   "/tests/e2e/police.inp' --exec 't_road_double; t_truck kt2000; t_wrong_side; map usa'");
  EXPECT_EQ(r.exit_code, 0) << r.output;
  const long pursuit = r.line_of("[doubles] hud message @@ui_begin_pursuit@@");
  const long ticket = r.line_of("[doubles] police ticket 2 fine 1000");
  const long penalty = r.line_of("[doubles] hud message @@ui_police_penalty@@");
  const long fined = r.line_of("[doubles] fine 1000 prestige 2, money -1000");
  const long hidden = r.line_of("[doubles] police ticket -1 fine 0");
  ASSERT_GE(pursuit, 0) << r.output;
  ASSERT_GT(ticket, pursuit) << r.output;
  EXPECT_GT(penalty, ticket);
  EXPECT_GT(fined, ticket);
  ASSERT_GT(hidden, fined);
  EXPECT_NE(r.lines()[static_cast<size_t>(penalty)].find("@@ui_and@@"), std::string::npos);

  // The pursuit began after 155 s against the lanes; the police car closes in.
  const auto lines = r.lines();
  float first_gap = -1.0f, last_gap = -1.0f, truck_z = 0.0f, begun_at = -1.0f;
  std::vector<float> before, after;  // the truck's speed around the scene
  for (long i = 0; i < static_cast<long>(lines.size()); ++i) {
    const std::string& l = lines[static_cast<size_t>(i)];
    float t, mph, x, y, z, rpm;
    int gear;
    if (size_t at = l.find("[car] t "); at != std::string::npos &&
        std::sscanf(l.c_str() + at, "[car] t %f mph %f gear %d rpm %f at %f %f %f", &t, &mph, &gear, &rpm, &x, &y,
                    &z) == 7) {
      truck_z = z;
      if (i < pursuit) begun_at = t;
      (i < ticket ? before : after).push_back(mph);
      EXPECT_FALSE(i > ticket && i < hidden) << "the world stands during the ticket: " << l;
    }
    if (size_t at = l.find("[doubles] police at "); at != std::string::npos && i < ticket &&
        std::sscanf(l.c_str() + at, "[doubles] police at %f %f %f", &x, &y, &z) == 3) {
      if (first_gap < 0.0f) first_gap = std::fabs(z - truck_z);
      last_gap = std::fabs(z - truck_z);
    }
  }
  EXPECT_GE(begun_at, 154.0f);
  EXPECT_LE(begun_at, 156.5f);
  EXPECT_GT(first_gap, 20000.0f) << "placed on the trail well behind";
  EXPECT_LT(last_gap, 6000.0f) << "closed in";
  // Each second of the scene passes in the paused world's draws.
  for (int s = 1; s <= 4; ++s) {
    const long at = r.line_of("[doubles] ticket scene " + std::to_string(s) + " s");
    EXPECT_GT(at, fined) << s;
    EXPECT_LT(at, hidden) << s;
  }
  ASSERT_FALSE(after.empty());
  float fastest_after = 0.0f;
  for (float mph : after) fastest_after = std::max(fastest_after, mph);
  EXPECT_GT(fastest_after, 40.0f) << "driving again";
}

}  // namespace

namespace {

// On the product's own road the park far south starts a pursuit; the police
// car's road marks collide against the road space while segments are taken
// out and put back around both vehicles, and every frame runs (ODE aborted
// here when a segment came back in front of boxes moved meanwhile).
TEST(police_world, a_pursuit_after_the_park_on_the_southern_highway_runs_every_frame) {
  host_home_t home;
  host_result_t r = run_host(home, "--fixed-dt 0.05 --verbose --frames 700 " + test_lib +
                                       "--exec 'map usa; t_after 5 t_park 8000 200 -30000'");
  EXPECT_EQ(r.exit_code, 0) << r.output;
  const long parked = r.line_of("[doubles] truck parked at 8000 200 -30000");
  const long pursuit = r.line_of("[doubles] hud message @@ui_begin_pursuit@@");
  ASSERT_GE(parked, 0) << r.output;
  ASSERT_GT(pursuit, parked) << r.output;
  const long late = r.line_of("[car] t 30.00 ");
  ASSERT_GT(late, pursuit) << r.output;
  const auto lines = r.lines();
  EXPECT_TRUE(std::any_of(lines.begin() + late, lines.end(),
                          [](const std::string& l) { return l.find("[doubles] police at ") != std::string::npos; }))
      << "the police car still pursues 30 s in";
  EXPECT_FALSE(r.has("ODE debug")) << r.output;
  EXPECT_FALSE(r.has("ODE error")) << r.output;
  EXPECT_TRUE(r.has("[host] 700 frames, shutting down")) << r.output;
}

}  // namespace

namespace {

// The product's career on the sample map: the truck is weighed at the custom
// stop (so leaving it starts no pursuit), then set down every 40 m further
// west on the two-lane highway, facing west on the eastbound lanes, leaving a
// trail on the road, and stands there. After 155 s on the wrong side the pursuit begins, the police
// car comes along the trail and the catch fines the player: the save after
// the ticket holds 1000 less than the one before.
TEST(police_world, the_wrong_side_of_a_sample_map_highway_costs_the_fine_in_the_next_save) {
  // Calm weather: rain is not what this run is about.
  std::string exec = "map usa; t_after 2 t_calm; t_after 5 t_park 7000 200 600; t_after 40 t_save s1";
  long frame = 50;
  // Facing the way it moves: the police car is set on the trail with the
  // truck's facing there, so a trail running backwards would start it with
  // a turn across the verge.
  for (int x = -6000; x >= -50000; x -= 4000, frame += 10)
    exec += "; t_after " + std::to_string(frame) + " t_park " + std::to_string(x) + " 200 -29800 90";
  exec += "; t_after 4400 t_save s2";
  host_home_t home;
  host_result_t r = run_host(home, "--fixed-dt 0.05 --verbose --frames 4500 " + test_lib + "--exec '" + exec + "'");
  ASSERT_EQ(r.exit_code, 0) << r.output;
  const long weighed = r.line_of("[game] service panel 8 @@ui_custom_title@@");
  const long first = r.line_of("[doubles] truck parked at -6000 200 -29800");
  const long pursuit = r.line_of("[doubles] hud message @@ui_begin_pursuit@@");
  const long penalty = r.line_of("[doubles] hud message @@ui_police_penalty@@");
  const long scene_end = r.line_of("[doubles] ticket scene 4 s");
  const long saved = r.line_of("[save] wrote /saves/s2.sav");
  ASSERT_GE(weighed, 0) << r.output;
  ASSERT_GT(first, weighed) << r.output;
  ASSERT_GT(pursuit, first) << r.output;
  ASSERT_GT(penalty, pursuit) << r.output;
  ASSERT_GT(scene_end, penalty) << r.output;
  ASSERT_GT(saved, scene_end) << r.output;
  EXPECT_EQ(r.line_of("@@ui_begin_pursuit@@"), r.line_of("[hud] message: @@ui_begin_pursuit@@")) << "one pursuit";
  const auto lines = r.lines();
  EXPECT_NE(lines[static_cast<size_t>(penalty)].find("-$1,000"), std::string::npos);

  float parked_at = -1.0f, begun_at = -1.0f, first_gap = -1.0f, last_gap = -1.0f;
  for (long i = first; i < penalty; ++i) {
    const std::string& l = lines[static_cast<size_t>(i)];
    float t, x, y, z;
    if (size_t at = l.find("[car] t "); at != std::string::npos && std::sscanf(l.c_str() + at, "[car] t %f", &t) == 1) {
      if (parked_at < 0.0f) parked_at = t;
      if (i < pursuit) begun_at = t;
    }
    if (size_t at = l.find("[doubles] police at "); at != std::string::npos &&
        std::sscanf(l.c_str() + at, "[doubles] police at %f %f %f", &x, &y, &z) == 3) {
      if (first_gap < 0.0f) first_gap = std::fabs(x + 50000.0f);
      last_gap = std::fabs(x + 50000.0f);
      EXPECT_LT(std::fabs(z + 30000.0f), 2350.0f) << l << ": on the highway all along";
      EXPECT_GT(y, 0.0f) << l;
    }
  }
  EXPECT_GE(begun_at - parked_at, 153.0f) << "155 s against the lanes";
  EXPECT_LE(begun_at - parked_at, 157.0f);
  EXPECT_GT(first_gap, 20000.0f) << "placed on the trail well behind";
  EXPECT_LT(last_gap, 6000.0f) << "closed in";
  // The frame of the catch may still log the truck's second; from the
  // scene's first second on, none.
  const long scene_start = r.line_of("[doubles] ticket scene 1 s");
  ASSERT_GT(scene_start, penalty) << r.output;
  for (long i = scene_start; i < scene_end; ++i)
    EXPECT_EQ(lines[static_cast<size_t>(i)].find("[car] t "), std::string::npos) << "the world stands";

  const economy_save_t before = read_economy_save(home.path() + "/xdg/kolvar/saves/s1.sav");
  const economy_save_t after = read_economy_save(home.path() + "/xdg/kolvar/saves/s2.sav");
  ASSERT_NE(before.money_at, std::string::npos);
  ASSERT_NE(after.money_at, std::string::npos);
  EXPECT_EQ(after.money(), before.money() - 1000);
}

}  // namespace
