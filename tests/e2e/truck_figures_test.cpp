#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "support/host_run.h"

namespace {

const std::string test_lib = "--test-lib '" KV_BUILD_BIN_DIR "/../lib/doubles/libgame_doubles.so' ";

struct line_t {
  float t, mph;
  int gear;
  float rpm, z;
};

std::vector<line_t> car_lines(const host_result_t& r) {
  std::vector<line_t> v;
  for (const std::string& l : r.lines()) {
    const size_t at = l.find("[car] t ");
    line_t d;
    float x, y;
    if (at != std::string::npos && std::sscanf(l.c_str() + at, "[car] t %f mph %f gear %d rpm %f at %f %f %f", &d.t,
                                               &d.mph, &d.gear, &d.rpm, &x, &y, &d.z) == 7)
      v.push_back(d);
  }
  return v;
}

// What a driver measures on the straight road: full throttle from a
// standstill until the top speed holds, then the brake down to a stop.
struct figures_t {
  float to30 = -1, to50 = -1, top = 0, peak_accel = 0;  // s, s, mph, m/s2
  float rpm_low = 1e9f, rpm_high = 0;                    // engine speed in gears 2 and up
  int upshifts = 0, most_shifts_a_second = 0;
  float stop_from60 = -1, stop_from50 = -1;  // m
  std::string shifts;                        // the seconds from the launch of each up-shift
};

constexpr float mph_to_ms = 0.44704f;

// Time at which the speed first reaches mph, interpolated between lines.
float time_at(const std::vector<line_t>& v, size_t from, size_t to, float mph) {
  for (size_t i = from + 1; i < to; ++i)
    if (v[i].mph >= mph && v[i - 1].mph < mph)
      return v[i - 1].t + (v[i].t - v[i - 1].t) * (mph - v[i - 1].mph) / (v[i].mph - v[i - 1].mph);
  return -1.0f;
}

// Metres from where the falling speed passes mph to where the truck stands.
float stop_from(const std::vector<line_t>& v, size_t braking, float mph) {
  for (size_t i = braking + 1; i < v.size(); ++i) {
    if (v[i - 1].mph >= mph && v[i].mph < mph) {
      const float f = (v[i - 1].mph - mph) / (v[i - 1].mph - v[i].mph);
      const float z = v[i - 1].z + (v[i].z - v[i - 1].z) * f;
      float stopped = v[i].z;
      for (size_t k = i; k < v.size() && v[k].gear >= 0; ++k) stopped = std::min(stopped, v[k].z);
      return (z - stopped) * 0.01f;
    }
  }
  return -1.0f;
}

figures_t measure(const std::vector<line_t>& v) {
  figures_t f;
  size_t moving = 0;
  while (moving < v.size() && v[moving].mph <= 0.0f) ++moving;
  // The brake takes off more than 3 mph a second; the throttle never does on the level.
  size_t braking = moving + 1;
  while (braking < v.size() && v[braking].mph > v[braking - 1].mph - 3.0f) ++braking;
  size_t fastest = moving;
  for (size_t i = moving; i < braking && i < v.size(); ++i)
    if (v[i].mph > v[fastest].mph) fastest = i;
  if (moving == 0 || moving + 1 >= fastest) return f;
  // The launch, back along the first second's slope.
  const float slope = (v[moving + 1].mph - v[moving].mph) / (v[moving + 1].t - v[moving].t);
  const float t0 = v[moving].t - (slope > 0.0f ? v[moving].mph / slope : 0.0f);
  const float t30 = time_at(v, moving - 1, fastest + 1, 30.0f), t50 = time_at(v, moving - 1, fastest + 1, 50.0f);
  if (t30 >= 0) f.to30 = t30 - t0;
  if (t50 >= 0) f.to50 = t50 - t0;
  f.top = v[fastest].mph;
  for (size_t i = moving; i <= fastest; ++i) {
    if (i > moving)
      f.peak_accel =
          std::max(f.peak_accel, (v[i].mph - v[i - 1].mph) * mph_to_ms / (v[i].t - v[i - 1].t));
    if (i > 0 && v[i].gear > v[i - 1].gear) {
      f.upshifts += v[i].gear - v[i - 1].gear;
      char at[16];
      std::snprintf(at, sizeof at, " %.0f", v[i].t - t0);
      f.shifts += at;
      f.most_shifts_a_second = std::max(f.most_shifts_a_second, v[i].gear - v[i - 1].gear);
    }
    if (v[i].gear >= 2) {
      f.rpm_low = std::min(f.rpm_low, v[i].rpm);
      f.rpm_high = std::max(f.rpm_high, v[i].rpm);
    }
  }
  f.stop_from60 = stop_from(v, braking - 1, 60.0f);
  f.stop_from50 = stop_from(v, braking - 1, 50.0f);
  return f;
}

struct truck_case_t {
  const char* make;
  bool loaded;
};

class truck_figures : public testing::TestWithParam<truck_case_t> {};

// Class-8 figures, with room for the road's small differences but not for a
// truck twice as quick or twice as slow: bobtail 0-50 mph in 10-16 s, loaded
// in far more; governed in the high 60s; brakes that stop a bobtail from
// 60 mph within 72 m and a loaded truck within 76-110 m.
TEST_P(truck_figures, the_sample_truck_speeds_up_shifts_and_stops_like_a_class_8_tractor) {
  const truck_case_t c = GetParam();
  host_home_t home;
  const std::string script = home.path() + "/figures.inp";
  // 75 s of full throttle, then 15 s of brake.
  std::ofstream(script) << "60 impulse handbrake\n" << (c.loaded ? "120 impulse attach\n" : "")
                        << "150-2420 impulse forward\n2421-2870 impulse backward\n";
  const std::string trailer = c.loaded ? "t_after 10 t_trailer; " : "";
  host_result_t r = run_host(home, "--fixed-dt 0.033 --verbose --frames 2900 " + test_lib + "--input '" + script +
                                       "' --exec 't_road_double; t_truck " + c.make + "; " + trailer + "map usa'");
  ASSERT_EQ(r.exit_code, 0) << r.output;
  if (c.loaded) {
    ASSERT_TRUE(r.has("[doubles] economy: trailer hitched")) << r.output;
  }
  const figures_t f = measure(car_lines(r));
  std::printf("%s %s: 0-30 %.1f s, 0-50 %.1f s, top %.1f mph, peak %.2f m/s2, rpm %.0f-%.0f (gauge %.0f-%.0f), "
              "%d up-shifts (at%s s), stop 50 mph %.0f m, 60 mph %.0f m\n",
              c.make, c.loaded ? "loaded" : "bobtail", f.to30, f.to50, f.top, f.peak_accel, f.rpm_low, f.rpm_high,
              f.rpm_low * 0.8f, f.rpm_high * 0.8f, f.upshifts, f.shifts.c_str(), f.stop_from50, f.stop_from60);
  if (c.loaded) {
    EXPECT_GT(f.to30, 7.0f);
    EXPECT_LT(f.to30, 18.0f);
    EXPECT_GT(f.to50, 14.0f);
    EXPECT_LT(f.to50, 40.0f);
    EXPECT_LT(f.peak_accel, 2.0f);
    EXPECT_GT(f.stop_from60, 70.0f);
    EXPECT_LT(f.stop_from60, 110.0f);
    EXPECT_GT(f.stop_from50, 45.0f);
    EXPECT_LT(f.stop_from50, 80.0f);
  } else {
    EXPECT_GT(f.to30, 3.5f);
    EXPECT_LT(f.to30, 9.0f);
    EXPECT_GT(f.to50, 9.0f);
    EXPECT_LT(f.to50, 17.0f);
    EXPECT_LT(f.peak_accel, 3.0f);
    EXPECT_GT(f.stop_from60, 40.0f);
    EXPECT_LT(f.stop_from60, 72.0f);
    EXPECT_GT(f.stop_from50, 25.0f);
    EXPECT_LT(f.stop_from50, 52.0f);
  }
  EXPECT_GT(f.peak_accel, 0.8f) << "it does get going";
  EXPECT_GT(f.top, 63.0f) << "governed in the high 60s";
  EXPECT_LT(f.top, 75.0f);
  EXPECT_GE(f.upshifts, 5) << "through the gears";
  EXPECT_EQ(f.most_shifts_a_second, 1) << "gear changes come seconds apart, not several a second";
  EXPECT_GT(f.rpm_low, 1000.0f);
  EXPECT_LE(f.rpm_high, 3100.0f);
}

INSTANTIATE_TEST_SUITE_P(e2e, truck_figures,
                         testing::Values(truck_case_t{"kt2000", false}, truck_case_t{"kt2000", true},
                                         truck_case_t{"fcl", false}, truck_case_t{"fcl", true},
                                         truck_case_t{"p351", false}, truck_case_t{"p351", true}),
                         [](const testing::TestParamInfo<truck_case_t>& i) {
                           return std::string(i.param.make) + (i.param.loaded ? "_loaded" : "_bobtail");
                         });

}  // namespace
