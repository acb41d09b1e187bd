/*
 * Converts the editor's camera view and the dock route plans to and from tagged little-endian byte
 * sections. Both decoders check size and tag, build their result in a local and assign it only
 * when all checks have passed, so a refused section leaves the caller's output as it was. The
 * route encoder instead empties its output first and fills it at the end. Refusals return false
 * and point cause at a fixed message.
 */
#include "road/map/map_sections.h"

#include <bit>
#include <cmath>
#include <cstring>

namespace {

// Keeps only the low 16 bits, low byte first, so callers must have checked the range or want the
// wrap.
void put16(std::vector<uint8_t>& o, uint32_t v) {
  o.push_back(static_cast<uint8_t>(v));
  o.push_back(static_cast<uint8_t>(v >> 8));
}
void put32(std::vector<uint8_t>& o, uint32_t v) {
  for (int k = 0; k < 4; ++k) o.push_back(static_cast<uint8_t>(v >> (8 * k)));
}
uint32_t get16(const uint8_t* p) { return static_cast<uint32_t>(p[0] | (p[1] << 8)); }
uint32_t get32(const uint8_t* p) {
  uint32_t v = 0;
  for (int k = 0; k < 4; ++k) v |= static_cast<uint32_t>(p[k]) << (8 * k);
  return v;
}

}  // namespace

// Checks nothing: out must have room for 28 bytes, the 12 of the tag plus four floats of 4.
void editor_section_encode(const editor_section_t& in, uint8_t out[editor_section_size]) {
  std::vector<uint8_t> o(editor_section_tag, editor_section_tag + section_tag_size);
  for (float v : {in.camera[0], in.camera[1], in.camera[2], in.zoom}) put32(o, std::bit_cast<uint32_t>(v));
  std::memcpy(out, o.data(), editor_section_size);
}

bool editor_section_decode(const uint8_t* bytes, size_t size, editor_section_t& out, const char** cause) {
  if (size < editor_section_size) {
    *cause = "the editor section is short";
    return false;
  }
  if (std::memcmp(bytes, editor_section_tag, section_tag_size) != 0) {
    *cause = "the editor section's tag is missing";
    return false;
  }
  editor_section_t in;
  float* v[4] = {&in.camera[0], &in.camera[1], &in.camera[2], &in.zoom};
  for (int k = 0; k < 4; ++k) {
    *v[k] = std::bit_cast<float>(get32(bytes + section_tag_size + 4 * k));
    // This has to come before the zoom range test, because a NaN compares false with both limits
    // and would pass there.
    if (!std::isfinite(*v[k])) {
      *cause = "the editor section holds a value that is not a number";
      return false;
    }
  }
  if (in.zoom < 0.0f || in.zoom > 1.0f) {
    *cause = "the editor section's zoom is outside 0 .. 1";
    return false;
  }
  out = in;
  return true;
}

bool route_plan_encode(const route_plans_t& in, std::vector<uint8_t>& out, const char** cause) {
  out.clear();
  const size_t docks = in.dock_edges.size();
  if (docks > 65535) {
    *cause = "more docks than the section counts";
    return false;
  }
  // Four docks need 4 * 3 / 2 = 6 routes; with one dock or none there must be no route at all.
  if (in.routes.size() != (docks < 2 ? 0 : docks * (docks - 1) / 2)) {
    *cause = "a route for every pair of docks is missing";
    return false;
  }
  uint64_t pair_bytes = 0;
  for (const route_plan_t& r : in.routes) {
    if (r.edges.size() < 2 || r.edges.size() > route_plan_max_edges || r.metres.size() != r.edges.size()) {
      *cause = "a route does not fit the section";
      return false;
    }
    // A step of 65535 is the largest that a 16-bit difference can give back; 65536 would decode as
    // 0.
    for (size_t k = 1; k < r.metres.size(); ++k)
      if (r.metres[k] < r.metres[k - 1] || r.metres[k] - r.metres[k - 1] > 65535) {
        *cause = "a route's metres fall or climb too far to be stored";
        return false;
      }
    // Two bytes of count, four of length, then two for the edge and two for the metres of every
    // entry: three edges take 18 bytes.
    pair_bytes += 6 + 4 * r.edges.size();
  }
  if (pair_bytes > UINT32_MAX) {
    *cause = "the routes do not fit the section";
    return false;
  }
  std::vector<uint8_t> o(route_plan_section_tag, route_plan_section_tag + section_tag_size);
  put16(o, static_cast<uint32_t>(docks));
  put32(o, static_cast<uint32_t>(pair_bytes));
  for (uint32_t e : in.dock_edges) put32(o, e);
  for (const route_plan_t& r : in.routes) {
    put16(o, static_cast<uint32_t>(r.edges.size()));
    put32(o, r.length);
    for (uint16_t e : r.edges) put16(o, e);
    for (uint32_t m : r.metres) put16(o, m & 0xFFFFu);
  }
  out = std::move(o);
  return true;
}

bool route_plan_decode(const uint8_t* bytes, size_t size, route_plans_t& out, size_t* used, const char** cause) {
  const size_t head = section_tag_size + 6;
  if (size < head || std::memcmp(bytes, route_plan_section_tag, section_tag_size) != 0) {
    *cause = size < head ? "the route-plan section is short" : "the route-plan section's tag is missing";
    return false;
  }
  const size_t docks = get16(bytes + section_tag_size);
  const uint64_t pair_bytes = get32(bytes + section_tag_size + 2);
  size_t at = head;
  // The first test guarantees that the subtraction in the second cannot wrap.
  if (size - at < 4 * docks || size - at - 4 * docks < pair_bytes) {
    *cause = "the route-plan section is truncated";
    return false;
  }
  route_plans_t in;
  for (size_t k = 0; k < docks; ++k, at += 4) in.dock_edges.push_back(get32(bytes + at));
  // Pair records are bounded by their declared byte count, not by size, so bytes after the section
  // are allowed.
  const size_t end = at + static_cast<size_t>(pair_bytes);
  const size_t pairs = docks < 2 ? 0 : docks * (docks - 1) / 2;
  for (size_t p = 0; p < pairs; ++p) {
    if (end - at < 6) {
      *cause = "the route-plan section's pairs disagree with its byte count";
      return false;
    }
    route_plan_t r;
    const size_t n = get16(bytes + at);
    r.length = get32(bytes + at + 2);
    at += 6;
    if (n < 2 || end - at < 4 * n) {
      *cause = "the route-plan section's pairs disagree with its byte count";
      return false;
    }
    for (size_t k = 0; k < n; ++k) r.edges.push_back(static_cast<uint16_t>(get16(bytes + at + 2 * k)));
    // Each step along a route is shorter than 65536 m, so a stored value
    // below the one before it has wrapped.
    uint32_t whole = 0, stored = 0;
    for (size_t k = 0; k < n; ++k) {
      const uint32_t m = get16(bytes + at + 2 * n + 2 * k);
      // The masked difference undoes the wrap: 60000 then 70000 is stored as 60000 and 4464, and
      // (4464 - 60000) & 0xFFFF = 10000 brings back 70000.
      whole = k == 0 ? m : whole + ((m - stored) & 0xFFFFu);
      stored = m;
      r.metres.push_back(whole);
    }
    at += 4 * n;
    in.routes.push_back(std::move(r));
  }
  // Bytes left over after the last pair are refused just like missing ones.
  if (at != end) {
    *cause = "the route-plan section's pairs disagree with its byte count";
    return false;
  }
  out = std::move(in);
  // The caller may pass null for used; it is written only on success.
  if (used) *used = end;
  return true;
}
