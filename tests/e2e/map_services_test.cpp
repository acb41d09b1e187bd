#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "support/host_run.h"

namespace {

const std::string test_lib = "--test-lib '" KV_BUILD_BIN_DIR "/../lib/doubles/libgame_doubles.so' ";

// The frame at which a line holding text was logged by the truck's
// "after N frames" lines before it; -1 when never.
long frame_of(const host_result_t& r, const std::string& text) {
  long frame = 0;
  for (const std::string& l : r.lines()) {
    const size_t after = l.find("[doubles] after ");
    if (after != std::string::npos) frame = std::atol(l.c_str() + after + 16);
    if (l.find(text) != std::string::npos) return frame;
  }
  return -1;
}

// On the sample map the truck is parked beside the gas station, away from
// the hotel and the shops, then moved back to the start: the gas panel
// opens while it stands there and closes once it is gone.
TEST(map_services, the_truck_parked_at_the_sample_gas_station_gets_the_gas_panel_until_it_leaves) {
  host_home_t home;
  host_result_t r = run_host(home, "--fixed-dt 0.033 --verbose --frames 300 " + test_lib +
                                       "--exec 't_truck kt2000; map usa; t_after 20 t_park 8200 200 1450; "
                                       "t_after 200 t_park 1000 200 0'");
  EXPECT_EQ(r.exit_code, 0) << r.output;
  const long opened = frame_of(r, "service panel 0 @@ui_gas_title@@");
  const long closed = frame_of(r, "service panel closed");
  EXPECT_EQ(opened, 20) << r.output;
  EXPECT_EQ(closed, 200) << r.output;
  EXPECT_EQ(frame_of(r, "service panel 5"), -1) << "the hotel is out of reach";
}

}  // namespace
