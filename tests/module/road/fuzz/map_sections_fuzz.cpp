// The readers of the editor and route-plan sections on any bytes (input: the
// bytes after a map's records): they refuse or accept without reading past
// them, and what they accept encodes back to the same bytes.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "road/map/map_sections.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const char* cause = nullptr;
  size_t at = 0;
  editor_section_t e;
  if (editor_section_decode(data, size, e, &cause)) {
    uint8_t again[editor_section_size];
    editor_section_encode(e, again);
    if (std::memcmp(again, data, sizeof again) != 0) std::abort();
    at = editor_section_size;
  } else if (!cause) {
    std::abort();
  }
  route_plans_t plans;
  size_t used = 0;
  cause = nullptr;
  if (route_plan_decode(data + at, size - at, plans, &used, &cause)) {
    if (used > size - at) std::abort();
    std::vector<uint8_t> again;
    // Every decoded route has 2 or more edges; more than 1000 do not encode.
    bool fits = true;
    for (const route_plan_t& r : plans.routes) fits = fits && r.edges.size() <= route_plan_max_edges;
    if (route_plan_encode(plans, again, &cause) != fits) std::abort();
    if (fits && (again.size() != used || std::memcmp(again.data(), data + at, used) != 0)) std::abort();
  } else if (!cause) {
    std::abort();
  }
  return 0;
}
