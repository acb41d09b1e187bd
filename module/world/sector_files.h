// The collision files of a precompiled world map directory, read from their
// bytes: "aabb.dat" (the sector grid and the keys of the sectors that exist)
// and the sectors "aabb%04x%04x%04x.btr" (one bounding-box tree each).
// These functions only read and lay out; the sector items and the geometry
// around them (aabb_tree_geo.h) fetch the files and own the blocks. Every
// count and the tree's depth are checked against the bytes before use.
//
// Little-endian. Both files keep z negated: what is read here is turned
// back, so that the boxes are the world's.
//
// "aabb.dat": corner A (3 x f32), corner B, grid origin (3 x f32), sector
// size (f32), u32 sector count n, then n keys (3 x u16).
// ".btr": nodes in pre-order; an inner node is a byte kind != 0 followed by
// its two children, a leaf a byte 0, corner A, corner B (3 x f32 each), u16
// item count n and n u32 item words.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "world/aabb_builder.h"

enum : uint32_t { AABB_INDEX_HEADER = 44, BTR_MAX_DEPTH = 256 };

struct aabb_index_t {
  float corner_a[3];  // z turned back to the world's
  float corner_b[3];
  float origin[3];    // as stored
  float size;
  std::vector<std::array<uint16_t, 3>> keys;
};

// Refuses a file whose length is not the header and its keys exactly, a
// value that is not finite, a grid the keys cannot be taken in (origin or
// size beyond 2^30) or a sector size below 1.
bool aabb_index_parse(std::span<const uint8_t> bytes, aabb_index_t* out, std::string* why);

// The bytes of the flat tree (aabb_builder.h) of a sector file: an inner
// node 48, a leaf 52 + 4n. Refuses a file that ends inside a node, holds
// bytes after its tree or nests deeper than BTR_MAX_DEPTH.
bool btr_measure(std::span<const uint8_t> bytes, size_t* block_bytes, std::string* why);
// Lays a measured file out in block (4-aligned, btr_measure's size) and
// returns its root. A leaf carries exactly its file box; an inner node the
// union of its children's.
aabb_node_t* btr_build(std::span<const uint8_t> bytes, void* block);

// The file name of a sector: "%s/aabb%04x%04x%04x.btr".
std::string btr_file_name(const std::string& directory, const std::array<uint16_t, 3>& key);
