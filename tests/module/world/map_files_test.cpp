// The files of a world directory read from their bytes: material paths, the
// visibility tree's block, the lightmap layout and the colour noise.
#include <gtest/gtest.h>

#include <cmath>

#include "module/world/map_bytes.h"
#include "vx/codes.h"
#include "vx/render.h"
#include "world/map_files.h"

namespace {

// A view into m's own bytes: m has to outlive it, and appending to m may move them.
std::span<const uint8_t> span_of(const map_bytes_t& m) { return {m.b.data(), m.b.size()}; }

}  // namespace

TEST(map_files, material_names_become_material_paths) {
  // A leading "shaders" is swapped for "/materials", and the name is cut at its first dot, not its
  // last, so dirt.old.tga becomes dirt.mat.
  const struct {
    const char* name;
    const char* path;
  } cases[] = {
      {"shaders/road/asphalt.tga", "/materials/road/asphalt.mat"},
      {"misc/dirt.old.tga", "misc/dirt.mat"},
      // Nothing follows "shaders": the name is not read past its end.
      {"shaders", "shaders.mat"},
      {"plain", "plain.mat"},
  };
  for (const auto& c : cases) {
    char out[80];
    ASSERT_TRUE(map_material_path(c.name, out, sizeof out)) << c.name;
    EXPECT_STREQ(out, c.path) << c.name;
  }
  char small[8];
  // "misc/dirt.mat" needs 14 bytes with its closing zero, so 8 are too few and the call reports
  // failure.
  EXPECT_FALSE(map_material_path("misc/dirt.tga", small, sizeof small));
}

TEST(map_files, the_material_list_keeps_its_names_in_order) {
  map_bytes_t file = textures({"shaders/a.tga", "b.tga"});
  uint32_t count = 0;
  // The check comes first: it gives the count that sizes the block, and the build then fills that
  // block without being told its size.
  ASSERT_TRUE(map_material_list_check(span_of(file), &count, nullptr));
  ASSERT_EQ(count, 2u);
  std::vector<uint8_t> block(map_material_list_bytes(count));
  map_material_list_t* list = map_material_list_build(span_of(file), block.data());
  ASSERT_EQ(list->count, 2u);
  EXPECT_STREQ(list->materials[1].name, "b.tga");
  // Building sets the names alone; the material items are not filled in yet.
  EXPECT_EQ(list->materials[1].item, nullptr);
}

TEST(map_files, one_cluster_with_a_leaf_of_three_entries_makes_an_84_byte_block) {
  map_bytes_t file;
  file.u32(1);
  sphere_leaf(file, 1, 2, 3, 4, {0, 2, 1});
  plane_leaf(file, {0});
  size_t bytes = 0;
  std::string why;
  // The 3 is the number of entries, which the leaf's 0, 2 and 1 stay below. Measuring has to come
  // before building, because the build gets no size and relies on a block of the measured length.
  ASSERT_TRUE(map_vtree_measure(span_of(file), 3, &bytes, &why)) << why;
  EXPECT_EQ(bytes, 84u);
  // Words and not bytes, so that the block is aligned for the structures laid over it: 84 / 4 =
  // 21.
  std::vector<uint32_t> block(bytes / 4);
  map_vtree_build(span_of(file), block.data());
  const vtree_cluster_t* cl = vtree_cluster(block.data(), 0);
  ASSERT_NE(cl, nullptr);
  EXPECT_EQ(cl->allocator, 0u);
  const vtree_sphere_t* leaf = vtree_sphere_root(cl);
  ASSERT_TRUE(leaf->leaf());
  EXPECT_EQ(leaf->count(), 3);
  EXPECT_EQ(leaf->entries()[1], 2);
  // The file's z is negated.
  EXPECT_EQ(leaf->centre[2], -3.0f);
  EXPECT_EQ(leaf->radius, 4.0f);
  const vtree_plane_t* cell = vtree_plane_root(block.data());
  ASSERT_TRUE(cell->leaf());
  EXPECT_EQ(cell->count(), 1);
  EXPECT_EQ(cell->clusters()[0], 0);
  // An index past the last cluster gives null, so callers can ask without knowing the count.
  EXPECT_EQ(vtree_cluster(block.data(), 1), nullptr);
}

TEST(map_files, the_first_child_in_the_file_is_link_1_right_after_its_parent) {
  map_bytes_t file;
  file.u32(1);
  // Pre-order: the root, then its first child, then its second. The plane tree after it is written
  // in the same way.
  sphere_inner(file, 0, 0, 0, 10);
  sphere_leaf(file, 1, 0, 0, 1, {0});
  sphere_leaf(file, 2, 0, 0, 1, {1});
  plane_inner(file, 1, 0, 0, 5);
  plane_leaf(file, {0});
  plane_leaf(file, {});
  size_t bytes = 0;
  ASSERT_TRUE(map_vtree_measure(span_of(file), 2, &bytes, nullptr));
  std::vector<uint32_t> block(bytes / 4);
  map_vtree_build(span_of(file), block.data());
  const vtree_sphere_t* root = vtree_sphere_root(vtree_cluster(block.data(), 0));
  ASSERT_FALSE(root->leaf());
  // Links count bytes from the parent, so a child directly behind it is one node size away. Link 0
  // belongs to the second child, which reverses the order in the file.
  EXPECT_EQ(root->link[1], sizeof(vtree_sphere_t));
  EXPECT_EQ(vtree_child(root, 1)->centre[0], 1.0f);
  EXPECT_EQ(vtree_child(root, 0)->entries()[0], 1);
  const vtree_plane_t* plane = vtree_plane_root(block.data());
  ASSERT_FALSE(plane->leaf());
  EXPECT_EQ(plane->plane()[3], 5.0f);
  EXPECT_EQ(vtree_child(plane, 1)->count(), 1);
  // An empty leaf is valid and has no clusters.
  EXPECT_EQ(vtree_child(plane, 0)->count(), 0);
}

TEST(map_files, two_4_by_2_maps_make_one_group_of_two_chained_records) {
  map_bytes_t file;
  // Both maps belong to entry 5. The first has controller -1 and the second has controller 3.
  lmap_group(file, 5, {{4, 2, 7, 9, -1, 10}, {4, 2, 0, 0, 3, 20}});
  map_lmap_layout_t layout;
  std::string why;
  ASSERT_TRUE(map_lmap_measure(span_of(file), &layout, &why)) << why;
  // The record size is rounded up to a multiple of 8, so the texels and the next record stay
  // aligned: 50 would become 56.
  const size_t record = (sizeof(hbmp_t) + 7) & ~size_t(7);
  // The file holds three bytes a pixel but the block holds four, so a 4 by 2 map takes 8 * 4 = 32
  // bytes.
  EXPECT_EQ(layout.bytes, 2 * (record + 32));
  ASSERT_EQ(layout.groups.size(), 1u);
  EXPECT_EQ(layout.groups[0].entry, 5);
  EXPECT_EQ(layout.groups[0].map_count, 2);
  EXPECT_EQ(layout.groups[0].first_bytes, 32u);
  std::vector<uint64_t> block(layout.bytes / 8);
  std::vector<int32_t> unmapped;
  map_lmap_build(span_of(file), layout, block.data(), &unmapped);
  // Controller 3 is handed back to the caller, while -1 is not.
  EXPECT_EQ(unmapped, std::vector<int32_t>{3});
  const auto* first = reinterpret_cast<const hbmp_t*>(block.data());
  EXPECT_EQ(first->width, 4);
  EXPECT_EQ(first->value_a, 7);
  EXPECT_EQ(first->value_b, 9);
  EXPECT_EQ(first->mip_count, 1);
  EXPECT_EQ(first->kind, HBMP_KIND_LIGHTMAP);
  EXPECT_EQ(first->format, HBMP_FORMAT_RGBA8);
  EXPECT_EQ(first->group_width, 4);
  EXPECT_EQ(first->group_height, 2);
  ASSERT_NE(first->next, nullptr);
  // The first record alone carries the group's size; a zero marks the ones chained behind it.
  EXPECT_EQ(first->next->group_width, 0);
  EXPECT_EQ(first->next->next, nullptr);
  // The last of the second map's eight pixels: its fill of 20 gives 20, 21, 22, and the build adds
  // an alpha of 255.
  const uint8_t want[4] = {20, 21, 22, 255};
  EXPECT_EQ(std::memcmp(first->next->texels + 7 * 4, want, 4), 0);
}

TEST(map_files, fractal_noise_at_the_origin_sums_three_octaves_of_the_smoothed_value) {
  const float s = map_smoothed_noise(0, 0);
  // Scaling the origin leaves it at the origin, so the octaves read the same value with weights 1,
  // 1/4 and 1/16.
  EXPECT_FLOAT_EQ(map_fractal_noise(0, 0), s + s / 4 + s / 16);
  // Between lattice points the value moves smoothly.
  EXPECT_GT(std::fabs(map_interpolated_noise(0.5f, 0) - s), 0.0f);
}

TEST(map_files, a_vertex_tints_with_the_noise_of_its_cell) {
  map_build_noise_table();
  // Table steps are half a unit: cell 3, 5 holds the noise at 1.5, 2.5.
  EXPECT_FLOAT_EQ(map_noise_table[3][5], map_fractal_noise(1.5f, 2.5f));
  // The table is global, so the cell is put back after the loop. The checks between are EXPECTs,
  // which do not leave the test early.
  const float saved = map_noise_table[8][248];
  // Equal distances of opposite sign end up in cells 8 and 248, and 248 is -8 wrapped round 256.
  const float pos[3] = {1000, 5, -1000};
  const struct {
    float table;
    uint8_t colour;
  } cases[] = {{1.0f, 254}, {0.0f, 228}};
  for (const auto& c : cases) {
    map_noise_table[8][248] = c.table;
    // The alpha starts at 0 and comes out as 255, so tinting also makes the vertex opaque.
    uint8_t colors[4] = {255, 255, 255, 0};
    map_tint_colors(colors, pos, 1);
    EXPECT_EQ(colors[0], c.colour);
    EXPECT_EQ(colors[2], c.colour);
    EXPECT_EQ(colors[3], 255);
  }
  map_noise_table[8][248] = saved;
  EXPECT_EQ(unit_to_byte(-0.5f), 0);
  EXPECT_EQ(unit_to_byte(1.5f), 255);
  // 0.5 * 255 = 127.5 is cut down to 127, not rounded up. Values outside 0..1 are held to its ends
  // first.
  EXPECT_EQ(unit_to_byte(0.5f), 127);
}

TEST(map_files, mesh_dat_names_meshes_and_parts) {
  map_mesh_list_t list;
  // The bytes are a temporary that is gone after this statement, so the list has to keep its own
  // copy of the entries read below.
  ASSERT_TRUE(map_mesh_list_parse(span_of(mesh_dat(2, {{0, 0}, {1, 3}})), &list, nullptr));
  EXPECT_EQ(list.mesh_count, 2u);
  ASSERT_EQ(list.entries.size(), 2u);
  EXPECT_EQ(list.entries[1].mesh, 1);
  EXPECT_EQ(list.entries[1].part, 3);
}
