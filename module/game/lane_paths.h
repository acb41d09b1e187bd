// The lane paths of traffic cars: a car follows a cubic curve along its lane
// on a road edge, or the pieces of a prefab's curves through a junction, and
// passes on to the next edge or curve with the time left over. Before a
// junction it is made to change to a lane whose way through continues; in a
// junction it picks the next curve at random or along its route; a lane
// change gets a curve of its own; and the look-ahead tells the traffic the
// right of way at the junction in front and the lanes that may be in the way.
//
// Lane ids: a road's lanes are its traffic id (the edge's component) and the
// signed lane; curve c of prefab edge e is road (e + 3000) x 100 + c / 6,
// lane c % 6 - 3. The lanes-ahead list stores road x 256 + (lane & 255).
#pragma once

#include <cstdint>

#include "base/car_path.h"
#include "game/traffic_calls.h"

struct edge_t;
struct road_look_t;
struct prefab_def_t;
struct prefab_curve_t;
struct traffic_light_model_t;
class map_data_t;

// What the lane paths need of the game world; the game controller answers.
class lane_world_t {
 public:
  virtual const map_data_t& lane_map() const = 0;
  // Null for an edge without one.
  virtual const road_look_t* lane_road_look(const edge_t& edge) const = 0;
  virtual const prefab_def_t* lane_prefab(const edge_t& edge) const = 0;
  // Null for -1 or an index outside the table.
  virtual const traffic_light_model_t* lane_light_model(int32_t model) const = 0;
  // The world matrix of the prefab edge's built segment; null when none is built.
  virtual const float* lane_segment_matrix(const edge_t& edge) const = 0;
  // The controller's randomizer: 0 .. 1.
  virtual float lane_random() = 0;
  // Null without traffic: the calls are skipped.
  virtual traffic_calls_t* lane_traffic() = 0;

 protected:
  ~lane_world_t() = default;
};

inline constexpr float lane_width = 400.0f;
inline constexpr float lane_change_min_ahead = 2400.0f;
inline constexpr float look_ahead_distance2 = 1.6e7f;  // 4000 units
inline constexpr float placement_step = 0.005f;
// Edges and pieces one update may pass; a car that would pass more stops.
inline constexpr int max_path_passes = 64;

enum : uint32_t {
  CURVE_RIGHT_OF_WAY = 0x1000,  // right of way 0
  CURVE_NOT_FROM_LANE = 0x4000,  // not to be taken into the junction from its lane
};

inline int32_t prefab_road_id(int32_t edge, int32_t curve) { return (edge + 3000) * 100 + curve / 6; }
inline int32_t prefab_lane(int32_t curve) { return curve % 6 - 3; }
inline int32_t lane_ahead_id(int32_t road, int32_t lane) { return road * 256 + (lane & 255); }

// The placement of a prefab edge: its segment's matrix, or the rotations
// about Z then Y and the translation that puts the origin node onto the
// edge's first map node.
void prefab_placement(const lane_world_t& world, const edge_t& edge, const prefab_def_t& prefab, float out[16]);
// The rotations and translation alone, as the edge places its prefab
// whether or not a segment is built.
void prefab_edge_matrix(const map_data_t& map, const edge_t& edge, const prefab_def_t& prefab, float out[16]);

// The lateral and height offsets of the car's lane on road edge e; false
// (offsets 0) for an edge without road look.
bool set_car_lane_offsets(lane_world_t& world, int32_t e, car_path_t& car);
// False unless e is a road edge with a road look that takes traffic.
bool place_car_on_edge(lane_world_t& world, car_path_t& car, int32_t e, float speed, int32_t lane, float fraction);
// Placed driving towards neighbour edge n; the lane's sign goes to out_sign.
bool place_car_from_edge(lane_world_t& world, car_path_t& car, int32_t e, int32_t n, float speed, int32_t* out_sign,
                         float fraction);
void update_car_path(lane_world_t& world, car_path_t& car, float step);
// The route index follows the car's edge, one entry per call.
void advance_car_route(car_path_t& car);
// One pass on road edge e, or a prefab edge e: the time left over for the
// next pass, or a negative value when the car is done for this step.
float follow_road_lane(lane_world_t& world, int32_t e, car_path_t& car, float step);
float follow_prefab_curve(lane_world_t& world, int32_t e, car_path_t& car, float step);
// Prefab node and lane (1 .. 3) whose exit curves hold curve k; false when none.
bool find_curve_exit(const prefab_def_t& prefab, int32_t k, int32_t* node, int32_t* lane);
void enter_prefab(lane_world_t& world, int32_t e, car_path_t& car, int32_t lane);
// After the traffic has set the car's new lane.
void plan_lane_change(lane_world_t& world, car_path_t& car);
void look_ahead_junction(lane_world_t& world, car_path_t& car);
void collect_lanes_ahead(lane_world_t& world, car_path_t& car, int32_t e, const prefab_def_t& prefab,
                         const float placement[16], int32_t curve);
int32_t pick_next_curve_free(lane_world_t& world, const prefab_curve_t& k, const prefab_def_t& prefab, int32_t e);
int32_t pick_next_curve_on_route(lane_world_t& world, const car_path_t& car, const prefab_curve_t& k,
                                 const prefab_def_t& prefab, int32_t e);
