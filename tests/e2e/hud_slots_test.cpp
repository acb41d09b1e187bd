// The driving HUD's two slots in a running game: HUD mode 1 shows the centre
// mirror (a second render of the world in its own view), and mode 2 the road
// map around the truck, which gives way while the overview map window is open.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "support/host_checks.h"
#include "support/host_run.h"

namespace {

// A viewport line's words after the call: near, far, fov, two flags, rectangle.
std::vector<std::string> words(const std::string& line) {
  std::vector<std::string> out;
  std::istringstream in(line);
  for (std::string w; in >> w;) out.push_back(w);
  return out;
}

TEST(hud_slots, the_mirror_slot_renders_the_mirror_view_and_the_map_slot_the_road_map) {
  host_home_t home;
  const std::string trace = home.path() + "/trace.txt";
  // f2 cycles the HUD mode (mirror, then road map); m closes the overview
  // map (outside a city at once, inside one after its wide view).
  std::ofstream(home.path() + "/input.txt") << "60 tap f2\n"
                                               "100 tap f2\n"
                                               "130 tap m\n"
                                               "160 tap m\n";
  host_result_t r = run_host(home, "--fixed-dt 0.033 --frames 200 --verbose --input input.txt --trace '" + trace +
                                       "' --trace-calls begin_frame,viewport,proto --exec 'map usa'");
  ASSERT_EQ(r.exit_code, 0) << r.output;
  ASSERT_TRUE(r.has("[ui] hide gameui_map/map")) << r.output;
  const std::vector<std::string> lines = read_lines(trace);
  // The mirror renders the world in a view of its own (its second flag
  // set); each road map in a view from 23000 up, the overview's first.
  std::string overview;
  int mirror_views = 0, hud_map_views = 0, hud_map_roads = 0, overview_views_at_end = 0, both_maps = 0;
  bool in_hud_map = false, frame_overview = false, frame_hud_map = false;
  for (size_t i = 0; i < lines.size(); ++i) {
    const std::vector<std::string> w = words(lines[i]);
    if (lines[i] == "begin_frame") {
      both_maps += frame_overview && frame_hud_map;
      frame_overview = frame_hud_map = false;
    }
    if (w.size() == 10 && w[0] == "viewport") {
      const std::string rect = w[6] + " " + w[7] + " " + w[8] + " " + w[9];
      in_hud_map = false;
      if (w[3] == "70" && w[5] == "1") ++mirror_views;
      if (w[1] == "23000") {
        if (overview.empty()) overview = rect;
        if (rect == overview) {
          if (i > lines.size() * 9 / 10) ++overview_views_at_end;
          frame_overview = true;
        } else {
          ++hud_map_views;
          in_hud_map = frame_hud_map = true;
        }
      }
    } else if (in_hud_map && lines[i].find("/materials/ui/map/road.mat") != std::string::npos) {
      ++hud_map_roads;
    }
  }
  EXPECT_GT(mirror_views, 10) << "HUD mode 1 shows the mirror";
  EXPECT_GT(hud_map_views, 10) << "HUD mode 2 shows the road map once the overview is closed";
  EXPECT_GT(hud_map_roads, 10) << "the HUD road map draws the roads around the truck";
  EXPECT_EQ(overview_views_at_end, 0) << "the overview was closed";
  EXPECT_EQ(both_maps, 0) << "the HUD map gives way to the open overview";
  EXPECT_FALSE(overview.empty());
}

}  // namespace
