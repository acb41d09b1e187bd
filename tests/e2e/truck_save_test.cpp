// The player's truck's section of a saved game in a running game on the
// sample map: saved part way through a drive and loaded after driving on,
// and saved, loaded and saved again in one frame.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include "support/host_run.h"

namespace {

const std::string test_lib = "--test-lib '" KV_BUILD_BIN_DIR "/../lib/doubles/libgame_doubles.so' ";
constexpr size_t truck_bytes = 707, hud_bytes = 5206;

struct truck_line_t {
  long line;
  float t, x, y, z, fuel, damage;
};

// The truck's verbose lines, with where each stands in the log.
std::vector<truck_line_t> truck_lines(const host_result_t& r) {
  std::vector<truck_line_t> v;
  const std::vector<std::string> lines = r.lines();
  for (size_t i = 0; i < lines.size(); ++i) {
    const size_t at = lines[i].find("[car] t ");
    const size_t f = lines[i].find(" fuel ");
    truck_line_t d{static_cast<long>(i), 0, 0, 0, 0, 0, 0};
    if (at == std::string::npos || f == std::string::npos) continue;
    if (std::sscanf(lines[i].c_str() + at, "[car] t %f mph %*f gear %*d rpm %*f at %f %f %f", &d.t, &d.x, &d.y,
                    &d.z) == 4 &&
        std::sscanf(lines[i].c_str() + f, " fuel %f damage %f", &d.fuel, &d.damage) == 2)
      v.push_back(d);
  }
  return v;
}

std::string file_bytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The truck's section with the HUD's: the file's last bytes, found by its tag.
std::string truck_section(const std::string& file) {
  const size_t at = file.rfind(std::string("c4r4ct0rh34d3r\0", 15));
  return at == std::string::npos ? std::string() : file.substr(at);
}

// A drive across the sample map's road; saved standing after the first
// stretch, driven on, then loaded where it stands. The truck's last verbose
// line before the save, the last before the load and the first after it.
struct drive_run_t {
  host_result_t r;
  std::vector<truck_line_t> lines;
  const truck_line_t* before = nullptr;
  const truck_line_t* ahead = nullptr;
  const truck_line_t* after = nullptr;
};

void drive_save_drive_load(drive_run_t& run, const std::string& before_map) {
  host_home_t home;
  const std::string script = home.path() + "/drive_save.inp";
  std::ofstream(script) << "60 impulse handbrake\n70-150 impulse forward\n151 impulse handbrake\n"
                        << "230 impulse handbrake\n240-300 impulse backward\n301 impulse handbrake\n";
  run.r = run_host(home, "--fixed-dt 0.033 --verbose --frames 480 " + test_lib + "--input '" + script +
                             "' --exec '" + before_map + "map usa; t_after 200 t_save s1; t_after 380 t_load s1'");
  ASSERT_EQ(run.r.exit_code, 0) << run.r.output;
  const long saved = run.r.line_of("[doubles] save /saves/s1.sav written");
  const long loaded = run.r.line_of("[doubles] load /saves/s1.sav read");
  ASSERT_GE(saved, 0) << run.r.output;
  ASSERT_GT(loaded, saved) << run.r.output;
  run.lines = truck_lines(run.r);
  for (const truck_line_t& d : run.lines) {
    if (d.line < saved) run.before = &d;
    if (d.line > saved && d.line < loaded) run.ahead = &d;
    if (d.line > loaded && !run.after) run.after = &d;
  }
  ASSERT_TRUE(run.before && run.ahead && run.after) << run.r.output;
}

TEST(truck_save, a_load_after_driving_on_brings_back_the_saved_fuel_and_damage) {
  drive_run_t run;
  ASSERT_NO_FATAL_FAILURE(drive_save_drive_load(run, "t_truck kt2000; "));
  const host_result_t& r = run.r;
  const truck_line_t *before = run.before, *ahead = run.ahead, *after = run.after;
  EXPECT_LT(ahead->fuel, before->fuel) << "driving on burns fuel";
  EXPECT_GT(std::abs(ahead->z - before->z), 100.0f) << "driven on";
  // Within the fuel of the frames between the save and its verbose line.
  EXPECT_NEAR(after->fuel, before->fuel, 0.05f) << r.output;
  EXPECT_GT(after->fuel, ahead->fuel);
  EXPECT_EQ(after->damage, before->damage);
  EXPECT_TRUE(r.has("[doubles] car actor after load")) << r.output;
  EXPECT_FALSE(r.has("Save file corrupted")) << r.output;
}

// The same drive in a career of the module's own economy, whose section
// places the truck: after the load it stands where it was saved.
TEST(truck_save, a_load_after_driving_on_puts_the_truck_back_at_its_saved_place) {
  drive_run_t run;
  ASSERT_NO_FATAL_FAILURE(drive_save_drive_load(run, ""));
  const host_result_t& r = run.r;
  const truck_line_t *before = run.before, *ahead = run.ahead, *after = run.after;
  EXPECT_GT(std::hypot(ahead->x - before->x, ahead->z - before->z), 100.0f) << "driven on";
  // Standing still when saved and when loaded: the same place but for settling on the ground.
  EXPECT_NEAR(after->x, before->x, 20.0f) << r.output;
  EXPECT_NEAR(after->z, before->z, 20.0f) << r.output;
  EXPECT_NEAR(after->y, before->y, 20.0f) << r.output;
  EXPECT_NEAR(after->fuel, before->fuel, 0.05f) << r.output;
  EXPECT_FALSE(r.has("Save file corrupted")) << r.output;
}

// In one frame, as a paused world: save s1, load s1, save s2. The truck's
// and HUD's sections are equal but for what the after-load step resets.
TEST(truck_save, saved_loaded_and_saved_again_the_sections_are_equal_but_for_the_reset_fields) {
  host_home_t home;
  const std::string script = home.path() + "/drive.inp";
  std::ofstream(script) << "60 impulse handbrake\n70-150 impulse forward\n";
  host_result_t r = run_host(home, "--fixed-dt 0.033 --verbose --frames 140 " + test_lib + "--input '" + script +
                                       "' --exec 't_truck kt2000; map usa; t_after 120 t_save s1; "
                                       "t_after 120 t_load s1; t_after 120 t_save s2'");
  ASSERT_EQ(r.exit_code, 0) << r.output;
  ASSERT_TRUE(r.has("[doubles] save /saves/s2.sav written")) << r.output;
  const std::string saves = home.path() + "/xdg/kolvar/saves/";
  const std::string s1 = truck_section(file_bytes(saves + "s1.sav"));
  const std::string s2 = truck_section(file_bytes(saves + "s2.sav"));
  ASSERT_EQ(s1.size(), truck_bytes + hud_bytes);
  ASSERT_EQ(s2.size(), truck_bytes + hud_bytes);
  // Cruise control (both flags, its needle and speed), the rpm and speed
  // needles the step sets from the engine, the HUD's clock minutes and
  // centre-text timer.
  const std::set<size_t> reset = {55, 59, 595, 599, 603, 627, truck_bytes + 22, truck_bytes + 26};
  std::vector<size_t> words;
  for (size_t w = 15; w < truck_bytes; w += 4) words.push_back(w);
  for (size_t w = truck_bytes + 18; w < truck_bytes + 78; w += 4) words.push_back(w);
  words.push_back(truck_bytes + 5198), words.push_back(truck_bytes + 5202);
  for (size_t w : words) {
    if (reset.count(w)) continue;
    EXPECT_EQ(std::memcmp(&s1[w], &s2[w], 4), 0) << "word at " << w;
  }
  EXPECT_EQ(s1.substr(truck_bytes + 78, 5120), s2.substr(truck_bytes + 78, 5120)) << "message lines";
  EXPECT_EQ(s1.substr(0, 15), s2.substr(0, 15));
  EXPECT_EQ(s1.substr(truck_bytes, 18), s2.substr(truck_bytes, 18));
}

}  // namespace
