/*
 * Runs a police car that waits at a post, chases the player's truck and fines it. On each call,
 * handler either watches the truck's distance and speed, which may lead to begin_pursuit, or lets
 * drive steer the chase; a catch takes the fine and holds the car until end_ticket. The flags
 * waiting, pursuing and ticket_scene carry this state between calls. A chase follows the truck's
 * past placements through trail_index until direct_chase aims at the truck itself. Truck, economy
 * and traffic are reached through the registry and pinned for each use, and a missing one skips
 * its step.
 */
#include "actors/police_actor.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "actors/car_actor.h"
#include "actors/police_world.h"
#include "actors/vehicle_world.h"
#include "base/bridge_registry.h"
#include "base/class_record.h"
#include "base/engine_api.h"
#include "base/item_lock.h"
#include "base/save_calls.h"
#include "base/truck_model.h"
#include "vx/gfx.h"

namespace {

const int police_init_codes[] = {12};
const int police_destroy_codes[] = {0};

// The truck's placement history is walked as a ring of this many entries, so index 14 is followed
// by 0.
constexpr int trail_size = 15;
// Squared distances from the truck.
constexpr float give_up_waiting2 = 4.9e9f;  // 70,000
constexpr float radar_range2 = 1.6e7f;      // 4,000
constexpr float detector_range2 = 9e8f;     // 30,000
constexpr float catch_range2 = 6.25e6f;     // 2,500
constexpr float escape_range2 = 4e10f;      // 200,000
constexpr float close_range2 = 1.25e7f;     // about 3,535
constexpr float trail_reached2 = 490000.0f; // 700
constexpr float traffic_near2 = 9e6f;       // 3,000
constexpr float limit_mph = 70.0f, slow_limit_mph = 43.0f;
constexpr float detector_per_distance2 = 4.4444444e-09f;
constexpr float ramming_fine_interval = 60.0f;
constexpr int32_t ramming_fine = 5000;
constexpr int32_t prestige_per_fine = 2;
constexpr float degrees_per_radian = 57.295776f;

constexpr const char* road_siren_file = "/sounds/environment/sirene_5.ogg";
constexpr const char* field_siren_file = "/sounds/environment/sirene_1.ogg";

float distance2(const orvex::vec_t& a, const orvex::vec_t& b) { return (a - b).length_sq(); }

// The signed angle in degrees from the heading to the unit direction n, by
// the side n lies on.
float turn_angle(const orvex::vec_t& h, const orvex::vec_t& n) {
  const float side = n.x * h.z + n.y * h.y - n.z * h.x > 0.0f ? 1.0f : -1.0f;
  return vec3_angle(h.data(), n.data()) * degrees_per_radian * side;
}

void stop_sound(snd_handle_t* s) {
  if (s && vxapi::snd_playing(s)) vxapi::snd_stop(s);
}

// Starts the sound only if it is silent, so a call in each frame moves it without restarting it.
void play_at(snd_handle_t* s, const orvex::vec_t& at) {
  if (!s) return;
  if (!vxapi::snd_playing(s)) vxapi::snd_play(s);
  vxapi::snd_position(s, &at);
}

// Clears the velocities only; the body is not disabled and can be set moving again.
void stop_body(dBodyID b) {
  if (!b) return;
  dBodySetLinearVel(b, 0, 0, 0);
  dBodySetAngularVel(b, 0, 0, 0);
}

}  // namespace

// Adds one level, code 12, to the vehicle's own list; the count must match the array. init acts on
// that code, and destroy acts on code 0 from the list below.
const level_list_t police_actor_t::init_list = {&vehicle_t::init_list, 1, police_init_codes};
const level_list_t police_actor_t::destroy_list = {&vehicle_t::destroy_list, 1, police_destroy_codes};

const entity_reg_t police_actor_record = class_record<police_actor_t>("actors.police", 0);

police_actor_t::police_actor_t() { engine_driven = police_car = true; }

const level_list_t* police_actor_t::get_init_list() const { return &init_list; }
const level_list_t* police_actor_t::get_destroy_list() const { return &destroy_list; }

int police_actor_t::init(int code) {
  // The base goes first, and its non-zero result ends this level before the sirens are made.
  if (int r = driven_vehicle_t::init(code)) return r;
  if (code == 12) {
    throttle_input = 0.0f;
    engine_state = ENGINE_RUNNING;
    // The null tests keep a repeated init from creating a second sound over the first; destroy
    // clears the pointers so that a later init can create them again.
    if (!road_siren) road_siren = vxapi::_snd_new(road_siren_file, 5, 10);
    if (!field_siren) field_siren = vxapi::_snd_new(field_siren_file, 5, 10);
  }
  return 0;
}

void police_actor_t::destroy(int code) {
  if (code == 0)
    for (snd_handle_t** s : {&road_siren, &field_siren}) {
      if (*s) {
        stop_sound(*s);
        vxapi::snd_delete(*s);
      }
      *s = nullptr;
    }
  driven_vehicle_t::destroy(code);
}

void police_actor_t::load_description(const char* description, const char* make, const char* kind) {
  (void)kind;
  char name[64] = {};
  if (make) {
    std::snprintf(name, sizeof name, "%s", make);
  } else if (description) {
    // "/makes/police/NAME/description.def": the make is the folder.
    const char* prefix = "/makes/police/";
    const char* from = std::strncmp(description, prefix, std::strlen(prefix)) == 0 ? description + std::strlen(prefix)
                                                                                      : description;
    // "/makes/police/abc/description.def" gives "abc". Longer names are cut to 63 characters, and
    // the zeroed array supplies the terminator.
    const char* end = std::strchr(from, '/');
    const size_t n = std::min(end ? static_cast<size_t>(end - from) : std::strlen(from), sizeof name - 1);
    std::memcpy(name, from, n);
  }
  driven_vehicle_t::load_description(name, name, "police");
}

// Runs fn on the truck while its item is pinned, and skips it without a registry. The reference
// must not be kept after fn returns.
template <class F>
bool police_actor_t::with_truck(F&& fn) {
  bridge_registry_t* r = registry_of(this);
  return r && with_pinned<car_actor_t>(r->avatar, fn);
}

void police_actor_t::draw() {
  // A car without a role stays invisible, wherever its bodies were left.
  if (!pursuing && !waiting && !ticket_scene) return;
  const orvex::vec_t at = get_position();
  if (!gfx_sphere_visible(at.data(), 1000.0f)) return;
  driven_vehicle_t::draw();
}

void police_actor_t::place_stopped(const orvex::vec_t& position, const orvex::quat_t& orientation) {
  place_bodies(position, orientation, true);
}

// Takes the geoms out along with the bodies, because ODE enables a disabled body again when an
// enabled one touches it. wake is the counterpart and must undo both.
void police_actor_t::park() {
  disable_geoms();
  for (dBodyID b : {chassis, wheels[0], wheels[1], wheels[2], wheels[3]})
    if (b) dBodyDisable(b);
}

void police_actor_t::wake() {
  enable_geoms();
  for (dBodyID b : {chassis, wheels[0], wheels[1], wheels[2], wheels[3]})
    if (b) dBodyEnable(b);
}

void police_actor_t::physics_step() {
  if (!idle()) driven_vehicle_t::physics_step();
}

// Gives the car the waiting role. The bodies are woken first, since an idle car may have been
// parked by handler, and the car is set on the ground after it is placed.
void police_actor_t::post_at(const float position[3], const orvex::quat_t& orientation) {
  if (!has_bodies()) return;
  wake();
  waiting = true;
  place_stopped({position[0], position[1], position[2]}, orientation);
  place_on_ground();
}

// Starts a chase for offence o with fine f; a non-zero close makes a waiting car go straight for
// the truck. It does nothing during a chase, with the police option off or without bodies.
void police_actor_t::begin_pursuit(int32_t o, int32_t f, int32_t close, int32_t) {
  if (pursuing || !game_opt_police || !has_bodies()) return;
  // The whole start happens inside the pin, so without a truck pursuing stays false.
  with_truck([&](car_actor_t& truck) {
    truck.show_message("@@ui_begin_pursuit@@");
    fine = f;
    pursuit_timer = 0.0f;
    if (model) gear_ratio = model->gear_ratio(gear);
    offence = static_cast<uint8_t>(o);
    pursuing = true;
    ticket_scene = false;
    direct_chase = false;
    // The newest entry is at current, so counting up from it begins with the oldest: with current
    // 12, (12 + 1) % 15 = 13 is fourteen placements back and (12 + 5) % 15 = 2 is ten back.
    const int32_t current = truck.get_history_index();
    orvex::vec_t at;
    orvex::quat_t facing;
    if (waiting) {
      waiting = false;
      const orvex::vec_t here = get_position();
      const float d = distance2(truck.get_position(), here);
      // A posted car far from the truck joins the trail at the entry nearest to itself. If even
      // that one is more than 2,500 away, the car is moved to the oldest entry instead.
      if (!close && d >= close_range2) {
        float best = 0.0f;
        for (int i = 0; i < trail_size; ++i) {
          truck.get_history_entry(i, &at, &facing);
          const float e = distance2(at, here);
          if (i == 0 || e < best) best = e, trail_index = i;
        }
        if (best > catch_range2) {
          trail_index = (current + 1) % trail_size;
          truck.get_history_entry(trail_index, &at, &facing);
          place_stopped(at, facing);
        }
        wake();
      } else {
        direct_chase = true;
      }
    } else {
      // Ten placements behind the truck.
      trail_index = (current + 5) % trail_size;
      truck.get_history_entry(trail_index, &at, &facing);
      place_stopped(at, facing);
      wake();
    }
  });
}

void police_actor_t::end_ticket() {
  with_truck([](car_actor_t& truck) { truck.set_detector_period(0.0f); });
  pursuing = false;
  ticket_scene = false;
  hold = false;
  // Moves the car high above the origin, away from the truck. The bodies are not disabled here;
  // handler parks them once the car is idle.
  if (has_bodies()) place_stopped({0.0f, 1000.0f, 0.0f}, orvex::quat_t{});
}

void police_actor_t::on_impact(const float point[3], uint32_t other_category) {
  // The interval makes one crash, with its many contacts, cost a single fine. handler also
  // restarts the time at a catch, so touching the stopped truck costs nothing more.
  if (since_last_fine > ramming_fine_interval && (other_category & CAT_PLAYER_CHASSIS) && game_opt_police) {
    fine = ramming_fine;
    with_truck([](car_actor_t& truck) { truck.police_penalty_message(4, ramming_fine); });
    if (bridge_registry_t* r = registry_of(this))
      with_pinned<police_fine_calls_t>(r->economy,
                                       [](police_fine_calls_t& e) { e.take_fine(ramming_fine, prestige_per_fine); });
    ticket_scene = true;
    hold = true;
    since_last_fine = 0.0f;
  }
  driven_vehicle_t::on_impact(point, other_category);
}

// One cycle lasts about 0.6 seconds: the left blinker is lit from 0.25 to 0.3, the right one from
// 0.55 to the end, and the head lights from 0.25 to 0.55.
void police_actor_t::flash_light_bar(float dt) {
  float& t = light_bar_timer;
  t += dt;
  if (t >= 0.3f) {
    light_bits &= static_cast<uint8_t>(~LIGHT_LEFT_BLINKER);
    if (t > 0.55f) {
      light_bits |= LIGHT_RIGHT_BLINKER;
      light_bits &= static_cast<uint8_t>(~LIGHT_HEAD);
    }
    if (t > 0.6f) t = 0.0f;
  } else {
    light_bits &= static_cast<uint8_t>(~LIGHT_RIGHT_BLINKER);
    if (t > 0.25f) light_bits |= LIGHT_LEFT_BLINKER | LIGHT_HEAD;
  }
}

void police_actor_t::sound_sirens() {
  const vehicle_world_t* w = world();
  // Without road data the car counts as off the road. The other siren is stopped first, so the two
  // do not sound together.
  const bool on_road = w && last_road_data && w->edge_is_road(last_road_data);
  stop_sound(on_road ? field_siren : road_siren);
  play_at(on_road ? road_siren : field_siren, get_position());
}

void police_actor_t::handler() {
  const float dt = frame_time();
  // Refilled on each call, so a chase cannot end for want of fuel.
  fuel = 100.0f;
  since_last_fine += dt;
  if (pursuing || ticket_scene) {
    with_truck([](car_actor_t& truck) { truck.set_detector_period(0.0f); });
    flash_light_bar(dt);
    sound_sirens();
  }
  if (!pursuing) {
    stop_sound(road_siren);
    stop_sound(field_siren);
    if (!waiting) {
      with_truck([](car_actor_t& truck) { truck.set_detector_period(0.0f); });
      // Built at the truck's own placement, or back from a chase: out of the world.
      if (idle()) park();
      return;
    }
  }
  // Returns before the base handler, and the chassis is stopped again on each call while the scene
  // lasts.
  if (ticket_scene) {
    brake_input = 5.0f;
    throttle_input = 0.0f;
    stop_body(chassis);
    return;
  }
  // Set on a catch or an escape to skip the base handler for this frame. Without a truck it stays
  // false and the base handler still runs.
  bool frame_ends = false;
  with_truck([&](car_actor_t& truck) {
    const float d = distance2(truck.get_position(), get_position());
    if (waiting) {
      // Only the flag changes here; the next call finds the car without a role and can park it.
      if (d > give_up_waiting2) waiting = false;
      brake_input = 2.0f;
      throttle_input = 0.0f;
      if (d < radar_range2) {
        const edge_t* edge = static_cast<const edge_t*>(last_road_data);
        const auto* pw = dynamic_cast<const police_world_t*>(world());
        const float limit = pw && edge && pw->edge_slow_road(edge) ? slow_limit_mph : limit_mph;
        // Passing 1 for close leaves the car where it stands, so d still holds for the chase code
        // below, which runs in this same frame.
        if (truck.speed_mph() > limit) begin_pursuit(3, 1000, 1, 0);
      }
      // The period shrinks with the squared distance: 4 at 30,000, 1 at 15,000, and 0.4 from about
      // 9,500 inwards. Out of range it is 0, the value also set when no car is waiting.
      truck.set_detector_period(d < detector_range2 ? std::clamp(d * detector_per_distance2, 0.4f, 5.0f) : 0.0f);
    }
    if (!pursuing) return;
    if (d < catch_range2) {
      if (!ticket_scene) {
        truck.police_penalty_message(offence, fine);
        if (bridge_registry_t* r = registry_of(this))
          with_pinned<police_fine_calls_t>(r->economy,
                                           [&](police_fine_calls_t& e) { e.take_fine(fine, prestige_per_fine); });
        stop_body(truck.chassis);
        // The wheels are bodies of their own and would keep their speed if only the chassis were
        // stopped.
        for (dBodyID w : truck.wheels) stop_body(w);
      }
      since_last_fine = 0.0f;
      ticket_scene = true;
      hold = true;
      frame_ends = true;
    } else if (d > escape_range2) {
      pursuing = false;
      waiting = false;
      frame_ends = true;
    } else {
      drive();
    }
  });
  if (!frame_ends) driven_vehicle_t::handler();
}

void police_actor_t::drive() {
  const float dt = frame_time();
  pursuit_timer += dt;
  // While backing off, the chase steering is skipped. Resetting pursuit_timer at the end gives the
  // car another five seconds before it can count as stuck again.
  if (reversing) {
    steering_angle = reverse_steering;
    throttle_input = -1.0f;
    brake_input = 0.0f;
    reverse_timer -= dt;
    if (reverse_timer < 0.0f) {
      pursuit_timer = 0.0f;
      reversing = false;
    }
    return;
  }
  // Slow after five seconds of chase is taken as stuck: the car reverses for two seconds from the
  // next call on, with a random steering angle so that it does not return to the same obstacle.
  if (speed < 40.0f && pursuit_timer > 5.0f) {
    reversing = true;
    reverse_timer = 2.0f;
    reverse_steering = (vxapi::sys_rand() - 0.5f) * 30.0f;
  }
  with_truck([&](car_actor_t& truck) {
    orvex::vec_t target = truck.get_position();
    if (!direct_chase) {
      orvex::quat_t unused;
      truck.get_history_entry(trail_index, &target, &unused);
    }
    const orvex::vec_t here = chassis ? ode_vec(dBodyGetPosition(chassis)) : get_position();
    orvex::vec_t n = target - here;
    const float length = n.length();
    // On top of the target the length is 0; dividing by it would put invalid numbers into the
    // steering.
    if (length > 0.0f) n = n * (1.0f / length);
    const orvex::vec_t h = chassis_heading;
    const float a = turn_angle(h, n);
    steering_angle = std::clamp(a, -25.0f, 25.0f);
    throttle_input = 5.0f;
    brake_input = 0.0f;

    bool car_near = false;
    if (bridge_registry_t* r = registry_of(this))
      with_pinned<police_traffic_calls_t>(r->traffic, [&](police_traffic_calls_t& t) {
        // Starts at the squared range, so only cars within 3,000 can become the nearest one.
        float best = traffic_near2;
        orvex::vec_t nearest;
        for (int32_t i = 0; i < t.get_active_count(); ++i) {
          float p[3];
          if (!t.get_active_car_position(i, p)) continue;
          const orvex::vec_t c{p[0], p[1], p[2]};
          if (const float e = distance2(c, here); e < best) best = e, nearest = c, car_near = true;
        }
        if (!car_near) return;
        orvex::vec_t m = nearest - here;
        if (const float l = m.length(); l > 0.0f) m = m * (1.0f / l);
        const float b = turn_angle(h, m);
        // Steers hard away from a car up to 20 degrees off the heading: at b = -10 the angle
        // becomes 50, which overrides the 25 degree limit above.
        if (b > -20.0f && b < 0.0f) steering_angle = 50.0f;
        else if (b > 0.0f && b < 20.0f) steering_angle = -50.0f;
      });
    // With no traffic near and the target within 12 degrees, the car is turned exactly onto the
    // line and driven straight with more throttle.
    if (!car_near && std::fabs(a) < 12.0f && length > 0.0f) {
      orvex::quat_t facing;
      facing.set_cartes(n);
      place_bodies(here, facing, false);
      steering_angle = 0.0f;
      throttle_input = 8.0f;
    }
    // Within 700 of an entry the car goes on to the next one; after the newest it aims at the
    // truck itself.
    if (!direct_chase && distance2(target, here) < trail_reached2) {
      if (trail_index == truck.get_history_index())
        direct_chase = true;
      else
        trail_index = (trail_index + 1) % trail_size;
    }
    // Also leaves the trail when the truck is within about 3,535. Only begin_pursuit clears the
    // flag, so the car does not return to the trail during this chase.
    if (distance2(truck.get_position(), get_position()) < close_range2) direct_chase = true;
  });
}
