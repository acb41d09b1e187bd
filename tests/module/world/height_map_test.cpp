// The height-map terrain: its cell grid and tree, the segments that cells in
// view take most recently used first, the meshes built from the height
// image, and the fields it refuses.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "base/class_record.h"
#include "base/engine_api.h"
#include "engine/vfs/temp_tree.h"
#include "module/frame/module_fixture.h"
#include "support/log_capture.h"
#include "support/png_bytes.h"
#include "vx/gfx.h"
#include "vx/item.h"
#include "vx/render.h"
#include "world/aabb_builder.h"
#include "world/height_map.h"
#include "world/world_types.h"

namespace {

// Collects what draw() would hand to the renderer, in order, so the tests can compare whole
// frames.
class test_hmap_t : public height_map_e {
 public:
  std::vector<r_proto_t*> queued;

 protected:
  void insert_proto(r_proto_t* proto) override { queued.push_back(proto); }
};

// Registered under its own name, so that entity_create builds the collecting class instead of the
// plain terrain.
const entity_reg_t hmap_test_record = class_record<test_hmap_t>("test.world.hmap", ENT_REG_WORLD);

// Engine blocks handed out while counting.
struct alloc_count_t {
  // Static because the engine's allocation hook is a plain function pointer and cannot carry an
  // object. Only calls through that hook are counted, not the containers' own allocations.
  static inline int count = 0;
  static void* alloc(size_t n) {
    ++count;
    return std::malloc(n);
  }
};

class height_map_test : public module_test {
 protected:
  void SetUp() override {
    module_test::SetUp();
    tree.mount();
    register_world_types();
    entity_register(&hmap_test_record);
    put("/materials/terrain/grass_dry.mat", "def material {\n shader:\"terrain\"\n}\n");
    // The hooks are saved after the base setup, so that TearDown puts back whatever that setup
    // installed.
    saved_alloc = vxapi::mem_sys_alloc;
    saved_free = vxapi::mem_sys_free;
    vxapi::mem_sys_alloc = alloc_count_t::alloc;
    vxapi::mem_sys_free = std::free;
    // Pushes a first view, which the pop in TearDown relies on.
    look_from(500, 250, 500, 100);
  }
  // The entities are deleted while the test's hooks are still installed, so that blocks from
  // malloc go back through free. The references in held are dropped before the unreferenced items
  // are freed, and the temporary tree is unmounted after the item and class tables have been
  // reset.
  void TearDown() override {
    gfx_view_pop();
    for (entity_t* e : made) entity_delete(e);
    vxapi::mem_sys_alloc = saved_alloc;
    vxapi::mem_sys_free = saved_free;
    for (c_item_t* i : held) vxapi::ci_dec_refs(i);
    world_items_free_unreferenced();
    world_items_unregister();
    vx_entity_classes_reset();
    vx_mm_reset();
    temp_tree_t::unmount();
    module_test::TearDown();
  }
  void put(const std::string& path, const std::string& bytes) { temp_tree_t::put(tree.base(), path, bytes); }
  // The camera at (x, y, z) looking along -z, seeing far units ahead through a narrow view.
  void look_from(float x, float y, float z, float far) {
    // Both matrices are written row by row with the position in the last column. There is no
    // rotation, so the inverse just negates the position.
    const float placement[16] = {1, 0, 0, x, 0, 1, 0, y, 0, 0, 1, z, 0, 0, 0, 1};
    const float inverse[16] = {1, 0, 0, -x, 0, 1, 0, -y, 0, 0, 1, -z, 0, 0, 0, 1};
    gfx_camera_load(inverse, placement);
    // The earlier view is replaced instead of stacked, so exactly one is left for TearDown however
    // often a test moves the camera.
    if (view_pushed) gfx_view_pop();
    gfx_view_t v{};
    v.z_near = 1.0f;
    v.z_far = far;
    v.fov = 10.0f;
    v.viewport[1] = 640;
    v.viewport[2] = 480;
    gfx_view_push(&v);
    view_pushed = true;
  }
  // A height image file of 16-bit grey samples, row by row.
  void put_image(const std::string& name, int w, int h, const std::vector<uint16_t>& samples, int depth = 16) {
    // Two files are written: the picture and the .himg script that names it. Tests pass the path
    // of the script.
    put("/maps/t/" + name + ".png", png_of_samples(w, h, depth, false, samples));
    put("/maps/t/" + name + ".himg", "def height_image {\n image:\"" + name + ".png\"\n}\n");
  }
  // The entity is returned before init, so a test can still change fields that init reads.
  // TearDown deletes it.
  test_hmap_t* make(const char* image = "") {
    auto* e = dynamic_cast<test_hmap_t*>(entity_create("test.world.hmap"));
    if (!e) return nullptr;
    made.push_back(e);
    std::snprintf(e->height_map_name, sizeof e->height_map_name, "%s", image);
    return e;
  }
  test_hmap_t* built(const char* image = "", int segments = 128) {
    test_hmap_t* e = make(image);
    if (!e) return nullptr;
    e->cell_segment_count = segments;
    EXPECT_EQ(e->init(-10), 0);
    return e;
  }
  // Counts log lines, one for each time a segment is taken from a cell that was also in view.
  static int reuses(const log_capture_t& log) {
    int n = 0;
    for (const std::string& l : log.lines()) n += l.find("Reusing visible cell segment!") != std::string::npos;
    return n;
  }
  // The segment's sub-mesh 0.
  static const hmap_submesh_t& mesh(const hmap_segment_t& s) { return s.submeshes[0]; }

  temp_tree_t tree;
  std::vector<entity_t*> made;
  std::vector<c_item_t*> held;
  bool view_pushed = false;
  decltype(vxapi::mem_sys_alloc) saved_alloc = nullptr;
  decltype(vxapi::mem_sys_free) saved_free = nullptr;
};

TEST_F(height_map_test, the_defaults_make_a_hundred_cells_centred_on_the_origin) {
  log_capture_t log;
  test_hmap_t* m = built();
  ASSERT_NE(m, nullptr);
  EXPECT_TRUE(log.contains("Height map cell count = 100")) << log.text();
  ASSERT_EQ(m->cells.size(), 100u);
  ASSERT_NE(m->cell_tree, nullptr);
  const bounds5_t& first = m->cells[0].box;
  const bounds5_t& last = m->cells[99].box;
  // Each cell is 1000 units wide, and ten by ten of them cover -5000 to 5000 on x and z.
  EXPECT_FLOAT_EQ(first.min[0], -5000.0f);
  EXPECT_FLOAT_EQ(first.max[0], -4000.0f);
  EXPECT_FLOAT_EQ(first.min[2], -5000.0f);
  EXPECT_FLOAT_EQ(last.max[0], 5000.0f);
  EXPECT_FLOAT_EQ(last.max[2], 5000.0f);
  EXPECT_FLOAT_EQ(first.min[1], 0.0f);
  EXPECT_FLOAT_EQ(first.max[1], 500.0f);
  // The two further axes fit half the sum and half the difference of x and z. For the first cell
  // the lowest half sum is (-5000 - 5000) / 2 = -5000, and the highest half difference is (-4000 +
  // 5000) / 2 = 500.
  EXPECT_FLOAT_EQ(first.min[3], -5000.0f);
  EXPECT_FLOAT_EQ(first.max[4], (-4000.0f + 5000.0f) / 2);
  EXPECT_FLOAT_EQ(m->cell_tree->box.min[0], -5000.0f);
  EXPECT_FLOAT_EQ(m->cell_tree->box.max[2], 5000.0f);
  // Building the grid assigns no segments; a cell holds -1 until a draw finds it in view.
  for (const hmap_cell_t& c : m->cells) EXPECT_EQ(c.segment, -1);

  test_hmap_t* wide = make();
  wide->map_width = 105;
  ASSERT_EQ(wide->init(-10), 0);
  EXPECT_EQ(wide->cells.size(), 100u) << "the remainder of 105 / 10 is dropped";
  int32_t x, z;
  wide->cell_centre(10, &x, &z);
  // The centre is measured from half the full width, 105 / 2 = 52, and not from the ten whole
  // columns. Cell 10 thus lies at x -47 and z -35.
  EXPECT_EQ(x, 5 - 52);
  EXPECT_EQ(z, 15 - 50) << "ten columns: cell 10 starts the second row";
}

TEST_F(height_map_test, one_segment_for_two_cells_in_view_is_taken_in_turn_with_the_warning) {
  test_hmap_t* m = built("", 1);
  // The view covers z 1050 down to 950 and so crosses the line at z 1000. x 500 falls in column 5,
  // and the rows on either side are 5 and 6, which gives cells 55 and 65.
  look_from(500, 250, 1050, 100);  // across the line between cells 55 and 65
  log_capture_t log;
  m->draw();
  // The first cell visited takes the free segment and the second takes it away, hence one warning.
  EXPECT_EQ(reuses(log), 1) << log.text();
  // The test does not rely on which of the two cells the walk reaches first; the later one ends up
  // as the holder.
  const int holder = m->cells[55].segment == 0 ? 55 : 65;
  const int other = holder == 55 ? 65 : 55;
  EXPECT_EQ(m->cells[holder].segment, 0);
  EXPECT_EQ(m->cells[other].segment, -1);
  EXPECT_EQ(m->segments[0].cell, holder);
  EXPECT_EQ(m->queued.size(), 1u);
  log.clear();
  m->draw();
  // The segment starts this frame with the cell visited last. The first cell takes it, then the
  // last one takes it back, which makes two warnings and leaves the same holder.
  EXPECT_EQ(reuses(log), 2) << "each cell takes it back in turn\n" << log.text();
  EXPECT_EQ(m->cells[holder].segment, 0);
  EXPECT_EQ(m->cells[other].segment, -1);
}

TEST_F(height_map_test, a_cell_leaving_the_view_frees_its_segment_which_is_reused_first) {
  test_hmap_t* m = built("", 2);
  look_from(500, 250, 1050, 100);
  m->draw();
  ASSERT_GE(m->cells[55].segment, 0);
  ASSERT_GE(m->cells[65].segment, 0);
  const int32_t left = m->cells[55].segment;
  // Now z 1200 down to 1100 is seen, all of it in row 6.
  look_from(500, 250, 1200, 100);  // only cell 65
  m->queued.clear();
  m->draw();
  EXPECT_FALSE(m->segments[static_cast<size_t>(left)].in_use);
  EXPECT_TRUE(m->segments[static_cast<size_t>(m->cells[65].segment)].in_use);
  EXPECT_EQ(m->queued.size(), 1u);
  // A segment out of view counts as the oldest, so it is the next one to be given away.
  EXPECT_EQ(m->oldest_segment(), left);
  // x 1500 lies in column 6, and the row is still 6, so this is cell 66. It takes the segment cell
  // 55 had kept, and no warning is logged because that segment was not in use.
  look_from(1500, 250, 1200, 100);  // only cell 66, new
  log_capture_t log;
  m->draw();
  EXPECT_EQ(m->cells[66].segment, left) << "the segment that left the view goes first";
  EXPECT_EQ(m->cells[55].segment, -1);
  EXPECT_FALSE(log.contains("Reusing visible cell segment!")) << log.text();
}

TEST_F(height_map_test, image_samples_convert_to_heights_by_format) {
  // With 8-bit samples 255 is full scale and must reach the top height of 500, just as 65535 does
  // for 16 bits further down.
  put_image("full", 2, 2, {255, 255, 255, 255}, 8);
  test_hmap_t* grey = built("/maps/t/full.himg");
  ASSERT_EQ(grey->heights.size(), 4u);
  for (float h : grey->heights) EXPECT_NEAR(h, 500.0f, 1e-3f);

  // 0x80000000 is half of 2^32, so the first height is 250. The divisor is 2^32 and not the
  // largest sample, which is why the height for 0xFFFFFFFF is compared with a tolerance.
  const uint32_t words[] = {0x80000000u, 0, 0xFFFFFFFFu, 1};
  c_item_t* mem = himg_create("/procedural/heights.himg", 2, 2, HIMG_U32, words);
  ASSERT_NE(mem, nullptr);
  // The test holds its own reference to this item, which TearDown gives back after the entity
  // using it is gone.
  held.push_back(mem);
  test_hmap_t* u32 = built("/procedural/heights.himg");
  ASSERT_EQ(u32->heights.size(), 4u);
  const float factor = 500.0f / 4294967296.0f;
  EXPECT_FLOAT_EQ(u32->heights[0], static_cast<float>(0x80000000u) * factor);
  EXPECT_FLOAT_EQ(u32->heights[0], 250.0f);
  EXPECT_FLOAT_EQ(u32->heights[1], 0.0f);
  EXPECT_NEAR(u32->heights[2], 500.0f, 1e-3f);

  put_image("deep", 1, 1, {65535});
  EXPECT_NEAR(built("/maps/t/deep.himg")->heights[0], 500.0f, 1e-3f);

  log_capture_t log;
  // An image that cannot be loaded is logged by path but does not stop init.
  test_hmap_t* none = built("/maps/t/absent.himg");
  EXPECT_TRUE(none->heights.empty());
  EXPECT_TRUE(log.contains("/maps/t/absent.himg")) << log.text();
  EXPECT_EQ(none->cells.size(), 100u) << "flat ground, still built";
}

TEST_F(height_map_test, a_cell_mesh_holds_its_grid_with_border_samples_repeated) {
  // Heights rise along x: column c is 100 c units of 16 bits.
  std::vector<uint16_t> samples;
  for (int r = 0; r < 100; ++r)
    for (int c = 0; c < 100; ++c) samples.push_back(static_cast<uint16_t>(100 * c));
  // The highest sample is 100 * 99 = 9900, well within 16 bits, so the ramp never wraps.
  put_image("ramp", 100, 100, samples);
  test_hmap_t* m = built("/maps/t/ramp.himg");
  hmap_segment_t& s = m->segments[0];
  // The segment is built directly, without a draw, so no view decides which cell is meshed.
  // free_segment below is the counterpart.
  ASSERT_TRUE(build_segment(*m, s, 9));  // the last cell of the first row
  // Ten by ten squares need 11 x 11 = 121 vertices, and two triangles each make 10 * 10 * 6 = 600
  // indices.
  ASSERT_EQ(s.vertex_count, 121u);
  ASSERT_EQ(mesh(s).index_count, 600u);
  const uint16_t* i = mesh(s).indices;
  // Vertex 11 starts the second row, so the first square is the triangles 0, 1, 11 and 11, 1, 12,
  // which share the edge from 1 to 11.
  EXPECT_EQ(std::vector<uint16_t>(i, i + 6), (std::vector<uint16_t>{0, 1, 11, 11, 1, 12}));
  // Cell 9 covers samples 40 .. 50 of x; the image columns 90 .. 100, the last repeated.
  EXPECT_FLOAT_EQ(s.positions[0], 4000.0f);
  EXPECT_FLOAT_EQ(s.positions[2], -5000.0f);
  EXPECT_FLOAT_EQ(s.positions[3 * 10], 5000.0f);
  // Row 0 of the image begins at index 0, so the cell's first vertex reads sample 90.
  EXPECT_FLOAT_EQ(s.positions[1], m->heights[90]);
  EXPECT_FLOAT_EQ(s.positions[3 * 10 + 1], s.positions[3 * 9 + 1]) << "column 100 repeats column 99";
  // The last vertex's normal sees the same height on both sides along x.
  EXPECT_NEAR(s.normals[3 * 10], 0.0f, 1e-6f);
  EXPECT_LT(s.normals[3 * 5], 0.0f) << "a slope rising along x leans the normal back";
  for (uint32_t v = 0; v < s.vertex_count; ++v) EXPECT_EQ(s.colours[v], 0xFFFFFFFFu);
  free_segment(s);

  put_image("flat", 100, 100, std::vector<uint16_t>(100 * 100, 30000));
  test_hmap_t* flat = built("/maps/t/flat.himg");
  hmap_segment_t& f = flat->segments[0];
  // Cell 44 lies inside the map, where no border sample has to be repeated.
  ASSERT_TRUE(build_segment(*flat, f, 44));
  for (uint32_t v = 0; v < f.vertex_count; ++v) {
    EXPECT_FLOAT_EQ(f.normals[3 * v], 0.0f);
    EXPECT_FLOAT_EQ(f.normals[3 * v + 1], 1.0f);
    EXPECT_FLOAT_EQ(f.normals[3 * v + 2], 0.0f);
  }
  // A base elevation lowers the mesh and the cell boxes alike.
  test_hmap_t* low = make("/maps/t/flat.himg");
  // Set before init, because init lays out the cell boxes with it.
  low->base_elevation = -1500;
  ASSERT_EQ(low->init(-10), 0);
  ASSERT_TRUE(build_segment(*low, low->segments[0], 44));
  // f is still built at this point, so the lowered mesh is compared with a real one. The box moves
  // by the same amount: 0 to 500 becomes -1500 to -1000.
  EXPECT_FLOAT_EQ(low->segments[0].positions[1], f.positions[1] - 1500.0f);
  EXPECT_FLOAT_EQ(low->cells[44].box.min[1], -1500.0f);
  EXPECT_FLOAT_EQ(low->cells[44].box.max[1], -1000.0f);
  free_segment(low->segments[0]);
  test_hmap_t* none = built();
  ASSERT_TRUE(build_segment(*none, none->segments[0], 0));
  EXPECT_FLOAT_EQ(none->segments[0].positions[1], 0.0f) << "no image: flat ground at 0";
  EXPECT_FLOAT_EQ(none->segments[0].normals[1], 1.0f);
}

TEST_F(height_map_test, a_still_camera_builds_nothing_after_the_first_frame) {
  test_hmap_t* m = built();
  look_from(0, 250, 0, 3000);
  alloc_count_t::count = 0;
  m->draw();
  // The first frame must allocate and queue several segments; otherwise the zero below would prove
  // nothing.
  const int first = alloc_count_t::count;
  const size_t queued = m->queued.size();
  EXPECT_GT(first, 0);
  EXPECT_GT(queued, 1u);
  m->queued.clear();
  alloc_count_t::count = 0;
  m->draw();
  // Two more frames without an allocation must still queue every segment each time, hence twice
  // the first frame's count.
  m->draw();
  EXPECT_EQ(alloc_count_t::count, 0);
  EXPECT_EQ(m->queued.size(), 2 * queued);
}

// A view that stands still walks the cell tree until a walk builds nothing,
// then queues the same segments in the same order from what that walk left;
// a change of view walks again, and so does every frame whose walk has to
// build (too few segments for the cells in view).
TEST_F(height_map_test, a_still_view_walks_the_cells_once_and_queues_what_a_walk_would) {
  test_hmap_t* m = built();
  look_from(0, 250, 0, 3000);
  m->draw();
  const std::vector<r_proto_t*> first = m->queued;
  ASSERT_GT(first.size(), 1u);
  EXPECT_EQ(m->cell_walks(), 1);
  for (int frame = 0; frame < 3; ++frame) {
    m->queued.clear();
    m->draw();
    EXPECT_EQ(m->queued, first) << "frame " << frame;
  }
  // Four frames have been drawn. The walk in the first one built meshes, so its result was not
  // kept; the walk in the second built nothing, and the last two frames reused it.
  EXPECT_EQ(m->cell_walks(), 2) << "the first walk built the segments, the second found them";

  look_from(500, 250, 1200, 100);  // only cell 65
  m->queued.clear();
  m->draw();
  EXPECT_EQ(m->cell_walks(), 3);
  EXPECT_EQ(m->queued.size(), 1u);
  look_from(0, 250, 0, 3000);  // back: the same segments, walked to again
  m->queued.clear();
  m->draw();
  // The default of 128 segments leaves the earlier meshes in place, so this walk builds nothing
  // and the next frame needs none.
  EXPECT_EQ(m->cell_walks(), 4);
  m->queued.clear();
  m->draw();
  EXPECT_EQ(m->cell_walks(), 4);
  EXPECT_EQ(m->queued, first);

  test_hmap_t* scarce = built("", 1);
  look_from(500, 250, 1050, 100);  // two cells, one segment: rebuilt every frame
  log_capture_t log;
  for (int frame = 0; frame < 3; ++frame) scarce->draw();
  EXPECT_EQ(scarce->cell_walks(), 3);
  // The first frame warns once and the two after it twice each: 1 + 2 + 2 = 5.
  EXPECT_EQ(reuses(log), 5) << log.text();
}

TEST_F(height_map_test, fields_that_would_divide_by_zero_or_overflow_indices_build_no_terrain) {
  // A pointer to member lets one loop set a different field for each row; the field's name is also
  // what the log must quote.
  struct row_t {
    const char* field;
    int32_t height_map_e::*member;
    int32_t value;
  };
  const row_t rows[] = {
      {"cell_width", &height_map_e::cell_width, 0},
      {"cell_height", &height_map_e::cell_height, -3},
      {"map_width", &height_map_e::map_width, 0},
      {"map_height", &height_map_e::map_height, -1},
      {"cell_segment_count", &height_map_e::cell_segment_count, 0},
      {"cell_width", &height_map_e::cell_width, 300},  // 301 x 11 vertices fit; with cell_height 300 they do not
  };
  for (const row_t& r : rows) {
    test_hmap_t* m = make();
    m->*r.member = r.value;
    // 301 x 11 = 3311 vertices can be indexed with 16 bits, but 301 x 301 = 90601 cannot. The
    // error still names cell_width.
    if (r.value == 300) m->cell_height = 300;
    log_capture_t log;
    // Refused fields do not make init fail: the entity stays alive without cells or a tree, and
    // draw() has to cope with that and queue nothing.
    EXPECT_EQ(m->init(-10), 0) << r.field;
    EXPECT_TRUE(log.contains(std::string("\"") + r.field + "\"")) << r.field << "\n" << log.text();
    EXPECT_TRUE(log.contains("no terrain")) << r.field;
    EXPECT_TRUE(m->cells.empty()) << r.field;
    EXPECT_EQ(m->cell_tree, nullptr) << r.field;
    m->draw();
    EXPECT_TRUE(m->queued.empty()) << r.field;
  }
  test_hmap_t* edge = make();
  // The largest cell that fits: 256 x 256 = 65536 vertices, whose last index is 65535. The map is
  // as wide and as high as the cell, so there is exactly one.
  edge->cell_width = 255;
  edge->cell_height = 255;
  edge->map_width = 255;
  edge->map_height = 255;
  ASSERT_EQ(edge->init(-10), 0);
  EXPECT_EQ(edge->cells.size(), 1u) << "256 x 256 vertices still fit 16-bit indices";
}

}  // namespace
