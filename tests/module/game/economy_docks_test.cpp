// The economy's loading docks and route plans from the section behind a
// map's records.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "economy_fixture.h"
#include "game/economy_ctrl.h"
#include "road/map/map_sections.h"
#include "road/resources/resource_server.h"
#include "support/economy_test_access.h"
#include "vx/log.h"

namespace {

TEST_F(docks_test, three_docks_store_their_pairs_by_row_and_read_backwards_the_other_way) {
  const route_plans_t p = plans_of({0, 1, 3});
  EXPECT_GT(load(p), editor_section_size);
  ASSERT_EQ(fields_of(economy).dock_count, 3);
  EXPECT_EQ(fields_of(economy).docks[2].edge, first_dock + 3);
  struct {
    int32_t source, destination;
    uint32_t length;
    bool from_end;
  } cases[] = {{0, 1, 1, true}, {0, 2, 2, true}, {1, 2, 102, true}, {2, 0, 2, false}, {2, 1, 102, false}};
  for (const auto& c : cases) {
    bool ok = false;
    const plan_view_t v = plan(c.source, c.destination, &ok);
    ASSERT_TRUE(ok) << c.source << "," << c.destination;
    EXPECT_EQ(v.length, c.length);
    EXPECT_EQ(v.from_end, c.from_end);
    ASSERT_EQ(v.count, 3);
    // The route's last entry is the lower dock's edge, its first the higher's.
    const int32_t low = std::min(c.source, c.destination), high = std::max(c.source, c.destination);
    EXPECT_EQ(v.edges[2], fields_of(economy).docks[low].edge);
    EXPECT_EQ(v.edges[0], fields_of(economy).docks[high].edge);
    EXPECT_EQ(v.metres[2], c.length);
  }
  // Cities by the dock edges' city index; -1 joins none.
  ASSERT_EQ(fields_of(economy).city_count, 2);
  EXPECT_EQ(fields_of(economy).city_docks[0].count, 1u);
  EXPECT_EQ(fields_of(economy).city_docks[0].items[0], 1u);
  ASSERT_EQ(fields_of(economy).city_docks[1].count, 2u);
  EXPECT_EQ(fields_of(economy).city_docks[1].items[1], 2u);
  EXPECT_EQ(economy->get_dock_city(0), 1);
  EXPECT_EQ(economy->get_dock_city(1), 0);
  EXPECT_EQ(economy->get_dock_city(3), -1);
  EXPECT_TRUE(economy->docks_in_same_city(0, 2));
  EXPECT_FALSE(economy->docks_in_same_city(0, 1));
  EXPECT_FALSE(economy->docks_in_same_city(0, 3));
}

TEST_F(docks_test, of_four_docks_pair_1_3_is_the_fifth_plan_both_ways) {
  load(plans_of({0, 1, 2, 3}));
  ASSERT_EQ(fields_of(economy).dock_count, 4);
  bool ok = false;
  const plan_view_t forward = plan(1, 3, &ok);
  ASSERT_TRUE(ok);
  EXPECT_EQ(forward.length, 103u);
  EXPECT_EQ(forward.edges, fields_of(economy).route_plans[4].edges.data());
  const plan_view_t back = plan(3, 1, &ok);
  ASSERT_TRUE(ok);
  EXPECT_EQ(back.edges, forward.edges);
  EXPECT_TRUE(forward.from_end);
  EXPECT_FALSE(back.from_end);
}

TEST_F(docks_test, a_dock_stands_at_its_edges_first_node) {
  game_ctrl_t* ctrl = ctrl_of(bridge);
  ASSERT_GT(ctrl->map.node_array.count(), 1);
  ctrl->map.edge_array[first_dock + 1].nodes[0] = 1;
  load(plans_of({0, 1}));
  float at[3] = {9, 9, 9};
  economy->get_dock_position(1, at);
  for (int k = 0; k < 3; ++k) EXPECT_EQ(at[k], ctrl->map.node_array[1].position[k]);
  for (int32_t outside : {-1, 2}) {
    economy->get_dock_position(outside, at);
    EXPECT_EQ(at[0] + at[1] + at[2], 0.0f);
  }
}

TEST_F(docks_test, one_dock_has_no_routes) {
  route_plans_t p = plans_of({2});
  EXPECT_EQ(load(p), editor_section_size + 18 + 4);
  EXPECT_EQ(fields_of(economy).dock_count, 1);
  EXPECT_EQ(fields_of(economy).city_docks[0].count + fields_of(economy).city_docks[1].count, 0u);
  bool ok = true;
  plan(0, 0, &ok);
  EXPECT_FALSE(ok);
}

TEST_F(docks_test, the_plan_lookup_refuses_what_the_table_does_not_hold) {
  load(plans_of({0, 1}));
  for (auto [s, d] : {std::pair{-1, 0}, {0, -1}, {1, 1}, {0, 2}, {2, 3}}) {
    bool ok = true;
    const plan_view_t v = plan(s, d, &ok);
    EXPECT_FALSE(ok) << s << "," << d;
    EXPECT_EQ(v.edges, nullptr);
  }
}

TEST_F(docks_test, a_faulty_section_is_logged_and_leaves_the_docks_as_they_were) {
  load(plans_of({0, 1}));
  ASSERT_EQ(fields_of(economy).dock_count, 2);
  route_plans_t off_map = plans_of({0, 1});
  off_map.dock_edges[1] = 60000;
  route_plans_t no_prefab = plans_of({0, 1});
  no_prefab.dock_edges[0] = static_cast<uint32_t>(first_dock + 4);
  for (auto [plans, tag] : {std::pair{plans_of({0, 1, 3}), std::string("r0ut32h34d3R")}, {off_map, "r0ut32h34d3r"},
                            {no_prefab, "r0ut32h34d3r"}}) {
    load(plans, tag);
    EXPECT_TRUE(logged("Map file '/maps/plans.mbd' is malformed!")) << tag;
    EXPECT_EQ(fields_of(economy).dock_count, 2);
    EXPECT_EQ(fields_of(economy).docks[1].edge, first_dock + 1);
  }
  // A map saved without route plans.
  put("maps/bare.mbd", std::string(10 + editor_section_size, 'e'));
  lines.clear();
  vx_log_add_sink(&keep_lines, &lines);
  EXPECT_EQ(economy->load_route_plans("/maps/bare.mbd", 10), editor_section_size);
  EXPECT_EQ(economy->load_route_plans("/maps/none.mbd", 10), 0u);
  vx_log_remove_sink(&keep_lines, &lines);
  EXPECT_TRUE(logged("No route plan !"));
  EXPECT_EQ(fields_of(economy).dock_count, 2);
}

}  // namespace

namespace {

// The sample map read as a game reads it: the game controller hands the
// route-plan section to the economy once the map has loaded.
class sample_map_docks_test : public game_world_test {
 protected:
  // A game on the sample map with the module's economy; null when it did not start.
  economy_ctrl_t* start_sample_map() {
    use_real_economy();
    put("scripts/game/game.esc", economy_script);
    put("maps/usa.mbd", temp_tree_t::get(KV_SOURCE_DIR "/data/maps/usa.mbd"));
    game_bridge_t* b = new_bridge();
    if (!b->spawn_game_bridge("usa", WORLD_GAME)) return nullptr;
    bridge = b;
    return dynamic_cast<economy_ctrl_t*>(entity_of_item(registry()->economy));
  }
};

TEST_F(sample_map_docks_test, a_job_from_dock_0_to_dock_1_runs_the_route_from_its_end) {
  economy_ctrl_t* economy = start_sample_map();
  ASSERT_NE(economy, nullptr);
  ASSERT_EQ(fields_of(economy).dock_count, 2);
  job_t job;
  job.source_dock = 0;
  job.destination_dock = 1;
  plan_view_t v;
  ASSERT_TRUE(economy->get_plan(&job, &v));
  ASSERT_EQ(v.count, 4);
  EXPECT_TRUE(v.from_end);
  // Read from the end: index 3 (dock 0's edge 0) first, index 0 (dock 1's edge 3) last.
  EXPECT_EQ(v.edges[3], 0);
  EXPECT_EQ(v.edges[0], 3);
  EXPECT_EQ(v.length, 170u);
  std::swap(job.source_dock, job.destination_dock);
  ASSERT_TRUE(economy->get_plan(&job, &v));
  EXPECT_FALSE(v.from_end);  // forward from index 0, dock 1's edge 3
  EXPECT_EQ(v.edges[0], 3);
}

// A hired driver 50 m out of either dock on the sample route: out of dock
// A (the route read from its end) he is on edge 1, out of dock B (read
// forward) on edge 2.
TEST_F(sample_map_docks_test, fifty_metres_out_of_dock_a_is_edge_1_and_out_of_dock_b_edge_2) {
  economy_ctrl_t* economy = start_sample_map();
  ASSERT_NE(economy, nullptr);
  ASSERT_EQ(fields_of(economy).dock_count, 2);
  struct row_t {
    int32_t from, to;
    uint16_t edge;
  } rows[] = {{0, 1, 1}, {1, 0, 2}};
  for (const row_t& row : rows) {
    job_t job;
    job.source_dock = row.from;
    job.destination_dock = row.to;
    job.flags = JOB_TRANSFER;
    plan_view_t v;
    ASSERT_TRUE(economy->get_plan(&job, &v));
    driver_t d;
    d.hauled_job = &job;
    d.route_edges = v.edges;
    d.route_metres = v.metres;
    d.route_edge_count = v.count;
    d.route_length = v.length;
    d.route_flags = v.from_end ? ROUTE_FROM_END : 0;
    d.current_route_index = d.next_route_index = v.from_end ? static_cast<uint16_t>(v.count - 1) : 0;
    d.route_progress = 50.0f / static_cast<float>(v.length);
    economy->update_driver_truck(&d);
    EXPECT_EQ(v.edges[d.current_route_index], row.edge) << "out of dock " << row.from;
  }
}

}  // namespace
