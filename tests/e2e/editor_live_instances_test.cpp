// The editor over the sample map's T junction, zoomed in as a map maker
// works: the live instances of its edges (the junction's traffic lights, its
// direction board, the trees) are drawn as in the game.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "support/host_checks.h"

namespace {

TEST(editor_live_instances, the_junctions_lights_board_and_trees_are_drawn_in_the_editor) {
  host_home_t home;
  // The sample map with its editor camera over the junction at a working zoom.
  std::ifstream in(KV_SOURCE_DIR "/tools/maptool/maps/usa.txt");
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const std::string camera = "editor camera=8000,20000,0 zoom=0.5";
  const size_t at = text.find(camera);
  ASSERT_NE(at, std::string::npos) << "the sample map's editor camera line moved";
  text.replace(at, camera.size(), "editor camera=0,20000,-30000 zoom=0.12");
  const std::string source = home.path() + "/junction.txt", maps = home.path() + "/xdg/kolvar/maps";
  std::filesystem::create_directories(maps);
  std::ofstream(source) << text;
  const std::string build = std::string(KV_BUILD_BIN_DIR "/maptool build '") + source + "' '" + maps + "/junction.mbd'";
  ASSERT_EQ(std::system(build.c_str()), 0);

  const std::string trace = home.path() + "/frames.trace";
  host_result_t r = run_host(home, "--fixed-dt 0.02 --frames 300 --exec 'edit junction' --trace '" + trace +
                                       "' --trace-calls begin_frame,texture_object");
  ASSERT_EQ(r.exit_code, 0) << r.output;
  ASSERT_TRUE(r.has("[game] world 'editor' (mode 3) runs")) << r.output;
  // The last frame's textures.
  std::vector<std::string> last;
  for (const std::string& l : read_lines(trace)) {
    if (l == "begin_frame") last.clear();
    last.push_back(l);
  }
  auto drawn = [&](const std::string& texture) {
    for (const std::string& l : last)
      if (l.find(texture) != std::string::npos) return true;
    return false;
  };
  EXPECT_TRUE(drawn("/textures/road/lamp.tobj")) << "traffic lights";
  EXPECT_TRUE(drawn("/textures/models/paint.tobj")) << "the direction board";
  EXPECT_TRUE(drawn("/textures/vegetation/tree.tobj")) << "trees";
  EXPECT_TRUE(drawn("/textures/road/asphalt.tobj")) << "the roads";
}

}  // namespace
