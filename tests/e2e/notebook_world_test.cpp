// The notebook in the product's own game: the key n opens it over the
// paused world (frames with the user interface and without the world's
// pass), Escape closes it and the world is drawn again.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "support/economy_save.h"
#include "support/host_checks.h"
#include "support/host_run.h"

namespace {

TEST(notebook_world, the_key_n_opens_the_notebook_over_the_paused_world_and_escape_closes_it) {
  host_home_t home;
  const std::string trace = home.path() + "/trace.txt";
  std::ofstream(home.path() + "/input.txt") << "120 tap n\n160 tap esc\n";
  host_result_t r = run_host(home, "--fixed-dt 0.033 --frames 200 --verbose --input input.txt --trace '" + trace +
                                       "' --exec 'map usa'");
  ASSERT_EQ(r.exit_code, 0) << r.output;
  expect_in_order(r, {"[game] world 'usa' (mode 2) runs", "[ui] show menu/notebook", "[ui] show notebook/roadmap",
                      "[ui] hide menu/notebook", "[ui] hide notebook/roadmap"});
  EXPECT_FALSE(r.has("unknown window type")) << r.output;
  // Per frame: whether the world's pass ran, whether the UI drew.
  std::string world, ui;
  for (const std::string& l : read_lines(trace)) {
    if (l == "begin_frame") {
      world += '.';
      ui += '.';
    }
    if (world.empty()) continue;
    if (l.rfind("render_queue skybox", 0) == 0) world.back() = 'W';
    if (l.rfind("draw ", 0) == 0) ui.back() = 'U';
  }
  // The world runs, stops while the notebook is open, and comes back.
  const size_t first = world.find('W');
  ASSERT_NE(first, std::string::npos) << world;
  const size_t gap = world.find('.', first);
  ASSERT_NE(gap, std::string::npos) << world;
  const size_t back = world.find('W', gap);
  ASSERT_NE(back, std::string::npos) << world;
  EXPECT_GE(back - gap, 30u) << world;
  for (size_t f = gap; f < back; ++f) EXPECT_EQ(ui[f], 'U') << f;
}

}  // namespace

namespace {

// A boss career of the product's own economy (the map's default career):
// the key n draws the truck pictures, then the notebook's frames follow with
// the user interface and without the world's pass; Escape brings the world back.
TEST(notebook_world, in_a_boss_career_the_truck_pictures_are_drawn_before_the_notebooks_first_frame) {
  host_home_t home;
  const std::string trace = home.path() + "/trace.txt";
  std::ofstream(home.path() + "/input.txt") << "120 tap n\n160 tap esc\n";
  host_result_t r = run_host(home, "--fixed-dt 0.033 --frames 200 --verbose --input input.txt --trace '" + trace +
                                       "' --exec 'map usa'");
  ASSERT_EQ(r.exit_code, 0) << r.output;
  expect_in_order(r, {"Cargo subsystem initialized in", "[game] world 'usa' (mode 2) runs", "[ui] show menu/notebook",
                      "[ui] hide menu/notebook"});
  // Per frame: the truck pictures' pass, the world's pass, the UI.
  std::string icons, world, ui;
  for (const std::string& l : read_lines(trace)) {
    if (l == "begin_frame") {
      icons += '.';
      world += '.';
      ui += '.';
    }
    if (world.empty()) continue;
    if (l.rfind("viewport 5 5000 60 ", 0) == 0) icons.back() = 'I';
    if (l.rfind("render_queue skybox", 0) == 0) world.back() = 'W';
    if (l.rfind("draw ", 0) == 0) ui.back() = 'U';
  }
  const size_t first = world.find('W');
  ASSERT_NE(first, std::string::npos) << world;
  // The notebook's first frame: the first without the world's pass once it ran.
  const size_t open = world.find('.', first);
  ASSERT_NE(open, std::string::npos) << world;
  const size_t picture = icons.rfind('I', open);
  ASSERT_NE(picture, std::string::npos) << icons;
  EXPECT_GT(picture, first) << "drawn again for the notebook, not only after the load\n" << icons;
  const size_t back = world.find('W', open);
  ASSERT_NE(back, std::string::npos) << world;
  for (size_t f = open; f < back; ++f) EXPECT_EQ(ui[f], 'U') << f;
}

}  // namespace

namespace {

const std::string test_lib = "--test-lib '" KV_BUILD_BIN_DIR "/../lib/doubles/libgame_doubles.so' ";

// A click at the centre of a view given in the window's own coordinates
// (800 x 600, y upward), from frame f on.
std::string click_view(int f, int x, int y) {
  return std::to_string(f) + " cursor " + std::to_string(x) + " " + std::to_string(600 - y) + "\n" +
         std::to_string(f + 2) + " tap mouse1\n";
}

int career_money(const host_result_t& r, size_t from) {
  const std::string key = "[doubles] career money ";
  const size_t at = r.output.find(key, from);
  return at == std::string::npos ? -1 : std::atoi(r.output.c_str() + at + key.size());
}

// A boss career with upgrades anywhere: the notebook's trucks tab, the parts
// view, the tires, the other tire's row (a trade for the installed kind),
// the action button, Escape and a save. The save's own truck holds the new
// tire in the old one's slot, its money fell by the row's price, and the
// truck picture is drawn again for the changed truck.
TEST(notebook_world, a_tire_traded_on_the_trucks_page_is_in_the_next_save_and_paid_for) {
  host_home_t home;
  const std::string trace = home.path() + "/trace.txt";
  std::ofstream(home.path() + "/input.txt") << "120 tap n\n" + click_view(140, 405, 576) + click_view(160, 593, 538) +
                                                   click_view(180, 626, 509) + click_view(200, 595, 459) +
                                                   click_view(220, 720, 122) + "240 tap esc\n";
  host_result_t r =
      run_host(home, "--fixed-dt 0.033 --frames 400 --verbose --input input.txt --trace '" + trace + "' " + test_lib +
                         "--exec 't_context mode 3; t_upgrade_anywhere; map usa; t_after 5 t_career; "
                         "t_after 150 t_career; t_after 151 t_save s1'");
  ASSERT_EQ(r.exit_code, 0) << r.output;
  expect_in_order(r, {"[doubles] career money", "[ui] show notebook/trucks", "[ui] hide notebook/trucks",
                      "[doubles] career money", "[doubles] save /saves/s1.sav written"});
  EXPECT_FALSE(r.has("@@ui_not_enough_money@@")) << r.output;
  const int before = career_money(r, 0);
  const int after = career_money(r, r.output.find("[ui] hide notebook/trucks"));
  EXPECT_LT(after, before) << "the trade costs the new tire less the old one's trade-in";
  EXPECT_GT(after, 0);

  const economy_save_t save = read_economy_save(home.path() + "/xdg/kolvar/saves/s1.sav");
  ASSERT_EQ(save.trucks, 1u) << "one truck, the own";
  ASSERT_LE(save.trucks_at + 2124, save.bytes.size());
  std::vector<std::string> parts;
  for (size_t k = 0; k < 64; ++k) {
    const char* slot = save.bytes.data() + save.trucks_at + 32 + 32 * k;
    if (*slot) parts.emplace_back(slot, strnlen(slot, 32));
  }
  EXPECT_NE(std::find(parts.begin(), parts.end(), "wheels2"), parts.end());
  EXPECT_EQ(std::find(parts.begin(), parts.end(), "wheels"), parts.end()) << "traded, not added";
  ASSERT_EQ(save.docks, 2u);
  EXPECT_EQ(save.money(), after);

  // The truck picture's pass runs again once the notebook is open: the
  // changed truck's picture (without a purchase it is drawn once, before).
  std::string icons, world;
  for (const std::string& l : read_lines(trace)) {
    if (l == "begin_frame") {
      icons += '.';
      world += '.';
    }
    if (world.empty()) continue;
    if (l.rfind("viewport 5 5000 60 ", 0) == 0) icons.back() = 'I';
    if (l.rfind("render_queue skybox", 0) == 0) world.back() = 'W';
  }
  const size_t open = world.find('.', world.find('W'));
  ASSERT_NE(open, std::string::npos) << world;
  EXPECT_NE(icons.find('I', open + 1), std::string::npos) << icons;
}

}  // namespace

namespace {

// The status line at the foot of the frame: the game clock, the money and
// the prestige, each whole in its own place (drawn at the OpenGL driver's
// shot, as the player reads it).
TEST(notebook_world, the_status_line_shows_the_game_clock_beside_the_money) {
  unsetenv("DISPLAY");
  unsetenv("WAYLAND_DISPLAY");
  host_home_t home;
  const std::string file = home.path() + "/drawn.txt";
  std::ofstream(home.path() + "/input.txt") << "1 wait \"world 'usa'\" 3000\n60 tap n\n"
                                               "1 wait \"[ui] show notebook/roadmap\" 300\n30 tap f10\n";
  host_result_t r = run_host(home, "--gfx gl --fixed-dt 0.033 --frames 2000 --input input.txt --drawn-text '" +
                                       file + "' --exec 'map usa'");
  ASSERT_EQ(r.exit_code, 0) << r.output;
  struct line_t {
    int x, y;
    std::string text;
  };
  std::vector<line_t> low;
  for (const std::string& l : read_lines(file)) {
    line_t row{};
    int used = 0;
    if (std::sscanf(l.c_str(), "%d %d %n", &row.x, &row.y, &used) < 2) continue;
    row.text = l.substr(static_cast<size_t>(used));
    if (row.y < 40) low.push_back(row);
  }
  auto find = [&](const std::string& part) {
    for (const line_t& l : low)
      if (l.text.find(part) != std::string::npos) return l;
    return line_t{-1, -1, ""};
  };
  const line_t clock = find("Monday"), money = find("$10,000");
  ASSERT_GE(clock.x, 0) << "the clock is written into the status line";
  EXPECT_NE(clock.text.find("AM"), std::string::npos) << clock.text;
  ASSERT_GE(money.x, 0);
  // Left of the money, with room for its own width (about 7 pixels a character).
  EXPECT_LT(clock.x + 7 * static_cast<int>(clock.text.size()), money.x + 20) << clock.text;
}

}  // namespace
