// Lane driving: the driving pass, the speed rules, the obstacle check, the
// four states and the lane changes; the near cars' bodies and the wrecks.
#include <ode/ode.h>

#include <cmath>

#include "actors/traffic/traffic.h"
#include "actors/traffic/traffic_pin.h"
#include "actors/traffic/traffic_world.h"
#include "actors/vehicle.h"
#include "actors/vehicle_world.h"
#include "base/engine_api.h"
#include "base/item_lock.h"
#include "base/ode_space.h"
#include "road/map/map_records.h"

namespace {

// Moves the traffic one frame at a time, comparing squared distances throughout to save the roots.
// Each lane is walked front to rear, and a car first works off the target speed of the previous
// frame, then lets its state choose a new one, then advances on its path and places its body. The
// obstacle check leaves the nearest distance and lowest speed in shared members that the blocked
// state reads straight afterwards. A second walk over active_cars does lights, marks and wrecks.
// Bodies are read back after each physics step and interpolated between the last two steps.
float dist2(const orvex::vec_t& a, const orvex::vec_t& b) {
  const float x = a.x - b.x, y = a.y - b.y, z = a.z - b.z;
  return x * x + y * y + z * z;
}

// (x, 0, z) of v, normalised; false for a vertical or zero vector.
bool flat_unit(float x, float z, float out[2]) {
  const float l = std::sqrt(x * x + z * z);
  // Written as a negation so that a NaN length is refused along with zero.
  if (!(l > 0.0f)) return false;
  out[0] = x / l, out[1] = z / l;
  return true;
}

constexpr float far_away2 = 4.9e9f;       // 70000: removed
constexpr float near2 = 6.4e7f;           // 8000: a body in the world
constexpr float wreck_far2 = 1.0e8f;      // 10000: a wreck is freed
// Limits the velocity handed to a dragged body, so a jump along the path doesn't become a huge
// impact speed.
constexpr float body_speed_cap = 2000.0f;
constexpr uint32_t slow_curve_bit = 1u << 19;
constexpr uint32_t right_blinker_bit = 1u << 15;
constexpr uint32_t left_blinker_bit = 1u << 16;

}  // namespace

float traffic_t::interpolation() {
  vehicle_world_t* w = vehicle_world();
  // The factor is 1 / 0.033, so 0.0165 s into a step gives 0.5. Without a vehicle world the result
  // is 1, the latest body position.
  const float t = w ? w->time_into_step() * 30.30303f : 1.0f;
  return t < 0.0f ? 0.0f : (t > 1.0f ? 1.0f : t);
}

void traffic_t::update_speed(traffic_car_t& c, float dt) {
  if (c.speed < c.target_speed) {
    c.speed += dt * 200.0f;
    if (c.speed > c.target_speed) c.speed = c.target_speed;
    return;
  }
  // More than 20 too fast brakes at 7000 per second, which is 140 in a frame of 0.02 s; the last
  // 20 go at 200 per second, or 4 in such a frame. The clamp below stops it passing the target.
  c.speed -= dt * (c.speed > c.target_speed + 20.0f ? 7000.0f : 200.0f);
  if (c.speed < c.target_speed) c.speed = c.target_speed;
}

// Tells whether p lies outside a narrow cone ahead of c. The shared nearest distance and lowest
// speed are updated even when the answer is clear.
bool traffic_t::point_clear(const orvex::vec_t& p, const orvex::vec_t& c, const orvex::vec_t& h, float speed) {
  const float d2 = dist2(p, c);
  if (d2 < obstacle_dist2) obstacle_dist2 = d2;
  if (speed < obstacle_speed) obstacle_speed = speed;
  // Beyond 3000 nothing blocks. Nearer than that, a cosine above 0.985, about 10 degrees to either
  // side, means in the way; height counts in the distance but not in the angle.
  if (d2 >= 9.0e6f) return true;
  float a[2], b[2];
  if (!flat_unit(p.x - c.x, p.z - c.z, a) || !flat_unit(h.x, h.z, b)) return true;
  return a[0] * b[0] + a[1] * b[1] <= 0.985f;
}

bool traffic_t::check_obstacles(int32_t i) {
  traffic_car_t& c = cars[static_cast<size_t>(i)];
  // Both values start afresh for each car, as point_clear can only lower them.
  obstacle_speed = player_speed;
  obstacle_dist2 = 3.37e38f;
  bool clear = true;
  auto in_way = [&]() {
    // The state is saved on the first hit only. A second hit would otherwise store CAR_BLOCKED as
    // the state to return to, and the car would stay blocked.
    if (c.state != CAR_BLOCKED) {
      c.saved_state = c.state;
      c.state = CAR_BLOCKED;
    }
    clear = false;
  };
  for (const orvex::vec_t* p : {&player_trailer, &player_rear, &player_front})
    if (!point_clear(*p, c.position, c.direction, player_speed)) in_way();
  for (int32_t k = 0; k < loose_count; ++k) {
    const int32_t j = loose_cars[k];
    // Measured against itself a car would set the nearest distance to 0.
    if (j == i) continue;
    const traffic_car_t& o = cars[static_cast<size_t>(j)];
    const bool blocked = o.wrecked ? !point_clear(o.body_position, c.position, c.direction, 0.0f)
                                   : !point_clear(o.position, c.position, c.direction, c.speed);
    if (blocked) in_way();
  }
  return clear;
}

void traffic_t::run_state(int32_t i) {
  // Runs before the switch, so a car that has just met an obstacle is handled as blocked in the
  // same frame.
  check_obstacles(i);
  traffic_car_t& c = cars[static_cast<size_t>(i)];
  switch (c.state) {
    case CAR_DRIVE:
      drive_state(i);
      break;
    case CAR_WAIT:
      wait_state(i);
      break;
    case CAR_BLOCKED:
      blocked_state(i);
      break;
    case CAR_FORCED_LANE:
      // Tried again each frame until change_lane succeeds and sets the state back to CAR_DRIVE.
      change_lane(i, c.forced_lane, false);
      break;
    default:
      break;
  }
}

namespace {

// The front or rear car of the lane an entry names (road id x 256 + lane byte); -1 when none.
int32_t entry_car(const traffic_t& t, int32_t entry, bool front) {
  const int32_t id = entry >> 8;
  // The low byte is signed: entry 1534 is 5 x 256 + 254, so road 5 and lane -2.
  const int32_t lane = static_cast<int8_t>(entry & 0xFF);
  // A byte can hold far more than the seven lane slots, so the range is checked before it becomes
  // an index.
  if (lane < -3 || lane > 3) return -1;
  const int32_t r = t.find_road(id);
  if (r < 0) return -1;
  const traffic_road_t& road = t.roads[static_cast<size_t>(r)];
  return front ? road.lane_first[lane + 3] : road.lane_last[lane + 3];
}

}  // namespace

void traffic_t::drive_state(int32_t i) {
  traffic_car_t& c = cars[static_cast<size_t>(i)];
  if (c.car_ahead >= 0) {
    const traffic_car_t& a = cars[static_cast<size_t>(c.car_ahead)];
    // The gap is set by the car ahead, not by this one. Its default of 1.6e7 is a distance of
    // 4000.
    if (dist2(c.position, a.position) < a.follow_dist2) c.state = CAR_WAIT;
    if (c.right_of_way == 0 && c.light_timer > 11.0f) {
      c.state = CAR_WAIT;
      c.light_timer = 0.0f;
    }
    // Signals, junctions and voluntary lane changes are left to the leader of the lane; a follower
    // keeps its distance here and can change lanes while waiting.
    return;
  }
  traffic_ctrl_pin_t ctrl(*this);
  traffic_world_t* w = ctrl.world();
  if (c.edge_flags & slow_curve_bit) c.target_speed = 1000.0f;
  if (c.right_of_way == 0 && c.light_timer > 11.0f) {
    c.state = CAR_WAIT;
    c.light_timer = 0.0f;
    return;
  }
  const uint8_t mask = ctrl ? ctrl->light_mask() : 0;
  // Without its bit in the mask the car waits once it is within 4000 of the stop point, and until
  // then drives on without looking at the junction.
  if (c.right_of_way != -1 && !(mask & (1u << c.right_of_way))) {
    if (dist2(c.position, c.stop_point) < 1.6e7f) c.state = CAR_WAIT;
    return;
  }
  if (c.lanes_ahead.empty() && w) w->look_ahead_junction(c);
  const float left = c.path_length - c.distance;
  for (size_t n = 0; n < c.lanes_ahead.size(); ++n) {
    const int32_t f = entry_car(*this, c.lanes_ahead[n], n < 2);
    if (f < 0 || f == i) continue;
    const traffic_car_t& o = cars[static_cast<size_t>(f)];
    const float d2 = dist2(o.position, c.position);
    // The first two entries give the front cars of their lanes, which matter only if nearer to
    // their path end than this car; the others give rear cars and go by distance alone. With 1200
    // left here and 900 there, a squared distance of 2.5e7 is under 2 x 1.6e7, so this car waits.
    if (n < 2 ? (o.path_length - o.distance < left && d2 < 2.0f * o.follow_dist2) : d2 < o.follow_dist2) {
      c.state = CAR_WAIT;
      return;
    }
  }
  // An ordinary car changes lanes on a rare random draw, record 0 whenever it can.
  const bool idle = !c.lane_change && !(c.lane_flags & 2) && (vxapi::sys_rand() > 0.95f || i == 0);
  // A car behind that is faster, or less than 10 slower, asks for room whatever the draw says.
  const bool pushed = c.car_behind >= 0 && c.speed - 10.0f < cars[static_cast<size_t>(c.car_behind)].speed;
  if ((idle || pushed) && w && !(c.lane_flags & 1)) {
    // Lanes run 1..3, but a change goes to lane 2 at most.
    int32_t lanes = w->get_edge_lanes(c.edge);
    if (lanes > 2) lanes = 2;
    if (c.lane > 0 && c.lane < lanes)
      change_lane(i, c.lane + 1, true);
    else if (c.lane < 0 && c.lane > -lanes)
      change_lane(i, c.lane - 1, true);
  }
}

void traffic_t::wait_state(int32_t i) {
  traffic_car_t& c = cars[static_cast<size_t>(i)];
  traffic_ctrl_pin_t ctrl(*this);
  traffic_world_t* w = ctrl.world();
  if (c.car_ahead < 0) {
    if (c.lanes_ahead.empty() && w) w->look_ahead_junction(c);
    bool go = true;
    // A moving player near a junction is given way: faster than 300, within 80000, well off the
    // line straight ahead (a cosine below 0.64, about 50 degrees) and heading less than 90 degrees
    // away from the car's own direction.
    if (c.right_of_way != -1 && player_speed > 300.0f && dist2(c.position, player_front) < 6.4e9f) {
      float a[2], b[2], cc[2], p[2];
      // The side vector keeps the components as they were: (heading.z, 0, heading.x).
      if (flat_unit(player_front.x - c.position.x, player_front.z - c.position.z, a) &&
          flat_unit(c.direction.x, c.direction.z, b) && flat_unit(c.direction.z, c.direction.x, cc) &&
          flat_unit(player_heading.x, player_heading.z, p)) {
        const float ac = a[0] * cc[0] + a[1] * cc[1], ab = a[0] * b[0] + a[1] * b[1], bp = b[0] * p[0] + b[1] * p[1];
        if (ac > -0.8f && ab > -0.9f && ab < 0.64f && bp > 0.0f) {
          c.target_speed = 0.0f;
          return;
        }
      }
    }
    // drive_state zeroes light_timer on entering the wait, so the car stands for the first 4
    // seconds; past 20 the timer starts over and the stand with it.
    if (c.right_of_way == 0) {
      if (c.light_timer > 20.0f) {
        c.light_timer = 0.0f;
        c.target_speed = 0.0f;
        return;
      }
      if (c.light_timer < 4.0f) {
        c.target_speed = 0.0f;
        return;
      }
    }
    const uint8_t mask = ctrl ? ctrl->light_mask() : 0;
    if (c.right_of_way == 0 || (c.right_of_way > 0 && !(mask & (1u << c.right_of_way)))) {
      const float d2 = dist2(c.position, c.stop_point);
      // Within about 820 of the stop point the car stands; from there out to 4000 it may roll on
      // slowly but doesn't return to driving.
      if (d2 < 675000.0f) {
        c.target_speed = 0.0f;
        return;
      }
      if (d2 < 1.6e7f) go = false;
    }
    const float left = c.path_length - c.distance;
    int32_t nearest = -1;
    float nearest_d2 = 0.0f;
    for (size_t n = 0; n < c.lanes_ahead.size(); ++n) {
      const int32_t f = entry_car(*this, c.lanes_ahead[n], n < 2);
      if (f < 0 || f == i) continue;
      const traffic_car_t& o = cars[static_cast<size_t>(f)];
      const float d2 = dist2(o.position, c.position);
      if (n < 2) {
        if (o.path_length - o.distance < left && d2 < 2.0f * o.follow_dist2) {
          c.target_speed = 0.0f;
          return;
        }
        continue;
      }
      // Remembered for the creeping speed below; only the rear cars of the later entries are
      // candidates.
      if (nearest < 0 || d2 < nearest_d2) nearest = f, nearest_d2 = d2;
      if (d2 < o.stop_dist2) {
        c.target_speed = 0.0f;
        return;
      }
      if (d2 < o.follow_dist2) go = false;
    }
    if (go) {
      c.state = CAR_DRIVE;
      update_target_speed(c);
    } else {
      // Creeping follows the nearest of those cars but not below 500: 300 gives 500, 900 stays
      // 900, and with none it is 500.
      const float s = nearest >= 0 ? cars[static_cast<size_t>(nearest)].speed : 500.0f;
      c.target_speed = s < 500.0f ? 500.0f : s;
    }
  } else {
    const traffic_car_t& a = cars[static_cast<size_t>(c.car_ahead)];
    const float d2 = dist2(c.position, a.position);
    // With default distances, 5000 behind returns to driving, 3000 matches the car ahead but at
    // least 500, and 1200 stands. Both limits belong to the car ahead.
    if (d2 > a.follow_dist2) {
      update_target_speed(c);
      c.state = CAR_DRIVE;
    } else if (d2 <= a.stop_dist2) {
      c.target_speed = 0.0f;
    } else {
      c.target_speed = a.speed < 500.0f ? 500.0f : a.speed;
    }
  }
  // A leader told to stand has already returned above, so it doesn't get as far as these lane
  // changes.
  if (!w || c.lane_flags & 1) return;
  int32_t lanes = w->get_edge_lanes(c.edge);
  if (lanes > 2) lanes = 2;
  const bool free_now = !c.lane_change && !(c.lane_flags & 2);
  const traffic_car_t* behind = c.car_behind >= 0 ? &cars[static_cast<size_t>(c.car_behind)] : nullptr;
  // Pressed from behind, the car moves outward, from 1 to 2 or from -1 to -2. The return keeps the
  // inward move below from undoing that in the same frame.
  if (free_now && behind && c.speed - 1.0f < behind->speed) {
    if (dist2(behind->position, c.position) < c.follow_dist2) {
      if (c.lane > 0 && c.lane < lanes)
        change_lane(i, c.lane + 1, true);
      else if (c.lane < 0 && c.lane > -lanes)
        change_lane(i, c.lane - 1, true);
    }
    return;
  }
  const traffic_car_t* ahead = c.car_ahead >= 0 ? &cars[static_cast<size_t>(c.car_ahead)] : nullptr;
  // Closing on the car ahead, it tries the lane nearer the middle, from 2 to 1 or from -2 to -1.
  // Record 0 is left out.
  if (i != 0 && free_now && ahead && c.speed + 1.0f > ahead->speed &&
      dist2(ahead->position, c.position) < c.follow_dist2) {
    if (c.lane > 1)
      change_lane(i, c.lane - 1, true);
    else if (c.lane < -1)
      change_lane(i, c.lane + 1, true);
  }
}

void traffic_t::blocked_state(int32_t i) {
  traffic_car_t& c = cars[static_cast<size_t>(i)];
  // Checked again because the state may date from an earlier frame; once the way is clear the
  // saved state comes back with a fresh cruising speed.
  if (check_obstacles(i)) {
    c.state = c.saved_state;
    update_target_speed(c);
    return;
  }
  // Nearer than about 2120 the car goes slower than the obstacle so that the gap grows: 1000
  // becomes 800.
  c.target_speed = obstacle_dist2 < 4.5e6f ? obstacle_speed * 0.8f : obstacle_speed;
  if (c.car_ahead >= 0 && cars[static_cast<size_t>(c.car_ahead)].speed < c.target_speed)
    c.target_speed = cars[static_cast<size_t>(c.car_ahead)].speed;
  // The player check is off for this change, since the player may be the very obstacle to get
  // round.
  if (i != 0 && !c.lane_change && !(c.lane_flags & 2) && vxapi::sys_rand() > 0.9f &&
      !(c.lane_flags & 1)) {
    if (c.lane > 1)
      change_lane(i, c.lane - 1, false);
    else if (c.lane < -1)
      change_lane(i, c.lane + 1, false);
  }
  const float dot = c.direction.x * player_heading.x + c.direction.y * player_heading.y + c.direction.z * player_heading.z;
  // Honks at a slow player who faces against the car's direction. Bit 1 of seen_flags stops it
  // repeating, and zeroing flash_timer starts the headlight flashes in drive.
  if (!(c.seen_flags & 2) && player_speed < 300.0f && dot < 0.0f && vxapi::sys_rand() > 0.99f) {
    const uint8_t kind = c.model < models.size() ? models[c.model].sound_kind : 0;
    snd_handle_t* horn = horns[kind < 3 ? kind : 0];
    if (horn) {
      vxapi::snd_position(horn, &c.position);
      if (!vxapi::snd_playing(horn)) vxapi::snd_play(horn);
    }
    c.flash_timer = 0.0f;
    c.seen_flags |= 2;
  }
}

void traffic_t::change_lane(int32_t i, int32_t lane, bool check_player) {
  traffic_car_t& c = cars[static_cast<size_t>(i)];
  if (!(c.path_flags & 1)) return;
  if (lane == 0 || lane > 2 || lane < -2) {
    // Once per car, not every frame the car tries it.
    if (!lane_error_logged_[i]) error("car is changing lane to %d lane!!!!", lane);
    lane_error_logged_[i] = 1;
    return;
  }
  // A forced change skips both the room and the permission tests.
  if (!(c.lane_flags & 2)) {
    // The change needs twice the speed in length, at least 4000. At speed 1500 and distance 5000
    // it needs 9000, so a path of 8000 refuses it and one of 10000 allows it.
    const float room = 2.0f * c.speed > 4000.0f ? 2.0f * c.speed : 4000.0f;
    if (!(c.path_length > 0.0f) || (room + c.distance) / c.path_length > 1.0f) return;
    if (!lane_change_allowed(i, lane, check_player)) return;
  }
  // The list move comes first and lane is written only after it succeeds, so the field and the
  // list the car is in agree.
  if (!move_to_lane(i, lane)) return;
  c.lane = lane;
  update_target_speed(c);
  c.state = CAR_DRIVE;
  traffic_ctrl_pin_t ctrl(*this);
  if (auto* w = ctrl.world()) w->plan_lane_change(c);
  // A car that would lag behind the player gets a target above his speed, replacing the cruising
  // speed: at player speed 1500 a car doing 1600 aims for 1800.
  if (1.2f * player_speed > c.speed) c.target_speed = 1.2f * player_speed;
}

bool traffic_t::lane_change_allowed(int32_t i, int32_t lane, bool check_player) {
  const traffic_car_t& c = cars[static_cast<size_t>(i)];
  if (c.lane_change) return false;
  {
    traffic_ctrl_pin_t ctrl(*this);
    if (!ctrl || ctrl->get_edge_type(c.edge) > EDGE_ROAD) return false;
  }
  // Free space is asked for on three sides: about 2120 to the car ahead, 2000 to the player if
  // wanted, and 5000 to every car in the target lane.
  if (c.car_ahead >= 0 && dist2(cars[static_cast<size_t>(c.car_ahead)].position, c.position) < 4.5e6f) return false;
  if (check_player && dist2(player_front, c.position) < 4.0e6f) return false;
  if (c.road < 0 || c.road >= road_count || lane < -3 || lane > 3) return false;
  traffic_road_t& road = roads[static_cast<size_t>(c.road)];
  int steps = 0;
  // The step count ends the walk should the links ever form a ring.
  for (int32_t x = road.first(lane); x >= 0 && steps++ <= TRAFFIC_CARS; x = cars[static_cast<size_t>(x)].car_behind)
    if (dist2(cars[static_cast<size_t>(x)].position, c.position) < 2.5e7f) return false;
  return true;
}

void traffic_t::force_lane(int32_t i, int32_t lane) {
  if (i < 0 || i >= static_cast<int32_t>(cars.size())) return;
  if (lane == 0 || lane > 2 || lane < -2) {
    error("car is forced to %d lane!!!!", lane);
    return;
  }
  traffic_car_t& c = cars[static_cast<size_t>(i)];
  // The car stands with target 0 while run_state retries the change. Bit 1 of lane_flags lets
  // change_lane skip its tests and holds back voluntary changes.
  c.forced_lane = lane;
  c.state = CAR_FORCED_LANE;
  c.target_speed = 0.0f;
  c.lane_flags |= 2;
}

void traffic_t::resume_car(int32_t i) {
  if (i < 0 || i >= static_cast<int32_t>(cars.size())) return;
  remove_from_loose_list(i);
  cars[static_cast<size_t>(i)].blinker_left = cars[static_cast<size_t>(i)].blinker_right = false;
}

void traffic_t::drive() {
  float dt = get_process() ? get_process()->get_frame_time() : 0.0f;
  // The floor matters because near_and_far divides by dt; the negated test also catches NaN.
  if (!(dt >= 0.001f)) dt = 0.001f;
  update_player_points();
  for (int32_t r = 0; r < road_count; ++r)
    for (int32_t lane = -3; lane <= 3; ++lane) {
      int32_t x = roads[static_cast<size_t>(r)].first(lane);
      // A front car whose own lane disagrees with the list means the list can't be relied on this
      // frame, so it is passed over.
      if (x < 0 || cars[static_cast<size_t>(x)].lane != lane) continue;
      for (int steps = 0; x >= 0 && steps <= TRAFFIC_CARS; ++steps) {
        // Read beforehand, because drive_car may unlink or free x.
        const int32_t next = cars[static_cast<size_t>(x)].car_behind;
        drive_car(x, dt);
        // Driving a car can shrink the road registry, and then r no longer names a road.
        if (r >= road_count) return;
        x = next;
      }
    }
  const float t = interpolation();
  traffic_ctrl_pin_t ctrl(*this);
  for (int32_t a = 0; a < active_count; ++a) {
    const int32_t i = active_cars[a];
    traffic_car_t& c = cars[static_cast<size_t>(i)];
    // Cleared for the next frame. Until then the bit stops a car that changed lanes from being
    // advanced twice when its new list is walked.
    c.moved &= static_cast<uint8_t>(~1u);
    c.light_timer += dt;
    const bool on = (c.light_flags & 2) != 0;
    if (dark != on) {
      c.light_switch_timer += dt;
      // The delay grows with the index, so the lights don't all switch together: car 10 follows
      // after about 4.7 s, car 127 after about 59.5 s.
      if (c.light_switch_timer > static_cast<float>(i) * 0.46875f) {
        c.light_flags = static_cast<uint8_t>(on ? (c.light_flags & ~2u) : (c.light_flags | 2u));
        c.light_switch_timer = 0.0f;
      }
    }
    // For 1.5 s the headlights are lit for 0.2 s of each 0.3 s, then go back to what the darkness
    // asks for. The initial 50 means no flashing.
    if (c.flash_timer < 1.5f) {
      c.flash_timer += dt;
      const bool flash = std::fmod(c.flash_timer, 0.3f) < 0.2f;
      if (c.flash_timer < 1.5f)
        c.light_flags = static_cast<uint8_t>(flash ? (c.light_flags | 2u) : (c.light_flags & ~2u));
      else
        c.light_flags = static_cast<uint8_t>(dark ? (c.light_flags | 2u) : (c.light_flags & ~2u));
    }
    const ai_car_model_t* model = c.model < models.size() ? &models[c.model] : nullptr;
    if (c.wrecked) {
      // A wreck other than record 0 has left its lane list, so near_and_far no longer interpolates
      // it and it is done here.
      c.render_position = orvex::vec_t(c.body_position_prev.x + (c.body_position.x - c.body_position_prev.x) * t,
                                       c.body_position_prev.y + (c.body_position.y - c.body_position_prev.y) * t,
                                       c.body_position_prev.z + (c.body_position.z - c.body_position_prev.z) * t);
      if (dist2(c.body_position, player_front) > wreck_far2) {
        free_car(i);
        // Freeing a car changes active_cars under the loop, so the same slot is visited again.
        --a;
        continue;
      }
      if (ctrl) {
        ctrl->release_decal(c.shadow_mark);
        c.shadow_mark = model ? ctrl->project_onto_road(&c.render_position.x, &model->shadow_size.x,
                                                         c.body_rotation, false)
                              : nullptr;
        ctrl->release_decal(c.light_mark);
        c.light_mark = nullptr;
      }
    } else if (ctrl) {
      // Marks are projected anew each frame, so the old ones must be released before their
      // pointers are overwritten.
      ctrl->release_decal(c.shadow_mark);
      ctrl->release_decal(c.light_mark);
      c.shadow_mark = c.light_mark = nullptr;
      if (c.detail != 0 && model) {
        c.shadow_mark = ctrl->project_onto_road(&c.position.x, &model->shadow_size.x, c.orientation, false);
        if (c.light_flags & 2) {
          // The pool of light lies light_offset ahead of the car along its direction.
          const float p[3] = {c.position.x + c.direction.x * model->light_offset,
                              c.position.y + c.direction.y * model->light_offset,
                              c.position.z + c.direction.z * model->light_offset};
          c.light_mark = ctrl->project_onto_road(p, &model->light_size.x, c.orientation, false);
        }
      }
    }
  }
}

bool traffic_t::ai_truck_stopped() {
  // Stays false when there is no truck to ask, and record 0 then moves along its path as usual.
  bool stopped = false;
  with_pinned<ai_truck_calls_t>(ai_truck, [&](ai_truck_calls_t& t) { stopped = t.is_stopped(); });
  return stopped;
}

void traffic_t::drive_car(int32_t i, float dt) {
  traffic_car_t& c = cars[static_cast<size_t>(i)];
  traffic_world_t* w = traffic_world();
  if (c.look_ahead_timer > 1.0f) {
    // The random restart spreads the junction searches, so that cars don't all do them in the same
    // frame.
    c.look_ahead_timer = vxapi::sys_rand() * 0.1f;
    if (w) w->look_ahead_junction(c);
  }
  update_speed(c, dt);
  run_state(i);
  c.look_ahead_timer += dt;
  if (!(c.moved & 1)) {
    c.moved |= 1;
    // A wreck keeps its place, and so does record 0 while its truck stands, otherwise the path
    // would run ahead of the truck.
    if (!c.wrecked && w && !(i == 0 && ai_truck_stopped())) w->update_car_path(c, dt);
  }
  near_and_far(i, dt);
  // Switching one side on clears the other. The edge bits don't switch a blinker off again;
  // resume_car clears both.
  if ((c.edge_flags & left_blinker_bit) && !c.blinker_left) {
    c.blinker_left = true;
    c.blinker_right = false;
  }
  if ((c.edge_flags & right_blinker_bit) && !c.blinker_right) {
    c.blinker_right = true;
    c.blinker_left = false;
  }
  // Kept last because the record may be freed here: the path has lost its edge or the car is more
  // than 70000 away.
  if (c.edge == -1 || dist2(c.position, player_front) > far_away2) unlink_car(i, true);
}

void traffic_t::near_and_far(int32_t i, float dt) {
  traffic_car_t& c = cars[static_cast<size_t>(i)];
  const float d2 = dist2(c.position, player_front);
  if (d2 <= near2) {
    c.detail = 2;
    if (c.engine_sound) {
      if (c.wrecked) {
        if (vxapi::snd_playing(c.engine_sound)) vxapi::snd_stop(c.engine_sound);
      } else {
        if (!vxapi::snd_playing(c.engine_sound)) vxapi::snd_play(c.engine_sound);
        vxapi::snd_position(c.engine_sound, &c.position);
        // Scaled by 0.01, so a speed of 1500 cm/s reaches the sound as 15.
        const orvex::vec_t v(c.speed * 0.01f * c.direction.x, c.speed * 0.01f * c.direction.y,
                             c.speed * 0.01f * c.direction.z);
        vxapi::snd_velocity(c.engine_sound, &v);
      }
    }
  } else {
    if (c.engine_sound && vxapi::snd_playing(c.engine_sound)) vxapi::snd_stop(c.engine_sound);
    // Four times the squared distance is twice the distance: detail 1 reaches to 16000, detail 0
    // lies beyond.
    c.detail = d2 <= 4.0f * near2 ? 1 : 0;
  }
  vehicle_world_t* w = vehicle_world();
  dSpaceID space = w ? w->physics_space() : nullptr;
  const float t = interpolation();
  auto interpolate = [&]() {
    c.render_position = orvex::vec_t(c.body_position_prev.x + (c.body_position.x - c.body_position_prev.x) * t,
                                     c.body_position_prev.y + (c.body_position.y - c.body_position_prev.y) * t,
                                     c.body_position_prev.z + (c.body_position.z - c.body_position_prev.z) * t);
    c.render_rotation = c.body_rotation;
  };
  if (c.detail == 2 && i != 0 && c.body && c.geom && space) {
    c.wheel_angle = std::fmod(c.wheel_angle + dt * c.speed * 1.90986f, 360.0f);
    // ODE keeps w first in its quaternions.
    const dQuaternion q = {c.orientation.w, c.orientation.x, c.orientation.y, c.orientation.z};
    dBodySetQuaternion(c.body, q);
    const float half = c.model < models.size() ? models[c.model].half_height : 50.0f;
    // The extra tenth holds the box off the road: with half_height 50 its middle is at 55.
    const orvex::vec_t p(c.position.x, c.position.y + half * 1.1f, c.position.z);
    // A geom outside any space has just come near. Its body is set down at rest and all stored
    // positions are made equal, so nothing is interpolated from where it last was.
    if (!dGeomGetSpace(c.geom)) {
      space_add(space, c.geom);
      dBodyEnable(c.body);
      c.body_position = c.body_position_prev = c.render_position = p;
      dBodySetPosition(c.body, p.x, p.y, p.z);
      dBodySetLinearVel(c.body, 0, 0, 0);
      dBodySetAngularVel(c.body, 0, 0, 0);
    } else {
      interpolate();
      // The position is set directly below, but the velocity that would get there in this frame is
      // given too, so that a contact meets a moving car.
      float v[3] = {(p.x - c.body_position.x) / dt, (p.y - c.body_position.y) / dt, (p.z - c.body_position.z) / dt};
      const float l2 = v[0] * v[0] + v[1] * v[1] + v[2] * v[2];
      if (l2 > body_speed_cap * body_speed_cap) {
        const float k = body_speed_cap / std::sqrt(l2);
        for (float& x : v) x *= k;
      }
      if (std::isfinite(v[0]) && std::isfinite(v[1]) && std::isfinite(v[2]))
        dBodySetLinearVel(c.body, v[0], v[1], v[2]);
      dBodySetPosition(c.body, p.x, p.y, p.z);
    }
  } else if (!c.wrecked && c.geom && dGeomGetSpace(c.geom)) {
    // The body is parked, not destroyed. Having no space is what makes post_physics_step skip it
    // and the branch above place it afresh on its return.
    dSpaceRemove(dGeomGetSpace(c.geom), c.geom);
    if (c.body) dBodyDisable(c.body);
  } else {
    interpolate();
  }
}

void traffic_t::post_physics_step() {
  for (int32_t a = 0; a < active_count; ++a) {
    traffic_car_t& c = cars[static_cast<size_t>(active_cars[a])];
    if (!c.geom || !c.body || !dGeomGetSpace(c.geom)) continue;
    // The old pose is kept before the new one is read, as drawing interpolates between the two.
    c.body_position_prev = c.body_position;
    const dReal* p = dBodyGetPosition(c.body);
    c.body_position = orvex::vec_t(static_cast<float>(p[0]), static_cast<float>(p[1]), static_cast<float>(p[2]));
    c.body_rotation_prev = c.body_rotation;
    const dReal* q = dBodyGetQuaternion(c.body);
    c.body_rotation = orvex::quat_t(static_cast<float>(q[0]), static_cast<float>(q[1]), static_cast<float>(q[2]),
                                    static_cast<float>(q[3]));
  }
  // The computer-driven truck and its trailer step here, the truck's lights from record 0.
  for (c_item_t* item : {ai_trailer, ai_truck}) {
    if (!item || cars.empty()) continue;
    citem_lock_t pin;
    if (citem_lock(pin, item).data)
      if (auto* v = dynamic_cast<vehicle_t*>(static_cast<entity_t*>(pin.data))) {
        v->physics_step();
        if (item == ai_truck) {
          const traffic_car_t& zero = cars[0];
          // The same phase as blinkers_lit gives for index 0.
          const bool lit = std::fmod(blink_timer, 1.0f) > 0.5f;
          // Bit 0 carries the headlights, 8 the left blinker and 16 the right; they are built anew
          // after each step.
          uint8_t bits = 0;
          if (zero.blinker_left && lit) bits |= 8;
          if (zero.blinker_right && lit) bits |= 16;
          if (zero.light_flags & 2) bits |= 1;
          v->set_light_bits(bits);
        }
      }
    citem_unlock(pin);
  }
}

void traffic_t::stop_car(int32_t i) {
  if (i < 0 || i >= static_cast<int32_t>(cars.size())) return;
  traffic_car_t& c = cars[static_cast<size_t>(i)];
  // One crash can report many contacts; the first does the work.
  if (c.wrecked) return;
  if (i != 0) {
    // Unlinked but not freed: the record lives on as a wreck, and the loose list is where
    // check_obstacles finds it for the cars still driving.
    unlink_car(i, false);
    add_to_loose_list(i);
  }
  c.wrecked = true;
  c.blinker_left = c.blinker_right = true;
  c.speed = c.target_speed = 0.0f;
  // Takes away the velocity that the dragging in near_and_far had set, so the wreck moves by
  // physics alone from here.
  if (i != 0 && c.body) dBodySetLinearVel(c.body, 0, 0, 0);
}
