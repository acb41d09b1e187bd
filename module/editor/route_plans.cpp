// Route plans between loading docks: the dock numbers and the search's
// pick of the nearest edge not yet settled.
#include "editor/editor_ctrl.h"

namespace {

constexpr int32_t max_docks = 130;
constexpr uint16_t unreached = 65535;

}  // namespace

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
    if (number == max_docks) error("Too many loading docks.");
  }
}
