// The files of a precompiled world map or sky directory, read from their
// bytes: "mesh.dat" (the drawable parts), "textures" (the material list),
// "lmap%04x" (the lightmaps of one mesh) and "vtree.bsp" (the visibility
// tree). These functions only read and lay out; the item loaders around
// them (map_items.h) fetch the files and own the blocks. Every count, index
// and size is checked against the bytes and the tables before it is used;
// a refusal gives its cause.
//
// Little-endian throughout. The in-memory forms are typed: lightmaps are
// hbmp_t records, the visibility tree keeps 32-bit offsets (links from the
// node, the header's words from the block start), so its block moves as it is.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "base/vec_math.h"

struct c_item_t;
struct hbmp_t;

// ---- "mesh.dat" ----

struct map_mesh_entry_t {
  uint16_t mesh;
  uint16_t part;
};

struct map_mesh_list_t {
  uint32_t mesh_count = 0;
  std::vector<map_mesh_entry_t> entries;
};

// u32 mesh count, u32 entry count, then per entry u16 mesh and u16 part.
bool map_mesh_list_parse(std::span<const uint8_t> bytes, map_mesh_list_t* out, std::string* why);

// ---- "textures" ----

enum : size_t { MAP_MATERIAL_NAME = 64, MAP_MATERIAL_RECORD = 68 };

struct map_material_t {
  char name[MAP_MATERIAL_NAME];
  c_item_t* item;  // the material, with the list's reference
};

// The data of a material-list item.
struct map_material_list_t {
  uint32_t count;
  map_material_t* materials;
};

// i32 count n, then n records of a 64-byte zero-terminated name and a free word.
bool map_material_list_check(std::span<const uint8_t> bytes, uint32_t* count, std::string* why);
// The bytes of the list's item data for count materials.
size_t map_material_list_bytes(uint32_t count);
// Lays a checked file out in block (map_material_list_bytes of its count).
map_material_list_t* map_material_list_build(std::span<const uint8_t> bytes, void* block);
// The material path of a name: "shaders/x" becomes "/materials/x", and the
// first "." with what follows becomes ".mat". False when it does not fit.
bool map_material_path(const char* name, char* out, size_t out_size);

// ---- "lmap%04x" ----

struct map_lmap_group_t {
  uint16_t entry;  // "mesh.dat" entry of the part it lights
  uint16_t map_count;
  size_t first_offset;   // of the group's first record in the block
  uint32_t first_bytes;  // width * height * 4 of the first map
};

struct map_lmap_layout_t {
  size_t bytes = 0;  // of the block
  std::vector<map_lmap_group_t> groups;
};

// Per group: u16 entry, u16 map count c, then c maps of u16 width, u16
// height, u16 value a, u16 value b, i32 light controller and width * height
// RGB pixels. In the block: per map an hbmp_t and its RGBA pixels, 8-aligned.
bool map_lmap_measure(std::span<const uint8_t> bytes, map_lmap_layout_t* out, std::string* why);
// Builds a measured file into block (layout.bytes, zeroed); the light
// controllers other than -1 go to unmapped.
void map_lmap_build(std::span<const uint8_t> bytes, const map_lmap_layout_t& layout, void* block,
                    std::vector<int32_t>* unmapped);

// ---- "vtree.bsp" ----

enum : uint32_t { VTREE_MAX_DEPTH = 256 };

struct vtree_header_t {
  uint32_t cluster_count;
  uint32_t table;       // offset of the cluster table (cluster_count offsets of records)
  uint32_t plane_root;  // offset of the plane tree's root
};

// A cluster record: 24 bytes, its sphere tree after it.
struct vtree_cluster_t {
  uint32_t words[3];
  uint32_t allocator;  // stays 0 (no shared allocator)
  uint32_t word4;
  uint32_t root;  // link from the record to its sphere tree's root
};

// Links are offsets from the node itself; 0 is none. Link 1 is the first
// child in the file, placed right after its parent.
struct vtree_sphere_t {
  uint32_t link[2];
  float centre[3];  // z as the world has it (the file's negated)
  float radius;
  // A leaf (both links 0) goes on with u16 count and the "mesh.dat" entries.
  bool leaf() const { return !link[0] && !link[1]; }
  uint16_t count() const;
  const uint16_t* entries() const;
};

struct vtree_plane_t {
  uint32_t link[2];
  // An inner node: the plane (4 floats). A leaf (link 1 is 0): u16 count,
  // then the clusters that may be visible from the cell.
  bool leaf() const { return !link[1]; }
  const float* plane() const;
  uint16_t count() const;
  const uint16_t* clusters() const;
};

// u32 cluster count K, K sphere trees, one plane tree, nodes in pre-order.
// Entry numbers must be below entry_count.
bool map_vtree_measure(std::span<const uint8_t> bytes, uint32_t entry_count, size_t* block_bytes, std::string* why);
// Builds a measured file into block (zeroed, block_bytes).
void map_vtree_build(std::span<const uint8_t> bytes, void* block);

const vtree_cluster_t* vtree_cluster(const void* block, uint32_t k);
const vtree_sphere_t* vtree_sphere_root(const vtree_cluster_t* cluster);
const vtree_plane_t* vtree_plane_root(const void* block);
template <class N>
const N* vtree_child(const N* node, int link) {
  return node->link[link] ? reinterpret_cast<const N*>(reinterpret_cast<const uint8_t*>(node) + node->link[link])
                          : nullptr;
}

// ---- noise of the vertex colours ----

enum : int { MAP_NOISE_SIZE = 256 };
// [i][j] = map_fractal_noise(i * 0.5, j * 0.5); filled by map_build_noise_table.
extern float map_noise_table[MAP_NOISE_SIZE][MAP_NOISE_SIZE];
void map_build_noise_table();
float map_smoothed_noise(int ix, int iy);
float map_interpolated_noise(float x, float y);
float map_fractal_noise(float x, float y);
// Tints count vertices' colours by the noise at their positions; alpha becomes 255.
void map_tint_colors(uint8_t* colors, const float* positions, uint32_t count);
