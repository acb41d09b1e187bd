// The world map and sky entities over directories the world tool builds:
// streaming with a test clock, the visibility walk and its frame marks, the
// collision object's triangles and refits, and the sky's camera translation.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "base/class_record.h"
#include "base/light_values.h"
#include "engine/vfs/temp_tree.h"
#include "module/frame/module_fixture.h"
#include "support/log_capture.h"
#include "vx/codes.h"
#include "vx/gfx.h"
#include "vx/item.h"
#include "vx/render.h"
#include "world/map_collision_geo.h"
#include "world/map_entity.h"
#include "world/sky_entity.h"
#include "world/world_types.h"
#include "world_text.h"

namespace {

// A queued proto: the mesh's geometry item, the part, the model matrix and the lightmap.
struct queued_t {
  c_item_t* geometry;
  int part;
  // The pointer is kept as it came, not the sixteen floats, so it can be read only while its owner
  // keeps the matrix alive.
  const float* matrix;
  c_item_t* lmap;
};

// Puts a map or sky entity under the test's control: time comes from fields, and protos are
// recorded in place of being queued for rendering.
template <class Base>
class clocked_t : public Base {
 public:
  // The clock and the frame step are independent. Setting one does not move the other, so a test
  // that lets time pass sets whichever the code under test reads, or both.
  float clock = 0.0f;
  float step = 0.0f;
  // Grows over successive draws; a test that wants a single draw's protos has to clear it first.
  std::vector<queued_t> queued;
  float sky_matrix[16] = {};

 protected:
  float now() const override { return clock; }
  float frame_time() const override { return step; }
  void insert_proto(r_proto_t* proto) override {
    // A proto without a packet is recorded with a null geometry and part -1.
    queued.push_back({proto->ipacket ? proto->ipacket->item : nullptr, proto->ipacket ? proto->ipacket->index : -1,
                      proto->matrix, proto->lmap});
  }
};

class test_map_t : public clocked_t<map_e> {};

class test_sky_t : public clocked_t<sky_e> {
 protected:
  // Copies the matrix into the entity, so the pointer recorded with the proto still holds good
  // after the draw returns.
  const float* frame_matrix(const float* m) override {
    std::memcpy(sky_matrix, m, sizeof sky_matrix);
    return sky_matrix;
  }
};

// These records let entity_create build the test classes by name. SetUp registers them after the
// world's own types.
const entity_reg_t map_test_record = class_record<test_map_t>("test.world.map", ENT_REG_WORLD);
const entity_reg_t sky_test_record = class_record<test_sky_t>("test.world.sky", ENT_REG_WORLD);

// A square of two triangles in the plane y = 0 around (x, z).
std::string quad(float x, float z, float half = 10.0f) {
  char b[200];
  std::snprintf(b, sizeof b, "quad p=%g,0,%g,%g,0,%g,%g,0,%g,%g,0,%g\n", x - half, z - half, x + half, z - half,
                x + half, z + half, x - half, z + half);
  return b;
}

// Mesh 0: parts 0 (0x04, ahead), 1 (0x04, behind the camera), 2 (ahead, no
// 0x04); mesh 1: part 0 (0x04; the triangles 0,1,2 / 3,5,6 / 4,9,7, entry
// 3), part 1 (0x04, limit 5000, ahead), part 2 (0x04, limit 5000, 8000 ahead).
std::string world_text(bool with_tree) {
  std::string t = "material shaders/terrain/grass.tga\nmesh\n";
  t += "part material=0 flags=0x04 surface=1\n" + quad(0, -100);
  t += "part material=0 flags=0x04 surface=1\n" + quad(0, 100);
  t += "part material=0 surface=1\n" + quad(0, -200);
  t += "mesh\npart material=0 flags=0x04 surface=9\n";
  // Vertex i lies at (i, i % 3, -i * i), which makes every position different, so a wrong index
  // shows up in the results. Vertex 4 is (4, 1, -16) and vertex 9 is (9, 0, -81).
  for (int i = 0; i < 10; ++i)
    t += "vertex p=" + std::to_string(i) + "," + std::to_string(i % 3) + ",-" + std::to_string(i * i) + "\n";
  t += "triangle 0,1,2\ntriangle 3,5,6\ntriangle 4,9,7\n";
  t += "part material=0 flags=0x04 distance=5000 surface=2\n" + quad(0, -100);
  t += "part material=0 flags=0x04 distance=5000 surface=2\n" + quad(0, -8000);
  t += "sectors size=2000\n";
  // Both clusters list entry 0, and the single cell sees both clusters, so a walk meets that entry
  // twice.
  if (with_tree) t += "cluster\nleaf auto entries=0,3\ncluster\nleaf auto entries=0,2\ncell clusters=0,1\n";
  return t;
}

class map_entity_test : public module_test {
 protected:
  void SetUp() override {
    module_test::SetUp();
    tree.mount();
    register_world_types();
    entity_register(&map_test_record);
    entity_register(&sky_test_record);
    items_before = vx_mm_item_count();
    // With the identity camera negative z is ahead, which is why the quads at z = -100 are seen
    // and the one at z = 100 is not.
    gfx_camera_identity();
    gfx_view_t v{};
    v.z_near = 1.0f;
    // Far beyond the quad at z = -8000, so that part can be dropped through its own limit of 5000
    // and not through the view's end.
    v.z_far = 100000.0f;
    v.fov = 90.0f;
    v.viewport[1] = 640;
    v.viewport[2] = 480;
    gfx_view_push(&v);
  }
  void TearDown() override {
    gfx_view_pop();
    // Entities are deleted before the item calls below, because one still alive could hold on to
    // world items.
    for (entity_t* e : made) entity_delete(e);
    world_items_free_unreferenced();
    world_items_unregister();
    vx_entity_classes_reset();
    vx_mm_reset();
    temp_tree_t::unmount();
    module_test::TearDown();
  }
  void put_world(const std::string& dir, const std::string& text) {
    // A failed ASSERT leaves this helper alone, and the calling test carries on without its files.
    world_files_t files;
    std::string error;
    ASSERT_TRUE(world_text_build(text, &files, &error)) << error;
    for (auto& [name, bytes] : files)
      temp_tree_t::put(tree.base(), "maps/" + dir + "/" + name, std::string(bytes.begin(), bytes.end()));
  }
  // Creates the entity and sets its path but does not call init; the caller does that once the
  // directory's files are in place. The entity goes into made, so TearDown deletes it and a test
  // must not.
  template <class T>
  T* make(const char* type, const std::string& dir) {
    auto* e = dynamic_cast<T*>(entity_create(type));
    if (!e) return nullptr;
    made.push_back(e);
    std::snprintf(e->path, sizeof e->path, "/maps/%s", dir.c_str());
    return e;
  }
  test_map_t* map(bool with_tree) {
    put_world("w", world_text(with_tree));
    test_map_t* m = make<test_map_t>("test.world.map", "w");
    // The -2 stands for an entity that could not be made, so that case fails the comparison too.
    // The check does not stop the test, and callers have to be ready for null.
    EXPECT_EQ(m ? m->init(-10) : -2, 0);
    return m;
  }
  // Mesh and part of every queued proto, in order.
  static std::vector<std::pair<int, int>> parts(const test_map_t* m) {
    std::vector<std::pair<int, int>> out;
    for (const queued_t& q : m->queued) {
      int mesh = -1;
      for (uint32_t i = 0; i < 2; ++i)
        if (q.geometry == const_cast<test_map_t*>(m)->slot(i).geometry) mesh = static_cast<int>(i);
      out.emplace_back(mesh, q.part);
    }
    return out;
  }

  temp_tree_t tree;
  std::vector<entity_t*> made;
  int items_before = 0;
};

using parts_t = std::vector<std::pair<int, int>>;

}  // namespace

TEST_F(map_entity_test, without_a_tree_only_visible_no_vtree_parts_queue_and_each_draw_queues_again) {
  test_map_t* m = map(false);
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(m->vtree_item(), nullptr);
  EXPECT_FALSE(m->slot(0).loaded) << "nothing loads before a draw needs it";
  m->draw();
  // Behind the camera, without 0x04, and beyond the part's own limit of 5000: left out.
  EXPECT_EQ(parts(m), (parts_t{{0, 0}, {1, 0}, {1, 1}}));
  EXPECT_EQ(m->frame_counter, 1u);
  m->draw();
  EXPECT_EQ(m->frame_counter, 2u);
  // Three parts from either draw. The frame marks stop repeats within one draw and must not carry
  // over into the next.
  EXPECT_EQ(m->queued.size(), 6u);
  for (const queued_t& q : m->queued) EXPECT_EQ(q.matrix, nullptr) << "the map draws in world coordinates";
}

TEST_F(map_entity_test, a_part_listed_by_two_visible_clusters_queues_once) {
  test_map_t* m = map(true);
  ASSERT_NE(m, nullptr);
  ASSERT_NE(m->vtree_item(), nullptr);
  m->draw();
  // Cluster 0 gives entries 0 and 3, cluster 1 entries 0 again and 2; the
  // 0x04 flag is not asked.
  EXPECT_EQ(parts(m), (parts_t{{0, 0}, {1, 0}, {0, 2}}));
}

TEST_F(map_entity_test, idle_meshes_leave_after_ten_seconds_unless_acquired) {
  // The extra mesh follows the two of world_text and so becomes mesh 2.
  put_world("w", world_text(false) + "mesh\npart material=0 flags=0x04\n" + quad(0, -100));
  test_map_t* m = make<test_map_t>("test.world.map", "w");
  ASSERT_EQ(m->init(-10), 0);
  m->clock = 0.0f;
  ASSERT_NE(m->acquire_mesh(0), nullptr);
  // Releasing does not unload. The mesh stays loaded with 0 as its last use, and the idle check
  // decides about it later.
  m->release_mesh(0);
  ASSERT_NE(m->acquire_mesh(2), nullptr);  // held over the check
  m->clock = 1.0f;
  ASSERT_NE(m->acquire_mesh(1), nullptr);
  m->release_mesh(1);
  m->clock = 10.5f;
  // The countdown runs on the frame step, not on the clock. After 5 seconds it is still going, and
  // with 6 more it ends and the check runs at clock 10.5.
  m->step = 5.0f;
  m->handler();
  EXPECT_TRUE(m->slot(0).loaded) << "the countdown has not run out yet";
  m->step = 6.0f;
  m->handler();
  EXPECT_FALSE(m->slot(0).loaded) << "last used 10.5 s before the check";
  EXPECT_TRUE(m->slot(1).loaded) << "last used 9.5 s before the check";
  EXPECT_TRUE(m->slot(2).loaded) << "acquired";
  // The countdown starts again from a full 10 and does not carry over the time it ran past its
  // end.
  EXPECT_FLOAT_EQ(m->idle_countdown, 10.0f);
  m->release_mesh(2);
}

TEST_F(map_entity_test, item_words_name_a_triangle_of_an_entry) {
  test_map_t* m = map(false);
  ASSERT_NE(m->collision(), nullptr);
  EXPECT_TRUE(m->collision()->loaded());
  // This acquire holds the mesh, and the one on the next line fetches its pointer. Two acquires
  // need the two releases at the end.
  m->acquire_mesh(1);
  const float* pos = m->acquire_mesh(1)->parts[0]->positions;
  cd_item_rec_t rec{};
  // The high half is the entry, 3, and the low half is a position in the index list, not a
  // triangle number. The list is 0,1,2,3,5,6,4,9,7, so position 6 starts the triangle 4, 9, 7.
  rec.item = 0x00030006;
  rec.requests = CD_REQ_VERTICES | CD_REQ_PLANE | CD_REQ_SURFACE | CD_REQ_CLEAR_TAG | CD_REQ_BOX;
  m->collision()->get_item(&rec, 1);
  EXPECT_EQ(rec.kind, CD_KIND_TRIANGLE);
  ASSERT_EQ(rec.vertex_count, 3);
  // The record points into the mesh's own positions, three floats to a vertex, so the mesh has to
  // stay loaded while the vertices are in use.
  EXPECT_EQ(rec.vertices[0], pos + 3 * 4);
  EXPECT_EQ(rec.vertices[1], pos + 3 * 9);
  EXPECT_EQ(rec.vertices[2], pos + 3 * 7);
  float plane[4];
  // The corners go in as 4, 7, 9, with the last two swapped against the vertex order. In the order
  // 4, 9, 7 the plane would face the other way and its signs would not match.
  ASSERT_TRUE(points_compute_equation(pos + 12, pos + 21, pos + 27, plane));
  for (int i = 0; i < 4; ++i) EXPECT_FLOAT_EQ(rec.plane[i], plane[i]);
  EXPECT_EQ(rec.surface_code, 9u);
  // The clear request sets the tag to all ones, not to zero, which the record started with.
  EXPECT_EQ(rec.tag, 0xFFFFFFFFu);
  // The box spans the three corners: x from 4 to 9, and z down to -81 at vertex 9.
  EXPECT_FLOAT_EQ(rec.box.min[0], 4.0f);
  EXPECT_FLOAT_EQ(rec.box.max[0], 9.0f);
  EXPECT_FLOAT_EQ(rec.box.min[2], -81.0f);
  // Out of range: entry, position; the record keeps what the caller left.
  for (uint32_t word : {0x00090000u, 0x00030009u, 0x0003FFFFu}) {
    cd_item_rec_t r{};
    r.item = word;
    r.requests = CD_REQ_VERTICES | CD_REQ_SURFACE;
    // A value that no part has, so an unwanted write would show. The words ask for entry 9 of six,
    // and for positions 9 and 65535 in a list that ends at 8.
    r.surface_code = 77;
    m->collision()->get_item(&r, 1);
    EXPECT_EQ(r.vertex_count, 0) << std::hex << word;
    EXPECT_EQ(r.surface_code, 77u) << std::hex << word;
  }
  m->release_mesh(1);
  m->release_mesh(1);
}

TEST_F(map_entity_test, a_segment_ending_on_a_triangle_hits_with_t_one) {
  test_map_t* m = map(false);
  // Entry 0: the quad around (0, -100); its first triangle.
  const float start[3] = {1, 5, -101}, delta[3] = {0, -5, 0};
  // From y = 5 a step of -5 ends exactly in the plane, and the end itself counts, so t is 1. The
  // shorter step of -4 stops at y = 1 and misses.
  float t = -1.0f;
  EXPECT_EQ(m->collision()->intersect_segment(start, delta, 0x00000000, &t, 0), 1);
  EXPECT_FLOAT_EQ(t, 1.0f);
  const float short_delta[3] = {0, -4, 0};
  EXPECT_EQ(m->collision()->intersect_segment(start, short_delta, 0x00000000, &t, 0), 0);
  // The high half is 0x40, entry 64, far past the six entries there are.
  EXPECT_EQ(m->collision()->intersect_segment(start, delta, 0x00400000, &t, 0), 0) << "no such entry";
}

TEST_F(map_entity_test, refits_load_what_they_miss_and_fit_loaded_leaves_to_their_triangles) {
  test_map_t* m = map(false);
  // Two leaves under one inner node: entry 0's triangles, and entry 3's first.
  struct leaf_t {
    // Lays a leaf out as the refit reads it: the node, then the count, then the item words. The
    // order and the padding are part of the format, since the refit gets just the node's address
    // and finds the rest behind it.
    aabb_node_t node;
    uint16_t count;
    uint16_t pad;
    uint32_t items[2];
  };
  struct tree_t {
    aabb_node_t inner;
    leaf_t a, b;
  } tree{};
  // Links are byte offsets, not pointers. The inner node lies at offset 0, so offsetof within the
  // tree is also the distance from that node.
  tree.inner.box.link0 = offsetof(tree_t, a);
  tree.inner.box.link1 = offsetof(tree_t, b);
  // Words 0 and 3 are the two triangles of entry 0's quad, as positions 0 and 3 of its index list.
  tree.a = {{}, 2, 0, {0x00000000, 0x00000003}};
  tree.b = {{}, 1, 0, {0x00030000, 0}};
  // Loads mesh 0 beforehand and lets it go; it stays loaded, so the first refit finds its
  // triangles and can succeed at once.
  ASSERT_TRUE(m->acquire_mesh(0));
  m->release_mesh(0);
  EXPECT_TRUE(m->collision()->refit_node(&tree.a.node));
  EXPECT_FLOAT_EQ(tree.a.node.box.min[0], -10.0f);
  EXPECT_FLOAT_EQ(tree.a.node.box.max[0], 10.0f);
  EXPECT_FLOAT_EQ(tree.a.node.box.min[2], -110.0f);
  EXPECT_FLOAT_EQ(tree.a.node.box.max[2], -90.0f);
  EXPECT_FLOAT_EQ(tree.a.node.box.max[1], 0.0f);
  EXPECT_FALSE(m->slot(1).loaded);
  // False means that the boxes are not final. The missing mesh is loaded during the call, and the
  // caller has to refit again to get a full result.
  EXPECT_FALSE(m->collision()->refit_node(&tree.inner)) << "a child loaded its mesh";
  EXPECT_TRUE(m->slot(1).loaded);
  EXPECT_TRUE(m->collision()->refit_node(&tree.inner));
  EXPECT_FLOAT_EQ(tree.inner.box.min[0], -10.0f);
  EXPECT_FLOAT_EQ(tree.inner.box.max[0], 10.0f);
  // Triangle 0, 1, 2 reaches x = 2, while the inner box keeps the quad's wider 10. In z the inner
  // box likewise takes -110 from the quad, as this triangle goes no further than -4.
  EXPECT_FLOAT_EQ(tree.b.node.box.max[0], 2.0f);
  EXPECT_FLOAT_EQ(tree.inner.box.min[2], -110.0f);
}

TEST_F(map_entity_test, a_broken_mesh_is_logged_once_and_the_world_goes_on) {
  put_world("w", world_text(false));
  // Written after the world, so it replaces the good file of mesh 1. mesh.dat still lists that
  // mesh.
  temp_tree_t::put(tree.base(), "maps/w/mesh0001.gdt", "not a mesh");
  test_map_t* m = make<test_map_t>("test.world.map", "w");
  ASSERT_EQ(m->init(-10), 0);
  log_capture_t log;
  m->draw();
  m->draw();
  // One part from either draw: the broken mesh adds nothing and does not stop mesh 0.
  EXPECT_EQ(parts(m), (parts_t{{0, 0}, {0, 0}}));
  int said = 0;
  // Adds 1 for a matching line. Two draws both want the mesh, yet the sum must stay 1.
  for (const std::string& l : log.lines()) said += l.find("mesh0001.gdt\" cannot be loaded") != std::string::npos;
  EXPECT_EQ(said, 1) << log.text();
  EXPECT_EQ(m->acquire_mesh(1), nullptr);
  cd_item_rec_t rec{};
  rec.item = 0x00030000;
  rec.requests = CD_REQ_VERTICES;
  m->collision()->get_item(&rec, 1);
  EXPECT_EQ(rec.vertex_count, 0);
}

TEST_F(map_entity_test, two_seconds_after_the_last_load_the_tidy_pass_refits_the_trees_queries_built) {
  test_map_t* m = map(false);
  // The load is stamped with this time, and the two handler calls below are measured from it.
  m->clock = 1.0f;
  ASSERT_NE(m->acquire_mesh(0), nullptr);
  m->release_mesh(0);
  // The tree of the sectors around the origin: its leaves name both meshes' entries.
  const float lo[3] = {-50, -50, -150}, hi[3] = {50, 50, 150};
  void* handle = nullptr;
  ASSERT_NE(m->collision()->get_root_for_box(&handle, lo, hi), nullptr);
  // The root is given back at once. The tree itself has to outlive that, as the tidy pass refits
  // it later.
  m->collision()->release_root(handle);
  // Building and handing out a tree does not load the meshes that its leaves name.
  ASSERT_FALSE(m->slot(1).loaded);
  // A small step, so the idle countdown cannot end in these two calls and unload anything.
  m->step = 0.1f;
  m->clock = 2.5f;
  m->handler();
  EXPECT_FALSE(m->slot(1).loaded) << "1.5 s after the last load: too soon";
  m->clock = 3.5f;
  m->handler();
  EXPECT_TRUE(m->slot(1).loaded) << "2.5 s after the last load the refit loads the mesh the leaves name";
}

TEST_F(map_entity_test, a_lightmapped_part_draws_with_its_lightmap_and_a_plain_one_without) {
  // The lightmap line belongs to the part above it, so the first part has one and the second does
  // not.
  put_world("w",
            "material a\nmesh\npart material=0 flags=0x06 surface=1\n" + quad(0, -100) +
                "lightmap size=4,4 values=0,0 controller=-1 rgb=255,240,220\npart material=0 flags=0x04 surface=1\n" +
                quad(0, -300));
  test_map_t* m = make<test_map_t>("test.world.map", "w");
  ASSERT_EQ(m->init(-10), 0);
  m->draw();
  ASSERT_EQ(m->queued.size(), 2u);
  EXPECT_NE(m->queued[0].lmap, nullptr);
  EXPECT_EQ(m->queued[1].lmap, nullptr);
}

TEST_F(map_entity_test, a_part_without_indices_is_reported_once) {
  // The lone vertex lies ahead of the camera, so the part is not dropped for being out of view
  // before its indices are looked at.
  put_world("w", "material a\nmesh\npart material=0 flags=0x04\nvertex p=0,0,-100\n");
  test_map_t* m = make<test_map_t>("test.world.map", "w");
  ASSERT_EQ(m->init(-10), 0);
  log_capture_t log;
  m->draw();
  m->draw();
  EXPECT_TRUE(m->queued.empty());
  int said = 0;
  for (const std::string& l : log.lines()) said += l.find("gdata with 0 indices encountered !!!") != std::string::npos;
  EXPECT_EQ(said, 1) << log.text();
}

TEST_F(map_entity_test, without_a_mesh_list_init_fails_naming_the_file) {
  // Gives the directory a textures file but no mesh.dat, so the mesh list is what init fails on.
  temp_tree_t::put(tree.base(), "maps/none/textures", "");
  log_capture_t log;
  test_map_t* m = make<test_map_t>("test.world.map", "none");
  EXPECT_EQ(m->init(-10), -1);
  EXPECT_EQ(m->collision(), nullptr);
  EXPECT_TRUE(log.contains("/maps/none/mesh.dat")) << log.text();
  test_sky_t* s = make<test_sky_t>("test.world.sky", "none");
  EXPECT_EQ(s->init(-10), -1);
  put_world("w", world_text(false));
  // The length is passed because the bytes hold zeros, which would otherwise end the string. The
  // header announces 5 meshes and 9 entries, but no entries follow it.
  temp_tree_t::put(tree.base(), "maps/w/mesh.dat", std::string("\x05\0\0\0\x09\0\0\0", 8));
  test_map_t* bad = make<test_map_t>("test.world.map", "w");
  EXPECT_EQ(bad->init(-10), -1);
}

TEST_F(map_entity_test, the_sky_follows_the_camera_off_the_draw_list_and_keeps_its_meshes) {
  put_world("sky", "material a\nmesh\npart material=0 flags=0x04\ndome radius=5000 rings=4 segments=6 "
                   "top=0,0,255,255 bottom=255,255,255,255\n");
  test_sky_t* s = make<test_sky_t>("test.world.sky", "sky");
  ASSERT_NE(s, nullptr);
  // The sky stays off the ordinary draw list, so it appears through draw_skybox alone, called here
  // by hand.
  EXPECT_FALSE(s->draw_flags & ENT_DRAW);
  ASSERT_EQ(s->init(-10), 0);
  EXPECT_EQ(s->collision(), nullptr);
  EXPECT_EQ(s->vtree_item(), nullptr);
  // The translation sits in elements 3, 7 and 11. The sky's matrix has to carry the same three
  // values, which keeps the dome centred on the camera.
  float placement[16] = {1, 0, 0, 100, 0, 1, 0, 20, 0, 0, 1, -300, 0, 0, 0, 1};
  float inverse[16] = {1, 0, 0, -100, 0, 1, 0, -20, 0, 0, 1, 300, 0, 0, 0, 1};
  gfx_camera_load(inverse, placement);
  s->draw_skybox(0);
  ASSERT_EQ(s->queued.size(), 1u);
  const float* mx = s->queued[0].matrix;
  ASSERT_NE(mx, nullptr);
  EXPECT_FLOAT_EQ(mx[3], 100.0f);
  EXPECT_FLOAT_EQ(mx[7], 20.0f);
  EXPECT_FLOAT_EQ(mx[11], -300.0f);
  s->draw_sun(0);
  EXPECT_EQ(s->queued.size(), 1u);
  // Far past the ten seconds after which a map lets an idle mesh go; the sky has to keep its own.
  s->clock = 1000.0f;
  s->step = 1000.0f;
  s->handler();
  EXPECT_TRUE(s->slot(0).loaded);
  gfx_camera_identity();
}

TEST_F(map_entity_test, a_standing_camera_replays_the_walk_and_each_change_of_its_inputs_walks_again) {
  test_map_t* m = map(true);
  ASSERT_NE(m, nullptr);
  const parts_t ahead{{0, 0}, {1, 0}, {0, 2}};
  // Clears the record first, so the result holds the protos of one draw.
  auto draw = [&] {
    m->queued.clear();
    m->draw();
    return parts(m);
  };
  auto place = [](float yaw_cos, float yaw_sin, float x) {
    // Turned about y and moved along x.
    const float placement[16] = {yaw_cos, 0, yaw_sin, x, 0, 1, 0, 0, -yaw_sin, 0, yaw_cos, 0, 0, 0, 0, 1};
    const float inverse[16] = {yaw_cos, 0, -yaw_sin, -x * yaw_cos, 0, 1, 0, 0, yaw_sin, 0, yaw_cos, x * yaw_sin,
                               0, 0, 0, 1};
    gfx_camera_load(inverse, placement);
  };
  EXPECT_EQ(draw(), ahead);
  EXPECT_EQ(m->walks, 1u);
  EXPECT_EQ(draw(), ahead) << "replayed";
  place(1.0f, 0.0f, 0.004f);
  EXPECT_EQ(draw(), ahead);
  EXPECT_EQ(m->walks, 1u) << "a camera wandering in its last bits stands";
  // A half turn about y, which puts the quads at negative z behind the camera.
  place(-1.0f, 0.0f, 0.0f);
  EXPECT_EQ(draw(), parts_t{}) << "turned round: everything lies behind";
  EXPECT_EQ(m->walks, 2u);
  gfx_camera_identity();
  EXPECT_EQ(draw(), ahead);
  gfx_view_t near = *gfx_view_get();
  // Cuts off entry 2 at z = -200, while the quad at -100 and the triangles down to z = -81 stay in
  // view.
  near.z_far = 150.0f;
  gfx_view_push(&near);
  EXPECT_EQ(draw(), (parts_t{{0, 0}, {1, 0}})) << "a shorter view";
  gfx_view_pop();
  EXPECT_EQ(draw(), ahead);
  // Taken afresh here, since the changes of camera and view above have added walks of their own.
  const int walks = static_cast<int>(m->walks);
  // A kept walk refers to packets of this mesh, so unloading it has to drop the walk. Replaying it
  // would queue geometry that is gone.
  m->unload_mesh(1);
  EXPECT_EQ(draw(), ahead) << "the mesh that left is loaded again and queued with its new packets";
  EXPECT_EQ(static_cast<int>(m->walks), walks + 1);
  // A global, so it has to go back to 0 after this one draw. The draw that follows still replays,
  // which shows that the mirror did not replace the kept walk.
  mirror_pass = 1;
  EXPECT_EQ(draw(), ahead);
  mirror_pass = 0;
  EXPECT_EQ(static_cast<int>(m->walks), walks + 1) << "a mirror walks for itself and leaves the kept walk";
  EXPECT_EQ(draw(), ahead);
  EXPECT_EQ(static_cast<int>(m->walks), walks + 1);
}

TEST_F(map_entity_test, a_replayed_walk_keeps_its_meshes_from_going_idle) {
  test_map_t* m = map(true);
  ASSERT_NE(m, nullptr);
  m->draw();
  m->clock = 11.0f;
  // This draw replays and does not walk, yet it has to renew the meshes' last use. Otherwise they
  // would count as 11 seconds idle at the check below and be unloaded.
  m->draw();
  EXPECT_EQ(m->walks, 1u);
  // Long enough to end the idle countdown in a single call.
  m->step = 11.0f;
  m->handler();
  EXPECT_TRUE(m->slot(0).loaded);
  EXPECT_TRUE(m->slot(1).loaded);
}
