// The readers of a world directory's files on arbitrary bytes. The first
// byte picks the reader (0 "textures", 1 ".gdt", 2 "lmap%04x", 3
// "vtree.bsp" with the entry count in the next two bytes, 4 "mesh.dat", 5
// "aabb.dat", 6 a ".btr" sector);
// the rest is the file. A reader never reads past the bytes, what it
// accepts it lays out inside a block of the size it measured, and the laid
// out data keeps the bounds it was checked against.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <span>
#include <string>
#include <vector>

#include "vx/render.h"
#include "vx/zsm.h"
#include "world/map_files.h"
#include "world/sector_files.h"
#include "zsm/gdata_file.h"

namespace {

// Aborting ends the process, which the fuzzer records as a failing input. Unlike assert, the check
// stays in builds that define NDEBUG.
void check(bool ok) {
  if (!ok) std::abort();
}

// Visits both children down to the leaves and checks that each leaf entry is a valid index. The
// depth is tested before the node is read, so a tree that is too deep stops here instead of using
// up the stack.
void walk(const vtree_sphere_t* n, uint32_t entries, int depth) {
  check(depth <= int(VTREE_MAX_DEPTH) + 1);
  if (n->leaf()) {
    for (uint16_t i = 0; i < n->count(); ++i) check(n->entries()[i] < entries);
    return;
  }
  walk(vtree_child(n, 1), entries, depth + 1);
  walk(vtree_child(n, 0), entries, depth + 1);
}

// The same walk for the plane tree, whose leaves name clusters, so the bound is the cluster count
// instead of the entry count.
void walk(const vtree_plane_t* n, uint32_t clusters, int depth) {
  check(depth <= int(VTREE_MAX_DEPTH) + 1);
  if (n->leaf()) {
    for (uint16_t i = 0; i < n->count(); ++i) check(n->clusters()[i] < clusters);
    return;
  }
  walk(vtree_child(n, 1), clusters, depth + 1);
  walk(vtree_child(n, 0), clusters, depth + 1);
}

// Takes the bytes through count, size, read and a round trip. A negative count is the refusal, and
// it must come with a cause; once the count is accepted, each later step has to succeed.
void gdt(std::span<const uint8_t> b) {
  const char* cause = nullptr;
  const int parts = gdata_mesh_count(b.data(), b.size(), &cause);
  if (parts < 0) {
    check(cause != nullptr);
    return;
  }
  const size_t size = gdata_table_size(b.data(), b.size());
  // Words of 64 bits give the block its alignment, and the extra one rounds the size up and keeps
  // the vector from being empty.
  std::vector<uint64_t> block(size / 8 + 1);
  // A capacity one byte short must be refused: for a size of 48 the reader is offered 47. For a
  // size of 0 the unsigned subtraction wraps and the added 1 brings it back to 0, and the result
  // is then ignored.
  check(!gdata_table_read(b.data(), b.size(), block.data(), size - 1 + (size == 0)) || size == 0);
  gdata_table_t* t = gdata_table_read(b.data(), b.size(), block.data(), size);
  check(t && t->part_count == uint32_t(parts));
  for (uint32_t i = 0; i < t->part_count; ++i) {
    const gdata_part_t* p = t->parts[i];
    for (uint32_t k = 0; k < p->index_count; ++k) check(p->indices[k] < p->vertex_count);
    // The comparison is there for the read itself. With 4 vertices it touches element 11, the last
    // coordinate, so a position array that ends early shows up under a memory checker.
    if (p->vertex_count) check(p->positions[3 * p->vertex_count - 1] == p->positions[3 * p->vertex_count - 1]);
  }
  // What the reader accepts writes back to the same bytes.
  zsmf::gdata_mesh_src_t m;
  check(zsmf::gdata_decode(b.data(), b.size(), &m, nullptr));
  std::vector<uint8_t> again;
  check(zsmf::gdata_encode(m, &again, nullptr));
  // The sizes are compared first, so memcmp never reads beyond the shorter buffer.
  check(again.size() == b.size() && std::memcmp(again.data(), b.data(), b.size()) == 0);
}

// A sector tree laid out from its file: links stay inside the block, every
// leaf's items too, and an inner node's box holds its children's.
size_t walk(const aabb_node_t* n, const uint8_t* block, size_t size, int depth) {
  const auto at = static_cast<size_t>(reinterpret_cast<const uint8_t*>(n) - block);
  // Alignment and room for the whole box are checked before any field of the node is read.
  check(at % 4 == 0 && at + sizeof(bounds5_t) <= size && depth <= int(BTR_MAX_DEPTH));
  if (aabb_is_leaf(n)) {
    // A leaf is its box, a 4-byte count and 4 bytes for each item. Room for the count is checked
    // before it is used: a leaf of 3 items needs 16 bytes after its box.
    check(n->box.link1 == 0 && at + sizeof(bounds5_t) + 4 <= size);
    check(at + sizeof(bounds5_t) + 4 + 4 * size_t(aabb_leaf_count(n)) <= size);
    return 1;
  }
  // The upper child follows the node directly and the lower one lies further on. Both links
  // therefore lead forward, and the walk cannot come back to a node it is already inside.
  check(n->box.link1 == sizeof(bounds5_t) && n->box.link0 > n->box.link1 && at + n->box.link0 < size);
  const auto* up = reinterpret_cast<const aabb_node_t*>(reinterpret_cast<const uint8_t*>(n) + n->box.link1);
  const auto* lo = reinterpret_cast<const aabb_node_t*>(reinterpret_cast<const uint8_t*>(n) + n->box.link0);
  const size_t leaves = walk(up, block, size, depth + 1) + walk(lo, block, size, depth + 1);
  // Written so that NaN corners, whose bounds compare false, pass.
  for (int k = 0; k < 5; ++k)
    for (const aabb_node_t* c : {up, lo}) check(!(n->box.min[k] > c->box.min[k]) && !(n->box.max[k] < c->box.max[k]));
  return leaves;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  std::span<const uint8_t> b(data + 1, size - 1);
  // The remainder gives each first byte a reader: 9, for example, picks reader 2.
  switch (data[0] % 7) {
    case 0: {
      uint32_t count = 0;
      if (!map_material_list_check(b, &count, nullptr)) break;
      std::vector<uint64_t> block(map_material_list_bytes(count) / 8 + 1);
      map_material_list_t* list = map_material_list_build(b, block.data());
      for (uint32_t i = 0; i < list->count; ++i) {
        // The name must end inside its fixed field before it is passed on as a C string. The path
        // buffer leaves 16 bytes beyond the longest name for what the path adds.
        check(std::memchr(list->materials[i].name, 0, MAP_MATERIAL_NAME) != nullptr);
        char path[MAP_MATERIAL_NAME + 16];
        check(map_material_path(list->materials[i].name, path, sizeof path));
      }
      break;
    }
    case 1:
      gdt(b);
      break;
    case 2: {
      map_lmap_layout_t layout;
      if (!map_lmap_measure(b, &layout, nullptr)) break;
      // The block has exactly the measured size, without slack, so a write past the measurement
      // falls outside the allocation.
      std::vector<uint8_t> block(layout.bytes);
      std::vector<int32_t> unmapped;
      map_lmap_build(b, layout, block.data(), &unmapped);
      for (const map_lmap_group_t& g : layout.groups) {
        check(g.first_offset + sizeof(hbmp_t) <= block.size());
        int n = 0;
        for (auto* r = reinterpret_cast<const hbmp_t*>(block.data() + g.first_offset); r; r = r->next, ++n) {
          // Texels take 4 bytes each. A 2 x 2 map needs 16, and the next check reads byte 15, the
          // last one. Width is widened first so that the product is computed in size_t.
          check(r->texels + size_t(r->width) * r->height * 4 <= block.data() + block.size());
          check(r->texels[size_t(r->width) * r->height * 4 - 1] == 255);
        }
        check(n == g.map_count);
      }
      break;
    }
    case 3: {
      if (b.size() < 2) break;
      // The low byte comes first: 0x34 followed by 0x12 gives 0x1234, or 4660 entries.
      const uint32_t entries = uint32_t(b[0] | b[1] << 8);
      std::span<const uint8_t> file = b.subspan(2);
      size_t bytes = 0;
      if (!map_vtree_measure(file, entries, &bytes, nullptr)) break;
      // Rounds up to whole 32-bit words, so 10 measured bytes get 3 words.
      std::vector<uint32_t> block((bytes + 3) / 4);
      map_vtree_build(file, block.data());
      const auto* h = reinterpret_cast<const vtree_header_t*>(block.data());
      for (uint32_t k = 0; k < h->cluster_count; ++k) walk(vtree_sphere_root(vtree_cluster(block.data(), k)), entries, 0);
      walk(vtree_plane_root(block.data()), h->cluster_count, 0);
      break;
    }
    case 4: {
      map_mesh_list_t list;
      if (!map_mesh_list_parse(b, &list, nullptr)) break;
      for (const map_mesh_entry_t& e : list.entries) check(e.mesh < list.mesh_count);
      break;
    }
    case 5: {
      aabb_index_t index;
      std::string why;
      if (!aabb_index_parse(b, &index, &why)) {
        check(!why.empty());
        break;
      }
      // Each key accounts for 6 bytes after the header, with no bytes left over. The size test
      // also fails for a NaN, which compares false.
      check(b.size() == AABB_INDEX_HEADER + index.keys.size() * 6 && index.size >= 1.0f);
      break;
    }
    default: {
      size_t bytes = 0;
      std::string why;
      if (!btr_measure(b, &bytes, &why)) {
        check(!why.empty());
        break;
      }
      // There is no rounding up here, so the measured size has to be a multiple of 4 for the tree
      // to fit.
      std::vector<uint32_t> block(bytes / 4);
      const aabb_node_t* root = btr_build(b, block.data());
      // The walk computes its offsets from the start of the block, where the root must lie.
      check(reinterpret_cast<const void*>(root) == block.data());
      walk(root, reinterpret_cast<const uint8_t*>(block.data()), bytes, 0);
      break;
    }
  }
  return 0;
}
