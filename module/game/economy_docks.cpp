// The economy's loading docks and the route plans between them, read from
// the section the editor writes behind the map's records.
#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

#include "base/actor_calls.h"
#include "base/bridge_registry.h"
#include "base/engine_api.h"
#include "game/economy_ctrl.h"
#include "road/base_ctrl.h"
#include "road/map/map_sections.h"
#include "road/resources/resource_server.h"
#include "vx/vfs.h"

namespace {

// Everything from offset to the end of the file; false when it does not open.
bool read_from(const char* path, int64_t offset, std::vector<uint8_t>& out) {
  vfs_file_t* f = path && *path ? vxapi::_vfs_open(path, VFS_O_READ, 0) : nullptr;
  if (!f) return false;
  // A seek that lands elsewhere leaves the buffer as it was, yet the file still counts as opened.
  if (vxapi::vfs_seek(f, offset, VFS_SEEK_SET) == offset) {
    uint8_t chunk[4096];
    int n;
    while ((n = vxapi::vfs_read(f, chunk, sizeof chunk)) > 0) out.insert(out.end(), chunk, chunk + n);
  }
  vxapi::vfs_close(f);
  return true;
}

}  // namespace

// Returns how many bytes from offset were taken: 0 when nothing could be opened, the editor's
// section alone when no usable plan follows it, and both sections on success. On a failure the
// economy keeps the tables it had.
uint32_t economy_ctrl_t::load_route_plans(const char* path, int64_t offset) {
  std::vector<uint8_t> bytes;
  if (offset < 0 || !read_from(path, offset, bytes)) return 0;
  // The editor's section stands first; it is not the economy's.
  const size_t skip = std::min(bytes.size(), editor_section_size);
  // Also true for a file that ends inside the editor's section, since skip is cut to what was
  // read.
  if (bytes.size() == skip) {
    vxapi::message("No route plan !");
    return static_cast<uint32_t>(skip);
  }
  route_plans_t plans;
  size_t used = 0;
  const char* cause = nullptr;
  bool ok = route_plan_decode(bytes.data() + skip, bytes.size() - skip, plans, &used, &cause);
  // Staged: the docks, the routes and the city lists replace the economy's only when all are sound.
  const size_t n = plans.dock_edges.size();
  std::unique_ptr<loading_dock_t[]> new_docks;
  std::unique_ptr<route_plan_t[]> new_routes;
  std::unique_ptr<index_list_t[]> new_cities;
  int32_t cities = 0;
  bridge_registry_t* registry = registry_of(this);
  if (ok) {
    // The callback below may not run at all when there is no map controller. Failure and its cause
    // are therefore set first, and the callback's last line turns ok back to true.
    ok = false;
    cause = "the economy's world has no map";
    with_calls<entity_t>(registry ? registry->base_ctrl : nullptr, [&](entity_t& e) {
      auto* ctrl = dynamic_cast<base_ctrl_t*>(&e);
      if (!ctrl) return;
      // Every dock edge is checked before anything is allocated. The comparison is unsigned, so a
      // huge stored edge number fails it instead of turning into a negative index.
      const int32_t edges = ctrl->map.edge_array.count();
      for (uint32_t edge : plans.dock_edges)
        if (edge >= static_cast<uint32_t>(edges) || ctrl->map.edge_array[static_cast<int32_t>(edge)].type != EDGE_PREFAB) {
          cause = "a dock edge is no prefab edge of the map";
          return;
        }
      cities = ctrl->resource_server ? ctrl->resource_server->count(RS_CITIES) : 0;
      // At least one element is allocated, so after a successful load these pointers are not null
      // even with no docks; the counts tell how much is in use.
      new_docks.reset(new loading_dock_t[n ? n : 1]);
      new_routes.reset(new route_plan_t[plans.routes.size() ? plans.routes.size() : 1]);
      new_cities.reset(new index_list_t[cities > 0 ? static_cast<size_t>(cities) : 1]);
      for (size_t i = 0; i < n; ++i) {
        new_docks[i].edge = static_cast<int32_t>(plans.dock_edges[i]);
        // A dock edge's material is its city index, -1 for none.
        const int32_t city = ctrl->map.edge_array[new_docks[i].edge].material;
        if (city >= 0 && city < cities) new_cities[static_cast<size_t>(city)].append(static_cast<uint32_t>(i));
      }
      for (size_t k = 0; k < plans.routes.size(); ++k) new_routes[k] = std::move(plans.routes[k]);
      ok = true;
    });
  }
  if (!ok) {
    vxapi::error("Map file '%s' is malformed!", path);
    vxapi::error("%s: %s", path, cause ? cause : "the route-plan section is unreadable");
    return static_cast<uint32_t>(skip);
  }
  // The old tables go once the new ones are complete. From here the raw pointers own the arrays,
  // and the next successful load frees them.
  delete[] docks;
  delete[] route_plans;
  delete[] city_docks;
  docks = new_docks.release();
  route_plans = new_routes.release();
  city_docks = new_cities.release();
  dock_count = static_cast<uint16_t>(n);
  city_count = cities;
  return static_cast<uint32_t>(skip + used);
}

// Each pair of docks has one stored plan, used in both directions. The view borrows the plan's
// arrays, so it must not outlive the next load_route_plans.
bool economy_ctrl_t::get_plan(const job_t* job, plan_view_t* out) const {
  *out = plan_view_t{};
  if (!job || job->source_dock < 0 || job->destination_dock < 0) {
    vxapi::error("Wrong loading dock idx passed to get plan");
    return false;
  }
  // 64 bits, since the products below can pass the 32-bit range with tens of thousands of docks.
  const int64_t d = dock_count;
  const int64_t i = std::min(job->source_dock, job->destination_dock);
  const int64_t j = std::max(job->source_dock, job->destination_dock);
  // Row order (0,1) .. (0,d-1), (1,2) ..: the rows before i hold i (2d - i - 1) / 2 pairs.
  const int64_t k = i * (2 * d - i - 1) / 2 + (j - i - 1);
  // With 4 docks, a trip from 2 to 1 has i = 1 and j = 2, so k = 1 * 6 / 2 + 0 = 3, the first
  // place after (0,1), (0,2) and (0,3). The table then has 6 plans, and k must stay below that.
  if (i == j || j >= d || !route_plans || k >= d * (d - 1) / 2) {
    vxapi::error("Wrong plan indexing");
    return false;
  }
  const route_plan_t& r = route_plans[k];
  out->count = static_cast<uint16_t>(r.edges.size());
  out->length = r.length;
  out->edges = r.edges.data();
  out->metres = r.metres.data();
  // Plans are stored from the higher dock to the lower, so a trip from dock 1 to dock 3 reads its
  // plan backwards.
  out->from_end = job->source_dock < job->destination_dock;
  return true;
}

// True can come with an empty view, so callers must be ready for a route without edges.
bool economy_ctrl_t::route_of(const job_t* job, plan_view_t* out) const {
  // The table holds routes between two docks; a trip that ends where it
  // starts (an empty transfer within a city of one dock) has none to read.
  if (job && job->source_dock >= 0 && job->source_dock == job->destination_dock && job->source_dock < dock_count) {
    *out = plan_view_t{};
    return true;
  }
  return get_plan(job, out);
}

// Uses the first node of the dock's edge. Whatever lookup fails, the result is the origin, so a
// caller cannot tell an unknown dock from one at (0, 0, 0).
void economy_ctrl_t::get_dock_position(int32_t dock, float out[3]) const {
  out[0] = out[1] = out[2] = 0.0f;
  if (dock < 0 || dock >= dock_count || !docks) return;
  bridge_registry_t* registry = registry_of(this);
  with_calls<entity_t>(registry ? registry->base_ctrl : nullptr, [&](entity_t& e) {
    auto* ctrl = dynamic_cast<base_ctrl_t*>(&e);
    const int32_t edge = docks[dock].edge;
    if (!ctrl || edge < 0 || edge >= ctrl->map.edge_array.count()) return;
    const int32_t node = ctrl->map.edge_array[edge].nodes[0];
    if (node < 0 || node >= ctrl->map.node_array.count()) return;
    std::memcpy(out, ctrl->map.node_array[node].position, sizeof(float) * 3);
  });
}

// Searches the city lists one by one. A dock whose edge names no valid city stands in none of them
// and gives -1.
int32_t economy_ctrl_t::get_dock_city(int32_t dock) const {
  if (dock < 0 || !city_docks) return -1;
  for (int32_t c = 0; c < city_count; ++c) {
    const index_list_t& list = city_docks[c];
    for (uint32_t k = 0; k < list.count; ++k)
      if (list.items[k] == static_cast<uint32_t>(dock)) return c;
  }
  return -1;
}

// Compares the cities on the edges themselves rather than searching the lists. Two docks that both
// carry -1 count as being in the same city.
bool economy_ctrl_t::docks_in_same_city(int32_t a, int32_t b) const {
  if (a < 0 || b < 0 || a >= dock_count || b >= dock_count || !docks) return false;
  bridge_registry_t* registry = registry_of(this);
  bool same = false;
  with_calls<entity_t>(registry ? registry->base_ctrl : nullptr, [&](entity_t& e) {
    auto* ctrl = dynamic_cast<base_ctrl_t*>(&e);
    const int32_t ea = docks[a].edge, eb = docks[b].edge, n = ctrl ? ctrl->map.edge_array.count() : 0;
    if (ea >= 0 && eb >= 0 && ea < n && eb < n)
      same = ctrl->map.edge_array[ea].material == ctrl->map.edge_array[eb].material;
  });
  return same;
}
