#include "world/geo_query.h"

#include "world_fixture.h"

namespace {

class geo_query_test : public world_test {
 protected:
  void SetUp() override {
    world_test::SetUp();
    geo = new tri_geo_t;
    ASSERT_NE(geo, nullptr);
  }
  void TearDown() override {
    geo->release();
    world_test::TearDown();
  }
  // Every item word handed out, in order.
  std::vector<uint32_t> drain(cd_query_t& q, std::vector<float>* ts = nullptr) {
    std::vector<uint32_t> out;
    cd_item_rec_t rec{};
    float t = -1;
    while (q.next(&rec, &t)) {
      out.push_back(rec.item);
      if (ts) ts->push_back(t);
    }
    return out;
  }
  tri_geo_t* geo = nullptr;
};

TEST_F(geo_query_test, a_segment_meets_the_triangles_it_crosses_in_local_coordinates) {
  geo->add_floor(0, 0, 10);     // items 0, 1
  geo->add_floor(0, 100, 110);  // items 2, 3
  geo->build(1);
  geo->position[0] = 1000.0f;
  cd_query_t q;
  const float a[3] = {1002, 5, 3}, b[3] = {1002, -5, 3};
  ASSERT_TRUE(q.begin_segment(geo, a, b, nullptr, 0x55));
  std::vector<float> ts;
  EXPECT_EQ(drain(q, &ts), std::vector<uint32_t>{0});
  EXPECT_FLOAT_EQ(ts[0], 0.5f);
  EXPECT_EQ(geo->last_flags, 0x55u);
  // Vertical: no delta on x and z, so no slab crossing on them.
  EXPECT_EQ(q.inverse_delta[0], 0.0f);
  EXPECT_EQ(q.inverse_delta[2], 0.0f);
  EXPECT_FLOAT_EQ(q.inverse_delta[1], -0.1f);
  q.reset();
  EXPECT_EQ(geo->releases, 1);
}

TEST_F(geo_query_test, a_start_node_standing_for_another_tree_is_followed) {
  geo->add_floor(0, 0, 10);
  geo->build(1);
  aabb_node_t proxy;
  aabb_set_external(&proxy, geo->root);
  cd_query_t q;
  const float a[3] = {2, 5, 3}, b[3] = {2, -5, 3};
  ASSERT_TRUE(q.begin_segment(geo, a, b, &proxy, 0));
  EXPECT_EQ(drain(q), std::vector<uint32_t>{0});
  q.reset();
  EXPECT_EQ(geo->releases, 0);
}

TEST_F(geo_query_test, a_segment_inside_a_leaf_box_is_accepted_without_crossing_a_face) {
  geo->add_floor(0, 0, 10);
  geo->build(2);
  ASSERT_TRUE(aabb_is_leaf(geo->root));
  cd_query_t q;
  // Within the leaf's margin above the floor; crosses no face of the box.
  const float a[3] = {2, 0.5f, 2}, b[3] = {3, 0.6f, 3};
  EXPECT_TRUE(q.begin_segment(geo, a, b, nullptr, 0));
  EXPECT_EQ(q.leaves.size(), 1u);
  EXPECT_TRUE(drain(q).empty()) << "the triangles themselves are missed";
  q.reset();
}

TEST_F(geo_query_test, leaves_are_stepped_newest_first) {
  geo->add({{0, 0, 0}, {0, 0, 10}, {10, 0, 0}});       // lower side of the split
  geo->add({{100, 0, 0}, {100, 0, 10}, {110, 0, 0}});  // upper side
  geo->build(1);
  cd_query_t q;
  const float a[3] = {-10, -10, -10}, b[3] = {120, 10, 20};
  ASSERT_TRUE(q.begin_box(geo, b, a, nullptr));
  // The lower child is collected first, so it is visited last.
  EXPECT_EQ(drain(q), (std::vector<uint32_t>{1, 0}));
  q.reset();
}

TEST_F(geo_query_test, box_queries_test_items_only_in_leaves_of_two_or_more) {
  struct case_t {
    uint16_t per_leaf;
    float lo[3], hi[3];
    std::vector<uint32_t> want;
  } cases[] = {
      // The leaf's margin reaches 1 past its item; the item's own box misses.
      {1, {10.2f, -0.5f, 2}, {10.5f, 0.5f, 3}, {0}},
      // Touching: the query's maximum equals the item box's minimum.
      {2, {-5, -5, -5}, {0, 0, 0}, {0}},
      // Two items in a leaf: only the one whose box meets the query.
      {2, {-0.5f, -0.5f, -0.5f}, {0.5f, 0.5f, 0.5f}, {0}},
      {2, {10.2f, -0.5f, 2}, {10.5f, 0.5f, 3}, {}},
      {2, {20.5f, -0.5f, 2}, {21, 0.5f, 3}, {1}},
  };
  for (const case_t& c : cases) {
    tri_geo_t* g = new tri_geo_t;
    g->add({{0, 0, 0}, {0, 0, 10}, {10, 0, 0}});
    g->add({{20.5f, 0, 0}, {20.5f, 0, 10}, {30, 0, 0}});
    g->build(c.per_leaf);
    cd_query_t q;
    q.begin_box(g, c.lo, c.hi, nullptr);
    std::vector<uint32_t> got;
    cd_item_rec_t rec{};
    while (q.next(&rec, nullptr)) got.push_back(rec.item);
    EXPECT_EQ(got, c.want) << c.per_leaf << " " << c.lo[0];
    q.reset();
    g->release();
  }
}

TEST_F(geo_query_test, stop_answers_end_the_segment_iteration) {
  for (int i = 0; i < 3; ++i) geo->add_floor(float(i) * 10, 0, 10);
  geo->build(1);
  const float a[3] = {2, 50, 3}, b[3] = {2, -50, 3};
  struct case_t {
    int32_t hit, miss;
    size_t want;
    bool stopped;
  } cases[] = {{1, 0, 3, false}, {CD_HIT_STOP, 0, 1, true}, {1, CD_MISS_STOP, 0, true}};
  cd_query_t q;
  for (const case_t& c : cases) {
    geo->hit_result = c.hit;
    geo->miss_result = c.miss;
    geo->tests = 0;
    ASSERT_TRUE(q.begin_segment(geo, a, b, nullptr, 0));
    EXPECT_EQ(drain(q).size(), c.want) << c.hit << " " << c.miss;
    EXPECT_EQ(q.stopped, c.stopped);
    if (c.miss) {
      EXPECT_EQ(geo->tests, 1) << "nothing is tested after the stop";
    }
    q.reset();
  }
  // A stopped query does not carry over into the next one on the same iterator.
  geo->hit_result = 1;
  geo->miss_result = 0;
  ASSERT_TRUE(q.begin_segment(geo, a, b, nullptr, 0));
  EXPECT_EQ(drain(q).size(), 3u);
  q.reset();
}

TEST_F(geo_query_test, reset_releases_the_root_once_even_when_the_setup_failed) {
  cd_query_t q;
  const float a[3] = {0, 1, 0}, b[3] = {0, -1, 0};
  EXPECT_FALSE(q.begin_segment(geo, a, b, nullptr, 0));  // no tree: no root
  q.reset();
  q.reset();
  EXPECT_EQ(geo->root_requests, 1);
  EXPECT_EQ(geo->releases, 1);

  geo->add_floor(0, 0, 10);
  geo->build(1);
  const float far_a[3] = {500, 1, 500}, far_b[3] = {500, -1, 500};
  EXPECT_FALSE(q.begin_segment(geo, far_a, far_b, nullptr, 0));  // nothing collected
  q.reset();
  EXPECT_EQ(geo->releases, 2);
  // A start node given by the caller is not released.
  EXPECT_TRUE(q.begin_segment(geo, a, b, geo->root, 0));
  q.reset();
  EXPECT_EQ(geo->releases, 2);
  {
    cd_query_t running;
    ASSERT_TRUE(running.begin_box(geo, a, b, nullptr));
  }
  EXPECT_EQ(geo->releases, 3) << "a query dropped while running releases its root";
}

}  // namespace
