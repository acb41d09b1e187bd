// The road probe and road-projected marks over a flat road trimesh in the
// game world's road space.
#include "game/road_marks.h"

#include <gtest/gtest.h>

#include <vector>

#include "base/geom_category.h"
#include "game_fixture.h"

namespace {

// A flat grid of n x n quads of the given size around the origin at height
// 0, its triangles facing up.
struct flat_road_t {
  std::vector<float> vertices;
  std::vector<uint32_t> indices;
  dTriMeshDataID data = nullptr;
  dGeomID geom = nullptr;

  void build(dSpaceID space, int n, float quad, uint32_t category) {
    const float half = n * quad * 0.5f;
    for (int j = 0; j <= n; ++j)
      for (int i = 0; i <= n; ++i) vertices.insert(vertices.end(), {i * quad - half, 0.0f, j * quad - half});
    for (int j = 0; j < n; ++j)
      for (int i = 0; i < n; ++i) {
        const uint32_t a = j * (n + 1) + i, b = a + 1, c = a + (n + 1), d = c + 1;
        indices.insert(indices.end(), {a, c, b, b, c, d});
      }
    data = dGeomTriMeshDataCreate();
    dGeomTriMeshDataBuildSingle(data, vertices.data(), 12, static_cast<int>(vertices.size() / 3), indices.data(),
                                static_cast<int>(indices.size()), 12);
    geom = dCreateTriMesh(space, data, nullptr, collect_probe_triangles, nullptr);
    dGeomSetCategoryBits(geom, category);
  }
  ~flat_road_t() {
    if (geom) dGeomDestroy(geom);
    if (data) dGeomTriMeshDataDestroy(data);
  }
};

class road_marks_test : public game_world_test {
 protected:
  void SetUp() override {
    game_world_test::SetUp();
    c = ctrl_of(start());
    ASSERT_NE(c, nullptr);
  }
  void TearDown() override {
    road.reset();
    game_world_test::TearDown();
  }
  void lay(int n, float quad, uint32_t category = GEOM_ROAD_SURFACE + 3) {
    road = std::make_unique<flat_road_t>();
    road->build(c->road_collision_world, n, quad, category);
  }
  game_ctrl_t* c = nullptr;
  std::unique_ptr<flat_road_t> road;
};

TEST(clip_segment, the_crossing_is_taken_from_the_lower_end) {
  const float a[3] = {0, 0, 0}, b[3] = {10, 20, 30};
  float out[3];
  clip_segment_at_plane(a, b, 0, 5, out);
  EXPECT_FLOAT_EQ(out[1], 10);
  EXPECT_FLOAT_EQ(out[2], 15);
  clip_segment_at_plane(b, a, 0, 5, out);
  EXPECT_FLOAT_EQ(out[1], 10);
  // A segment lying in the plane gives its lower end.
  const float p[3] = {5, 1, 2}, q[3] = {5, 3, 4};
  clip_segment_at_plane(p, q, 0, 5, out);
  EXPECT_FLOAT_EQ(out[1], 1);
}

TEST_F(road_marks_test, a_mark_on_a_flat_road_is_the_road_clipped_to_its_box) {
  lay(10, 100);
  const float p[3] = {30, 0, -20}, h[3] = {150, 50, 120};
  orvex::quat_t q;
  projected_mark_t* m = c->project_onto_road(p, h, q, false);
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(m->capacity, 512);
  EXPECT_EQ(m->colour, 0xFFFFFFFFu);
  ASSERT_GT(m->vertex_count, 0);
  EXPECT_EQ(m->index_count % 3, 0);
  float area = 0;
  for (int32_t i = 0; i < m->vertex_count; ++i) {
    const float* v = m->positions + 3 * i;
    EXPECT_GE(v[0], p[0] - h[0] - 1e-3f);
    EXPECT_LE(v[0], p[0] + h[0] + 1e-3f);
    EXPECT_GE(v[2], p[2] - h[2] - 1e-3f);
    EXPECT_LE(v[2], p[2] + h[2] + 1e-3f);
    EXPECT_NEAR(v[1], 0, 1e-3f);
    EXPECT_GE(m->uvs[2 * i], -1e-5f);
    EXPECT_LE(m->uvs[2 * i], 1 + 1e-5f);
  }
  for (int32_t t = 0; t < m->index_count; t += 3) {
    const float* a = m->positions + 3 * m->indices[t];
    const float* b = m->positions + 3 * m->indices[t + 1];
    const float* d = m->positions + 3 * m->indices[t + 2];
    area += std::fabs((b[0] - a[0]) * (d[2] - a[2]) - (d[0] - a[0]) * (b[2] - a[2])) * 0.5f;
    // Seen from above no triangle winds counter-clockwise (the clipped fans
    // hold a few of no area), as the mark's proto tells the passes.
    EXPECT_LE((b[2] - a[2]) * (d[0] - a[0]) - (b[0] - a[0]) * (d[2] - a[2]), 1e-3f) << "triangle " << t / 3;
  }
  // The clipped mesh covers the box's footprint.
  EXPECT_NEAR(area, 4 * h[0] * h[2], 1.0f);
  c->release_decal(m);
  EXPECT_EQ(c->live_marks(false), 0);
}

// A released mark serves the next projection: it holds nothing of its last
// place, and marks past the spares kept go back to their list.
TEST_F(road_marks_test, a_mark_projected_again_holds_only_its_new_place) {
  lay(10, 100);
  orvex::quat_t q;
  const float h[3] = {50, 50, 50}, on[3] = {0, 0, 0}, off[3] = {5000, 0, 5000};
  projected_mark_t* m = c->project_onto_road(on, h, q, false);
  ASSERT_GT(m->vertex_count, 0);
  c->release_decal(m);
  projected_mark_t* again = c->project_onto_road(off, h, q, false);
  EXPECT_EQ(again, m) << "the spare is taken";
  EXPECT_EQ(again->vertex_count, 0);
  EXPECT_EQ(again->index_count, 0);
  EXPECT_FLOAT_EQ(again->position[0], 5000.0f);
  c->release_decal(again);
  again = c->project_onto_road(on, h, q, false);
  EXPECT_EQ(again->vertex_count, m->vertex_count);
  c->release_decal(again);

  std::vector<projected_mark_t*> many;
  for (size_t i = 0; i < max_spare_small_marks + 10; ++i) many.push_back(c->project_onto_road(on, h, q, false));
  EXPECT_EQ(c->live_marks(false), static_cast<int>(many.size()));
  for (projected_mark_t* k : many) c->release_decal(k);
  EXPECT_EQ(c->live_marks(false), 0);
  EXPECT_EQ(c->small_marks.count(), static_cast<int>(max_spare_small_marks));
}

TEST_F(road_marks_test, a_turned_box_clips_along_its_own_axes) {
  lay(10, 100);
  const float p[3] = {0, 0, 0}, h[3] = {200, 50, 50};
  orvex::quat_t q;
  const float ypr[3] = {0, 90, 0};
  q.set_ypr(ypr);
  projected_mark_t* m = c->project_onto_road(p, h, q, true);
  ASSERT_GT(m->vertex_count, 0);
  EXPECT_EQ(m->capacity, 2048);
  // The long side now runs along z.
  for (int32_t i = 0; i < m->vertex_count; ++i) {
    EXPECT_LE(std::fabs(m->positions[3 * i]), 50 + 1e-2f);
    EXPECT_LE(std::fabs(m->positions[3 * i + 2]), 200 + 1e-2f);
  }
  c->release_decal(m);
  EXPECT_EQ(c->live_marks(true), 0);
}

TEST_F(road_marks_test, a_small_mark_keeps_the_triangles_that_fitted_below_509_vertices) {
  lay(40, 50);
  const float p[3] = {0, 0, 0}, h[3] = {900, 50, 900};
  orvex::quat_t q;
  projected_mark_t* m = c->project_onto_road(p, h, q, false);
  EXPECT_GE(m->vertex_count, 509);
  EXPECT_LE(m->vertex_count, 512);
  for (int32_t t = 0; t < m->index_count; ++t) EXPECT_LT(m->indices[t], m->vertex_count);
  c->release_decal(m);
}

// The projection turns the road's contacts with its box down only while it
// runs: the trimesh's own per-triangle callback is back after it.
int count_triangle(dGeomID, dGeomID, int) { return 1; }

TEST_F(road_marks_test, a_projection_leaves_the_road_its_own_triangle_callback) {
  lay(10, 100);
  dGeomTriMeshSetCallback(road->geom, count_triangle);
  const float p[3] = {0, 0, 0}, h[3] = {100, 50, 100};
  orvex::quat_t q;
  projected_mark_t* m = c->project_onto_road(p, h, q, false);
  EXPECT_GT(m->vertex_count, 0);
  EXPECT_EQ(dGeomTriMeshGetCallback(road->geom), &count_triangle);
  c->release_decal(m);
}

TEST_F(road_marks_test, obstacles_and_the_static_world_carry_no_marks) {
  lay(10, 100, GEOM_OBSTACLE);
  const float p[3] = {0, 0, 0}, h[3] = {100, 50, 100};
  orvex::quat_t q;
  projected_mark_t* m = c->project_onto_road(p, h, q, false);
  EXPECT_EQ(m->vertex_count, 0);
  c->release_decal(m);
}

TEST_F(road_marks_test, a_mark_fades_with_its_distance_from_the_camera) {
  lay(4, 100);
  const float p[3] = {0, 0, 0}, h[3] = {50, 50, 50};
  orvex::quat_t q;
  projected_mark_t* m = c->project_onto_road(p, h, q, false);
  ASSERT_GT(m->vertex_count, 0);
  const float camera[3] = {20000, 0, 0};  // 4e8 away
  c->set_decal_fade(6.25e8f, 2.25e8f, camera);
  const uint32_t green = 0xFF00FF00u;
  c->draw_decal_tinted(m, nullptr, &green);
  EXPECT_EQ(m->colour, (143u << 24) | 0x00FF00u);
  c->draw_decal_tinted(m, nullptr, nullptr);
  EXPECT_EQ(m->colour, 0xFF000000u + 143u * 0x010101u);
  c->draw_decal_faded(m, nullptr, 0.5f);
  EXPECT_EQ(m->colour, 0xFF000000u + 71u * 0x010101u);
  // Near: the colour as given, or kept.
  const float near[3] = {100, 0, 0};
  c->set_decal_fade(6.25e8f, 2.25e8f, near);
  c->draw_decal_tinted(m, nullptr, &green);
  EXPECT_EQ(m->colour, green);
  c->draw_decal_tinted(m, nullptr, nullptr);
  EXPECT_EQ(m->colour, green);
  // Beyond the far distance nothing changes.
  const float far[3] = {30000, 0, 0};
  c->set_decal_fade(6.25e8f, 2.25e8f, far);
  c->draw_decal_faded(m, nullptr, 1.0f);
  EXPECT_EQ(m->colour, green);
  c->release_decal(m);
}

TEST_F(road_marks_test, the_probe_finds_the_nearest_road_under_a_ray) {
  lay(10, 100);
  int tag = 7;
  dGeomSetData(road->geom, &tag);
  dGeomID ray = dCreateRay(nullptr, 300);
  dGeomSetCategoryBits(ray, GEOM_VEHICLE_RAY);
  dGeomRaySet(ray, 120, 100, -80, 0, -1, 0);
  road_probe_t hit{};
  ASSERT_TRUE(c->probe_road(ray, &hit));
  EXPECT_NEAR(hit.point[0], 120, 1e-3f);
  EXPECT_NEAR(hit.point[1], 0, 1e-3f);
  EXPECT_NEAR(hit.origin[1], 100, 1e-3f);
  EXPECT_EQ(hit.category, GEOM_ROAD_SURFACE + 3);
  EXPECT_EQ(hit.data, &tag);
  EXPECT_NEAR(hit.distance2, 100 * 100, 1e-1f);
  // A surface kind of 15 counts as 0; an obstacle is not a road.
  dGeomSetCategoryBits(road->geom, 15);
  ASSERT_TRUE(c->probe_road(ray, &hit));
  EXPECT_EQ(hit.category, 0u);
  dGeomSetCategoryBits(road->geom, GEOM_OBSTACLE);
  EXPECT_FALSE(c->probe_road(ray, &hit));
  dGeomRaySet(ray, 120, 500, -80, 0, -1, 0);  // out of reach
  dGeomSetCategoryBits(road->geom, GEOM_ROAD_SURFACE);
  EXPECT_FALSE(c->probe_road(ray, &hit));
  dGeomDestroy(ray);
}

// A batch of probes answers from one read of the road space, taken when the
// batch opens; after it closes, and in the next batch, the road is met as it
// stands then.
TEST_F(road_marks_test, a_batch_of_probes_reads_the_road_when_it_opens_and_not_after) {
  lay(10, 100);
  dGeomID ray = dCreateRay(nullptr, 300);
  dGeomSetCategoryBits(ray, GEOM_VEHICLE_RAY);
  dGeomRaySet(ray, 120, 150, -80, 0, -1, 0);
  road_probe_t hit{};
  auto height = [&] { return c->probe_road(ray, &hit) ? hit.point[1] : -1e9f; };
  c->begin_road_probes();
  EXPECT_NEAR(height(), 0, 1e-3f);
  dGeomRaySet(ray, -220, 150, 310, 0, -1, 0);
  EXPECT_NEAR(height(), 0, 1e-3f) << "the ray moves freely within the batch";
  c->end_road_probes();
  dGeomSetPosition(road->geom, 0, 100, 0);
  EXPECT_NEAR(height(), 100, 1e-3f) << "after the batch";
  c->begin_road_probes();
  EXPECT_NEAR(height(), 100, 1e-3f) << "in the next batch";
  c->end_road_probes();
  dGeomDisable(road->geom);
  EXPECT_EQ(height(), -1e9f);
  c->begin_road_probes();
  EXPECT_EQ(height(), -1e9f);
  c->end_road_probes();
  dGeomDestroy(ray);
}

}  // namespace
