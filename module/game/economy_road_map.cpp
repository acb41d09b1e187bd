// What the road map shows of the economy: the job's target and the
// player's hired drivers.
#include <cstring>

#include "base/bridge_registry.h"
#include "game/economy_ctrl.h"
#include "road/base_ctrl.h"

// Answers the road map from the live economy and changes nothing in it. The target is copied out
// while it is on; a driver is shown at his dock, or on a job at a node of his route. A caller can
// ask for drivers 0, 1, 2 and so on until the answer is false.
bool economy_ctrl_t::road_map_job_target(float out[3]) const {
  if (!target_on) return false;
  std::memcpy(out, target_position, sizeof target_position);
  return true;
}

bool economy_ctrl_t::road_map_driver(int index, road_map_driver_t* out) const {
  if (index < 0 || !drivers) return false;
  for (int32_t i = 0; i < driver_count; ++i) {
    const driver_t& d = drivers[i];
    if (!(d.flags & 1)) continue;
    road_map_driver_t shown;
    if (!d.hauled_job) {
      get_dock_position(d.dock, shown.position);
    } else {
      // On the road: the first node of the route's current edge.
      if (!d.route_edges || d.current_route_index >= d.route_edge_count) continue;
      const int32_t edge = d.route_edges[d.current_route_index];
      bool placed = false;
      bridge_registry_t* registry = registry_of(this);
      auto* ctrl = registry && registry->base_ctrl ? dynamic_cast<base_ctrl_t*>(entity_of_item(registry->base_ctrl))
                                                   : nullptr;
      if (ctrl && edge < ctrl->map.edge_array.count()) {
        const int32_t node = ctrl->map.edge_array[edge].nodes[0];
        if (node >= 0 && node < ctrl->map.node_array.count()) {
          std::memcpy(shown.position, ctrl->map.node_array[node].position, sizeof shown.position);
          placed = true;
        }
      }
      if (!placed) continue;
      shown.on_job = true;
    }
    // Drivers skipped above do not use up index. With index 1, the first driver who can be shown
    // lowers it to 0 and the second is returned.
    if (index-- > 0) continue;
    get_driver_name(d.name, shown.name, sizeof shown.name, nullptr, 0);
    *out = shown;
    return true;
  }
  return false;
}
