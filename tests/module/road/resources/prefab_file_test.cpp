// The prefab reader on files built in code, the part material codes and the
// base controller's prefab queries.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "prefab_bytes.h"
#include "resource_fixture.h"
#include "road/base_ctrl.h"
#include "road/resources/prefab_def.h"

namespace {

// Builds prefab files with prefab_bytes_t, hands them to the reader and checks the filled record
// and the log lines. The fixture owns one record: read() fills it, the tests look into it and
// TearDown frees it. Refused files must leave that record empty, which the broken cases check
// after each row. The material codes are tested apart from this, straight on the parser.
struct material_case_t {
  const char* name;
  int32_t code;
};

TEST(parse_part_material, categories_times_8_plus_the_number_0_to_7) {
  // The code is 0, 8, 16, 24 or 32 for terrain, road, railing, misc and blocker, plus the digit:
  // road5 is 8 + 5 = 13. A letter after the digit is ignored, so misc7x is 24 + 7 = 31, but a
  // second digit, a 9, a capital or an empty name gives -1.
  for (material_case_t c : {material_case_t{"terrain0", 0}, {"road5", 13}, {"railing", 16}, {"misc2", 26},
                            {"blocker0", 32}, {"road1", 9}, {"misc7x", 31}, {"glass", -1}, {"terrain9", -1},
                            {"blocker1", -1}, {"road12", -1}, {"Road1", -1}, {"", -1}})
    EXPECT_EQ(parse_part_material(c.name), c.code) << c.name;
}

class prefab_file_test : public resource_test {
 protected:
  int32_t read(const prefab_bytes_t& p, const char* path = "/prefabs/t.pfb") {
    // The bytes die when read() returns while the tests go on using the record's tables, so the
    // record must not point into them.
    const std::vector<uint8_t> b = p.bytes();
    return read_prefab(record, path, b.data(), b.size());
  }
  void TearDown() override {
    // This also runs after refused reads, so free_prefab has to cope with an empty record.
    free_prefab(record);
    resource_test::TearDown();
  }
  void expect_empty() {
    EXPECT_EQ(record.block, nullptr);
    EXPECT_STREQ(record.path, "");
    EXPECT_EQ(record.part_count, 0);
    EXPECT_EQ(record.node_count, 0);
  }
  prefab_def_t record{};
};

TEST_F(prefab_file_test, a_whole_file_fills_every_table) {
  prefab_bytes_t p;
  p.parts = {{4, 6, "lot", "road1"}, {3, 3, "verge", "terrain2", PREFAB_PART_COLLISION_ONLY}};
  p.node_boundaries = {2, 0};
  p.curve_points = {3};
  p.signs = 1;
  p.boxes = 1;
  p.lights = 2;
  p.point_types = {1, 2, 6};
  ASSERT_GT(read(p), 0) << log.text();
  EXPECT_STREQ(record.path, "/prefabs/t.pfb");
  ASSERT_EQ(record.part_count, 2);
  EXPECT_EQ(record.total_vertices, 7);
  EXPECT_EQ(record.total_indices, 9);
  EXPECT_EQ(record.parts[0].material, 9);
  EXPECT_EQ(record.parts[1].material, 2);
  EXPECT_EQ(record.parts[1].flags, uint32_t{PREFAB_PART_COLLISION_ONLY});
  // Vertices x 0 .. 3, z 0 or 10: the box's middle and half its diagonal.
  EXPECT_FLOAT_EQ(record.parts[0].centre[0], 1.5f);
  EXPECT_FLOAT_EQ(record.parts[0].centre[2], 5.0f);
  EXPECT_FLOAT_EQ(record.parts[0].radius, std::sqrt(1.5f * 1.5f + 25.0f));
  EXPECT_FLOAT_EQ(record.parts[0].positions[3 * 3], 3.0f);
  // Six indices over 4 vertices were written as 0 1 2 3 0 1.
  EXPECT_EQ(record.parts[0].indices[5], 1);
  ASSERT_EQ(record.node_count, 2);
  EXPECT_EQ(record.nodes[0].boundary_count, 2);
  EXPECT_FLOAT_EQ(record.nodes[0].boundary[1][2], 1.0f);
  // The six words that end a node are written with all bits set, which read as -1 once signed.
  EXPECT_EQ(record.nodes[1].lanes[1][2], -1);
  ASSERT_EQ(record.curve_count, 1);
  EXPECT_EQ(record.curves[0].point_count, 3);
  EXPECT_EQ(record.curves[0].words[2], 100u);
  // Each curve point is written as the floats 0 .. 11, so component 2 of vector 3 is 3 * 3 + 2 =
  // 11.
  EXPECT_FLOAT_EQ(record.curves[0].vectors[3][2][2], 11.0f);
  ASSERT_EQ(record.sign_count, 1);
  EXPECT_EQ(record.signs[0].raw[7], 7);
  EXPECT_EQ(record.signs[0].sign, 7);
  EXPECT_FLOAT_EQ(record.signs[0].orientation.w, 1.0f);
  EXPECT_EQ(record.box_count, 1);
  EXPECT_EQ(record.light_count, 2);
  EXPECT_EQ(record.lights[1].type, 1u);
  ASSERT_EQ(record.point_count, 3);
  EXPECT_EQ(record.points[2].type, uint32_t{PREFAB_POINT_WEIGH_STATION});
  EXPECT_TRUE(prefab_has_dock_point(&record));
  EXPECT_FALSE(log.contains("is broken")) << log.text();
}

struct broken_case_t {
  const char* name;
  prefab_bytes_t file;
  size_t cut;  // bytes taken off the end
  const char* says;
  // A vertex takes 8 floats, 32 bytes, so 0x7FFFFFFF of them would need nearly 64 GiB. Writing the
  // count over the finished bytes makes the claim without building the data.
  uint32_t header_vertices = 0;  // non-zero: part 0's vertex count in the header
};

// The base file has one part, node, curve and point, so that each lie field has an entry 0 to act
// on. The change is a plain function pointer, so the lambdas given to it cannot capture.
prefab_bytes_t with(void (*change)(prefab_bytes_t&)) {
  prefab_bytes_t p;
  p.node_boundaries = {1};
  p.curve_points = {2};
  p.point_types = {2};
  change(p);
  return p;
}

TEST_F(prefab_file_test, a_file_that_lies_or_is_cut_is_refused_whole) {
  const broken_case_t cases[] = {
      {"version 9", with([](prefab_bytes_t& p) { p.version = 9; }), 0, "Incorrect prefab version (/prefabs/t.pfb)"},
      {"part count lies", with([](prefab_bytes_t& p) { p.lie_part_vertices = 1; }), 0,
       "Prefab file /prefabs/t.pfb is broken: part 0 holds 4 vertices and 3 indices, its header says 3 and 3"},
      {"boundary count lies", with([](prefab_bytes_t& p) { p.lie_boundary = 1000; }), 0,
       "Prefab file /prefabs/t.pfb is broken: node 0 holds 1001 boundary points, its header says 1"},
      {"curve point count lies", with([](prefab_bytes_t& p) { p.lie_curve_points = -1; }), 0,
       "Prefab file /prefabs/t.pfb is broken: curve 0 holds 1 points, its header says 2"},
      {"33 nodes", with([](prefab_bytes_t& p) { p.node_boundaries.assign(33, 0); }), 0,
       "Prefab file /prefabs/t.pfb is broken: 33 nodes, more than 32"},
      {"index past the vertices", with([](prefab_bytes_t& p) { p.parts[0].bad_index = 3; }), 0,
       "Prefab file /prefabs/t.pfb is broken: part 0 index 3 at 2 is not below its 3 vertices"},
      {"cut by one byte", with([](prefab_bytes_t&) {}), 1, "Prefab file /prefabs/t.pfb is broken: its counts need"},
      {"cut in the header", with([](prefab_bytes_t&) {}), 0, "is broken: its counts are cut short"},
      {"a huge vertex count", with([](prefab_bytes_t&) {}), 0, "is broken: its counts need", 0x7FFFFFFFu},
  };
  for (const broken_case_t& c : cases) {
    // Without this a message left by an earlier row could satisfy the next one.
    log.clear();
    std::vector<uint8_t> b = c.file.bytes();
    // The row is found by its name, so the two strings must stay equal. Twenty bytes hold the
    // version and four of the seven counts.
    if (std::string(c.name) == "cut in the header") b.resize(20);
    b.resize(b.size() - c.cut);
    // Part 0's vertex count follows the version and the seven counts.
    if (c.header_vertices)
      for (int k = 0; k < 4; ++k) b[32 + k] = static_cast<uint8_t>(c.header_vertices >> (8 * k));
    EXPECT_EQ(read_prefab(record, "/prefabs/t.pfb", b.data(), b.size()), 0) << c.name;
    EXPECT_TRUE(log.contains(c.says)) << c.name << "\n" << log.text();
    expect_empty();
  }
}

TEST_F(prefab_file_test, parts_over_65500_bytes_are_reported_and_kept) {
  prefab_bytes_t p;
  // At 32 bytes a vertex and 2 an index, "big" takes 64000 + 2000 = 66000 bytes, while "edge"
  // takes 64000 + 1500 = 65500, exactly the limit, and is not reported.
  p.parts = {{2000, 1000, "big", "road0"}, {2000, 750, "edge", "road0"}};
  ASSERT_GT(read(p), 0);
  EXPECT_TRUE(log.contains("big part of /prefabs/t.pfb prefab exceeds 64k boundary !!!"));
  EXPECT_FALSE(log.contains("edge part of"));
  EXPECT_EQ(record.parts[0].vertex_count, 2000);
}

TEST_F(prefab_file_test, empty_parts_and_unknown_materials_are_reported_and_read) {
  prefab_bytes_t p;
  // These faults are logged but do not refuse the file: the second part is still read from its
  // right place after the empty one.
  p.parts = {{0, 0, "hole", "glass"}, {3, 3, "ok", "misc2"}};
  ASSERT_GT(read(p), 0);
  EXPECT_TRUE(log.contains("Prefab (/prefabs/t.pfb) part (hole) has 0 vertices"));
  EXPECT_TRUE(log.contains("Prefab (/prefabs/t.pfb) part (hole) has 0 indices"));
  EXPECT_TRUE(log.contains("unsupported part material glass in prefab /prefabs/t.pfb"));
  EXPECT_EQ(record.parts[0].material, -1);
  EXPECT_EQ(record.parts[1].material, 26);
}

TEST_F(prefab_file_test, a_missing_file_cannot_be_opened) {
  EXPECT_EQ(load_prefab_file(record, "/prefabs/none.pfb"), 0);
  EXPECT_TRUE(log.contains("Cannot open /prefabs/none.pfb."));
  expect_empty();
}

TEST_F(prefab_file_test, only_the_first_102_points_can_make_a_dock) {
  prefab_bytes_t p;
  p.point_types.assign(103, 5);
  // Index 102 is the first one past the 102 points looked at. Changing index 101 to a spawn point
  // then turns the answer, so a spawn point counts as well as a dock.
  p.point_types[102] = PREFAB_POINT_DOCK;
  ASSERT_GT(read(p), 0);
  EXPECT_FALSE(prefab_has_dock_point(&record));
  record.points[101].type = PREFAB_POINT_SPAWN;
  EXPECT_TRUE(prefab_has_dock_point(&record));
  EXPECT_FALSE(prefab_has_dock_point(nullptr));
}

}  // namespace
