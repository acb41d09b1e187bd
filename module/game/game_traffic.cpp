// The game controller as the traffic's world: a car record is a lane path,
// placed and moved by the lane paths on the controller's own map, with the
// traffic pinned for the lane calls the paths make back into it.
#include "actors/traffic/traffic.h"
#include "base/item_lock.h"
#include "game/game_ctrl.h"
#include "road/map/map_records.h"
#include "road/resources/resource_records.h"
#include "road/resources/resource_server.h"
#include "road/segments/segment.h"

template <class F>
void game_ctrl_t::with_lane_traffic(F&& fn) {
  // A call from inside another (a placement's first step) keeps the outer pin.
  if (lane_traffic_ || !traffic || !citem_acquire(traffic)) {
    fn();
    return;
  }
  lane_traffic_ = traffic_cast_(entity_of_item(traffic));
  fn();
  lane_traffic_ = nullptr;
  citem_release(traffic);
}

bool game_ctrl_t::place_car_on_edge(traffic_car_t& car, int32_t edge, float speed, int32_t lane, float fraction) {
  bool placed = false;
  with_lane_traffic([&] { placed = ::place_car_on_edge(*this, car, edge, speed, lane, fraction); });
  if (placed) car.path_flags |= 1u;
  return placed;
}

bool game_ctrl_t::place_car_from_edge(traffic_car_t& car, int32_t edge, int32_t neighbour, float speed, int32_t* side,
                                      float fraction) {
  bool placed = false;
  with_lane_traffic([&] { placed = ::place_car_from_edge(*this, car, edge, neighbour, speed, side, fraction); });
  if (placed) car.path_flags |= 1u;
  return placed;
}

void game_ctrl_t::update_car_path(traffic_car_t& car, float dt) {
  with_lane_traffic([&] { ::update_car_path(*this, car, dt); });
}

void game_ctrl_t::look_ahead_junction(traffic_car_t& car) { ::look_ahead_junction(*this, car); }

void game_ctrl_t::plan_lane_change(traffic_car_t& car) { ::plan_lane_change(*this, car); }

const traffic_light_model_t* game_ctrl_t::lane_light_model(int32_t model) const {
  const resource_server_t* rs = resource_server;
  if (!rs || !rs->traffic_light_models || model < 0 || model >= rs->counts[RS_TRAFFIC_LIGHT_MODELS]) return nullptr;
  return &rs->traffic_light_models[model];
}

const float* game_ctrl_t::lane_segment_matrix(const edge_t& edge) const {
  const edge_t* first = map.edge_array.data();
  if (!first || !segments) return nullptr;
  const ptrdiff_t e = &edge - first;
  if (e < 0 || e >= map.edge_array.count()) return nullptr;
  const int32_t slot = edge.segment;
  if (slot < 0 || slot >= segment_count || segments[slot].edge != e) return nullptr;
  return segments[slot].prefab_matrix;
}
