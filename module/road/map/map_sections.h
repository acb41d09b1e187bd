// The two sections the editor appends to a map file after its records, one
// encoder and decoder each for the editor, the economy and the map tool.
//
// Editor section, 28 bytes: tag "3d1t0rh34d3r" (no terminator); camera x, y,
// z and the top camera's zoom (f32 each).
//
// Route-plan section: tag "r0ut32h34d3r"; u16 dock count D; u32 byte count
// of the pair records (the sum of 6 + 4 n); D u32 dock edge indices; then one
// record per dock pair i < j, by i then j: u16 n, u32 length in whole metres,
// n u16 edge indices from dock j's edge back to dock i's, n u16 cumulative
// metres (the first 0).
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "road/map/map_file.h"

inline constexpr size_t section_tag_size = sizeof editor_section_tag;
inline constexpr size_t editor_section_size = editor_section_bytes;
// Edge indices and metres are 16-bit in the file; a route holds 1000 edges at most.
inline constexpr size_t route_plan_max_edges = 1000;

struct editor_section_t {
  float camera[3];
  float zoom;
};

void editor_section_encode(const editor_section_t& in, uint8_t out[editor_section_size]);
// False, with the cause, for fewer bytes, another tag, a value that is not
// finite or a zoom outside 0 .. 1.
bool editor_section_decode(const uint8_t* bytes, size_t size, editor_section_t& out, const char** cause);

struct route_plan_t {
  uint32_t length = 0;            // whole metres
  std::vector<uint16_t> edges;    // dock j's edge first
  // Cumulative from dock j's edge. The section keeps them as 16 bits that
  // wrap past 65535 m; here they are whole, unwrapped step by step.
  std::vector<uint32_t> metres;
};

struct route_plans_t {
  std::vector<uint32_t> dock_edges;
  std::vector<route_plan_t> routes;  // D (D - 1) / 2, pairs by i then j
};

// False, with the cause and nothing in out, when the plans do not fit the
// section: more than 65535 docks, a pair count that does not match, a route
// of fewer than 2 or more than 1000 edges, metres not one per edge, or
// metres that fall or climb 65536 m or more in one step (the section could
// not give them back).
bool route_plan_encode(const route_plans_t& in, std::vector<uint8_t>& out, const char** cause);
// False, with the cause, for a section that is truncated, has another tag or
// whose counts disagree; used gets the section's bytes.
bool route_plan_decode(const uint8_t* bytes, size_t size, route_plans_t& out, size_t* used, const char** cause);
