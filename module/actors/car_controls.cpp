// The player truck's frame: its derived state, the controls pass, the lamps
// and the road feel of a force-feedback wheel.
#include <algorithm>
#include <cmath>
#include <cstdio>

#include "actors/car_actor.h"
#include "actors/car_calls.h"
#include "actors/car_glass.h"
#include "actors/car_hud.h"
#include "base/bridge_registry.h"
#include "base/engine_api.h"
#include "base/item_lock.h"
#include "base/truck_model.h"
#include "road/base_ctrl.h"
#include "vx/inp.h"
#include "vx/matter.h"

namespace {

// Runs the truck once per frame: handler latches flags left since the last frame, reads the keys,
// lets the base vehicle advance and then updates lamps, wipers, sounds and needles from the
// result. update_controls splits key reading into steps whose order matters, since later ones use
// the pedals, steering and cruise state set by earlier ones. Keys read as held share key_cooldown,
// which handler advances and an accepted key sets back to zero, so one press does not act on every
// frame. Lamps live as bits in light_bits; the key methods change them and update_lamps blinks
// them and passes them on to the world and the cabin.
enum impulse_t : int {
  IMP_FORWARD = 100, IMP_BACKWARD = 101,
  IMP_MLEFT = 110, IMP_MRIGHT = 111, IMP_MLOOKUP = 112, IMP_MLOOKDOWN = 113,
  IMP_HANDBRAKE = 125, IMP_MOTORBRAKE = 126,
  IMP_CAMERA1 = 130, IMP_CAMERA2 = 131, IMP_CAMERA3 = 132, IMP_CAMERA4 = 133, IMP_CAMERA5 = 134,
  IMP_CAMERA7 = 136, IMP_CAMERA8 = 137, IMP_CAMERA9 = 138,
  IMP_FLY_CAMERA = 141, IMP_TRUCK_TO_CAMERA = 91,
  IMP_GEARUP = 150, IMP_GEARDOWN = 151, IMP_LIGHT = 152, IMP_LBLINKER = 153, IMP_RBLINKER = 154,
  IMP_ATTACH = 155, IMP_DETACH = 156, IMP_CRUISE = 157, IMP_START_ENGINE = 158, IMP_INGAME_HUD = 159,
  IMP_HUD_MIRROR = 162, IMP_HORN = 163, IMP_4WAY = 164, IMP_VOICE = 165, IMP_WIPERS = 166,
  IMP_CAMERA_ROTATE = 167, IMP_VO_CLOSE = 177, IMP_USE_KEY = 180, IMP_CALL911 = 182,
  IMP_LMIRROR_UP = 184, IMP_LMIRROR_DOWN = 185, IMP_RMIRROR_UP = 186, IMP_RMIRROR_DOWN = 187,
};

// Slots of the truck's model sounds. The air brakes start after the crash and skid sounds, whose
// counts vary by truck, so 13 is only their base.
enum : int { SOUND_HORN = 12, SOUND_AIRBRAKE_FIRST = 13 };

bool pressed(int code) { return vxapi::inp_impulse_is_activated(code); }
// True on every frame while the impulse has a value, which is why toggles built on it also test
// key_cooldown.
bool held(int code) { return vxapi::inp_impulse_value(code) != 0.0f; }
float value(int code) { return vxapi::inp_impulse_value(code); }

// The name of the first key bound to the impulse of that name, "@@ui_na@@" for none.
const char* bound_key(const char* impulse) {
  inp_impulse_t* i = vxapi::_inp_get_impulse_name(impulse);
  inp_trigger_t* t = i ? vxapi::_inp_search_trigger_impulse(i, nullptr) : nullptr;
  return t && t->name ? t->name : "@@ui_na@@";
}

}  // namespace

// Also switches the engine brake itself off, even when no sound is loaded or playing.
void car_actor_t::stop_jake_sound() {
  engine_brake = false;
  if (jake_sound && vxapi::snd_playing(jake_sound.get())) vxapi::snd_stop(jake_sound.get());
}

void car_actor_t::handler() {
  const float t = dt();
  if (chassis && model) {
    dVector3 p;
    // Turns the hitch point, 190 below the model's trailer point, from the chassis's own space
    // into world space.
    dBodyGetRelPointPos(chassis, model->trailer_point.x, model->trailer_point.y - 190.0f, model->trailer_point.z, p);
    hitch_world = ode_vec(p);
  }
  // Only the change to overturned shows the hint, not every frame spent on the roof.
  if (overturned != previous_overturned && overturned) {
    char text[1024];
    std::snprintf(text, sizeof text, "@@ui_call911@@ - @@ui_key@@ [ %s ]", bound_key("call911"));
    show_center_text(text);
  }
  previous_overturned = overturned;
  if (trailer_hitched) trailer_nearby = false;
  if (in_service_place && camera_mode == 15) camera_mode = 3;
  // The HUD is told only when the trailer comes into or goes out of reach.
  if (trailer_nearby != trailer_nearby_last_frame && hitch_hint != 0 && hud_)
    hud_->show_attach_hint(trailer_nearby, hitch_hint);
  // trailer_nearby is cleared here so that it must be raised again for the next frame. The attach
  // key is read after this point, so it relies on the saved copy.
  trailer_nearby_last_frame = trailer_nearby;
  trailer_nearby = false;
  key_cooldown += t;
  // A frame without contact stops the scrape sound and arms contact_begin for the next touch.
  if (contact) {
    contact = false;
  } else {
    contact_begin = true;
    if (snd_handle_t* s = model_sound(last_scrape_sound))
      if (vxapi::snd_playing(s)) vxapi::snd_stop(s);
  }
  if (hud_) {
    hud_->camera_mode = camera_mode;
    hud_->update(t);
    hud_->follow_map(get_position(), get_orientation());
  }
  if (ticket_message == -1) update_controls();
  // Needs this frame's throttle, so it comes after the controls.
  hold = speed < 50.0f && !overturned && throttle_input < 0.05f;
  if (speed < 600.0f && shift_up_timer > 0.5f) shift_up_timer = 500.0f;
  // A running engine under 260 rpm is lifted by 260 rpm per second.
  if (engine_state == ENGINE_RUNNING && engine_speed < 260.0f) engine_speed += t * 260.0f;

  // Set after the keys were read, so the use key acts on the answer from the frame before.
  can_unhitch = false;
  if (trailer_hitched && coupled_trailer) {
    citem_lock_t pin;
    auto* trailer = dynamic_cast<vehicle_t*>(entity_of_item(coupled_trailer));
    if (trailer && citem_lock(pin, coupled_trailer).data) {
      // Everything needed from the trailer is copied while it is pinned, so the pin can go before
      // the hitch is released.
      const orvex::vec_t a = get_forward(), b = trailer->get_forward();
      const float fa[3] = {a.x, a.y, a.z}, fb[3] = {b.x, b.y, b.z};
      const orvex::vec_t at = trailer->get_position();
      citem_unlock(pin);
      // 1.7453293 radians is 100 degrees: a trailer folded further than that against the truck
      // breaks loose.
      if (vec3_angle(fa, fb) > 1.7453293f) {
        show_center_text("@@ui_trailer_lost@@");
        release_hitch();
      } else if (bridge_registry_t* r = registry_of(this)) {
        const float pos[3] = {at.x, at.y, at.z};
        with_pinned<job_target_calls_t>(r->economy, [&](job_target_calls_t& e) { can_unhitch = e.near_target(pos); });
      }
    }
  }

  update_hud_gauges();
  if (cvar_is("g_game_details", "2")) update_exhaust();
  // The base vehicle runs after the controls, so it works with the inputs of this frame.
  driven_vehicle_t::handler();
  update_lamps();
  update_placement_history();
  update_sounds();
  update_wipers();
  if (force_feedback) update_road_rumble();
  if (camera_mode == 4) {
    update_needles();
    extra_light_distance = 1000.0f;
  } else {
    extra_light_distance = 0.0f;
  }
  police_check();
  // The steering wheel's animation follows the steering: -30 at 0.99 of its length, +30 at 0.
  if (model && model->animation) {
    // The time added below is an absolute position in the animation, so the clip is rewound first;
    // otherwise the times would pile up from frame to frame. Straight ahead lands at 0.495 of the
    // length.
    vxapi::_zsm_adesc_reset_anim(model->animation, vxapi::zsm_adesc_get_anim_index(model->animation));
    vxapi::zsm_adesc_set_stop_frame(model->animation, -1);
    vxapi::zsm_adesc_add_time(model->animation,
                              (1.0f - (steering_angle + 30.0f) * (1.0f / 60.0f)) * model->animation_length * 0.99f);
  }
  // The timer runs only while driving with the handbrake on: the hint shows for 10 seconds, rests
  // until 60 and then starts over.
  if (handbrake && speed > 150.0f) {
    handbrake_hint_timer += t;
    if (handbrake_hint_timer < 10.0f) {
      char text[256];
      std::snprintf(text, sizeof text, "@@ui_handbrake@@ - @@ui_key@@ [ %s ]", bound_key("handbrake"));
      show_center_text(text);
    }
    if (handbrake_hint_timer > 60.0f) handbrake_hint_timer = 0.0f;
  }
  // One traffic hit is forgiven every 20 seconds, never going below zero.
  hit_counter_timer += t;
  if (hit_counter_timer > 20.0f) {
    hit_counter_timer = 0.0f;
    traffic_hits = std::max(traffic_hits - 1, 0);
  }
  if (hit_offence) {
    if (bridge_registry_t* r = registry_of(this))
      with_pinned<police_calls_t>(r->police, [](police_calls_t& p) { p.begin_pursuit(4, 1000, 0, -1); });
    // Cleared even when no police could be reached, so an offence is reported at most once.
    hit_offence = false;
    traffic_hits = 0;
  }
  if (engine_brake && speed < 10.0f) {
    stop_jake_sound();
    if (hud_) hud_->set_engine_brake(false);
  }
  if (brake_input > 0.1f) shift_down_timer = 2.5f;
  if (throttle_input > 0.5f) {
    stop_jake_sound();
    // stop_jake_sound has just cleared engine_brake, so this puts the HUD lamp out.
    if (hud_) hud_->set_engine_brake(engine_brake);
  }
  verbose_line();
}

// Called every frame for the running time, but prints about once a second.
void car_actor_t::verbose_line() {
  drive_seconds += dt();
  verbose_timer -= dt();
  if (verbose_timer > 0.0f) return;
  // Adding a second instead of setting one keeps the average rate: -0.02 becomes 0.98. After a
  // stall of several seconds the timer would still be negative, so it restarts at 1 and prints no
  // burst.
  verbose_timer += 1.0f;
  if (verbose_timer < 0.0f) verbose_timer = 1.0f;
  const orvex::vec_t& p = drawn.position;
  int drops = 0;
  for (const std::unique_ptr<car_glass_t>& g : glass)
    for (int i = 0; g && i < g->drop_count; ++i) drops += g->drops[i].alive;
  vxapi::verbose("[car] t %.2f mph %.1f gear %d rpm %.0f at %.0f %.0f %.0f gauge %.1f camera %d needle %.1f drops %d "
                 "wiper %d fuel %.1f damage %.3f",
                 drive_seconds, speed_mph(), gear, engine_speed, p.x, p.y, p.z, hud_ ? hud_->speed_gauge() : 0.0f,
                 camera_mode, speed_needle, drops, wiper_state, fuel, damage);
}

// Blinkers follow the steering and the brake hiss follows the pedals, so both run after the keys
// that set them. While the fly camera is on, none of this is reached.
void car_actor_t::update_controls() {
  if (camera_keys()) return;
  const bool automatic = automatic_gearbox();
  gear_and_engine_keys(automatic);
  look_keys();
  pedal_keys(automatic);
  steering_and_hitch_keys();
  if (cvar_is("g_blinkers_auto", "1")) auto_blinkers();
  drive_switch_keys();
  hud_keys();
  lamp_and_brake_keys();
  mirror_keys();
  const bool voice = pressed(IMP_VOICE), close = pressed(IMP_VO_CLOSE);
  if ((voice || close) && hud_) hud_->cb_question_menu(!hud_->cb_menu_open);
  update_airbrake_hiss();
  previous_position = drawn.position;
}

// Returns true when the fly camera is on and the remaining keys must be skipped.
bool car_actor_t::camera_keys() {
  if (pressed(IMP_CAMERA9)) set_camera_mode(15);
  if (pressed(IMP_CAMERA1) && model && model->interior_part >= 0) {
    set_camera_mode(4);
    cabin_yaw = 0.0f;
  }
  // Pressing the key again in the same view does nothing, so the eased heading is not snapped. On
  // a real change camera_reset makes the new view start at the truck's heading.
  if (pressed(IMP_CAMERA2) && camera_mode != 6) {
    set_camera_mode(6);
    camera_reset = true;
  }
  if (pressed(IMP_CAMERA3)) set_camera_mode(7);
  if (pressed(IMP_CAMERA4)) set_camera_mode(5);
  if (pressed(IMP_CAMERA5)) {
    set_camera_mode(3);
    // Puts the orbit back behind the truck, also when the chase view is already on.
    orbit.y = 0.0f;
    camera_reset = true;
  }
  if (pressed(IMP_CAMERA7) && camera_mode != 8) {
    set_camera_mode(8);
    camera_reset = true;
    if (gear == -1) {
      // Setting the value along with its target starts the view in place instead of swinging it
      // there.
      auto_camera_yaw_target = auto_camera_yaw = 180.0f;
      auto_camera_distance_target = auto_camera_distance = 1900.0f;
    } else {
      auto_camera_yaw_target = auto_camera_yaw = 0.0f;
      auto_camera_distance_target = auto_camera_distance = trailer_hitched ? 2100.0f : 1300.0f;
    }
  }
  if (pressed(IMP_CAMERA8)) set_camera_mode(9);
  if (pressed(IMP_FLY_CAMERA)) {
    fly_position = drawn.position;
    camera_mode = 1;
  }
  // The fly camera takes every other key: only the truck may follow it.
  if (camera_mode != 1) return false;
  if (pressed(IMP_TRUCK_TO_CAMERA))
    if (base_ctrl_t* c = controller()) {
      float at[3];
      c->get_camera_position(at);
      const orvex::vec_t p{at[0], at[1], at[2]};
      // The truck is set upright with its default heading. The trailer goes 1000 further along +z,
      // which is behind it, because forward is -z.
      place_bodies(p, orvex::quat_t{}, true);
      if (auto* trailer = coupled_trailer ? dynamic_cast<vehicle_t*>(entity_of_item(coupled_trailer)) : nullptr)
        trailer->place_bodies(p + orvex::vec_t{0.0f, 0.0f, 1000.0f}, orvex::quat_t{}, true);
      place_on_ground();
    }
  return true;
}

void car_actor_t::gear_and_engine_keys(bool automatic) {
  // Shifting up from a forward gear works at any speed; leaving neutral or reverse needs less than
  // 350.
  if (held(IMP_GEARUP) && key_cooldown > 0.5f && (gear > 0 || speed < 350.0f)) {
    shift_up_timer = shift_down_timer = 10.0f;
    shift_up();
    key_cooldown = 0.0f;
  }
  if (held(IMP_GEARDOWN) && key_cooldown > 0.5f) {
    // With a manual gearbox, one press at low speed drops from any higher gear to first, and
    // shift_down goes on from there.
    if (!automatic && speed < 300.0f && gear > 1) gear = 1;
    if (gear >= 2 || speed < 350.0f) {
      shift_up_timer = shift_down_timer = 10.0f;
      shift_down();
      key_cooldown = 0.0f;
    }
  }
  // The key only files a request. While it stays held neither branch inside matches the requested
  // state, so the engine starts or stops on a later frame, normally once the key is let go.
  if (held(IMP_START_ENGINE) && key_cooldown > 0.5f) {
    if (engine_state == ENGINE_OFF) engine_state = ENGINE_START_REQUESTED;
    else if (engine_state == ENGINE_RUNNING) engine_state = ENGINE_STOP_REQUESTED;
  } else if (engine_state == ENGINE_START_REQUESTED) {
    start_engine();
  } else if (engine_state == ENGINE_STOP_REQUESTED) {
    stop_engine();
  }
  if (snd_handle_t* horn = model_sound(SOUND_HORN)) {
    const bool on = held(IMP_HORN), playing = vxapi::snd_playing(horn);
    // The horn is started only when silent, so holding the key does not restart it each frame.
    if (on && !playing) vxapi::snd_play(horn);
    if (!on && playing) vxapi::snd_stop(horn);
  }
}

void car_actor_t::look_keys() {
  float dx = 0.0f, dy = 0.0f;
  // With mouse control the same movement steers, so it turns the view only while the rotate key is
  // held.
  if (control_mode != CONTROL_MOUSE || held(IMP_CAMERA_ROTATE)) {
    dx = value(IMP_MLEFT) - value(IMP_MRIGHT);
    dy = value(IMP_MLOOKUP) - value(IMP_MLOOKDOWN);
  }
  orbit.y += dx;
  orbit.x = std::clamp(orbit.x + dy, -5.0f, 30.0f);
  // The driver's head has limits: 33 degrees to one side and 12 to the other. orbit.y is left
  // unbounded here and wrapped by the chase camera.
  if (camera_mode == 4) cabin_yaw = std::clamp(cabin_yaw + dx, -33.0f, 12.0f);
}

// With an automatic gearbox the keys mean directions, not pedals. The key against the current gear
// brakes until the truck stands, then shifts, and from then on it drives. Either key ends cruise
// control and starts an engine that is off.
void car_actor_t::pedal_keys(bool automatic) {
  throttle_input = brake_input = 0.0f;
  if (held(IMP_FORWARD)) {
    cruise_control = false;
    if (!automatic || gear > 0) {
      throttle_input = 1.0f;
    } else {
      brake_input += 1.0f;
      if (standing()) shift_up();
    }
    if (engine_state == ENGINE_OFF) start_engine();
  }
  if (held(IMP_BACKWARD)) {
    cruise_control = false;
    if (!automatic) {
      brake_input += 1.0f;
    } else if (gear <= -1) {
      throttle_input = 1.0f;
    } else {
      brake_input += 1.0f;
      if (standing()) shift_down();
    }
    if (automatic && gear == 0) brake_input += 1.0f;
    if (engine_state == ENGINE_OFF) start_engine();
  }
}

void car_actor_t::steering_and_hitch_keys() {
  const float t = dt();
  // Assumed until a steering reader says otherwise. Holding the rotate key with mouse control
  // skips the reader, so the wheel centres itself.
  no_steering_key = true;
  if (control_mode == CONTROL_KEYBOARD) steer_keyboard();
  else if (control_mode == CONTROL_JOYSTICK) read_joystick();
  else if (!held(IMP_CAMERA_ROTATE)) steer_mouse();
  // Cleared on every pass, so a request lasts one frame.
  attach_request = false;
  // The use key serves both ways: it attaches only with a trailer in reach and detaches only where
  // can_unhitch allows it.
  if ((held(IMP_ATTACH) || (trailer_nearby_last_frame && held(IMP_USE_KEY))) && key_cooldown > 0.4f) {
    attach_request = true;
    key_cooldown = 0.0f;
  }
  if ((held(IMP_DETACH) || (can_unhitch && held(IMP_USE_KEY))) && speed < 200.0f) release_hitch();
  if (no_steering_key) {
    // Returns at 25 degrees per second, so 30 degrees take 1.2 s; the clamp at zero keeps it from
    // swinging past centre.
    if (steering_angle > 0.0f) steering_angle = std::max(steering_angle - 25.0f * t, 0.0f);
    else if (steering_angle < 0.0f) steering_angle = std::min(steering_angle + 25.0f * t, 0.0f);
  }
}

void car_actor_t::auto_blinkers() {
  citem_lock_t pin;
  if (game_ctrl) citem_lock(pin, game_ctrl);
  const bool road = last_road_data != nullptr;
  // Bends on a road should not set the blinkers off, so it takes more lock there: 20 degrees
  // signals off the road but not on it.
  const float threshold = road ? 29.0f : 10.0f;
  if (steering_angle > threshold) {
    if (!left_blinker && !hazard_lights && gear != -1) {
      left_blinker = true;
      right_blinker = false;
      // The lamp bit goes out with its blinker, because update_lamps blinks only the active side
      // and would leave the other one lit.
      light_bits &= static_cast<uint8_t>(~LIGHT_RIGHT_BLINKER);
      auto_blinker = true;
    }
  } else if (steering_angle < -threshold) {
    if (!right_blinker && !hazard_lights && gear != -1) {
      right_blinker = true;
      left_blinker = false;
      light_bits &= static_cast<uint8_t>(~LIGHT_LEFT_BLINKER);
      auto_blinker = true;
    }
  } else if (auto_blinker) {
    // auto_blinker marks blinkers set by this method, so those the driver switched on are not
    // cancelled when the wheel straightens.
    left_blinker = right_blinker = false;
    light_bits &= static_cast<uint8_t>(~(LIGHT_LEFT_BLINKER | LIGHT_RIGHT_BLINKER));
    auto_blinker = false;
  }
  if (game_ctrl) citem_unlock(pin);
}

// Cruise control, the engine brake and the head lamps.
void car_actor_t::drive_switch_keys() {
  if (pressed(IMP_CRUISE)) {
    cruise_control = !cruise_control;
    cruise_speed = speed;
  }
  // Also catches cruise control ended by the pedals earlier in the frame.
  if (!cruise_control) cruise_speed = 0.0f;
  if (key_cooldown > 0.2f && pressed(IMP_MOTORBRAKE)) {
    if (engine_brake) {
      stop_jake_sound();
    } else {
      engine_brake = true;
      if (jake_switch_sound) vxapi::snd_play(jake_switch_sound.get());
      if (jake_sound) vxapi::snd_play(jake_sound.get());
    }
    key_cooldown = 0.0f;
    if (hud_) hud_->set_engine_brake(engine_brake);
  }
  if (pressed(IMP_LIGHT)) {
    const float w = model ? model->box_sizes[0].x : 0.0f, l = model ? model->box_sizes[0].z : 0.0f;
    // Each press steps from off to head lamps, to high beam, to off. High beam keeps the head bit
    // set, so it has to be tested first.
    if (light_bits & LIGHT_HIGH_BEAM) {
      light_bits &= static_cast<uint8_t>(~(LIGHT_HIGH_BEAM | uint8_t{LIGHT_HEAD}));
      if (camera_mode == 4) load_interior(0);
    } else if (light_bits & LIGHT_HEAD) {
      light_bits |= LIGHT_HIGH_BEAM;
      // The lit box scales with the truck: five widths wide, and 2.8 lengths long against 2 for
      // the low beam. For a length of 800 the high beam gives 2240 + 400 = 2640, the low beam
      // 2000.
      light_box = {5.0f * w, 650.0f, 2.8f * l};
      light_distance = light_box.z + 0.5f * l;
    } else {
      light_bits |= LIGHT_HEAD;
      if (camera_mode == 4) load_interior(1);
      light_box = {5.0f * w, 650.0f, 2.0f * l};
      light_distance = light_box.z + 0.5f * l;
    }
  }
}

// The mirror's HUD mode, and the instruments or the job panel.
void car_actor_t::hud_keys() {
  if (held(IMP_HUD_MIRROR) && key_cooldown > 0.2f) {
    key_cooldown = 0.0f;
    hud_mode = (hud_mode + 1) % 3;
    if (hud_) hud_->set_mode(hud_mode, map_window_open());
  }
  if (!held(IMP_INGAME_HUD) || key_cooldown <= 0.2f) return;
  if (hud_) {
    // With a job panel the key first closes an open panel. Otherwise it toggles the instruments
    // outside the cabin, bringing the panel back with them, while in the cabin it opens just the
    // panel.
    if (hud_->job_panel_available) {
      if (hud_->is_job_panel_visible()) {
        hud_->show_job_panel(false);
      } else if (camera_mode != 4) {
        instruments_shown = !instruments_shown;
        if (instruments_shown) {
          hud_->show_job_panel(true);
          refresh_hud_gauges();
        }
        hud_->show_instruments(instruments_shown);
      } else {
        hud_->show_job_panel(true);
      }
    } else if (camera_mode != 4) {
      instruments_shown = !instruments_shown;
      // Gauges are refreshed before they appear, so they do not show old readings.
      if (instruments_shown) refresh_hud_gauges();
      hud_->show_instruments(instruments_shown);
    }
  }
  key_cooldown = 0.0f;
}

// The handbrake, wipers, hazard lights and blinkers.
void car_actor_t::lamp_and_brake_keys() {
  if (held(IMP_HANDBRAKE) && key_cooldown > 0.4f) {
    handbrake = !handbrake;
    if (hud_) hud_->set_parking_brake(handbrake);
    key_cooldown = 0.0f;
    if (!handbrake) show_center_text(nullptr);
    else handbrake_hint_timer = 0.0f;
  }
  if (held(IMP_WIPERS) && key_cooldown > 0.4f) {
    if (cvar_is("g_wipers_auto", "0")) {
      // Switching off goes to state 3, which lets the blades finish and park themselves.
      if (wiper_state == 1) wiper_state = 2;
      else if (wiper_state == 2) wiper_state = 3;
    } else {
      show_message("@@ui_wipers_message@@");
    }
    key_cooldown = 0.0f;
  }
  if (held(IMP_4WAY) && key_cooldown > 0.4f) {
    hazard_lights = !hazard_lights;
    // Once the hazard cycle stops nothing else would clear a lamp caught in its lit half.
    if (!hazard_lights) light_bits &= static_cast<uint8_t>(~(LIGHT_LEFT_BLINKER | LIGHT_RIGHT_BLINKER));
    key_cooldown = 0.0f;
  }
  // One blinker on turns the other off; a blinker on turns off.
  const auto blinker_key = [&](int impulse, bool& mine, bool& other, uint8_t my_bit, uint8_t other_bit) {
    if (!held(impulse) || key_cooldown <= 0.4f || hazard_lights) return;
    if (mine) {
      mine = false;
      light_bits &= static_cast<uint8_t>(~my_bit);
    } else {
      mine = true;
      other = false;
      light_bits &= static_cast<uint8_t>(~other_bit);
    }
    blink_timer = 0.0f;
    key_cooldown = 0.0f;
  };
  blinker_key(IMP_LBLINKER, left_blinker, right_blinker, LIGHT_LEFT_BLINKER, LIGHT_RIGHT_BLINKER);
  blinker_key(IMP_RBLINKER, right_blinker, left_blinker, LIGHT_RIGHT_BLINKER, LIGHT_LEFT_BLINKER);
}

void car_actor_t::mirror_keys() {
  const float t = dt();
  // Turns at 30 degrees per second within 20 degrees either side of straight back. The rotation is
  // rebuilt only while a key is held.
  const auto turn = [&](int up, int down, float& yaw, orvex::quat_t& rotation) {
    if (held(up)) {
      yaw = std::min(yaw + 30.0f * t, 20.0f);
      rotation.set_ypr(0.0f, 180.0f + yaw, 0.0f);
    }
    if (held(down)) {
      yaw = std::max(yaw - 30.0f * t, -20.0f);
      rotation.set_ypr(0.0f, 180.0f + yaw, 0.0f);
    }
  };
  turn(IMP_LMIRROR_UP, IMP_LMIRROR_DOWN, left_mirror_yaw, left_mirror_rotation);
  turn(IMP_RMIRROR_UP, IMP_RMIRROR_DOWN, right_mirror_yaw, right_mirror_rotation);
}

// The air brakes hiss once the pedal has been off for a while.
void car_actor_t::update_airbrake_hiss() {
  const float t = dt();
  if (brake_input > 0.4f) {
    // Re-armed for as long as the pedal is down, so the 1.2 seconds count from its release.
    airbrake_timer = 1.2f;
  } else if (airbrake_timer > -10.0f) {
    airbrake_timer -= t;
    if (airbrake_timer < 0.0f) {
      // Parked below -10, where the countdown no longer runs, so the hiss comes once per braking.
      airbrake_timer = -100.0f;
      if (model && model->airbrake_sound_count > 0) {
        // Any one of them: a third of them, as the crash sounds take by what was hit, left all but the
        // first unheard, and no category picks among air brakes.
        const int n = model->airbrake_sound_count;
        // The min covers a random value of 1, which would index one past the last sound. With
        // three sounds, 0.7 picks index 2.
        const int r = std::min(static_cast<int>(vxapi::sys_rand() * static_cast<float>(n)), n - 1);
        play_model_sound(SOUND_AIRBRAKE_FIRST + model->crash_sound_count + model->skid_sound_count + r);
      }
    }
  }
}

void car_actor_t::update_lamps() {
  const float t = dt();
  // Lit for 0.4 s and dark for 0.4 s. The added 0.01 carries the timer past the start so the bits
  // are set once per cycle. The timer is shared, so two calls in a frame would blink twice as
  // fast.
  const auto cycle = [&](uint8_t bits) {
    if (blink_timer < 0.001f) {
      light_bits |= bits;
      blink_timer += 0.01f;
    }
    if (blink_timer > 0.4f) light_bits &= static_cast<uint8_t>(~bits);
    blink_timer += t;
    if (blink_timer > 0.8f) blink_timer = 0.0f;
  };
  // Reversing with a trailer flashes both sides, just as the hazard lights do.
  if (!hazard_lights && !(gear == -1 && trailer_hitched)) {
    if (left_blinker) cycle(LIGHT_LEFT_BLINKER);
    if (right_blinker) cycle(LIGHT_RIGHT_BLINKER);
  } else {
    cycle(LIGHT_LEFT_BLINKER | LIGHT_RIGHT_BLINKER);
  }
  if (brake_input > 0.1f) light_bits |= LIGHT_BRAKE;
  else light_bits &= static_cast<uint8_t>(~LIGHT_BRAKE);
  if (gear == -1) light_bits |= LIGHT_REVERSE;
  else light_bits &= static_cast<uint8_t>(~LIGHT_REVERSE);

  if (high_beam && low_beam) {
    // The world's light is touched only when the beam changes; the lit flags remember which one is
    // set, and the old one is reset before the new one is given.
    if (light_bits & LIGHT_HIGH_BEAM) {
      if (!high_beam_lit) {
        if (low_beam_lit) world_reset_vehicle_light(this);
        low_beam_lit = false;
        world_set_vehicle_light(this, high_beam.get());
        high_beam_lit = true;
      }
    } else if (light_bits & LIGHT_HEAD) {
      if (!low_beam_lit) {
        if (high_beam_lit) world_reset_vehicle_light(this);
        high_beam_lit = false;
        world_set_vehicle_light(this, low_beam.get());
        low_beam_lit = true;
      }
    } else if (high_beam_lit || low_beam_lit) {
      world_reset_vehicle_light(this);
      high_beam_lit = low_beam_lit = false;
    }
  }
  update_headlight();
  if (camera_mode == 4 && light_bits != previous_light_bits && model) {
    show_cabin_indicators(light_bits & LIGHT_LEFT_BLINKER, light_bits & LIGHT_RIGHT_BLINKER);
    // Clicks as a blinker lamp comes on or goes out. Brake or reverse lamps changing with no
    // blinker lit stay silent.
    if ((light_bits & (LIGHT_LEFT_BLINKER | LIGHT_RIGHT_BLINKER)) ||
        (previous_light_bits & (LIGHT_LEFT_BLINKER | LIGHT_RIGHT_BLINKER)))
      if (click_sound) vxapi::snd_play(click_sound.get());
  }
  previous_light_bits = light_bits;
}

void car_actor_t::update_road_rumble() {
  if (joystick < 0) return;
  const int device = INP_JOYSTICK + joystick;
  const matter_data_t* m = matter_get_data(rear_kinds[0]);
  // Loose ground, with a brakery under 1, shakes the wheel while the truck moves; one rear wheel's
  // surface stands for all.
  if (m && m->brakery < 1.0f && speed > 2.0f) vxapi::inp_force_play(device, ff_effects[FF_RUMBLE], 1, 0);
  rumble_timer += dt();
  if (rumble_timer > 2.0f) {
    // Speed counts between 10 and 40 mph, giving 2500 to 10000; 20 mph gives 5000. The device gets
    // the new strength only every two seconds.
    const int32_t strength = static_cast<int32_t>(std::clamp(speed_mph(), 10.0f, 40.0f) * 250.0f);
    speed_effect[5] = speed_effect[6] = strength;
    vxapi::inp_force_change(device, ff_effects[FF_SPEED], speed_effect);
    rumble_timer = 0.0f;
  }
}
