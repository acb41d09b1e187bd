// A base controller over tables carved in code: building and model records
// whose geometry the test owns, nodes and edges appended to the map.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "base/ode_runtime.h"
#include "road/base_ctrl.h"
#include "road/map/value_noise.h"
#include "road/resources/resource_server.h"
#include "road/segments/segment.h"
#include "module/road/resources/resource_fixture.h"
#include "support/model_parts.h"

// Counts the hooks; no physics.
class hook_ctrl_t : public base_ctrl_t {
 public:
  // With the default of 0 slots the base controller gets none of its own, and the tests make their
  // segments directly through fresh().
  explicit hook_ctrl_t(int32_t slots = 0) : base_ctrl_t(slots) {}
  int32_t get_day_minutes() const override { return 0; }
  void get_viewer_position(float out[3]) const override {
    for (int k = 0; k < 3; ++k) out[k] = viewer[k];
  }
  // One switch answers for every mover, whatever the item; a test clears movers_accepted to have
  // them all refused.
  bool accept_mover(const misc_item_t&) const override { return movers_accepted; }
  float viewer[3] = {0, 0, 0};
  bool movers_accepted = true;
  // Each hook appends its kind and index as text, so a test can check which ones ran and in what
  // order, or that none did.
  void on_road_segment_built(edge_t*, int32_t i) override { hooks.push_back("road built " + std::to_string(i)); }
  void on_road_segment_released(edge_t*, int32_t i) override {
    hooks.push_back("road released " + std::to_string(i));
  }
  void on_prefab_segment_built(edge_t*, int32_t i) override { hooks.push_back("prefab built " + std::to_string(i)); }
  void on_prefab_segment_released(edge_t*, int32_t i) override {
    hooks.push_back("prefab released " + std::to_string(i));
  }
  std::vector<std::string> hooks;
};

// Quads of 4 vertices and 6 indices each, stacked by height, laid along z.
struct test_part_t : part_arrays_t {
  // With 2 quads and height 300, quad 0 uses vertices 0 to 3 at y = 0 and quad 1 uses 4 to 7 at y
  // = 300. Indices are 16 bits wide, so at most 16384 quads fit.
  test_part_t(int quads, float length, float width, float height) {
    for (int q = 0; q < quads; ++q) {
      const float y = height * static_cast<float>(q);
      const auto base = static_cast<uint16_t>(q * 4);
      vertex(0, y, 0, 0, 0, 0);
      vertex(width, y, 0, 1, 0, 0);
      vertex(0, y, length, 0, 1, 1);
      vertex(width, y, length, 1, 1, 1);
      quad(base, static_cast<uint16_t>(base + 1), static_cast<uint16_t>(base + 2), static_cast<uint16_t>(base + 3));
    }
  }
};

// Three one-quad pieces 400 long along z, with one collision triangle each;
// the start piece has 4 vertices, the centre and the end 4 as well.
struct railing_fixture_t {
  part_arrays_t parts[3];
  std::vector<float> coll[3];
  std::vector<float> coll_z[3];
  std::vector<uint32_t> coll_idx[3];
  // The model's collision pointers lead into the vectors above, so this object must outlive
  // whatever uses the model, and a copy's model would still point into the original.
  railing_model_t model{};
  railing_fixture_t() {
    for (int k = 0; k < 3; ++k) {
      part_arrays_t& p = parts[k];
      p.vertex(0, 0, 0, 0, 0, 0);
      p.vertex(10, 0, 0, 1, 0, 0);
      p.vertex(0, 50, 400, 0, 1, 1);
      p.vertex(10, 50, 400, 1, 1, 1);
      p.quad(0, 1, 2, 3);
      model.pieces[k].visible = p.part();
      // The vectors are filled before their data() is taken below, as a later assignment could
      // move their storage.
      coll[k] = {0, 0, 0, 0, 100, 0, 0, 0, 400};
      coll_z[k] = {0, 0, 1};
      coll_idx[k] = {0, 1, 2};
      model.pieces[k].coll_vertex_count = 3;
      model.pieces[k].coll_index_count = 3;
      model.pieces[k].coll_vertices = coll[k].data();
      model.pieces[k].coll_z_params = coll_z[k].data();
      model.pieces[k].coll_indices = coll_idx[k].data();
    }
  }
};

class segment_test : public resource_test {
 protected:
  void SetUp() override {
    resource_test::SetUp();
    ASSERT_TRUE(acquire_noise_tables());
    ctrl = std::make_unique<hook_ctrl_t>();
    ASSERT_TRUE(ctrl->map.init_storage());
  }
  void TearDown() override {
    // The segment goes first, while the controller and server it was built with still exist. The
    // controller may be null here, since a failed assertion in SetUp returns before it is made and
    // TearDown still runs.
    segment.reset();
    if (ctrl) ctrl->resource_server = nullptr;
    ctrl.reset();
    release_noise_tables();
    resource_test::TearDown();
  }

  // Tables for two building models (A: one quad, B: two quads), a scheme
  // of both, and one model with its look, sound and flare.
  resource_server_t& tables(float length_a = 100, float length_b = 100) {
    server = std::make_unique<resource_server_t>();
    resource_server_t& s = *server;
    s.counts[RS_BUILDING_MODELS] = 2;
    s.counts[RS_BUILDING_LOOKS] = 2;
    s.counts[RS_BUILDING_SCHEMES] = 1;
    s.counts[RS_BUILDING_MATERIALS] = 1;
    s.counts[RS_MODELS] = 1;
    s.counts[RS_MODEL_LOOKS] = 2;
    s.counts[RS_MODEL_MATERIALS] = 1;
    s.counts[RS_MODEL_FLARES] = 1;
    // EXPECT and not ASSERT, because a fatal assertion cannot be used in a function that returns a
    // value. The counts are set before this call and the records are filled after it.
    EXPECT_TRUE(s.carve_tables(0));
    parts.clear();
    // All three parts are added before any is handed to a fill function: growing the vector moves
    // its elements and would leave earlier references dangling.
    parts.emplace_back(1, length_a, 400, 0);
    parts.emplace_back(2, length_b, 600, 300);
    parts.emplace_back(1, 500, 200, 0);
    for (int m = 0; m < 2; ++m) {
      fill_building_model(s.building_models[m], parts[static_cast<size_t>(m)], m == 0 ? length_a : length_b,
                          m == 0 ? 400.0f : 600.0f);
      s.building_looks[m].model = m;
      s.building_looks[m].materials[0] = 0;
    }
    building_scheme_t& scheme = s.building_schemes[0];
    scheme.look_count = 2;
    scheme.looks[0] = 0;
    scheme.looks[1] = 1;
    fill_model(s.models[0], parts[2]);
    for (int l = 0; l < 2; ++l) {
      model_look_t& look = s.model_looks[l];
      look.model = 0;
      look.materials[0] = 0;
      // Only look 0 has a flare; -1 means none, which lets a test choose by look alone.
      look.flare = l == 0 ? 0 : -1;
    }
    // The controller only borrows the server, so its pointer is cleared before the server goes.
    ctrl->resource_server = server.get();
    return s;
  }
  int32_t node(float x, float y, float z, float dx = 0, float dz = 1) {
    const float p[3] = {x, y, z};
    const int32_t n = ctrl->find_or_add_node(p);
    node_t& r = ctrl->map.node_array[n];
    // Written whether the node was found or added, so a second call at the same place overrides
    // the first direction.
    r.direction[0] = dx;
    r.direction[2] = dz;
    return n;
  }
  // An edge from (0, 0, 0) along +z, with back nodes 2 and 3.
  edge_t& buildings_edge(float length, int32_t first_look = -1, int32_t seed = 0, float rise = 0) {
    const int32_t i = ctrl->alloc_edge();
    edge_t& e = ctrl->map.edge_array[i];
    e.type = EDGE_BUILDINGS;
    e.look = 0;
    e.nodes[0] = node(0, 0, 0);
    // Only the end node is raised, and the edge's length stays the value passed in: with length
    // 300 and rise 900 the nodes are about 949 apart.
    e.nodes[1] = node(0, rise, length);
    e.nodes[2] = node(-1000, 0, 0);
    e.nodes[3] = node(-1000, 0, length);
    e.buildings.length = length;
    e.buildings.first_look = first_look;
    e.buildings.seed = seed;
    return e;
  }
  edge_t& model_edge(int32_t look) {
    const int32_t i = ctrl->alloc_edge();
    edge_t& e = ctrl->map.edge_array[i];
    e.type = EDGE_MODEL;
    e.look = look;
    e.nodes[0] = node(5000, 0, 5000);
    // Unit scale keeps sizes as given, so the model's point (200, 0, 0) lands at x = 5200 when
    // unrotated.
    for (int k = 0; k < 3; ++k) e.model.scale[k] = 1;
    return e;
  }
  segment_t& fresh() {
    // This destroys the previous segment, so references from an earlier call become invalid.
    segment = std::make_unique<segment_t>();
    return *segment;
  }

  // Declared first and so destroyed last of these members, after the controller and the segment.
  ode_hold_t ode;
  std::unique_ptr<hook_ctrl_t> ctrl;
  std::unique_ptr<segment_t> segment;
  std::vector<test_part_t> parts;
};
