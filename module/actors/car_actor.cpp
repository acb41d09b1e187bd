/*
 * Builds, draws and tears down the player's truck and feeds its HUD. Init code 0 makes the sight
 * ray, HUD and glass layers; code 1 adds smoke, beams, sounds and the starting switches. Teardown
 * goes through release_resources, called for destroy code 0 and again by the destructor. HUD,
 * beams and particle systems may be null after a failed allocation, so they are tested before use,
 * while a missing glass layer makes init fail. The gauge methods read the vehicle's state and push
 * it to the HUD.
 */
#include "actors/car_actor.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <new>
#include <utility>

#include "actors/car_glass.h"
#include "actors/car_hud.h"
#include "actors/car_saved.h"
#include "actors/vehicle_world.h"
#include "base/bridge_registry.h"
#include "base/class_record.h"
#include "base/client_calls.h"
#include "base/draw_switches.h"
#include "base/engine_api.h"
#include "base/item_lock.h"
#include "base/text_util.h"
#include "base/truck_model.h"
#include "road/base_ctrl.h"
#include "vx/render.h"
#include "world/particle_system.h"

namespace {

const int car_init_codes[] = {0, 1};
const int car_destroy_codes[] = {0};

const char* const pipe_smoke_def = "/defs/particles/pipe_smoke.def";
const char* const spark_def = "/defs/particles/spark.def";

// A rotation about the vertical axis by degrees.
orvex::quat_t about_y(float degrees) {
  orvex::quat_t q;
  q.set_ypr(0.0f, degrees, 0.0f);
  return q;
}

// The two headlight records: the high beam, and the low beam dimmer and shorter.
void make_beam(r_light_t& l, bool high) {
  for (int i = 0; i < 3; ++i) l.ambient[i] = 0.1f;
  l.ambient[3] = 0.0f;
  for (int i = 0; i < 3; ++i) l.diffuse[i] = high ? 0.9f : 0.7f;
  l.diffuse[3] = 0.0f;
  for (float& s : l.specular) s = 0.0f;
  l.position[0] = l.position[1] = l.position[2] = 0.0f;
  l.position[3] = 1.0f;
  l.spot_exponent = 15.0f;
  l.spot_cutoff = 80.0f;
  l.attenuation[0] = high ? 0.2f : 0.4f;
  l.attenuation[1] = high ? 5.294118e-05f : 8.470588e-05f;
  l.attenuation[2] = 0.0f;
}

// Every part of the truck is allocated one way: null when there is no memory,
// which each user of the part allows for.
template <class T, class... A>
std::unique_ptr<T> new_part(A&&... args) {
  return std::unique_ptr<T>(new (std::nothrow) T(std::forward<A>(args)...));
}

}  // namespace

bool cvar_is(const char* name, const char* value) {
  return std::strcmp(cvar_string_value(vxapi::cvar_get(name)), value) == 0;
}

// Writes *out only when the variable exists, so a caller's default survives a false return. Text
// that is not a number gives 0 and still returns true, as atoi does.
bool cvar_int(const char* name, int* out) {
  const cvar_t* v = vxapi::cvar_get(name);
  if (!v) return false;
  *out = std::atoi(cvar_string_value(v));
  return true;
}

bool cvar_float(const char* name, float* out) {
  const cvar_t* v = vxapi::cvar_get(name);
  if (!v) return false;
  *out = static_cast<float>(std::atof(cvar_string_value(v)));
  return true;
}

// The numbers are the lengths of the code arrays above; adding a code to an array means raising
// its number here too.
const level_list_t car_actor_t::init_list = {&vehicle_t::init_list, 2, car_init_codes};
const level_list_t car_actor_t::destroy_list = {&vehicle_t::destroy_list, 1, car_destroy_codes};

const entity_reg_t car_actor_record = class_record<car_actor_t>("actors.car", 0);

car_actor_t::car_actor_t() {
  left_mirror_rotation = about_y(180.0f);
  // right_mirror_yaw is still 0 from its field initialiser, so both mirrors start at 180 degrees.
  right_mirror_rotation = about_y(180.0f + right_mirror_yaw);
}

// After destroy(0) this is a second run: the first left the pointers null and the flags false, so
// it finds nothing more to free.
car_actor_t::~car_actor_t() { release_resources(); }

const level_list_t* car_actor_t::get_init_list() const { return &init_list; }
const level_list_t* car_actor_t::get_destroy_list() const { return &destroy_list; }

int car_actor_t::init(int code) {
  if (int r = driven_vehicle_t::init(code)) return r;
  if (code == 0) {
    // Made in no collision space, so it meets only what it is tested against explicitly. The
    // length of 10 is a placeholder that camera_sees_truck replaces before each probe.
    sight_ray.reset(dCreateRay(nullptr, 10));
    dGeomSetCategoryBits(sight_ray.get(), CAT_RAY);
    hud_ = new_part<car_hud_t>();
    // A plain pointer for the base class; hud_ keeps ownership, so release_resources must clear
    // this one when it frees the HUD.
    vehicle_t::hud = hud_.get();
    if (hud_) hud_->create(registry_of(this));
    for (std::unique_ptr<car_glass_t>& g : glass) {
      g = new_part<car_glass_t>();
      // The cabin and wipers use both layers unchecked: a truck without them cannot run.
      if (!g) {
        vxapi::error("[car] %s: a windshield layer cannot be allocated", get_name());
        // Parts made so far stay in their members and are freed by release_resources, at the
        // latest from the destructor.
        return -1;
      }
    }
  } else if (code == 1) {
    world_enable_game_menu(this);
    for (std::unique_ptr<particle_system_t>& p : pipe_smoke)
      if ((p = new_part<particle_system_t>())) p->load_def(pipe_smoke_def);
    vxapi::inp_set_active(true);
    setup_joystick();
    // The low beam starts as a copy of the high one.
    if ((high_beam = new_part<r_light_t>())) {
      make_beam(*high_beam, true);
      if ((low_beam = new_part<r_light_t>(*high_beam))) make_beam(*low_beam, false);
    }
    if ((sparks = new_part<particle_system_t>())) sparks->load_def(spark_def);
    handbrake = true;
    engine_brake = false;
    if (hud_) {
      hud_->set_parking_brake(true);
      hud_->set_engine_brake(engine_brake);
      hud_->set_mode(hud_mode, false);
      hud_->set_damage(0.0f);
    }
    wiper_sounds[0] = make_owned_sound("/sounds/environment/wiper_l_to_r_2.ogg", 0);
    wiper_sounds[1] = make_owned_sound("/sounds/environment/wiper_r_to_l_2.ogg", 0);
    radar_sound = make_owned_sound("/sounds/environment/radar.ogg", 0);
    click_sound = make_owned_sound("/sounds/environment/click.ogg", 0);
    jake_switch_sound = make_owned_sound("/makes/truck/share/jakebrake_switch_on_1.ogg", 1);
    jake_sound = make_owned_sound("/makes/truck/share/jakebrake_1.ogg", 5);
    // The truck is the last of the world to be ready.
    end_loading_screen();
  }
  return 0;
}

void car_actor_t::release_resources() {
  if (force_feedback && joystick >= 0)
    for (uint8_t e : ff_effects) vxapi::inp_force_destroy(INP_JOYSTICK + joystick, e);
  force_feedback = false;
  // The HUD's voice goes before the HUD, the world's hold on a beam before the beam.
  if (hud_) hud_->release_voice_sound();
  hud_.reset();
  vehicle_t::hud = nullptr;
  for (std::unique_ptr<car_glass_t>& g : glass) g.reset();
  if (high_beam_lit || low_beam_lit) world_reset_vehicle_light(this);
  high_beam_lit = low_beam_lit = false;
  high_beam.reset();
  low_beam.reset();
  for (std::unique_ptr<particle_system_t>& p : pipe_smoke) p.reset();
  sparks.reset();
  for (owned_sound_t& s : wiper_sounds) s.reset();
  for (owned_sound_t* s : {&radar_sound, &click_sound, &jake_switch_sound, &jake_sound}) s->reset();
  sight_ray.reset();
  // Each pointer gives back a reference of its own, so a trailer held by both is released twice.
  for (c_item_t** t : {&coupled_trailer, &remembered_trailer}) {
    if (*t) vxapi::ci_dec_refs(*t);
    *t = nullptr;
  }
  trailer_hitched = false;
}

void car_actor_t::destroy(int code) {
  // The truck's own parts go before the base class tears down; other codes pass straight through
  // to it.
  if (code == 0) release_resources();
  driven_vehicle_t::destroy(code);
}

void car_actor_t::physics_step() {
  driven_vehicle_t::physics_step();
  update_tyre_marks();
}

void car_actor_t::draw() {
  if (hud_) hud_->update_screen_size();
  if (ticket_message != -1 && world_mirror_pass() == 0) update_ticket();
  // Mirror pass 1 draws nothing of the truck. The ticket step above is limited to pass 0, so
  // mirror renders do not advance it.
  if (world_mirror_pass() == 1) return;
  base_ctrl_t* ctrl = controller();
  float eye[3] = {0.0f, 0.0f, 0.0f};
  if (ctrl) ctrl->get_camera_position(eye);
  if (camera_mode == 9) {
    if (ctrl) draw_light(ctrl, eye);
    return;
  }
  // Without an interior part or a chassis, mode 4 falls through to the ordinary body draw below.
  if (camera_mode == 4 && model && model->interior_part >= 0 && chassis) {
    // The cabin skips the body's draw, yet its interior and glass ride on the body.
    place_body();
    draw_part(eye, model->interior_part, lighting_queue());
    for (const std::unique_ptr<car_glass_t>& g : glass)
      if (g) g->draw(this, body_matrix);
    if (ctrl) draw_light(ctrl, eye);
    return;
  }
  vehicle_t::draw();
  if (cvar_is("g_game_details", "2")) draw_effects();
  if (camera_mode == 1) fly_camera();
}

bool car_actor_t::camera_sees_truck(const float camera[3]) {
  orvex::vec_t d = orvex::vec_t{camera[0], camera[1], camera[2]} - current.position;
  // Aims 100 units below the camera. For a camera 900 above and 600 behind the truck, d becomes
  // 800 up and 600 back, a length of 1000.
  d.y -= 100.0f;
  const float length = d.length();
  // No direction to test: nothing can stand between.
  if (!(length > 0.0f) || !std::isfinite(length) || !sight_ray) return true;
  vehicle_world_t* w = world();
  if (!w) return true;
  const orvex::vec_t u = d / length;
  // Reaches 15 % past the aimed point, 1150 for a length of 1000, so an obstacle just behind the
  // camera also counts as blocking.
  dGeomRaySetLength(sight_ray.get(), length * 1.15f);
  dGeomRaySet(sight_ray.get(), current.position.x, current.position.y, current.position.z, u.x, u.y, u.z);
  citem_lock_t pin;
  // The controller stays locked from preparing the segments until the probe is done. Lock and
  // unlock test the same pointer, so a return added between them would leave it locked.
  if (game_ctrl) citem_lock(pin, game_ctrl);
  w->prepare_segments_around(sight_ray.get());
  road_probe_t hit;
  const bool blocked = w->probe_road(sight_ray.get(), &hit);
  if (game_ctrl) citem_unlock(pin);
  return !blocked;
}

void car_actor_t::new_truck(const char* make, const char (*accessories)[32], int count, uint32_t colour,
                            const orvex::vec_t& position, const orvex::quat_t& orientation) {
  gear = 1;
  replace_truck(make, accessories, count, colour);
  if (place_bodies(position, orientation, true)) place_on_ground();
  damage = 0.0f;
  // Read after replace_truck, so the tank is that of the model now in place. With a tank of 400
  // the fuel is 196 plus up to 200; without a model it is 0.
  const float tank = model ? model->fuel_tank : 0.0f;
  fuel = vxapi::sys_rand() * tank * 0.5f + tank * 0.49f;
}

void car_actor_t::show_pause(bool flag) {
  // hud_ is null before init code 0, after teardown or when its allocation failed; the call is
  // then dropped, as in the forwarders below.
  if (hud_) hud_->show_pause(flag);
}

void car_actor_t::update_pause_blink(float dt) {
  if (hud_) hud_->update_pause_blink(dt);
}

void car_actor_t::show_center_text(const char* text) {
  if (hud_) hud_->show_center_text(text);
}

void car_actor_t::show_message(const char* text) {
  if (hud_) hud_->add_message(text, true);
}

void car_actor_t::show_damage(float value) {
  if (hud_) hud_->set_damage(value);
}

namespace {

// Centimetres to metres, metres to miles, seconds to hours: 2682 cm/s is 26.82 m/s, or about 60
// mph.
float mph_of(float cm_per_s) { return cm_per_s * 0.01f * 0.0006213711f * 3600.0f; }

}  // namespace

void car_actor_t::update_hud_gauges() {
  if (!hud_ || !instruments_shown) return;
  hud_->set_lights(light_bits);
  // Zero stands for cruise control being off, whatever speed cruise_speed still holds.
  hud_->set_cruise_speed(cruise_control ? mph_of(cruise_speed) : 0.0f);
  hud_->set_gear(gear);
  hud_->set_speed(speed_mph(), false);
  // The factor 0.8 must match the one in refresh_hud_gauges, or the needle would settle at a
  // different reading after a refresh.
  hud_->set_rpm(engine_speed * 0.8f, false);
  const float tank = model ? model->fuel_tank : 0.0f;
  // Per cent of the tank: 100 in a tank of 400 shows 25. No model or an empty tank size shows 0
  // instead of dividing by zero.
  hud_->set_fuel(tank > 0.0f ? fuel / tank * 100.0f : 0.0f, false);
}

// Passes true where update_hud_gauges passes false, so the needles jump instead of gliding. Lamps,
// cruise speed and gear are left to the other method.
void car_actor_t::refresh_hud_gauges() {
  if (!hud_ || !instruments_shown) return;
  hud_->set_speed(speed_mph(), true);
  hud_->set_rpm(engine_speed * 0.8f, true);
  const float tank = model ? model->fuel_tank : 0.0f;
  hud_->set_fuel(tank > 0.0f ? fuel / tank * 100.0f : 0.0f, true);
}

snd_handle_t* car_actor_t::model_sound(int slot) const {
  // Both the model's count and the vector's real size bound the slot, since either may be the
  // smaller. A slot of -1, which counted_slot gives beyond its range, also ends as null.
  if (!model || slot < 0 || slot >= model->sound_count || slot >= static_cast<int>(model->sounds.size()))
    return nullptr;
  return model->sounds[static_cast<size_t>(slot)].sound;
}

void car_actor_t::play_model_sound(int slot) {
  // A slot without a sound is silently skipped, so callers need not check the model first.
  if (snd_handle_t* s = model_sound(slot)) vxapi::snd_play(s);
}
