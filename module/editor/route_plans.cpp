// Route plans between loading docks: the dock numbers and the search's
// pick of the nearest edge not yet settled.
#include <algorithm>
#include <cstdio>
#include <string>
#include <queue>
#include <utility>
#include <vector>

#include "base/engine_api.h"
#include "editor/editor_ctrl.h"
#include "editor/editor_hud.h"
#include "road/map/map_sections.h"
#include "road/resources/prefab_def.h"

namespace {

// Bounds the numbering, which hands out 0 to 129, and the dock list of a plan build.
constexpr int32_t max_docks = 130;
// The top 16-bit value serves both as the distance of an edge not reached yet and as the number of
// a dock that has none.
constexpr uint16_t unreached = 65535;

}  // namespace

// Returns an edge index and stores its place in the open list through position, which may be null.
// Unreached edges cannot beat the starting 65535, so a list with nothing else gives -1 and leaves
// position alone. Distances 7, 3, 3 give place 1. Settled edges are not filtered here; the caller
// has to keep them off the list.
int32_t pick_nearest_unvisited(const uint16_t* distance, const int32_t* open, int32_t open_count, int32_t* position) {
  int32_t best = -1;
  uint16_t best_distance = unreached;
  for (int32_t k = 0; k < open_count; ++k) {
    // Strictly nearer only: the first in open-list order wins a tie.
    if (distance[open[k]] < best_distance) {
      best_distance = distance[open[k]];
      best = k;
    }
  }
  if (best < 0) return -1;
  if (position) *position = best;
  return open[best];
}

// Numbers docks in edge order, the order in which build_route_plans lists them, so a dock's number
// is also its place in that list.
void editor_ctrl_t::check_loading_docks(bool clear) {
  int32_t number = 0;
  for (int32_t i = 0; i < map.edge_array.count(); ++i) {
    edge_t& e = map.edge_array[i];
    if (!is_loading_dock(&e)) continue;
    // Docks past the 130th get no number rather than one of an older save.
    if (clear || number >= max_docks) {
      e.prefab.dock_number = unreached;
      continue;
    }
    e.prefab.dock_number = static_cast<uint16_t>(number++);
    // Reported once, as the 130th dock takes number 129; the count stops rising after that.
    if (number == max_docks) error("Too many loading docks.");
  }
}

namespace {

// The cost of leaving an edge: a road one unit per whole 1000 cm, others 1; No Traffic ten times.
uint32_t leave_cost(const edge_t& e) {
  // The fraction is dropped: 4500 cm costs 4, or 40 with No Traffic, while a road under 1000 cm
  // costs 0 and the factor of ten leaves it at 0.
  uint32_t c = e.type == EDGE_ROAD ? static_cast<uint32_t>(e.road.length > 0 ? e.road.length * 0.001f : 0.0f) : 1;
  if (e.flags & EDGE_NO_TRAFFIC) c *= 10;
  return c;
}

// What a step onto an edge adds to a route, in whole centimetres.
uint32_t route_cm(const edge_t& e) {
  if (e.type == EDGE_ROAD) return e.road.length > 0 ? static_cast<uint32_t>(e.road.length) : 0;
  // Crossing a prefab counts as a flat 10 m.
  return e.type == EDGE_PREFAB ? 1000 : 0;
}

}  // namespace

// Dijkstra's search over edges. On return previous[x] is the edge before x on the cheapest route
// from source; it is -1 for source itself, for unreached edges, and throughout when source is out
// of range. An edge's cost is charged on leaving it, so past a 4500 cm road at distance 1 the next
// edge stands at 5.
void editor_ctrl_t::search_routes(int32_t source, std::vector<int32_t>& previous) const {
  const int32_t edges = map.edge_array.count();
  std::vector<uint16_t> distance(static_cast<size_t>(edges), unreached);
  std::vector<uint8_t> settled(static_cast<size_t>(edges), 0);
  previous.assign(static_cast<size_t>(edges), -1);
  if (source < 0 || source >= edges) return;
  // Settled nearest first, the lowest edge index on equal distances: the
  // order of a scan of the open list in edge order, without the scan.
  using entry_t = std::pair<uint16_t, int32_t>;
  std::priority_queue<entry_t, std::vector<entry_t>, std::greater<entry_t>> open;
  distance[static_cast<size_t>(source)] = 0;
  settled[static_cast<size_t>(source)] = 1;
  auto relax = [&](int32_t from, int32_t x, uint32_t cost) {
    if (x < 0 || x >= edges) return;
    // Summed in 32 bits so that it cannot wrap round and look short. Once below a stored 16-bit
    // distance, it fits the cast.
    const uint32_t sum = static_cast<uint32_t>(distance[static_cast<size_t>(from)]) + cost;
    // A sum of 65535 or more never replaces a distance.
    if (distance[static_cast<size_t>(x)] > sum) {
      distance[static_cast<size_t>(x)] = static_cast<uint16_t>(sum);
      previous[static_cast<size_t>(x)] = from;
      open.emplace(static_cast<uint16_t>(sum), x);
    }
  };
  // The source has no edge before it, so no prefab curves restrict the way out: the neighbours at
  // its valid nodes start at a flat 1.
  for (int32_t n : map.edge_array[source].nodes)
    if (map.node_array.valid(n)) {
      relax(source, map.node_array[n].forward_edge, 1);
      relax(source, map.node_array[n].backward_edge, 1);
    }
  while (!open.empty()) {
    const auto [du, u] = open.top();
    open.pop();
    // An improved distance pushes a new entry and leaves the old one queued. An entry that no
    // longer matches the stored distance is such a leftover and is dropped here.
    if (settled[static_cast<size_t>(u)] || du != distance[static_cast<size_t>(u)]) continue;
    settled[static_cast<size_t>(u)] = 1;
    const edge_t& e = map.edge_array[u];
    // The prefab node the chain came in by, and the nodes its curves lead to.
    const prefab_def_t* prefab = e.type == EDGE_PREFAB ? get_edge_prefab(&e) : nullptr;
    const int32_t nodes = prefab ? prefab->node_count : 0;
    // Turns the edge's node slot into the prefab's own node number, rotated by origin. The second
    // modulo handles a negative origin: -1 with slot 0 of 4 nodes gives 3. Call it only with nodes
    // above 0, which entry >= 0 ensures.
    auto prefab_node = [&](int32_t k) { return ((e.prefab.origin + k) % nodes + nodes) % nodes; };
    int32_t entry = -1;
    for (int32_t k = 0; nodes > 0 && k < 6 && entry < 0; ++k)
      if (map.node_array.valid(e.nodes[k])) {
        const node_t& n = map.node_array[e.nodes[k]];
        const int32_t from = previous[static_cast<size_t>(u)];
        if (n.forward_edge == from || n.backward_edge == from) entry = prefab_node(k);
      }
    // One bit per prefab node reachable from the entry. Without a known entry, as for a road, the
    // nodes are not filtered.
    const uint32_t reach = entry >= 0 ? prefab_reach_mask(*prefab, entry) : 0xFFFFFFFFu;
    const uint32_t cost = leave_cost(e);
    int reached = 0;
    for (int32_t k = 0; k < 6; ++k) {
      if (!map.node_array.valid(e.nodes[k])) continue;
      if (entry >= 0) {
        if (!(reach & (1u << (prefab_node(k) & 31)))) continue;
        ++reached;
      }
      relax(u, map.node_array[e.nodes[k]].forward_edge, cost);
      relax(u, map.node_array[e.nodes[k]].backward_edge, cost);
    }
    // The curves lead to none of the edge's valid nodes. A dock may be such a dead end; for other
    // prefabs it is reported and the search goes on.
    if (entry >= 0 && reached == 0 && !is_loading_dock(&e)) error("Possibly wrong prefab found!! Fix needed(?)- id: %d", u);
  }
}

// Stores one route per pair of docks, lower number first, so 3 docks give (0,1), (0,2) and (1,2).
// One search per dock serves all its pairs. A single missing or overlong route fails the whole
// build.
bool editor_ctrl_t::build_route_plans(std::vector<uint8_t>& bytes, std::string* cause) {
  bytes.clear();
  // The failure's cause for the caller's box, after the line on the error channel.
  auto fail = [&](const std::string& why) {
    if (cause) *cause = why;
    return false;
  };
  const int32_t edges = map.edge_array.count();
  std::vector<int32_t> docks;
  for (int32_t i = 0; i < edges; ++i) {
    if (!is_loading_dock(&map.edge_array[i])) continue;
    message("Found loading dock %d - edge_id %d", static_cast<int>(docks.size()), i);
    docks.push_back(i);
    if (static_cast<int32_t>(docks.size()) == max_docks) {
      error("Too many loading docks.");
      return fail("the map has too many loading docks");
    }
  }
  const int32_t d = static_cast<int32_t>(docks.size());
  message("This map has %d loading docks", d);
  // Edge indices are 16-bit in the section.
  if (edges > 65535) {
    error("This map has %d edges; route plans hold 65535 at most", edges);
    return fail("the map has more edges than route plans can number");
  }
  route_plans_t plans;
  plans.dock_edges.assign(docks.begin(), docks.end());
  std::vector<int32_t> previous;
  size_t longest = 0;
  double total_bytes = 0;
  for (int32_t i = 0; i < d; ++i) {
    message("Looking for route from %d to all places in map", i);
    char status[128];
    std::snprintf(status, sizeof status, "Connecting dock #%d of %d", i + 1, d);
    if (editor_hud()) progress_status(status);
    const int32_t source = docks[static_cast<size_t>(i)];
    search_routes(source, previous);
    for (int32_t j = i + 1; j < d; ++j) {
      route_plan_t r;
      uint32_t cm = 0;
      int32_t at = docks[static_cast<size_t>(j)];
      r.edges.push_back(static_cast<uint16_t>(at));
      r.metres.push_back(0);
      // Walks back from dock j to dock i, so the stored edges run from the later dock to the
      // earlier one, both included.
      while (at != source) {
        at = previous[static_cast<size_t>(at)];
        if (at < 0) {
          error("This map has 2 independent components - probably disconected!! There is no route from edge %d to %d",
                source, docks[static_cast<size_t>(j)]);
          std::snprintf(status, sizeof status, "There is no route from edge %d to %d", source,
                        docks[static_cast<size_t>(j)]);
          if (editor_hud()) progress_status(status);
          return fail(status);
        }
        if (r.edges.size() == route_plan_max_edges) {
          error("The route from edge %d to %d has more than %d edges", source, docks[static_cast<size_t>(j)],
                static_cast<int>(route_plan_max_edges));
          std::snprintf(status, sizeof status, "the route from edge %d to %d has more than %d edges", source,
                        docks[static_cast<size_t>(j)], static_cast<int>(route_plan_max_edges));
          return fail(status);
        }
        // Centimetres are summed before the division so that rounding does not pile up: two steps
        // of 150 cm store 1 and 3. The source dock's own edge counts, the starting dock's does
        // not.
        cm += route_cm(map.edge_array[at]);
        r.edges.push_back(static_cast<uint16_t>(at));
        r.metres.push_back(cm / 100);
      }
      r.length = cm / 100;
      longest = std::max(longest, r.edges.size());
      total_bytes += 4.0 * static_cast<double>(r.edges.size()) + 2.0;
      plans.routes.push_back(std::move(r));
    }
  }
  if (editor_hud()) progress_status("Storing route plans...");
  message("Max route len = %d, overall len = %f MB", static_cast<int>(longest), total_bytes / 1048576.0);
  const char* why = nullptr;
  if (!route_plan_encode(plans, bytes, &why)) {
    error("Route plans not written: %s", why);
    return fail(why ? why : "they could not be encoded");
  }
  return true;
}

// Returns the number of bytes written at offset, or 0 on failure. A short write returns its
// smaller count. The plans are built before the file is opened, so a failed build does not touch
// it.
int32_t editor_ctrl_t::compile_route_plans(const char* path, int64_t offset) {
  std::vector<uint8_t> bytes;
  if (!build_route_plans(bytes)) return 0;
  vfs_file_t* f = vxapi::_vfs_open(path, VFS_O_WRITE | VFS_O_CREATE, 0666);
  if (!f) return 0;
  int32_t written = 0;
  if (vxapi::vfs_seek(f, offset, VFS_SEEK_SET) == offset) {
    const int n = vxapi::vfs_write(f, bytes.data(), static_cast<uint32_t>(bytes.size()));
    written = n > 0 ? n : 0;
  }
  // A failed close discards the count, even if the write itself reported success.
  if (!vxapi::vfs_close(f)) written = 0;
  return written;
}
