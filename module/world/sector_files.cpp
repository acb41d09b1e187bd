/*
 * Turns the bytes of the sector index and of one sector's tree into structures in memory. The
 * index is parsed in a single call, while a tree takes two: btr_measure checks the bytes and
 * reports the block size, then btr_build fills a block the caller supplies. The reader and
 * build_node do no bounds checks of their own, so btr_build must only get bytes that btr_measure
 * accepted. Outputs are written only on success.
 */
#include "world/sector_files.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace {

bool refuse(std::string* why, const char* cause) {
  if (why) *why = cause;
  return false;
}

struct reader_t {
  std::span<const uint8_t> b;
  size_t at = 0;

  // Subtracting keeps a huge n from overflowing, as at + n could; at never passes the end as long
  // as callers ask before they read.
  bool has(size_t n) const { return n <= b.size() - at; }
  uint8_t u8() { return b[at++]; }
  uint16_t u16() {
    const uint16_t v = static_cast<uint16_t>(b[at] | b[at + 1] << 8);
    at += 2;
    return v;
  }
  uint32_t u32() {
    const uint32_t v = uint32_t(b[at]) | uint32_t(b[at + 1]) << 8 | uint32_t(b[at + 2]) << 16 | uint32_t(b[at + 3]) << 24;
    at += 4;
    return v;
  }
  float f32() {
    const uint32_t v = u32();
    float f;
    std::memcpy(&f, &v, 4);
    return f;
  }
  void corner(float* p) {
    for (int a = 0; a < 3; ++a) p[a] = f32();
    p[2] = -p[2];
  }
};

constexpr size_t inner_bytes = sizeof(bounds5_t);
// Kind byte, two corners of 12 bytes each and the item count: 27 bytes.
constexpr size_t leaf_head = 1 + 24 + 2;

// The box spanned by two corners, on five axes.
void span_box(bounds5_t& box, const float* a, const float* b) {
  float lo[3], hi[3];
  for (int k = 0; k < 3; ++k) {
    lo[k] = std::min(a[k], b[k]);
    hi[k] = std::max(a[k], b[k]);
  }
  // The extremes of (x - z) / 2 pair the low x with the high z and the reverse: x from 0 to 4 and
  // z from 2 to 6 give -3 to 1. The min and max above are needed because negating z swaps which
  // corner is lower.
  const float mn[5] = {lo[0], lo[1], lo[2], (lo[0] + lo[2]) * 0.5f, (lo[0] - hi[2]) * 0.5f};
  const float mx[5] = {hi[0], hi[1], hi[2], (hi[0] + hi[2]) * 0.5f, (hi[0] - lo[2]) * 0.5f};
  std::memcpy(box.min, mn, sizeof mn);
  std::memcpy(box.max, mx, sizeof mx);
}

// Places nodes in file order, each child after its parent. Links are byte offsets from the node
// itself, and 0 marks a leaf, since no child can start at its parent. An inner node over leaves of
// 1 and 2 items gets link1 = 48 and link0 = 48 + 56 = 104. The first child must be built before
// the second, as both advance the same reader and output.
aabb_node_t* build_node(reader_t& r, uint8_t*& out) {
  auto* node = reinterpret_cast<aabb_node_t*>(out);
  out += inner_bytes;
  if (r.u8() != 0) {
    aabb_node_t* first = build_node(r, out);
    aabb_node_t* second = build_node(r, out);
    node->box.link1 = static_cast<uint32_t>(reinterpret_cast<uint8_t*>(first) - reinterpret_cast<uint8_t*>(node));
    node->box.link0 = static_cast<uint32_t>(reinterpret_cast<uint8_t*>(second) - reinterpret_cast<uint8_t*>(node));
    for (int k = 0; k < 5; ++k) {
      node->box.min[k] = std::min(first->box.min[k], second->box.min[k]);
      node->box.max[k] = std::max(first->box.max[k], second->box.max[k]);
    }
    return node;
  }
  node->box.link0 = node->box.link1 = 0;
  float a[3], b[3];
  r.corner(a);
  r.corner(b);
  span_box(node->box, a, b);
  const uint16_t n = r.u16();
  std::memcpy(out, &n, 2);
  std::memset(out + 2, 0, 2);
  out += 4;
  for (uint16_t i = 0; i < n; ++i) {
    const uint32_t w = r.u32();
    std::memcpy(out, &w, 4);
    out += 4;
  }
  return node;
}

}  // namespace

bool aabb_index_parse(std::span<const uint8_t> bytes, aabb_index_t* out, std::string* why) {
  if (bytes.size() < AABB_INDEX_HEADER) return refuse(why, "the file ends inside its header");
  reader_t r{bytes};
  aabb_index_t x;
  r.corner(x.corner_a);
  r.corner(x.corner_b);
  for (float& o : x.origin) o = r.f32();
  x.size = r.f32();
  const uint32_t n = r.u32();
  // Dividing first bounds n before it is multiplied: a 62-byte file has room for (62 - 44) / 6 = 3
  // keys.
  if (n > (bytes.size() - AABB_INDEX_HEADER) / 6) return refuse(why, "it lists more sectors than its bytes hold");
  if (bytes.size() != AABB_INDEX_HEADER + size_t(n) * 6) return refuse(why, "bytes follow its sector keys");
  const float values[] = {x.corner_a[0], x.corner_a[1], x.corner_a[2], x.corner_b[0], x.corner_b[1], x.corner_b[2]};
  for (float v : values)
    if (!std::isfinite(v)) return refuse(why, "a corner is not a finite number");
  for (float o : x.origin)
    if (!(std::fabs(o) < 1073741824.0f)) return refuse(why, "the grid origin is out of range");
  // The sector key divides by the size.
  if (!(x.size >= 1.0f)) return refuse(why, "the sector size is below 1");
  if (!(x.size < 1073741824.0f)) return refuse(why, "the sector size is out of range");
  x.keys.resize(n);
  for (auto& k : x.keys)
    for (uint16_t& v : k) v = r.u16();
  *out = std::move(x);
  return true;
}

bool btr_measure(std::span<const uint8_t> bytes, size_t* block_bytes, std::string* why) {
  reader_t r{bytes};
  size_t total = 0;
  // Pending subtrees per depth: a walk without recursion, so that any file is safe.
  std::vector<uint8_t> pending;
  // The stack's height is the current node's depth, with the root at 1. A finished level stays at
  // 0 until its last subtree is done, so a path holds at most BTR_MAX_DEPTH nodes, which also
  // bounds build_node's recursion.
  pending.push_back(1);
  while (!pending.empty()) {
    if (pending.back() == 0) {
      pending.pop_back();
      continue;
    }
    --pending.back();
    if (!r.has(1)) return refuse(why, "the file ends inside a node");
    if (r.u8() != 0) {
      if (pending.size() >= BTR_MAX_DEPTH) return refuse(why, "the tree nests too deep");
      total += inner_bytes;
      pending.push_back(2);
      continue;
    }
    if (!r.has(leaf_head - 1)) return refuse(why, "the file ends inside a leaf");
    r.at += 24;
    const uint16_t n = r.u16();
    if (!r.has(size_t(n) * 4)) return refuse(why, "a leaf holds more items than the file");
    r.at += size_t(n) * 4;
    // Must match what build_node writes: an inner node over leaves of 1 and 2 items needs 48 + 56
    // + 60 = 164 bytes.
    total += inner_bytes + 4 + size_t(n) * 4;
  }
  if (r.at != bytes.size()) return refuse(why, "bytes follow its tree");
  *block_bytes = total;
  return true;
}

aabb_node_t* btr_build(std::span<const uint8_t> bytes, void* block) {
  reader_t r{bytes};
  auto* out = static_cast<uint8_t*>(block);
  return build_node(r, out);
}

std::string btr_file_name(const std::string& directory, const std::array<uint16_t, 3>& key) {
  char leaf[32];
  // Key {1, 16, 255} gives "aabb0001001000ff.btr"; 16-bit parts never need more than four digits,
  // so the buffer suffices.
  std::snprintf(leaf, sizeof leaf, "aabb%04x%04x%04x.btr", key[0], key[1], key[2]);
  return directory + "/" + leaf;
}
