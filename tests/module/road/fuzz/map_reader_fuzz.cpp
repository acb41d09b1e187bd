// The map reader on arbitrary bytes: it never reads past them, refuses
// without touching the map, and what it accepts writes and reads back the same;
// an import at an offset takes the same records unless they land outside the world.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "road/map/map_file.h"

namespace {

void check(bool ok) {
  if (!ok) std::abort();
}

std::vector<uint8_t> encode(const map_data_t& m) {
  std::vector<uint8_t> out;
  map_encode(m, out);
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::span<const uint8_t> bytes(data, size);
  map_data_t fresh;
  map_decode_error_t alone;
  int32_t n = map_decode(bytes, nullptr, fresh, &alone);
  if (n >= 0) {
    check(static_cast<size_t>(n) <= size);
    std::vector<uint8_t> once = encode(fresh);
    check(once.size() == static_cast<size_t>(n));
    map_data_t again;
    check(map_decode(once, nullptr, again, nullptr) == n);
    check(encode(again) == once);
  }
  // An import into a map that already holds records: all or nothing.
  map_data_t base;
  base.init_storage();
  base.node_array.append(3);
  base.edge_array.append(2);
  for (int32_t i = 0; i < base.edge_array.count(); ++i)
    for (int32_t& k : base.edge_array[i].nodes) k = -1;
  std::vector<uint8_t> before = encode(base);
  const float offset[3] = {1000, -5, 250};
  map_decode_error_t moved;
  int32_t m = map_decode(bytes, offset, base, &moved);
  // Only the world's bounds may take a moved map differently.
  if ((m >= 0) != (n >= 0)) check((n < 0 ? alone : moved).cause.find(" lies outside ") != std::string::npos);
  if (m < 0)
    check(encode(base) == before);
  else if (n >= 0)
    check(base.node_array.count() == 3 + fresh.node_array.count());
  return 0;
}
