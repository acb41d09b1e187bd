// The career region driven with plain keys: a job between two cities 11 km
// apart, from a fresh home to its pay. A long run (26000 frames): its own
// binary with the label "long", which the sanitizer run leaves to the plain one.
#include <gtest/gtest.h>

#include <string>

#include "support/host_checks.h"
#include "support/host_run.h"

namespace {

// A career on the region from a fresh home: dock 0's job to Riverton Mills,
// driven by tests/e2e/journey/region_drive.input with plain keys and
// delivered. The test library only starts the career, plans the job as the
// planning page would, marks the place to brake and reports the truck's place
// and the career; the truck, its trailer and the economy are the module's own.
TEST(region_drive, a_job_from_springfield_to_riverton_driven_with_plain_keys_is_delivered_and_paid) {
  host_home_t home;
  host_result_t r = run_host(
      home, "--fixed-dt 0.02 --verbose --frames 26000 --input '" KV_SOURCE_DIR
            "/tests/e2e/journey/region_drive.input' --test-lib '" KV_BUILD_BIN_DIR
            "/../lib/doubles/libgame_doubles.so' --exec 't_context mode 2; t_context headq_name Springfield; map region; "
            "t_no_police; t_near 1040000 0 3000; t_after 10 t_plan 0; t_after 20 t_clock ready; t_after 30 t_career; "
            "t_after 30 t_where; t_after 25500 t_where; t_after 25550 t_career; t_after 25600 t_save s1'");
  ASSERT_EQ(r.exit_code, 0) << r.output;
  // From Springfield (x 3 m) to Riverton Mills' dock (x 11.1 km).
  expect_in_order(r, {"[game] world 'region' (mode 2) runs", "[doubles] planned a job at dock 0 to dock 3",
                      "[hud] message: @@ui_job_is_ready@@", "[doubles] career money 10000 ",
                      "[doubles] truck at 300 ", "[car] trailer trailer hitched", "[doubles] truck near",
                      "[game] service panel 9 @@ui_detach_title@@", "[hud] message: @@ui_delivery_income@@",
                      "[doubles] truck at 111", "[doubles] save /saves/s1.sav written"});
  EXPECT_FALSE(r.has("@@ui_job_abandoned@@")) << r.output;
  // The pay, less a late fine should the clock have run past the deadline,
  // is the career's money after the delivery.
  const long income = delivery_net(r.output);
  ASSERT_GT(income, 0) << r.output;
  EXPECT_TRUE(r.has("[doubles] career money " + std::to_string(10000 + income) + " ")) << r.output;
}

}  // namespace
