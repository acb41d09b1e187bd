// Road models along the sides, turn arrows before a junction and the map's
// own signs, on straight curves built in code.
#include <cmath>
#include <vector>

#include "segment_fixture.h"

namespace {

// The tests call a segment's placing methods directly on a road edge, without a full build, and
// compare the positions and facings that come out with hand-worked numbers. The tables come first,
// because placing looks models and signs up through the controller and the tests hand each placed
// instance back through the same server. Slot arrays are lent from the stack, so a test detaches
// them from the segment when it is done.
class roadside_test : public segment_test {
 protected:
  resource_server_t& road_tables() {
    server = std::make_unique<resource_server_t>();
    // The counts are set before carve_tables, which lays the tables out by them. Two models make
    // index 1 valid, so a placed 1 can be told from a default 0.
    server->counts[RS_ROAD_MODELS] = 2;
    server->counts[RS_SIGNS] = 1;
    server->counts[RS_SIGN_MODELS] = 1;
    EXPECT_TRUE(server->carve_tables(0));
    server->signs[0].model = 0;
    ctrl->resource_server = server.get();
    return *server;
  }
  // A straight road along +z from the origin.
  edge_t road(float length) {
    edge_t e{};
    e.type = EDGE_ROAD;
    e.road.length = length;
    // Both sides start equal and without models. A test then fills in one side, so everything
    // placed comes from that side.
    e.road.right = {-1, 0, -1, 0, 0, 0, 0, 0, 1.0f, -1, 0, 0};
    e.road.left = e.road.right;
    // -1 means the edge has no signs; the sign test puts the index of its first record here.
    e.road.first_sign = -1;
    e.nodes[0] = node(0, 0, 0);
    // The nodes lie exactly the road length apart, so a fraction of the curve is the same fraction
    // of z: 0.5 of 1000 is z 500.
    e.nodes[1] = node(0, 0, length);
    return e;
  }
  // The ends are read from the controller's map, so the edge's nodes must be there already; the
  // edge itself need not be.
  edge_curve_t curve_of(const edge_t& e) {
    const node_t& a = ctrl->map.node_array[e.nodes[0]];
    const node_t& b = ctrl->map.node_array[e.nodes[1]];
    return edge_curve_t(a.position, a.direction, b.position, b.direction, e.road.length);
  }
};

TEST_F(roadside_test, road_models_stand_symmetric_about_the_middle_every_distance) {
  road_tables();
  const struct {
    uint32_t flags;
    int16_t distance;
    // Unshifted, the first model takes the middle, 500, then come 500 - 300 and 500 + 300; the
    // next pair, -100 and 1100, is off the road. Shifted, the row starts half a distance earlier,
    // at 350, then 50 and 650, and of the last pair -250 is dropped and 950 kept.
    std::vector<float> at;  // z of each model, in placing order
  } cases[] = {{0, 300, {500, 200, 800}},
               {EDGE_SHIFT_MODELS_RIGHT, 300, {350, 50, 650, 950}},
               {0, 0, {}},
               {0, -5, {}}};
  for (const auto& c : cases) {
    edge_t e = road(1000);
    e.flags = c.flags;
    e.road.right.model = 1;
    e.road.right.model_distance = c.distance;
    e.road.right.model_offset = 700;
    segment_t& s = fresh();
    placed_instance_t* slots[8] = {};
    s.objects = slots;
    // The slot count is worked out from the edge and length alone, before anything is placed, and
    // must equal what placing then fills.
    EXPECT_EQ(segment_t::road_model_slots(e, 1000), static_cast<int32_t>(c.at.size()));
    s.place_road_models(ctrl.get(), e, curve_of(e), 8);
    ASSERT_EQ(s.object_count, static_cast<int32_t>(c.at.size())) << c.flags << " " << c.distance;
    for (size_t k = 0; k < c.at.size(); ++k) {
      EXPECT_NEAR(slots[k]->position[2], c.at[k], 1e-2) << k;
      EXPECT_NEAR(slots[k]->position[0], -700, 1e-2) << "the right side of travel along +z";
      EXPECT_EQ(slots[k]->index, 1);
      // It faces the road: its forward (-z) turned towards +x.
      const orvex::vec_t f = slots[k]->orientation.get_cartes();
      EXPECT_NEAR(f.x, 1, 1e-4);
      server->release_road_model(ctrl.get(), slots[k]);
    }
    // The array ends with this pass, so the segment must not keep a pointer to it.
    s.objects = nullptr;
    s.object_count = 0;
  }
}

TEST_F(roadside_test, the_left_side_mirrors_the_right) {
  road_tables();
  edge_t e = road(1000);
  e.road.left.model = 0;
  // From the middle, 500, one distance each way gives 100 and 900; the next pair, -300 and 1300,
  // is off the road.
  e.road.left.model_distance = 400;
  e.road.left.model_offset = 500;
  segment_t& s = fresh();
  placed_instance_t* slots[8] = {};
  s.objects = slots;
  s.place_road_models(ctrl.get(), e, curve_of(e), 8);
  ASSERT_EQ(s.object_count, 3);  // 500, 100, 900
  EXPECT_NEAR(slots[0]->position[0], 500, 1e-2);
  EXPECT_NEAR(slots[0]->orientation.get_cartes().x, -1, 1e-4);
  for (int k = 0; k < 3; ++k) server->release_road_model(ctrl.get(), slots[k]);
  s.objects = nullptr;
}

TEST_F(roadside_test, turn_arrows_need_a_junction_and_room_before_it) {
  road_tables();
  edge_t e = road(900);
  edge_t junction{};
  junction.type = EDGE_PREFAB;
  for (int32_t& n : junction.nodes) n = -1;
  // The junction shares the edge's first node, so traffic reaches it at z 0 and the arrows are
  // measured from there.
  junction.nodes[0] = e.nodes[0];
  prefab_def_t pd{};
  // The definition already claims three nodes, so the first refusal is down to the empty slots of
  // the junction itself.
  pd.node_count = 3;
  segment_t& s = fresh();
  const edge_curve_t c = curve_of(e);
  EXPECT_FALSE(s.add_turn_arrows(e, junction, pd, c, 0, 50 / 900.0f, 900 / 900.0f, false)) << "no third node";
  junction.nodes[1] = 50;
  junction.nodes[2] = 51;
  EXPECT_FALSE(s.add_turn_arrows(e, junction, pd, c, 0, 50 / 900.0f, 900 / 900.0f, false)) << "tb = 1";
  // A refused call leaves the segment with no arrow arrays and a count of 0.
  EXPECT_EQ(s.arrow_positions, nullptr);
  EXPECT_EQ(s.arrow_vertex_count, 0);

  edge_t longer = road(2000);
  const edge_curve_t lc = curve_of(longer);
  const struct {
    int32_t node_slot;  // the slot of the junction that holds this edge's first node
    bool four_way;
    // The texture holds four images side by side, so image 3 spans u from 0.75 to 1. A quad has
    // four vertices of two floats, which puts the second quad's first u at index 8.
    int images[2];
  } cases[] = {{0, false, {1, 0}}, {1, false, {3, 1}}, {2, false, {3, 2}}, {1, true, {3, 0}}};
  for (const auto& k : cases) {
    // 60 is neither end of this edge, so just the slot set next can match it.
    for (int32_t& n : junction.nodes) n = 60;
    junction.nodes[k.node_slot] = longer.nodes[0];
    junction.nodes[3] = k.four_way ? 61 : -1;
    junction.nodes[4] = junction.nodes[5] = -1;
    pd.node_count = k.four_way ? 4 : 3;
    segment_t& a = fresh();
    ASSERT_TRUE(a.add_turn_arrows(longer, junction, pd, lc, 100, 50 / 2000.0f, 900 / 2000.0f, false));
    EXPECT_FLOAT_EQ(a.arrow_uvs[0], k.images[0] / 4.0f) << k.node_slot;
    EXPECT_FLOAT_EQ(a.arrow_uvs[2], (k.images[0] + 1) / 4.0f);
    EXPECT_FLOAT_EQ(a.arrow_uvs[8], k.images[1] / 4.0f) << k.node_slot;
    EXPECT_FLOAT_EQ(a.arrow_uvs[5], 1.0f);
    // Quad 1 lies d1 + 40 to d1 + 360 left of the curve (+x), on the carriageway
    // whose traffic drives towards the junction at the start; z 50, then 900.
    EXPECT_NEAR(a.arrow_positions[0], 140, 1e-2);
    EXPECT_NEAR(a.arrow_positions[3], 460, 1e-2);
    // Vertex 2's z: the end fraction 900 / 2000 = 0.45 times the length of 2000.
    EXPECT_NEAR(a.arrow_positions[2 * 3 + 2], 900, 1e-1);
    EXPECT_GT(a.arrow_normals[1], 0.0f);
  }
}

TEST_F(roadside_test, an_edge_sign_with_bit_28_faces_back_on_the_other_side) {
  road_tables();
  edge_t e = road(1000);
  for (int k = 0; k < 2; ++k) {
    const int32_t i = ctrl->alloc_sign();
    sign_t& s = ctrl->map.sign_array[i];
    s.sign_def = 0;
    // Signs of one edge lie in a row and share its number; the walk starts at first_sign and ends
    // at the first record with another number.
    s.edge = 7;
    s.offset = 300;
    s.curve_pos = 0.5f;
    s.height = 50;
    s.selector = k == 1 ? uint32_t{SIGN_LEFT_SIDE} : 0u;
  }
  const int32_t other = ctrl->alloc_sign();
  ctrl->map.sign_array[other].edge = 8;  // another edge's: the walk stops
  e.road.first_sign = 0;
  segment_t& s = fresh();
  sign_instance_t* slots[4] = {};
  s.signs = slots;
  ASSERT_EQ(s.place_edge_signs(ctrl.get(), e, curve_of(e), 4), 2);
  // The first on the right of travel (-x) facing along it; the turned one on the left facing back.
  EXPECT_NEAR(slots[0]->matrix.m[3], -300, 1e-2);
  // Elements 3, 7 and 11 hold the position: x from the offset, y from the height, z from 0.5 of
  // 1000.
  EXPECT_NEAR(slots[0]->matrix.m[7], 50, 1e-2);
  EXPECT_NEAR(slots[0]->matrix.m[11], 500, 1e-1);
  EXPECT_NEAR(slots[0]->orientation.get_cartes().z, 1, 1e-4);
  EXPECT_NEAR(slots[1]->matrix.m[3], 300, 1e-2);
  EXPECT_NEAR(slots[1]->orientation.get_cartes().z, -1, 1e-4);
  EXPECT_EQ(slots[0]->sign_record, 0);
  EXPECT_EQ(slots[1]->sign_record, 1);
  for (int k = 0; k < 2; ++k) server->release_sign(slots[k]);
  // A definition the data lacks places nothing.
  ctrl->map.sign_array[0].sign_def = 9;
  ctrl->map.sign_array[1].sign_def = 9;
  EXPECT_EQ(s.place_edge_signs(ctrl.get(), e, curve_of(e), 4), 0);
  EXPECT_TRUE(log.contains("sign definition 9 does not exist"));
  s.signs = nullptr;
}

}  // namespace
