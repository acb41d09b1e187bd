// Route plans between loading docks, compiled into a file as the save
// appends them, and compared with a plain copy of the search.
#include <gtest/gtest.h>

#include <filesystem>
#include <random>
#include <string>

#include "engine/vfs/temp_tree.h"
#include "module/frame/module_fixture.h"
#include "module/editor/network_fixture.h"
#include "road/map/map_sections.h"
#include "road/resources/prefab_def.h"
#include "support/log_capture.h"

namespace {

class route_plans_test : public network_test {
 public:
  void SetUp() override {
    network_test::SetUp();
    // The file goes through the engine's file system.
    ASSERT_TRUE(bind_engine_api(engine_library()));
    tree.mount();
    make_docks();
  }
  void TearDown() override {
    temp_tree_t::unmount();
    network_test::TearDown();
  }
  // The section compiled at offset 0 of a fresh file; empty when none was written.
  std::string compile() {
    const std::string path = tree.home() + "/plans.bin";
    std::remove(path.c_str());
    const int32_t n = ctrl.compile_route_plans("/plans.bin", 0);
    const std::string bytes = temp_tree_t::exists(path) ? temp_tree_t::get(path) : std::string();
    EXPECT_EQ(static_cast<size_t>(n), n ? bytes.size() : 0u);
    return n ? bytes : std::string();
  }
  route_plans_t decoded(const std::string& bytes) {
    route_plans_t plans;
    const char* cause = nullptr;
    EXPECT_TRUE(route_plan_decode(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), plans, nullptr, &cause))
        << cause;
    return plans;
  }
  // A dock (the bend prefab) at x, z, its node 1 at x + 500, z + 500.
  int32_t dock(float x, float z) { return prefab(PREFAB_BEND, node(x, 0, z)); }

  temp_tree_t tree;
};

TEST_F(route_plans_test, no_docks_18_bytes_and_one_dock_22) {
  road(node(0, 0, 0), node(1000, 0, 0));
  EXPECT_EQ(compile().size(), 18u);
  dock(0, 9000);
  EXPECT_EQ(compile().size(), 22u);
}

TEST_F(route_plans_test, two_docks_joined_by_a_road_of_2550_cm) {
  const int32_t a = dock(0, 0);
  const int32_t r = road(e(a).nodes[1], node(3050, 0, 500));
  const int32_t b = prefab(PREFAB_BEND, e(r).nodes[1]);
  e(r).road.length = 2550;
  ASSERT_EQ(a, 0);
  ASSERT_EQ(b, 2);
  const std::string bytes = compile();
  ASSERT_EQ(bytes.size(), 44u);
  const route_plans_t p = decoded(bytes);
  ASSERT_EQ(p.routes.size(), 1u);
  EXPECT_EQ(p.routes[0].edges, (std::vector<uint16_t>{2, 1, 0}));
  EXPECT_EQ(p.routes[0].metres, (std::vector<uint32_t>{0, 25, 35}));
  EXPECT_EQ(p.routes[0].length, 35u);
}

TEST_F(route_plans_test, the_sample_maps_records_give_its_route_plan_section) {
  const std::string file = temp_tree_t::get(KV_SOURCE_DIR "/data/maps/usa.mbd");
  temp_tree_t::put(tree.home(), "maps/usa.mbd", file);
  // Its docks have look 0: the junction is the dock prefab here. Its other
  // prefabs (looks 1, 2, 4 and 5) are no docks, as in the sample data.
  prefabs[PREFAB_JUNCTION].points = &dock_point;
  prefabs[PREFAB_JUNCTION].point_count = 1;
  prefabs[PREFAB_BEND].points = nullptr;
  prefabs[PREFAB_BEND].point_count = 0;
  const int32_t n = map_load(ctrl.map, "/maps/usa.mbd", nullptr);
  ASSERT_GT(n, 0);
  const size_t routes_at = static_cast<size_t>(n) + editor_section_size;
  ASSERT_LT(routes_at, file.size());
  EXPECT_EQ(compile(), file.substr(routes_at));
  prefabs[PREFAB_JUNCTION].points = nullptr;
  prefabs[PREFAB_JUNCTION].point_count = 0;
}

TEST_F(route_plans_test, docks_in_two_unconnected_parts_write_nothing) {
  dock(0, 0);
  dock(0, 50000);
  log_capture_t log;
  EXPECT_EQ(ctrl.compile_route_plans("/plans.bin", 0), 0);
  EXPECT_TRUE(log.contains("There is no route from edge 0 to 1")) << log.text();
}

// Saved, but never said to be saved with the plans it does not hold.
TEST_F(route_plans_test, a_disconnected_map_saves_without_the_section_and_says_so) {
  dock(0, 0);
  dock(0, 50000);
  std::filesystem::create_directories(tree.home() + "/maps");
  log_capture_t log;
  w32::answer_message_box(IDOK);
  ASSERT_TRUE(ctrl.save_map("apart.mbd", true));
  EXPECT_TRUE(log.contains("There is no route from edge 0 to 1")) << log.text();
  EXPECT_TRUE(log.contains("Saved without route plans.")) << log.text();
  EXPECT_FALSE(log.contains("Saved.")) << log.text();
  const std::vector<w32::call_t> boxes = w32::calls_of("MessageBoxA");
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_NE(boxes[0].args.find("saved without route plans: There is no route from edge 0 to 1"), std::string::npos)
      << boxes[0].args;
  const std::string bytes = temp_tree_t::get(tree.home() + "/maps/apart.mbd");
  ASSERT_GE(bytes.size(), editor_section_size);
  EXPECT_EQ(bytes.substr(bytes.size() - editor_section_size, section_tag_size), "3d1t0rh34d3r");
  EXPECT_EQ(bytes.find("r0ut32h34d3r"), std::string::npos);
}

TEST_F(route_plans_test, a_no_traffic_road_costs_ten_times_and_short_roads_cost_nothing) {
  // Two ways from dock A to dock B: a direct road of 3000 cm, and a detour of
  // three roads. Marking the direct road No Traffic sends the route round.
  const int32_t a = dock(0, 0);
  const int32_t start = e(a).nodes[1];
  const int32_t end = node(5000, 0, 500);
  const int32_t direct = road(start, end);
  e(direct).road.length = 3000;
  const int32_t b = prefab(PREFAB_BEND, end);
  (void)b;
  // The detour leaves A's origin node and joins B's node 1.
  const int32_t o = e(a).nodes[0];
  const int32_t m1 = node(-2000, 0, 5000), m2 = node(6000, 0, 6000);
  const int32_t d1 = road(m1, o), d2 = road(m1, m2), d3 = road(m2, e(b).nodes[1]);
  for (int32_t d : {d1, d2, d3}) e(d).road.length = 900;  // each costs 0
  // Without No Traffic: direct costs 3, the detour 0 + 0 + 0.
  route_plans_t p = decoded(compile());
  ASSERT_EQ(p.routes.size(), 1u);
  EXPECT_EQ(p.routes[0].edges.size(), 5u);
  for (int32_t d : {d1, d2, d3}) e(d).road.length = 2000;  // now 2 each, 6 in all
  p = decoded(compile());
  EXPECT_EQ(p.routes[0].edges.size(), 3u);
  e(direct).flags |= EDGE_NO_TRAFFIC;  // 30 against 6
  p = decoded(compile());
  EXPECT_EQ(p.routes[0].edges.size(), 5u);
}

// The sample T junction leads from each node to both others: a route from a
// dock on the east side to a dock on the side road goes through it. With its
// east and side entries leading only west, the same route goes round by the
// west, though the side road is nearer.
TEST_F(route_plans_test, a_route_leaves_a_sample_junction_only_by_the_ways_its_lanes_connect) {
  const std::string bytes = temp_tree_t::get(KV_SOURCE_DIR "/data/prefabs/t_junction.pfb");
  prefab_def_t& t = prefabs[PREFAB_JUNCTION];
  ASSERT_GT(read_prefab(t, "/prefabs/t_junction.pfb", reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()),
            0);
  ASSERT_EQ(t.node_count, 3);
  EXPECT_EQ(prefab_reach_mask(t, 0), 0x6u);
  EXPECT_EQ(prefab_reach_mask(t, 1), 0x5u);
  EXPECT_EQ(prefab_reach_mask(t, 2), 0x3u);
  const int32_t j = prefab(PREFAB_JUNCTION, node(0, 0, 0));
  ASSERT_EQ(j, 0) << dump();
  const int32_t west = e(j).nodes[0], east = e(j).nodes[1], side = e(j).nodes[2];
  const int32_t a = dock(10000, 0), b = dock(2000, 10000);
  const int32_t to_a = road(east, e(a).nodes[0]);
  const int32_t to_b = road(side, e(b).nodes[0]);
  const int32_t m1 = node(-10000, 0, 0), m2 = node(-10000, 0, 20000);
  const int32_t w1 = road(west, m1), w2 = road(m1, m2), w3 = road(m2, e(b).nodes[1]);
  for (int32_t r : {to_a, to_b, w1, w2, w3}) ASSERT_GE(r, 0) << dump();
  e(to_a).road.length = e(to_b).road.length = 5000;
  for (int32_t r : {w1, w2, w3}) e(r).road.length = 20000;
  auto ids = [](std::initializer_list<int32_t> l) {
    std::vector<uint16_t> v;
    for (int32_t x : l) v.push_back(static_cast<uint16_t>(x));
    return v;
  };
  route_plans_t p = decoded(compile());
  ASSERT_EQ(p.routes.size(), 1u);
  EXPECT_EQ(p.routes[0].edges, ids({b, to_b, j, to_a, a})) << dump();
  for (int32_t n : {1, 2}) t.curves[t.nodes[n].lanes[0][0]].flags = 0x1;
  ASSERT_EQ(prefab_reach_mask(t, 1), 0x1u);
  ASSERT_EQ(prefab_reach_mask(t, 2), 0x1u);
  p = decoded(compile());
  ASSERT_EQ(p.routes.size(), 1u);
  EXPECT_EQ(p.routes[0].edges, ids({b, w3, w2, w1, j, to_a, a})) << dump();
  free_prefab(t);
}

// A junction whose east node leads nowhere: the search does not pass it and says so.
TEST_F(route_plans_test, a_prefab_entered_where_no_lane_leads_out_is_reported) {
  set_reach(PREFAB_JUNCTION, 1, 0);
  const int32_t j = prefab(PREFAB_JUNCTION, node(0, 0, 0));
  const int32_t a = dock(10000, 0);
  const int32_t r = road(e(j).nodes[1], e(a).nodes[0]);
  ASSERT_GE(r, 0) << dump();
  e(r).road.length = 5000;
  dock(-10000, 0);
  road(e(j).nodes[0], e(edges() - 1).nodes[0]);
  log_capture_t log;
  EXPECT_EQ(ctrl.compile_route_plans("/plans.bin", 0), 0);
  EXPECT_TRUE(log.contains("Possibly wrong prefab found!! Fix needed(?)- id: " + std::to_string(j))) << log.text();
  EXPECT_TRUE(log.contains("There is no route from edge")) << log.text();
}

TEST_F(route_plans_test, more_than_129_docks_write_nothing) {
  for (int k = 0; k < 130; ++k) dock(0, 3000.0f * k);
  log_capture_t log;
  EXPECT_EQ(ctrl.compile_route_plans("/plans.bin", 0), 0);
  EXPECT_TRUE(log.contains("Too many loading docks.")) << log.text();
}

}  // namespace

#include "module/editor/route_search_reference.h"

namespace {

TEST_F(route_plans_test, the_search_settles_as_the_plain_scan_does_on_seeded_maps) {
  // Junctions that let a chain out only by their first two nodes.
  set_reach(PREFAB_JUNCTION, 0, 0x3);
  set_reach(PREFAB_JUNCTION, 1, 0x1);
  for (uint32_t seed = 1; seed <= 20; ++seed) {
    std::mt19937 rng(seed);
    ctrl.map.clear_records();
    auto pick = [&](int n) { return std::uniform_int_distribution<int>(0, n - 1)(rng); };
    for (int step = 0; step < 120; ++step) {
      const float x = 1000.0f * static_cast<float>(pick(10)), z = 1000.0f * static_cast<float>(pick(10));
      const float p[3] = {x, 0, z};
      const int32_t a = ctrl.find_or_add_node(p);
      if (pick(6) == 0) {
        if (ctrl.can_begin_edge(a)) prefab(pick(2), a, static_cast<int16_t>(pick(2)), static_cast<int16_t>(90 * pick(4)));
        continue;
      }
      const float q[3] = {x + 1000.0f * static_cast<float>(pick(3) - 1), 0, z + 1000.0f * static_cast<float>(pick(3) - 1)};
      const int32_t b = ctrl.find_or_add_node(q);
      if (a == b || !ctrl.can_begin_edge(a) || !ctrl.can_end_edge(b)) continue;
      const int32_t r = road(a, b);
      if (r < 0) continue;
      e(r).road.length = static_cast<float>(pick(5000));
      if (pick(8) == 0) e(r).flags |= EDGE_NO_TRAFFIC;
    }
    int compared = 0;
    for (int32_t i = 0; i < edges(); ++i) {
      if (!ctrl.is_loading_dock(&e(i))) continue;
      std::vector<int32_t> mine;
      ctrl.search_routes(i, mine);
      ASSERT_EQ(mine, reference_route_search(ctrl, i)) << "seed " << seed << " dock edge " << i;
      ++compared;
    }
    EXPECT_GT(compared, 0) << seed;
  }
}

}  // namespace
