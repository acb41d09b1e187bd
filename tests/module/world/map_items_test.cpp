// The item loaders of a world directory through the engine's item manager,
// with an owner double for the map entity: what they load, what they refuse
// (one fixture per check, each with its log line), the relocators and the
// guard locks their items hold.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "doubles/map_owner_double.h"
#include "engine/vfs/temp_tree.h"
#include "module/frame/module_fixture.h"
#include "module/world/map_bytes.h"
#include "support/log_capture.h"
#include "vx/item.h"
#include "zsm/gdata_file.h"

namespace {

// The guard's lock count, as the world types see it.
int world_locks = 0;

// Builds one part of four vertices and two triangles: three floats per position, four per normal
// and uv3, two per uv0 and uv1, four bytes per colour. Vertex 1 sits at x 1000, z -1000, which
// gives the tint check a noise cell away from the origin. Later tests read back surface 7, radius
// 2 and the fill values, so a change here changes their expected numbers.
zsmf::gdata_part_src_t quad(uint32_t material, uint8_t flags = 0) {
  zsmf::gdata_part_src_t p;
  p.material = material;
  p.flags = flags;
  p.surface = 7;
  p.radius = 2;
  p.positions = {0, 0, 0, 1000, 0, -1000, 0, 0, 1, 1, 0, 1};
  p.normals = {0, 1, 0, 0, 1, 0, 0, 1, 0, 0, 1, 0};
  p.colors = std::vector<uint8_t>(16, 255);
  p.uv0 = std::vector<float>(8, 0.5f);
  p.uv1 = std::vector<float>(8, 0.25f);
  p.uv3 = std::vector<float>(16, 1.0f);
  p.indices = {0, 1, 2, 0, 2, 3};
  return p;
}

// Encodes the parts to file bytes. EXPECT does not stop the test, so after a refused part the
// string still comes back with whatever the encoder left in it.
std::string gdt(const std::vector<zsmf::gdata_part_src_t>& parts) {
  zsmf::gdata_mesh_src_t m;
  m.parts = parts;
  std::vector<uint8_t> out;
  std::string why;
  EXPECT_TRUE(zsmf::gdata_encode(m, &out, &why)) << why;
  return std::string(out.begin(), out.end());
}

// Each test starts with a small world under /maps/w: two materials and a mesh 0 of two parts. Part
// 0 uses material 1 and the lightmapped part 1 uses material 0; the crossed numbers expose a
// loader that mistakes one index for the other.
class map_items_test : public module_test {
 protected:
  void SetUp() override {
    module_test::SetUp();
    tree.mount();
    world_locks = 0;
    // The lambdas capture nothing and reach the count through its static storage. They have to be
    // in place before the first item is mapped, because an item takes its lock when it is created.
    world_set_lock_callbacks([] { ++world_locks; }, [] { --world_locks; });
    for (c_item_ops* ops : {&map_lmap_ops, &map_lmap_group_ops, &map_geometry_ops, &map_vtree_ops, &map_material_list_ops})
      vxapi::ci_makeup_ops(ops);
    map_build_noise_table();
    // Counted before the owner maps anything, so a test can show at its end that its items and the
    // materials they pulled in are gone.
    items_before = vx_mm_item_count();
    owner.list.mesh_count = 1;
    // An entry is a mesh and one of its parts: entry 1 is mesh 0, part 1. Lightmap groups and
    // visibility leaves refer to parts by their position in this list.
    owner.list.entries = {{0, 0}, {0, 1}};
    put("textures", textures({"shaders/road/asphalt.tga", "misc/dirt.old.tga"}).str());
    put("mesh0000.gdt", gdt({quad(1), quad(0, GDATA_PART_LIGHTMAPPED)}));
  }
  // The order matters: the owner's meshes and the manager's items go first, while the callbacks
  // can still count their locks down. Only then is the count compared with zero and the callbacks
  // removed.
  void TearDown() override {
    owner.drop_meshes();
    vx_mm_reset();
    EXPECT_EQ(locks(), 0) << "world items left holding guard locks";
    world_set_lock_callbacks(nullptr, nullptr);
    temp_tree_t::unmount();
    module_test::TearDown();
  }
  void put(const std::string& leaf, const std::string& bytes) { temp_tree_t::put(tree.base(), "maps/w/" + leaf, bytes); }
  int locks() const { return world_locks; }

  temp_tree_t tree;
  map_owner_double_t owner{"/maps/w"};
  int items_before = 0;
};

}  // namespace

TEST_F(map_items_test, geometry_takes_its_materials_and_tints_its_colours) {
  c_item_t* geo = owner.mesh_geometry(0);
  ASSERT_NE(geo, nullptr);
  EXPECT_EQ(geo->ops, &map_geometry_ops);
  // The context is compared with the owner's map_owner_t base, whose address may differ from that
  // of the double itself.
  EXPECT_EQ(geo->context, static_cast<map_owner_t*>(&owner));
  // The lock belongs to the item and not to its data: it is held before the first pin, and the
  // count is still 1 after the load.
  EXPECT_EQ(locks(), 1);
  auto* table = static_cast<gdata_table_t*>(vx_ci_pin(geo));
  ASSERT_NE(table, nullptr);
  ASSERT_EQ(table->part_count, 2u);
  // The list's texture names become material paths. "misc/dirt.old.tga" is cut at its first dot to
  // give misc/dirt.mat, and "shaders/road/asphalt.tga" gives /materials/road/asphalt.mat.
  c_item_t* dirt = vxapi::mm_get_resource("misc/dirt.mat");
  c_item_t* asphalt = vxapi::mm_get_resource("/materials/road/asphalt.mat");
  ASSERT_NE(dirt, nullptr);
  ASSERT_NE(asphalt, nullptr);
  EXPECT_EQ(table->parts[0]->material, dirt);
  EXPECT_EQ(table->parts[1]->material, asphalt);
  // The list went with the load: each material is held by its part alone.
  EXPECT_EQ(dirt->refs, 1);
  EXPECT_EQ(vxapi::mm_get_resource("/maps/w/textures"), nullptr);
  EXPECT_EQ(locks(), 1);
  const gdata_part_t* p = table->parts[0];
  EXPECT_EQ(p->surface, 7u);
  EXPECT_EQ(p->vertex_count, 4u);
  EXPECT_EQ(p->index_count, 6u);
  EXPECT_EQ(p->colors[7], 255);  // alpha
  const int i = 0, j = 0;
  // The tint keeps a tenth of the noise value's distance from 1 and scales the channel by b / 256.
  // Even b = 255 darkens a full channel: 255 * 255 >> 8 is 254. Alpha, checked above, stays at
  // 255.
  const uint8_t b = unit_to_byte((map_noise_table[i][j] - 1.0f) * 0.1f + 1.0f);
  EXPECT_EQ(p->colors[0], (255 * b) >> 8);
  // Vertex 1 takes its cell from x 1000 and z -1000. The negative coordinate wraps around the
  // table: -8 becomes 248.
  const uint8_t b1 = unit_to_byte((map_noise_table[8][248] - 1.0f) * 0.1f + 1.0f);
  EXPECT_EQ(p->colors[4], (255 * b1) >> 8);
  vx_ci_unpin(geo);
  // Unpinning does not drop the data; it stays loaded until the owner gives up its reference. The
  // item count then shows that the materials went with the geometry.
  EXPECT_TRUE(geo->flags & CI_F_LOADED);
  owner.drop_meshes();
  EXPECT_EQ(locks(), 0);
  EXPECT_EQ(vx_mm_item_count(), items_before);
}

TEST_F(map_items_test, a_wrong_magic_is_refused_with_the_version_message) {
  std::string bytes = gdt({quad(0)});
  // The magic fills bytes 0 to 7, so this changes its last character and leaves the rest of the
  // file valid.
  bytes[7] = '8';
  put("mesh0000.gdt", bytes);
  log_capture_t log;
  c_item_t* geo = owner.mesh_geometry(0);
  EXPECT_EQ(vx_ci_pin(geo), nullptr);
  EXPECT_TRUE(log.contains("[/maps/w/mesh0000.gdt] wrong map version !"));
  EXPECT_FALSE(geo->flags & CI_F_RESIDENT);
  EXPECT_EQ(vxapi::mm_get_resource("/maps/w/textures"), nullptr);
  EXPECT_EQ(vxapi::mm_get_resource("misc/dirt.mat"), nullptr);
  // A refused load leaves neither the list nor a material behind, but the geometry item itself
  // lives on and keeps its one lock.
  EXPECT_EQ(locks(), 1);
}

TEST_F(map_items_test, a_lightmap_group_becomes_the_child_item_of_its_part) {
  map_bytes_t lmap;
  // The group names entry 1, hence mesh 0, part 1. In each map the first number is the width, the
  // fifth the light controller and the last the texel fill. Controller -1 means none and logs
  // nothing, while 12 cannot be mapped here; it is logged, and the load still succeeds.
  lmap_group(lmap, 1, {{4, 2, 7, 9, -1, 10}, {4, 2, 0, 0, 12, 20}});
  put("lmap0000", lmap.str());
  log_capture_t log;
  c_item_t* item = owner.map(owner.lmap_name(0), map_lmap_item_create);
  ASSERT_NE(item, nullptr);
  ASSERT_NE(vx_ci_pin(item), nullptr);
  EXPECT_TRUE(log.contains("can't map light controller 12"));
  c_item_t* group = item->first_child;
  ASSERT_NE(group, nullptr);
  EXPECT_EQ(group->next_sibling, nullptr);
  EXPECT_EQ(group->ops, &map_lmap_group_ops);
  EXPECT_EQ(group->size, 32u);
  // For a group the context field carries a plain number and not a pointer to the owner, so it
  // must not be dereferenced.
  EXPECT_EQ(reinterpret_cast<uintptr_t>(group->context), 2u);
  EXPECT_EQ(group->flags & 0x1012u, 0x1012u);
  // The first group starts at the beginning of its parent's block. It has no allocation of its
  // own, which is why it is only usable through the parent's data.
  EXPECT_EQ(group->data, item->data);
  auto* table = static_cast<gdata_table_t*>(vx_ci_pin(owner.mesh_geometry(0)));
  ASSERT_NE(table, nullptr);
  EXPECT_EQ(table->parts[1]->lightmap, group);
  EXPECT_EQ(table->parts[0]->lightmap, nullptr);
  // The owner is asked again and hands back the same item, so this undoes the pin taken above and
  // creates no second geometry.
  vx_ci_unpin(owner.mesh_geometry(0));
  // The group pins through its parent's data.
  auto* first = static_cast<const hbmp_t*>(vx_ci_pin(group));
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(first->width, 4);
  EXPECT_EQ(first->group_height, 2);
  vx_ci_unpin(group);
  vx_ci_unpin(item);
  // Lightmap, group, geometry.
  EXPECT_EQ(locks(), 3);
  // Dropping the test's reference to the lightmap has to release its child group too; otherwise
  // the lock count would not come down to zero.
  vxapi::ci_dec_refs(item);
  owner.drop_meshes();
  EXPECT_EQ(locks(), 0);
  EXPECT_EQ(vx_mm_item_count(), items_before);
}

TEST_F(map_items_test, a_lightmap_read_again_replaces_the_groups_of_the_first_read) {
  map_bytes_t lmap;
  lmap_group(lmap, 1, {{2, 2, 0, 0, -1, 10}});
  put("lmap0000", lmap.str());
  c_item_t* item = owner.map(owner.lmap_name(0), map_lmap_item_create);
  ASSERT_NE(vx_ci_pin(item), nullptr);
  vx_ci_unpin(item);
  // Its data given back under memory pressure, then wanted again.
  item->ops->mem_free(item);
  ASSERT_NE(vx_ci_pin(item), nullptr);
  vx_ci_unpin(item);
  auto* table = static_cast<gdata_table_t*>(vx_ci_pin(owner.mesh_geometry(0)));
  ASSERT_NE(table, nullptr);
  c_item_t* group = table->parts[1]->lightmap;
  EXPECT_EQ(group, item->first_child);
  EXPECT_EQ(group->next_sibling, nullptr) << "the first read's group is still a child";
  vx_ci_unpin(owner.mesh_geometry(0));
  // Lightmap, one group, geometry.
  EXPECT_EQ(locks(), 3);
  vxapi::ci_dec_refs(item);
}

// An empty file is a valid answer here, not a failed read: the pin must return a non-null pointer
// although the size is 0, and no group is created.
TEST_F(map_items_test, a_mesh_without_lightmaps_has_an_empty_lightmap_file) {
  put("lmap0000", "");
  c_item_t* item = owner.map(owner.lmap_name(0), map_lmap_item_create);
  ASSERT_NE(vx_ci_pin(item), nullptr);
  EXPECT_EQ(item->size, 0u);
  EXPECT_EQ(item->first_child, nullptr);
  vx_ci_unpin(item);
  vxapi::ci_dec_refs(item);
}

TEST_F(map_items_test, relocation_moves_every_pointer_of_the_geometry_and_the_lightmaps) {
  map_bytes_t lmap;
  // Entry 0 gets a chain of two maps filled with 1 and 2, entry 1 a single map filled with 3. The
  // fill values identify the maps after the move.
  lmap_group(lmap, 0, {{4, 2, 0, 0, -1, 1}, {2, 2, 0, 0, -1, 2}});
  lmap_group(lmap, 1, {{1, 1, 0, 0, -1, 3}});
  put("lmap0000", lmap.str());
  c_item_t* geo = owner.mesh_geometry(0);
  c_item_t* lm = owner.map(owner.lmap_name(0), map_lmap_item_create);
  ASSERT_NE(vx_ci_pin(lm), nullptr);
  ASSERT_NE(vx_ci_pin(geo), nullptr);

  // Tests a half-open byte range, so a pointer just past the block's end counts as outside. The
  // block is measured in 8-byte words, hence the factor 8.
  auto inside = [](const void* p, const std::vector<uint64_t>& block) {
    auto a = reinterpret_cast<uintptr_t>(p), lo = reinterpret_cast<uintptr_t>(block.data());
    return a >= lo && a < lo + block.size() * 8;
  };
  // The original block is kept because the item still has to release it. The vector below belongs
  // to the test, so the data must be moved back before the vector is destroyed.
  void* home = geo->data;
  // Rounding up to whole words keeps the last bytes of an odd size: 84 bytes need 11 words. The
  // words also give the block 8-byte alignment.
  std::vector<uint64_t> moved_geo((geo->size + 7) / 8);
  map_geometry_relocate(geo, moved_geo.data());
  auto* table = static_cast<gdata_table_t*>(geo->data);
  EXPECT_EQ(static_cast<void*>(table), moved_geo.data());
  EXPECT_TRUE(inside(table->parts, moved_geo));
  for (uint32_t i = 0; i < table->part_count; ++i) {
    const gdata_part_t* p = table->parts[i];
    EXPECT_TRUE(inside(p, moved_geo));
    for (const void* a : {static_cast<const void*>(p->colors), static_cast<const void*>(p->uv0),
                          static_cast<const void*>(p->uv1), static_cast<const void*>(p->normals),
                          static_cast<const void*>(p->uv3), static_cast<const void*>(p->positions),
                          static_cast<const void*>(p->indices)})
      EXPECT_TRUE(inside(a, moved_geo)) << "part " << i;
    // Pointers inside the new block are not enough; these values from quad() show that the
    // contents moved along with them.
    EXPECT_EQ(p->indices[2], 2);
    EXPECT_EQ(p->uv3[3], 1.0f);
  }
  map_geometry_relocate(geo, home);
  EXPECT_EQ(static_cast<gdata_table_t*>(geo->data)->parts[1]->positions[3], 1000.0f);

  void* lm_home = lm->data;
  std::vector<uint64_t> moved_lm((lm->size + 7) / 8);
  map_lmap_relocate(lm, moved_lm.data());
  int records = 0;
  // Every group has its own data pointer and every record in its chain has a next and a texel
  // pointer, so relocating the parent has to adjust its children as well.
  for (c_item_t* g = lm->first_child; g; g = g->next_sibling) {
    EXPECT_TRUE(inside(g->data, moved_lm));
    for (auto* r = static_cast<const hbmp_t*>(g->data); r; r = r->next, ++records) {
      EXPECT_TRUE(inside(r, moved_lm));
      EXPECT_TRUE(inside(r->texels, moved_lm));
    }
  }
  EXPECT_EQ(records, 3);
  // The children keep the file's order: the second one is the group of entry 1, whose map was
  // filled with 3.
  EXPECT_EQ(static_cast<const hbmp_t*>(lm->first_child->next_sibling->data)->texels[0], 3);
  map_lmap_relocate(lm, lm_home);
  vx_ci_unpin(geo);
  vx_ci_unpin(lm);
  vxapi::ci_dec_refs(lm);
}

TEST_F(map_items_test, the_visibility_tree_loads_and_moves_as_it_is) {
  map_bytes_t file;
  file.u32(1);
  sphere_leaf(file, 1, 2, 3, 4, {0, 1});
  plane_leaf(file, {0});
  put("vtree.bsp", file.str());
  c_item_t* item = owner.map("/maps/w/vtree.bsp", map_vtree_item_create);
  ASSERT_NE(vx_ci_pin(item), nullptr);
  EXPECT_EQ(item->size, 84u);
  std::vector<uint64_t> moved(item->size / 8 + 1);
  void* home = item->data;
  map_vtree_relocate(item, moved.data());
  // The lookup starts from the moved block and finds the leaf's second entry, 1, as it was
  // written.
  EXPECT_EQ(vtree_sphere_root(vtree_cluster(item->data, 0))->entries()[1], 1);
  map_vtree_relocate(item, home);
  vx_ci_unpin(item);
  EXPECT_EQ(locks(), 1);
  vxapi::ci_dec_refs(item);
  EXPECT_EQ(locks(), 0);
}

// One corrupt file per check, each refused with its cause and leaving its
// item without data.
TEST_F(map_items_test, every_check_refuses_its_corrupt_file_with_its_log_line) {
  auto good_part = quad(0);
  auto bad_index = quad(0);
  bad_index.indices[4] = 9;
  std::string bad_index_gdt;
  {
    // The writer refuses such a part, so the bytes are patched after it.
    bad_index_gdt = gdt({quad(0)});
    // The file ends with six 16-bit indices, 12 bytes in all. Eight bytes into them is the low
    // byte of index 4, and 9 is not below the vertex count of 4.
    const size_t index_at = bad_index_gdt.size() - 12 + 8;
    bad_index_gdt[index_at] = 9;
  }
  std::string big_count = gdt({quad(0)});
  // The part count follows the 8-byte magic. It now promises two parts where one is stored, so the
  // loader runs out at the second header.
  big_count[8] = 2;
  std::string lying_vertices = gdt({quad(0)});
  // Offset 44 is made up of 8 bytes of magic, 4 of part count and 32 into the first part's header.
  lying_vertices[8 + 4 + 32] = 0x10;  // vertex count 16 in a file holding 4
  map_bytes_t too_deep;
  too_deep.u32(1);
  // The chain never reaches a leaf, so the depth limit has to stop the walk before the end of the
  // file does.
  for (int i = 0; i < 300; ++i) sphere_inner(too_deep, 0, 0, 0, 1);
  map_bytes_t open_name = textures({"a"});
  // Bytes 4 to 67 are the 64-byte name after the count; filling them all leaves no terminator.
  for (size_t i = 4; i < 68; ++i) open_name.b[i] = 'x';
  map_bytes_t lmap_far_entry, lmap_short, lmap_two_meshes, lmap_far_part, lmap_empty_group;
  lmap_group(lmap_far_entry, 9, {{1, 1, 0, 0, -1, 0}});
  lmap_group(lmap_short, 0, {{4, 4, 0, 0, -1, 0}});
  lmap_short.b.resize(lmap_short.b.size() - 5);
  lmap_group(lmap_two_meshes, 0, {{1, 1, 0, 0, -1, 0}});
  // Entry 0 belongs to mesh 0 and entry 2 to mesh 1, so each group is valid alone and only the
  // pair is refused.
  lmap_group(lmap_two_meshes, 2, {{1, 1, 0, 0, -1, 0}});
  lmap_group(lmap_far_part, 3, {{1, 1, 0, 0, -1, 0}});
  lmap_empty_group.u16(0).u16(0);
  map_bytes_t vt_entry, vt_cluster, vt_short, vt_long;
  vt_entry.u32(1);
  sphere_leaf(vt_entry, 0, 0, 0, 1, {7});
  plane_leaf(vt_entry, {0});
  vt_cluster.u32(1);
  sphere_leaf(vt_cluster, 0, 0, 0, 1, {0});
  // With a count of 1 the only valid cluster number is 0.
  plane_leaf(vt_cluster, {1});
  vt_short.u32(2);
  sphere_leaf(vt_short, 0, 0, 0, 1, {0});
  vt_long = vt_cluster;
  // The cluster number 1 in the last two bytes is set back to 0, which makes the tree valid. The
  // extra byte that follows is then the only thing left to refuse.
  vt_long.b[vt_long.b.size() - 2] = 0;
  vt_long.u8(0);

  // Each row holds the file to replace, its bytes and the cause expected in the log. In the first
  // row 40 bytes cannot hold a count and one 64-byte name, which need at least 68.
  const struct {
    const char* file;
    std::string bytes;
    const char* cause;
  } cases[] = {
      {"textures", textures({"a"}).str().substr(0, 40), "the material count does not match the file's size"},
      {"textures", map_bytes_t().i32(-1).str(), "the material count is negative"},
      {"textures", open_name.str(), "a material name is not ended within 64 bytes"},
      {"mesh0000.gdt", gdt({quad(5)}), "a part names a material beyond the material list"},
      {"mesh0000.gdt", big_count, "the file ends inside a part's header"},
      {"mesh0000.gdt", bad_index_gdt, "a part's index is not below its vertex count"},
      {"mesh0000.gdt", lying_vertices, "the file ends inside a part's arrays"},
      {"mesh0000.gdt", gdt({good_part}) + "x", "the file goes on after its last part"},
      {"lmap0000", lmap_far_entry.str(), "a group names an entry beyond mesh.dat"},
      {"lmap0000", lmap_short.str(), "the file ends inside a map's pixels"},
      {"lmap0000", lmap_two_meshes.str(), "its groups light parts of more than one mesh"},
      {"lmap0000", lmap_far_part.str(), "an entry names a part beyond its mesh"},
      {"lmap0000", lmap_empty_group.str(), "a group holds no maps"},
      {"vtree.bsp", vt_entry.str(), "a leaf names an entry beyond mesh.dat"},
      {"vtree.bsp", vt_cluster.str(), "a leaf names a cluster beyond the count"},
      {"vtree.bsp", vt_short.str(), "the file ends before its clusters"},
      {"vtree.bsp", vt_long.str(), "the file goes on after its plane tree"},
      {"vtree.bsp", too_deep.str(), "the tree is deeper than 256"},
  };
  // Entries 2 and 3 name a second mesh and a part the mesh lacks.
  owner.list.mesh_count = 2;
  owner.list.entries = {{0, 0}, {0, 1}, {1, 0}, {0, 5}};
  put("mesh0001.gdt", gdt({good_part}));
  for (const auto& c : cases) {
    // Good files are written back before the corrupt one goes over them, so no row sees the damage
    // of an earlier row. The list has one material here, which puts material 5 out of range.
    put("textures", textures({"shaders/road/asphalt.tga"}).str());
    put("mesh0000.gdt", gdt({good_part, good_part}));
    put(c.file, c.bytes);
    log_capture_t log;
    const std::string name = std::string("/maps/w/") + c.file;
    // The first letter of the file name picks the item type; a new kind of file needs a first
    // letter of its own.
    mm_item_create_cb_t create = c.file[0] == 't'   ? map_material_list_item_create
                                 : c.file[0] == 'm' ? map_geometry_item_create
                                 : c.file[0] == 'l' ? map_lmap_item_create
                                                    : map_vtree_item_create;
    c_item_t* item = owner.map(name, create);
    // Mapping the item succeeds even for a corrupt file; the refusal comes with the pin, when the
    // contents are read.
    ASSERT_NE(item, nullptr) << c.file;
    EXPECT_EQ(vx_ci_pin(item), nullptr) << c.cause;
    EXPECT_TRUE(log.contains("[world] '" + name + "': " + c.cause)) << c.cause;
    EXPECT_FALSE(item->flags & CI_F_RESIDENT) << c.cause;
    // No half-built result may remain: in the two-mesh row the first group is good, yet it must
    // not stay as a child.
    EXPECT_EQ(item->first_child, nullptr) << c.cause;
    vxapi::ci_dec_refs(item);
    owner.drop_meshes();
    EXPECT_EQ(locks(), 0) << c.cause;
  }
}

TEST_F(map_items_test, a_file_that_reads_short_is_refused) {
  c_item_t* item = owner.map("/maps/w/textures", map_material_list_item_create);
  ASSERT_NE(item, nullptr);
  auto saved = vxapi::vfs_read;
  vxapi::vfs_read = [](vfs_file_t*, void*, uint32_t size) { return static_cast<int>(size / 2); };
  log_capture_t log;
  EXPECT_EQ(vx_ci_pin(item), nullptr);
  vxapi::vfs_read = saved;
  EXPECT_TRUE(log.contains("[world] '/maps/w/textures': the file reads shorter than its size"));
  vxapi::ci_dec_refs(item);
}

TEST_F(map_items_test, packet_descriptions_hand_out_the_part_arrays) {
  c_item_t* geo = owner.mesh_geometry(0);
  auto* table = static_cast<gdata_table_t*>(vx_ci_pin(geo));
  ASSERT_NE(table, nullptr);
  r_packet_t packet{};
  packet.item = geo;
  // The index selects the part, so the callbacks must return the arrays of part 1. Those arrays
  // live in the geometry's block, which therefore stays pinned until the last check.
  packet.index = 1;
  EXPECT_EQ(map_vpd_lmap.places[GFX_FIBRE_POSITION].data(&packet), table->parts[1]->positions);
  EXPECT_EQ(map_vpd_lmap.places[GFX_FIBRE_TEXCOORD0 + 1].data(&packet), table->parts[1]->uv1);
  EXPECT_EQ(map_vpd_lmap.places[GFX_FIBRE_COLOR].format, 0u);
  EXPECT_EQ(map_vpd_vertex.places[GFX_FIBRE_COLOR].format, 0x11000401u);
  EXPECT_EQ(map_vpd_vertex.places[GFX_FIBRE_TEXCOORD0 + 1].format, 0u);
  EXPECT_EQ(map_vpd_vertex.places[GFX_FIBRE_TEXCOORD0 + 3].format, 0x01000406u);
  EXPECT_EQ(map_vpd_vertex.count(&packet), 4u);
  // The fourth bounds value is the part's radius, 2 in quad().
  EXPECT_EQ(map_vpd_vertex.bounds(&packet)[3], 2.0f);
  EXPECT_TRUE(map_ipd.is_index());
  EXPECT_EQ(map_ipd.count(&packet), 6u);
  EXPECT_EQ(map_ipd.places[0].data(&packet), table->parts[1]->indices);
  // The mesh has parts 0 and 1. An index equal to the part count gives null and does not read past
  // the table.
  packet.index = 2;
  EXPECT_EQ(map_ipd.places[0].data(&packet), nullptr);
  vx_ci_unpin(geo);
}

TEST_F(map_items_test, the_sample_world_loads_through_its_items) {
  std::filesystem::copy(KV_SOURCE_DIR "/data/maps/sample_world", tree.base() + "/maps/sample",
                        std::filesystem::copy_options::recursive);
  map_owner_double_t world("/maps/sample");
  const std::string dat = temp_tree_t::get(tree.base() + "/maps/sample/mesh.dat");
  // The list has to be filled before any lightmap is pinned, since the groups find their parts
  // through its entries.
  ASSERT_TRUE(map_mesh_list_parse({reinterpret_cast<const uint8_t*>(dat.data()), dat.size()}, &world.list, nullptr));
  std::vector<c_item_t*> lightmaps;
  int lit = 0;
  for (uint32_t m = 0; m < world.list.mesh_count; ++m) {
    c_item_t* lm = world.map(world.lmap_name(m), map_lmap_item_create);
    ASSERT_NE(vx_ci_pin(lm), nullptr) << m;
    vx_ci_unpin(lm);
    // The reference is kept until all meshes are read, so the lightmap groups outlive the geometry
    // checks.
    lightmaps.push_back(lm);
    auto* table = static_cast<gdata_table_t*>(vx_ci_pin(world.mesh_geometry(m)));
    ASSERT_NE(table, nullptr) << m;
    for (uint32_t i = 0; i < table->part_count; ++i) lit += table->parts[i]->lightmap != nullptr;
    vx_ci_unpin(world.mesh_geometry(m));
  }
  EXPECT_EQ(lit, 1);
  c_item_t* vtree = world.map("/maps/sample/vtree.bsp", map_vtree_item_create);
  const void* block = vx_ci_pin(vtree);
  ASSERT_NE(block, nullptr);
  EXPECT_EQ(static_cast<const vtree_header_t*>(block)->cluster_count, 2u);
  vx_ci_unpin(vtree);
  vxapi::ci_dec_refs(vtree);
  for (c_item_t* lm : lightmaps) vxapi::ci_dec_refs(lm);
  world.drop_meshes();
  EXPECT_EQ(locks(), 0);
}
