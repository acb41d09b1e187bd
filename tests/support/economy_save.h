// Where a sample-map save's economy section keeps its trucks and the
// profile's money (two docks: dock A's two rows, dock B's one).
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>

struct economy_save_t {
  std::string bytes;
  size_t trucks_at = std::string::npos;  // the first truck record (2124 bytes each)
  uint32_t trucks = 0, docks = 0;
  size_t money_at = std::string::npos;
  // Where the section's items begin (npos when not reached): the offered and
  // hauled jobs' counts, the drivers' count, the profile, the word list of
  // item 10, the job trailers' count, the player's truck, won, and the end.
  size_t offered_at = std::string::npos, hauled_at = std::string::npos, drivers_at = std::string::npos;
  size_t profile_at = std::string::npos, flags_at = std::string::npos, trailers_at = std::string::npos;
  size_t truck_at = std::string::npos, won_at = std::string::npos, end_at = std::string::npos;

  uint32_t u32(size_t at) const {
    uint32_t v = 0;
    if (at <= bytes.size() && bytes.size() - at >= 4) std::memcpy(&v, bytes.data() + at, 4);
    return v;
  }
  int32_t money() const { return static_cast<int32_t>(u32(money_at)); }
};

inline economy_save_t read_economy_save(const std::string& path) {
  economy_save_t s;
  std::ifstream in(path, std::ios::binary);
  s.bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  const std::string tag("3c0n0m7ctrlh34d3r", 18);
  const size_t at = s.bytes.find(tag);
  if (at == std::string::npos) return s;
  size_t p = at + tag.size();
  s.offered_at = p;
  p += 4 + 44 * s.u32(p);  // offered
  s.hauled_at = p;
  p += 4 + 44 * s.u32(p);  // hauled
  s.trucks = s.u32(p);
  s.trucks_at = p + 4;
  p = s.trucks_at + 2124 * s.trucks;
  s.docks = s.u32(p);
  if (s.docks != 2) return s;
  p += 4 + 12 * 3;
  s.drivers_at = p;
  p += 4 + 44 * s.u32(p);  // drivers
  p += 4 + 12 * s.u32(p);  // events
  s.profile_at = p;
  s.money_at = p + 32 + 2;
  p += 70;
  p += 4 + 4 * s.u32(p);  // profile drivers
  s.flags_at = p;
  s.trailers_at = p + 40;
  s.truck_at = s.trailers_at + 4 + 36 * s.u32(s.trailers_at);
  s.won_at = s.truck_at + 32;
  s.end_at = s.won_at + 4;
  if (s.end_at > s.bytes.size()) s.end_at = std::string::npos;
  return s;
}
