// The editor over the sample map's T junction, zoomed in as a map maker
// works: the live instances of its edges (the junction's traffic lights, its
// direction board, the trees) are drawn as in the game.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/host_checks.h"

namespace {

TEST(editor_live_instances, the_junctions_lights_board_and_trees_are_drawn_in_the_editor) {
  host_home_t home;
  // The sample map opens in the editor over its T junction at a working zoom.
  const std::string trace = home.path() + "/frames.trace";
  host_result_t r = run_host(home, "--fixed-dt 0.02 --frames 300 --exec 'edit usa' --trace '" + trace +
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
