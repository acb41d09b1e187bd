// Traffic drawing: each active car but the computer-driven truck's record,
// at a level of detail by distance and in a queue by its lighting, with its
// flares, wheels and road marks; the seen flag the maintenance pass reads;
// a mirror pass draws the far part and the lights only.
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "actors/environment/environment.h"
#include "actors/traffic/traffic.h"
#include "actors/traffic/traffic_pin.h"
#include "actors/vehicle.h"
#include "actors/vehicle_world.h"
#include "base/engine_api.h"
#include "base/light_values.h"
#include "base/model_draw.h"
#include "base/text_util.h"
#include "base/truck_model.h"
#include "base/world_calls.h"
#include "render/render_queues.h"
#include "road/map/map_records.h"
#include "road/segments/segment.h"
#include "vx/gfx.h"
#include "vx/render.h"

namespace {

// Turns the state the driving pass left in the car records into queued model parts, flares and
// road decals. One walk over active_cars culls each car, builds its matrix in frame memory and
// hands that same matrix to the body, the lights and the wheels, so they move as one. Drawing also
// writes to the records: pitch and steering ease towards their goals, the brake-light timer runs
// down and the seen bit changes. The road marks come ready-made from the driving pass, and the
// flares and wheels go through the world's own queues.
constexpr uint32_t flare_word = 0x10101u;
constexpr float visible_radius = 1000.0f;
const float flare_size[3] = {60.0f, 60.0f, 0.0f};
const float facing_front[3] = {0.0f, 0.0f, 1.0f};
const float facing_rear[3] = {0.0f, 0.0f, -1.0f};
constexpr int bike_model_index = 13;

const char* var(const char* name) { return cvar_string_value(vxapi::cvar_get(name)); }

void queue_into(void* queue, r_proto_t* proto) { gfx_queue_insert(static_cast<r_queue_t*>(queue), proto); }
void world_into(void* entity, r_proto_t* proto) { world_queue_proto(static_cast<const entity_t*>(entity), proto); }

// Rotation and translation are built apart and joined in m, which is both an operand and the
// result of the product, so the multiply has to tolerate that overlap.
void place(float m[16], const orvex::vec_t& p, const orvex::quat_t& q) {
  matrix_set_translate(m, p.data());
  float r[16];
  matrix_set_quat(r, q);
  mult_matrix_matrix(m, r, m);
}

// A waiting car has two colours because right_of_way 0 makes wait_state go by light_timer instead
// of the light mask.
uint32_t state_colour(const traffic_car_t& c) {
  switch (c.state) {
    case CAR_DRIVE:
      return 0xff00ff00u;
    case CAR_WAIT:
      return c.right_of_way == 0 ? 0xffff00ffu : 0xff0000ffu;
    case CAR_BLOCKED:
      return 0xffff0000u;
    case CAR_FORCED_LANE:
      return 0xffffffffu;
    default:
      return 0u;
  }
}

}  // namespace

// A queue of -1, one out of range or one whose entry is null falls back to the queues of the
// part's own material. The counter moves only when the part was really drawn.
void traffic_t::draw_part(int queue, c_item_t* model, int part, const float* m, uint32_t colour) {
  if (!model) return;
  const bool drawn = queue >= 0 && queue < RQ_COUNT && render_queues[queue]
                         ? draw_zsm_part_as(queue_into, render_queues[queue], model, part, nullptr, m, colour)
                         : draw_zsm_part_as(world_into, this, model, part, nullptr, m, colour);
  if (drawn) ++draw_stats.parts;
}

// The counter comes in by reference so that one routine serves all four flare statistics; without
// a material nothing is drawn or counted.
void traffic_t::add_flare(c_item_t* material, const orvex::vec_t& point, const float* m, const float eye[3],
                          const float* facing, int& counter) {
  if (!material) return;
  world_add_faded_flare(this, material, m, point.data(), eye, flare_size, flare_word, facing);
  ++counter;
}

void traffic_t::animate(traffic_car_t& c, float dt) {
  const float a = c.target_speed - c.speed;
  // The nose tilts with the speed still to gain or lose. At speed 1000 with target 1050 the goal
  // is 0.5, and gaps of 60 or more stay at 0.6; a target 100 below gives -0.5, and 200 or more
  // below stays at -1. The pitch then moves at 5 or 13 per second and is clamped so it can't
  // overshoot.
  const float goal = a > 0.0f ? std::fmin(a * 0.01f, 0.6f) : std::fmax(a * 0.005f, -1.0f);
  if (c.pitch < goal) {
    c.pitch += 5.0f * dt;
    if (c.pitch > goal) c.pitch = goal;
  } else if (c.pitch > goal) {
    c.pitch -= 13.0f * dt;
    if (c.pitch < goal) c.pitch = goal;
  }
  const float dot = c.direction.x * c.last_heading.x + c.direction.y * c.last_heading.y + c.direction.z * c.last_heading.z;
  const float lens = std::sqrt((c.direction.x * c.direction.x + c.direction.y * c.direction.y + c.direction.z * c.direction.z) *
                               (c.last_heading.x * c.last_heading.x + c.last_heading.y * c.last_heading.y +
                                c.last_heading.z * c.last_heading.z));
  float r = 0.0f;
  // A zero heading or a zero frame time would divide by zero below, so the wheels then steer
  // towards straight ahead.
  if (lens > 0.0f && dt > 0.0f) {
    // Rounding can push the quotient slightly past 1, for which acos returns NaN, and that would
    // stick in no angle but spoil this frame's comparison.
    const float cosine = std::fmax(-1.0f, std::fmin(1.0f, dot / lens));
    // The turn rate in degrees per second, scaled to a wheel angle: 1 degree within 0.02 s is 50
    // per second and shows as 10.
    r = std::acos(cosine) * 57.29578f / dt * 0.2f;
    // The side: last_heading turned by 90 degrees about the vertical.
    const float side = c.direction.x * -c.last_heading.z + c.direction.z * c.last_heading.x;
    if (r != 0.0f && !(side > 0.0f)) r = -r;
  }
  // An upward step that passes the goal is taken back by the second test. With angle 0, goal 1 and
  // a step of 2 the angle goes to 2 and back to 0, so it rests near the goal instead of
  // flickering.
  if (c.steer_angle < r) c.steer_angle += 100.0f * dt;
  if (c.steer_angle > r) c.steer_angle -= 100.0f * dt;
  c.last_heading = c.direction;
}

// A car on an edge whose built segment is not in view is not drawn.
static bool on_hidden_segment(const base_ctrl_t& ctrl, int32_t edge) {
  // Whatever can't be looked up counts as not hidden, so a car on an unknown edge or one without a
  // built segment is still drawn.
  if (!ctrl.map.edge_array.valid(edge) || !ctrl.segments) return false;
  const int32_t slot = ctrl.map.edge_array[edge].segment;
  if (slot < 0 || slot >= ctrl.segment_count) return false;
  const segment_t& s = ctrl.segments[slot];
  // The slot must still name this edge; one that now holds another edge says nothing about this
  // car.
  return s.edge == edge && !(s.flags & SEGMENT_VISIBLE);
}

void traffic_t::draw() {
  draw_stats = {};
  traffic_ctrl_pin_t ctrl(*this);
  if (!ctrl || cars.empty()) return;
  ctrl->set_decal_fade(1.96e8f, 6.4e7f, player_front.data());
  // The strength of the light pools falls as the sun gets brighter: luminance 0.078 gives 1, 0.5
  // gives about 0.54, and from about 0.82 upwards the floor of 0.2 holds.
  const float lum = 0.299f * env_sun_diffuse[0] + 0.587f * env_sun_diffuse[1] + 0.114f * env_sun_diffuse[2];
  const float b = std::fmax(0.2f, std::fmin(1.0f, 1.0f - (lum - 0.0784314f) * 1.08511f));
  const float dt = get_process() ? get_process()->get_frame_time() : 0.0f;
  const bool mirror = mirror_pass != 0;
  const int details = std::atoi(var("g_game_details"));
  const bool colbox = std::strcmp(var("g_colbox"), "1") == 0;
  vehicle_world_t* w = cast_vehicle_world_;  // set by the pin above
  float eye[3];
  gfx_get_camera(eye);
  for (int32_t a = 0; a < active_count; ++a) {
    const int32_t i = active_cars[a];
    traffic_car_t& c = cars[static_cast<size_t>(i)];
    // A wreck is exempt, since its body may lie away from the edge that its record still names.
    if (!c.wrecked && on_hidden_segment(*ctrl.get(), c.edge)) continue;
    if (colbox) draw_debug_lines(c, ctrl->light_mask());
    // Skipped after the debug lines, so record 0 still gets those.
    if (i == 0) continue;
    const ai_car_model_t* model = c.model < models.size() ? &models[c.model] : nullptr;
    if (!model) continue;
    if (!mirror) animate(c, dt);
    float local[16];
    // A driven car stands at its path position raised by half_height, so y 200 with 50 gives 250.
    // A wreck takes the interpolated pose of its physics body, which the path no longer steers.
    const orvex::vec_t at =
        c.wrecked ? c.render_position : orvex::vec_t(c.position.x, c.position.y + model->half_height, c.position.z);
    place(local, at, c.wrecked ? c.render_rotation : c.orientation);
    const bool visible = gfx_sphere_visible(at.data(), visible_radius);
    if (!visible) {
      // A mirror does not know what the main view saw.
      if (!mirror) c.seen_flags &= static_cast<uint8_t>(~1u);
      continue;
    }
    // Both passes may set this bit, but only the main pass clears it here.
    c.seen_flags |= 1;
    auto* m = static_cast<float*>(world_frame_alloc(this, 16 * sizeof(float)));
    if (!m) continue;
    std::memcpy(m, local, sizeof local);
    if (mirror) {
      draw_part(-1, model->model, 2, m, c.colour);
      draw_lights(c, *model, m, eye, dt);
      continue;
    }
    // Detail counts up towards the viewer while the model's parts count down: detail 2 draws part
    // 0, detail 1 part 1 and detail 0 part 2.
    if (c.detail == 0) {
      draw_part(-1, model->model, 2, m, c.colour);
    } else {
      // The pitch goes into m itself, so the lights and wheels placed from m below tilt with the
      // body.
      const float turn[3] = {c.pitch, 0.0f, 0.0f};
      matrix_rotate_left(m, turn);
      // The first match wins: inside a service place, then darkness beside a roadside, then city
      // shadow by day. With no match -1 leaves the choice to the material.
      int queue = -1;
      const misc_item_t* near_place = ctrl->nearest_place(c.position.data());
      // Every place the map marks is one of the services.
      if (near_place && item_marker_kind(near_place->type) >= 0 && point_in_box(*near_place, c.position.data())) {
        queue = RQ_SOLID_NSL;
      } else if (dark) {
        const edge_t* e = ctrl->map.edge_array.valid(c.edge) ? &ctrl->map.edge_array[c.edge] : nullptr;
        if (e && w && w->edge_has_roadside(e)) queue = RQ_SOLID_SUN_150;
      } else if (w && w->in_city_shadow(c.position.data())) {
        queue = RQ_SOLID_SUN_50;
      }
      draw_part(queue, model->model, c.detail == 1 ? 1 : 0, m, c.colour);
    }
    draw_lights(c, *model, m, eye, dt);
    if (c.detail != 0 && model->wheel_model) {
      for (int k = 0; k < model->wheel_count && k < 4; ++k) {
        auto* wm = static_cast<float*>(world_frame_alloc(this, 16 * sizeof(float)));
        if (!wm) break;
        // Each wheel starts from a fresh copy of the body matrix, otherwise the turns of one wheel
        // would add to the next.
        std::memcpy(wm, m, 16 * sizeof(float));
        matrix_translate_left(wm, model->wheel_points[k].data());
        // Wheels 0 and 1 are the steered ones; steering comes before the roll so that the axle
        // turns with it.
        if (k < 2) {
          const float steer[3] = {0.0f, c.steer_angle, 0.0f};
          matrix_rotate_left(wm, steer);
        }
        const float roll[3] = {-c.wheel_angle, 0.0f, 0.0f};
        matrix_rotate_left(wm, roll);
        // All wheels share one model, so the even ones are turned half round to face the other
        // side.
        if (k % 2 == 0) {
          const float mirror_wheel[3] = {0.0f, 180.0f, 0.0f};
          matrix_rotate_left(wm, mirror_wheel);
        }
        if (draw_zsm_part_as(world_into, this, model->wheel_model, 0, nullptr, wm, c.colour)) ++draw_stats.wheels;
      }
    }
    if (c.detail != 0) {
      // Shadows need the highest setting of 2, light pools 1 or more; a mark is null when the
      // driving pass projected none.
      if (details == 2 && c.shadow_mark) {
        ctrl->draw_decal_tinted(c.shadow_mark, shadow_material, nullptr);
        ++draw_stats.shadows;
      }
      if (details >= 1 && c.light_mark) {
        ctrl->draw_decal_faded(c.light_mark, c.model == bike_model_index ? bike_light_material : light_material, b);
        ++draw_stats.light_pools;
      }
    }
  }
}

bool traffic_t::blinkers_lit(const traffic_car_t& c) const {
  // At blink_timer 0.6 index 0 gives 0.6 and is lit, while index 10 gives 1.1, wraps to 0.1 and is
  // dark.
  return (c.blinker_left || c.blinker_right) && std::fmod(static_cast<float>(c.index) * 0.05f + blink_timer, 1.0f) > 0.5f;
}

void traffic_t::draw_lights(traffic_car_t& c, const ai_car_model_t& model, const float* m, const float eye[3],
                            float dt) {
  if ((c.light_flags & 2) && !c.wrecked) {
    // The caps of two front and four rear lights keep the indices inside the six light_points,
    // whatever counts the model holds.
    for (int k = 0; k < model.front_light_count && k < 2; ++k)
      add_flare(flare_materials[0], model.light_points[k], m, eye, facing_front, draw_stats.headlights);
    for (int k = 0; k < model.rear_light_count && k < 4; ++k)
      add_flare(flare_materials[2], model.light_points[2 + k], m, eye, facing_rear, draw_stats.tail_lights);
  }
  // Speed 1500 with target 1200 starts one second of brake light, because 1400 is below 1500;
  // target 1350 doesn't. A running timer isn't restarted until it is used up.
  if (c.target_speed + 200.0f < c.speed && c.brake_light_timer < 0.001f) c.brake_light_timer = 1.0f;
  if (c.brake_light_timer > 0.0f) {
    for (int k = 0; k < model.rear_light_count && k < 4; ++k)
      add_flare(flare_materials[2], model.light_points[2 + k], m, eye, facing_rear, draw_stats.brake_lights);
    c.brake_light_timer -= dt;
  }
  // There is no wreck test here, so a wreck, on which stop_car sets both sides, keeps flashing all
  // round.
  if (blinkers_lit(c)) {
    if (c.blinker_left) {
      add_flare(flare_materials[1], model.blinker_points[0], m, eye, facing_front, draw_stats.blinkers);
      add_flare(flare_materials[1], model.blinker_points[1], m, eye, facing_rear, draw_stats.blinkers);
    }
    if (c.blinker_right) {
      add_flare(flare_materials[1], model.blinker_points[2], m, eye, facing_front, draw_stats.blinkers);
      add_flare(flare_materials[1], model.blinker_points[3], m, eye, facing_rear, draw_stats.blinkers);
    }
  }
}

void traffic_t::draw_debug_lines(const traffic_car_t& c, uint8_t light_mask) {
  const orvex::vec_t& p = c.position;
  const orvex::vec_t top(p.x, p.y + 5000.0f, p.z);
  world_debug_line(p.data(), top.data(), state_colour(c));
  if (c.car_ahead >= 0) {
    const orvex::vec_t& q = cars[static_cast<size_t>(c.car_ahead)].position;
    const orvex::vec_t a(p.x, p.y + 100.0f, p.z), b(q.x, q.y + 100.0f, q.z);
    const int32_t id = c.road >= 0 && c.road < road_count ? roads[static_cast<size_t>(c.road)].id : 0;
    // The product is taken in 64 bits, since a sum of 1740 already passes the 32-bit range.
    // Neighbouring lanes get clearly different tints.
    const uint32_t tint = static_cast<uint32_t>((static_cast<int64_t>(id + c.lane) * 1234567) % 0xffffff);
    world_debug_line(a.data(), b.data(), 0xff000000u | tint);
  }
  if (c.right_of_way != -1) {
    const orvex::vec_t a(p.x, p.y + 200.0f, p.z);
    world_debug_line(a.data(), c.stop_point.data(), 0xffffffffu);
    const orvex::vec_t up(c.stop_point.x, c.stop_point.y + 300.0f, c.stop_point.z);
    // A right_of_way of 0 has no bit in the mask to ask, so its post isn't shown green.
    const bool green = c.right_of_way > 0 && (light_mask & (1u << c.right_of_way));
    world_debug_line(c.stop_point.data(), up.data(), green ? 0xff00ff00u : 0xff0000ffu);
  }
  if (c.index == 0) {
    const orvex::vec_t from = p + c.orientation.rotate(orvex::vec_t(0.0f, 0.0f, 200.0f));
    const orvex::vec_t high(from.x, from.y + 100000.0f, from.z);
    const orvex::vec_t rear(player_rear.x, player_rear.y + 200.0f, player_rear.z);
    world_debug_line(from.data(), high.data(), 0xffffffffu);
    world_debug_line(high.data(), rear.data(), 0xffffffffu);
  }
  if (c.detail != 2) return;
  orvex::vec_t h;
  // Record 0 has no entry among the AI models to size its box, so it uses the truck model or fixed
  // sizes.
  if (c.index == 0) {
    const float width = debug_truck_model ? debug_truck_model->box_sizes[0].x : 250.0f;
    const float length = debug_truck_model ? debug_truck_model->half_length : 400.0f;
    h = orvex::vec_t(width * 0.5f, 150.0f, length);
  } else if (c.model < models.size()) {
    h = models[c.model].size * 0.5f;
  } else {
    return;
  }
  orvex::vec_t corner[8];
  // The bits of k pick the signs of x, y and z: k = 5 is +x, -y, +z.
  for (int k = 0; k < 8; ++k)
    corner[k] = c.body_position + c.body_rotation.rotate(orvex::vec_t(k & 1 ? h.x : -h.x, k & 2 ? h.y : -h.y,
                                                                        k & 4 ? h.z : -h.z));
  // The twelve edges: corners that differ in one axis.
  for (int a = 0; a < 8; ++a)
    for (int bit = 1; bit < 8; bit <<= 1)
      if (!(a & bit)) world_debug_line(corner[a].data(), corner[a | bit].data(), state_colour(c));
}
