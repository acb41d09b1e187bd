// The game controller's questions about map edges: lanes, speed limits,
// roadside spots and poses, the player's area type and the side of the road
// a vehicle keeps to. An index outside the edge table is no edge.
#include <cmath>

#include "base/actor_calls.h"
#include "base/bridge_registry.h"
#include "game/game_ctrl.h"
#include "road/resources/resource_server.h"

namespace {

// Answers questions about map edges by turning an index into an edge or null, then reading its
// type, flags, road look and the curve between its two nodes. The simple queries give a default
// for a null edge, while the position queries may leave their outputs unwritten. Spots and poses
// start from the middle of the curve and move sideways by the carriageway width; the heading check
// goes the other way, from a position back to a side. Curve work needs curve_ok first, because
// edge_curve_at does not check node indices.
constexpr uint32_t edge_no_traffic = 1u << 22;
constexpr uint32_t edge_ends_in_city = 1u << 23;
constexpr int32_t speed_per_lane = 1500;        // cm/s
constexpr int32_t speed_off_road = 3000;        // prefabs and other edges
constexpr int32_t speed_in_city = 1300;
constexpr int32_t speed_without_look = 1500;    // a road with no look has no lane count
constexpr float roadside_margin = 240.00002f;   // beyond the carriageway
constexpr float pose_inset = 350.0f;            // inside the carriageway

// normalise(t x (0, 1, 0)): to the right of travel along t.
void side_of(const float t[3], float out[3]) {
  // Slope is ignored: travel along (0, 0, 1) gives (-1, 0, 0). A vertical tangent leaves a zero
  // vector, so no sideways shift follows.
  out[0] = -t[2], out[1] = 0.0f, out[2] = t[0];
  const float len = std::sqrt(out[0] * out[0] + out[2] * out[2]);
  if (len > 0.0f) out[0] /= len, out[2] /= len;
}

// Works on a unit copy, so the caller's vector is unchanged; a zero vector is passed on without
// dividing.
void look_along(orvex::quat_t* q, const float dir[3]) {
  float d[3] = {dir[0], dir[1], dir[2]};
  const float len = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
  if (len > 0.0f)
    for (float& c : d) c /= len;
  q->set_cartes(d);
}

}  // namespace

// Both node indices must be valid. The node directions are scaled to a third of the road length,
// so a unit direction on an edge 9000 long becomes a vector 3000 long.
void edge_curve_at(const map_data_t& map, const edge_t& edge, float t, float point[3], float tangent[3]) {
  const node_t& a = map.node_array[edge.nodes[0]];
  const node_t& b = map.node_array[edge.nodes[1]];
  const float third = edge.road.length / 3.0f;
  const float v0[3] = {a.direction[0] * third, a.direction[1] * third, a.direction[2] * third};
  const float v1[3] = {b.direction[0] * third, b.direction[1] * third, b.direction[2] * third};
  smooth_curve(a.position, v0, b.position, v1, t, point, tangent);
}

bool edge_is_road(const edge_t* edge) { return edge && edge->type == EDGE_ROAD; }

bool edge_has_side_index(const edge_t* edge) {
  // 0xFFFF stands for no railing. Without the casts, a signed 16-bit -1 would be widened to int
  // and never equal it.
  return edge_is_road(edge) && (static_cast<uint16_t>(edge->road.right.railing) != 0xFFFF ||
                                static_cast<uint16_t>(edge->road.left.railing) != 0xFFFF);
}

namespace {

// Null stands for no edge, and the predicates above accept it.
const edge_t* edge_at(const map_data_t& map, int32_t index) {
  return index >= 0 && index < map.edge_array.count() ? &map.edge_array[index] : nullptr;
}

// A road edge whose two nodes are in the table; the curve needs both.
bool curve_ok(const map_data_t& map, const edge_t* edge) {
  // Checks the type first, so the node indices are looked at only for a road.
  if (!edge_is_road(edge)) return false;
  for (int k = 0; k < 2; ++k)
    if (edge->nodes[k] < 0 || edge->nodes[k] >= map.node_array.count()) return false;
  return true;
}

}  // namespace

// For a road, one side with a model from 0 to 6 other than 2 is enough; for a prefab, traffic
// lights decide.
bool game_ctrl_t::edge_has_roadside(const edge_t* edge) const {
  if (!edge) return false;
  if (edge->type == EDGE_ROAD) {
    for (const side_block_t* s : {&edge->road.right, &edge->road.left})
      if (s->model >= 0 && s->model <= 6 && s->model != 2) return true;
    return false;
  }
  if (edge->type == EDGE_PREFAB) return edge->prefab.traffic_lights != 0;
  return false;
}

int32_t game_ctrl_t::get_edge_lanes_of(const edge_t* edge) const {
  if (!edge_is_road(edge)) return 0;
  const road_look_t* look = get_edge_road_look(edge);
  // Zero covers both an edge that is no road and a road without a look.
  return look ? look->lane_count : 0;
}

int32_t game_ctrl_t::get_edge_lanes(int32_t edge) const { return get_edge_lanes_of(edge_at(map, edge)); }

// The city flag is tested before the lanes, so a four-lane road flagged so gives 1300, not 6000.
int32_t game_ctrl_t::get_edge_speed_limit(int32_t index) const {
  const edge_t* edge = edge_at(map, index);
  if (!edge_is_road(edge)) return speed_off_road;
  if (edge->flags & edge_ends_in_city) return speed_in_city;
  const road_look_t* look = get_edge_road_look(edge);
  // Two lanes give 3000 cm/s, which is 108 km/h.
  return look ? look->lane_count * speed_per_lane : speed_without_look;
}

// Leaves out unwritten for a bad edge or node index, so the caller should set it beforehand.
void game_ctrl_t::get_edge_start_pos(int32_t index, float out[3]) const {
  const edge_t* edge = edge_at(map, index);
  if (!edge || edge->nodes[0] < 0 || edge->nodes[0] >= map.node_array.count()) return;
  for (int k = 0; k < 3; ++k) out[k] = map.node_array[edge->nodes[0]].position[k];
}

bool game_ctrl_t::get_edge_traffic_bits(int32_t index) const {
  const edge_t* edge = edge_at(map, index);
  // Applies to edges of any type, unlike road_edge_flagged below, which wants a road with at least
  // one flag bit set.
  return edge && (edge->flags & edge_no_traffic) != 0;
}

bool game_ctrl_t::is_road_edge(int32_t index) const { return edge_is_road(edge_at(map, index)); }

bool game_ctrl_t::road_edge_flagged(int32_t index) const {
  const edge_t* edge = edge_at(map, index);
  return edge_is_road(edge) && edge->flags != 0;
}

// Picks a point beside the middle of the road, facing along it. The edge's index chooses the side:
// odd goes right, even goes left.
void game_ctrl_t::get_roadside_spot(const edge_t* edge, float position[3], orvex::quat_t* orientation) const {
  if (!edge) return;
  // Without a usable curve the spot is the first node's position if that node exists; otherwise
  // position is left as it was.
  if (!curve_ok(map, edge)) {
    if (edge->nodes[0] >= 0 && edge->nodes[0] < map.node_array.count())
      for (int k = 0; k < 3; ++k) position[k] = map.node_array[edge->nodes[0]].position[k];
    orientation->set_identity();
    return;
  }
  float t[3];
  edge_curve_at(map, *edge, 0.5f, position, t);
  look_along(orientation, t);
  const road_look_t* look = get_edge_road_look(edge);
  // With no look there is no width to offset by, so the spot stays on the curve's midpoint with
  // the direction already set.
  if (!look) return;
  // Pointer subtraction gives the index, so edge must point into map.edge_array and not at a copy.
  const int32_t index = static_cast<int32_t>(edge - &map.edge_array[0]);
  const bool right = (index & 1) != 0;
  const side_block_t& side = right ? edge->road.right : edge->road.left;
  position[1] += static_cast<float>(side.height_offset) + 100.0f;
  // Widths of 450 and 150 put the spot about 840 from the curve, positive to the right and
  // negative to the left.
  const float amount = (look->dims[0] + look->dims[1] + roadside_margin) * (right ? 1.0f : -1.0f);
  float s[3];
  side_of(t, s);
  for (int k = 0; k < 3; ++k) position[k] += s[k] * amount;
}

// Places a vehicle inside the carriageway at the middle of the road. Neither output is written
// when the curve is unusable.
void game_ctrl_t::get_roadside_pose(int32_t index, int32_t neighbour, float position[3],
                                    orvex::quat_t* orientation) const {
  const edge_t* edge = edge_at(map, index);
  if (!curve_ok(map, edge)) return;
  float t[3];
  edge_curve_at(map, *edge, 0.5f, position, t);
  const road_look_t* look = get_edge_road_look(edge);
  if (!look) {
    look_along(orientation, t);
    return;
  }
  const node_t& first = map.node_array[edge->nodes[0]];
  // A neighbour joined at the first node reverses the pose: it faces that node and uses the left
  // side.
  const bool back = first.backward_edge == neighbour || first.forward_edge == neighbour;
  const float width = look->dims[0] + look->dims[1];
  const float facing[3] = {back ? -t[0] : t[0], back ? -t[1] : t[1], back ? -t[2] : t[2]};
  const side_block_t& side = back ? edge->road.left : edge->road.right;
  // With a width of 900 this is 550 to the right, or -550 when reversed.
  const float amount = back ? pose_inset - width : width - pose_inset;
  look_along(orientation, facing);
  position[1] += static_cast<float>(side.height_offset);
  float s[3];
  // Uses the unreversed tangent, because the sign of amount already picks the side; taking facing
  // here would flip the reversed case back to the right.
  side_of(t, s);
  for (int k = 0; k < 3; ++k) position[k] += s[k] * amount;
}

// A current city decides by its own area type. Outside one, the road under the truck decides, and
// fallback is returned only when there is a truck that reports no edge.
int32_t game_ctrl_t::get_player_area_type(int32_t fallback) const {
  const int32_t city = saved.current_city;
  if (city >= 0) {
    const resource_server_t* rs = resource_server;
    return rs && rs->cities && city < rs->count(RS_CITIES) ? rs->cities[city].area_type : 0;
  }
  bridge_registry_t* registry = registry_of(this);
  if (!registry || !registry->avatar) return 0;
  // Tells a missing truck, which gives 0, from a truck with a null edge, which gives fallback.
  bool has_truck = false;
  const edge_t* edge = nullptr;
  with_calls<car_actor_calls_t>(registry->avatar, [&](car_actor_calls_t& car) {
    has_truck = true;
    edge = car.current_edge();
  });
  if (!has_truck) return 0;
  if (!edge) return fallback;
  if (!edge_is_road(edge)) return 0;
  const int16_t a = edge->road.right.terrain_material, b = edge->road.left.terrain_material;
  // One side is enough, and this test comes first, so a road with 1 on one side and 9 on the other
  // gives 1.
  if (a == 1 || b == 1) return 1;
  if (a == 9 || a == 10 || b == 9 || b == 10) return 2;
  return 0;
}

// Tells whether heading h suits the side of the road that p is on. A null edge gives false; an
// edge that is no road or has no usable curve gives true.
bool game_ctrl_t::heading_matches_side(const edge_t* edge, const float p[3], const float h[3]) const {
  if (!edge) return false;
  if (!edge_is_road(edge)) return true;
  // The length test also keeps the division below from dividing by zero.
  if (!curve_ok(map, edge) || !(edge->road.length > 0.0f)) return true;
  const float* a = map.node_array[edge->nodes[0]].position;
  const float d[3] = {a[0] - p[0], a[1] - p[1], a[2] - p[2]};
  // Estimates the place on the curve from the straight distance to the first node: 30 away on a
  // road 120 long gives 0.25. On a bend this is approximate, and the clamp keeps it on the curve.
  float s = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]) / edge->road.length;
  s = s < 0.0f ? 0.0f : s > 1.0f ? 1.0f : s;
  float q[3], t[3];
  edge_curve_at(map, *edge, s, q, t);
  // Only the sign counts, so h need not be a unit vector.
  const bool along = t[0] * h[0] + t[1] * h[1] + t[2] * h[2] > 0.0f;
  const float v[3] = {p[0] - q[0], p[1] - q[1], p[2] - q[2]};
  const float w = v[0] * t[2] - v[2] * t[0] + v[1] * t[1];
  // On a flat road with t = (0, 0, 1), a point at x = +1 from the curve gives w = 1. That is
  // opposite to side_of's right, so the heading must run against the tangent there; on the right,
  // or exactly on the curve, it must run along it.
  return w > 0.0f ? !along : along;
}
