/*
 * Drives a truck that trails car 0 of the traffic. Each handler call first steers the chassis
 * towards that car, or moves the whole truck next to it when it is too far off, and then runs the
 * parent's handler. A hitched trailer is coupled again after such a jump. Once the trailer
 * overturns it is let go and stopped is set, after which the handler holds the truck still with
 * its blinkers flashing. The truck keeps one reference on coupled_trailer until destroy code 0 or
 * the destructor.
 */
#include "actors/ai_actor.h"

#include <cmath>
#include <cstdio>

#include "actors/traffic/traffic.h"
#include "actors/vehicle_world.h"
#include "base/bridge_registry.h"
#include "base/class_record.h"
#include "base/engine_api.h"
#include "base/item_lock.h"
#include "base/truck_model.h"
#include "vx/gfx.h"

namespace {

const int ai_init_codes[] = {12};
const int ai_destroy_codes[] = {0};

enum : int { SOUND_HORN = 12 };
// The ranges are squares, 8000 * 8000 = 6.4e7 and 5000 * 5000 = 2.5e7, to be compared with
// length_sq without a square root.
constexpr float horn_range2 = 6.4e7f;     // 8000
constexpr float follow_range2 = 2.5e7f;   // 5000
constexpr float horn_cycle = 35.0f;
constexpr float target_raise = 100.0f;
constexpr float jump_raise = 180.0f;
constexpr float pull_gain = 3.0f;

bool finite(const orvex::vec_t& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

// The game controller pinned for the scope, when there is one.
using ctrl_pin_t = scoped_item_pin_t;

}  // namespace

// Both lists link to vehicle_t's and add one code of this class: init acts on 12 and destroy on 0.
const level_list_t ai_actor_t::init_list = {&vehicle_t::init_list, 1, ai_init_codes};
const level_list_t ai_actor_t::destroy_list = {&vehicle_t::destroy_list, 1, ai_destroy_codes};

const entity_reg_t ai_actor_record = class_record<ai_actor_t>("actors.ai", 0);

ai_actor_t::ai_actor_t() {
  engine_driven = true;
  police_car = false;
  computer_truck = true;
  gear_ratio = 0.0f;
}

ai_actor_t::~ai_actor_t() {
  // Releases the reference if destroy(0) has not run; that one nulls the pointer, so it is not
  // dropped twice.
  if (coupled_trailer) vxapi::ci_dec_refs(coupled_trailer);
  coupled_trailer = nullptr;
}

const level_list_t* ai_actor_t::get_init_list() const { return &init_list; }
const level_list_t* ai_actor_t::get_destroy_list() const { return &destroy_list; }

int ai_actor_t::init(int code) {
  // The parent goes first, and its nonzero result ends the step before the engine is set running.
  if (int r = driven_vehicle_t::init(code)) return r;
  if (code == 12) {
    throttle_input = 0.0f;
    engine_state = ENGINE_RUNNING;
  }
  return 0;
}

void ai_actor_t::destroy(int code) {
  if (code == 0) {
    // The horn is stopped before the parent's destroy, as its handle is reached through the model.
    stop_horn();
    if (coupled_trailer) vxapi::ci_dec_refs(coupled_trailer);
    coupled_trailer = nullptr;
  }
  driven_vehicle_t::destroy(code);
}

void ai_actor_t::draw() {
  const orvex::vec_t at = drawn.position;
  if (!gfx_sphere_visible(at.data(), 1000.0f)) return;
  vehicle_t::draw();
}

void ai_actor_t::load_description(const char* make, const char*, const char*) {
  char path[256];
  // Only make chooses the file: "abc" gives /makes/truck/abc/description.def. The other two
  // arguments are ignored.
  std::snprintf(path, sizeof path, "/makes/truck/%s/description.def", make ? make : "");
  vehicle_t::load_description(path, make, "truck");
  if (model) gear_ratio = model->gear_ratio(gear);
}

float ai_actor_t::frame_time() const {
  entity_proc_t* proc = get_process();
  // Without a process the step is 0, so the horn and hazard timers stand still.
  return proc ? proc->get_frame_time() : 0.0f;
}

// ---- following record 0 ----

snd_handle_t* ai_actor_t::horn_sound() const {
  if (!model || SOUND_HORN >= model->sound_count || SOUND_HORN >= static_cast<int>(model->sounds.size())) return nullptr;
  return model->sounds[SOUND_HORN].sound;
}

void ai_actor_t::stop_horn() {
  snd_handle_t* horn = horn_sound();
  if (horn && vxapi::snd_playing(horn)) vxapi::snd_stop(horn);
}

// Sounds the horn in a cycle of 35 while the player is within 8000. It may start while the timer
// is below 3, is cut off past 4, and stays silent until the timer wraps. Out of range the timer
// keeps its value and goes on from there later.
void ai_actor_t::sound_horn(const orvex::vec_t& at, float dt) {
  snd_handle_t* horn = horn_sound();
  bool have_player = false;
  orvex::vec_t player;
  if (bridge_registry_t* r = registry_of(this))
    with_pinned<vehicle_calls_t>(r->avatar, [&](vehicle_calls_t& v) {
      float p[3];
      v.get_position(p);
      player = orvex::vec_t(p);
      have_player = true;
    });
  const bool playing = horn && vxapi::snd_playing(horn);
  if (!have_player || (player - current.position).length_sq() >= horn_range2) {
    if (playing) vxapi::snd_stop(horn);
  } else {
    horn_timer += dt;
    if (horn_timer > horn_cycle) horn_timer = 0.0f;
    if (horn && !playing && horn_timer < 3.0f) vxapi::snd_play(horn);
    if (horn && playing && horn_timer > 4.0f) vxapi::snd_stop(horn);
  }
  // The position is updated even while the horn is silent, so the next start is heard from the
  // right place.
  if (horn) vxapi::snd_position(horn, &at);
}

void ai_actor_t::follow_traffic_car() {
  bridge_registry_t* r = registry_of(this);
  c_item_t* traffic = r ? r->traffic : nullptr;
  if (!chassis || !traffic) return;
  const float dt = frame_time();
  sound_horn(drawn.position, dt);
  float p[3] = {0.0f, 0.0f, 0.0f};
  orvex::quat_t facing;
  bool have_car = false;
  with_pinned<traffic_t>(traffic, [&](traffic_t& t) {
    t.get_car_position(0, p);
    t.get_car_orientation(0, &facing);
    have_car = true;
  });
  if (!have_car) return;
  const orvex::vec_t target = orvex::vec_t(p) + orvex::vec_t(0.0f, target_raise, 0.0f);
  steering_angle = 0.0f;
  ctrl_pin_t pin(game_ctrl);
  if (std::isfinite(facing.w) && std::isfinite(facing.x) && std::isfinite(facing.y) && std::isfinite(facing.z)) {
    // ODE takes its quaternions with w first.
    const dQuaternion q = {facing.w, facing.x, facing.y, facing.z};
    dBodySetQuaternion(chassis, q);
  }
  // Near enough to be pulled: the speed is 3 times the gap, so a car 200 away gives 600, and the
  // truck slows as it closes in.
  if ((drawn.position - target).length_sq() <= follow_range2) {
    // Pulled along the ground only: the vertical part is the wheels' business.
    orvex::vec_t v = (target - current.position) * pull_gain;
    // The pull is turned into the truck's own axes, loses its y there and is turned back, so on a
    // slope it follows the truck's tilt and not the world's horizontal plane.
    orvex::vec_t local = drawn.orientation.conjugate().rotate(v);
    local.y = 0.0f;
    v = drawn.orientation.rotate(local);
    // A velocity that is no number would end ODE's step.
    if (!finite(v)) v = orvex::vec_t();
    dBodySetLinearVel(chassis, v.x, v.y, v.z);
    brake_input = throttle_input = 0.0f;
    return;
  }
  // Too far to pull, so the truck jumps. Its old speed is cleared first, or it would carry on at
  // the new place.
  dBodySetLinearVel(chassis, 0.0, 0.0, 0.0);
  // The target is already 100 above the car, so the truck is put down 280 above it.
  place_bodies(target + orvex::vec_t(0.0f, jump_raise, 0.0f), facing, true);
  with_pinned<traffic_t>(traffic, [&](traffic_t& t) { t.set_target_speed(0, 300.0f); });
  // coupled_trailer can outlive its joint, so the joint decides whether there is a trailer to
  // bring along.
  if (c_item_t* trailer = hitch_joint ? coupled_trailer : nullptr) {
    with_pinned<vehicle_t>(trailer, [](vehicle_t& v) { v.release_hitch(); });
    // The old joint would hold the trailer where the truck was: it is made anew at the new place.
    dJointDestroy(hitch_joint);
    hitch_joint = nullptr;
    hitch_trailer(trailer);
  }
}

// ---- hitching ----

void ai_actor_t::hitch_trailer(c_item_t* item) {
  // A refused coupling leaves the held reference and the steering animation as they were.
  if (!couple_trailer(item, [](vehicle_t& trailer) { dBodySetLinearVel(trailer.get_chassis_body(), 0.0, 0.0, 0.0); }))
    return;
  // Hitching the same trailer again after a jump leaves its count alone. For another one the new
  // reference is taken before the old is dropped.
  if (coupled_trailer != item) {
    vxapi::ci_inc_refs(item);
    if (coupled_trailer) vxapi::ci_dec_refs(coupled_trailer);
    coupled_trailer = item;
  }
  // The steering wheel straight, as the player's steering 0 shows it.
  if (model->animation) {
    // add_time moves on from the current time, so the animation is rewound first; 0.495 of its
    // length then lands just short of the middle.
    vxapi::_zsm_adesc_reset_anim(model->animation, vxapi::zsm_adesc_get_anim_index(model->animation));
    vxapi::zsm_adesc_set_stop_frame(model->animation, -1);
    vxapi::zsm_adesc_add_time(model->animation, model->animation_length * 0.495f);
  }
}

// ---- the handler ----

void ai_actor_t::handler() {
  if (!stopped) follow_traffic_car();
  driven_vehicle_t::handler();
  // Checked after the parent's handler. An overturned trailer loses its joint and sets stopped,
  // which also ends the following in later calls; the reference on it is kept.
  if (coupled_trailer && hitch_joint && !stopped) {
    citem_lock_t lock;
    citem_lock(lock, coupled_trailer);
    auto* trailer = dynamic_cast<vehicle_t*>(entity_of_item(coupled_trailer));
    if (lock.data && trailer && trailer->is_overturned()) {
      trailer->release_hitch();
      ctrl_pin_t pin(game_ctrl);
      dJointDestroy(hitch_joint);
      hitch_joint = nullptr;
      stopped = true;
    }
    citem_unlock(lock);
  }
  if (!stopped) return;
  if (chassis) {
    ctrl_pin_t pin(game_ctrl);
    // Set again on each call, after the parent's handler, so whatever speed that left on the
    // chassis is overridden.
    dBodySetLinearVel(chassis, 0.0, 0.0, 0.0);
  }
  stop_horn();
  brake_input = 1.0f;
  throttle_input = 0.0f;
  hazard_timer += frame_time();
  if (hazard_timer > 1.0f) hazard_timer = 0.0f;
  // The timer wraps past 1 and the blinkers are lit while it is below 0.5. The assignment replaces
  // light_bits whole, so other lights go out.
  light_bits = hazard_timer < 0.5f ? (LIGHT_LEFT_BLINKER | LIGHT_RIGHT_BLINKER) : 0;
}
