// Spawning in the ring around the player, the choice of a model, the
// spacing by density, the set-up of a placed car and the thinning of full
// roads.
#include <ode/ode.h>

#include <cmath>
#include <cstdlib>

#include "actors/ai_actor.h"
#include "actors/traffic/traffic.h"
#include "actors/traffic/traffic_pin.h"
#include "actors/traffic/traffic_world.h"
#include "actors/trailer_actor.h"
#include "base/bridge_registry.h"
#include "base/economy_records.h"
#include "base/engine_api.h"
#include "base/item_lock.h"
#include "base/makes.h"
#include "base/text_util.h"
#include "base/world_calls.h"
#include "vx/codes.h"
#include "vx/containers.h"

namespace {

constexpr float ring_pick2 = 2.7648e9f;  // an edge start farther than about 52581 is not picked
constexpr float ring_outer2 = 2.304e9f;  // 48000
constexpr float ring_inner2 = 4.0e8f;    // 20000
constexpr float spawn_speed = 600.0f;

const char* const engine_sounds[3] = {"/sounds/environment/car_beetle_1.ogg", "/sounds/environment/car_pickup_3.ogg",
                                      "/sounds/environment/motorcycle_harley_1.ogg"};

// Distances stay squared, so the limits they are compared with are squares too and no root is
// taken.
float dist2(const float a[3], const orvex::vec_t& b) {
  const float x = a[0] - b.x, y = a[1] - b.y, z = a[2] - b.z;
  return x * x + y * y + z * z;
}

float dist2(const orvex::vec_t& a, const orvex::vec_t& b) {
  const float p[3] = {a.x, a.y, a.z};
  return dist2(p, b);
}

// g_traffic_density as a number, held to 0 .. 1 so that the spacing factor
// never turns negative; a value that is no number reads 0.
float traffic_density() {
  // atof reads text such as "nan" and "inf" as well as numbers. A NaN would pass both range
  // comparisons below, so isfinite has to catch it first.
  const char* text = cvar_string_value(vxapi::cvar_get("g_traffic_density"));
  const float d = text ? static_cast<float>(std::atof(text)) : 0.0f;
  if (!std::isfinite(d) || d < 0.0f) return 0.0f;
  return d > 1.0f ? 1.0f : d;
}

// An ODE box side: positive and finite.
double box_side(float v) {
  // The sign is dropped, and a side that is tiny, zero or not finite becomes 1: -180 gives 180,
  // 0.2 gives 1.
  const double a = std::fabs(static_cast<double>(v));
  return std::isfinite(a) && a >= 1.0 ? a : 1.0;
}

}  // namespace

// Makes one attempt to put one car on the road. The result is true when a car was placed, when no
// record is free, and when the spot lay in the ring but another car was too close; other refusals
// give false.
bool traffic_t::spawn() {
  if (free_count <= 0) return true;
  if (road_count <= 0) return false;
  traffic_ctrl_pin_t ctrl(*this);
  traffic_world_t* w = ctrl ? dynamic_cast<traffic_world_t*>(ctrl.get()) : nullptr;
  if (!w) return false;
  int32_t r = traffic_random_index(road_count);
  if (roads[static_cast<size_t>(r)].edge_count <= 0 || roads[static_cast<size_t>(r)].edges[0] == -1) return false;
  int32_t e = -1;
  for (int refused = 0;; ++refused) {
    const traffic_road_t& road = roads[static_cast<size_t>(r)];
    e = road.edges[traffic_random_index(road.edge_count)];
    // Starts from player_front because an edge outside the controller's table leaves the values
    // unchanged; the distance is then 0 and not the product of unset memory.
    float start[3] = {player_front.x, player_front.y, player_front.z};
    w->get_edge_start_pos(e, start);
    if (!w->get_edge_traffic_bits(e) && dist2(start, player_front) <= ring_pick2) break;
    // refused counts from 0, so the tenth refused edge ends the attempt. A retry draws a new road
    // as well, and a road without edges ends the attempt at once.
    if (refused >= 9) return false;
    r = traffic_random_index(road_count);
    if (roads[static_cast<size_t>(r)].edge_count <= 0 || roads[static_cast<size_t>(r)].edges[0] == -1) return false;
  }
  // The record is only looked at here. It leaves the free list after the last test, so the returns
  // in between need not put it back, although its fields may already be changed.
  const int32_t i = free_cars[free_count - 1];
  traffic_car_t& c = cars[static_cast<size_t>(i)];
  uint8_t model = 0;
  if (!choose_model(e, &model)) return false;
  c.model = model;
  const int32_t lanes = w->get_edge_lanes(e);
  if (lanes <= 0) return false;
  const int32_t side = vxapi::sys_rand() <= 0.5f ? 1 : -1;
  // Gives 1 to lanes: with two lanes a draw of 0.4 makes 1.8 and so 1, and 0.6 makes 2.2 and so 2.
  // A draw of exactly 1 would make 3, which the next line brings back to 2.
  int32_t magnitude = static_cast<int32_t>(vxapi::sys_rand() * static_cast<float>(lanes) + 1.0f);
  if (magnitude > lanes) magnitude = lanes;
  const int32_t lane = magnitude * side;
  float fraction = vxapi::sys_rand();
  // Clamped, not rescaled: 0.1 becomes 0.3 and 0.95 becomes 0.7, which keeps new cars away from
  // both ends of the edge.
  fraction = fraction < 0.3f ? 0.3f : (fraction > 0.7f ? 0.7f : fraction);
  c.lane_flags &= static_cast<uint8_t>(~2u);
  c.state = CAR_DRIVE;
  // Must come before density_allows, which reads the position and edge that the placing fills in.
  if (!w->place_car_on_edge(c, e, spawn_speed, lane, fraction)) return false;
  bool in_range = false;
  if (!density_allows(i, &in_range)) return in_range;
  // Nothing below can refuse, so the record changes lists here.
  --free_count;
  active_cars[active_count++] = i;
  c.road = r;
  c.lane = lane;
  c.target_speed = c.speed;
  place_car(c.edge, r, i, lane);
  vxapi::verbose("[traffic] car %d spawned on edge %d, lane %d (%d active)", i, c.edge, lane, active_count);
  return true;
}

// Draws until a model passes both its day or night and its city or outback probability. On false,
// out is not written.
bool traffic_t::choose_model(int32_t edge, uint8_t* out) {
  // No model: nothing to place.
  if (model_count <= 0) return false;
  traffic_ctrl_pin_t ctrl(*this);
  traffic_world_t* w = ctrl ? dynamic_cast<traffic_world_t*>(ctrl.get()) : nullptr;
  const bool city = w && w->road_edge_flagged(edge);
  int32_t m = traffic_random_index(model_count);
  int32_t tries = 0;
  bool accepted = false;
  while (tries < model_count) {
    // One draw serves the choice and both tests. With a valid happy_model, p = 0.2 picks it and
    // then passes any probability of 0.2 or more; p = 0.6 picks at random and needs both
    // probabilities to be at least 0.6.
    const float p = vxapi::sys_rand();
    // Without a valid happy_model the tries step round the table from a random start, so
    // model_count tries would visit each model once.
    if (happy_model == 0xFF || happy_model >= model_count)
      m = (m + 1) % model_count;
    else
      m = p < 0.3f ? happy_model : traffic_random_index(model_count);
    ++tries;
    const ai_car_model_t& model = models[static_cast<size_t>(m)];
    if (p > (dark ? model.night_prob : model.day_prob)) continue;
    if (p > (city ? model.city_prob : model.outback_prob)) continue;
    accepted = true;
    break;
  }
  // A set of models that refused every draw gives no car.
  if (tries >= 10 || !accepted) return false;
  *out = static_cast<uint8_t>(m);
  return true;
}

// Tests a placed car against the ring around the viewer, then against the active cars with its
// lane number. A density below 0.01 returns before in_range is written, so the caller sets it to
// false beforehand.
bool traffic_t::density_allows(int32_t index, bool* in_range) {
  const float density = traffic_density();
  if (density < 0.01f) return false;
  const traffic_car_t& c = cars[static_cast<size_t>(index)];
  float player[3] = {0, 0, 0};
  traffic_world_t* w = nullptr;
  {
    traffic_ctrl_pin_t ctrl(*this);
    if (ctrl) {
      ctrl->get_viewer_position(player);
      w = dynamic_cast<traffic_world_t*>(ctrl.get());
    }
  }
  const float d2 = dist2(player, c.position);
  if (d2 > ring_outer2 || d2 < ring_inner2) {
    *in_range = false;
    return false;
  }
  *in_range = true;
  // Record 0, used for the computer-driven truck, has to be in the ring but is excused from the
  // spacing.
  if (index == 0) return true;
  // k scales a squared distance: density 1 gives k = 1 and a gap of 10000 units, density 0.5 gives
  // k = 101 and about 100500. Each factor of 4 below doubles the gap.
  float k = (1.0f - density) * 200.0f + 1.0f;
  if (dark) k *= 4.0f;
  if (w && w->get_edge_lanes(c.edge) == 1) k *= 4.0f;
  const float limit = k * 1.0e8f;
  for (int32_t a = 0; a < active_count; ++a) {
    const traffic_car_t& other = cars[static_cast<size_t>(active_cars[a])];
    if (other.index != index && other.lane == c.lane && dist2(other.position, c.position) < limit) return false;
  }
  return true;
}

void traffic_t::update_target_speed(traffic_car_t& c) {
  // The speed the car would like: a model speed of 5 and index 12 give 500 + 120 + 4000 = 4620,
  // which a limit of 3000 then cuts to 3000. The index term sets cars of one model apart.
  const float t = static_cast<float>(models.empty() ? 0 : models[c.model < models.size() ? c.model : 0].speed) * 100.0f +
                  static_cast<float>(c.index) * 10.0f + 4000.0f;
  if (c.index == 0) {
    c.target_speed = 1000.0f;
    return;
  }
  traffic_ctrl_pin_t ctrl(*this);
  traffic_world_t* w = ctrl ? dynamic_cast<traffic_world_t*>(ctrl.get()) : nullptr;
  float limit = w ? static_cast<float>(w->get_edge_speed_limit(c.edge)) : 3000.0f;
  if ((c.edge_flags & (1u << 19)) && limit > 1000.0f) limit = 1000.0f;
  c.target_speed = t < limit ? t : limit;
  // Comes after the limit, so a car changing lanes may exceed it: with the player at 3000 and the
  // car at 2500 the target becomes 3600.
  if ((c.lane_change) && 1.2f * player_speed > c.speed) c.target_speed = 1.2f * player_speed;
}

// Resets a record that may have carried another car and links it into its road. Position, edge and
// model must be set before the call; a route must be set after it, because the route is emptied
// here.
void traffic_t::place_car(int32_t /*edge*/, int32_t r, int32_t i, int32_t lane) {
  traffic_car_t& c = cars[static_cast<size_t>(i)];
  update_target_speed(c);
  c.look_ahead_timer = c.wheel_angle = c.pitch = 0.0f;
  c.lanes_ahead.clear();
  const bridge_registry_t* reg = registry_of(this);
  // Without car colours a car is white.
  c.colour = reg && reg->color_count > 0 && reg->colors
                 ? reg->colors[v_rand_u(static_cast<uint32_t>(reg->color_count))]
                 : 0xFFFFFFFFu;
  c.detail = 2;
  c.wrecked = false;
  release_marks(c);
  c.right_of_way = -1;
  c.light_switch_timer = 0.0f;
  c.blinker_left = c.blinker_right = false;
  c.lane_flags &= static_cast<uint8_t>(~1u);
  c.light_timer = 10.0f;
  c.route = car_route_t{};
  // With bit 0 set, maintain_roads does not take the new car away.
  c.seen_flags = static_cast<uint8_t>((c.seen_flags | 1u) & ~2u);
  c.flash_timer = 50.0f;
  c.moved &= static_cast<uint8_t>(~1u);
  c.last_heading = orvex::vec_t();
  c.steer_angle = 0.0f;
  c.brake_light_timer = 0.0f;
  // Squares of about 6325 and 3354 units for record 0, and of 4000 and 1500 units for the others.
  if (i == 0) {
    c.follow_dist2 = 4.0e7f;
    c.stop_dist2 = 1.125e7f;
  } else {
    c.follow_dist2 = 1.6e7f;
    c.stop_dist2 = 2.25e6f;
  }
  // The record keeps its sound between uses; overwriting the pointer without deleting would leave
  // that sound without an owner.
  if (c.engine_sound) vxapi::snd_delete(c.engine_sound);
  c.engine_sound = nullptr;
  const ai_car_model_t* model = c.model < models.size() ? &models[c.model] : nullptr;
  if (model && model->sound_kind < 3) {
    c.engine_sound = vxapi::_snd_new(engine_sounds[model->sound_kind], SND_F_POSITIONAL | SND_F_LOOP, SND_TAG_WORLD);
    if (c.engine_sound) vxapi::snd_distances(c.engine_sound, 400.0f, 6000.0f);
  }
  remove_from_loose_list(i);
  c.light_flags = static_cast<uint8_t>(dark ? (c.light_flags | 2u) : (c.light_flags & ~2u));
  c.body_position = c.body_position_prev = c.render_position = c.position;
  if (c.geom && model) {
    dGeomBoxSetLengths(c.geom, box_side(model->size.x), box_side(model->size.y), box_side(model->size.z));
    if (c.body) {
      dMass m;
      dBodyGetMass(c.body, &m);
      // The mass is 0.15 times the box diagonal: sides of 180, 150 and 400 give about 464 and a
      // mass near 70. dMassAdjust scales the inertia the body already has, so its proportions do
      // not follow the new box.
      const double length = std::sqrt(box_side(model->size.x) * box_side(model->size.x) +
                                      box_side(model->size.y) * box_side(model->size.y) +
                                      box_side(model->size.z) * box_side(model->size.z));
      dMassAdjust(&m, 0.15 * length);
      dBodySetMass(c.body, &m);
    }
  }
  insert_in_lane(i, r, lane);
}

// Continues from where the last call stopped and does little per call: at most one removed road is
// dealt with and at most one car taken away.
void traffic_t::maintain_roads() {
  if (road_count <= 0) return;
  bool culled = false;
  for (int32_t k = maintenance_cursor; k < road_count; ++k) {
    traffic_road_t& road = roads[static_cast<size_t>(k)];
    if (road.removed) {
      maintenance_cursor = k + 1;
      if (road.lanes_empty()) {
        // Erasing entry k moves the later roads down by one, so the cars' indices follow: with k =
        // 4 a car on road 6 goes to 5, and one still naming road 4 gets -1.
        for (int32_t a = 0; a < active_count; ++a) {
          traffic_car_t& c = cars[static_cast<size_t>(active_cars[a])];
          if (c.road > k)
            --c.road;
          else if (c.road == k)
            c.road = -1;
        }
        roads.erase(roads.begin() + k);
        // A blank road at the end keeps the vector's size; road_count alone shrinks.
        roads.emplace_back();
        --road_count;
        if (maintenance_cursor >= road_count) maintenance_cursor = 0;
      }
      return;
    }
    // Once a car has gone, the walk goes on merely to look for a removed road.
    if (culled) continue;
    // One car for about 3000 units of lane, plus one: two lanes of length 10000 give 7.67, cut to
    // 7.
    const int32_t capacity =
        static_cast<int32_t>(static_cast<float>(road.lanes) * road.length * 0.00033333333f + 1.0f);
    if (road.car_count <= capacity) continue;
    // The cast cuts toward zero, so a draw of 0.9 gives 2.4 and starts at lane 2; the loop goes on
    // to 3, -3, -2 until a lane has a car.
    int32_t lane = static_cast<int32_t>(vxapi::sys_rand() * 6.0f - 3.0f);
    for (int n = 0; n < TRAFFIC_LANE_SLOTS; ++n, lane = lane == 3 ? -3 : lane + 1) {
      const int32_t front = road.first(lane);
      if (front < 0) continue;
      // The first occupied lane decides. If its front car is record 0 or has bit 0 set, this road
      // keeps its surplus for now.
      if (front != 0 && !(cars[static_cast<size_t>(front)].seen_flags & 1u)) {
        unlink_car(front, true);
        culled = true;
      }
      break;
    }
  }
  maintenance_cursor = 0;
}

// ---- the computer-driven truck ----

namespace {

// An entity of the script spawned into the traffic's world and initialised; null when it cannot be.
c_item_t* spawn_from_script(const entity_t* owner, const char* script) {
  entity_proc_t* proc = owner->get_process();
  eblock_t* block = proc ? world_spawn_entity(owner, script) : nullptr;
  if (!block) return nullptr;
  // A block that fails its initialising is destroyed here, so the caller gets either a working
  // entity or null.
  if (!proc->init_eblock(block)) {
    proc->destroy_eblock(block);
    return nullptr;
  }
  return block->item();
}

}  // namespace

bool traffic_t::spawn_ai_truck(driver_t* driver, truck_model_calls_t* trailer, const char* make,
                               const accessory_names_t names, uint32_t colour, const uint16_t* route, uint16_t count,
                               bool from_end, uint16_t index) {
  if (ai_truck_active || cars.empty() || !route) return false;
  // The index and its neighbour on the route must both be there.
  if (index >= count || (from_end ? index == 0 : index + 1 >= count)) {
    // Packs index and count into one number, so index 7 of 8 gives 7 x 65536 + 8 = 458760. The
    // message appears when the number changes, not on each repeated attempt.
    const uint32_t place = static_cast<uint32_t>(index) << 16 | count;
    if (place != refused_route_place)
      vxapi::verbose("[traffic] no computer-driven truck: route index %u of %u", index, count);
    refused_route_place = place;
    return false;
  }
  refused_route_place = UINT32_MAX;
  const int32_t e = route[index];
  int32_t r = -1;
  for (int32_t k = 0; k < road_count && r < 0; ++k)
    for (int32_t j = 0; j < roads[static_cast<size_t>(k)].edge_count; ++j)
      if (roads[static_cast<size_t>(k)].edges[j] == e) {
        r = k;
        break;
      }
  traffic_car_t& c = cars[0];
  {
    traffic_ctrl_pin_t ctrl(*this);
    traffic_world_t* w = ctrl ? dynamic_cast<traffic_world_t*>(ctrl.get()) : nullptr;
    if (!w || r < 0 || w->get_edge_traffic_bits(e) || !w->is_road_edge(e)) return false;
    const int32_t neighbour = from_end ? route[index - 1] : route[index + 1];
    c.route = car_route_t{};
    // Set before the placing and taken back on both failures, so a refused attempt leaves no
    // driver behind.
    ai_truck_driver = driver;
    int32_t side = 1;
    if (!w->place_car_from_edge(c, e, neighbour, 200.0f, &side, 0.0f)) {
      ai_truck_driver = nullptr;
      return false;
    }
    bool in_range = false;
    if (!density_allows(0, &in_range)) {
      ai_truck_driver = nullptr;
      return false;
    }
    ai_truck_active = true;
    active_cars[active_count++] = 0;
    c.road = r;
    c.state = CAR_DRIVE;
    c.model = 0;
    place_car(e, r, 0, side);
  }
  if (bridge_registry_t* reg = registry_of(this)) {
    const bool pinned = reg->economy && citem_acquire(reg->economy);
    driver_set_spawned(driver, true);
    if (pinned) citem_release(reg->economy);
  }
  // Has to follow place_car, which empties the route.
  c.route = car_route_t{route, count, static_cast<uint8_t>(from_end ? 1 : 0), index};
  c.path_flags &= static_cast<uint8_t>(~1u);
  if (trailer) ai_trailer = spawn_from_script(this, "/scripts/game/trailer.esc");
  ai_truck = spawn_from_script(this, "/scripts/game/ai.esc");
  for (c_item_t* item : {ai_trailer, ai_truck})
    if (item) vxapi::ci_inc_refs(item);
  const orvex::vec_t at = c.position;
  const orvex::quat_t facing = c.orientation;
  with_pinned<ai_actor_t>(ai_truck, [&](ai_actor_t& truck) {
    truck.create_truck(make, names, MAKE_NAMES, colour, at + orvex::vec_t(0.0f, 200.0f, 0.0f), facing);
  });
  if (trailer && ai_trailer) {
    // Forward is -z, so 400 in z lies behind the truck once turned to its facing.
    const orvex::vec_t behind = at + facing.rotate(orvex::vec_t(0.0f, 200.0f, 400.0f));
    const float p[3] = {behind.x, behind.y, behind.z};
    with_pinned<trailer_actor_t>(ai_trailer, [&](trailer_actor_t& t) { t.setup(trailer, p, facing, nullptr); });
    with_pinned<ai_actor_t>(ai_truck, [&](ai_actor_t& truck) { truck.hitch_trailer(ai_trailer); });
  }
  vxapi::verbose("[traffic] computer-driven truck %s on edge %d (road %d, lane %d)", make ? make : "", e, r, c.lane);
  return true;
}
