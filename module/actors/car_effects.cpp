// What the player truck sounds and leaves behind: engine loops with their
// fades, skids, crash and scrape sounds on contact, exhaust smoke and sparks,
// tyre marks on the road and the headlight beam on it.
#include <algorithm>
#include <cmath>

#include "actors/car_actor.h"
#include "actors/car_hud.h"
#include "base/engine_api.h"
#include "base/item_lock.h"
#include "base/light_values.h"
#include "base/truck_model.h"
#include "base/world_calls.h"
#include "road/base_ctrl.h"
#include "vx/inp.h"
#include "vx/matter.h"
#include "vx/render.h"
#include "world/particle_system.h"

namespace {

// Turns the truck's motion, engine state and contacts into looped and one-shot sounds, particles,
// road decals and beam light. Sounds are addressed by slot: fixed slots come first, then counted
// ranges from slot 13 on, whose bounds depend on the model's counts. on_impact leaves the contact
// flag and the last crash and scrape slots behind; update_exhaust reads the flag for the sparks,
// and update_sounds keeps those two sounds at impact_point. update_tyre_marks sets skid_timers,
// which decide in update_sounds whether a skid loop plays. Without a model no sound is started and
// no mark is laid.
enum : int {
  LOOP_LOW = 0,
  LOOP_HIGH = 1,
  LOOP_IDLE = 2,
  CABIN_LOW = 5,
  CABIN_HIGH = 6,
  CABIN_IDLE = 7,
  LAST_POSITIONED = 12,
  FIRST_COUNTED = 13,
};

// Acts only on a silent sound, so update_sounds can call it each frame without restarting a
// running loop.
void start(snd_handle_t* s) {
  if (s && !vxapi::snd_playing(s)) vxapi::snd_play(s);
}

void stop(snd_handle_t* s) {
  if (s && vxapi::snd_playing(s)) vxapi::snd_stop(s);
}

void place(snd_handle_t* s, const orvex::vec_t& at) {
  if (s) vxapi::snd_position(s, &at);
}

// Which third of a counted range a contact with that category picks; -1 for none.
int category_third(uint32_t c) {
  // The groups are tested in order, so a category with bits of several takes the first: 0x80
  // together with 0x200 gives 0.
  if (c & 0x80u) return 0;
  if (c & (0x100u | 0x2000u | 0x4000u)) return 1;
  if (c & (0x200u | 0x400u | 0x10000u)) return 2;
  return -1;
}

// A loop's playback rate at r; a curve without span stays at its start rate.
float loop_rate(const truck_sound_t& s, float r) {
  // Guards the division below. With x_from 1000, x_span 2000, y_from 0.8 and y_span 0.6, r = 2000
  // gives 0.5 * 0.6 + 0.8 = 1.1.
  if (s.x_span == 0.0f) return s.y_from;
  return (r - s.x_from) / s.x_span * s.y_span + s.y_from;
}

// The cross-fade's attenuation over distance d into an overlap of width w.
float overlap_volume(float d, float w) { return w > 0.0f ? std::exp(-d / w) : 1.0f; }

constexpr float damage_per_speed = 3.6e-07f;
constexpr float mark_spacing2 = 2500.0f;  // squared centimetres between marks

}  // namespace

const truck_sound_t* car_actor_t::sound_record(int slot) const {
  // sound_count and the vector's size are separate values, so a slot has to lie below both.
  if (!model || slot < 0 || slot >= model->sound_count || slot >= static_cast<int>(model->sounds.size()))
    return nullptr;
  return &model->sounds[static_cast<size_t>(slot)];
}

// Lays the four ranges end to end from slot 13, in the order of the counts array, which range
// indexes (0 to 3). With 6 crash and 3 skid sounds, skid index 2 is slot 13 + 6 + 2 = 21; skid
// index 3 gives -1 instead of running into the airbrake range.
int car_actor_t::counted_slot(int range, int index) const {
  if (!model || index < 0) return -1;
  // Counts come from the truck's files: kept within what a slot number can reach.
  const auto count = [](int n) { return std::clamp(n, 0, 256); };
  const int counts[4] = {count(model->crash_sound_count), count(model->skid_sound_count),
                         count(model->airbrake_sound_count), count(model->scrape_sound_count)};
  int first = FIRST_COUNTED;
  for (int i = 0; i < range; ++i) first += counts[i];
  if (index >= counts[range]) return -1;
  return first + index;
}

// Advances the fade by one frame and returns the cap for the loop volumes. Starting climbs at half
// speed, so 0 to 1 takes two units of dt; stopping takes one, counted from engine_fade = 0.
// Stopping from the 1 that a finished start leaves would end on the first step, so engine_fade has
// to be 0 when stopping begins.
float car_actor_t::engine_fade_step() {
  const float t = dt();
  if (engine_state == ENGINE_STARTING) {
    engine_fade += t * 0.5f;
    if (engine_fade > 1.0f) {
      engine_fade = 1.0f;
      engine_state = ENGINE_RUNNING;
    }
    return engine_fade;
  }
  if (engine_state == ENGINE_STOPPING) {
    engine_fade += t;
    const float f = 1.0f - engine_fade;
    // The negative f returned on this last step never becomes a volume: the state is now
    // ENGINE_OFF and update_sounds returns before setting one.
    if (f < 0.0f) {
      engine_state = ENGINE_OFF;
      for (int slot : {LOOP_LOW, LOOP_HIGH, LOOP_IDLE, CABIN_LOW, CABIN_HIGH, CABIN_IDLE}) stop(model_sound(slot));
    }
    return f;
  }
  return 1.0f;
}

void car_actor_t::update_sounds() {
  // The fades run without sounds too: a truck that never left "stopping" could not start again.
  const float f = engine_fade_step();
  if (!model || model->sounds.empty()) return;

  const orvex::vec_t engine_point = (drawn_points[0] + drawn_points[1]) * 0.5f;
  place(jake_switch_sound.get(), engine_point);
  place(jake_sound.get(), engine_point);
  for (int slot = 0; slot <= LAST_POSITIONED; ++slot) place(model_sound(slot), engine_point);
  // The model's raw airbrake count is capped by sound_count to bound the loop; an index beyond the
  // range yields slot -1.
  for (int i = 0; i < std::min(model->airbrake_sound_count, model->sound_count); ++i)
    place(model_sound(counted_slot(RANGE_AIRBRAKE, i)), engine_point);

  snd_handle_t* skids[3];
  for (int i = 0; i < 3; ++i) skids[i] = model_sound(counted_slot(RANGE_SKID, i));
  int chosen = 0;
  // Picks the skid loop by the surface under the rear wheel: slippery above 0.99 takes 0, 0.1 to
  // 0.99 takes 1, less takes 2. The other two are stopped so that a change of surface does not
  // leave two loops running. Without surface data the choice stays 0.
  if (const matter_data_t* m = matter_get_data(rear_kinds[0])) {
    const float grip = m->slippery;
    chosen = grip > 0.99f ? 0 : grip >= 0.1f ? 1 : 2;
    for (int i = 0; i < 3; ++i)
      if (i != chosen) stop(skids[i]);
  }
  if (overturned) {
    for (snd_handle_t* s : skids) stop(s);
  } else if (skid_timers[0] <= 0.01f || skid_timers[1] <= 0.01f) {
    stop(skids[chosen]);
  } else {
    start(skids[chosen]);
  }
  place(model_sound(last_crash_sound), impact_point);
  place(model_sound(last_scrape_sound), impact_point);
  place(skids[chosen], (drawn_points[2] + drawn_points[3]) * 0.5f);

  const bool cabin = camera_mode == 4;
  const int low_slot = cabin ? CABIN_LOW : LOOP_LOW;
  const int other_low = cabin ? LOOP_LOW : CABIN_LOW;
  // Each set is three consecutive slots (low, high, idle), so switching the camera silences the
  // whole set that is not in use.
  for (int slot = other_low; slot < other_low + 3; ++slot) stop(model_sound(slot));
  const truck_sound_t* low = sound_record(low_slot);
  const truck_sound_t* high = sound_record(low_slot + 1);
  // Past this line both records and their sounds are non-null, which the direct uses of low->sound
  // and high->sound rely on.
  if (!low || !high || !low->sound || !high->sound || engine_state == ENGINE_OFF) return;
  snd_handle_t* idle = model_sound(low_slot + 2);

  const float n = engine_speed;
  // Below the low curve only the idle loop is heard. The low loop is muted, not stopped, and the
  // idle loop is started at volume 0 before it gets the fade value.
  if (n < low->x_from) {
    vxapi::snd_volume(low->sound, 0.0f);
    stop(high->sound);
    if (idle && !vxapi::snd_playing(idle)) {
      vxapi::snd_volume(idle, 0.0f);
      vxapi::snd_play(idle);
    }
    if (idle) vxapi::snd_volume(idle, f);
    return;
  }
  stop(idle);
  // The inner max keeps the upper bound from falling below the lower one, which std::clamp does
  // not allow.
  const float r = std::clamp(n, low->x_from, std::max(low->x_from, high->x_to));
  const float w = std::fabs(low->x_to - high->x_from);
  // The loops cross-fade where the curves overlap. With low ending at 2000 and high starting at
  // 1500, w is 500: at r = 1750 both get exp(-0.5) = 0.61, and at 2000 low has dropped to 0.37
  // while high is at 1. The engine fade caps this value, it does not scale it. Volume is set
  // before start so that a loop does not begin at an old level.
  if (r <= low->x_to) {
    const float v = r >= high->x_from ? overlap_volume(r - high->x_from, w) : 1.0f;
    vxapi::snd_volume(low->sound, std::min(v, f));
    start(low->sound);
    vxapi::snd_rate(low->sound, loop_rate(*low, r));
  } else {
    stop(low->sound);
  }
  if (r >= high->x_from) {
    const float v = r <= low->x_to ? overlap_volume(low->x_to - r, w) : 1.0f;
    vxapi::snd_volume(high->sound, std::min(v, f));
    start(high->sound);
    vxapi::snd_rate(high->sound, loop_rate(*high, r));
  } else {
    stop(high->sound);
  }
}

// Picks a slot of the counted range by the contact's third, or -1.
int car_actor_t::pick_by_third(int range, int count, uint32_t category) const {
  // With 6 sounds a third is 2: category third 1 and a draw of 0.7 give 1.7 * 2 = 3.4, so index 3.
  // With fewer than three sounds the third is 0 and the index is always 0.
  const int t = category_third(category);
  if (t < 0 || count <= 0) return -1;
  const int third = count / 3;
  const int index = static_cast<int>((vxapi::sys_rand() + static_cast<float>(t)) * static_cast<float>(third));
  // A draw of exactly 1 in the last third would reach the next range.
  return counted_slot(range, std::min(index, count - 1));
}

void car_actor_t::on_impact(const float point[3], uint32_t other_category) {
  driven_vehicle_t::on_impact(point, other_category);
  const float v = speed;
  // Lets update_exhaust emit sparks.
  if (v > 100.0f) contact = true;
  const bool sounds = model && !model->sounds.empty();
  // A sound of the range by the contact's third, kept as the last; whether one played.
  const auto play_at_impact = [&](int range, int count, int32_t* kept) {
    const int slot = pick_by_third(range, count, other_category);
    if (slot < 0) return false;
    *kept = slot;
    snd_handle_t* s = model_sound(slot);
    if (!s) return false;
    vxapi::snd_position(s, &impact_point);
    vxapi::snd_play(s);
    return true;
  };
  if (v > 800.0f) {
    if (!(other_category & CAT_SIGN)) {
      // At v = 2000 the truck takes 2000 * 3.6e-07 = 0.00072 and a hitched trailer half of that.
      // Signs skip the damage but still reach the force effect and crash sound below.
      add_damage(v * damage_per_speed);
      if (trailer_hitched && coupled_trailer) {
        citem_lock_t pin;
        // The coupled item is held locked while its entity is used, and unlocked even when the
        // cast finds no vehicle.
        if (citem_lock(pin, coupled_trailer).data) {
          if (auto* trailer = dynamic_cast<vehicle_t*>(entity_of_item(coupled_trailer)))
            trailer->add_damage(v * damage_per_speed * 0.5f);
          citem_unlock(pin);
        }
      }
    }
    if (hud_) hud_->set_damage(damage);
    if (force_feedback && joystick >= 0) vxapi::inp_force_play(INP_JOYSTICK + joystick, ff_effects[FF_CRASH], 1, 0);
    snd_handle_t* last = model_sound(last_crash_sound);
    // The order of these conditions matters: a crash sound starts only when the last one has
    // ended, and traffic_hits grows only when one did start on category 0x200. Repeated contacts
    // during one sound thus count once, and the seventh counted hit raises the offence.
    if (sounds && !(last && vxapi::snd_playing(last)) &&
        play_at_impact(RANGE_CRASH, model->crash_sound_count, &last_crash_sound) && other_category == 0x200u &&
        ++traffic_hits > 6) {
      traffic_hits = 0;
      hit_offence = true;
    }
  }
  if (contact_begin && sounds) {
    if (force_feedback && joystick >= 0) vxapi::inp_force_play(INP_JOYSTICK + joystick, ff_effects[FF_RUMBLE], 1, 0);
    // Returns with contact_begin still set, so a later contact whose category has a third can
    // still play the scrape.
    if (category_third(other_category) < 0) return;
    play_at_impact(RANGE_SCRAPE, model->scrape_sound_count, &last_scrape_sound);
    contact_begin = false;
  }
}

void car_actor_t::update_exhaust() {
  const float t = dt();
  const int points = model ? static_cast<int>(model->smoke_point_count) : 0;
  for (int i = 0; i < 2 && i < points; ++i) {
    particle_system_t* p = pipe_smoke[i].get();
    if (!p) break;
    p->emitting = engine_speed > 2800.0f && engine_speed < 6000.0f;
    if (chassis) {
      const orvex::vec_t& s = model->smoke_points[i];
      dVector3 at;
      // The 190 taken off y carries a model point into the chassis body's frame; update_tyre_marks
      // does the same with the wheel points, so the two must change together.
      dBodyGetRelPointPos(chassis, s.x, s.y - 190.0f, s.z, at);
      for (int k = 0; k < 3; ++k) p->position[k] = static_cast<float>(at[k]);
    }
    p->update(t);
  }
  if (sparks) {
    sparks->emitting = contact && speed_mph() > 5.0f;
    if (sparks->emitting) {
      sparks->position[0] = impact_point.x;
      sparks->position[1] = impact_point.y;
      sparks->position[2] = impact_point.z;
    }
    sparks->update(t);
  }
}

void car_actor_t::draw_effects() {
  auto queue = [this](particle_system_t* p) {
    if (!p) return;
    // The proto returned by draw is freed here, after it has been queued.
    if (r_proto_t* proto = p->draw()) {
      world_queue_proto(this, proto);
      vxapi::gfx_free_proto(proto);
    }
  };
  const int points = model ? static_cast<int>(model->smoke_point_count) : 0;
  for (int i = 0; i < 2 && i < points; ++i) queue(pipe_smoke[i].get());
  queue(sparks.get());
}

void car_actor_t::update_tyre_marks() {
  if (!model || !chassis) return;
  const auto chassis_point = [this](const orvex::vec_t& w, float dx) {
    dVector3 p;
    dBodyGetRelPointPos(chassis, w.x + dx, w.y - 190.0f, w.z, p);
    return ode_vec(p);
  };
  const orvex::vec_t a = chassis_point(model->wheel_points[1], 30.0f);
  const orvex::vec_t b = chassis_point(model->wheel_points[0], -30.0f);
  const float t = dt();
  const orvex::vec_t moved = a - tyre_anchors[0];
  // Adds up the squares of the frame movements: steps of 30 add 900 each, so the third one (2700)
  // passes mark_spacing2.
  tyre_mark_distance += moved.x * moved.x + moved.y * moved.y + moved.z * moved.z;
  tyre_anchors[0] = a;
  const bool braking = brake_input > 0.5f && speed_mph() > 20.0f;
  // Fills while braking above 20 mph and drains otherwise, within 0 to 1. Hard braking needs more
  // than 0.5, so a brief release from a full timer does not end it.
  hard_brake_timer = braking ? std::min(hard_brake_timer + t, 1.0f) : std::max(hard_brake_timer - t, 0.0f);

  const matter_data_t* surface = matter_get_data(rear_kinds[0]);
  const bool hard = brake_input > 0.5f && hard_brake_timer > 0.5f;
  if (!surface || !surface->decal || (!hard && surface->slippery >= 0.99f)) {
    // While no marks are laid the anchors follow the wheels, so the next mark starts here and does
    // not stretch from an old spot.
    tyre_mark_distance = 0.0f;
    tyre_anchors[1] = a;
    tyre_anchors[2] = b;
  } else {
    if (tyre_mark_distance > mark_spacing2) {
      base_ctrl_t* ctrl = controller();
      const bool detailed = cvar_is("g_game_details", "2");
      for (int side = 0; side < 2; ++side) {
        orvex::vec_t& last = tyre_anchors[1 + side];
        const orvex::vec_t& now = side == 0 ? a : b;
        // A reference to the current ring entry, so advancing tyre_mark_ring below does not move
        // it. The mark already there is released before the entry is reused.
        projected_mark_t*& slot = tyre_marks[tyre_mark_ring];
        if (slot && ctrl) ctrl->release_decal(slot);
        slot = nullptr;
        tyre_mark_materials[tyre_mark_ring] = surface->decal;
        if (detailed && ctrl) {
          const orvex::vec_t d = now - last;
          const orvex::vec_t mid = (now + last) * 0.5f;
          const float centre[3] = {mid.x, mid.y, mid.z};
          // With the centre at the midpoint, half the distance as the z size spans last to now:
          // points 60 apart give 30.
          const float size[3] = {50.0f, 1024.0f, d.length() * 0.5f};
          orvex::quat_t q;
          q.set_ypr(0.0f, cartes_2_ypr(d.data()).y, 0.0f);
          slot = ctrl->project_onto_road(centre, size, q, true);
          tyre_mark_ring = (tyre_mark_ring + 1) % TYRE_MARKS;
        }
        last = now;
      }
      tyre_mark_distance = 0.0f;
    }
    if (speed_mph() > 20.0f) skid_timers[0] = skid_timers[1] = 0.3f;
  }
  // One zeroed timer is enough, as update_sounds needs both above 0.01.
  if (overturned) skid_timers[0] = 0.0f;
}

void car_actor_t::update_headlight() {
  r_light_t* l = nullptr;
  float base_colour = 0.0f, base_value = 0.0f;
  if (high_beam_lit) {
    l = high_beam.get(), base_colour = 0.9f, base_value = 0.2f;
  } else if (low_beam_lit) {
    l = low_beam.get(), base_colour = 0.7f, base_value = 0.4f;
  }
  if (!l) return;
  const float length = model ? model->box_sizes[0].z : 0.0f;
  const orvex::vec_t p = drawn.position + chassis_heading * (length * 0.5f);
  l->position[0] = p.x, l->position[1] = p.y, l->position[2] = p.z;
  l->spot_direction[0] = chassis_heading.x;
  l->spot_direction[1] = chassis_heading.y;
  l->spot_direction[2] = chassis_heading.z;
  const float* sun = env_sun_diffuse;
  // The offset and factor map a weighted sum of 0.0784 to 0 and of 1 to 1. At luma 0.5 the low
  // beam gets colour 0.7 * 0.5 = 0.35 and attenuation 0.4 + 0.4 = 0.8. A black sun gives luma
  // -0.085; the clamp holds k at 1, and base_value keeps the attenuation positive.
  const float luma = (sun[0] * 0.299f + sun[1] * 0.587f + sun[2] * 0.114f - 0.078431375f) * 1.0851064f;
  const float k = std::clamp(1.0f - luma, 0.2f, 1.0f);
  for (int i = 0; i < 3; ++i) l->diffuse[i] = base_colour * k;
  l->diffuse[3] = 0.0f;
  l->attenuation[0] = luma * 0.8f + base_value;
}
