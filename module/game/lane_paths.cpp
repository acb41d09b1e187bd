/*
 * Moves traffic cars along smooth curves: one curve per road edge, and a chain of short pieces
 * through a prefab. update_car_path hands the car to the road or the prefab follower in turn; each
 * returns the time left over for the next stretch, or a negative value when the car is done for
 * this step. Clearing path_ready is how one pass tells the next to rebuild the curve's end points
 * and tangents, and an edge of -1 takes the car off the map. Around that loop, other functions
 * choose curves at branches, bend a car into another lane, and list the lane ids a car is about to
 * meet.
 */
#include "game/lane_paths.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "road/engine_services.h"
#include "road/map/map_data.h"
#include "road/resources/prefab_def.h"
#include "road/resources/resource_records.h"

using orvex::vec_t;

namespace {

const vec_t up{0.0f, 1.0f, 0.0f};
// Deep enough for every curve within look-ahead reach; bounds a cycle of bad data.
constexpr int max_collect_depth = 8;

const edge_t* edge_at(const map_data_t& map, int32_t e) {
  return map.edge_array.valid(e) ? &map.edge_array[e] : nullptr;
}
const node_t* node_at(const map_data_t& map, int32_t n) {
  return map.node_array.valid(n) ? &map.node_array[n] : nullptr;
}
bool is_road(const edge_t* e) { return e && e->type == EDGE_ROAD; }
bool is_prefab(const edge_t* e) { return e && e->type == EDGE_PREFAB; }
// A positive lane runs from nodes[0] to nodes[1] of its edge, a negative one runs back. Zero falls
// on the negative side.
int32_t sign_of(int32_t lane) { return lane > 0 ? 1 : -1; }

const prefab_curve_t* curve_at(const prefab_def_t& p, int32_t c) {
  return c >= 0 && c < p.curve_count ? &p.curves[c] : nullptr;
}

// The remainder of a negative number is negative in C++, hence the second round: wrap(-1, 4) goes
// -1, 3, 3. n must not be zero.
int32_t wrap(int32_t v, int32_t n) { return ((v % n) + n) % n; }

// The edge slot holding map node n, as a prefab node; -1 when the edge has none.
int32_t prefab_node_of(const edge_t& e, const prefab_def_t& p, int32_t n) {
  // The edge's slots are the prefab's nodes turned by origin. With four nodes and origin 2, a map
  // node in slot 3 is prefab node wrap(5, 4) = 1.
  const int32_t count = std::min<int32_t>(p.node_count, 6);
  for (int32_t k = 0; k < count; ++k)
    if (e.nodes[k] == n) return wrap(e.prefab.origin + k, p.node_count);
  return -1;
}
// The inverse of prefab_node_of: with four nodes and origin 2, prefab node 1 is back in slot
// wrap(-1, 4) = 3. A slot beyond the six gives -1, which node_at turns into null.
int32_t map_node_of(const edge_t& e, const prefab_def_t& p, int32_t j) {
  const int32_t k = wrap(j - e.prefab.origin, p.node_count);
  return k < 6 ? e.nodes[k] : -1;
}

// lanes[0] of a prefab node lists the curves that start there, lanes[1] the curves that end there.
// Lanes count from 1 to 3 and the sign is ignored, since the node already tells the direction. The
// result may be -1, so it has to go through curve_at or a range check.
int32_t entry_curve(const prefab_def_t& p, int32_t j, int32_t lane) {
  const int32_t l = std::abs(lane);
  if (j < 0 || j >= p.node_count || l < 1 || l > 3) return -1;
  return p.nodes[j].lanes[0][l - 1];
}

// Whether an exit bit of the curve marks a prefab node whose map node passes the test.
template <typename F>
bool any_exit(const map_data_t& map, const edge_t& e, const prefab_def_t& p, const prefab_curve_t& c, F test) {
  // Bit j of the flags stands for prefab node j. The limit of 32 keeps the shift within the width
  // of the mask.
  for (int32_t j = 0; j < p.node_count && j < 32; ++j) {
    if (!(c.flags & (1u << j))) continue;
    const node_t* n = node_at(map, map_node_of(e, p, j));
    if (n && test(*n)) return true;
  }
  return false;
}
bool exits_open(const map_data_t& map, const edge_t& e, const prefab_def_t& p, const prefab_curve_t& c) {
  return any_exit(map, e, p, c, [](const node_t& n) { return !(n.flags & NODE_NO_TRAFFIC); });
}
// The test on t comes first because -1 also marks a missing edge and would match a node at the end
// of the map.
bool exits_to(const map_data_t& map, const edge_t& e, const prefab_def_t& p, const prefab_curve_t& c, int32_t t) {
  return t >= 0 && any_exit(map, e, p, c, [t](const node_t& n) { return n.forward_edge == t || n.backward_edge == t; });
}

// The route edge n entries ahead in the travel direction; -1 past either end.
int32_t route_ahead(const car_route_t& r, int32_t n) {
  if (!r.edges) return -1;
  const int32_t i = r.index + (r.from_end ? -n : n);
  return i >= 0 && i < r.count ? r.edges[i] : -1;
}

// The lane's curve along road edge e, from the node it starts at.
void road_lane_curve(const map_data_t& map, const edge_t& e, int32_t lane, vec_t cp[4]) {
  const node_t& a = map.node_array[e.nodes[0]];
  const node_t& b = map.node_array[e.nodes[1]];
  const float third = e.road.length / 3.0f;
  if (lane > 0) {
    cp[0] = vec_t(a.position), cp[1] = vec_t(a.direction) * third;
    cp[2] = vec_t(b.position), cp[3] = vec_t(b.direction) * third;
  } else {
    cp[0] = vec_t(b.position), cp[1] = vec_t(b.direction) * -third;
    cp[2] = vec_t(a.position), cp[3] = vec_t(a.direction) * -third;
  }
}

void curve_at_f(const vec_t& p0, const vec_t& v0, const vec_t& p1, const vec_t& v1, float f, vec_t* q, vec_t* t) {
  smooth_curve(p0.data(), v0.data(), p1.data(), v1.data(), f, q->data(), t ? t->data() : nullptr);
}
void car_curve_at(const car_path_t& car, float f, vec_t* q, vec_t* t) {
  curve_at_f(car.start_point, car.start_tangent, car.end_point, car.end_tangent, f, q, t);
}

// A change of one unit or less is not blended at all and the start value holds for the whole edge.
// Start 4 and change 3 give 5.5 halfway; start 4 and change 0.8 stay at 4.
float blended(float start, float change, float f) { return std::fabs(change) > 1.0f ? start + f * change : start; }

// The car's point on its lane: the curve's point moved sideways and raised by the offsets at f.
vec_t lane_point(const car_path_t& car, const vec_t& q, const vec_t& t, float f) {
  return q + t.cross(up) * blended(car.lateral_start, car.lateral_change, f) +
         up * blended(car.height_start, car.height_change, f);
}

void set_pose(car_path_t& car, const vec_t& p, const vec_t& t) {
  car.position = p;
  car.direction = t;
  car.orientation.set_cartes(t);
}

// Fraction along a path; a path of no length counts as passed.
float path_fraction(float distance, float length) { return length > 0.0f ? distance / length : 2.0f; }

// Drives d on by the step along the car's curve, lane offsets optional; false once past its end.
bool drive_along(car_path_t& car, float& d, float step, bool offsets) {
  // d keeps its overshoot when the end is passed, and the pose is left alone; callers turn the
  // overshoot into time. At speed 10, a step of 0.5 takes d from 48 to 53 on a path of 50, so 3
  // units are too many and 0.3 of the step remains. Exactly at the end still counts as on the
  // curve.
  d += step * car.speed;
  const float f = path_fraction(d, car.path_length);
  if (f > 1.0f) return false;
  vec_t q, t;
  car_curve_at(car, f, &q, &t);
  set_pose(car, offsets ? lane_point(car, q, t, f) : q, t);
  return true;
}
// The time a car needs for the distance; a car that stands needs none.
float time_for(float excess, float speed) { return speed > 0.0f ? std::max(0.0f, excess) / speed : 0.0f; }

void traffic_force(lane_world_t& w, car_path_t& car, int32_t lane) {
  if (traffic_calls_t* t = w.lane_traffic()) t->force_lane(car, lane);
}
// The lane is set before the service is asked, so it holds even when there is no traffic service.
void traffic_append(lane_world_t& w, car_path_t& car, int32_t road, int32_t lane) {
  car.lane = lane;
  if (traffic_calls_t* t = w.lane_traffic()) t->append_to_lane(car, road, lane);
}
void traffic_pop(lane_world_t& w, car_path_t& car) {
  if (traffic_calls_t* t = w.lane_traffic()) t->pop_lane_leader(car);
}

// Lanes move one toward the middle, except the innermost, which can only go outward: 3 gives 2, 1
// gives 2, -1 gives -2.
int32_t narrower_or_wider(int32_t lane) {
  const int32_t l = std::abs(lane);
  return sign_of(lane) * (l > 1 ? l - 1 : l + 1);
}

// Before a junction: a lane whose way through the prefab does not continue is left.
void force_junction_lane(lane_world_t& w, car_path_t& car, const edge_t& pe, const prefab_def_t& p, int32_t node) {
  const map_data_t& map = w.lane_map();
  const prefab_curve_t* k = curve_at(p, entry_curve(p, prefab_node_of(pe, p, node), car.lane));
  if (!k) return;
  // A car without a route only needs some exit open to traffic. A car on a route needs the exit
  // that leads to its next road.
  if (car.free_driving) {
    if (k->flags & CURVE_NOT_FROM_LANE) traffic_force(w, car, sign_of(car.lane) * (std::abs(car.lane) + 1));
    if (!exits_open(map, pe, p, *k)) traffic_force(w, car, narrower_or_wider(car.lane));
    return;
  }
  // The car is still on the road before the junction, so the prefab is one entry ahead and the
  // road behind it two. Near the end of the route there is no such entry and the lane is kept.
  const int32_t t = route_ahead(car.route, 2);
  if (t >= 0 && !exits_to(map, pe, p, *k, t)) traffic_force(w, car, narrower_or_wider(car.lane));
}

// The map node through which curve k leaves prefab edge e, the edge beyond
// it (-1 none) and the exit lane; false when no node lists k as its exit.
bool curve_exit_edge(const map_data_t& map, int32_t e, const prefab_def_t& p, int32_t k, int32_t* node,
                     int32_t* next, int32_t* lane) {
  int32_t j = -1;
  if (!find_curve_exit(p, k, &j, lane)) return false;
  *node = map_node_of(map.edge_array[e], p, j);
  // A node joins two edges, and the one that is not e lies beyond: with forward edge 7 and
  // backward edge 4, leaving edge 7 leads to 4.
  const node_t* n = node_at(map, *node);
  *next = !n ? -1 : n->forward_edge == e ? n->backward_edge : n->forward_edge;
  return true;
}

void connection_problem(const prefab_curve_t& k, const prefab_def_t& p) {
  // The sixteen raw bytes need not contain a terminator, so one is added behind them.
  char name[17];
  std::memcpy(name, k.raw, 16);
  name[16] = '\0';
  road_error("Curve %s on prefab %s has a connection problem !!", name, p.path);
}

// Leaving a prefab edge at the end of curve k: the time left for the next pass, or -1.
float leave_prefab(lane_world_t& w, int32_t e, car_path_t& car, const prefab_def_t& p, int32_t k, float step) {
  const map_data_t& map = w.lane_map();
  car.piece = -1;
  int32_t node = -1, next = -1, lane = 0;
  // A curve with neither a successor nor an exit node leads nowhere. The car is taken off the map,
  // and the negative result ends the update.
  if (!curve_exit_edge(map, e, p, k, &node, &next, &lane)) {
    connection_problem(p.curves[k], p);
    car.edge = -1;
    car.path_ready = false;
    car.distance = 0.0f;
    return -1.0f;
  }
  // enter_prefab finds its entry curve from entry_node, so this must be set before the call below.
  car.entry_node = node;
  if (next < 0) {
    car.edge = -1;
    return -1.0f;
  }
  car.edge = next;
  const edge_t* ne = edge_at(map, next);
  if (is_prefab(ne)) {
    enter_prefab(w, next, car, lane);
  } else if (is_road(ne)) {
    // The exit lane is always positive. If the car joins the road at its nodes[1] it drives toward
    // nodes[0], so exit lane 2 becomes lane -2.
    traffic_append(w, car, ne->road.component, ne->nodes[1] == node ? -lane : lane);
    // The service gets the whole car and may have changed its edge; offsets are only worked out if
    // the car is still on this road.
    if (car.edge == next) set_car_lane_offsets(w, next, car);
  }
  car.path_ready = false;
  car.distance = 0.0f;
  car.piece = -1;
  // Nothing was driven here, so the whole step is passed on.
  return step;
}

}  // namespace

// A matrix the world already holds for the edge wins; the placement is computed only when there is
// none.
void prefab_placement(const lane_world_t& world, const edge_t& edge, const prefab_def_t& prefab, float out[16]) {
  if (const float* m = world.lane_segment_matrix(edge)) {
    matrix_copy(out, m);
    return;
  }
  prefab_edge_matrix(world.lane_map(), edge, prefab, out);
}

void prefab_edge_matrix(const map_data_t& map, const edge_t& edge, const prefab_def_t& prefab, float out[16]) {
  const float yaw[3] = {0.0f, static_cast<float>(edge.prefab.rotation_y), 0.0f};
  const float roll[3] = {0.0f, 0.0f, static_cast<float>(edge.prefab.rotation_z)};
  float r1[16], r2[16];
  matrix_set_rotate(r1, yaw);
  matrix_set_rotate(r2, roll);
  mult_matrix_matrix_no(out, r2, r1);
  // Slot 0 of the edge holds the prefab node numbered origin. The rotation alone moves that node
  // to some point, and the difference to the map node is the shift: turned to x 10 with the map
  // node at x 110, the prefab moves by 100. Without a valid node or origin the matrix stays a pure
  // rotation.
  const node_t* slot0 = node_at(map, edge.nodes[0]);
  const int32_t origin = edge.prefab.origin;
  if (!slot0 || origin < 0 || origin >= prefab.node_count) return;
  float turned[3];
  _mult_point_matrix_fast(turned, prefab.nodes[origin].position, out);
  const float move[3] = {slot0->position[0] - turned[0], slot0->position[1] - turned[1],
                         slot0->position[2] - turned[2]};
  matrix_translate_right(out, move);
}

// The offsets are cleared before any check, so an edge without a look leaves the car on the bare
// centre curve. Needs car.lane to be set already.
bool set_car_lane_offsets(lane_world_t& world, int32_t e, car_path_t& car) {
  const map_data_t& map = world.lane_map();
  const edge_t* edge = edge_at(map, e);
  const road_look_t* look = is_road(edge) ? world.lane_road_look(*edge) : nullptr;
  car.lateral_start = car.lateral_change = car.height_start = car.height_change = 0.0f;
  if (!look) return false;
  const node_t* first = node_at(map, edge->nodes[0]);
  const edge_t* prev = first ? edge_at(map, first->backward_edge) : nullptr;
  const road_look_t* prev_look = is_road(prev) ? world.lane_road_look(*prev) : nullptr;
  const float left = static_cast<float>(edge->road.left.height_offset);
  const float right = static_cast<float>(edge->road.right.height_offset);
  // Widths and heights change over the length of this edge, from the previous road's values at
  // nodes[0] to its own at nodes[1]. A car driving backward meets them the other way round. With
  // dims[1] of 2 here and 5 before, lane 1 starts at 5 and changes by -3, lane -1 starts at 2 and
  // changes by 3.
  if (prev_look) {
    if (car.lane < 1) {
      car.lateral_start = look->dims[1];
      car.lateral_change = prev_look->dims[1] - look->dims[1];
      car.height_start = left;
      car.height_change = static_cast<float>(prev->road.left.height_offset) - left;
    } else {
      car.lateral_start = prev_look->dims[1];
      car.lateral_change = look->dims[1] - prev_look->dims[1];
      car.height_start = static_cast<float>(prev->road.right.height_offset);
      car.height_change = right - car.height_start;
    }
  } else {
    car.lateral_start = look->dims[1];
    car.height_start = car.lane < 1 ? left : right;
  }
  // Moves to the middle of the lane: half a lane width for lane 1, one and a half for lane 2. Only
  // the start needs it, because the change is a difference.
  car.lateral_start += static_cast<float>(std::abs(car.lane)) * lane_width - lane_width / 2;
  return true;
}

bool place_car_on_edge(lane_world_t& world, car_path_t& car, int32_t e, float speed, int32_t lane, float fraction) {
  const edge_t* edge = edge_at(world.lane_map(), e);
  // All refusals come before the first write, so a refused car is unchanged.
  if (!is_road(edge) || (edge->flags & EDGE_NO_TRAFFIC) || !world.lane_road_look(*edge)) return false;
  car.lane = lane;
  car.edge = e;
  set_car_lane_offsets(world, e, car);
  car.entry_node = lane > 0 ? edge->nodes[0] : edge->nodes[1];
  car.speed = speed;
  car.distance = fraction * edge->road.length;
  car.lane_change = false;
  car.path_ready = false;
  // The car has no pose yet; this first short update builds the curve from the fields above and
  // sets position and direction.
  update_car_path(world, car, placement_step);
  return true;
}

bool place_car_from_edge(lane_world_t& world, car_path_t& car, int32_t e, int32_t n, float speed, int32_t* out_sign,
                         float fraction) {
  const map_data_t& map = world.lane_map();
  const edge_t* edge = edge_at(map, e);
  if (!edge) return false;
  const node_t* first = node_at(map, edge->nodes[0]);
  // The car is headed toward edge n: if n touches nodes[0] it gets lane -1, which runs there.
  // Otherwise it gets lane 1, also when n touches neither end. The sign is reported even if the
  // placement is then refused.
  const int32_t sign = first && (first->forward_edge == n || first->backward_edge == n) ? -1 : 1;
  if (out_sign) *out_sign = sign;
  return place_car_on_edge(world, car, e, speed, sign, fraction);
}

// Moves the route by at most one entry, and only when the current entry is not the car's edge. It
// runs on each pass of update_car_path, so it keeps up with a car that crosses several edges in
// one step. At the last entry the index stays.
void advance_car_route(car_path_t& car) {
  car_route_t& r = car.route;
  if (!r.edges || r.count <= 0 || r.index < 0 || r.index >= r.count) return;
  if (r.edges[r.index] == car.edge) return;
  const int32_t i = r.index + (r.from_end ? -1 : 1);
  if (i >= 0 && i < r.count) r.index = i;
}

void update_car_path(lane_world_t& world, car_path_t& car, float step) {
  for (int pass = 0; pass < max_path_passes; ++pass) {
    // The followers may take the car off the map and still return time left, so the edge is tested
    // again on each pass.
    if (car.edge < 0) return;
    if (!car.free_driving && car.route.count > 0) advance_car_route(car);
    const edge_t* edge = edge_at(world.lane_map(), car.edge);
    if (is_road(edge))
      step = follow_road_lane(world, car.edge, car, step);
    else if (is_prefab(edge))
      step = follow_prefab_curve(world, car.edge, car, step);
    else
      return;
    // Zero is not the end: a car that stands still gets its pose on the new curve in the next
    // pass.
    if (step < 0.0f) return;
  }
  // Only reached when every pass ended with time left, as on a ring of very short edges.
  road_error("Traffic car on edge %d passes more than %d edges and curves in one step; it stops", car.edge,
             max_path_passes);
  car.edge = -1;
}

float follow_road_lane(lane_world_t& world, int32_t e, car_path_t& car, float step) {
  const map_data_t& map = world.lane_map();
  const edge_t& edge = map.edge_array[e];
  car.curve_flags = 0;
  // The node the lane runs toward, and below it the edge behind that node in the same direction.
  const int32_t junction = car.lane > 0 ? edge.nodes[1] : edge.nodes[0];
  const node_t* jn = node_at(map, junction);
  const int32_t next = !jn ? -1 : car.lane > 0 ? jn->forward_edge : jn->backward_edge;
  const edge_t* next_edge = edge_at(map, next);
  // Runs at most one lane change to its end and then the normal lane. A finished change clears
  // path_ready, so the second round rebuilds the road curve that the change had replaced.
  for (;;) {
    if (!car.path_ready) {
      car.junction_ahead = false;
      vec_t cp[4];
      road_lane_curve(map, edge, car.lane, cp);
      car.start_point = cp[0], car.start_tangent = cp[1], car.end_point = cp[2], car.end_tangent = cp[3];
      if (is_prefab(next_edge)) {
        car.junction_ahead = true;
        if (const prefab_def_t* p = world.lane_prefab(*next_edge)) force_junction_lane(world, car, *next_edge, *p, junction);
      }
      car.path_length = edge.road.length;
      car.path_ready = true;
    }
    if (!car.lane_change) break;
    // The lane-change curve already ends in the new lane: no offsets.
    if (drive_along(car, car.lane_change_distance, step, false)) return -1.0f;
    if (traffic_calls_t* t = world.lane_traffic()) t->resume_car(car);
    car.lane_change = false;
    car.path_ready = false;
    // path_length is still the length of the lane-change curve here; the rebuild at the top of the
    // loop replaces it with the road's. car.distance already stands at the point where the change
    // ends, set by plan_lane_change.
    step = time_for(car.lane_change_distance - car.path_length, car.speed);
  }
  if (drive_along(car, car.distance, step, true)) return -1.0f;
  // Taken before distance is reset and the edge changes, because both values belong to the road
  // just left.
  const float left = time_for(car.distance - car.path_length, car.speed);
  if (is_prefab(next_edge)) traffic_pop(world, car);
  car.entry_node = junction;
  car.edge = next;
  if (is_prefab(next_edge)) {
    enter_prefab(world, next, car, car.lane);
    // The next pass adds one before it reads a piece, so -1 makes it begin with piece 0.
    car.piece = -1;
  } else if (is_road(next_edge)) {
    set_car_lane_offsets(world, next, car);
  }
  car.distance = 0.0f;
  car.path_ready = false;
  return left;
}

float follow_prefab_curve(lane_world_t& world, int32_t e, car_path_t& car, float step) {
  const map_data_t& map = world.lane_map();
  const edge_t& edge = map.edge_array[e];
  const prefab_def_t* p = world.lane_prefab(edge);
  const prefab_curve_t* k = p ? curve_at(*p, car.prefab_curve) : nullptr;
  if (!k) {
    car.edge = -1;
    return -1.0f;
  }
  float m[16];
  if (!car.path_ready) {
    // A cleared path_ready means the last piece is finished. With three pieces the index runs 0,
    // 1, 2, and at 3 the car needs another curve.
    car.piece += 1;
    car.junction_ahead = false;
    if (car.piece >= k->point_count) {
      traffic_pop(world, car);
      // Without a first successor the curve ends at the border of the prefab.
      if (k->next[0] < 0) return leave_prefab(world, e, car, *p, car.prefab_curve, step);
      int32_t choice = k->next[0];
      if (k->next[1] >= 0)
        choice = car.free_driving ? pick_next_curve_free(world, *k, *p, e)
                                  : pick_next_curve_on_route(world, car, *k, *p, e);
      k = curve_at(*p, choice);
      if (!k) {
        car.edge = -1;
        return -1.0f;
      }
      car.prefab_curve = choice;
      car.piece = 0;
      traffic_append(world, car, prefab_road_id(e, choice), prefab_lane(choice));
      // Joining the new lane may have moved the car to another edge, where this prefab and curve
      // no longer apply.
      if (car.edge != e) return -1.0f;
    }
    prefab_placement(world, edge, *p, m);
    car.path_length = 0.0f;
    car.curve_flags = k->flags;
    // A curve without pieces keeps length 0, which counts as passed. The overshoot is then the
    // whole distance of the step, so a moving car loses no time on it.
    if (car.piece < k->point_count) {
      const int32_t i = car.piece;
      const float length = static_cast<float>(k->words[i]);
      _mult_point_matrix_fast(car.start_point.data(), k->vectors[0][i], m);
      _mult_point_matrix_fast(car.end_point.data(), k->vectors[2][i], m);
      // Directions are rotated without being shifted, then stretched to a third of the piece's
      // length as on roads.
      _mult_normal_matrix_fast(car.start_tangent.data(), k->vectors[1][i], m);
      _mult_normal_matrix_fast(car.end_tangent.data(), k->vectors[3][i], m);
      car.start_tangent *= length / 3.0f;
      car.end_tangent *= length / 3.0f;
      car.path_length = length;
    }
    car.path_ready = true;
  }
  // Prefab curves already run along the lane itself, so no offsets are added.
  if (drive_along(car, car.distance, step, false)) return -1.0f;
  const float left = time_for(car.distance - car.path_length, car.speed);
  car.path_ready = false;
  car.distance = 0.0f;
  return left;
}

bool find_curve_exit(const prefab_def_t& prefab, int32_t k, int32_t* node, int32_t* lane) {
  // The first match wins. On false, node and lane are left as they were.
  for (int32_t j = 0; j < prefab.node_count; ++j)
    for (int32_t l = 0; l < 3; ++l)
      if (prefab.nodes[j].lanes[1][l] == k) {
        *node = j;
        *lane = l + 1;
        return true;
      }
  return false;
}

void enter_prefab(lane_world_t& world, int32_t e, car_path_t& car, int32_t lane) {
  const edge_t* edge = edge_at(world.lane_map(), e);
  const prefab_def_t* p = edge ? world.lane_prefab(*edge) : nullptr;
  // c is -1 whenever p is null, so the range test below never reads a null prefab. The callers
  // must have set car.entry_node to the node the car comes through.
  const int32_t c = p ? entry_curve(*p, prefab_node_of(*edge, *p, car.entry_node), lane) : -1;
  car.prefab_curve = c;
  if (c < 0 || c >= p->curve_count) {
    car.edge = -1;
    return;
  }
  traffic_append(world, car, prefab_road_id(e, c), prefab_lane(c));
}

void plan_lane_change(lane_world_t& world, car_path_t& car) {
  const map_data_t& map = world.lane_map();
  const edge_t* edge = edge_at(map, car.edge);
  if (!is_road(edge) || !world.lane_road_look(*edge)) return;
  // car.lane must already be the new lane. path_ready is left alone: if it were cleared, the next
  // follow_road_lane would write the road curve over the one planned here.
  car.lane_change = true;
  car.lane_change_distance = 0.0f;
  set_car_lane_offsets(world, car.edge, car);
  const float length = edge->road.length;
  // The change ends where the car would be after two units of time, or at least the minimum ahead,
  // and never beyond the end of the edge. distance jumps there at once, while lane_change_distance
  // counts the way along the bending curve.
  car.distance += std::max(2.0f * car.speed, lane_change_min_ahead);
  float f = path_fraction(car.distance, length);
  if (f > 1.0f) {
    f = 1.0f;
    car.distance = length;
  }
  vec_t cp[4], q, t;
  road_lane_curve(map, *edge, car.lane, cp);
  curve_at_f(cp[0], cp[1], cp[2], cp[3], f, &q, &t);
  // The curve starts from the present pose, so the car does not jump, and ends on the new lane
  // with its offsets at f already included.
  car.start_point = car.position;
  car.start_tangent = car.direction;
  car.end_point = lane_point(car, q, t, f);
  car.end_tangent = t;
  // The length of the curve that will be driven, its tangents still of unit length.
  float sum = 0.0f;
  vec_t prev = car.start_point;
  // Twenty straight chords stand in for the arc. The tangents are scaled only afterwards, because
  // their scale depends on this sum.
  for (int i = 1; i <= 20; ++i) {
    vec_t p;
    curve_at_f(car.start_point, car.start_tangent, car.end_point, car.end_tangent, 0.05f * static_cast<float>(i), &p,
               nullptr);
    sum += (p - prev).length();
    prev = p;
  }
  car.path_length = sum;
  car.start_tangent *= sum / 3.0f;
  car.end_tangent *= sum / 3.0f;
}

void collect_lanes_ahead(lane_world_t& world, car_path_t& car, int32_t e, const prefab_def_t& prefab,
                         const float placement[16], int32_t curve) {
  struct walk_t {
    lane_world_t& world;
    car_path_t& car;
    int32_t e;
    const prefab_def_t& p;
    const float* m;
    // Walks depth first through the successors. Curves are not checked for repeats, so one reached
    // by two ways is listed twice.
    void operator()(int32_t c, int depth) {
      const prefab_curve_t* k = curve_at(p, c);
      if (!k || depth > max_collect_depth) return;
      // The car's own curve is no lane ahead and is left out.
      if (c != car.prefab_curve) car.lanes_ahead.push_back(lane_ahead_id(prefab_road_id(e, c), prefab_lane(c)));
      if (k->point_count > 0) {
        vec_t end;
        _mult_point_matrix_fast(end.data(), k->vectors[2][k->point_count - 1], m);
        // Successors are followed only while this curve's end is within reach of the car, compared
        // as squares to avoid a root.
        if ((end - car.position).length_sq() < look_ahead_distance2)
          for (int32_t n : k->next)
            if (n >= 0) (*this)(n, depth + 1);
      }
      // Only a curve that ends the prefab adds the road behind it, and it does so even if its end
      // is out of reach.
      if (k->next[0] >= 0) return;
      const map_data_t& map = world.lane_map();
      int32_t node = -1, next = -1, lane = 0;
      if (!curve_exit_edge(map, e, p, c, &node, &next, &lane)) return;
      const edge_t* ne = edge_at(map, next);
      if (is_road(ne)) car.lanes_ahead.push_back(lane_ahead_id(ne->road.component, ne->nodes[1] == node ? -lane : lane));
    }
  };
  walk_t{world, car, e, prefab, placement}(curve, 0);
}

void look_ahead_junction(lane_world_t& world, car_path_t& car) {
  const map_data_t& map = world.lane_map();
  car.lanes_ahead.clear();
  const edge_t* edge = edge_at(map, car.edge);
  if (is_road(edge)) {
    car.right_of_way = -1;
    // Far from the end of its curve the car has nothing ahead: the list stays empty and
    // right_of_way stays -1.
    if ((car.position - car.end_point).length_sq() >= look_ahead_distance2) return;
    const int32_t junction = car.lane > 0 ? edge->nodes[1] : edge->nodes[0];
    const node_t* jn = node_at(map, junction);
    const int32_t next = !jn ? -1 : car.lane > 0 ? jn->forward_edge : jn->backward_edge;
    const edge_t* pe = edge_at(map, next);
    const prefab_def_t* p = is_prefab(pe) ? world.lane_prefab(*pe) : nullptr;
    if (!p) return;
    const int32_t n = prefab_node_of(*pe, *p, junction);
    const int32_t c = entry_curve(*p, n, car.lane);
    const prefab_curve_t* k = curve_at(*p, c);
    if (!k) return;
    float m[16];
    prefab_placement(world, *pe, *p, m);
    if (pe->prefab.traffic_lights != 0) {
      if (k->point_count > 0) _mult_point_matrix_fast(car.stop_point.data(), k->vectors[0][0], m);
      // Starts at 1, becomes 3 for the innermost lane unless kind_1 holds, and gains 4 for one
      // group of nodes. On a four-node prefab, lane 1 entering at node 1 with a model that is not
      // one-headed gets 3 + 4 = 7.
      car.right_of_way = 1;
      const bool three = p->node_count == 3;
      // Light models are stored by edge slot, not by prefab node, so the node is turned back by
      // origin.
      const int32_t slot = wrap(n - pe->prefab.origin, p->node_count);
      const traffic_light_model_t* model = slot < 4 ? world.lane_light_model(pe->prefab.traffic_light_models[slot]) : nullptr;
      const bool kind_1 = (three && n == 0) || (model && model->flags == TRAFFIC_LIGHT_ONE_HEAD);
      if (std::abs(car.lane) == 1 && !kind_1) car.right_of_way = 3;
      if (three ? n != 2 : n % 2 == 1) car.right_of_way = static_cast<int16_t>(car.right_of_way + 4);
    }
    // Two zeros come first, as in the case without a successor below, so the walked lanes follow
    // them.
    car.lanes_ahead.push_back(0);
    car.lanes_ahead.push_back(0);
    // With no own curve, the walk lists the entry curve too. enter_prefab sets the field again
    // when the car gets there.
    car.prefab_curve = -1;
    collect_lanes_ahead(world, car, next, *p, m, c);
    return;
  }
  if (!is_prefab(edge)) return;
  const prefab_def_t* p = world.lane_prefab(*edge);
  const prefab_curve_t* k = p ? curve_at(*p, car.prefab_curve) : nullptr;
  if (!k) return;
  car.right_of_way = (k->flags & CURVE_RIGHT_OF_WAY) ? 0 : -1;
  if (const prefab_curve_t* n = curve_at(*p, k->next[0])) {
    // These are the other curves named by the successor. An empty entry is kept as 0, while the
    // car's own curve is skipped.
    for (int32_t o : n->other)
      if (o != car.prefab_curve)
        car.lanes_ahead.push_back(o < 0 ? 0 : lane_ahead_id(prefab_road_id(car.edge, o), prefab_lane(o)));
  } else {
    car.lanes_ahead.push_back(0);
    car.lanes_ahead.push_back(0);
  }
  float m[16];
  prefab_placement(world, *edge, *p, m);
  collect_lanes_ahead(world, car, car.edge, *p, m, car.prefab_curve);
}

namespace {

bool usable(const lane_world_t& w, const edge_t& e, const prefab_def_t& p, int32_t c) {
  const prefab_curve_t* k = curve_at(p, c);
  return k && !(k->flags & CURVE_NOT_FROM_LANE) && exits_open(w.lane_map(), e, p, *k);
}

}  // namespace

int32_t pick_next_curve_free(lane_world_t& world, const prefab_curve_t& k, const prefab_def_t& prefab, int32_t e) {
  const edge_t& edge = world.lane_map().edge_array[e];
  if (k.next[2] < 0) {
    // Takes the first of two curves three times out of four for an even draw. If the drawn one is
    // not usable, the other is taken without a test, so the car still gets a curve.
    const int first = world.lane_random() < 0.75f ? 0 : 1;
    return usable(world, edge, prefab, k.next[first]) ? k.next[first] : k.next[1 - first];
  }
  int start = 0;
  // With three curves and even draws the starts have shares of 0.75, 0.1875 and 0.0625. The search
  // then goes round from there: start 2 tries 2, 0, 1.
  if (world.lane_random() >= 0.75f) start = world.lane_random() < 0.75f ? 1 : 2;
  for (int i = 0; i < 3; ++i) {
    const int32_t c = k.next[(start + i) % 3];
    if (usable(world, edge, prefab, c)) return c;
  }
  return k.next[start];
}

int32_t pick_next_curve_on_route(lane_world_t& world, const car_path_t& car, const prefab_curve_t& k,
                                 const prefab_def_t& prefab, int32_t e) {
  const map_data_t& map = world.lane_map();
  const edge_t& edge = map.edge_array[e];
  // The car is on the prefab itself, so the road it wants is one entry ahead, not two as before
  // the junction. At the end of the route this is -1 and no curve leads there.
  const int32_t t = route_ahead(car.route, 1);
  auto leads = [&](int32_t c) {
    const prefab_curve_t* n = curve_at(prefab, c);
    return n && exits_to(map, edge, prefab, *n, t);
  };
  if (k.next[2] >= 0) {
    for (int32_t c : k.next)
      if (leads(c)) return c;
    return k.next[0];
  }
  const prefab_curve_t* a = curve_at(prefab, k.next[0]);
  const prefab_curve_t* b = curve_at(prefab, k.next[1]);
  // Only one of two curves is tested and the other is the fallback. The second is the one tested
  // when it alone carries CURVE_NOT_FROM_LANE, so that curve is taken only if it leads to the
  // route's next edge.
  const bool second = a && b && !(a->flags & CURVE_NOT_FROM_LANE) && (b->flags & CURVE_NOT_FROM_LANE);
  const int tested = second ? 1 : 0;
  return leads(k.next[tested]) ? k.next[tested] : k.next[1 - tested];
}
