/*
 * Checks the map's in-memory side: the blinking light's phases, the growing record arrays, and the
 * queries that look up cities, sky layers and headquarters. Each test builds its records directly
 * or with the helpers of map_builders.h, calls one query and compares the result. The queries
 * reach city texts and sky layers through a world interface, which a recording double stands in
 * for, so the layer masks shown can be compared in order. The query tests pass an explicit list of
 * live item indices where the query takes one.
 */
#include "road/map/map_data.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "map_builders.h"

namespace {

// City lookups answer null for an index outside the list, and each mask passed to show_area_parts
// is kept in call order, so a test sees both which masks came and how many.
class world_double_t : public map_world_t {
 public:
  struct city_t {
    std::string name, welcome;
  };
  std::vector<city_t> cities;
  std::vector<uint32_t> shown;

  const char* city_name(int32_t c) const override { return valid(c) ? cities[c].name.c_str() : nullptr; }
  const char* city_welcome(int32_t c) const override { return valid(c) ? cities[c].welcome.c_str() : nullptr; }
  void show_area_parts(uint32_t mask) override { shown.push_back(mask); }

 private:
  bool valid(int32_t c) const { return c >= 0 && c < static_cast<int32_t>(cities.size()); }
};

// The comparison is by bytes, so it covers the whole record without naming its fields; even a
// negative zero would count as not zero.
bool is_zero(const node_t& n) {
  static const node_t zero{};
  return std::memcmp(&n, &zero, sizeof n) == 0;
}

TEST(light_phase, first_frame_advances_and_a_timer_landing_on_eight_waits) {
  // Phase p lights bit 0x80 >> p. The first update leaves phase 0 however short the frame is, and
  // starts phase 1 at 1.5 seconds, not at 0, so that phase has 6.5 seconds left.
  light_phase_t l;
  EXPECT_EQ(l.mask, 0x80);
  l.update(0.016);
  EXPECT_EQ(l.phase, 1);
  EXPECT_FLOAT_EQ(l.timer, 1.5f);
  EXPECT_EQ(l.mask, 0x40);
  // 1.5 + 6.5 is 8.0 exactly: not above it yet.
  l.update(6.5);
  EXPECT_EQ(l.phase, 1);
  // 8 + 1/64 is exact in a float and is above 8, so the phase ends. The timer restarts at 0: the
  // 1/64 left over is dropped, not carried on.
  l.update(1.0 / 64);
  EXPECT_EQ(l.phase, 2);
  EXPECT_FLOAT_EQ(l.timer, 0.0f);
  EXPECT_EQ(l.mask, 0x20);
  // 7.9 + 0.1 rounds to 8.0 in the float timer.
  l.timer = 7.9f;
  l.update(0.1);
  EXPECT_EQ(l.phase, 2);
  l.update(0.01);
  EXPECT_EQ(l.phase, 3);
}

TEST(light_phase, a_cycle_is_eight_phases_of_eight_and_six_and_a_half_seconds) {
  light_phase_t l;
  // A zero-length first frame is enough to enter phase 1, which is where the counted cycle starts.
  l.update(0);
  const uint8_t want_phase[] = {2, 3, 4, 5, 6, 7, 0, 1};
  const uint8_t want_mask[] = {0x20, 0x10, 0x08, 0x04, 0x02, 0x01, 0x80, 0x40};
  // A binary fraction keeps each sum exact, so the timer can land on 8.0 precisely and the next
  // frame passes it without rounding.
  const double frame = 1.0 / 64;
  double total = 0;
  for (int k = 0; k < 8; ++k) {
    // The rest is read from the timer because not each phase starts at 0: from 1.5 it is 6.5
    // seconds, from 0 it is 8.
    double rest = 8.0 - l.timer;
    l.update(rest);
    ASSERT_EQ(l.phase, (k + 1) % 8) << "still in its phase at exactly 8.0";
    l.update(frame);
    total += rest + frame;
    EXPECT_EQ(l.phase, want_phase[k]);
    EXPECT_EQ(l.mask, want_mask[k]);
    EXPECT_EQ(__builtin_popcount(l.mask), 1);
  }
  // Each phase ends one frame after its timer reached 8.0.
  EXPECT_DOUBLE_EQ(total - 8 * frame, 58.0);
}

TEST(map_data, find_or_add_node_merges_below_a_squared_distance_of_0_1) {
  struct {
    float dx, dy, dz;
    bool merged;
  } cases[] = {
      {0.3f, 0, 0, true},        // 0.09
      {0.32f, 0, 0, false},      // 0.1024
      {0, 0, -0.3f, true},       //
      {0.2f, 0.2f, 0.1f, true},  // 0.09 over three axes
      {0, 0.32f, 0, false},
  };
  for (auto& c : cases) {
    map_data_t m;
    ASSERT_TRUE(m.init_storage());
    const float p[3] = {100, 5, -200};
    ASSERT_EQ(m.find_or_add_node(p), 0);
    // The limit applies to the squared distance: 0.3 gives 0.09 and merges, 0.32 gives 0.1024 and
    // does not, although both are far below 0.1 as plain distances squared by eye would suggest.
    const float q[3] = {p[0] + c.dx, p[1] + c.dy, p[2] + c.dz};
    int32_t i = m.find_or_add_node(q);
    EXPECT_EQ(i, c.merged ? 0 : 1) << c.dx << " " << c.dy << " " << c.dz;
    EXPECT_EQ(m.node_array.count(), c.merged ? 1 : 2);
    // Merged or new, the node must be unlinked and have no direction yet; add_node in the builders
    // sets direction x to 1 instead.
    const node_t& n = m.node_array[i];
    EXPECT_EQ(n.backward_edge, -1);
    EXPECT_EQ(n.forward_edge, -1);
    EXPECT_EQ(n.road_name, -1);
    EXPECT_EQ(n.flags, 0u);
    EXPECT_EQ(n.direction[0], 0.0f);
  }
}

TEST(map_data, node_guard_reads_zero_after_growth_to_128) {
  map_data_t m;
  // Index -1 is readable in every state of the array and gives a node of zero bytes, so code may
  // follow an unused node slot without testing it first.
  EXPECT_TRUE(is_zero(m.node_array[-1])) << "before any storage";
  ASSERT_TRUE(m.init_storage());
  EXPECT_EQ(m.node_array.capacity(), 64);
  // The nodes lie 10 apart, a squared distance of 100, so none merge and the index equals the loop
  // count.
  for (int k = 0; k < 64; ++k) {
    const float p[3] = {10.0f * k, 0, 0};
    ASSERT_EQ(m.find_or_add_node(p), k);
  }
  EXPECT_EQ(m.node_array.capacity(), 64);
  const float p[3] = {-50, 7, 7};
  // The 65th node does not fit in 64 slots. Growth has to bring the zero guard along with the
  // records, or index -1 would read stray memory.
  ASSERT_EQ(m.find_or_add_node(p), 64);
  EXPECT_EQ(m.node_array.capacity(), 128);
  EXPECT_TRUE(is_zero(m.node_array[-1]));
  // An unused node slot of an edge reads the guard.
  int32_t e = add_road(m, 0, 1);
  m.edge_array[e].nodes[1] = -1;
  EXPECT_TRUE(is_zero(m.node_array[m.edge_array[e].nodes[1]]));
  EXPECT_EQ(m.node_array[64].position[0], -50.0f);
  m.release();
  // Releasing the storage has to leave index -1 readable too.
  EXPECT_TRUE(is_zero(m.node_array[-1]));
}

TEST(map_data, arrays_grow_by_their_steps) {
  // One map serves all four cases, since each case fills a different array. The lambdas capture
  // nothing and so convert to plain function pointers.
  map_data_t m;
  struct {
    const char* what;
    int32_t (*append)(map_data_t&);
    int32_t (*capacity)(const map_data_t&);
    int32_t step, per_append;
  } cases[] = {
      {"edges", [](map_data_t& d) { return d.alloc_edge(); },
       [](const map_data_t& d) { return d.edge_array.capacity(); }, 32, 1},
      {"signs", [](map_data_t& d) { return d.alloc_sign(); },
       [](const map_data_t& d) { return d.sign_array.capacity(); }, 16, 1},
      {"stamps", [](map_data_t& d) { return d.alloc_stamp_block(); },
       [](const map_data_t& d) { return d.stamp_array.capacity(); }, 64, 4},
      {"items", [](map_data_t& d) { return d.alloc_misc_item(); },
       [](const map_data_t& d) { return d.item_array.capacity(); }, 16, 1},
  };
  for (auto& c : cases) {
    // The index the next append must return. Stamps come in blocks of four, so 16 appends give 0,
    // 4, 8 up to 60 and fill the step of 64.
    int32_t want = 0;
    for (int k = 0; k < c.step / c.per_append; ++k) {
      ASSERT_EQ(c.append(m), want) << c.what;
      want += c.per_append;
    }
    EXPECT_EQ(c.capacity(m), c.step) << c.what;
    // One append past a full step adds exactly one more step: edges go from 32 to 64.
    EXPECT_EQ(c.append(m), want) << c.what;
    EXPECT_EQ(c.capacity(m), 2 * c.step) << c.what;
  }
  // Clearing keeps the storage.
  m.clear_records();
  EXPECT_EQ(m.edge_array.count(), 0);
  EXPECT_EQ(m.edge_array.capacity(), 64);
}

TEST(map_data, edge_type_of_missing_indices_is_zero) {
  map_data_t m;
  add_node(m, 0, 0, 0);
  add_node(m, 10, 0, 0);
  add_road(m, 0, 1);
  EXPECT_EQ(m.get_edge_type(0), EDGE_ROAD);
  // With one edge, index 1 is just past the end. Both sides of the range must answer 0 and not
  // read outside the array.
  EXPECT_EQ(m.get_edge_type(-1), 0);
  EXPECT_EQ(m.get_edge_type(1), 0);
  EXPECT_EQ(m.get_edge_type(-7), 0);
}

// City definition 0 is Reno and 1 is Elko; the items that place them on the map are added by each
// test.
class map_queries : public ::testing::Test {
 protected:
  void SetUp() override { world.cities = {{"Reno", "Welcome to Reno"}, {"Elko", "Welcome to Elko"}}; }

  int32_t add_city(int32_t city, float x0, float z0, float x1, float z1) {
    int32_t i = add_item(m, ITEM_CITY, (x0 + x1) / 2, 0, (z0 + z1) / 2);
    misc_item_t& c = m.item_array[i];
    // Two corners are not enough for the diagonal axes. For a square from 0 to 1000, lo and hi
    // both have (x - z) / 2 = 0; only a and b stretch that axis to -500 and 500. Without them the
    // box would shrink to the diagonal line.
    const float lo[3] = {x0, -10000, z0}, hi[3] = {x1, 10000, z1}, a[3] = {x0, 0, z1}, b[3] = {x1, 0, z0};
    bounds5_reset(c.bounds);
    for (const float* p : {lo, hi, a, b}) bounds5_extend(c.bounds, p);
    // Parameter 4 of a city item is the index of its definition.
    item_param(c, 4) = static_cast<uint32_t>(city);
    return i;
  }

  map_data_t m;
  world_double_t world;
};

TEST_F(map_queries, welcome_text_of_the_first_listed_city_holding_the_point) {
  // The squares overlap for x from 500 to 1000, so the order of this list decides which city
  // answers there.
  std::vector<int32_t> live = {add_city(0, 0, 0, 1000, 1000), add_city(1, 500, 0, 3000, 1000)};
  struct {
    float x, z;
    const char* want;
  } cases[] = {
      {1000, 500, "Welcome to Reno"},   // on the face x = 1000, inside Elko too
      {2000, 1000, "Welcome to Elko"},  // on the face z = 1000
      {1000.5f, 1000.5f, default_welcome_text},
      {-0.01f, 500, default_welcome_text},
  };
  for (auto& c : cases) {
    const float p[3] = {c.x, 0, c.z};
    EXPECT_STREQ(m.city_welcome_text(p, live, world), c.want) << c.x << " " << c.z;
  }
  // Only the live list counts.
  const float p[3] = {100, 0, 100};
  // Both cities are still on the map and the point lies inside Reno, yet an empty list gives the
  // default text.
  EXPECT_STREQ(m.city_welcome_text(p, {}, world), default_welcome_text);
}

TEST_F(map_queries, sky_switch_ends_switch_within_3000_in_x_and_z) {
  int32_t s = add_item(m, ITEM_SKY_SWITCH, 0, 0, 0);
  misc_item_t& sw = m.item_array[s];
  // The second end is moved far away so that each point is in range of one end at most. Parameter
  // 1 is the mask of end 0 and parameter 3 that of end 1.
  sw.points[1][0] = 100000;
  item_param(sw, 1) = LAYER_DESERT;
  item_param(sw, 3) = LAYER_SEA;
  std::vector<int32_t> live = {s};
  struct {
    float x, y, z;
    std::vector<uint32_t> want;
  } cases[] = {
      {3000, 0, 3000, {LAYER_DESERT}},
      {-3000, 5000, -3000, {LAYER_DESERT}},  // height does not count
      {3000.1f, 0, 0, {}},
      {0, 0, -3000.1f, {}},
      {103000, 0, 2999, {LAYER_SEA}},
  };
  for (auto& c : cases) {
    world.shown.clear();
    const float p[3] = {c.x, c.y, c.z};
    m.update_area_bits(p, live, world);
    EXPECT_EQ(world.shown, c.want) << c.x << " " << c.z;
  }
  // Both ends of two switches in range: each in turn, the last one stays.
  int32_t t = add_item(m, ITEM_SKY_SWITCH, 10, 0, 0);
  item_param(m.item_array[t], 1) = LAYER_HILLS | LAYER_MOUNTAINS;
  live.push_back(t);
  world.shown.clear();
  const float p[3] = {0, 0, 0};
  m.update_area_bits(p, live, world);
  // Switch s shows its first end; its second is at 100000, out of range. Switch t shows its first
  // end at x = 10, then its second, which was never placed and sits at the origin with mask 0.
  EXPECT_EQ(world.shown, (std::vector<uint32_t>{LAYER_DESERT, LAYER_HILLS | LAYER_MOUNTAINS, 0}));
}

TEST_F(map_queries, place_by_name_ignores_case_and_a_null_name_finds_nothing) {
  int32_t far_hq = add_item(m, ITEM_HEADQUARTERS, 6000, 0, 5000);
  int32_t near_hq = add_item(m, ITEM_HEADQUARTERS, 100, 0, 0);
  add_item(m, ITEM_HEADQUARTERS, 100, 0, 0);  // as near as the one before: the first stays
  int32_t c = add_city(1, 4000, 4000, 6000, 6000);
  misc_item_t& city = m.item_array[c];
  // Point 1 of a city is where the player is put, parameter 3 the heading in degrees and parameter
  // 5 the sky layers to show.
  city.points[1][0] = 5000;
  city.points[1][2] = 5000;
  item_param(city, 3) = 90;
  item_param(city, 5) = LAYER_HILLS;
  m.start_position[0] = 42;

  float pos[3] = {90, 0, 0}, q[4] = {9, 9, 9, 9};
  // The position moves first and the search follows from there: from (5000, 5000) the far
  // headquarters is 1000 away. Measured from the caller's x = 90, the near one would have won.
  EXPECT_EQ(m.find_place_by_name("eLKO", pos, q, world), far_hq);
  EXPECT_FLOAT_EQ(pos[0], 5000);
  EXPECT_FLOAT_EQ(pos[2], 5000);
  // A turn of 90 degrees about y is stored by its half angle, so the first and third parts are cos
  // 45 and sin 45.
  EXPECT_NEAR(q[0], std::sqrt(0.5), 1e-6);
  EXPECT_NEAR(q[2], std::sqrt(0.5), 1e-6);
  EXPECT_EQ(q[1], 0);
  EXPECT_EQ(q[3], 0);
  EXPECT_EQ(world.shown, std::vector<uint32_t>{LAYER_HILLS});

  // No city of that name: the caller's place stays and its nearest headquarters is found.
  world.shown.clear();
  float pos2[3] = {90, 0, 0}, q2[4] = {0, 1, 0, 0};
  EXPECT_EQ(m.find_place_by_name("Nowhere", pos2, q2, world), near_hq);
  EXPECT_EQ(pos2[0], 90);
  EXPECT_EQ(q2[1], 1);
  EXPECT_TRUE(world.shown.empty());

  float pos3[3] = {1, 1, 1}, q3[4] = {0, 1, 0, 0};
  // A null name puts the caller at the map's start with no rotation, and does not look for a
  // headquarters even though three exist.
  EXPECT_EQ(m.find_place_by_name(nullptr, pos3, q3, world), -1);
  EXPECT_EQ(pos3[0], 42);
  EXPECT_EQ(q3[0], 1);
  EXPECT_EQ(q3[1], 0);
  EXPECT_TRUE(world.shown.empty());
}

TEST_F(map_queries, place_by_name_without_headquarters_is_minus_one) {
  add_city(0, 0, 0, 100, 100);
  float pos[3] = {0, 0, 0}, q[4] = {1, 0, 0, 0};
  // The city is found, but the result is a headquarters index, so with none on the map it is still
  // -1.
  EXPECT_EQ(m.find_place_by_name("reno", pos, q, world), -1);
}

// Each definition once, in index order, whatever the order and number of its
// squares; other items and a word past the signed range name none.
TEST(map_data, placed_cities_are_the_definitions_of_the_city_items) {
  map_data_t m;
  ASSERT_TRUE(m.init_storage());
  const uint32_t defs[] = {4, 1, 4, 0xFFFFFFFFu, 1};
  // As a signed index 0xFFFFFFFF is -1, which is no definition. The gas station below carries 2 in
  // the same parameter, so an answer holding 2 would mean the item type was not checked.
  for (uint32_t d : defs) item_param(m.item_array[add_item(m, ITEM_CITY, 0, 0, 0)], 4) = d;
  item_param(m.item_array[add_item(m, ITEM_GAS_STATION, 0, 0, 0)], 4) = 2;
  EXPECT_EQ(m.placed_cities(), (std::vector<int32_t>{1, 4}));
  m.release();
}

}  // namespace
