// What a vehicle does once a frame to be seen: the placement interpolated
// between the last two physics steps, the shadow and headlight marks on the
// road, the wheels' rolling, the place it stands in, and its draw (parts
// under the lighting of where it stands, flares, wheels, particles, the
// headlight pool and the marks).
#include <algorithm>
#include <cmath>
#include <cstring>

#include "actors/vehicle.h"
#include "actors/vehicle_world.h"
#include "base/draw_switches.h"
#include "base/engine_api.h"
#include "base/item_lock.h"
#include "base/light_values.h"
#include "base/model_draw.h"
#include "base/text_util.h"
#include "base/truck_model.h"
#include "render/render_queues.h"
#include "road/base_ctrl.h"
#include "vx/entity.h"
#include "vx/render.h"
#include "world/particle_system.h"

namespace {

// Compared with the height of the rotated up axis, which is the cosine of the tilt: 0.35 is
// reached at about 69.5 degrees from upright.
constexpr float overturned_up = 0.35f;
// A squared distance, so the shadow is projected anew after a move of about 3.2 units.
constexpr float shadow_move2 = 10.0f;
constexpr float mark_drop = -125.0f;
constexpr uint32_t colbox_colour = 0xFF00FFFFu;
constexpr uint32_t flare_colour = 0x10101u;
// Squares of the distances 25000 and 15000, so a change must be squared as well.
constexpr float light_far2 = 6.25e8f, light_near2 = 2.25e8f;

const char* var(const char* name) { return cvar_string_value(vxapi::cvar_get(name)); }
bool var_is(const char* name, const char* value) { return !std::strcmp(var(name), value); }
// "g_game_details" as a level: "0", "1" or "2".
int detail_level() { return std::atoi(var("g_game_details")); }

orvex::vec_t lerp(const orvex::vec_t& a, const orvex::vec_t& b, float t) { return a + (b - a) * t; }

// translate(p), then the rotation q, then the local rotations in order.
void place_matrix(float m[16], const orvex::vec_t& p, const orvex::quat_t& q) {
  matrix_set_translate(m, p.data());
  float r[16];
  matrix_set_quat(r, q);
  mult_matrix_matrix(m, r, m);
}

void queue_into(void* queue, r_proto_t* proto) { gfx_queue_insert(static_cast<r_queue_t*>(queue), proto); }

// The particles' shader lights nothing: dust and spray take the scene's light
// through their colour, full by day and dim at night.
uint32_t scene_light_colour() {
  // Alpha stays full and channel k lands in bits 8k to 8k+7. The clamp keeps a bright sun from
  // spilling into the next channel: 1.0 gives 255, and a sum of 0.5 gives 128.
  uint32_t c = 0xFF000000u;
  for (int k = 0; k < 3; ++k) {
    const float v = std::clamp(env_sun_ambient[k] + env_sun_diffuse[k], 0.0f, 1.0f);
    c |= static_cast<uint32_t>(v * 255.0f + 0.5f) << (8 * k);
  }
  return c;
}

}  // namespace

// Speed is in hundredths of a metre per second: 1000 becomes 10 m/s, then about 22.4 mph.
float vehicle_t::speed_mph() const { return speed * 0.01f * 0.0006213711f * 3600.0f; }

// Either output may be null. Without a model, or with an empty tank size, the fraction is 0
// instead of a division by zero.
void vehicle_t::get_fuel(float* tank, float* fraction) const {
  const float size = model ? model->fuel_tank : 0.0f;
  if (tank) *tank = size;
  if (fraction) *fraction = size > 0.0f ? fuel / size : 0.0f;
}

void vehicle_t::set_fuel_fraction(float fraction) {
  // Fuel is kept as an amount, not a fraction: 0.5 of a tank of 300 stores 150. The finite test
  // comes first because clamp would let a NaN through.
  if (model && std::isfinite(fraction)) fuel = std::clamp(fraction, 0.0f, 1.0f) * model->fuel_tank;
}

void vehicle_t::repair(float amount) {
  // A NaN would survive the clamp and stay in damage for good. A negative amount adds damage, up
  // to 1.
  if (!std::isfinite(amount)) return;
  damage = std::clamp(damage - amount, 0.0f, 1.0f);
  if (!police_car) show_damage(damage);
}

float vehicle_t::frame_time() const {
  entity_proc_t* proc = get_process();
  return proc ? proc->get_frame_time() : 0.0f;
}

// The tests run in order of priority: a service place wins at night and by day alike. The place
// flags and the drawn position come from the last handler call.
int vehicle_t::lighting_queue() const {
  if (in_place && in_service_place) return 1;
  vehicle_world_t* w = world();
  if (!w) return 0;
  if (w->is_night()) return last_road_data && w->edge_has_roadside(last_road_data) ? 2 : 0;
  return w->in_city_shadow(drawn.position.data()) ? -1 : 0;
}

void vehicle_t::handler() {
  if (!chassis) return;
  vehicle_world_t* w = world();
  base_ctrl_t* ctrl = controller();
  citem_lock_t pin;
  // The controller stays pinned until the unlock at the end, so an early return added in between
  // must unlock it too.
  if (game_ctrl) citem_lock(pin, game_ctrl);

  // Read before the interpolation below, so it judges the orientation set by the previous call.
  overturned = drawn.orientation.rotate(orvex::vec_t(0.0f, 1.0f, 0.0f)).y <= overturned_up;

  // A long frame would carry the drawing past the last step: the factor stays within 0 .. 1.
  const float a = std::clamp((w ? w->time_into_step() : 0.0f) * 30.30303f, 0.0f, 1.0f);
  // The factor is the time into the step divided by 0.033 s: 0.0165 s gives 0.5, halfway between
  // the two steps. Without a world it is 0 and the previous step is shown.
  for (int i = 0; i < 8; ++i) drawn_points[i] = lerp(previous_points[i], current_points[i], a);
  drawn.position = lerp(previous.position, current.position, a);
  drawn.orientation = orvex::quat_t::slerp(previous.orientation, current.orientation, a);
  const orvex::quat_t& r = drawn.orientation;

  // The pool moves with the truck, so it is projected anew each frame while the headlights are on.
  // The old mark is released first because its pointer is overwritten. Negative z puts the pool
  // ahead of the chassis.
  if (ctrl && engine_driven && !police_car && (light_bits & LIGHT_HEAD)) {
    ctrl->release_decal(light_mark);
    const orvex::vec_t at =
        drawn.position + r.rotate(orvex::vec_t(0.0f, mark_drop, -(light_distance + extra_light_distance)));
    light_mark = ctrl->project_onto_road(at.data(), light_box.data(), r, true);
  }
  // A standing vehicle keeps its shadow mark. When a projection yields none, the missing mark
  // makes the next frame try again.
  if (ctrl && detail_level() > 0 &&
      ((drawn.position - last_shadow_position).length_sq() > shadow_move2 || !shadow_mark)) {
    last_shadow_position = drawn.position;
    ctrl->release_decal(shadow_mark);
    const orvex::vec_t at = drawn.position + r.rotate(orvex::vec_t(0.0f, mark_drop, 0.0f));
    shadow_mark = ctrl->project_onto_road(at.data(), shadow_box.data(), r, false);
  }

  const float dt = frame_time();
  // The substitute 0.1 only avoids dividing by zero: the turn below multiplies by dt again, so a
  // frame of zero length rolls nothing.
  const orvex::vec_t velocity = (drawn.position - last_drawn_position) / (dt > 0.0f ? dt : 0.1f);
  // What remains is the distance along the front wheels' heading, at one turn per 377 units or so:
  // 94 units roll the wheels by about 90 degrees.
  const float turn = velocity.dot(front_wheel_heading) * dt * 0.0026525822f * 360.0f;
  // A NaN fails both comparisons. The angle accumulates, so a single bad value let in here would
  // spoil every later frame.
  if (turn > -1e10f && turn < 1e10f) wheel_rolling_angle = std::fmod(wheel_rolling_angle - turn, 360.0f);
  last_drawn_position = drawn.position;

  // Cleared each frame so that leaving a place takes effect at once. The nearest place may still
  // lie some way off, hence the box test.
  in_place = in_service_place = false;
  if (ctrl)
    if (const misc_item_t* place = ctrl->nearest_place(drawn.position.data()))
      if (point_in_box(*place, drawn.position.data())) {
        in_place = true;
        // Every place the map marks is one of the services.
        in_service_place = item_marker_kind(place->type) >= 0;
      }
  if (game_ctrl) citem_unlock(pin);
}

void vehicle_t::draw_model_in_queue(int queue, c_item_t* m, const float* matrix, uint32_t colour) {
  // A queue number out of range or an empty queue slot draws nothing.
  if (queue >= 0 && queue < RQ_COUNT && render_queues[queue])
    draw_zsm_model_into(queue_into, render_queues[queue], m, matrix, colour, 0);
}

// Needs a model, which draw has checked, and a body matrix already set for this frame.
void vehicle_t::draw_part(const float eye[3], int index, int lighting) {
  const truck_part_t* part =
      index >= 0 && index < static_cast<int>(model->parts.size()) ? model->parts[static_cast<size_t>(index)].get()
                                                                  : nullptr;
  if (!part) return;
  auto* m = static_cast<float*>(world_frame_alloc(this, 16 * sizeof(float)));
  if (!m) return;
  // Each part starts from a copy, so its offset does not carry over to the next part.
  matrix_copy(m, body_matrix);
  matrix_translate_left(m, part->offset.data());
  // A light variant may have flares without a model of its own.
  if (part->model) {
    // Lighting 2 takes the last choice; lighting 0 bypasses these queues and goes through
    // world_draw_model.
    const int queue = lighting == 1 ? RQ_SOLID_NSL : lighting == -1 ? RQ_SOLID_SUN_50 : RQ_SOLID_SUN_150;
    if (lighting == 0)
      world_draw_model(this, part->model, m, model->colour, 0);
    else
      draw_model_in_queue(queue, part->model, m, model->colour);
    ++parts_drawn;
  }
  const truck_flare_set_t* f = part->has_flares ? part->flares.get() : nullptr;
  // The subtype is a mask of light bits: a brake set (2) shows when the light bits are 3, head and
  // brake together.
  if (!f || !(f->subtype & light_bits)) return;
  const float size[2] = {f->size_x, f->size_y};
  for (int k = 0; k < f->count; ++k) {
    // The presence list may be shorter than the count; flares beyond its end are drawn.
    if (k < static_cast<int>(f->present.size()) && !f->present[static_cast<size_t>(k)]) continue;
    world_add_faded_flare(this, f->material, m, f->positions[static_cast<size_t>(k)].data(), eye, size, flare_colour,
                          f->directions[static_cast<size_t>(k)].data());
    ++flares_drawn;
  }
}

void vehicle_t::draw_wheels() {
  const float number = model->wheel_number ? *model->wheel_number : 0.0f;
  // The drawn points hold the front wheels first, then the rear ones. The clamps keep both within
  // the 8 points: with 2 front and 4 rear, the rear wheels use points 2 to 5.
  const int fc = std::clamp(model->front_wheel_point_count, 0, 4);
  const int rc = std::clamp(model->wheel_point_count, 0, 8 - fc);
  // True while the box display is off. Otherwise the rear wheels stay at a roll of 0, while the
  // front ones still turn.
  const bool colbox = var_is("g_colbox", "0");
  for (int i = 0; i < fc + rc; ++i) {
    const bool front = i < fc;
    const int j = front ? i : i - fc;
    c_item_t* wheel = front ? (model->front_wheel_model ? *model->front_wheel_model : nullptr)
                            : (model->rear_wheel_model ? *model->rear_wheel_model : nullptr);
    if (!wheel) continue;
    auto* m = static_cast<float*>(world_frame_alloc(this, 16 * sizeof(float)));
    if (!m) return;
    place_matrix(m, drawn_points[i] - orvex::vec_t(0.0f, number, 0.0f), drawn.orientation);
    float roll = 0.0f;
    if (front) {
      // Steering goes before the roll, so the axle the wheel rolls about is already turned.
      const float steer[3] = {0.0f, steering_angle, 0.0f};
      matrix_rotate_left(m, steer);
      roll = wheel_rolling_angle + 11.0f * static_cast<float>(i);
    } else if (colbox) {
      roll = wheel_rolling_angle + 7.0f * static_cast<float>(j);
      // Only the last two rear wheels take the extra spin: with 4 rear wheels, those with j 2 and
      // 3.
      if (j >= rc - 2) roll += wheel_spin_angle;
    }
    const float turn[3] = {roll, 0.0f, 0.0f};
    matrix_rotate_left(m, turn);
    // One wheel model serves both sides, so even wheels are turned half round. This comes after
    // the roll; the other way round, these wheels would roll backwards.
    if (j % 2 == 0) {
      const float mirror[3] = {0.0f, 180.0f, 0.0f};
      matrix_rotate_left(m, mirror);
    }
    world_draw_model(this, wheel, m, 0xFFFFFFFFu, 0);
    ++wheels_drawn;
  }
  if (detail_level() != 2) return;
  const uint32_t light = scene_light_colour();
  // The colour is set before the system builds its proto, and the proto is freed here once it has
  // been queued.
  auto queue = [this, light](particle_system_t* p) {
    if (!p) return;
    p->rgb_scale = light;
    if (r_proto_t* proto = p->draw()) {
      world_queue_proto(this, proto);
      vxapi::gfx_free_proto(proto);
    }
    ++particles_drawn;
  };
  for (int i = 0; surface_particles && i < 2 * matter_count; ++i) queue(surface_particles[i]);
  for (particle_system_t* p : spray_particles) queue(p);
}

float vehicle_t::headlight_intensity() {
  // The weighted ambient brightness maps to full intensity at about 0.08 or darker and falls in a
  // line from there: 0.5 gives about 0.54, and from about 0.82 up the floor of 0.2 holds.
  const float luma = 0.299f * env_sun_ambient[0] + 0.587f * env_sun_ambient[1] + 0.114f * env_sun_ambient[2];
  return std::clamp(1.0f - (luma - 0.078431375f) * 1.0851064f, 0.2f, 1.0f);
}

void vehicle_t::draw_light(base_ctrl_t* ctrl, const float eye[3]) {
  ctrl->set_decal_fade(light_far2, light_near2, eye);
  // The mark outlives switching the headlights off, so the light bit is tested here again.
  if (engine_driven && (light_bits & LIGHT_HEAD) && light_mark)
    ctrl->draw_decal_faded(light_mark, light_material, headlight_intensity());
}

void vehicle_t::draw_colbox() {
  for (int b = 0; b < 2; ++b) {
    // The model's box centres are shifted by the wheel drop to be relative to the chassis
    // position, -190 for an engine-driven truck.
    const orvex::vec_t c = model->box_centres[b] + orvex::vec_t(0.0f, wheel_drop(), 0.0f);
    const orvex::vec_t h = model->box_sizes[b] * 0.5f;
    orvex::vec_t corner[8];
    // The bits of k choose the signs: k = 5 is +x, -y, +z. Joining every pair below gives 28 lines
    // per box, diagonals included.
    for (int k = 0; k < 8; ++k)
      corner[k] = drawn.position + drawn.orientation.rotate(c + orvex::vec_t(k & 1 ? h.x : -h.x, k & 2 ? h.y : -h.y,
                                                                             k & 4 ? h.z : -h.z));
    for (int p = 0; p < 8; ++p)
      for (int q = p + 1; q < 8; ++q) world_debug_line(corner[p].data(), corner[q].data(), colbox_colour);
  }
}

void vehicle_t::place_body() {
  place_matrix(body_matrix, drawn.position, drawn.orientation);
  const float number = model->wheel_number ? *model->wheel_number : 0.0f;
  // Both shifts run along the chassis' own y. With a wheel number of 5, a truck's body sits at
  // -195 + 20 - 10 = -185 and a police car's at about -106; a trailer gets the first shift alone.
  const float drop[3] = {0.0f, engine_driven && !police_car ? -195.0f : -125.00001f, 0.0f};
  matrix_translate_left(body_matrix, drop);
  if (engine_driven) {
    const float raise[3] = {0.0f, (police_car ? 29.0f : 20.0f) - 2.0f * number, 0.0f};
    matrix_translate_left(body_matrix, raise);
  }
}

void vehicle_t::draw() {
  // Zeroed before the early return, so a skipped draw reports nothing drawn.
  parts_drawn = wheels_drawn = flares_drawn = particles_drawn = 0;
  if (!model || !chassis || !draw_switch_on(g_draw_truck)) return;
  base_ctrl_t* ctrl = controller();
  citem_lock_t pin;
  if (game_ctrl) citem_lock(pin, game_ctrl);

  if (var_is("g_colbox", "1")) draw_colbox();
  // Must precede the parts, which copy this matrix.
  place_body();
  float eye[3] = {0.0f, 0.0f, 0.0f};
  if (ctrl) ctrl->get_camera_position(eye);
  const int lighting = lighting_queue();
  last_lighting = lighting;
  if (draw_switch_on(g_draw_truck_accessory))
    for (int i = 0; i < model->part_count; ++i)
      if (i != model->interior_part) draw_part(eye, i, lighting);
  if (draw_switch_on(g_draw_truck_wheel)) draw_wheels();
  if (ctrl) {
    draw_light(ctrl, eye);
    if (detail_level() > 0) {
      if (shadow_mark) ctrl->draw_decal_tinted(shadow_mark, shadow_material, nullptr);
      for (int i = 0; i < TYRE_MARKS; ++i)
        if (tyre_marks[i]) ctrl->draw_decal_tinted(tyre_marks[i], tyre_mark_materials[i], nullptr);
    }
  }
  if (game_ctrl) citem_unlock(pin);
}
