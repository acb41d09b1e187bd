/*
 * Loads, frees, moves and tears down the cache items of a map. Loading from a file reads it whole,
 * checks its form, then fills a pinned block and ends in finish(). Geometry takes its materials
 * from the material list, and lightmaps hang themselves on the parts of the geometry, so loading
 * one item can need another. Relocation copies a block and shifts the addresses it holds into
 * itself. The packet drivers at the end look up a part's arrays through the item when asked, so
 * they follow a moved block.
 */
#include "world/map_items.h"

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include "base/engine_api.h"
#include "base/item_lock.h"
#include "vx/item.h"
#include "vx/vfs.h"
#include "world/sector_files.h"
#include "world/world_types.h"

namespace {

// A file above this is refused before any memory is asked for.
constexpr uint64_t max_map_file = uint64_t(256) << 20;

// Buffers from mm_alloc_mem go back through mm_free_mem, not delete. With this deleter the
// loaders' early returns need no freeing of their own.
struct mm_mem_deleter_t {
  void operator()(uint8_t* p) const { vxapi::mm_free_mem(p); }
};
using file_bytes_t = std::unique_ptr<uint8_t, mm_mem_deleter_t>;

const char* name_of(c_item_t* item) { return item && item->name ? item->name : "(unnamed)"; }

void refuse(c_item_t* item, const char* cause) { vxapi::error("[world] '%s': %s", name_of(item), cause); }

// The item's file, whole; null (logged) when it cannot be read.
file_bytes_t read_whole(c_item_t* item, size_t* size) {
  vfs_file_t* f = vxapi::_vfs_open(name_of(item), VFS_O_READ, 0666);
  if (!f) {
    refuse(item, "cannot open the file");
    return nullptr;
  }
  vfs_stat_t st{};
  // The cap also keeps the casts below in range: 256 MiB fits the 32-bit read length and the int
  // that comes back.
  if (!vxapi::vfs_fstat(f, &st) || st.size > max_map_file) {
    refuse(item, st.size > max_map_file ? "the file is too large" : "cannot read its size");
    vxapi::vfs_close(f);
    return nullptr;
  }
  // One byte more, so that an empty file still has a buffer.
  file_bytes_t bytes(static_cast<uint8_t*>(vxapi::mm_alloc_mem(size_t(st.size) + 1)));
  if (!bytes) {
    refuse(item, "no memory for the file");
    vxapi::vfs_close(f);
    return nullptr;
  }
  // An empty file is not read and comes out as 0 bytes, which leaves the verdict to the format's
  // own check.
  const int got = st.size ? vxapi::vfs_read(f, bytes.get(), static_cast<uint32_t>(st.size)) : 0;
  vxapi::vfs_close(f);
  if (got < 0 || uint64_t(got) != st.size) {
    refuse(item, "the file reads shorter than its size");
    return nullptr;
  }
  *size = size_t(st.size);
  return bytes;
}

// For items whose context is their owner. A lightmap group keeps a map count there instead and
// must not come through here.
map_owner_t* owner_of(c_item_t* item) { return static_cast<map_owner_t*>(item->context); }

// The owner's "mesh.dat" entries; null (logged) before it has them.
const map_mesh_list_t* entries_of(c_item_t* item) {
  const map_mesh_list_t* entries = owner_of(item) ? owner_of(item)->mesh_list() : nullptr;
  if (!entries) refuse(item, "the map has no mesh list");
  return entries;
}

// The loader's block, zeroed and pinned until finish().
void* new_block(c_item_t* item, size_t bytes) {
  void* block = vxapi::ci_alloc_mem_fix(item, bytes);
  if (!block) refuse(item, "no item memory for its data");
  if (block) std::memset(block, 0, bytes);
  return block;
}

// Sets the flags while the block is still pinned, then drops the pin.
void* finish(c_item_t* item, uint32_t flags) {
  item->flags |= flags;
  citem_release(item);
  return item->data;
}

template <class T>
T* moved(T* p, ptrdiff_t d) {
  // Null stays null, so absent arrays stay absent. For a block going from 0x1000 to 0x3000, d is
  // 0x2000 and the pointer 0x1040 becomes 0x3040; for a move downwards the unsigned sum wraps to
  // the right address.
  return p ? reinterpret_cast<T*>(reinterpret_cast<uintptr_t>(p) + static_cast<uintptr_t>(d)) : nullptr;
}

// Moves the item's data to new_address and returns the distance.
ptrdiff_t move_block(c_item_t* item, void* new_address) {
  // Taken before item->data is overwritten; callers patch their inner pointers with it.
  const ptrdiff_t d = reinterpret_cast<intptr_t>(new_address) - reinterpret_cast<intptr_t>(item->data);
  // memmove, because the new place may overlap the old one.
  std::memmove(new_address, item->data, item->size);
  item->data = new_address;
  return d;
}

// Reads the item's file, measures it and lays it out in a new block.
template <class Measure, class Build>
void* load_laid_out(c_item_t* item, Measure measure, Build build) {
  // A refusal comes from measure, before item memory is taken; build has no way to fail and relies
  // on what measure accepted. The file buffer is freed on return, so the block must not point into
  // it.
  size_t size = 0;
  file_bytes_t bytes = read_whole(item, &size);
  if (!bytes) return nullptr;
  std::span<const uint8_t> file(bytes.get(), size);
  size_t block_bytes = 0;
  std::string why;
  if (!measure(file, &block_bytes, &why)) {
    refuse(item, why.c_str());
    return nullptr;
  }
  void* block = new_block(item, block_bytes);
  if (!block) return nullptr;
  build(file, block);
  return finish(item, CI_F_LOADED);
}

}  // namespace

// ---- material list ----

void* map_material_list_load(c_item_t* item) {
  size_t size = 0;
  file_bytes_t bytes = read_whole(item, &size);
  if (!bytes) return nullptr;
  std::span<const uint8_t> file(bytes.get(), size);
  uint32_t count = 0;
  std::string why;
  if (!map_material_list_check(file, &count, &why)) {
    refuse(item, why.c_str());
    return nullptr;
  }
  void* block = new_block(item, map_material_list_bytes(count));
  if (!block) return nullptr;
  map_material_list_t* list = map_material_list_build(file, block);
  // The material pointers are written into the block, so this comes before finish() drops the pin.
  for (uint32_t i = 0; i < list->count; ++i) {
    char path[MAP_MATERIAL_NAME + 16];
    // Every name fits: 63 characters and "/materials/" less "shaders/" plus ".mat".
    if (map_material_path(list->materials[i].name, path, sizeof path))
      list->materials[i].item = vxapi::mm_precache(path);
  }
  return finish(item, CI_F_LOADED);
}

void map_material_list_free(c_item_t* item) {
  if (auto* list = static_cast<map_material_list_t*>(item->data); list && (item->flags & CI_F_RESIDENT))
    for (uint32_t i = 0; i < list->count; ++i) vxapi::ci_dec_refs(list->materials[i].item);
  vxapi::citem_gen_mem_free(item);
}

// ---- geometry ----

void* map_geometry_load(c_item_t* item) {
  map_owner_t* owner = owner_of(item);
  if (!owner) return nullptr;
  const std::string list_name = std::string(owner->map_path()) + "/textures";
  c_item_t* list_item = vxapi::mm_map_fld(list_name.c_str(), map_material_list_item_create, owner);
  if (!list_item) {
    refuse(item, "the map has no material list");
    return nullptr;
  }
  citem_lock_t list_lock;
  list_lock.owns_ref = true;
  // The list stays locked until the parts have copied their material pointers, so each return from
  // here on has to unlock it.
  citem_lock(list_lock, list_item);
  const auto* list = static_cast<const map_material_list_t*>(list_lock.data);
  size_t size = 0;
  file_bytes_t bytes = list ? read_whole(item, &size) : nullptr;
  if (!bytes) {
    citem_unlock(list_lock);
    return nullptr;
  }
  // The length is tested first, so that memcmp has 8 bytes to read.
  if (size < 8 || std::memcmp(bytes.get(), "GEOM0007", 8) != 0) {
    vxapi::error("[%s] wrong map version !", name_of(item));
    citem_unlock(list_lock);
    return nullptr;
  }
  const char* cause = nullptr;
  const int parts = gdata_mesh_count(bytes.get(), size, &cause);
  // A negative count is the refusal, with its text in cause.
  if (parts < 0) {
    refuse(item, cause);
    citem_unlock(list_lock);
    return nullptr;
  }
  // Checked before the block exists, so that a refusal leaves nothing behind.
  const size_t table_bytes = gdata_table_size(bytes.get(), size);
  void* block = new_block(item, table_bytes);
  gdata_table_t* table = block ? gdata_table_read(bytes.get(), size, block, table_bytes) : nullptr;
  // The indices are tested before any material reference is taken, so backing out means just
  // freeing the block. Setting table to null both ends the loop and marks the failure. With 3
  // materials, indices 0 to 2 pass.
  for (uint32_t i = 0; table && i < table->part_count; ++i)
    if (table->parts[i]->material_index >= list->count) {
      refuse(item, "a part names a material beyond the material list");
      table = nullptr;
    }
  if (!table) {
    // The block exists without a table when the read or the material test failed; finish() will
    // not run for it, so it goes here.
    if (block) vxapi::ci_free_mem(item);
    citem_unlock(list_lock);
    return nullptr;
  }
  for (uint32_t i = 0; i < table->part_count; ++i) {
    gdata_part_t* p = table->parts[i];
    p->material = list->materials[p->material_index].item;
    // One reference per part, even where parts share a material, because map_geometry_free drops
    // one per part.
    vxapi::ci_inc_refs(p->material);
    // Runs on the freshly read table, so colours are tinted once per load.
    if (p->colors) map_tint_colors(p->colors, p->positions, p->vertex_count);
  }
  citem_unlock(list_lock);
  // CI_F_RESIDENT tells map_geometry_free that the parts hold references to drop.
  return finish(item, CI_F_RESIDENT | CI_F_LOADED);
}

void map_geometry_free(c_item_t* item) {
  // References go before the memory, since the table that names them lies in the block. The
  // lightmap's was put there by map_lmap_load.
  if (auto* table = static_cast<gdata_table_t*>(item->data); table && (item->flags & CI_F_RESIDENT))
    for (uint32_t i = 0; i < table->part_count; ++i) {
      vxapi::ci_dec_refs(table->parts[i]->material);
      vxapi::ci_dec_refs(table->parts[i]->lightmap);
    }
  vxapi::citem_gen_mem_free(item);
}

void map_geometry_relocate(c_item_t* item, void* new_address) {
  const ptrdiff_t d = move_block(item, new_address);
  auto* table = static_cast<gdata_table_t*>(new_address);
  // Outer pointers are patched first: the loop reads the part pointers through this one, and the
  // arrays through the part pointers. Material and lightmap are items outside the block and keep
  // their addresses.
  table->parts = moved(table->parts, d);
  for (uint32_t i = 0; i < table->part_count; ++i) {
    gdata_part_t* p = table->parts[i] = moved(table->parts[i], d);
    p->colors = moved(p->colors, d);
    p->uv0 = moved(p->uv0, d);
    p->uv1 = moved(p->uv1, d);
    p->normals = moved(p->normals, d);
    p->uv3 = moved(p->uv3, d);
    p->positions = moved(p->positions, d);
    p->indices = moved(p->indices, d);
  }
}

// ---- lightmaps ----

namespace {

// A group has no block of its own: its data is a place inside the parent's, worked out from the
// stored offset, so it comes out right wherever the parent was loaded. The parent is unpinned at
// once; if it moves later, map_lmap_relocate updates the address.
void* load_group(c_item_t* group) {
  c_item_t* parent = group->parent;
  if (!parent) return nullptr;
  void* data = citem_acquire(parent);
  if (!data) return nullptr;
  group->data = static_cast<uint8_t*>(data) + group->user_word;
  citem_release(parent);
  return group->data;
}

}  // namespace

void* map_lmap_load(c_item_t* item) {
  // Comes before owner_of, since a group's context is not an owner.
  if (item->flags & CI_F_PARENT_OFFSET) return load_group(item);
  map_owner_t* owner = owner_of(item);
  const map_mesh_list_t* entries = entries_of(item);
  if (!entries) return nullptr;
  size_t size = 0;
  file_bytes_t bytes = read_whole(item, &size);
  if (!bytes) return nullptr;
  std::span<const uint8_t> file(bytes.get(), size);
  map_lmap_layout_t layout;
  std::string why;
  if (!map_lmap_measure(file, &layout, &why)) {
    refuse(item, why.c_str());
    return nullptr;
  }
  // Every group lights a part of the same mesh: all of them are checked
  // against it before anything is built.
  c_item_t* mesh_item = nullptr;
  gdata_table_t* mesh = nullptr;
  const char* bad = nullptr;
  for (const map_lmap_group_t& g : layout.groups) {
    if (g.entry >= entries->entries.size()) {
      bad = "a group names an entry beyond mesh.dat";
      break;
    }
    const map_mesh_entry_t& e = entries->entries[g.entry];
    // The first group picks the mesh and pins it, because its parts are read and written until the
    // end. Later groups must lead to the same item.
    if (!mesh_item) {
      mesh_item = owner->mesh_geometry(e.mesh);
      mesh = static_cast<gdata_table_t*>(citem_acquire(mesh_item));
      if (!mesh) {
        // The acquire gave no data, so the release below must not be handed this item.
        mesh_item = nullptr;
        bad = "the mesh of its entries does not load";
        break;
      }
    } else if (owner->mesh_geometry(e.mesh) != mesh_item) {
      bad = "its groups light parts of more than one mesh";
      break;
    }
    if (e.part >= mesh->part_count) {
      bad = "an entry names a part beyond its mesh";
      break;
    }
  }
  // Both failures share one exit: a bad group is logged there, while new_block has already logged
  // a lack of memory.
  void* block = bad ? nullptr : new_block(item, layout.bytes);
  if (!block) {
    if (bad) refuse(item, bad);
    citem_release(mesh_item);
    return nullptr;
  }
  std::vector<int32_t> unmapped;
  map_lmap_build(file, layout, block, &unmapped);
  // An unmapped controller does not refuse the file; its map is built and used all the same.
  for (int32_t c : unmapped) vxapi::error("can't map light controller %ld", static_cast<long>(c));
  for (const map_lmap_group_t& g : layout.groups) {
    // One child item per group, so that parts refer to their lightmaps separately while the pixels
    // stay in the file's one block. Without an item the part keeps the lightmap it had.
    c_item_t* group = vxapi::mm_sys_get_new_anitem(&map_lmap_group_ops);
    if (!group) continue;
    world_item_lock();
    // Covers the first map's texels; further maps of the group are reached through the records'
    // next chain.
    group->size = g.first_bytes;
    // A number kept in a pointer field, not an address.
    group->context = reinterpret_cast<void*>(uintptr_t(g.map_count));
    // The offset outlasts a move or a reload: load_group and map_lmap_relocate both work out data
    // from it.
    group->user_word = static_cast<uint32_t>(g.first_offset);
    group->data = static_cast<uint8_t*>(block) + g.first_offset;
    group->flags |= CI_F_PARENT_OFFSET | CI_F_LOADED | CI_F_NO_MLRU;
    vxapi::ci_add_child(item, group);
    // The part holds the group's reference; a reload replaces the group of an earlier one.
    c_item_t*& lightmap = mesh->parts[entries->entries[g.entry].part]->lightmap;
    vxapi::ci_dec_refs(lightmap);
    lightmap = group;
  }
  // Held until here, because the loop writes into the mesh's own block.
  citem_release(mesh_item);
  ++item->counter;
  return finish(item, CI_F_LOADED);
}

void map_lmap_relocate(c_item_t* item, void* new_address) {
  const ptrdiff_t d = move_block(item, new_address);
  auto* base = static_cast<uint8_t*>(new_address);
  // Has to equal lmap_record in map_files.cpp, or the walk misses the records after the first.
  constexpr size_t record = (sizeof(hbmp_t) + 7) & ~size_t(7);
  // Steps as map_lmap_build laid the maps out, with the sizes taken from the copied records: a 3
  // by 1 map has 12 texel bytes and advances by record + 16. A tail shorter than a record ends the
  // walk.
  for (size_t at = 0; at + record <= item->size;) {
    auto* r = reinterpret_cast<hbmp_t*>(base + at);
    r->texels = moved(r->texels, d);
    r->next = moved(r->next, d);
    at += record + ((size_t(r->width) * r->height * 4 + 7) & ~size_t(7));
  }
  // The groups hold addresses into this block too. One without data is left alone; load_group
  // works out its address.
  for (c_item_t* child = item->first_child; child; child = child->next_sibling)
    if (child->data) child->data = base + child->user_word;
}

void map_lmap_destroy(c_item_t* item) {
  // Handles both ends of the link: an item with children lets them go, and one with a parent
  // leaves it. Removal changes first_child, so the loop reads it anew. CI_F_NO_MLRU, set when a
  // group is attached, is cleared on detaching.
  while (c_item_t* child = item->first_child) {
    vxapi::ci_remove_child(item, child);
    child->flags &= ~CI_F_NO_MLRU;
  }
  if (c_item_t* parent = item->parent) {
    vxapi::ci_remove_child(parent, item);
    item->flags &= ~CI_F_NO_MLRU;
  }
  world_item_unlock();
}

// ---- visibility tree ----

void* map_vtree_load(c_item_t* item) {
  // The entry count bounds the numbers in the tree's leaves, so the tree cannot load before the
  // owner has its mesh list.
  const map_mesh_list_t* entries = entries_of(item);
  if (!entries) return nullptr;
  const auto count = static_cast<uint32_t>(entries->entries.size());
  return load_laid_out(
      item,
      [count](std::span<const uint8_t> file, size_t* bytes, std::string* why) {
        return map_vtree_measure(file, count, bytes, why);
      },
      [](std::span<const uint8_t> file, void* block) { map_vtree_build(file, block); });
}

// Links are offsets: the tree moves as it is.
void map_vtree_relocate(c_item_t* item, void* new_address) { move_block(item, new_address); }

// ---- collision sectors ----

void* btr_sector_load(c_item_t* item) {
  return load_laid_out(item, btr_measure, [](std::span<const uint8_t> file, void* block) { btr_build(file, block); });
}

// Copies without patching, so the block that btr_build fills must hold no addresses into itself.
void btr_sector_relocate(c_item_t* item, void* new_address) { move_block(item, new_address); }

// ---- packet descriptions ----

namespace {

// Goes through the item at each call, so no pointer into the block is kept between calls. An item
// without data or an index outside the table gives null.
const gdata_part_t* part_of(const r_packet_t* packet) {
  const auto* table = packet->item ? static_cast<const gdata_table_t*>(packet->item->data) : nullptr;
  if (!table || packet->index < 0 || uint32_t(packet->index) >= table->part_count) return nullptr;
  return table->parts[packet->index];
}

// The array (or the count) of the packet's part.
template <auto member>
const void* part_array(const r_packet_t* p) {
  // The member is a template argument, so each array gets a plain function of its own that a
  // driver's table can point to.
  const gdata_part_t* part = part_of(p);
  return part ? part->*member : nullptr;
}
// Gives 0 without a part, to match the null arrays.
template <auto member>
uint32_t part_count(const r_packet_t* p) {
  const gdata_part_t* part = part_of(p);
  return part ? part->*member : 0;
}

// The centre and the radius lie one after the other.
const float* sphere(const r_packet_t* p) {
  const gdata_part_t* part = part_of(p);
  return part ? part->centre : nullptr;
}
// sphere() hands out centre as the start of four floats, so a field put between the two must stop
// the build.
static_assert(offsetof(gdata_part_t, radius) == offsetof(gdata_part_t, centre) + 3 * sizeof(float));

// A lightmapped part gets its second texture coordinates in place of vertex colours; the other
// places are the same for both. Places not set here stay empty from the value initialisation.
r_packet_driver_t vertex_driver(const char* name, bool lightmapped) {
  r_packet_driver_t d{};
  d.name = name;
  d.places[GFX_FIBRE_POSITION] = {GFX_FMT_FLOAT3, &part_array<&gdata_part_t::positions>};
  d.places[GFX_FIBRE_NORMAL] = {GFX_FMT_FLOAT3, &part_array<&gdata_part_t::normals>};
  if (!lightmapped) d.places[GFX_FIBRE_COLOR] = {GFX_FMT_UBYTE4_NORM, &part_array<&gdata_part_t::colors>};
  d.places[GFX_FIBRE_TEXCOORD0] = {GFX_FMT_FLOAT2, &part_array<&gdata_part_t::uv0>};
  if (lightmapped) d.places[GFX_FIBRE_TEXCOORD0 + 1] = {GFX_FMT_FLOAT2, &part_array<&gdata_part_t::uv1>};
  d.places[GFX_FIBRE_TEXCOORD0 + 3] = {GFX_FMT_FLOAT4, &part_array<&gdata_part_t::uv3>};
  d.count = &part_count<&gdata_part_t::vertex_count>;
  d.bounds = sphere;
  return d;
}

}  // namespace

const r_packet_driver_t map_vpd_vertex = vertex_driver("map_vpd_vertex", false);
const r_packet_driver_t map_vpd_lmap = vertex_driver("map_vpd_lmap", true);
// Sets no bounds; the vertex drivers supply the part's sphere.
const r_packet_driver_t map_ipd = [] {
  r_packet_driver_t d{};
  d.name = "map_ipd";
  d.places[0] = {GFX_FMT_INDEX16, &part_array<&gdata_part_t::indices>};
  d.count = &part_count<&gdata_part_t::index_count>;
  return d;
}();
