#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "support/host_run.h"

namespace {

// Every path the client offers starts the whole shader library: each record
// finds its programs (and the attenuation texture) in the sample data.
TEST(render_paths, each_offered_path_loads_every_records_files) {
  for (int path : {1, 3, 4, 6, 7, 13}) {
    SCOPED_TRACE(path);
    host_home_t home;
    const std::string trace = home.path() + "/trace.txt";
    host_result_t r = run_host(
        home, "--frames 3 --fixed-dt 0.033 --trace '" + trace + "' --exec 'set r_path " + std::to_string(path) + "'");
    EXPECT_EQ(r.exit_code, 0) << r.output;
    EXPECT_FALSE(r.has("cannot load")) << r.output;
    EXPECT_FALSE(r.has("init: unknown path")) << r.output;
    // The frames after the change are drawn on the path asked for.
    std::ifstream f(trace);
    std::string line;
    bool drawn_on_path = false;
    while (std::getline(f, line)) drawn_on_path = drawn_on_path || line == "begin_update " + std::to_string(path);
    EXPECT_TRUE(drawn_on_path);
  }
}

}  // namespace
