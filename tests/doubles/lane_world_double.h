// The game controller's side of the lane paths until the controller lands:
// a map built in code, road looks, prefabs with their curves, traffic-light
// models, optional segment matrices, the randomizer (seeded 666, or scripted
// draws first) and the recording traffic double.
//
// lane_network_t is the small network the tests and the bench drive on:
//
//   n0 --e0--> n1 [e1: junction prefab, 3 nodes] n2 --e2--> n4 --e4--> n6
//                                  |
//                                  n3 --e3--> n5
//
// Roads run along +x (e0, e2, e4) and +z (e3), 10000 units each, look 0
// (dimension 1 = 350). The prefab sits unturned with its node 0 on n1 at
// (-1000, 0, 0), node 1 on n2 at (1000, 0, 0), node 2 on n3 at (0, 0, 1000).
// Its curves: 0 enters at node 0 (lanes 1 and 2) and goes on by 1 (straight
// on, out at node 1 lane 1) or 2 (right turn, out at node 2 lane 1); 3
// enters at node 1 lane 1 westwards and leaves at node 0 lane 1; 4 enters at
// node 2 lane 1 and leaves at node 0 lane 1.
#pragma once

#include <cstdio>
#include <deque>
#include <map>
#include <memory>
#include <vector>

#include "doubles/traffic_calls_double.h"
#include "game/lane_paths.h"
#include "road/map/map_data.h"
#include "road/resources/prefab_def.h"
#include "road/resources/resource_records.h"
#include "vx/containers.h"

// A prefab's node and curve tables built in code; the record points into it.
class prefab_fixture_t {
 public:
  struct piece_t {
    orvex::vec_t start, start_tangent, end, end_tangent;
    uint32_t length;
  };

  explicit prefab_fixture_t(int32_t nodes) : nodes_(static_cast<size_t>(nodes)) {
    for (prefab_node_t& n : nodes_)
      for (auto& group : n.lanes)
        for (int32_t& c : group) c = -1;
    std::snprintf(record.path, sizeof record.path, "/prefabs/fixture.pfb");
    sync();
  }
  prefab_node_t& node(int32_t j) { return nodes_[static_cast<size_t>(j)]; }
  // Curve index; next curves and merging curves -1 until set.
  int32_t add_curve(const char* name, uint32_t flags, std::vector<piece_t> pieces) {
    auto c = std::make_unique<curve_store_t>();
    c->pieces = std::move(pieces);
    for (const piece_t& p : c->pieces) {
      c->words.push_back(p.length);
      c->v[0].push_back(p.start), c->v[1].push_back(p.start_tangent), c->v[2].push_back(p.end),
          c->v[3].push_back(p.end_tangent);
    }
    prefab_curve_t k{};
    std::snprintf(reinterpret_cast<char*>(k.raw), sizeof k.raw, "%s", name);
    k.point_count = static_cast<int32_t>(c->pieces.size());
    k.flags = flags;
    for (int i = 0; i < 3; ++i) k.next[i] = k.other[i] = -1;
    stores_.push_back(std::move(c));
    curves_.push_back(k);
    sync();
    return static_cast<int32_t>(curves_.size()) - 1;
  }
  prefab_curve_t& curve(int32_t c) { return curves_[static_cast<size_t>(c)]; }

  prefab_def_t record{};

 private:
  struct curve_store_t {
    std::vector<piece_t> pieces;
    std::vector<uint32_t> words;
    std::vector<orvex::vec_t> v[4];
  };
  void sync() {
    record.node_count = static_cast<int32_t>(nodes_.size());
    record.nodes = nodes_.data();
    record.curve_count = static_cast<int32_t>(curves_.size());
    record.curves = curves_.data();
    for (size_t i = 0; i < curves_.size(); ++i) {
      curves_[i].words = stores_[i]->words.data();
      for (int k = 0; k < 4; ++k)
        curves_[i].vectors[k] = reinterpret_cast<float(*)[3]>(stores_[i]->v[k].data());
    }
  }
  std::vector<prefab_node_t> nodes_;
  std::vector<prefab_curve_t> curves_;
  std::vector<std::unique_ptr<curve_store_t>> stores_;
};

class lane_world_double_t : public lane_world_t {
 public:
  lane_world_double_t() { map.init_storage(); }

  const map_data_t& lane_map() const override { return map; }
  const road_look_t* lane_road_look(const edge_t& edge) const override {
    return edge.look >= 0 && edge.look < static_cast<int32_t>(looks.size()) ? &looks[static_cast<size_t>(edge.look)]
                                                                             : nullptr;
  }
  const prefab_def_t* lane_prefab(const edge_t& edge) const override {
    return edge.look >= 0 && edge.look < static_cast<int32_t>(prefabs.size()) ? &prefabs[static_cast<size_t>(edge.look)]->record
                                                                               : nullptr;
  }
  const traffic_light_model_t* lane_light_model(int32_t m) const override {
    return m >= 0 && m < static_cast<int32_t>(lights.size()) ? &lights[static_cast<size_t>(m)] : nullptr;
  }
  const float* lane_segment_matrix(const edge_t& edge) const override {
    auto it = segment_matrices.find(&edge - &map.edge_array[0]);
    return it == segment_matrices.end() ? nullptr : it->second.m;
  }
  float lane_random() override {
    if (draws.empty()) return randomizer.rand();
    const float r = draws.front();
    draws.pop_front();
    return r;
  }
  traffic_calls_t* lane_traffic() override { return &traffic; }

  int32_t add_node(float x, float y, float z, float dx, float dy, float dz) {
    const float p[3] = {x, y, z};
    const int32_t n = map.find_or_add_node(p);
    node_t& r = map.node_array[n];
    r.direction[0] = dx, r.direction[1] = dy, r.direction[2] = dz;
    return n;
  }
  // A road from a to b: a's forward edge and b's backward edge.
  int32_t add_road(int32_t a, int32_t b, float length, int32_t look, int32_t component) {
    const int32_t e = new_edge(EDGE_ROAD, look);
    edge_t& r = map.edge_array[e];
    r.nodes[0] = a, r.nodes[1] = b;
    r.road.length = length;
    r.road.component = component;
    map.node_array[a].forward_edge = e;
    map.node_array[b].backward_edge = e;
    return e;
  }
  // A prefab edge over the slots' map nodes; each node's other link names it.
  int32_t add_prefab(std::vector<int32_t> slots, int32_t prefab, int16_t origin) {
    const int32_t e = new_edge(EDGE_PREFAB, prefab);
    edge_t& r = map.edge_array[e];
    for (size_t k = 0; k < slots.size(); ++k) r.nodes[k] = slots[k];
    r.prefab.origin = origin;
    for (int16_t& m : r.prefab.traffic_light_models) m = -1;
    return e;
  }
  // Without nodes and segment; the look names a road look or a prefab of the tables here.
  int32_t new_edge(int32_t type, int32_t look) {
    const int32_t e = map.alloc_edge();
    edge_t& r = map.edge_array[e];
    r.type = type;
    r.look = look;
    r.segment = -1;
    for (int32_t& n : r.nodes) n = -1;
    return e;
  }
  road_look_t& add_look(float dimension_1) {
    road_look_t l{};
    l.dims[1] = dimension_1;
    l.lane_count = 2;
    looks.push_back(l);
    return looks.back();
  }
  edge_t& edge(int32_t e) { return map.edge_array[e]; }
  node_t& node(int32_t n) { return map.node_array[n]; }

  struct matrix_t {
    float m[16];
  };
  map_data_t map;
  std::vector<road_look_t> looks;
  std::vector<std::unique_ptr<prefab_fixture_t>> prefabs;
  std::vector<traffic_light_model_t> lights;
  std::map<std::ptrdiff_t, matrix_t> segment_matrices;
  std::deque<float> draws;
  randomizer_t randomizer{666};
  traffic_calls_double_t traffic;
};

// The network drawn above.
class lane_network_t : public lane_world_double_t {
 public:
  lane_network_t() {
    add_look(350.0f);
    n0 = add_node(-11000, 0, 0, 1, 0, 0);
    n1 = add_node(-1000, 0, 0, 1, 0, 0);
    n2 = add_node(1000, 0, 0, 1, 0, 0);
    n3 = add_node(0, 0, 1000, 0, 0, 1);
    n4 = add_node(11000, 0, 0, 1, 0, 0);
    n5 = add_node(0, 0, 11000, 0, 0, 1);
    n6 = add_node(21000, 0, 0, 1, 0, 0);
    e0 = add_road(n0, n1, 10000, 0, 100000);
    e1 = add_prefab({n1, n2, n3}, 0, 0);
    e2 = add_road(n2, n4, 10000, 0, 100001);
    e3 = add_road(n3, n5, 10000, 0, 100002);
    e4 = add_road(n4, n6, 10000, 0, 100001);
    node(n1).forward_edge = e1;
    node(n2).backward_edge = e1;
    node(n3).backward_edge = e1;

    auto p = std::make_unique<prefab_fixture_t>(3);
    const orvex::vec_t x{1, 0, 0}, z{0, 0, 1};
    p->node(0).position[0] = -1000;
    p->node(1).position[0] = 1000;
    p->node(2).position[2] = 1000;
    c_enter = p->add_curve("enter_west", 0x6, {{{-1000, 0, 550}, x, {-500, 0, 550}, x, 500}});
    c_straight = p->add_curve("straight", 0x2, {{{-500, 0, 550}, x, {1000, 0, 550}, x, 1500}});
    c_right = p->add_curve("right", 0x4, {{{-500, 0, 550}, x, {-550, 0, 1000}, z, 600}});
    c_west = p->add_curve("west", 0x1, {{{1000, 0, -550}, -x, {-1000, 0, -550}, -x, 2000}});
    c_north = p->add_curve("north", 0x1, {{{-550, 0, 1000}, -z, {0, 0, 0}, -z, 1000},
                                          {{0, 0, 0}, -z, {-1000, 0, -550}, -x, 1200}});
    p->curve(c_enter).next[0] = c_straight;
    p->curve(c_enter).next[1] = c_right;
    p->node(0).lanes[0][0] = p->node(0).lanes[0][1] = c_enter;
    p->node(1).lanes[0][0] = c_west;
    p->node(2).lanes[0][0] = c_north;
    p->node(1).lanes[1][0] = c_straight;
    p->node(2).lanes[1][0] = c_right;
    p->node(0).lanes[1][0] = c_west;
    p->node(0).lanes[1][1] = c_north;
    prefabs.push_back(std::move(p));
  }
  prefab_fixture_t& prefab() { return *prefabs[0]; }

  int32_t n0, n1, n2, n3, n4, n5, n6;
  int32_t e0, e1, e2, e3, e4;
  int32_t c_enter, c_straight, c_right, c_west, c_north;
};
