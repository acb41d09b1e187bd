// The world tool's readable form: the samples agree with their texts, build,
// dump and build again give the same bytes, big parts split, and bad texts
// are refused with their line.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "vx/zsm.h"
#include "world/map_files.h"
#include "world_text.h"
#include "zsm/gdata_file.h"

namespace {

// Binary mode keeps the bytes as stored, so line ends are not translated. A file that cannot be
// opened reads as an empty string.
std::string read_text(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>()};
}

world_files_t read_dir(const std::string& dir) {
  world_files_t files;
  for (const auto& e : std::filesystem::directory_iterator(dir)) {
    std::string b = read_text(e.path().string());
    // Keyed by the bare file name, so the comparison does not depend on the order in which the
    // directory lists its files. Subfolders are not descended into.
    files[e.path().filename().string()] = std::vector<uint8_t>(b.begin(), b.end());
  }
  return files;
}

world_files_t build(const std::string& text) {
  world_files_t files;
  std::string error;
  // A failed build is reported with its error text but does not stop the caller, which goes on
  // with whatever files were filled in.
  EXPECT_TRUE(world_text_build(text, &files, &error)) << error;
  return files;
}

// The round trip used by several tests: files to text to files. Comparing the result with the
// input shows that the text form drops nothing; text, if given, receives the dump for closer
// checks.
world_files_t dump_and_build(const world_files_t& files, std::string* text = nullptr) {
  std::string t, error;
  EXPECT_TRUE(world_text_dump(files, &t, &error)) << error;
  if (text) *text = t;
  return build(t);
}

}  // namespace

TEST(worldtool, the_samples_agree_with_their_texts) {
  for (const char* name : {"sample_world", "game_world", "sample_sky"}) {
    std::string text, error;
    ASSERT_TRUE(world_text_read(std::string(KV_WORLDTOOL_WORLDS "/") + name + ".txt", &text, &error)) << error;
    ASSERT_FALSE(text.empty()) << name;
    // Three forms are compared: the files built from the text, the same files after a dump and
    // rebuild, and the ones stored under data/maps. Since whole file sets are compared, a surplus
    // or absent file fails as well.
    world_files_t files = build(text);
    EXPECT_EQ(dump_and_build(files), files) << name;
    EXPECT_EQ(read_dir(std::string(KV_SOURCE_DIR "/data/maps/") + name), files)
        << "data/maps/" << name << " is older than its text: build the target update_sample_worlds";
  }
  // The world: several meshes, two clusters, a lightmapped part.
  world_files_t w = build(read_text(KV_WORLDTOOL_WORLDS "/sample_world.txt"));
  map_mesh_list_t list;
  ASSERT_TRUE(map_mesh_list_parse(w["mesh.dat"], &list, nullptr));
  // Entries count parts, not meshes, so four meshes can have eight of them.
  EXPECT_EQ(list.mesh_count, 4u);
  EXPECT_EQ(list.entries.size(), 8u);
  // The first byte is the number of clusters. The size is tested first because [] yields an empty
  // entry for a name that is absent, and that has no byte to read.
  EXPECT_EQ(w["vtree.bsp"].size() > 4 ? w["vtree.bsp"][0] : 0, 2);
  map_lmap_layout_t lm;
  ASSERT_TRUE(map_lmap_measure(w["lmap0001"], &lm, nullptr));
  ASSERT_EQ(lm.groups.size(), 1u);
  EXPECT_EQ(lm.groups[0].entry, 2);
  EXPECT_EQ(lm.groups[0].map_count, 2);
  zsmf::gdata_mesh_src_t depot;
  ASSERT_TRUE(zsmf::gdata_decode(w["mesh0001.gdt"].data(), w["mesh0001.gdt"].size(), &depot, nullptr));
  EXPECT_EQ(depot.parts[0].flags, GDATA_PART_LIGHTMAPPED);
  // A vertex has three position floats and two for the second texture coordinates: 12 position
  // floats mean 4 vertices and 8 uv1 floats.
  EXPECT_EQ(depot.parts[0].uv1.size(), depot.parts[0].positions.size() / 3 * 2);
  // The sky: one dome without a tree.
  world_files_t sky = build(read_text(KV_WORLDTOOL_WORLDS "/sample_sky.txt"));
  // Asked with count, because [] would add the very entry whose absence is being checked.
  EXPECT_EQ(sky.count("vtree.bsp"), 0u);
  EXPECT_EQ(sky["lmap0000"].size(), 0u);
}

TEST(worldtool, the_sample_terrain_image_is_current_16_bit_grey_over_the_whole_range) {
  const std::vector<uint8_t> png = world_height_png(100, 7);
  // A PNG begins with an 8-byte signature and a 25-byte IHDR chunk, 33 bytes together, so the
  // header comparison below stays inside the data.
  ASSERT_GT(png.size(), 33u);
  EXPECT_EQ(read_text(KV_SOURCE_DIR "/data/maps/sample_terrain/terrain.png"), std::string(png.begin(), png.end()))
      << "data/maps/sample_terrain is older than the tool: build the target update_sample_worlds";
  // IHDR: 100 x 100, 16 bits, grey.
  const uint8_t ihdr[] = {0, 0, 0, 100, 0, 0, 0, 100, 16, 0};
  // Skips the signature (8), the chunk length (4) and the chunk type (4). What follows is width
  // and height as big-endian words, then the bit depth and the colour type, where 0 is grey.
  EXPECT_TRUE(std::equal(std::begin(ihdr), std::end(ihdr), png.begin() + 16));
  EXPECT_EQ(world_height_png(100, 8) == png, false) << "the seed shapes the terrain";
}

TEST(worldtool, a_generated_terrain_with_a_grid_dumps_and_builds_the_same_bytes) {
  world_files_t files = build("material a\ngenerate size=4000 step=250 seed=3 tile=8\nvtree grid=2\n");
  // 4000 / 250 is 16 cells a side; tiles of 8 cells make 2 x 2 = 4 meshes, numbered 0000 to 0003,
  // so 0004 must not exist.
  EXPECT_EQ(files.count("mesh0003.gdt"), 1u);
  EXPECT_EQ(files.count("mesh0004.gdt"), 0u);
  std::string text;
  EXPECT_EQ(dump_and_build(files, &text), files);
  // The grid has to come back from the dump as explicit cluster, leaf and plane records; the
  // rebuilt bytes depend on them.
  EXPECT_NE(text.find("cluster\nleaf "), std::string::npos);
  EXPECT_NE(text.find("plane 1,0,0,"), std::string::npos);
  size_t bytes = 0;
  std::string why;
  EXPECT_TRUE(map_vtree_measure(files["vtree.bsp"], 4, &bytes, &why)) << why;
}

TEST(worldtool, a_part_above_65535_indices_splits_into_parts_of_its_kind) {
  // 200 x 200 cells: 40401 vertices, 240000 indices.
  world_files_t files = build(
      "material a\nmesh\npart material=0 flags=0x02 surface=9\nterrain cells=200,200 step=10\n"
      "lightmap size=2,2\n");
  zsmf::gdata_mesh_src_t mesh;
  ASSERT_TRUE(zsmf::gdata_decode(files["mesh0000.gdt"].data(), files["mesh0000.gdt"].size(), &mesh, nullptr));
  // 240000 / 65535 is about 3.7, so four parts are needed.
  ASSERT_EQ(mesh.parts.size(), 4u);
  size_t triangles = 0;
  for (const auto& p : mesh.parts) {
    EXPECT_LE(p.indices.size(), 65535u);
    EXPECT_EQ(p.surface, 9u);
    EXPECT_EQ(p.flags, GDATA_PART_LIGHTMAPPED);
    // Dividing part by part catches a cut triangle: if a split fell inside one, the rounded-down
    // counts would add up to less than 80000. The largest part allowed, 65535 indices, is exactly
    // 21845 triangles.
    triangles += p.indices.size() / 3;
  }
  EXPECT_EQ(triangles, 80000u);
  map_lmap_layout_t lm;
  ASSERT_TRUE(map_lmap_measure(files["lmap0000"], &lm, nullptr));
  EXPECT_EQ(lm.groups.size(), 4u);
  // Each piece of the split part gets its own lightmap group, and the last group points at the
  // last piece.
  EXPECT_EQ(lm.groups[3].entry, 3);
  EXPECT_EQ(dump_and_build(files), files);
}

// A land of 3 x 2 cells in tiles of 2: one mesh of two parts after the part's, a
// cluster of their own that every cell of the plane tree sees, and no
// collision triangle of theirs in the sectors (the part's one sector only).
TEST(worldtool, a_ground_lies_in_tiles_after_the_meshes_seen_from_every_cell_without_collision) {
  // 3 x 2 cells need 4 heights in a row and 3 rows. Tiles of 2 cut the three columns into 2 + 1
  // and leave the two rows whole, hence two parts in one mesh.
  const std::string text =
      "material a\nmesh\npart\nquad p=0,0,0,10,0,0,10,0,10,0,0,10\n"
      "ground origin=-100,-5,-100 cells=3,2 step=100 tile=2\n"
      "heights 0,1,2,3\nheights 4,5,6,7\nheights 8,9,10,11\n"
      "sectors size=1000\ncluster\nleaf auto entries=0\nplane 1,0,0,0\ncell clusters=0\ncell clusters=0\n";
  world_files_t w = build(text);
  map_mesh_list_t list;
  ASSERT_TRUE(map_mesh_list_parse(w["mesh.dat"], &list, nullptr));
  EXPECT_EQ(list.mesh_count, 2u);
  // One entry for the quad's part and two for the ground's tiles, which come last.
  ASSERT_EQ(list.entries.size(), 3u);
  zsmf::gdata_mesh_src_t row;
  ASSERT_TRUE(zsmf::gdata_decode(w["mesh0001.gdt"].data(), w["mesh0001.gdt"].size(), &row, nullptr));
  ASSERT_EQ(row.parts.size(), 2u);
  // The second tile: the last column of cells, two rows (six vertices, four triangles).
  const zsmf::gdata_part_src_t& tile = row.parts[1];
  ASSERT_EQ(tile.positions.size(), 18u);
  EXPECT_EQ(tile.indices.size(), 12u);
  // The tile starts at column 2, row 0: x = -100 + 2 * 100 = 100, and y is the origin's -5 plus
  // the height 2. Its last vertex is column 3, row 2: x = 200, z = 100, height 11.
  EXPECT_FLOAT_EQ(tile.positions[0], 100);
  EXPECT_FLOAT_EQ(tile.positions[1], -5 + 2);
  EXPECT_FLOAT_EQ(tile.positions[15], 200);
  EXPECT_FLOAT_EQ(tile.positions[16], -5 + 11);
  EXPECT_FLOAT_EQ(tile.positions[17], 100);
  // Two clusters; both cells list the ground's (1) after their own.
  const std::vector<uint8_t>& vt = w["vtree.bsp"];
  ASSERT_GE(vt.size(), 4u);
  EXPECT_EQ(vt[0], 2);
  const std::vector<uint8_t> cells_tail = {0, 2, 0, 0, 0, 1, 0, 0, 2, 0, 0, 0, 1, 0};
  ASSERT_GE(vt.size(), cells_tail.size());
  // Compared from the end, so the test does not depend on how long the tree data ahead of the two
  // cells is. The size check above keeps the start of the range inside the file.
  EXPECT_TRUE(std::equal(cells_tail.begin(), cells_tail.end(), vt.end() - static_cast<std::ptrdiff_t>(cells_tail.size())));
  // One sector: the quad's; the land's triangles reach from -100 to 200 and would need more.
  EXPECT_EQ(w.count("aabb.dat"), 1u);
  EXPECT_EQ(std::count_if(w.begin(), w.end(), [](const auto& f) { return f.first.rfind(".btr") != std::string::npos; }), 1);
  EXPECT_EQ(dump_and_build(w), w);
}

TEST(worldtool, bad_texts_are_refused_with_their_line) {
  const struct {
    const char* text;
    const char* error;
  } cases[] = {
      {"box min=0,0,0 max=1,1,1\n", "line 1: 'box' comes before any part"},
      {"material a\nmesh\npart material=1\n", "line 3: the part names a material beyond the list"},
      {"mesh\npart\nvertex p=0,0,0\ntriangle 0,0,1\n", "line 4: a triangle names a vertex the part lacks"},
      {"material a\nmesh\npart\nvertex p=0,0,0 n=0,1,0\nvertex p=1,0,0\n", "line 3: the part's vertices do not all have the same arrays"},
      {"material a\ncluster\nsphere 0,0,0,1\nleaf auto entries=0\ncell clusters=0\n", "a cluster's sphere tree is not whole"},
      {"material a\nmesh\npart\nquad p=0,0,0,1,0,0,1,0,1,0,0,1\ncluster\nleaf auto entries=1\ncell clusters=0\n",
       "a leaf names an entry beyond the parts"},
      {"mesh\npart colour=1,2,3,4\n", "line 2: 'part' has no field 'colour'"},
      {"mesh\npart\nlightmap size=2,2 hex=00\n", "line 3: hex= needs width * height RGB bytes"},
      {"cube\n", "line 1: unknown record 'cube'"},
      {"heights 0,0\n", "line 1: 'heights' comes before any ground"},
      {"material a\nground origin=0,0,0 cells=1,1 step=10\nheights 0,0\n", "line 2: the ground has 1 of its 2 height rows"},
      {"material a\nground origin=0,0,0 cells=1,1 step=10\nheights 0,0,0\n", "line 3: a height row needs 2 values"},
      {"material a\nground origin=0,0,0 cells=1,1 step=10\nheights 0,x\nheights 0,0\n", "line 3: bad height 'x'"},
      {"ground origin=0,0,0 cells=1,1 step=10\n", "line 1: the ground names a material beyond the list"},
  };
  for (const auto& c : cases) {
    // Fresh for each case, so a message from the case before cannot satisfy the comparison.
    world_files_t files;
    std::string error;
    EXPECT_FALSE(world_text_build(c.text, &files, &error)) << c.text;
    EXPECT_EQ(error, c.error) << c.text;
  }
}
