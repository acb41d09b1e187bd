// One editor frame in the real host on a small map of a road, a prefab and
// a city with the start place, seen from the top camera close up: the
// trace of its last frame must match the golden one (KV_WRITE_GOLDEN=1
// rewrites it).
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "support/host_run.h"
#include "vx/gfx_rec.h"

namespace {

const char* const small_map =
    "start 1000,0,500\n"
    "node pos=0,0,0 dir=1,0,0 fwd=0 flags=0x1\n"
    "node pos=4000,0,0 dir=1,0,0 back=0 fwd=1 flags=0x1\n"
    "edge road nodes=0,1 look=0 material=0 flags=0x4000000 component=100000\n"
    "  right=-1,0,-1,0,0,0,4,0,1,-1,0,0 left=-1,0,-1,0,0,0,4,0,1,-1,0,0\n"
    "edge prefab nodes=1 look=0 material=0 company=0 dock=0\n"
    "item city p0=-2000,0,0 p1=1000,0,0 params=12000,12000,90,0,2,0,0,0\n"
    "editor camera=1000,20000,0 zoom=0.1\n";

// The map built into the home's maps folder as NAME.mbd.
void build_map(const host_home_t& home, const std::string& name, const std::string& text) {
  const std::string maps = home.path() + "/xdg/kolvar/maps";
  std::filesystem::create_directories(maps);
  const std::string source = home.path() + "/" + name + ".txt";
  std::ofstream(source) << text;
  const std::string tool =
      std::string(KV_BUILD_BIN_DIR "/maptool build '") + source + "' '" + maps + "/" + name + ".mbd'";
  ASSERT_EQ(std::system(tool.c_str()), 0) << tool;
}

TEST(editor_frame, a_close_plan_view_draws_the_map_its_aids_and_the_start_marker) {
  host_home_t home;
  build_map(home, "edframe", small_map);
  const std::string trace = home.path() + "/trace.txt";
  host_result_t r = run_host(home, "--frames 3 --fixed-dt 0.033 --trace '" + trace + "' --exec 'edit edframe'");
  ASSERT_EQ(r.exit_code, 0) << r.output;
  const std::vector<std::string> all = read_lines(trace);
  size_t last = 0;
  for (size_t i = 0; i < all.size(); ++i)
    if (all[i].rfind("begin_frame", 0) == 0) last = i;
  const std::vector<std::string> frame(all.begin() + static_cast<long>(last), all.end());
  ASSERT_FALSE(frame.empty()) << r.output;

  const std::string golden_path = KV_SOURCE_DIR "/tests/e2e/golden/editor_frame.txt";
  if (std::getenv("KV_WRITE_GOLDEN")) {
    std::ofstream out(golden_path);
    for (const std::string& l : frame) out << l << "\n";
  }
  EXPECT_EQ(gfx_rec_golden_diff(read_lines(golden_path), frame), "");

  auto has = [&](const std::string& part) {
    for (const std::string& l : frame)
      if (l.find(part) != std::string::npos) return true;
    return false;
  };
  EXPECT_TRUE(has("/materials/editor/bcgmap.mat")) << r.output;
  EXPECT_TRUE(has("/materials/editor/startpos.mat")) << r.output;
  EXPECT_TRUE(r.has("Map /maps/edframe.mbd successfuly loaded")) << r.output;
}

}  // namespace
