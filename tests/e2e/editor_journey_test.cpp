// The editor's whole journey in the real host with the product module: a
// two-dock map built through the HUD, keys and Win32 dialogs, saved with route
// plans and previewed; the saved file read back by maptool; then the game on
// that map offering its first jobs.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "support/host_checks.h"

namespace {

void expect_none(const host_result_t& r, const std::vector<std::string>& never) {
  for (const std::string& line : never) EXPECT_FALSE(r.has(line)) << line << "\n" << r.output;
}

std::vector<std::string> dump_of(const std::string& map, const std::string& out) {
  const std::string tool = std::string(KV_BUILD_BIN_DIR "/maptool dump '") + map + "' '" + out + "'";
  if (std::system(tool.c_str()) != 0) return {};
  return read_lines(out);
}

bool has_line(const std::vector<std::string>& lines, const std::string& line) {
  for (const std::string& l : lines)
    if (l == line) return true;
  return false;
}

// The lines starting with prefix.
std::vector<std::string> starting(const std::vector<std::string>& lines, const std::string& prefix) {
  std::vector<std::string> out;
  for (const std::string& l : lines)
    if (l.rfind(prefix, 0) == 0) out.push_back(l);
  return out;
}

// The first line starting with field after the one starting with record
// (empty when there is none).
std::string field_of(const std::vector<std::string>& lines, const std::string& record, const std::string& field) {
  size_t i = 0;
  while (i < lines.size() && lines[i].rfind(record, 0) != 0) ++i;
  for (++i; i < lines.size(); ++i)
    if (lines[i].rfind(field, 0) == 0) return lines[i];
  return "";
}

TEST(editor_journey, two_docks_built_in_the_editor_are_saved_with_routes_and_played) {
  host_home_t home;
  const std::string trace = home.path() + "/frames.trace";
  host_result_t r =
      run_host(home, "-edit --fixed-dt 0.02 --frames 400 --trace '" + trace +
                         "' --trace-log --trace-calls begin_frame --input '" KV_SOURCE_DIR
                         "/tests/e2e/editor_journey.inp' --win32 '" KV_SOURCE_DIR "/tests/e2e/editor_journey.w32'");
  ASSERT_EQ(r.exit_code, 0) << r.output;
  expect_in_order(r, {"Found loading dock 0 - edge_id 0", "Found loading dock 1 - edge_id 1",
                      "This map has 2 loading docks", "Looking for route from 0 to all places in map",
                      "Looking for route from 1 to all places in map",
                      "Max route len = 3, overall len = 0.000013 MB", "[editor] Saved.",
                      "[game] world 'journey' (mode 4) runs"});
  // The save blocks the frame loop: each step of it shows in a frame of its own.
  {
    std::vector<size_t> frames;
    size_t frame = 0;
    std::vector<std::string> steps = {"[editor] Saving ....", "[editor] Connecting dock #1 of 2",
                                      "[editor] Connecting dock #2 of 2", "[editor] Storing route plans...",
                                      "[editor] Saved."};
    size_t step = 0;
    for (const std::string& l : read_lines(trace)) {
      if (l == "begin_frame") ++frame;
      if (step < steps.size() && l.rfind("# log ", 0) == 0 && l.find(steps[step]) != std::string::npos) {
        frames.push_back(frame);
        ++step;
      }
    }
    ASSERT_EQ(frames.size(), steps.size()) << "steps seen: " << frames.size() << "\n" << r.output;
    for (size_t k = 1; k < frames.size(); ++k) EXPECT_GT(frames[k], frames[k - 1]) << steps[k];
  }
  expect_none(r, {"Possibly wrong prefab", "too small", "No route plan !", "is malformed", "never asked for",
                  "unexpected", "has no first node"});

  const std::string saved = home.path() + "/xdg/kolvar/maps/journey.mbd";
  const std::vector<std::string> map = dump_of(saved, home.path() + "/journey.txt");
  ASSERT_FALSE(map.empty()) << r.output;
  EXPECT_EQ(map[0], "# 4 nodes, 3 edges, 0 signs, 0 stamp entries, 2 map items");
  // The docks' nodes: A at -3000 and -2000, B (turned) at 3000 and 2000,
  // all four prefab nodes inside a city.
  const std::vector<std::string> nodes = starting(map, "node pos=");
  ASSERT_EQ(nodes.size(), 4u);
  const char* const at[] = {"node pos=-3000,0,0 ", "node pos=-2000,0,0 ", "node pos=3000,0,0 ", "node pos=2000,0,"};
  for (size_t i = 0; i < nodes.size(); ++i) {
    EXPECT_EQ(nodes[i].rfind(at[i], 0), 0u) << nodes[i];
    unsigned flags = 0;
    const size_t f = nodes[i].find("flags=");
    ASSERT_NE(f, std::string::npos) << nodes[i];
    ASSERT_EQ(std::sscanf(nodes[i].c_str() + f, "flags=%x", &flags), 1) << nodes[i];
    EXPECT_EQ(flags & 0x1000008u, 0x1000008u) << nodes[i];
  }
  // Dock A is the sawmill (company 2) in city 0, dock B the factory
  // (company 3) in city 1, turned 180 degrees; the road joins their node 1s.
  const std::vector<std::string> edges = starting(map, "edge ");
  ASSERT_EQ(edges.size(), 3u);
  EXPECT_EQ(edges[0].rfind("edge prefab nodes=0,1,-1,-1,-1,-1 look=9 material=0 ", 0), 0u) << edges[0];
  EXPECT_EQ(edges[1].rfind("edge prefab nodes=2,3,-1,-1,-1,-1 look=9 material=1 ", 0), 0u) << edges[1];
  EXPECT_EQ(edges[2].rfind("edge road nodes=1,3,-1,-1,-1,-1 ", 0), 0u) << edges[2];
  const std::string a = field_of(map, "edge prefab nodes=0,1,", "  dock=");
  EXPECT_EQ(a.rfind("  dock=0 company=2 ", 0), 0u) << a;
  EXPECT_NE(a.find(" rot_y=0 "), std::string::npos) << a;
  const std::string b = field_of(map, "edge prefab nodes=2,3,", "  dock=");
  EXPECT_EQ(b.rfind("  dock=1 company=3 ", 0), 0u) << b;
  EXPECT_NE(b.find(" rot_y=180 "), std::string::npos) << b;
  float length = 0;
  int component = 0;
  for (const std::string& l : map)
    if (std::sscanf(l.c_str(), "  centre_material=%*d length=%f component=%d", &length, &component) == 2) break;
  EXPECT_EQ(component, 100000);
  EXPECT_NEAR(length, 4001.0f, 1.0f);
  // Two cities: indices 0 and 1 (param 3).
  const std::vector<std::string> cities = starting(map, "item city ");
  ASSERT_EQ(cities.size(), 2u);
  EXPECT_NE(cities[0].find("params=70000,70000,0,0,"), std::string::npos) << cities[0];
  EXPECT_NE(cities[1].find("params=70000,70000,0,1,"), std::string::npos) << cities[1];
  EXPECT_TRUE(has_line(map, "start -3000,0,-1000"));
  EXPECT_EQ(starting(map, "editor camera=0,13500,0 zoom=0.14").size(), 1u);
  EXPECT_TRUE(has_line(map, "dock edge=0"));
  EXPECT_TRUE(has_line(map, "dock edge=1"));
  // From dock 1's edge back to dock 0's: the road counts its 4001 cm, the
  // prefab 1000 cm.
  EXPECT_TRUE(has_line(map, "route length=50 edges=1,2,0 metres=0,40,50"));
  EXPECT_TRUE(starting(map, "tail ").empty());
  // Behind the records: the 28-byte editor section and the 44-byte route
  // plans (18 bytes of head, two dock edges, one pair of three edges). The
  // records alone are the dump without those sections, built again.
  const std::string records = home.path() + "/records.txt";
  {
    std::ofstream out(records);
    for (const std::string& l : map)
      if (l.rfind("editor ", 0) != 0 && l.rfind("routes", 0) != 0 && l.rfind("dock ", 0) != 0 &&
          l.rfind("route ", 0) != 0)
        out << l << "\n";
  }
  const std::string rebuilt = home.path() + "/records.mbd";
  ASSERT_EQ(std::system((std::string(KV_BUILD_BIN_DIR "/maptool build '") + records + "' '" + rebuilt + "'").c_str()), 0);
  EXPECT_EQ(std::filesystem::file_size(saved) - std::filesystem::file_size(rebuilt), 72u);

  host_result_t game = run_host(home, "-map journey --fixed-dt 0.033 --frames 60");
  EXPECT_EQ(game.exit_code, 0) << game.output;
  expect_in_order(game, {"Map /maps/journey.mbd successfuly loaded", "Initial job count = 6",
                         "[game] world 'journey' (mode 2) runs"});
  expect_none(game, {"No company assigned", "Unknown produced cargo", "Unknown accepted cargo", "No route plan !",
                     "is malformed"});
}

}  // namespace
