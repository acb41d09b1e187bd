#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "support/host_checks.h"
#include "support/host_run.h"

namespace {

const std::string test_lib = "--test-lib '" KV_BUILD_BIN_DIR "/../lib/doubles/libgame_doubles.so' ";

using drive_line_t = car_line_t;

// The truck's line once a game second.
std::vector<drive_line_t> drive_lines(const host_result_t& r) { return car_lines_of(r); }

// The sample map with its world doubles: the handbrake off, full throttle,
// the brake, then the handbrake (tests/e2e/drive.inp).
TEST(drive, the_truck_speeds_up_through_the_gears_along_the_road_and_stops) {
  host_home_t home;
  host_result_t r = run_host(home, "--fixed-dt 0.033 --verbose --frames 1300 " + test_lib +
                                       "--input '" KV_SOURCE_DIR "/tests/e2e/drive.inp' --exec 't_road_double; t_truck kt2000; map usa'");
  EXPECT_EQ(r.exit_code, 0) << r.output;
  const std::vector<drive_line_t> lines = drive_lines(r);
  ASSERT_GE(lines.size(), 20u) << r.output;
  EXPECT_EQ(lines.front().mph, 0.0f);
  float top = 0.0f;
  int top_gear = 0;
  size_t fastest = 0;
  for (size_t i = 0; i < lines.size(); ++i) {
    if (lines[i].mph > top) {
      top = lines[i].mph;
      fastest = i;
    }
    top_gear = std::max(top_gear, lines[i].gear);
    EXPECT_NEAR(lines[i].x, 0.0f, 50.0f) << "along the lane, at " << lines[i].t;
    EXPECT_GT(lines[i].y, 150.0f) << "on the road, at " << lines[i].t;
    if (i > 0 && i <= fastest) {
      EXPECT_LE(lines[i].z, lines[i - 1].z + 1.0f) << "forward is -z, at " << lines[i].t;
    }
  }
  EXPECT_GT(top, 40.0f);
  EXPECT_GE(top_gear, 5) << "the automatic gearbox shifts up";
  EXPECT_LT(lines.back().z, -20000.0f) << "hundreds of metres down the road";
  const drive_line_t& last = lines.back();
  EXPECT_LT(last.mph, 0.1f) << "stopped";
  EXPECT_EQ(last.gear, 1);
  EXPECT_LT(last.z, lines[fastest].z);
}

}  // namespace

namespace {

// The same drive, then "pause" twice (its key) with the world standing.
TEST(drive, the_hud_shows_the_gears_the_speed_gauge_and_a_blinking_pause_sign) {
  host_home_t home;
  std::ifstream in(KV_SOURCE_DIR "/tests/e2e/drive.inp");
  const std::string drive((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const std::string script = home.path() + "/drive_pause.inp";
  std::ofstream(script) << drive << "1200 tap pause\n1280 tap pause\n";
  host_result_t r = run_host(home, "--fixed-dt 0.033 --verbose --frames 1320 " + test_lib + "--input '" + script +
                                       "' --exec 't_road_double; t_truck kt2000; map usa'");
  EXPECT_EQ(r.exit_code, 0) << r.output;
  ASSERT_TRUE(r.has("[hud] window \"hud\" in \"game1\"")) << r.output;
  const long first = r.line_of("[hud] gear 1");
  const long second = r.line_of("[hud] gear 2");
  ASSERT_GE(first, 0) << r.output;
  EXPECT_GT(second, first);
  float top_gauge = 0.0f;
  for (const std::string& l : r.lines()) {
    const size_t at = l.find(" gauge ");
    if (l.find("[car] t ") != std::string::npos && at != std::string::npos)
      top_gauge = std::max(top_gauge, std::stof(l.substr(at + 7)));
  }
  EXPECT_GT(top_gauge, 40.0f) << "the speed gauge follows the speed";
  // Paused, the sign blinks once a second: 80 frames of 0.033 s hold five changes or more.
  const long paused = r.line_of("pause sign 1");
  const long resumed = r.line_of("pause sign 0");
  ASSERT_GE(paused, 0) << r.output;
  int changes = 0;
  const auto lines = r.lines();
  for (long i = paused; i < resumed && i < static_cast<long>(lines.size()); ++i)
    if (lines[static_cast<size_t>(i)].find("[hud] pause sign ") != std::string::npos) ++changes;
  EXPECT_GE(changes, 4) << r.output;
}

}  // namespace

namespace {

// The same drive with two cheats: an unknown make is refused while the truck
// drives on, then the sample make respawns it upright where it stood.
TEST(drive, cheat_truck_respawns_a_known_make_where_the_truck_stood_and_refuses_an_unknown_one) {
  host_home_t home;
  host_result_t r = run_host(home, "--fixed-dt 0.033 --verbose --frames 1400 " + test_lib + "--input '" KV_SOURCE_DIR
                                   "/tests/e2e/drive.inp' --exec 't_road_double; t_truck kt2000; t_after 400 cheat "
                                   "truck nosuch; t_after 1250 cheat truck kt2000; map usa'");
  EXPECT_EQ(r.exit_code, 0) << r.output;
  const long refused = r.line_of("the truck 'nosuch' cannot be built; the old one drives on");
  const long respawned = r.line_of("respawns as kt2000");
  ASSERT_GE(refused, 0) << r.output;
  ASSERT_GT(respawned, refused) << r.output;
  const std::vector<drive_line_t> lines = drive_lines(r);
  ASSERT_GE(lines.size(), 20u);
  // Still speeding up after the refusal; after the respawn, on the road where it stood.
  std::vector<drive_line_t> before, refused_on, after;
  const auto all = r.lines();
  for (long i = 0; i < static_cast<long>(all.size()); ++i) {
    drive_line_t d;
    const size_t at = all[static_cast<size_t>(i)].find("[car] t ");
    if (at == std::string::npos ||
        std::sscanf(all[static_cast<size_t>(i)].c_str() + at, "[car] t %f mph %f gear %d rpm %f at %f %f %f", &d.t,
                    &d.mph, &d.gear, &d.rpm, &d.x, &d.y, &d.z) != 7)
      continue;
    (i < respawned ? before : after).push_back(d);
    if (i > refused && i < respawned) refused_on.push_back(d);
  }
  ASSERT_FALSE(before.empty());
  ASSERT_FALSE(after.empty());
  ASSERT_GE(refused_on.size(), 2u);
  EXPECT_GT(refused_on[0].mph, 20.0f) << "the refused make left the truck driving";
  EXPECT_LT(refused_on[1].z, refused_on[0].z - 1000.0f) << "on down the road";
  EXPECT_NEAR(after.front().z, before.back().z, 1500.0f) << "where it stood";
  EXPECT_NEAR(after.front().x, 0.0f, 100.0f);
  EXPECT_GT(after.back().y, 150.0f) << "upright on the road";
}

}  // namespace

namespace {

// The drive seen from the cabin ("camera1"), with a weather region moved
// over the truck ("g_set_cloud"): the interior is drawn, the speed needle
// turns, and the rain's drops gather on the glass while the automatic
// wipers sweep them.
TEST(drive, from_the_cabin_the_needles_turn_and_the_wipers_sweep_the_rain_off_the_glass) {
  host_home_t home;
  std::ofstream(home.path() + "/cabin.inp") << "60 impulse handbrake\n100 impulse camera1\n120-700 impulse forward 0.4\n";
  const std::string trace = home.path() + "/trace.txt";
  host_result_t r = run_host(home, "--fixed-dt 0.1 --verbose --frames 700 " + test_lib + "--input '" + home.path() +
                                       "/cabin.inp' --trace '" + trace +
                                       "' --exec 't_road_double; t_truck kt2000; t_after 150 t_regions; t_after 150 "
                                       "g_set_cloud; map usa'");
  EXPECT_EQ(r.exit_code, 0) << r.output;
  struct cabin_line_t {
    float t, mph, needle;
    int camera, drops, wiper;
  };
  std::vector<cabin_line_t> lines;
  for (const std::string& l : r.lines()) {
    const size_t at = l.find("[car] t ");
    cabin_line_t c;
    float skip;
    int gear;
    if (at != std::string::npos &&
        std::sscanf(l.c_str() + at,
                    "[car] t %f mph %f gear %d rpm %f at %f %f %f gauge %f camera %d needle %f drops %d wiper %d",
                    &c.t, &c.mph, &gear, &skip, &skip, &skip, &skip, &skip, &c.camera, &c.needle, &c.drops,
                    &c.wiper) == 12)
      lines.push_back(c);
  }
  ASSERT_GE(lines.size(), 40u) << r.output;
  EXPECT_EQ(lines.back().camera, 4) << "the cabin view";
  float top_needle = 0.0f, top_mph = 0.0f;
  int most_drops = 0, fewer_after_more = 0;
  bool wiping = false;
  for (size_t i = 0; i < lines.size(); ++i) {
    top_needle = std::max(top_needle, lines[i].needle);
    top_mph = std::max(top_mph, lines[i].mph);
    most_drops = std::max(most_drops, lines[i].drops);
    wiping = wiping || lines[i].wiper == 2;
    if (i > 0 && lines[i].wiper == 2 && lines[i].drops < lines[i - 1].drops) ++fewer_after_more;
  }
  EXPECT_GT(top_mph, 5.0f);
  EXPECT_NEAR(top_needle, top_mph * 3.2727273f, 20.0f) << "the speed needle follows the speed";
  EXPECT_GT(most_drops, 0) << "rain on the glass";
  EXPECT_TRUE(wiping) << "the automatic wipers run in the rain";
  EXPECT_GT(fewer_after_more, 0) << "the wipers take drops off";
  // The interior part is drawn in the cabin view.
  bool interior = false;
  for (const std::string& l : read_lines(trace))
    if (l.rfind("proto #", 0) == 0 && l.find("/makes/truck/kt2000/interior/") != std::string::npos) interior = true;
  EXPECT_TRUE(interior);
}

}  // namespace

namespace {

// A job trailer stands right behind the truck: "attach" couples it and
// "detach" uncouples it, the economy told each time.
TEST(drive, a_job_trailer_couples_on_attach_and_uncouples_on_detach) {
  host_home_t home;
  std::ofstream(home.path() + "/hitch.inp") << "120 impulse attach\n200 impulse detach\n";
  host_result_t r = run_host(home, "--fixed-dt 0.033 --verbose --frames 260 " + test_lib + "--input '" + home.path() +
                                       "/hitch.inp' --exec 't_road_double; t_truck kt2000; t_after 10 t_trailer; map "
                                       "usa'");
  EXPECT_EQ(r.exit_code, 0) << r.output;
  const long stands = r.line_of("[doubles] trailer stands behind the truck");
  const long hitched = r.line_of("[doubles] economy: trailer hitched");
  const long unhitched = r.line_of("[doubles] economy: trailer unhitched");
  ASSERT_GE(stands, 0) << r.output;
  EXPECT_GT(hitched, stands) << r.output;
  EXPECT_GT(unhitched, hitched) << r.output;
  EXPECT_TRUE(r.has("[car] trailer released")) << r.output;
}

}  // namespace

namespace {

// The module's own controller on the sample map: the truck settles on the
// built road's collision, drives off across it and stops standing on the ground.
TEST(drive, on_the_sample_map_road_the_truck_stands_drives_and_stops_without_falling_through) {
  host_home_t home;
  const std::string script = home.path() + "/short_drive.inp";
  std::ofstream(script) << "60 impulse handbrake\n70-250 impulse forward\n251 impulse handbrake\n";
  host_result_t r = run_host(home, "--fixed-dt 0.033 --verbose --frames 430 " + test_lib + "--input '" + script +
                                       "' --exec 't_truck kt2000; map usa'");
  EXPECT_EQ(r.exit_code, 0) << r.output;
  const std::vector<drive_line_t> lines = drive_lines(r);
  ASSERT_GE(lines.size(), 9u) << r.output;
  for (const drive_line_t& d : lines) {
    EXPECT_GT(d.y, 100.0f) << "on the ground, at " << d.t;
    EXPECT_LT(d.y, 210.0f) << "at " << d.t;
    if (d.t > 1.0f) {
      // Level on the dock's yard and the road beside it, as on the double's flat road.
      EXPECT_NEAR(d.y, 197.0f, 8.0f) << "standing on the ground, at " << d.t;
    }
  }
  const drive_line_t& last = lines.back();
  EXPECT_LT(last.z, -400.0f) << "driven across the road";
  EXPECT_LT(last.mph, 0.1f);
  EXPECT_NEAR(last.y, lines[lines.size() - 2].y, 2.0f) << "standing, not falling";
  EXPECT_FALSE(r.has("ODE")) << r.output;
  EXPECT_FALSE(r.has("collision indexes past")) << r.output;
}

// Held forward for ten seconds from dock A's mouth: the truck crosses the
// yard beside the road and is stopped by the road's boundary wall at the
// end of its terrain, standing, with the built collision under it all along.
TEST(drive, a_long_drive_from_the_dock_stays_on_the_built_collision_and_stops_at_the_boundary_wall) {
  host_home_t home;
  const std::string script = home.path() + "/long_drive.inp";
  std::ofstream(script) << "60 impulse handbrake\n70-400 impulse forward\n";
  host_result_t r = run_host(home, "--fixed-dt 0.033 --verbose --frames 600 " + test_lib + "--input '" + script +
                                       "' --exec 't_truck kt2000; map usa'");
  EXPECT_EQ(r.exit_code, 0) << r.output;
  const std::vector<drive_line_t> lines = drive_lines(r);
  ASSERT_GE(lines.size(), 18u) << r.output;
  for (const drive_line_t& d : lines)
    if (d.t > 1.0f) {
      EXPECT_NEAR(d.y, 197.0f, 8.0f) << "standing, at " << d.t;
    }
  const drive_line_t& last = lines.back();
  EXPECT_LT(last.z, -700.0f);
  EXPECT_GT(last.z, -1300.0f) << "stopped before the end of the road's terrain";
  EXPECT_LT(last.mph, 0.5f);
  EXPECT_FALSE(r.has("ODE")) << r.output;
}

}  // namespace
