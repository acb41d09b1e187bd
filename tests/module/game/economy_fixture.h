// A game world with the module's economy on the road map, dock edges
// behind the map's own and route plans loaded from a section made in code.
#pragma once

#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "base/save_calls.h"
#include "game/economy_ctrl.h"
#include "game_fixture.h"
#include "road/map/map_sections.h"
#include "road/resources/prefab_def.h"
#include "road/resources/resource_records.h"
#include "road/resources/resource_server.h"
#include "support/economy_test_access.h"
#include "vx/log.h"

// Builds a running game world in which tests feed an economy with docks, routes, cargos and
// companies they define themselves. The first fixture starts the game, appends edges to the loaded
// map and turns lists of edges into an encoded route section, which its load helper writes to a
// file and has the economy read back. The second adds prefab, company and city tables that it
// lends to the resource server, then loads five docks and their companies. Both change state the
// server holds, so each teardown puts back what its own setup replaced before calling the base.
// Log lines reach the tests through a sink attached only around a load, with the fixture's vector
// as its user pointer.
inline void keep_lines(int, const char* text, void* user) {
  static_cast<std::vector<std::string>*>(user)->emplace_back(text);
}

class docks_test : public game_world_test {
 protected:
  // The definition files and the choice of economy come before start(), because the economy is
  // looked up and used as soon as the game runs. The dock edges can only follow it, since they are
  // appended to the map that start() loaded.
  void SetUp() override {
    game_world_test::SetUp();
    use_real_economy();
    // Cargos by their income per metre; numbered in the reverse of their sorted names.
    put("defs/cargos/boxes.def", "def cargo {\n income:2\n name:\"Boxes\"\n ico:\"boxes.mat\"\n}\n");
    put("defs/cargos/glass.def", "def cargo {\n income:2\n fragile:1\n}\n");
    put("defs/cargos/gold.def", "def cargo {\n income:5\n prestige:75\n}\n");
    put("defs/cargos/steel.def", "def cargo {\n income:3\n can_overweight:1\n}\n");
    put("defs/drivers/ann.def", "def driver {\n img:\"face05.mat\"\n prestige:0\n}\n");
    put("defs/drivers/bob.def", "def driver {\n img:\"face02.mat\"\n prestige:20\n}\n");
    ASSERT_NE(start(economy_script), nullptr);
    economy = dynamic_cast<economy_ctrl_t*>(entity_of_item(registry()->economy));
    ASSERT_NE(economy, nullptr);
    game_ctrl_t* ctrl = ctrl_of(bridge);
    // Four dock edges behind the map's own (cities 1, 0, -1 and 1 of two), then a road.
    first_dock = ctrl->map.edge_array.append(5);
    ctrl->map.edge_array[first_dock + 4].type = EDGE_ROAD;
    const int32_t city[4] = {1, 0, -1, 1};
    for (int32_t k = 0; k < 4; ++k) {
      ctrl->map.edge_array[first_dock + k].type = EDGE_PREFAB;
      // On these edges material holds the city index, which the economy uses to group docks by
      // city when a section loads, so it must be set before load().
      ctrl->map.edge_array[first_dock + k].material = city[k];
    }
    // Two cities counted only while the test runs: the server holds no records of them.
    server = ctrl->resource_server;
    ASSERT_NE(server, nullptr);
    cities_before = server->counts[RS_CITIES];
    server->counts[RS_CITIES] = 2;
  }
  void TearDown() override {
    // A null server means setup stopped before the count was saved, so there is nothing to put
    // back.
    if (server) server->counts[RS_CITIES] = cities_before;
    game_world_test::TearDown();
  }
  // A file of junk bytes, the editor's section and the route plans of docks 0 .. n-1.
  uint32_t load(const route_plans_t& plans, const std::string& section_tag = "r0ut32h34d3r") {
    // The junk and the editor's section put the route plans at 10 + editor_section_size, while the
    // economy is given offset 10 and has to step over the editor's part itself. The tag overwrites
    // the first 12 encoded bytes, so it must be at least 12 characters long; a different one makes
    // a malformed section. Clearing the lines first means logged() sees this load only.
    std::vector<uint8_t> bytes;
    const char* cause = nullptr;
    EXPECT_TRUE(route_plan_encode(plans, bytes, &cause)) << cause;
    std::memcpy(bytes.data(), section_tag.data(), 12);
    std::string file(10, 'x');
    file.append(editor_section_size, 'e');
    file.append(bytes.begin(), bytes.end());
    put("maps/plans.mbd", file);
    lines.clear();
    vx_log_add_sink(&keep_lines, &lines);
    const uint32_t n = economy->load_route_plans("/maps/plans.mbd", 10);
    vx_log_remove_sink(&keep_lines, &lines);
    return n;
  }
  // The metres run along the edges and end at the full length: a length of 102 gives 0, 1, 102.
  // The middle edge is 7 on every route, so only the two ends tell routes apart.
  route_plan_t route(uint16_t from, uint16_t to, uint32_t length) {
    return route_plan_t{length, {from, 7, to}, {0, 1, length}};
  }
  // The docks of the fixture edges k0, k1 ...; routes (i, j) from dock j back to dock i, length 100 i + j.
  route_plans_t plans_of(std::vector<int32_t> ks) {
    // The list is a copy, so turning fixture numbers into map edge indices leaves the caller's
    // values alone.
    for (int32_t& k : ks) k += first_dock;
    return plans_of_edges(ks);
  }
  route_plans_t plans_of_edges(const std::vector<int32_t>& edges) {
    // Each pair is stored once, row by row with i below j. Four docks give (0,1), (0,2), (0,3),
    // (1,2), (1,3), (2,3), so pair (1,3) is at index 4 with length 100 * 1 + 3 = 103. The numbers
    // i and j are places in the list, not edge indices.
    route_plans_t p;
    for (int32_t e : edges) p.dock_edges.push_back(static_cast<uint32_t>(e));
    const std::vector<int32_t>& ks = edges;
    for (size_t i = 0; i < ks.size(); ++i)
      for (size_t j = i + 1; j < ks.size(); ++j)
        p.routes.push_back(route(static_cast<uint16_t>(p.dock_edges[j]), static_cast<uint16_t>(p.dock_edges[i]),
                                 static_cast<uint32_t>(100 * i + j)));
    return p;
  }
  // Matches any part of a line, so a test need not know what the log puts around the text.
  bool logged(const std::string& text) const {
    for (const std::string& l : lines)
      if (l.find(text) != std::string::npos) return true;
    return false;
  }
  // The view points into the economy's own route table, so use it before another load() replaces
  // that table. When ok comes back false the view holds no route.
  plan_view_t plan(int32_t source, int32_t destination, bool* ok) {
    job_t job;
    job.source_dock = source;
    job.destination_dock = destination;
    plan_view_t v;
    *ok = economy->get_plan(&job, &v);
    return v;
  }
  // Looks the number up by name, so tests do not depend on the order in which the cargos were
  // numbered; -1 if there is none.
  int32_t cargo(const char* name) const {
    for (int32_t c = 0; c < fields_of(economy).cargo_count; ++c)
      if (std::strcmp(fields_of(economy).cargos[c].name, name) == 0) return c;
    return -1;
  }
  economy_ctrl_t* economy = nullptr;
  resource_server_t* server = nullptr;
  int32_t cities_before = 0;
  int32_t first_dock = 0;
  std::vector<std::string> lines;
};

// Five docks whose companies, prefabs and cities stand in tables the test
// lends the resource server.
class jobs_test : public docks_test {
 protected:
  // The order matters: the tables are lent and the company files written first, then the edges are
  // filled in, then the docks are loaded, and the companies last, once the docks exist.
  void SetUp() override {
    docks_test::SetUp();
    ctrl = ctrl_of(bridge);
    // A fifth dock edge behind the road.
    ghost_edge = ctrl->map.edge_array.append(1);
    ctrl->map.edge_array[ghost_edge].type = EDGE_PREFAB;
    // Prefab 0 is a yard with two trailer spots and its dock point; prefab 1 has six spots.
    node.position[0] = node.position[1] = node.position[2] = 0.0f;
    for (float x : {-600.0f, 600.0f}) spots0.push_back(point(x, 2000, PREFAB_POINT_SPAWN));
    spots0.push_back(point(0, 2600, PREFAB_POINT_DOCK));
    for (int k = 0; k < 6; ++k) spots1.push_back(point(100.0f * static_cast<float>(k), 2000, PREFAB_POINT_SPAWN));
    for (int p = 0; p < 2; ++p) {
      std::vector<prefab_point_t>& pts = p ? spots1 : spots0;
      prefabs[p] = prefab_def_t{};
      prefabs[p].node_count = 1;
      prefabs[p].nodes = &node;
      prefabs[p].point_count = static_cast<int32_t>(pts.size());
      // The prefabs keep bare pointers into the spot vectors and share one node, so neither vector
      // may grow after this.
      prefabs[p].points = pts.data();
      looks[p] = prefab_look_t{};
      looks[p].prefab = p;
    }
    const char* names[4] = {"shipper", "receiver", "single", "ghost"};
    for (int c = 0; c < 4; ++c) {
      companies[c] = company_def_t{};
      std::snprintf(companies[c].file_name, sizeof companies[c].file_name, "%s", names[c]);
      std::snprintf(companies[c].icon, sizeof companies[c].icon, "%s.mat", names[c]);
      companies[c].spawn_delay = 20;
    }
    std::snprintf(cities[0].name, sizeof cities[0].name, "Alpha");
    std::snprintf(cities[1].name, sizeof cities[1].name, "Beta");
    // The city count is not saved here because the base fixture already set it to 2, which matches
    // the two cities lent, and restores it itself.
    saved = {server->prefabs, server->prefab_looks, server->companies, server->cities};
    saved_counts = {server->counts[RS_PREFABS], server->counts[RS_PREFAB_LOOKS], server->counts[RS_COMPANIES]};
    server->prefabs = prefabs;
    server->prefab_looks = looks;
    server->companies = companies;
    server->cities = cities;
    server->counts[RS_PREFABS] = server->counts[RS_PREFAB_LOOKS] = 2;
    server->counts[RS_COMPANIES] = 4;
    // The lists mix stray spaces, capitals and the names "nothing" and "junk", for which the
    // fixture defines no cargo.
    put("defs/companies/shipper.def",
        "def company {\n produce:\" boxes : 1.0 | GLASS:0.5|nothing:1\"\n accept:\"steel\"\n}\n");
    put("defs/companies/receiver.def", "def company {\n accept:\"boxes| glass |junk\"\n}\n");
    put("defs/companies/single.def", "def company {\n produce:\"steel:1\"\n accept:\"boxes\"\n}\n");
    // Docks 0 .. 4: shipper in city 0, receiver (six spots) and single in city 1, one
    // without company turned half round, and one whose company file is missing.
    dock_edge(first_dock + 0, 0, 0, 0, 0);
    dock_edge(first_dock + 1, 1, 1, 1, 0);
    dock_edge(first_dock + 2, 2, 0, 1, 0);
    dock_edge(first_dock + 3, -1, 0, -1, 180);
    dock_edge(ghost_edge, 3, 0, 0, 0);
    load(plans_of_edges({first_dock, first_dock + 1, first_dock + 2, first_dock + 3, ghost_edge}));
    ASSERT_EQ(fields_of(economy).dock_count, 5);
    lines.clear();
    vx_log_add_sink(&keep_lines, &lines);
    economy->load_companies();
    vx_log_remove_sink(&keep_lines, &lines);
    saved_time_cargo = game_opt_time_cargo;
    // This option is global and would carry over into other tests, so its old value is kept for
    // teardown.
    game_opt_time_cargo = false;
  }
  void TearDown() override {
    game_opt_time_cargo = saved_time_cargo;
    // The lent tables are members of this fixture and die with it, so the server must have its own
    // pointers back before the base teardown runs.
    if (server) {
      server->prefabs = saved.prefabs;
      server->prefab_looks = saved.looks;
      server->companies = saved.companies;
      server->cities = saved.cities;
      server->counts[RS_PREFABS] = saved_counts[0];
      server->counts[RS_PREFAB_LOOKS] = saved_counts[1];
      server->counts[RS_COMPANIES] = saved_counts[2];
    }
    docks_test::TearDown();
  }
  static prefab_point_t point(float x, float z, uint32_t type) {
    prefab_point_t p{};
    p.position[0] = x, p.position[2] = z;
    p.type = type;
    return p;
  }
  // Every dock gets node 1 as its first node, so all of them stand at the same position, the one
  // node1() returns. A company or city of -1 means none, and look picks the prefab with the same
  // number.
  void dock_edge(int32_t e, int16_t company, int32_t look, int32_t city, int16_t yaw) {
    edge_t& edge = ctrl->map.edge_array[e];
    edge.type = EDGE_PREFAB;
    edge.look = look;
    edge.material = city;
    edge.nodes[0] = 1;
    edge.prefab.company = company;
    edge.prefab.origin = 0;
    edge.prefab.rotation_y = yaw;
    edge.prefab.rotation_z = 0;
  }
  // There is one plan per pair of docks, d * (d - 1) / 2, so five docks have 10. Only the total
  // length changes; the metres along each route keep their loaded values.
  void every_route(uint32_t length) {
    const int32_t d = fields_of(economy).dock_count;
    for (int32_t k = 0; k < d * (d - 1) / 2; ++k) fields_of(economy).route_plans[k].length = length;
  }
  const float* node1() const { return ctrl->map.node_array[1].position; }

  game_ctrl_t* ctrl = nullptr;
  int32_t ghost_edge = 0;
  prefab_node_t node{};
  std::vector<prefab_point_t> spots0, spots1;
  prefab_def_t prefabs[2];
  prefab_look_t looks[2];
  company_def_t companies[4];
  city_def_t cities[2] = {};
  struct {
    prefab_def_t* prefabs;
    prefab_look_t* looks;
    company_def_t* companies;
    city_def_t* cities;
  } saved{};
  // Held in the order prefabs, looks, companies, which teardown relies on when it reads them by
  // index.
  std::array<int32_t, 3> saved_counts{};
  bool saved_time_cargo = true;
};

