// The road registry and the lane lists: every lane of a registered road is
// a list of cars from the front car to the rear car, across the road's
// edges in driving order.
#include <cstring>

#include "actors/traffic/traffic.h"
#include "actors/traffic/traffic_pin.h"
#include "actors/traffic/traffic_world.h"
#include "road/map/map_records.h"

namespace {

// Lane numbers carry a sign: link_by_neighbours treats 0 and above as driving forward along the
// edges, and below 0 as backward.
bool lane_ok(int32_t lane) { return lane >= -3 && lane <= 3; }

// The squared distance is enough because callers only compare two results, so no root is taken.
float dist2(const orvex::vec_t& a, const orvex::vec_t& b) {
  const float x = a.x - b.x, y = a.y - b.y, z = a.z - b.z;
  return x * x + y * y + z * z;
}

// Beyond this many steps along the edges the map is taken to loop.
constexpr int max_neighbour_steps = 500;

}  // namespace

// Leaves the edge through its end node when forward, or its start node when backward, and takes
// that node's edge for the same direction. The result is -1 when an index is invalid or either
// edge fails its type test, so walks end there.
int32_t next_road_edge(const base_ctrl_t& ctrl, int32_t edge, bool forward) {
  const map_data_t& map = ctrl.map;
  if (!map.edge_array.valid(edge)) return -1;
  const edge_t& e = map.edge_array[edge];
  if (e.type > EDGE_ROAD) return -1;
  const int32_t node = forward ? e.nodes[1] : e.nodes[0];
  if (!map.node_array.valid(node)) return -1;
  const node_t& n = map.node_array[node];
  const int32_t next = forward ? n.forward_edge : n.backward_edge;
  if (!map.edge_array.valid(next)) return -1;
  return map.edge_array[next].type < EDGE_PREFAB ? next : -1;
}

// Also finds roads marked removed, since their id stays in the table; register_road relies on this
// to revive the old slot.
int32_t traffic_t::find_road(int32_t id) const {
  for (int32_t r = 0; r < road_count; ++r)
    if (roads[static_cast<size_t>(r)].id == id) return r;
  return -1;
}

// A known id gains one more edge, and a new id takes the next free slot. Repeating an edge changes
// neither list nor length: two edges of 20 give 40, and registering one again still gives 40.
void traffic_t::register_road(int32_t id, int32_t edge, float length) {
  if (id < 0 || roads.empty()) return;
  const int32_t found = find_road(id);
  if (found >= 0) {
    traffic_road_t& r = roads[static_cast<size_t>(found)];
    r.removed = false;
    if (r.edge_count >= TRAFFIC_ROAD_EDGES) return;
    for (int32_t k = 0; k < r.edge_count; ++k)
      if (r.edges[k] == edge) return;
    r.edges[r.edge_count++] = edge;
    r.length += length;
    return;
  }
  if (road_count >= road_capacity) return;
  traffic_ctrl_pin_t ctrl(*this);
  traffic_world_t* w = ctrl ? dynamic_cast<traffic_world_t*>(ctrl.get()) : nullptr;
  traffic_road_t& r = roads[static_cast<size_t>(road_count)];
  r = traffic_road_t{};
  r.id = id;
  r.edges[0] = edge;
  r.edge_count = 1;
  r.length = length;
  // The lane count is read once, from the road's first edge, and falls back to 1 when no traffic
  // world is available.
  const int32_t lanes = w ? w->get_edge_lanes(edge) : 0;
  r.lanes = lanes < 1 ? 1 : lanes;
  // Counted last, so find_road cannot see the slot until it is filled.
  ++road_count;
}

// The length passed must match the one registered, because it is simply subtracted. An edge of -1
// skips the search and drops the last entry by shrinking the count.
void traffic_t::unregister_road(int32_t id, int32_t edge, float length) {
  if (id < 0) return;
  const int32_t found = find_road(id);
  if (found < 0) {
    error("Unregister failed on road %d edgeid %d", id, edge);
    return;
  }
  traffic_road_t& r = roads[static_cast<size_t>(found)];
  if (edge != -1) {
    int32_t at = -1;
    for (int32_t k = 0; k < r.edge_count; ++k)
      if (r.edges[k] == edge) at = k;
    if (at < 0) {
      error("No edge with id %d on road %d", edge, id);
      return;
    }
    // Closes the gap while keeping the order of the edges. With 4 edges and at = 1, two entries
    // move from slots 2 and 3 to 1 and 2, then slot 3 becomes -1. The ranges overlap, hence
    // memmove.
    std::memmove(&r.edges[at], &r.edges[at + 1], sizeof(int32_t) * static_cast<size_t>(r.edge_count - at - 1));
    r.edges[r.edge_count - 1] = -1;
  } else if (r.edge_count <= 0) {
    // Nothing left to take away.
    error("No edge with id %d on road %d", edge, id);
    return;
  }
  --r.edge_count;
  r.length -= length;
  if (r.edge_count == 0) {
    // The slot is only marked, not closed up, because cars hold road indices that would shift.
    r.removed = true;
    r.edges[0] = -1;
  }
}

// Puts c directly in front of x. For a lane 5, 8 from front to rear, linking 9 ahead of 8 gives 5,
// 9, 8. Car c must be in no list; the car count and c's road, lane and linked flag are left to
// link_in_lane.
void traffic_t::link_ahead(traffic_road_t& road, int32_t lane, int32_t c, int32_t x) {
  traffic_car_t& car = cars[static_cast<size_t>(c)];
  traffic_car_t& other = cars[static_cast<size_t>(x)];
  car.car_ahead = other.car_ahead;
  car.car_behind = x;
  if (other.car_ahead >= 0) cars[static_cast<size_t>(other.car_ahead)].car_behind = c;
  other.car_ahead = c;
  if (road.first(lane) == x) road.first(lane) = c;
}

// Mirror of link_ahead: c takes over x's old follower before x is pointed at c, and becomes the
// rear car if x was.
void traffic_t::link_behind(traffic_road_t& road, int32_t lane, int32_t c, int32_t x) {
  traffic_car_t& car = cars[static_cast<size_t>(c)];
  traffic_car_t& other = cars[static_cast<size_t>(x)];
  car.car_behind = other.car_behind;
  car.car_ahead = x;
  if (other.car_behind >= 0) cars[static_cast<size_t>(other.car_behind)].car_ahead = c;
  other.car_behind = c;
  if (road.last(lane) == x) road.last(lane) = c;
}

// Takes a road id, not a table index, and puts the car at the rear without comparing positions. An
// unknown road or a lane out of range frees the car.
void traffic_t::append_to_lane(int32_t index, int32_t id, int32_t lane) {
  if (index < 0 || index >= static_cast<int32_t>(cars.size())) return;
  traffic_car_t& c = cars[static_cast<size_t>(index)];
  const int32_t r = find_road(id);
  if (r < 0 || !lane_ok(lane)) {
    free_car(index);
    c.edge = -1;
    return;
  }
  // A car still in another list leaves it first, so that no list keeps it.
  if (c.linked) unlink_car(index, false);
  traffic_road_t& road = roads[static_cast<size_t>(r)];
  c.car_behind = -1;
  c.car_ahead = road.last(lane);
  if (c.car_ahead >= 0)
    cars[static_cast<size_t>(c.car_ahead)].car_behind = index;
  else
    road.first(lane) = index;
  road.last(lane) = index;
  c.road = r;
  c.lane = lane;
  c.linked = true;
  c.lanes_ahead.clear();
  ++road.car_count;
  c.blinker_left = c.blinker_right = false;
  // Clears only the bit of value 2; flags of 7 become 5.
  c.lane_flags &= static_cast<uint8_t>(~2u);
}

// Returns true only if the car was the front one. Any other linked car is still taken out of its
// list, but the result is false and its road index stays.
bool traffic_t::pop_lane_leader(int32_t index) {
  if (index < 0 || index >= static_cast<int32_t>(cars.size())) return false;
  traffic_car_t& c = cars[static_cast<size_t>(index)];
  if (c.road < 0 || c.road >= road_count || !c.linked || !lane_ok(c.lane)) return false;
  traffic_road_t& road = roads[static_cast<size_t>(c.road)];
  if (road.first(c.lane) != index) {
    unlink_car(index, false);
    return false;
  }
  road.first(c.lane) = c.car_behind;
  if (c.car_behind >= 0) cars[static_cast<size_t>(c.car_behind)].car_ahead = -1;
  // A lone car is both front and rear; first already became -1 through its empty car_behind.
  if (road.last(c.lane) == index) road.last(c.lane) = -1;
  --road.car_count;
  c.car_ahead = c.car_behind = -1;
  c.road = -1;
  c.linked = false;
  return true;
}

// Leaves c.road and c.lane as they were, which move_to_lane needs to relink the car on the same
// road.
void traffic_t::unlink_car(int32_t index, bool free) {
  if (index < 0 || index >= static_cast<int32_t>(cars.size())) return;
  traffic_car_t& c = cars[static_cast<size_t>(index)];
  // A car in no list (on no road, or a wreck) has nothing to unlink; only
  // the flag frees it.
  if (c.road >= 0 && c.road < road_count && c.linked && lane_ok(c.lane)) {
    traffic_road_t& road = roads[static_cast<size_t>(c.road)];
    if (c.car_behind >= 0) cars[static_cast<size_t>(c.car_behind)].car_ahead = c.car_ahead;
    if (c.car_ahead >= 0) cars[static_cast<size_t>(c.car_ahead)].car_behind = c.car_behind;
    const bool front = road.first(c.lane) == index;
    const bool rear = road.last(c.lane) == index;
    // The ends take over the car's neighbours, so this must run before its own links are cleared.
    // A lone car leaves both ends at -1.
    if (front) road.first(c.lane) = c.car_behind;
    if (rear) road.last(c.lane) = c.car_ahead;
    if (!front && !rear && c.car_behind < 0)
      error("Removing car %d that is not loser but has no previous. Loser is %d", index, road.last(c.lane));
    c.car_ahead = c.car_behind = -1;
    c.linked = false;
    --road.car_count;
  }
  if (free) free_car(index);
}

// Scans from the front for a car on edge a, the one behind the new car, or edge b, the one ahead.
// On a the frontmost car is wanted, on b the rearmost, so that the new car fits directly next to
// it. The step limit ends the scan even if the links form a loop; behind is written only on
// success.
int32_t traffic_t::find_lane_neighbour(int32_t a, int32_t b, int32_t first, bool* behind) const {
  int32_t steps = 0;
  for (int32_t x = first; x >= 0 && steps <= TRAFFIC_CARS; x = cars[static_cast<size_t>(x)].car_behind, ++steps) {
    const traffic_car_t& car = cars[static_cast<size_t>(x)];
    if (a != -1 && car.edge == a) {
      if (behind) *behind = false;
      return x;
    }
    if (b != -1 && car.edge == b) {
      // The last of the run of cars on b.
      for (int32_t run = 0; run <= TRAFFIC_CARS; ++run) {
        const int32_t next = cars[static_cast<size_t>(x)].car_behind;
        if (next < 0 || cars[static_cast<size_t>(next)].edge != b) break;
        x = next;
      }
      if (behind) *behind = true;
      return x;
    }
  }
  return -1;
}

// Starts at the frontmost car on the edge and moves back while x is nearer to its own end point
// than c is. With c 30 from that point, a car at 10 is passed (100 < 900) and one at 40 stops the
// walk (1600). The result may stand ahead of c or behind it, so link_in_lane compares once more.
int32_t traffic_t::step_back_on_edge(int32_t x, int32_t c, int32_t edge) const {
  const traffic_car_t& car = cars[static_cast<size_t>(c)];
  for (int32_t steps = 0; steps <= TRAFFIC_CARS; ++steps) {
    const traffic_car_t& cx = cars[static_cast<size_t>(x)];
    if (cx.car_behind < 0 || cars[static_cast<size_t>(cx.car_behind)].edge != edge) break;
    if (!(dist2(cx.position, cx.end_point) < dist2(car.position, cx.end_point))) break;
    x = cx.car_behind;
  }
  return x;
}

// Used when the lane has cars but none on c's edge. It searches one edge further each way per
// step. For edges 1 to 4 in driving order, with c on 2 and the only other car on 4, the first try
// checks 3 and 1, the next reaches 4, and c goes behind that car.
bool traffic_t::link_by_neighbours(traffic_road_t& road, int32_t lane, int32_t c, int32_t edge) {
  // Direction comes from the car's own lane field, not from the lane argument.
  const int32_t direction = cars[static_cast<size_t>(c)].lane;
  traffic_ctrl_pin_t ctrl(*this);
  if (!ctrl) return false;
  int32_t ahead = next_road_edge(*ctrl.get(), edge, direction >= 0);
  int32_t behind = next_road_edge(*ctrl.get(), edge, direction < 0);
  bool found_behind = false;
  int32_t x = find_lane_neighbour(behind, ahead, road.first(lane), &found_behind);
  for (int steps = 1; x < 0; ++steps) {
    if (ahead != -1) ahead = next_road_edge(*ctrl.get(), ahead, direction >= 0);
    if (behind != -1) behind = next_road_edge(*ctrl.get(), behind, direction < 0);
    // The lane is not empty, so running out of edges on both sides means its cars cannot be
    // reached from here. All cars are removed and the caller must not go on linking c.
    if (ahead == -1 && behind == -1) {
      error("Unconsistent map - edge disconnection detected!! - traffic will not work!");
      remove_all_cars();
      return false;
    }
    if (steps > max_neighbour_steps) {
      error("Unconsistent map - cycle detected!!");
      remove_all_cars();
      return false;
    }
    x = find_lane_neighbour(behind, ahead, road.first(lane), &found_behind);
  }
  // The flag says x stands on the ahead edge: c goes behind it.
  if (found_behind)
    link_behind(road, lane, c, x);
  else
    link_ahead(road, lane, c, x);
  return true;
}

// Takes a road table index, unlike append_to_lane.
bool traffic_t::insert_in_lane(int32_t index, int32_t r, int32_t lane) {
  if (index < 0 || index >= static_cast<int32_t>(cars.size()) || r < 0 || r >= road_count || !lane_ok(lane))
    return false;
  traffic_car_t& c = cars[static_cast<size_t>(index)];
  if (c.linked) unlink_car(index, false);
  // Set before linking because link_by_neighbours reads the driving direction from it.
  c.lane = lane;
  return link_in_lane(index, r, lane, false);
}

// Expects checked arguments and a car in no list. An empty lane takes it as both ends; otherwise
// it is placed among cars on its own edge, or by neighbouring edges. On false the car stays
// unlinked and the count is unchanged.
bool traffic_t::link_in_lane(int32_t index, int32_t r, int32_t lane, bool along_edge) {
  traffic_car_t& c = cars[static_cast<size_t>(index)];
  traffic_road_t& road = roads[static_cast<size_t>(r)];
  c.car_ahead = c.car_behind = -1;
  if (road.first(lane) < 0) {
    road.first(lane) = road.last(lane) = index;
  } else {
    int32_t x = road.first(lane);
    for (int32_t steps = 0; x >= 0 && cars[static_cast<size_t>(x)].edge != c.edge && steps <= TRAFFIC_CARS; ++steps)
      x = cars[static_cast<size_t>(x)].car_behind;
    if (x >= 0 && cars[static_cast<size_t>(x)].edge == c.edge) {
      if (along_edge) {
        // Cars of another lane stand beside c, so their distances to a path
        // end are skewed by the lane's width; the distance along the edge is not.
        for (int32_t steps = 0; steps <= TRAFFIC_CARS; ++steps) {
          const int32_t next = cars[static_cast<size_t>(x)].car_behind;
          if (next < 0 || cars[static_cast<size_t>(next)].edge != c.edge) break;
          // A larger distance is further ahead. With c at 40 and cars at 70, 55 and 30, x stops at
          // 55 and c is linked behind it.
          if (cars[static_cast<size_t>(next)].distance <= c.distance) break;
          x = next;
        }
      } else {
        x = step_back_on_edge(x, index, c.edge);
      }
      const traffic_car_t& cx = cars[static_cast<size_t>(x)];
      // Still needed because x may be the first car on the edge and already behind c. A tie puts c
      // ahead.
      const bool x_ahead = along_edge ? cx.distance > c.distance
                                      : dist2(cx.position, cx.end_point) < dist2(c.position, cx.end_point);
      if (x_ahead)
        link_behind(road, lane, index, x);
      else
        link_ahead(road, lane, index, x);
    } else if (!link_by_neighbours(road, lane, index, c.edge)) {
      return false;
    }
  }
  c.road = r;
  c.lane = lane;
  c.linked = true;
  ++road.car_count;
  return true;
}

bool traffic_t::move_to_lane(int32_t index, int32_t lane) {
  if (index < 0 || index >= static_cast<int32_t>(cars.size()) || !lane_ok(lane)) return false;
  traffic_car_t& c = cars[static_cast<size_t>(index)];
  if (c.road < 0 || c.road >= road_count) return false;
  // Outward means away from lane 0 on the target's side: 1 to 2 and -1 to -2 both set the right
  // blinker. It must be worked out before linking changes c.lane.
  const bool outward = lane > 0 ? lane > c.lane : lane < c.lane;
  c.blinker_right = outward;
  c.blinker_left = !outward;
  add_to_loose_list(index);
  unlink_car(index, false);
  return link_in_lane(index, c.road, lane, true);
}

// ---- the calls of the game controller and its lane paths ----

int32_t traffic_t::index_of(const car_path_t& car) const {
  const auto& c = static_cast<const traffic_car_t&>(car);
  const int32_t i = c.index;
  return i >= 0 && i < static_cast<int32_t>(cars.size()) && &cars[static_cast<size_t>(i)] == &c ? i : -1;
}

// Turns a pointer into the map's edge array into its index, with the controller pinned while the
// array is read.
int32_t traffic_t::edge_index(const edge_t* edge) {
  traffic_ctrl_pin_t ctrl(*this);
  if (!ctrl || !edge) return -1;
  const edge_t* first = ctrl->map.edge_array.data();
  const ptrdiff_t i = first ? edge - first : -1;
  return i >= 0 && i < ctrl->map.edge_array.count() ? static_cast<int32_t>(i) : -1;
}

void traffic_t::register_road(int32_t road, edge_t* edge, float length) {
  const int32_t e = edge_index(edge);
  if (e >= 0) register_road(road, e, length);
}

// A null edge is ignored here and does not become the -1 form that drops the last edge.
void traffic_t::unregister_road(int32_t road, edge_t* edge, float length) {
  const int32_t e = edge_index(edge);
  if (e >= 0) unregister_road(road, e, length);
}

void traffic_t::force_lane(car_path_t& car, int32_t lane) {
  const int32_t i = index_of(car);
  if (i >= 0) force_lane(i, lane);
}

void traffic_t::resume_car(car_path_t& car) {
  const int32_t i = index_of(car);
  if (i >= 0) resume_car(i);
}

// Drops the result, so callers cannot tell whether the car was the front one.
void traffic_t::pop_lane_leader(car_path_t& car) {
  const int32_t i = index_of(car);
  if (i >= 0) pop_lane_leader(i);
}

void traffic_t::append_to_lane(car_path_t& car, int32_t road, int32_t lane) {
  const int32_t i = index_of(car);
  if (i >= 0) append_to_lane(i, road, lane);
}
