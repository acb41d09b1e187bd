// The sector collision tree over world directories from the world tool:
// key ranges around a query box, reuse and expiry of the combined trees on
// the test clock, single-sector mode, the sector files' reader (z turned
// back, refusals with their log line) and the query iterator over a
// combined tree.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "engine/vfs/temp_tree.h"
#include "module/frame/module_fixture.h"
#include "support/log_capture.h"
#include "vx/host.h"
#include "vx/item.h"
#include "world/aabb_tree_geo.h"
#include "world/geo_query.h"
#include "world/map_files.h"
#include "world/map_items.h"
#include "world/sector_files.h"
#include "world/world_types.h"
#include "world_text.h"
#include "zsm/gdata_file.h"

namespace {

// Locks taken minus locks given back. It stands at namespace scope because the callbacks are
// lambdas without captures.
int world_locks = 0;

// The geometry with what the map's collision object would add: the boxes of
// the triangles that item words name, and a refit that can be told to stop.
class sector_geo_t : public aabb_tree_geo_t {
 public:
  void get_item(cd_item_rec_t* rec, int) override {
    rec->kind = CD_KIND_TRIANGLE;
    // The box is filled in only on request; the kind is set in any case.
    if (!(rec->requests & CD_REQ_BOX)) return;
    auto b = boxes.find(rec->item);
    // A word without a known triangle means that the tree handed out a wrong item, so the test
    // fails with that word.
    ASSERT_NE(b, boxes.end()) << rec->item;
    rec->box = b->second;
  }
  // Answers no hit for any segment; the tests here query by box only.
  int32_t intersect_segment(const float*, const float*, uint32_t, float*, uint32_t) override { return 0; }
  bool refit_node(aabb_node_t*) override {
    // Counts refused calls too, so that a test can see where a tidy stopped.
    ++refits;
    return refit_result;
  }
  int refits = 0;
  // False plays a sector whose refit cannot finish yet.
  bool refit_result = true;
  // The box of each triangle by its item word; load copies it from the fixture.
  std::map<uint32_t, bounds5_t> boxes;
};

// Two boxes are apart as soon as one of the five axes separates them. Boxes that merely touch
// count as overlapping.
bool overlap(const bounds5_t& a, const bounds5_t& b) {
  for (int i = 0; i < 5; ++i)
    if (a.min[i] > b.max[i] || a.max[i] < b.min[i]) return false;
  return true;
}

std::string read_text(const std::string& path) {
  // Binary mode keeps the line ends as they are. A file that cannot be opened reads as an empty
  // string.
  std::ifstream f(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>()};
}

// Every item word of a sector tree whose leaf meets box (all leaves without
// one); of a leaf with more items, those whose own box meets it.
void scan(aabb_node_t* node, const bounds5_t* box, std::multiset<uint32_t>* out,
          const std::map<uint32_t, bounds5_t>* items = nullptr) {
  // Skips the whole subtree, which is sound because a node's box contains those of its children.
  if (box && !overlap(*box, node->box)) return;
  if (!aabb_is_leaf(node)) {
    scan(aabb_lower(node), box, out, items);
    scan(aabb_upper(node), box, out, items);
    return;
  }
  const uint16_t n = aabb_leaf_count(node);
  for (uint16_t i = 0; i < n; ++i) {
    const uint32_t w = aabb_leaf_items(node)[i];
    // With a box given, leaves of two or more items look their words up in items, so a caller that
    // passes a box must pass the map as well.
    if (!box || n < 2 || overlap(items->at(w), *box)) out->insert(w);
  }
}

// The bytes of a ".btr" leaf with the corners as the file keeps them.
std::string btr_leaf(const float a[3], const float b[3], const std::vector<uint32_t>& items) {
  // The leading byte 0 marks a leaf; an inner node is a byte 1 followed by its two children. A
  // leaf is 1 + 12 + 12 + 2 = 27 bytes plus 4 for each item, so 31 bytes with one item.
  std::string s(1, '\0');
  auto put = [&s](const void* p, size_t n) { s.append(static_cast<const char*>(p), n); };
  put(a, 12);
  put(b, 12);
  const auto n = static_cast<uint16_t>(items.size());
  put(&n, 2);
  for (uint32_t w : items) put(&w, 4);
  return s;
}

// Builds the bytes of an index file: ten floats with the sector size last, the count, then 6 bytes
// for each key. The header is 40 + 4 = 44 bytes. The count is passed apart from the keys so that a
// test can make the two disagree.
std::string aabb_dat(float size, const std::vector<std::array<uint16_t, 3>>& keys, uint32_t count) {
  const float head[10] = {0, 0, 0, 100, 100, -100, 0, 0, 0, size};
  std::string s(reinterpret_cast<const char*>(head), sizeof head);
  s.append(reinterpret_cast<const char*>(&count), 4);
  for (const auto& k : keys) s.append(reinterpret_cast<const char*>(k.data()), 6);
  return s;
}

class aabb_tree_geo_test : public module_test {
 protected:
  void SetUp() override {
    module_test::SetUp();
    tree.mount();
    world_locks = 0;
    // Both callbacks are in place before any sector is loaded, so that each lock is paired with a
    // counted unlock.
    world_set_lock_callbacks([] { ++world_locks; }, [] { --world_locks; });
    vxapi::ci_makeup_ops(&btr_item_ops);
    vxapi::mm_register_loader(0, btr_item_create, nullptr);
    // A fixed step keeps real time out of the expiry tests; they move the clock with
    // vx_clock_advance.
    vx_clock_set_fixed_dt(0.02);
    vx_clock_reset();
    // Taken last, as the level to which each test has to return.
    items_before = vx_mm_item_count();
  }
  void TearDown() override {
    // The geometry holds references to sector items, so it has to go before the items are counted.
    // The count in turn comes before the reset of the item manager, which would hide what was left
    // behind.
    delete geo;
    geo = nullptr;
    EXPECT_EQ(vx_mm_item_count(), items_before) << "sector items left behind";
    vx_mm_reset();
    EXPECT_EQ(world_locks, 0);
    world_set_lock_callbacks(nullptr, nullptr);
    vx_clock_set_fixed_dt(0);
    temp_tree_t::unmount();
    module_test::TearDown();
  }
  // The directory "/maps/w" from a world text.
  void build_world(const std::string& text) {
    // Turns the world text into files, writes them where load looks for them, then decodes the
    // same meshes to learn the box of every triangle. Those boxes are computed apart from the
    // sector trees and so can serve to check them.
    world_files_t files;
    std::string error;
    ASSERT_TRUE(world_text_build(text, &files, &error)) << error;
    for (const auto& [name, bytes] : files) put(name, std::string(bytes.begin(), bytes.end()));
    // The triangle of an item word: entry << 16 | its first index.
    map_mesh_list_t list;
    ASSERT_TRUE(map_mesh_list_parse(files["mesh.dat"], &list, nullptr));
    std::vector<zsmf::gdata_mesh_src_t> meshes(list.mesh_count);
    for (uint32_t m = 0; m < list.mesh_count; ++m) {
      char name[32];
      std::snprintf(name, sizeof name, "mesh%04x.gdt", m);
      ASSERT_TRUE(zsmf::gdata_decode(files[name].data(), files[name].size(), &meshes[m], nullptr));
    }
    // A test may build a second world; words of the first must not remain.
    triangle_boxes.clear();
    for (size_t e = 0; e < list.entries.size(); ++e) {
      const zsmf::gdata_part_src_t& p = meshes[list.entries[e].mesh].parts[list.entries[e].part];
      // Steps through the indices by threes; t + 2 keeps an incomplete last triangle from being
      // read, and an empty list gives no pass.
      for (size_t t = 0; t + 2 < p.indices.size(); t += 3) {
        // Entry 3 with its third triangle, first index 6, gives 0x00030006.
        bounds5_t& b = triangle_boxes[uint32_t(e) << 16 | uint32_t(t)];
        bounds5_reset(b);
        for (int k = 0; k < 3; ++k) bounds5_extend(b, &p.positions[3 * size_t(p.indices[t + k])]);
      }
    }
  }
  void sample_world() { build_world(read_text(KV_WORLDTOOL_WORLDS "/sample_world.txt")); }
  void put(const std::string& leaf, const std::string& bytes) { temp_tree_t::put(tree.base(), "maps/w/" + leaf, bytes); }
  void remove(const std::string& leaf) { std::filesystem::remove(tree.base() + "/maps/w/" + leaf); }
  sector_geo_t* load() {
    // Overwrites the pointer, so a test that loads again has to delete the earlier geometry first.
    // TearDown deletes the last one.
    geo = new sector_geo_t;
    geo->boxes = triangle_boxes;
    geo->aabb_tree_load("/maps/w");
    return geo;
  }
  // A root that is not null counts as one use of its record, to be given back with release_root on
  // the handle.
  aabb_node_t* query(void** handle, float x0, float y0, float z0, float x1, float y1, float z1) {
    const float lo[3] = {x0, y0, z0}, hi[3] = {x1, y1, z1};
    return geo->get_root_for_box(handle, lo, hi);
  }

  temp_tree_t tree;
  sector_geo_t* geo = nullptr;
  int items_before = 0;
  // Filled by build_world, which therefore has to run before load.
  std::map<uint32_t, bounds5_t> triangle_boxes;
};

// A text of n quads in a row along x, 10 apart, with sectors of 10.
std::string quads(int n, int row = 1000) {
  // Each quad covers 2 to 6 within its own cell of 10, so it stays clear of the sector borders and
  // each quad makes one sector with two triangles.
  std::string t = "material m.tga\nmesh\npart material=0\n";
  for (int i = 0; i < n; ++i) {
    // Starts a new row after row quads: with 20 in a row, quad 45 lies at x = 50, z = 20.
    const int x = (i % row) * 10, z = (i / row) * 10;
    char q[160];
    std::snprintf(q, sizeof q, "quad p=%d,0,%d,%d,0,%d,%d,0,%d,%d,0,%d\n", x + 2, z + 2, x + 6, z + 2, x + 6, z + 6,
                  x + 2, z + 6);
    t += q;
  }
  return t + "sectors size=10\n";
}

}  // namespace

TEST_F(aabb_tree_geo_test, a_box_in_one_sector_builds_its_neighbourhood_and_later_boxes_inside_reuse_it) {
  sample_world();
  load();
  ASSERT_TRUE(geo->loaded());
  EXPECT_FALSE(geo->single_sector());
  EXPECT_EQ(geo->sectors().size(), 8u);
  // x 1500 is key (1500 + 4000) / 2000 = 2; z -500 is looked up as 500: (500 + 2000) / 2000 = 1.
  void* h = nullptr;
  aabb_node_t* root = query(&h, 1500, 10, -500, 1600, 20, -400);
  ASSERT_NE(root, nullptr);
  ASSERT_EQ(geo->records().size(), 1u);
  const aabb_tree_record_t& r = geo->records().front();
  EXPECT_EQ(h, &r);
  // The key of the box widened by one on each side: 2 becomes 1 to 3 across and 1 becomes 0 to 2
  // in depth. The lower end stops at 0, the upper end may pass the last existing key, as depth 2
  // does here.
  EXPECT_EQ(std::vector<int32_t>(r.key_lo, r.key_lo + 3), (std::vector<int32_t>{1, 0, 0}));
  EXPECT_EQ(std::vector<int32_t>(r.key_hi, r.key_hi + 3), (std::vector<int32_t>{3, 1, 2}));
  // Keys 1 to 3 across, both rows deep.
  EXPECT_EQ(r.sectors.size(), 6u);
  EXPECT_EQ(r.use_count, 1u);

  void* h2 = nullptr;
  // The smaller box lies inside the range already built, so the record is reused and its use count
  // goes up.
  EXPECT_EQ(query(&h2, 1520, 12, -480, 1580, 18, -420), root);
  EXPECT_EQ(h2, h);
  void* h3 = nullptr;
  EXPECT_EQ(query(&h3, 1500, 10, -500, 1600, 20, -400), root) << "an equal range builds no second record";
  EXPECT_EQ(geo->records().size(), 1u);
  EXPECT_EQ(r.use_count, 3u);
  // Three successful queries need three releases, although the handles are equal.
  for (void* x : {h, h2, h3}) geo->release_root(x);
  EXPECT_EQ(r.use_count, 0u);

  // On the grid's first key the range starts at 0, not -1.
  void* h4 = nullptr;
  ASSERT_NE(query(&h4, -3900, 10, 1500, -3800, 20, 1600), nullptr);
  EXPECT_EQ(geo->records().size(), 2u);
  // A new record goes to the front of the list, so this is the one just built.
  EXPECT_EQ(geo->records().front().key_lo[0], 0);
  EXPECT_EQ(geo->records().front().key_lo[2], 0);
  geo->release_root(h4);
}

TEST_F(aabb_tree_geo_test, a_box_outside_the_local_box_answers_null) {
  sample_world();
  load();
  const bounds5_t box = geo->get_local_box();
  EXPECT_FLOAT_EQ(box.min[0], -4000);
  EXPECT_FLOAT_EQ(box.max[0], 4000);
  EXPECT_FLOAT_EQ(box.min[2], -2000);
  EXPECT_FLOAT_EQ(box.max[2], 2000);
  // Starts as a non-null value, to show that the query clears the handle when it fails.
  void* h = &h;
  EXPECT_EQ(query(&h, 0, 100000, 0, 10, 100010, 10), nullptr);
  EXPECT_EQ(h, nullptr);
  h = &h;
  EXPECT_EQ(query(&h, 5000, 0, 0, 6000, 10, 10), nullptr);
  EXPECT_EQ(h, nullptr);
  EXPECT_TRUE(geo->records().empty());
  // Not loaded at all: the same.
  delete geo;
  // A geometry on which load was never called.
  geo = new sector_geo_t;
  h = &h;
  EXPECT_EQ(query(&h, 0, 0, 0, 10, 10, 10), nullptr);
  EXPECT_EQ(h, nullptr);
}

TEST_F(aabb_tree_geo_test, an_unused_record_expires_one_second_after_its_last_use_and_a_used_one_never) {
  sample_world();
  load();
  void* used = nullptr;
  void* unused = nullptr;
  ASSERT_NE(query(&unused, 1500, 10, -500, 1600, 20, -400), nullptr);
  // Puts half a second between first and last use, so that an expiry counted from the first use
  // would come too early and be noticed.
  vx_clock_advance(0.5);
  // Its reuse is its last use.
  ASSERT_NE(query(&unused, 1500, 10, -500, 1600, 20, -400), nullptr);
  // Two queries returned this handle, hence two releases; with one the record would still be in
  // use.
  geo->release_root(unused);
  geo->release_root(unused);
  ASSERT_NE(query(&used, -3900, 10, 1500, -3800, 20, 1600), nullptr);
  ASSERT_EQ(geo->records().size(), 2u);
  vx_clock_advance(1.0);
  geo->tidy();
  EXPECT_EQ(geo->records().size(), 2u) << "1000000 ticks after the last use the record is kept";
  // One tick more, 1000001 in all: the limit itself still belongs to the record's life.
  vx_clock_advance(0.000001);
  geo->tidy();
  ASSERT_EQ(geo->records().size(), 1u);
  EXPECT_EQ(&geo->records().front(), used);
  // No amount of idle time removes a record whose use has not been released.
  vx_clock_advance(100.0);
  geo->tidy();
  EXPECT_EQ(geo->records().size(), 1u);
  // With the record the sectors only it used are gone.
  size_t loaded = 0;
  for (const aabb_sector_entry_t& e : geo->sectors()) loaded += e.item != nullptr;
  // The records share the sectors with key 1 across. The expired one covered keys 1 to 3, the
  // remaining one covers 0 and 1, so of the eight sectors four stay loaded.
  EXPECT_EQ(loaded, geo->records().front().sectors.size());
  geo->release_root(used);
}

TEST_F(aabb_tree_geo_test, the_refit_runs_sector_by_sector_and_stops_at_the_first_that_cannot_finish) {
  sample_world();
  load();
  void* h = nullptr;
  ASSERT_NE(query(&h, 1500, 10, -500, 1600, 20, -400), nullptr);
  const aabb_tree_record_t& r = geo->records().front();
  geo->refit_result = false;
  geo->tidy();
  // Six sectors are waiting, but the first refusal ends this tidy.
  EXPECT_EQ(geo->refits, 1);
  EXPECT_FALSE(r.refitted);
  geo->refit_result = true;
  geo->tidy();
  // One refused call and five further ones make six: the refused sector is not run again, and the
  // record counts as refitted after the last.
  EXPECT_EQ(geo->refits, 6) << "the next tidy goes on with the next sector";
  EXPECT_TRUE(r.refitted);
  geo->tidy();
  // A record that is refitted costs no further calls.
  EXPECT_EQ(geo->refits, 6);
  // The combined boxes hold the sectors' boxes.
  for (const aabb_sector_entry_t* e : r.sectors) {
    const auto* s = static_cast<const aabb_node_t*>(e->item->data);
    for (int k = 0; k < 5; ++k) {
      EXPECT_LE(r.root->box.min[k], s->box.min[k]);
      EXPECT_GE(r.root->box.max[k], s->box.max[k]);
    }
  }
  geo->release_root(h);
}

TEST_F(aabb_tree_geo_test, a_single_sector_loads_with_the_index_and_stays_until_everything_is_unloaded) {
  build_world(quads(1));
  load();
  ASSERT_TRUE(geo->single_sector());
  ASSERT_EQ(geo->sectors().size(), 1u);
  EXPECT_NE(geo->sectors()[0].item, nullptr);
  // This use belongs to the index itself, before any query, and is what keeps the sector loaded
  // when records expire.
  EXPECT_EQ(geo->sectors()[0].use_count, 1u);
  void* h = nullptr;
  aabb_node_t* root = query(&h, 3, 0, 3, 4, 0, 4);
  ASSERT_NE(root, nullptr);
  // No joining node is built above a lone sector, so the pointers are equal.
  EXPECT_EQ(root, geo->sectors()[0].item->data) << "one sector's combined tree is the sector itself";
  geo->release_root(h);
  vx_clock_advance(5.0);
  geo->tidy();
  // The record has expired after 5 seconds without use, but the sector it used stays.
  EXPECT_TRUE(geo->records().empty());
  EXPECT_NE(geo->sectors()[0].item, nullptr);
  geo->aabb_tree_unload_all();
  EXPECT_FALSE(geo->loaded());
  EXPECT_FALSE(geo->single_sector());
  EXPECT_EQ(vx_mm_item_count(), items_before) << "the sector item was dropped";
}

TEST_F(aabb_tree_geo_test, a_leaf_loads_its_file_box_with_z_turned_back) {
  const float a[3] = {0, 0, 5}, b[3] = {10, 2, 8};
  put("aabb000000000000.btr", btr_leaf(a, b, {0x00030006u}));
  c_item_t* item = vxapi::mm_precache("/maps/w/aabb000000000000.btr");
  ASSERT_NE(item, nullptr);
  EXPECT_EQ(item->ops, &btr_item_ops);
  // The loaded sector item holds one lock; TearDown checks that it was given back.
  EXPECT_EQ(world_locks, 1);
  auto* leaf = static_cast<aabb_node_t*>(vx_ci_pin(item));
  ASSERT_NE(leaf, nullptr);
  EXPECT_TRUE(aabb_is_leaf(leaf));
  // Negating z swaps its ends, so 5 to 8 becomes -8 to -5. The diagonals follow from the turned
  // box: (0 - 8) / 2 = -4 to (10 - 5) / 2 = 2.5, and (0 + 5) / 2 = 2.5 to (10 + 8) / 2 = 9. No
  // margin is added on loading.
  const float want_min[5] = {0, 0, -8, -4, 2.5f}, want_max[5] = {10, 2, -5, 2.5f, 9};
  for (int k = 0; k < 5; ++k) {
    EXPECT_FLOAT_EQ(leaf->box.min[k], want_min[k]) << k;
    EXPECT_FLOAT_EQ(leaf->box.max[k], want_max[k]) << k;
  }
  ASSERT_EQ(aabb_leaf_count(leaf), 1);
  EXPECT_EQ(aabb_leaf_items(leaf)[0], 0x00030006u);
  vx_ci_unpin(item);
  vxapi::ci_dec_refs(item);

  // Two leaves under an inner node: the file's first child follows its parent
  // (link 1); the tree walks the same after a move.
  const float c[3] = {20, 0, -1}, d[3] = {30, 1, -2};
  put("aabb000000000001.btr", "\1" + btr_leaf(a, b, {7}) + btr_leaf(c, d, {8, 9}));
  item = vxapi::mm_precache("/maps/w/aabb000000000001.btr");
  auto* root = static_cast<aabb_node_t*>(vx_ci_pin(item));
  ASSERT_NE(root, nullptr);
  // The inner node, the leaf with one item and the leaf with two.
  EXPECT_EQ(item->size, 48u + 56u + 60u);
  void* const home = item->data;
  // Words rather than bytes, so that the nodes in the new place are aligned for their floats and
  // links.
  std::vector<uint32_t> moved_to(item->size / 4);
  item->ops->mem_move(item, moved_to.data());
  root = static_cast<aabb_node_t*>(item->data);
  ASSERT_EQ(static_cast<void*>(root), moved_to.data());
  // Links count from their own node, so a move of the block leaves them as they were.
  EXPECT_EQ(root->box.link1, 48u);
  EXPECT_EQ(aabb_leaf_items(aabb_upper(root))[0], 7u);
  EXPECT_EQ(aabb_leaf_items(aabb_lower(root))[1], 9u);
  // The first leaf reaches down to z = -8; the second, with -1 and -2 in the file, reaches up to
  // 2.
  EXPECT_FLOAT_EQ(root->box.min[2], -8);
  EXPECT_FLOAT_EQ(root->box.max[0], 30);
  EXPECT_FLOAT_EQ(root->box.max[2], 2);
  // Back into the block the item owns, which its release frees.
  item->ops->mem_move(item, home);
  EXPECT_EQ(aabb_leaf_items(aabb_lower(static_cast<aabb_node_t*>(item->data)))[0], 8u);
  vx_ci_unpin(item);
  vxapi::ci_dec_refs(item);
  // Only the exact extension makes a sector item.
  EXPECT_EQ(btr_item_create(nullptr, nullptr, "/maps/w/aabb000000000000.btrx"), nullptr);
  EXPECT_EQ(btr_item_create(nullptr, nullptr, "/maps/w/aabb000000000000.BTR"), nullptr);
  EXPECT_EQ(btr_item_create(nullptr, nullptr, "/maps/w/btr"), nullptr);
}

TEST_F(aabb_tree_geo_test, bad_sector_files_are_refused_with_their_name_and_cause) {
  const float a[3] = {0, 0, 0}, b[3] = {1, 1, 1};
  const std::string leaf = btr_leaf(a, b, {1, 2});
  std::string deep;
  // A binary tree with k inner nodes has k + 1 leaves. The counts here match, so the file is
  // complete and its depth is the only reason to refuse it.
  for (int i = 0; i < int(BTR_MAX_DEPTH) + 1; ++i) deep += '\1';
  for (int i = 0; i < int(BTR_MAX_DEPTH) + 2; ++i) deep += btr_leaf(a, b, {});
  struct row_t {
    std::string bytes;
    const char* cause;
  } rows[] = {
      {leaf.substr(0, 20), "ends inside a leaf"},
      {leaf.substr(0, leaf.size() - 1), "more items than the file"},
      {leaf + "x", "bytes follow its tree"},
      {std::string("\1") + leaf, "ends inside a node"},
      {deep, "nests too deep"},
  };
  for (const row_t& r : rows) {
    put("aabb000000000000.btr", r.bytes);
    log_capture_t log;
    c_item_t* item = vxapi::mm_precache("/maps/w/aabb000000000000.btr");
    // The item exists even for a bad file; the refusal shows when its data is asked for.
    EXPECT_EQ(vx_ci_pin(item), nullptr) << r.cause;
    EXPECT_TRUE(log.contains("aabb000000000000.btr") && log.contains(r.cause)) << r.cause;
    vxapi::ci_dec_refs(item);
    // All rows use the same path. Without this the next row could get the refused item again
    // instead of reading its own bytes.
    vxapi::mm_remove_unreferenced();
  }
}

TEST_F(aabb_tree_geo_test, a_bad_index_leaves_the_geometry_not_loaded) {
  struct row_t {
    std::string bytes;
    const char* cause;
  } rows[] = {
      {aabb_dat(10, {}, 0).substr(0, 43), "ends inside its header"},
      {aabb_dat(10, {{0, 0, 0}}, 2), "more sectors than its bytes"},
      {aabb_dat(10, {{0, 0, 0}}, 1) + "xy", "bytes follow"},
      {aabb_dat(0.5f, {{0, 0, 0}}, 1), "sector size is below 1"},
  };
  // The rows in turn: 43 of the 44 header bytes, a count of 2 with a single key, 2 bytes too many,
  // and a sector size of 0.5.
  for (const row_t& r : rows) {
    put("aabb.dat", r.bytes);
    log_capture_t log;
    load();
    EXPECT_FALSE(geo->loaded()) << r.cause;
    EXPECT_TRUE(geo->sectors().empty());
    EXPECT_TRUE(log.contains("aabb.dat") && log.contains(r.cause)) << r.cause;
    float s[4];
    geo->get_bounding_sphere(s);
    // Without a loaded box just the constant 1 that is added to the radius is left.
    EXPECT_EQ(s[3], 1.0f);
    delete geo;
    geo = nullptr;
  }
}

TEST_F(aabb_tree_geo_test, a_missing_sector_is_skipped_and_a_range_without_sectors_answers_null) {
  sample_world();
  // The sector with key 2 across and 1 deep, the very one the query box lies in. The index still
  // lists it, so the geometry tries to load it.
  remove("aabb000200000001.btr");
  load();
  log_capture_t log;
  void* h = nullptr;
  ASSERT_NE(query(&h, 1500, 10, -500, 1600, 20, -400), nullptr);
  // The neighbourhood has six sectors; the missing one is left out and the other five are joined.
  EXPECT_EQ(geo->records().front().sectors.size(), 5u);
  EXPECT_TRUE(log.contains("aabb000200000001.btr"));
  geo->release_root(h);
  // load overwrites the pointer, so the first geometry goes here.
  delete geo;

  // Two quads 1000 apart: nothing exists around the middle.
  build_world("material m.tga\nmesh\npart material=0\nquad p=2,0,2,6,0,2,6,0,6,2,0,6\n"
              "quad p=1002,0,2,1006,0,2,1006,0,6,1002,0,6\nsectors size=10\n");
  load();
  ASSERT_EQ(geo->sectors().size(), 2u);
  h = &h;
  // With sectors of 10 the quads lie about fifty keys away on either side, while the range grows
  // by just one key each way.
  EXPECT_EQ(query(&h, 500, 0, 3, 501, 0, 4), nullptr);
  EXPECT_EQ(h, nullptr);
  EXPECT_TRUE(geo->records().empty());
}

TEST_F(aabb_tree_geo_test, three_hundred_sectors_in_one_range_are_all_joined) {
  // Twenty quads in a row make 15 rows of sectors.
  build_world(quads(300, 20));
  load();
  ASSERT_EQ(geo->sectors().size(), 300u);
  void* h = nullptr;
  aabb_node_t* root = query(&h, -10, -10, -10, 1000, 10, 1000);
  ASSERT_NE(root, nullptr);
  EXPECT_EQ(geo->records().front().sectors.size(), 300u);
  // Through the external nodes every sector's two triangles are reached.
  std::multiset<uint32_t> items;
  scan(root, nullptr, &items);
  // Two triangles for each of 300 sectors. The multiset keeps repeats, so a sector joined twice
  // would raise the count.
  EXPECT_EQ(items.size(), 600u);
  geo->release_root(h);
}

TEST_F(aabb_tree_geo_test, the_iterator_over_a_combined_tree_finds_what_a_scan_of_its_sectors_finds) {
  sample_world();
  load();
  // Each row is the lower corner, then the upper one. The last covers the whole local box across
  // and in depth.
  const float boxes[][6] = {
      {1500, -100, -500, 1600, 700, -400},
      {-2600, 0, 700, -1400, 700, 1700},
      {-4000, -1000, -2000, 4000, 1000, 2000},
  };
  for (const auto& b : boxes) {
    cd_query_t q;
    std::multiset<uint32_t> found;
    if (q.begin_box(geo, b, b + 3, nullptr)) {
      cd_item_rec_t rec{};
      float t = 0;
      while (q.next(&rec, &t)) found.insert(rec.item);
    }
    void* h = nullptr;
    // Asks for the same box directly, so that the handle leads to the record and its list of
    // sectors.
    ASSERT_NE(query(&h, b[0], b[1], b[2], b[3], b[4], b[5]), nullptr);
    // The query's octagon: the diagonals from the corners that bound them.
    bounds5_t box;
    for (int a = 0; a < 3; ++a) box.min[a] = b[a], box.max[a] = b[a + 3];
    // The smallest x + z comes from the two lower ends, the smallest x - z from the lower x and
    // the upper z. The first box gives 500 to 600 and 950 to 1050.
    box.min[3] = (b[0] + b[2]) * 0.5f, box.max[3] = (b[3] + b[5]) * 0.5f;
    box.min[4] = (b[0] - b[5]) * 0.5f, box.max[4] = (b[3] - b[2]) * 0.5f;
    std::multiset<uint32_t> scanned;
    // Scans each sector's own tree rather than the joined root, so that a fault in the joining
    // cannot affect both sides of the comparison.
    for (const aabb_sector_entry_t* e : static_cast<const aabb_tree_record_t*>(h)->sectors)
      scan(static_cast<aabb_node_t*>(e->item->data), &box, &scanned, &geo->boxes);
    // Two empty results would be equal as well and prove nothing.
    EXPECT_FALSE(scanned.empty());
    EXPECT_EQ(found, scanned);
    // Gives back the test's use; the reset that follows ends the iterator's query while the
    // geometry still exists.
    geo->release_root(h);
    q.reset();
  }
}

TEST_F(aabb_tree_geo_test, no_whole_tree_is_built_and_a_rotation_is_refused) {
  sample_world();
  load();
  void* h = &h;
  EXPECT_EQ(geo->get_root(&h), nullptr);
  EXPECT_EQ(h, nullptr);
  log_capture_t log;
  const float turn[4] = {0, 1, 0, 0};
  geo->set_rotation(turn);
  EXPECT_TRUE(log.contains("WARNING: map_e collision data rotation not supported"));
  // The refused rotation leaves the orientation as it was; taking it over would have put 0 here.
  EXPECT_EQ(geo->orientation[0], 1.0f);
  // The sphere: the local box's centre and half its diagonal, plus one.
  float s[4];
  geo->get_bounding_sphere(s);
  const bounds5_t b = geo->get_local_box();
  float r2 = 0;
  for (int a = 0; a < 3; ++a) {
    EXPECT_FLOAT_EQ(s[a], (b.min[a] + b.max[a]) * 0.5f);
    // A quarter of the squared extent is the square of half the extent, so r2 ends as the squared
    // half diagonal.
    r2 += (b.max[a] - b.min[a]) * (b.max[a] - b.min[a]) * 0.25f;
  }
  // The extents across and in depth alone give a radius above 4472, where neighbouring floats are
  // about 0.0005 apart, hence a tolerance of 0.01.
  EXPECT_NEAR(s[3], std::sqrt(r2) + 1.0f, 1e-2f);
}
