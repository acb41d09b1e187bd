// Small builders of the world directory files' bytes, for fixtures made in code.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

// Appends values to b one after another. The writers return the object itself, so a whole record
// can be written as one chain of calls.
struct map_bytes_t {
  std::vector<uint8_t> b;

  map_bytes_t& u8(uint8_t v) {
    b.push_back(v);
    return *this;
  }
  // The low byte goes first whatever the host's own order: 0x1234 becomes 34 12. The wider writers
  // build on this one and inherit the order.
  map_bytes_t& u16(uint16_t v) { return u8(uint8_t(v)).u8(uint8_t(v >> 8)); }
  map_bytes_t& u32(uint32_t v) { return u16(uint16_t(v)).u16(uint16_t(v >> 16)); }
  map_bytes_t& i32(int32_t v) { return u32(uint32_t(v)); }
  map_bytes_t& f32(float f) {
    uint32_t v;
    // Copies the bit pattern, since a cast would convert the number to an integer.
    std::memcpy(&v, &f, 4);
    return u32(v);
  }
  // A field of size bytes holding text (cut to fit) and zeros.
  map_bytes_t& text(const std::string& t, size_t size) {
    // A text of exactly size characters fills the field and leaves no closing zero.
    for (size_t i = 0; i < size; ++i) u8(i < t.size() ? uint8_t(t[i]) : 0);
    return *this;
  }
  std::string str() const { return std::string(b.begin(), b.end()); }
};

// The mesh count is written as given and not checked against the entries, which are pairs of mesh
// and part.
inline map_bytes_t mesh_dat(uint32_t meshes, const std::vector<std::pair<uint16_t, uint16_t>>& entries) {
  map_bytes_t m;
  m.u32(meshes).u32(uint32_t(entries.size()));
  for (auto& e : entries) m.u16(e.first).u16(e.second);
  return m;
}

inline map_bytes_t textures(const std::vector<std::string>& names) {
  map_bytes_t m;
  m.i32(int32_t(names.size()));
  // A name takes 68 bytes: 64 of text and a zero word.
  for (const std::string& n : names) m.text(n, 64).u32(0);
  return m;
}

struct lmap_map_t {
  uint16_t width, height, a, b;
  int32_t controller;
  uint8_t fill;  // every pixel's red; green and blue follow it
};

// Appends to m, so further groups can follow in the same file.
inline map_bytes_t& lmap_group(map_bytes_t& m, uint16_t entry, const std::vector<lmap_map_t>& maps) {
  m.u16(entry).u16(uint16_t(maps.size()));
  for (const lmap_map_t& x : maps) {
    m.u16(x.width).u16(x.height).u16(x.a).u16(x.b).i32(x.controller);
    // Three bytes a pixel, so a 4 by 2 map takes 24. The sums wrap at a byte: a fill of 255 is
    // followed by 0 and 1.
    for (int i = 0; i < x.width * x.height; ++i) m.u8(x.fill).u8(uint8_t(x.fill + 1)).u8(uint8_t(x.fill + 2));
  }
  return m;
}

// Sphere-tree and plane-tree leaves and nodes, in pre-order.
inline map_bytes_t& sphere_leaf(map_bytes_t& m, float x, float y, float z, float r, const std::vector<uint16_t>& entries) {
  // The leading byte tells a leaf (0) from an inner node (1).
  m.u8(0).f32(x).f32(y).f32(z).f32(r).u16(uint16_t(entries.size()));
  for (uint16_t e : entries) m.u16(e);
  return m;
}
// Writes no children. The caller has to append both subtrees straight after it, or the pre-order
// reading goes out of step.
inline map_bytes_t& sphere_inner(map_bytes_t& m, float x, float y, float z, float r) {
  return m.u8(1).f32(x).f32(y).f32(z).f32(r);
}
inline map_bytes_t& plane_leaf(map_bytes_t& m, const std::vector<uint16_t>& clusters) {
  m.u8(0).u16(uint16_t(clusters.size()));
  for (uint16_t c : clusters) m.u16(c);
  return m;
}
inline map_bytes_t& plane_inner(map_bytes_t& m, float a, float b, float c, float d) {
  return m.u8(1).f32(a).f32(b).f32(c).f32(d);
}
