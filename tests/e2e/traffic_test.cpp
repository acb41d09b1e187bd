// The traffic of games on the sample map, driven by the module's own game
// controller and traffic; the test library saves, loads, parks the truck
// and logs the cars.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "support/host_run.h"

namespace {

const std::string test_lib = "--test-lib '" KV_BUILD_BIN_DIR "/../lib/doubles/libgame_doubles.so' ";

TEST(traffic, a_game_logs_no_traffic_error_and_its_save_holds_the_traffic_tag) {
  host_home_t home;
  const std::string maps = home.path() + "/xdg/kolvar/maps";
  std::filesystem::create_directories(maps);
  std::filesystem::copy_file(KV_SOURCE_DIR "/data/maps/usa.mbd", maps + "/test.mbd");
  host_result_t r = run_host(home, "--fixed-dt 0.05 " + test_lib + "--exec 'map test; t_save s1; quit'");
  EXPECT_EQ(r.exit_code, 0) << r.output;
  EXPECT_TRUE(r.has("[doubles] save /saves/s1.sav written")) << r.output;
  for (const char* bad : {"traffic already registered", "unable to read model", "blinker bone found", "bone!!",
                          "Unconsistent map", "not loser", "Unregister failed", "No edge with id"})
    EXPECT_FALSE(r.has(bad)) << bad << "\n" << r.output;
  std::ifstream in(home.path() + "/xdg/kolvar/saves/s1.sav", std::ios::binary);
  const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const std::string tag("tr4ff1ch34d3r\0", 14);
  const size_t at = bytes.find(tag);
  ASSERT_NE(at, std::string::npos);
  // The economy's section follows the tag at once: no car is saved.
  EXPECT_EQ(bytes.compare(at + 14, 17, "3c0n0m7ctrlh34d3r"), 0);
}

// One "t_cars" snapshot: the lights' mask and each car as logged.
struct car_shot_t {
  int index = 0, edge = 0, lane = 0, state = 0, group = -1, left = 0, right = 0, lit = 0;
  float speed = 0.0f, x = 0.0f, z = 0.0f, stop = 0.0f;
  bool wreck = false;
};
struct traffic_shot_t {
  unsigned lights = 0;
  std::vector<car_shot_t> cars;
  const car_shot_t* find(int index) const {
    for (const car_shot_t& c : cars)
      if (c.index == index) return &c;
    return nullptr;
  }
};

std::vector<traffic_shot_t> traffic_shots(const std::string& output) {
  std::vector<traffic_shot_t> shots;
  std::istringstream lines(output);
  for (std::string line; std::getline(lines, line);) {
    size_t at = line.find("[doubles] cars ");
    int n = 0;
    unsigned lights = 0;
    if (at != std::string::npos && std::sscanf(line.c_str() + at, "[doubles] cars %d lights %u", &n, &lights) == 2) {
      shots.emplace_back();
      shots.back().lights = lights;
      continue;
    }
    at = line.find("[doubles] car ");
    car_shot_t c;
    float y = 0.0f;
    char blinkers[3] = {};
    if (at != std::string::npos && !shots.empty() &&
        std::sscanf(line.c_str() + at,
                    "[doubles] car %d edge %d lane %d speed %f at %f %f %f state %d group %d stop %f blinkers %2c lit %d",
                    &c.index, &c.edge, &c.lane, &c.speed, &c.x, &y, &c.z, &c.state, &c.group, &c.stop, blinkers,
                    &c.lit) == 12) {
      c.left = blinkers[0] == '1';
      c.right = blinkers[1] == '1';
      c.wreck = line.find(" wreck", at) != std::string::npos;
      shots.back().cars.push_back(c);
    }
  }
  return shots;
}

// The roads that lead into the junction, driven towards it: the western
// highway eastwards, the eastern one westwards and the stem southwards.
bool towards_the_junction(const car_shot_t& c) {
  return c.lane < 0 && ((c.edge >= 23 && c.edge <= 32) || (c.edge >= 33 && c.edge <= 42) || c.edge == 43 || c.edge == 44);
}

std::string snapshot_command(int first, int last, int every) {
  std::string exec;
  for (int f = first; f <= last; f += every) exec += "; t_after " + std::to_string(f) + " t_cars";
  return exec;
}

// The lane paths' and the traffic's own error lines.
const char* const traffic_errors[] = {" E [traffic]",       "traffic already registered", "Unconsistent map",
                                      "not loser",          "Unregister failed",          "No edge with id",
                                      "has a connection problem", "Wrong road node indexing", "passes more than"};

// A game on the enlarged map with cars on its highways for fifteen seconds:
// no traffic error is logged, and its save holds the traffic's section, the
// 14-byte tag with its zero and nothing after it, and loads back.
TEST(traffic, a_game_with_cars_on_the_enlarged_map_logs_no_traffic_error_and_saves_the_tag) {
  host_home_t home;
  host_result_t r = run_host(home, "--fixed-dt 0.05 --frames 340 " + test_lib +
                                       "--exec 'map usa; t_after 300 t_cars; t_after 300 t_save s1; "
                                       "t_after 310 t_load s1'");
  EXPECT_EQ(r.exit_code, 0) << r.output;
  const std::vector<traffic_shot_t> shots = traffic_shots(r.output);
  ASSERT_EQ(shots.size(), 1u) << r.output;
  EXPECT_GE(shots[0].cars.size(), 5u) << r.output;
  EXPECT_TRUE(r.has("[doubles] save /saves/s1.sav written")) << r.output;
  EXPECT_TRUE(r.has("[doubles] load /saves/s1.sav read")) << r.output;
  for (const char* bad : traffic_errors) EXPECT_FALSE(r.has(bad)) << bad << "\n" << r.output;
  std::ifstream in(home.path() + "/xdg/kolvar/saves/s1.sav", std::ios::binary);
  const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const std::string tag("tr4ff1ch34d3r\0", 14);
  const size_t at = bytes.find(tag);
  ASSERT_NE(at, std::string::npos);
  EXPECT_EQ(bytes.find(tag, at + 1), std::string::npos) << "one traffic section";
  // The economy's section follows the tag at once: no car is saved.
  EXPECT_EQ(bytes.compare(at + 14, 17, "3c0n0m7ctrlh34d3r"), 0);
}

// The module's own controller on the sample map: its southern highways lie
// in the ring around the start, so cars are spawned there, on both arms and
// in more than one lane, without a traffic error.
TEST(traffic, on_the_sample_maps_highways_cars_are_spawned_in_the_ring_without_an_error) {
  host_home_t home;
  host_result_t r =
      run_host(home, "--fixed-dt 0.05 --verbose --frames 240 " + test_lib + "--exec 't_truck kt2000; map usa'");
  EXPECT_EQ(r.exit_code, 0) << r.output;
  int spawned = 0;
  bool lanes[7] = {};
  for (size_t at = r.output.find("[traffic] car "); at != std::string::npos;
       at = r.output.find("[traffic] car ", at + 1)) {
    ++spawned;
    const size_t l = r.output.find(", lane ", at);
    if (l != std::string::npos) {
      const int lane = std::atoi(r.output.c_str() + l + 7);
      if (lane >= -3 && lane <= 3) lanes[lane + 3] = true;
    }
  }
  EXPECT_GE(spawned, 5) << r.output;
  int lanes_used = 0;
  for (bool used : lanes) lanes_used += used;
  EXPECT_GE(lanes_used, 3) << r.output;
  for (const char* bad : {"traffic already registered", "unable to read model", "Unconsistent map", "not loser",
                          "Unregister failed", "No edge with id", "[traffic] error", " E [traffic]", "Wrong road node indexing"})
    EXPECT_FALSE(r.has(bad)) << bad << "\n" << r.output;
}

// A hired driver's truck put on record 0 of the western highway follows it
// with its trailer behind, and the driver's call shows on the CB.
TEST(traffic, a_hired_drivers_truck_follows_record_0_with_its_trailer_and_calls_on_the_cb) {
  host_home_t home;
  host_result_t r = run_host(home, "--fixed-dt 0.05 --verbose --frames 260 " + test_lib +
                                       "--exec 'map usa; t_after 20 t_ai_truck; t_after 200 t_ai_truck where'");
  EXPECT_EQ(r.exit_code, 0) << r.output;
  ASSERT_TRUE(r.has("[doubles] ai truck spawned")) << r.output;
  EXPECT_TRUE(r.has("[traffic] computer-driven truck kt2000 on edge 25")) << r.output;
  EXPECT_TRUE(r.has("[hud] CB ")) << r.output;
  const size_t at = r.output.find("[doubles] ai truck ", r.output.find("[doubles] ai truck spawned") + 1);
  ASSERT_NE(at, std::string::npos) << r.output;
  float truck[3], trailer[3], zero[3];
  ASSERT_EQ(std::sscanf(r.output.c_str() + at, "[doubles] ai truck %f %f %f trailer %f %f %f record0 %f %f %f",
                        &truck[0], &truck[1], &truck[2], &trailer[0], &trailer[1], &trailer[2], &zero[0], &zero[1],
                        &zero[2]),
            9)
      << r.output;
  // Record 0 has driven on from the start of edge 25 (x -22000), the truck
  // keeps to it and the trailer hangs behind the truck.
  EXPECT_LT(zero[0], -22500.0f);
  EXPECT_LT(std::hypot(truck[0] - zero[0], truck[2] - zero[2]), 1500.0f);
  const float gap = std::hypot(trailer[0] - truck[0], trailer[2] - truck[2]);
  EXPECT_GT(gap, 300.0f);
  EXPECT_LT(gap, 2000.0f);
  EXPECT_GT(trailer[0], truck[0]) << "behind a truck driving west";
  EXPECT_FALSE(r.has("ODE")) << r.output;
}

// Snapshots of the traffic on the sample map's highways: every car keeps to
// its side of the road, cars move on along their lanes the way the lane's
// sign says, and some go through the junction or up its stem.
TEST(traffic, on_the_sample_map_cars_drive_along_their_lanes_and_through_the_junction) {
  host_home_t home;
  host_result_t r = run_host(home, "--fixed-dt 0.05 --frames 700 " + test_lib +
                                       "--exec 'map usa; t_after 100 t_cars; t_after 300 t_cars; t_after 500 t_cars; "
                                       "t_after 680 t_cars'");
  EXPECT_EQ(r.exit_code, 0) << r.output;
  struct car_t {
    int index, edge, lane;
    float x, z;
  };
  std::vector<std::vector<car_t>> shots;
  std::istringstream lines(r.output);
  for (std::string line; std::getline(lines, line);) {
    if (line.find("[doubles] cars ") != std::string::npos) shots.emplace_back();
    const size_t at = line.find("[doubles] car ");
    car_t c{};
    float speed = 0.0f, y = 0.0f;
    if (at != std::string::npos && !shots.empty() &&
        std::sscanf(line.c_str() + at, "[doubles] car %d edge %d lane %d speed %f at %f %f %f", &c.index, &c.edge,
                    &c.lane, &speed, &c.x, &y, &c.z) == 7)
      shots.back().push_back(c);
  }
  ASSERT_EQ(shots.size(), 4u) << r.output;
  auto west = [](int e) { return e >= 23 && e <= 32; };
  auto east = [](int e) { return e >= 33 && e <= 42; };
  int movers = 0, in_junction = 0;
  for (size_t k = 0; k < shots.size(); ++k)
    for (const car_t& c : shots[k]) {
      if (west(c.edge) || east(c.edge)) {
        EXPECT_GT(c.z, -31700.0f) << c.index;
        EXPECT_LT(c.z, -28300.0f) << c.index;
        // Lanes keep right: the positive ones west of the junction run south of its centre line.
        if (c.lane != 0 && std::fabs(c.z + 30000.0f) > 500.0f) {
          EXPECT_EQ((c.z < -30000.0f) == (west(c.edge) == (c.lane > 0)), true) << c.index << " lane " << c.lane;
        }
      } else {
        in_junction += c.edge == 22 || c.edge == 43 || c.edge == 44;
      }
      if (k == 0) continue;
      for (const car_t& b : shots[k - 1])
        if (b.index == c.index && b.lane == c.lane && (west(b.edge) || east(b.edge)) && west(b.edge) == west(c.edge)) {
          const float dx = c.x - b.x;
          const bool outwards = c.lane > 0;
          movers += west(c.edge) ? (outwards ? dx < -2000.0f : dx > 2000.0f) : (outwards ? dx > 2000.0f : dx < -2000.0f);
        }
    }
  EXPECT_GE(movers, 3) << r.output;
  EXPECT_GE(in_junction, 1) << r.output;
  EXPECT_FALSE(r.has("Unconsistent map")) << r.output;
}

// A car that comes to the junction while its light is red stops before the
// line, stands there until its group turns green and then drives into the
// junction; no car crosses the line while its light is red.
TEST(traffic, at_the_junctions_red_light_cars_halt_before_the_line_and_go_on_at_green) {
  host_home_t home;
  host_result_t r = run_host(home, "--fixed-dt 0.05 --frames 1420 " + test_lib + "--exec 'map usa" +
                                       snapshot_command(20, 1400, 20) + "'");
  EXPECT_EQ(r.exit_code, 0) << r.output;
  const std::vector<traffic_shot_t> shots = traffic_shots(r.output);
  ASSERT_EQ(shots.size(), 70u) << r.output;
  auto green = [](const traffic_shot_t& s, int group) { return group > 0 && (s.lights & (1u << group)) != 0; };
  int halted_then_on = 0, crossings = 0;
  for (size_t k = 1; k < shots.size(); ++k)
    for (const car_shot_t& c : shots[k].cars) {
      const car_shot_t* b = shots[k - 1].find(c.index);
      // The same car a second later (a record spawned again jumps).
      if (!b || std::hypot(c.x - b->x, c.z - b->z) > 5000.0f) continue;
      if (towards_the_junction(*b) && b->group > 0 && c.edge == 22) {
        ++crossings;
        EXPECT_TRUE(green(shots[k - 1], b->group) || green(shots[k], b->group))
            << "car " << c.index << " crossed at red before snapshot " << k;
      }
      // Standing at red: where the halt began, follow the car until it moves.
      if (!towards_the_junction(*b) || b->speed > 0.0f || c.speed > 0.0f || b->group <= 0 ||
          green(shots[k - 1], b->group) || green(shots[k], b->group))
        continue;
      if (k >= 2 && shots[k - 2].find(c.index) && shots[k - 2].find(c.index)->speed == 0.0f) continue;
      // At the line, or queued behind a car standing nearer to it.
      bool queued = false;
      for (const car_shot_t& o : shots[k].cars)
        queued |= o.index != c.index && o.edge == c.edge && o.lane == c.lane && o.speed == 0.0f && o.stop < c.stop;
      EXPECT_TRUE(queued || c.stop < 1500.0f) << "car " << c.index << " stands " << c.stop << " before the line";
      size_t m = k;
      const car_shot_t* last = &c;
      while (m + 1 < shots.size()) {
        const car_shot_t* n = shots[m + 1].find(c.index);
        if (!n || n->speed > 0.0f || n->edge != c.edge) break;
        EXPECT_EQ(n->x, c.x) << "car " << c.index << " creeps at red";
        EXPECT_EQ(n->z, c.z) << "car " << c.index << " creeps at red";
        last = n, ++m;
      }
      if (m + 1 >= shots.size()) continue;
      const car_shot_t* n = shots[m + 1].find(c.index);
      if (!n || std::hypot(n->x - last->x, n->z - last->z) > 5000.0f) continue;
      // It goes on only once its group shows green.
      EXPECT_TRUE(green(shots[m + 1], b->group) || green(shots[m], b->group)) << "car " << c.index;
      for (size_t q = m + 1; q < shots.size() && q < m + 8; ++q)
        if (const car_shot_t* on = shots[q].find(c.index); on && on->edge == 22) {
          ++halted_then_on;
          break;
        }
    }
  EXPECT_GE(halted_then_on, 1) << r.output;
  EXPECT_GE(crossings, 2) << r.output;
  for (const char* bad : traffic_errors) EXPECT_FALSE(r.has(bad)) << bad << "\n" << r.output;
}

// The player's truck stands behind a car waiting at the junction's red
// light and is driven into it: the car becomes a wreck whose hazards blink,
// both blinkers on, lit half of each second, in the log and in the frames
// drawn (the hazards' four blinker flares in some frames, not in the others).
TEST(traffic, a_truck_driven_into_a_car_makes_a_wreck_whose_hazards_blink) {
  host_home_t home;
  const std::string trace = home.path() + "/trace.txt";
  // The script ends the run twenty seconds after the truck was placed,
  // however long the first car took to halt at red.
  // Only the calls read below, so the trace holds the whole run however much a frame draws.
  host_result_t r = run_host(home, "--fixed-dt 0.05 --frames 2500 --verbose --trace '" + trace +
                                       "' --trace-calls begin_frame,proto,draw " + test_lib +
                                       "--input '" KV_SOURCE_DIR "/tests/e2e/traffic_ram.inp' --exec 't_no_police; "
                                       "map usa; t_after 20 t_behind_car 3000" + snapshot_command(20, 2480, 5) + "'");
  EXPECT_EQ(r.exit_code, 0) << r.output;
  const size_t parked = r.output.find("[doubles] truck parked behind car ");
  ASSERT_NE(parked, std::string::npos) << r.output;
  const int hit = std::atoi(r.output.c_str() + parked + 34);
  const std::vector<traffic_shot_t> shots = traffic_shots(r.output);
  // Snapshots from the start until the run ends, twenty seconds after the parking.
  ASSERT_GE(shots.size(), 80u) << r.output;
  int wrecked_in = -1, switches = 0, lit_shots = 0;
  for (size_t k = 0; k < shots.size(); ++k) {
    const car_shot_t* c = shots[k].find(hit);
    if (!c) continue;
    if (!c->wreck) {
      EXPECT_LT(wrecked_in, 0) << "a wreck stays one";
      continue;
    }
    if (wrecked_in < 0) wrecked_in = static_cast<int>(k);
    EXPECT_EQ(c->left + c->right, 2) << "both blinkers of a wreck";
    EXPECT_EQ(c->speed, 0.0f);
    lit_shots += c->lit;
    const car_shot_t* b = shots[k - 1].find(hit);
    if (b && b->wreck && b->lit != c->lit) ++switches;
  }
  ASSERT_GE(wrecked_in, 1) << r.output;
  // Before the truck came, the car stood at its red light, unharmed.
  EXPECT_EQ(shots[static_cast<size_t>(wrecked_in) - 1].find(hit)->left, 0);
  // Snapshots a quarter of a second apart over more than ten seconds: the
  // lamps go on and off every half second.
  const int wreck_shots = static_cast<int>(shots.size()) - wrecked_in;
  EXPECT_GE(wreck_shots, 40);
  EXPECT_GE(switches, wreck_shots / 3);
  EXPECT_GT(lit_shots, wreck_shots / 3);
  EXPECT_LT(lit_shots, 2 * wreck_shots / 3);
  // The truck took damage in the crash.
  float damage = 0.0f;
  for (const std::string& l : r.lines())
    if (const size_t at = l.find(" damage "); at != std::string::npos && l.find("[car] t ") != std::string::npos)
      damage = std::max(damage, static_cast<float>(std::atof(l.c_str() + at + 8)));
  EXPECT_GT(damage, 0.0f) << r.output;
  // Drawn: from the first frame with the blinker flares on, runs of frames
  // with them and without alternate, half a second (ten frames) each.
  // The blinker flares of all cars are one draw: the wreck's hazards are four
  // of them, a car blinking to turn at the junction adds two.
  std::vector<bool> flares;
  bool blinker_proto = false;
  for (const std::string& l : read_lines(trace)) {
    if (l == "begin_frame") flares.push_back(false);
    if (l.rfind("proto ", 0) == 0) {
      blinker_proto = l.find(" /models/ai/flares/blinker.mat ") != std::string::npos;
    } else if (blinker_proto && !flares.empty() && l.rfind("draw 0 ", 0) == 0) {
      flares.back() = std::atoi(l.c_str() + 7) >= 4;
      blinker_proto = false;
    }
  }
  std::vector<int> runs;
  for (size_t f = 0; f < flares.size(); ++f) {
    if (runs.empty() && !flares[f]) continue;
    if (f == 0 || runs.empty() || flares[f] != flares[f - 1]) runs.push_back(0);
    ++runs.back();
  }
  // The first and the last run may be cut short. Two other cars blinking to turn together also make four
  // flares, which moves the edges of the runs while they blink but not the beat: a lit and a dark run
  // take one second together, and no run is longer than that.
  int whole = 0, one_second = 0;
  std::string beat;
  for (size_t k = 1; k + 1 < runs.size(); ++k, ++whole) {
    beat += std::to_string(runs[k]) + " ";
    EXPECT_LE(runs[k], 20) << "run " << k;
    if (k + 2 < runs.size()) one_second += runs[k] + runs[k + 1] >= 18 && runs[k] + runs[k + 1] <= 22;
  }
  EXPECT_GE(whole, 8) << beat;
  EXPECT_GE(one_second * 5, (whole - 1) * 4) << "runs of frames: " << beat;
  EXPECT_FALSE(r.has("ODE")) << r.output;
  // With the truck south of the start, cars come to the docks' yards too.
  for (const char* bad : traffic_errors) EXPECT_FALSE(r.has(bad)) << bad << "\n" << r.output;
}

// Seen from above the junction, the frames drawn show it too: the traffic
// cars' body protos move along the stem's lane frame by frame, and one
// stands still before the line for more than ten seconds while the log
// has it waiting for its red light.
TEST(traffic, the_frames_over_the_junction_show_car_bodies_moving_along_the_lanes_and_halting_at_the_light) {
  host_home_t home;
  const std::string trace = home.path() + "/trace.txt";
  // Frames of 0.1 s, the camera looking down on the stem: a minute of
  // traffic within what the trace holds.
  host_result_t r = run_host(home, "--fixed-dt 0.1 --frames 700 --trace '" + trace + "' " + test_lib +
                                       "--exec 'map usa; t_camera 200 3000 -27000 0 -89" +
                                       snapshot_command(10, 690, 10) + "'");
  EXPECT_EQ(r.exit_code, 0) << r.output;
  // Each frame's car bodies: the translation of the model matrix after each body proto.
  std::vector<std::vector<std::pair<float, float>>> bodies;
  bool body = false;
  for (const std::string& l : read_lines(trace)) {
    if (l == "begin_frame") bodies.emplace_back();
    if (l.rfind("proto ", 0) == 0) {
      body = l.find(" /models/ai/") != std::string::npos && l.find("/body.mat ") != std::string::npos;
      continue;
    }
    float m[16];
    if (body && !bodies.empty() && l.rfind("matrix_load 1 ", 0) == 0 &&
        std::sscanf(l.c_str() + 14, "%f %f %f %f %f %f %f %f %f %f %f %f %f %f %f %f", &m[0], &m[1], &m[2], &m[3],
                    &m[4], &m[5], &m[6], &m[7], &m[8], &m[9], &m[10], &m[11], &m[12], &m[13], &m[14], &m[15]) == 16) {
      bodies.back().emplace_back(m[3], m[11]);
      body = false;
    }
  }
  ASSERT_GT(bodies.size(), 700u);
  // The stem's southbound lane runs at x 200 down to the junction's node at
  // z -28000, its northbound one at x -200 away from it (the cars that turned
  // in from either highway).
  auto on_lane = [](const std::pair<float, float>& p, float x) {
    return std::fabs(p.first - x) < 1.0f && p.second < -25000.0f && p.second > -28000.0f;
  };
  int moving = 0, standing = 0, longest = 0;
  float stood_at = 0.0f;
  for (size_t f = 1; f < bodies.size(); ++f) {
    bool moved = false, stood = false;
    for (const auto& p : bodies[f])
      for (const float x : {200.0f, -200.0f}) {
        if (!on_lane(p, x)) continue;
        const float way = x > 0.0f ? -1.0f : 1.0f;  // southwards at x 200, northwards at x -200
        for (const auto& q : bodies[f - 1]) {
          if (!on_lane(q, x)) continue;
          const float dz = (p.second - q.second) * way;
          moved |= dz > 20.0f && dz < 500.0f;  // its own way, 2 to 50 m/s
          if (x > 0.0f) {
            stood |= dz == 0.0f;
            if (dz == 0.0f) stood_at = p.second;
          }
        }
      }
    moving += moved;
    standing = stood ? standing + 1 : 0;
    longest = std::max(longest, standing);
  }
  EXPECT_GE(moving, 50) << "frames in which a car drives along the stem's lanes";
  EXPECT_GE(longest, 100) << "frames in which a car stands still on the stem";
  EXPECT_LT(stood_at, -26500.0f) << "near the junction's line";
  // The log's car standing there waits for its light, and the light is red.
  bool red_wait = false;
  for (const traffic_shot_t& s : traffic_shots(r.output))
    for (const car_shot_t& c : s.cars)
      red_wait |= c.edge == 43 && c.speed == 0.0f && std::fabs(c.z - stood_at) < 2.0f && c.group > 0 &&
                  !(s.lights & (1u << c.group));
  EXPECT_TRUE(red_wait) << r.output;
}

}  // namespace

namespace {

// Twenty minutes of traffic through the sample map's T junction (edge 22):
// the western highway (edge 23), the eastern one (33) and the stem (43).
// From every road a car goes either way: the highways' cars on or into the
// stem, the stem's left or right. Where a curve has two ways on, a car takes
// the first (straight on, or left out of the stem) three times in four, so
// about a quarter of the highways' cars turn into the stem.
TEST(traffic, at_the_t_junction_cars_take_every_way_and_about_a_quarter_of_the_highways_cars_turn) {
  host_home_t home;
  host_result_t r = run_host(home, "--fixed-dt 0.05 --frames 24000 " + test_lib + "--exec 'map usa; t_after 1 t_ways 22'");
  EXPECT_EQ(r.exit_code, 0) << r.output;
  std::map<std::pair<int, int>, int> ways;
  for (const std::string& l : r.lines()) {
    int car = 0, from = 0, to = 0;
    const size_t at = l.find("[doubles] way car ");
    if (at != std::string::npos && std::sscanf(l.c_str() + at, "[doubles] way car %d from %d to %d", &car, &from, &to) == 3)
      ++ways[{from, to}];
  }
  std::string table;
  for (const auto& [way, n] : ways) table += std::to_string(way.first) + "->" + std::to_string(way.second) + ": " + std::to_string(n) + "\n";
  std::printf("%s", table.c_str());
  // Both highways together: the share is the rule's, not one road's luck.
  auto way = [&](int from, int to) { return ways[{from, to}]; };
  const int on = way(23, 33) + way(33, 23), turned = way(23, 43) + way(33, 43);
  ASSERT_GE(on + turned, 40) << table;
  EXPECT_GT(turned * 8, on + turned) << "more than an eighth of the highways' cars turn\n" << table;
  EXPECT_LT(turned * 2, on + turned) << "most go on\n" << table;
  EXPECT_GE(way(23, 33), 10) << "the western cars go on\n" << table;
  EXPECT_GE(way(33, 23), 10) << "the eastern cars go on\n" << table;
  EXPECT_GE(way(23, 43), 1) << "the western cars turn right into the stem\n" << table;
  EXPECT_GE(way(33, 43), 1) << "the eastern cars turn left into the stem\n" << table;
  EXPECT_GE(way(43, 23) + way(43, 33), 2) << "out of the stem\n" << table;
  for (const auto& [way, n] : ways) {
    EXPECT_NE(way.first, way.second) << "no car turns back\n" << table;
    EXPECT_TRUE(way.first == 23 || way.first == 33 || way.first == 43) << table;
    EXPECT_TRUE(way.second == 23 || way.second == 33 || way.second == 43) << table;
  }
  for (const char* bad : traffic_errors) EXPECT_FALSE(r.has(bad)) << bad << "\n" << r.output;
}

}  // namespace
