// The america map driven with plain keys on the module's own career: a job
// planned at dock A, then, from tests/e2e/journey/america_drive.input, the
// truck backs onto its trailer, hitches it with "t", drives straight east to
// dock B, stops and delivers with "f5"; the next save holds the income.
#include <gtest/gtest.h>

#include <string>

#include "support/economy_save.h"
#include "support/host_checks.h"
#include "support/host_run.h"

namespace {

TEST(america_drive, reverse_hitch_drive_straight_stop_and_deliver_with_plain_keys) {
  host_home_t home;
  // The test library only starts the career, plans the job as the planning
  // page would and saves once the script is done; the truck, its trailer and
  // the economy are the module's own.
  host_result_t r = run_host(
      home, "--fixed-dt 0.02 --verbose --frames 3600 --input '" KV_SOURCE_DIR
            "/tests/e2e/journey/america_drive.input' --test-lib '" KV_BUILD_BIN_DIR
            "/../lib/doubles/libgame_doubles.so' --exec 't_context mode 2; t_context headq_name Springfield; map america; "
            "t_after 10 t_plan 0; t_after 20 t_clock ready; t_after 30 t_career; t_after 3500 t_save s1'");
  ASSERT_EQ(r.exit_code, 0) << r.output;
  expect_in_order(r, {"[game] world 'america' (mode 2) runs", "[doubles] planned a job at dock 0 to dock 1",
                      "[hud] message: @@ui_job_is_ready@@", "[doubles] career money 10000 ",
                      "[game] service panel 10 @@ui_attach_title@@", "[car] trailer trailer hitched",
                      "[game] service panel 9 @@ui_detach_title@@", "[hud] message: @@ui_delivery_income@@",
                      "[car] trailer released", "[doubles] save /saves/s1.sav written"});
  EXPECT_EQ(r.output.find("@@ui_job_abandoned@@"), std::string::npos) << r.output;
  // The pay, less a late fine should the clock have run past the deadline.
  const long income = delivery_net(r.output);
  ASSERT_GT(income, 0) << r.output;
  const economy_save_t save = read_economy_save(home.path() + "/xdg/kolvar/saves/s1.sav");
  ASSERT_EQ(save.docks, 2u) << r.output;
  EXPECT_EQ(save.money(), 10000 + income) << r.output;
}

}  // namespace
