// A bare editor controller over an empty map, with the segment double, a
// resource server holding three small prefabs and the scripted Win32
// stand-in (every box must be answered by the test).
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "doubles/dialog_tables_double.h"
#include "doubles/road_world_double.h"
#include "editor/editor_ctrl.h"
#include "module/editor/topology_check.h"
#include "road/resources/resource_server.h"
#include "vx/win32_script.h"

// Prefab looks of the fixture: look k names prefab k.
enum : int32_t { PREFAB_JUNCTION = 0, PREFAB_BEND = 1, PREFAB_TOO_BIG = 2 };

class network_test : public ::testing::Test {
 public:
  void SetUp() override {
    w32::begin_script();
    ctrl.map.init_storage();
    ctrl.road_world = &segments;
    ctrl.dialog_tables = &tables;
    // A junction of three nodes, a bend of two, and one of seven nodes.
    add_prefab(0, "/prefabs/junction.pfb", {{0, 0, 0, 0, 0, -1}, {1000, 0, 0, 1, 0, 0}, {0, 0, 1000, 0, 0, 1}});
    add_prefab(1, "/prefabs/bend.pfb", {{0, 0, 0, 0, 0, -1}, {500, 0, 500, 1, 0, 0}});
    std::vector<std::vector<float>> seven;
    for (int k = 0; k < 7; ++k) seven.push_back({100.0f * k, 0, 0, 1, 0, 0});
    add_prefab(2, "/prefabs/seven.pfb", seven);
    server.prefabs = prefabs;
    server.prefab_looks = looks;
    server.counts[RS_PREFABS] = 3;
    server.counts[RS_PREFAB_LOOKS] = 3;
    // Stamps of 3 x 3 and 1 x 1 cells.
    std::memset(static_cast<void*>(stamps), 0, sizeof stamps);
    std::strcpy(stamps[0].name, "square");
    stamps[0].width = stamps[0].height = 3;
    std::strcpy(stamps[1].name, "dot");
    stamps[1].width = stamps[1].height = 1;
    server.stamps = stamps;
    server.counts[RS_STAMPS] = 2;
    ctrl.resource_server = &server;
  }
  void TearDown() override {
    prefabs[PREFAB_BEND].points = nullptr;
    prefabs[PREFAB_BEND].point_count = 0;
    ctrl.resource_server = nullptr;
    server.prefabs = nullptr;
    server.prefab_looks = nullptr;
    server.counts[RS_PREFABS] = server.counts[RS_PREFAB_LOOKS] = 0;
    server.stamps = nullptr;
    server.counts[RS_STAMPS] = 0;
    std::vector<std::string> failures = w32::end_script();
    std::string text;
    for (const std::string& f : failures) text += f + "\n";
    EXPECT_TRUE(failures.empty()) << text;
  }

  // The bend prefab as a loading dock.
  void make_docks() {
    dock_point.type = PREFAB_POINT_DOCK;
    prefabs[PREFAB_BEND].points = &dock_point;
    prefabs[PREFAB_BEND].point_count = 1;
  }
  int32_t node(float x, float y, float z) {
    const float p[3] = {x, y, z};
    return ctrl.find_or_add_node(p);
  }
  // A new edge of the type from a to b, as the New Item tool makes it; its index.
  int32_t add(int32_t type, int32_t a, int32_t b) {
    ctrl.tool.edit_item_type = type;
    const int32_t before = ctrl.map.edge_array.count();
    ctrl.add_edge_between(a, b);
    return ctrl.map.edge_array.count() > before ? ctrl.map.edge_array.count() - 1 : -1;
  }
  int32_t road(int32_t a, int32_t b) { return add(EDGE_ROAD, a, b); }
  // A prefab of the look with its origin node on node a.
  int32_t prefab(int32_t look, int32_t a, int16_t origin = 0, int16_t rotation_y = 0) {
    edge_t* t = ctrl.template_for(EDGE_PREFAB);
    t->look = look;
    t->prefab.origin = origin;
    t->prefab.rotation_y = rotation_y;
    return add(EDGE_PREFAB, a, -1);
  }
  node_t& n(int32_t i) { return ctrl.map.node_array[i]; }
  edge_t& e(int32_t i) { return ctrl.map.edge_array[i]; }
  int32_t nodes() const { return ctrl.map.node_array.count(); }
  int32_t edges() const { return ctrl.map.edge_array.count(); }
  std::string faults() const {
    std::string text;
    for (const std::string& f : check_topology(ctrl, &segments)) text += f + "\n";
    return text;
  }

  // The network as text, for failure messages.
  std::string dump() {
    std::string t;
    char line[160];
    for (int32_t i = 0; i < nodes(); ++i) {
      const node_t& x = n(i);
      std::snprintf(line, sizeof line, "n%d (%g %g %g) b%d f%d flags %x\n", i, x.position[0], x.position[1],
                    x.position[2], x.backward_edge, x.forward_edge, x.flags);
      t += line;
    }
    for (int32_t i = 0; i < edges(); ++i) {
      const edge_t& x = e(i);
      std::snprintf(line, sizeof line, "e%d type %d nodes %d %d %d %d %d %d\n", i, x.type, x.nodes[0], x.nodes[1],
                    x.nodes[2], x.nodes[3], x.nodes[4], x.nodes[5]);
      t += line;
    }
    return t;
  }

  editor_ctrl_t ctrl;
  road_world_double_t segments{ctrl.map, ctrl.segment_count};
  dialog_tables_double_t tables;
  resource_server_t server;

  void add_prefab(int k, const char* path, const std::vector<std::vector<float>>& table) {
    prefab_nodes[k].resize(table.size());
    std::memset(static_cast<void*>(prefab_nodes[k].data()), 0, sizeof(prefab_node_t) * table.size());
    for (size_t i = 0; i < table.size(); ++i)
      for (int c = 0; c < 3; ++c) {
        prefab_nodes[k][i].position[c] = table[i][static_cast<size_t>(c)];
        prefab_nodes[k][i].direction[c] = table[i][static_cast<size_t>(3 + c)];
      }
    std::memset(static_cast<void*>(&prefabs[k]), 0, sizeof prefabs[k]);
    std::strncpy(prefabs[k].path, path, sizeof prefabs[k].path - 1);
    prefabs[k].node_count = static_cast<int32_t>(table.size());
    prefabs[k].nodes = prefab_nodes[k].data();
    // One entry curve a node, leading to every node, unless a test narrows it.
    prefab_curves[k].assign(table.size(), prefab_curve_t{});
    for (size_t i = 0; i < table.size(); ++i) {
      prefab_curves[k][i].flags = table.size() >= 32 ? 0xFFFFFFFFu : (1u << table.size()) - 1u;
      for (int l = 0; l < 3; ++l) prefab_nodes[k][i].lanes[0][l] = prefab_nodes[k][i].lanes[1][l] = -1;
      prefab_nodes[k][i].lanes[0][0] = static_cast<int32_t>(i);
    }
    prefabs[k].curves = prefab_curves[k].data();
    prefabs[k].curve_count = static_cast<int32_t>(table.size());
    std::memset(static_cast<void*>(&looks[k]), 0, sizeof looks[k]);
    looks[k].prefab = k;
  }
  // The prefab nodes a car entering the prefab at the node can leave by.
  void set_reach(int k, int32_t node, uint32_t mask) { prefab_curves[k][static_cast<size_t>(node)].flags = mask; }
  std::vector<prefab_node_t> prefab_nodes[3];
  std::vector<prefab_curve_t> prefab_curves[3];
  prefab_def_t prefabs[3];
  prefab_look_t looks[3];
  stamp_def_t stamps[2];
  prefab_point_t dock_point{};
};
