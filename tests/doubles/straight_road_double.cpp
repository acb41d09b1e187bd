/*
 * Builds a small road map in code and moves traffic cars along it on straight lane paths. Tests
 * first add edges, which fills the map and the lane count kept per edge index; the queries and the
 * placing then read both. Placing a car sets its whole path, and the per-frame update only
 * advances a distance along that path until the edge ends, then places the car again on the next
 * edge. The sign of a lane number carries the direction of travel throughout.
 */
#include "doubles/straight_road_double.h"

#include <cmath>

#include "actors/traffic/traffic.h"
#include "base/bridge_registry.h"
#include "vx/entity.h"
#include "road/map/map_records.h"

namespace {
constexpr float lane_width = 400.0f;
constexpr uint32_t slow_road = 1u << 23;
}  // namespace

int32_t straight_road_double_t::add_edge_of_type(int32_t type, const float from[3], const float to[3]) {
  const int32_t a = find_or_add_node(from), b = find_or_add_node(to);
  const int32_t e = alloc_edge();
  if (a < 0 || b < 0 || e < 0) return -1;
  edge_t& edge = map.edge_array[e];
  edge.type = type;
  // Node slots beyond the two ends stay at -1, so a reused edge record keeps no old links.
  for (int32_t& n : edge.nodes) n = -1;
  edge.nodes[0] = a;
  edge.nodes[1] = b;
  edge.segment = -1;
  edge.flags = 0;
  if (type == EDGE_ROAD) {
    const float dx = to[0] - from[0], dy = to[1] - from[1], dz = to[2] - from[2];
    edge.road.length = std::sqrt(dx * dx + dy * dy + dz * dz);
  }
  node_t& na = map.node_array[a];
  node_t& nb = map.node_array[b];
  // A node holds one edge each way, so the last edge added at a shared node is the one it points
  // to.
  na.forward_edge = e;
  nb.backward_edge = e;
  // Keeps lanes_of indexable by edge; an edge has 0 lanes until add_road sets its count.
  if (static_cast<int32_t>(lanes_of.size()) <= e) lanes_of.resize(static_cast<size_t>(e) + 1, 0);
  return e;
}

int32_t straight_road_double_t::add_road(const float from[3], const float to[3], int32_t lanes, uint32_t flags) {
  const int32_t e = add_edge_of_type(EDGE_ROAD, from, to);
  if (e < 0) return e;
  map.edge_array[e].flags = flags;
  lanes_of[static_cast<size_t>(e)] = lanes;
  return e;
}

std::vector<int32_t> straight_road_double_t::add_straight(float x, float z0, float length, int n, int32_t lanes,
                                                          uint32_t flags) {
  std::vector<int32_t> out;
  for (int k = 0; k < n; ++k) {
    const float a[3] = {x, 0.0f, z0 - length * static_cast<float>(k)};
    // The same expression gives the next edge's start, so both ends match exactly and share a
    // node: with z0 0 and length 1000, the edges run 0 to -1000, then -1000 to -2000.
    const float b[3] = {x, 0.0f, z0 - length * static_cast<float>(k + 1)};
    out.push_back(add_road(a, b, lanes, flags));
  }
  return out;
}

// True means traffic is barred from the edge, and place_car_on_edge then refuses it.
bool straight_road_double_t::get_edge_traffic_bits(int32_t edge) const {
  return map.edge_array.valid(edge) && (map.edge_array[edge].flags & EDGE_NO_TRAFFIC) != 0;
}

// An invalid edge leaves out untouched.
void straight_road_double_t::get_edge_start_pos(int32_t edge, float out[3]) const {
  if (!map.edge_array.valid(edge)) return;
  const node_t& n = map.node_array[map.edge_array[edge].nodes[0]];
  for (int k = 0; k < 3; ++k) out[k] = n.position[k];
}

int32_t straight_road_double_t::get_edge_lanes(int32_t edge) const {
  if (!is_road_edge(edge) || edge >= static_cast<int32_t>(lanes_of.size())) return 0;
  return lanes_of[static_cast<size_t>(edge)];
}

int32_t straight_road_double_t::get_edge_speed_limit(int32_t edge) const {
  if (!is_road_edge(edge)) return 3000;
  if (map.edge_array[edge].flags & slow_road) return 1300;
  // Three lanes give 4500, unless the slow bit has already fixed the limit at 1300.
  return get_edge_lanes(edge) * 1500;
}

bool straight_road_double_t::road_edge_flagged(int32_t edge) const {
  return is_road_edge(edge) && map.edge_array[edge].flags != 0;
}

bool straight_road_double_t::is_road_edge(int32_t edge) const {
  return map.edge_array.valid(edge) && map.edge_array[edge].type == EDGE_ROAD;
}

// Refuses before touching the car, so a false return leaves its old path in place. The fraction
// counts from the end the car enters by, not from the edge's start node.
bool straight_road_double_t::place_car_on_edge(traffic_car_t& car, int32_t edge, float speed, int32_t lane,
                                               float fraction) {
  if (!is_road_edge(edge) || get_edge_traffic_bits(edge)) return false;
  ++placements;
  const edge_t& e = map.edge_array[edge];
  const float* s = map.node_array[e.nodes[0]].position;
  const float* t = map.node_array[e.nodes[1]].position;
  // Positive lanes run from the start node to the end node.
  const float* from = lane >= 0 ? s : t;
  const float* to = lane >= 0 ? t : s;
  float d[3] = {to[0] - from[0], to[1] - from[1], to[2] - from[2]};
  const float len = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
  // An edge of no length gets a zero direction instead of a division by zero.
  for (float& v : d) v = len > 0.0f ? v / len : 0.0f;
  // Right of the direction of travel, y up: (-dz, 0, dx).
  const float off = lane_width * static_cast<float>(lane < 0 ? -lane : lane);
  // On an edge along -z, d is (0, 0, -1), so lane 2 lies 800 towards +x; lane -1 reverses d and
  // lies 400 towards -x.
  const float right[3] = {-d[2] * off, 0.0f, d[0] * off};
  car.lane = lane;
  car.edge = edge;
  car.entry_node = lane >= 0 ? e.nodes[0] : e.nodes[1];
  car.speed = speed;
  car.path_length = len;
  car.distance = fraction * len;
  car.lane_change = false;
  car.start_point = orvex::vec_t(from[0] + right[0], from[1], from[2] + right[2]);
  car.end_point = orvex::vec_t(to[0] + right[0], to[1], to[2] + right[2]);
  car.direction = orvex::vec_t(d[0], d[1], d[2]);
  car.position = orvex::vec_t(car.start_point.x + d[0] * car.distance, car.start_point.y + d[1] * car.distance,
                              car.start_point.z + d[2] * car.distance);
  car.path_flags |= 1u;
  return true;
}

bool straight_road_double_t::place_car_from_edge(traffic_car_t& car, int32_t edge, int32_t neighbour, float speed,
                                                 int32_t* side, float fraction) {
  if (!map.edge_array.valid(edge)) return false;
  const edge_t& e = map.edge_array[edge];
  bool at_start = false;
  if (map.edge_array.valid(neighbour)) {
    const edge_t& n = map.edge_array[neighbour];
    // A neighbour touching this edge's start node gives side -1, so the car drives towards that
    // neighbour; otherwise, or with no valid neighbour, it takes side 1.
    at_start = n.nodes[0] == e.nodes[0] || n.nodes[1] == e.nodes[0];
  }
  *side = at_start ? -1 : 1;
  return place_car_on_edge(car, edge, speed, *side, fraction);
}

namespace {

traffic_t* traffic_of(const entity_t* e) {
  bridge_registry_t* r = registry_of(e);
  return r && r->traffic ? dynamic_cast<traffic_t*>(entity_of_item(r->traffic)) : nullptr;
}

// Linear search through the roads' edge lists; -1 when no road holds the edge.
int32_t road_of_edge(const traffic_t& t, int32_t edge) {
  for (int32_t r = 0; r < t.road_count; ++r)
    for (int32_t k = 0; k < t.roads[static_cast<size_t>(r)].edge_count; ++k)
      if (t.roads[static_cast<size_t>(r)].edges[k] == edge) return r;
  return -1;
}

}  // namespace

void straight_road_double_t::update_car_path(traffic_car_t& car, float dt) {
  traffic_t* t = traffic_of(this);
  if (car.lane_change) {
    car.lane_change_distance += car.speed * dt;
    if (car.lane_change_distance >= curve_length) {
      car.lane_change = false;
      // Placing again by fraction keeps the progress along the edge while the car shifts sideways
      // into the lane now in car.lane.
      const float f = car.path_length > 0.0f ? car.distance / car.path_length : 0.0f;
      place_car_on_edge(car, car.edge, car.speed, car.lane, f);
      if (t) t->resume_car(car.index);
    }
  }
  car.distance += car.speed * dt;
  if (car.distance > car.path_length) {
    // The overshoot carries over: at 1030 on a path of 1000, the car starts 30 into the next edge.
    // One call crosses at most one edge.
    const float over = car.distance - car.path_length;
    const int32_t next = next_road_edge(*this, car.edge, car.lane >= 0);
    if (next < 0 || !t) {
      // Edge -1 marks a car that has run out of road.
      car.edge = -1;
      return;
    }
    const int32_t from = car.road, to = road_of_edge(*t, next);
    const int32_t lane = car.lane;
    // The car leaves its old road's lane list before it is placed, and joins the new road's list
    // only once its path is set.
    if (to != from) t->pop_lane_leader(car.index);
    const float len = map.edge_array[next].road.length;
    place_car_on_edge(car, next, car.speed, lane, len > 0.0f ? over / len : 0.0f);
    // The look-ahead belonged to the edge just left.
    car.lanes_ahead.clear();
    car.right_of_way = -1;
    if (to != from) {
      if (to < 0) {
        car.edge = -1;
        return;
      }
      t->append_to_lane(car.index, t->roads[static_cast<size_t>(to)].id, lane);
    }
    return;
  }
  car.position = orvex::vec_t(car.start_point.x + car.direction.x * car.distance,
                              car.start_point.y + car.direction.y * car.distance,
                              car.start_point.z + car.direction.z * car.distance);
}

// Every call counts in look_aheads, even one too far from the end, which keeps the car's earlier
// look-ahead. The stop point is the end of the car's own lane path, so it follows lane and
// direction.
void straight_road_double_t::look_ahead_junction(traffic_car_t& car) {
  ++look_aheads;
  if (car.path_length - car.distance > 4000.0f) return;
  car.lanes_ahead.clear();
  car.right_of_way = -1;
  for (const signal_t& s : signals)
    if (s.edge == car.edge) {
      car.right_of_way = s.group;
      car.stop_point = car.end_point;
      for (int32_t e : s.entries) car.lanes_ahead.push_back(e);
    }
}

// Only starts the curve; update_car_path ends it after curve_length.
void straight_road_double_t::plan_lane_change(traffic_car_t& car) {
  car.lane_change = true;
  car.lane_change_distance = 0.0f;
}
