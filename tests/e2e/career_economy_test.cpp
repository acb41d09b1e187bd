// A career of the module's own economy on the sample map, driven through
// the test library as the notebook and the player would: a job planned,
// hitched, driven to the other dock and delivered; a loan and a week's
// accounting; a hired driver's trips over three days; a save and its load.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "support/economy_save.h"
#include "support/host_checks.h"
#include "support/host_run.h"

namespace {

const std::string test_lib = "--test-lib '" KV_BUILD_BIN_DIR "/../lib/doubles/libgame_doubles.so' ";

struct career_line_t {
  int money = 0, prestige = 0, loan = 0, costs = 0, trucks = 0;
  unsigned income = 0, last = 0;
};

// Every "[doubles] career ..." line of the run, in order.
std::vector<career_line_t> careers(const host_result_t& r) {
  std::vector<career_line_t> out;
  size_t at = 0;
  const std::string key = "[doubles] career money ";
  while ((at = r.output.find(key, at)) != std::string::npos) {
    career_line_t c;
    std::sscanf(r.output.c_str() + at + key.size(), "%d prestige %d loan %d costs %d trucks %d income %u last %u",
                &c.money, &c.prestige, &c.loan, &c.costs, &c.trucks, &c.income, &c.last);
    out.push_back(c);
    at += key.size();
  }
  return out;
}

size_t count_of(const std::string& text, const std::string& part) {
  size_t n = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
  return n;
}

TEST(career_economy, a_new_career_delivers_borrows_pays_its_week_hires_and_comes_back_from_its_save) {
  host_home_t home;
  host_result_t r = run_host(
      home, "--fixed-dt 0.033 --verbose --frames 330 " + test_lib +
                "--exec 't_context mode 2; map usa; t_after 10 t_plan 0; t_after 20 t_clock ready; t_after 40 t_career; "
                "t_after 41 t_hitch; t_after 60 t_drive dock 1; t_after 80 t_unhitch; t_after 100 t_career; "
                "t_after 101 t_hire bruno; t_after 110 t_clock 2000; t_after 120 t_clock 3500; t_after 130 t_clock 5000; "
                "t_after 200 t_career; t_after 201 t_loan 100000; t_after 201 t_career; t_after 202 t_clock 10080; "
                "t_after 240 t_career; t_after 261 t_save s1; t_after 262 t_load s1; t_after 262 t_career'");
  ASSERT_EQ(r.exit_code, 0) << r.output;
  expect_in_order(r, {"Cargo subsystem initialized in", "Initial job count = ", "[game] world 'usa' (mode 2) runs",
                      "[doubles] planned a job at dock 0 to dock 1", "[hud] message: @@ui_job_is_ready@@",
                      "[doubles] hitched a job trailer", "[doubles] driven to dock 1",
                      "[hud] message: @@ui_delivery_income@@", "[doubles] hired bruno", "@@ui_delivered@@",
                      "[doubles] loan 100000", "[hud] message: @@ui_economy_stat_updated@@",
                      "[doubles] save /saves/s1.sav written", "[doubles] load /saves/s1.sav read"});
  const std::vector<career_line_t> c = careers(r);
  ASSERT_EQ(c.size(), 6u) << r.output;
  // The trailer stood at dock A once the job was ready.
  EXPECT_NE(r.output.find("trailers 1"), std::string::npos) << r.output;
  // The delivery paid and brought prestige.
  EXPECT_GT(c[1].money, c[0].money);
  EXPECT_GT(c[1].prestige, c[0].prestige);
  // Bruno's trips of three days paid.
  EXPECT_GE(count_of(r.output, "@@ui_delivered@@"), 1u);
  EXPECT_EQ(c[2].trucks, 2);
  EXPECT_GT(c[2].money, c[1].money);
  EXPECT_EQ(c[3].money, c[2].money + 100000);
  // A week: the trucks' costs and a tenth of the loan; whatever Bruno earned meanwhile is in the trucks' income.
  EXPECT_GT(c[4].costs, 0);
  const int earned = static_cast<int>(c[4].last + c[4].income - c[3].income);
  EXPECT_EQ(c[4].money, c[3].money - c[4].costs - 10000 + earned);
  // The load brings back what was saved.
  EXPECT_EQ(c[5].money, c[4].money);
  EXPECT_EQ(c[5].loan, 100000);
  EXPECT_EQ(c[5].trucks, 2);
  // The save holds the economy's tag with its zero and that money in its profile.
  const economy_save_t save = read_economy_save(home.path() + "/xdg/kolvar/saves/s1.sav");
  ASSERT_NE(save.trucks_at, std::string::npos);
  ASSERT_EQ(save.docks, 2u);
  EXPECT_EQ(save.money(), c[4].money);
}

}  // namespace
