// Prefab file bytes built in code, with ways to make them lie.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

// Builds a small prefab file in memory: a version and seven counts, then the sizes of each part,
// node and curve, then the bodies, little-endian and without padding. The bodies repeat some
// sizes, and the lie fields change just those repeats while the data written still follows the
// true counts, so header and body can be made to disagree. text() runs bytes() and returns the
// same bytes as a string.
struct prefab_bytes_t {
  struct part_t {
    uint32_t vertices = 3;
    uint32_t indices = 3;
    std::string name = "part";
    std::string material = "road0";
    uint32_t flags = 0;
    // Zero leaves the regular index pattern in place, so index 0 cannot be forced through this
    // field.
    uint16_t bad_index = 0;  // non-zero: the last index is this
  };
  std::vector<part_t> parts = {part_t{}};
  std::vector<uint32_t> node_boundaries;  // one entry a node
  std::vector<uint32_t> curve_points;     // one entry a curve
  std::vector<uint32_t> point_types;
  uint32_t lights = 0, signs = 0, boxes = 0;
  uint32_t version = 10;
  int32_t lie_part_vertices = 0;  // added to part 0's body vertex count
  int32_t lie_boundary = 0;       // added to node 0's body boundary count
  int32_t lie_curve_points = 0;   // added to curve 0's body point count

  std::vector<uint8_t> bytes() const {
    std::vector<uint8_t> b;
    auto u32 = [&](uint32_t v) {
      for (int k = 0; k < 4; ++k) b.push_back(static_cast<uint8_t>(v >> (8 * k)));
    };
    auto f32 = [&](float f) {
      uint32_t v;
      std::memcpy(&v, &f, 4);
      u32(v);
    };
    auto name = [&](const std::string& s) {
      // The field is 16 bytes wide: a shorter name is padded with zeros, a longer one is cut and
      // has no terminator.
      for (size_t k = 0; k < 16; ++k) b.push_back(k < s.size() ? static_cast<uint8_t>(s[k]) : 0);
    };
    u32(version);
    // The counts go out as nodes, parts, curves, signs, points, lights, boxes, but the bodies
    // follow as parts, nodes, signs, boxes, curves, lights, points.
    for (size_t n : {node_boundaries.size(), parts.size(), curve_points.size(), size_t{signs}, point_types.size(),
                     size_t{lights}, size_t{boxes}})
      u32(static_cast<uint32_t>(n));
    for (const part_t& p : parts) u32(p.vertices), u32(p.indices);
    for (uint32_t n : node_boundaries) u32(n);
    for (uint32_t n : curve_points) u32(n);
    for (size_t i = 0; i < parts.size(); ++i) {
      const part_t& p = parts[i];
      u32(p.vertices + (i == 0 ? lie_part_vertices : 0));
      u32(p.indices);
      u32(p.flags);
      name(p.name);
      name(p.material);
      for (uint32_t v = 0; v < p.vertices; ++v) {
        // Positions along x 0, 1, 2 ... and z 0 .. 10: a box of (v-1) x 0 x 10.
        f32(static_cast<float>(v)), f32(0), f32(v % 2 ? 10.0f : 0.0f);
        f32(0), f32(1), f32(0), f32(0), f32(0);
      }
      for (uint32_t k = 0; k < p.indices; ++k) {
        // Indices wrap round the vertices, so 5 indices over 3 vertices are 0 1 2 0 1. A part
        // without vertices has to have no indices either, since the modulo would divide by zero.
        const uint16_t x = k + 1 == p.indices && p.bad_index ? p.bad_index : static_cast<uint16_t>(k % p.vertices);
        b.push_back(static_cast<uint8_t>(x)), b.push_back(static_cast<uint8_t>(x >> 8));
      }
    }
    for (size_t i = 0; i < node_boundaries.size(); ++i) {
      const uint32_t n = node_boundaries[i];
      for (int k = 0; k < 6 + 128; ++k) f32(0);
      u32(n + (i == 0 ? lie_boundary : 0));
      for (uint32_t k = 0; k < 3 * n; ++k) f32(1);
      for (int k = 0; k < 6; ++k) u32(0xFFFFFFFFu);
    }
    for (uint32_t s = 0; s < signs; ++s) {
      for (int k = 0; k < 8; ++k) b.push_back(static_cast<uint8_t>(k));
      for (int k = 0; k < 3; ++k) f32(0);
      f32(1), f32(0), f32(0), f32(0);
      u32(7);
      for (int k = 0; k < 6; ++k) u32(0);
    }
    for (uint32_t s = 0; s < boxes; ++s)
      for (int k = 0; k < 10; ++k) f32(1);
    for (size_t i = 0; i < curve_points.size(); ++i) {
      const uint32_t n = curve_points[i];
      for (int k = 0; k < 16; ++k) b.push_back(0);
      // The lie turns unsigned in the sum and wraps, so 2 points with a lie of -1 are written as
      // 1.
      u32(n + (i == 0 ? lie_curve_points : 0));
      u32(1);
      for (uint32_t k = 0; k < n; ++k) {
        for (int v = 0; v < 12; ++v) f32(static_cast<float>(v));
        u32(100);
      }
      for (int k = 0; k < 6; ++k) u32(0xFFFFFFFFu);
    }
    for (uint32_t s = 0; s < lights; ++s) {
      for (int k = 0; k < 3; ++k) f32(0);
      f32(1), f32(0), f32(0), f32(0);
      u32(s);
    }
    for (uint32_t t : point_types) {
      for (int k = 0; k < 3; ++k) f32(0);
      f32(1), f32(0), f32(0), f32(0);
      u32(t);
    }
    return b;
  }
  std::string text() const {
    const std::vector<uint8_t> b = bytes();
    return {b.begin(), b.end()};
  }
};
