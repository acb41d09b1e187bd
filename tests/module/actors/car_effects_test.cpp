// The player truck's sounds and traces on the physics-world double with the
// silent sound device: engine loops and fades, crash and scrape sounds by
// what was hit, tyre marks, exhaust and sparks, the headlight beam.
#include <gtest/gtest.h>

#include <cmath>

#include "actors/car_actor.h"
#include "base/light_values.h"
#include "frame/key_bindings.h"
#include "module/actors/vehicle_fixture.h"
#include "vx/inp.h"
#include "vx/snd.h"
#include "world/particle_system.h"

namespace {

// Adds nothing: a type of its own lets the script name it and SetUp find it by cast among the
// world's children.
class fx_car_t : public car_actor_t {};

// Put in before the script's last closing brace, so that the car becomes a child of the world.
std::string fx_world_script() {
  std::string s = vehicle_world_script;
  s.insert(s.rfind('}'), " def test.fx_car { name:\"car\" }\n");
  return s;
}

// Stands in for a surface's tyre-mark material: the double only records it.
alignas(16) char mark_material[64];

struct sound_state_t {
  bool playing;
  float volume;
  float rate;
};

// Puts a running truck with known sound curves on the ground in outside view, and reads its sounds
// back from the silent device.
class car_effects_test : public vehicle_test {
 protected:
  void SetUp() override {
    vehicle_test::SetUp();
    static const entity_reg_t record = class_record<fx_car_t>("test.fx_car", 0);
    // Has to come before start, since the world script names this class.
    entity_register(&record);
    for (int i = 0; i < GAME_VARIABLE_COUNT; ++i) vxapi::_cvar_register_variable(&game_variables[i], 0);
    vx_inp_reset();
    vxapi::inp_init_input(game_impulses);
    ASSERT_TRUE(start(fx_world_script().c_str()));
    for (int i = 0; i < ctrl->child_count(); ++i)
      if (auto* c = dynamic_cast<fx_car_t*>(ctrl->child_at(i))) car = c;
    ASSERT_NE(car, nullptr);
    ASSERT_TRUE(make_kt2000(car, {0, 400, -3000}));
    ASSERT_TRUE(car->place_on_ground());
    ctrl->vehicles = {car};
    run(20);
    ASSERT_NE(car->model, nullptr);
    // The tests name slots by number: 13 is the first crash sound, 17 to 19 are the air-brake
    // sounds and 20 is the scrape. Another sound count would make those numbers wrong.
    ASSERT_EQ(car->model->sound_count, 21);
    car->engine_state = ENGINE_RUNNING;
    car->camera_mode = 3;
    // Loops of known curves: low 500..2000 at rates 0.7..1.3, high 1600..3100 at 0.8..1.3.
    set_curve(0, 500, 2000, 0.7f, 1.3f);
    // Slots 0 and 1 are the outside loops, 5 and 6 the same pair for the cabin. They get equal
    // curves so that a change of view changes the slots and not the values.
    set_curve(1, 1600, 3100, 0.8f, 1.3f);
    set_curve(5, 500, 2000, 0.7f, 1.3f);
    set_curve(6, 1600, 3100, 0.8f, 1.3f);
  }
  void TearDown() override {
    vx_inp_reset();
    // Matters outlive the world: later tests must not meet the stand-in material.
    for (int kind = 0; kind < 3; ++kind)
      if (const matter_data_t* old = matter_get_data(kind)) {
        // Copied, changed and set again, so the surface keeps its other values.
        matter_data_t m = *old;
        m.decal = nullptr;
        matter_set_data(kind, &m);
      }
    vehicle_test::TearDown();
  }
  // The spans are stored beside the ends, so they are worked out here together; changing an end
  // alone would leave a stale span.
  void set_curve(int slot, float from, float to, float rate_from, float rate_to) {
    truck_sound_t& s = car->model->sounds[static_cast<size_t>(slot)];
    s.x_from = from, s.x_to = to, s.x_span = to - from;
    s.y_from = rate_from, s.y_span = rate_to - rate_from;
  }
  snd_handle_t* slot(int i) const { return car->model->sounds[static_cast<size_t>(i)].sound; }
  // Returns a value, so it cannot use ASSERT. If the query fails, the test is marked failed and a
  // silent, stopped state comes back.
  sound_state_t state(int i) const {
    vx_snd_info_t info{};
    EXPECT_TRUE(vx_snd_get_info(slot(i), &info)) << i;
    return {info.playing, info.volume, info.rate};
  }
  // One sound update at the given engine speed. The frame time matters while a start or stop
  // fades, and the fade tests pass their own.
  void sounds_at(float rpm, float dt = 0.033f) {
    bridge->timer.delta = dt;
    car->engine_speed = rpm;
    car->update_sounds();
  }
  // Silences what an earlier step started, so that a sound found playing afterwards was started by
  // the step under test.
  void stop_all() {
    for (const truck_sound_t& s : car->model->sounds)
      if (s.sound && vxapi::snd_playing(s.sound)) vxapi::snd_stop(s.sound);
  }
  // Gives a surface a tyre-mark material and a grip.
  static void mark_surface(int kind, float grip) {
    matter_data_t m = *matter_get_data(kind);
    m.decal = reinterpret_cast<c_item_t*>(mark_material);
    // Despite its name the field takes the grip: 1 is full grip, and less counts as loose.
    m.slippery = grip;
    matter_set_data(kind, &m);
  }
  // One tyre-mark update after the truck moved 60 cm (the marks' spacing is 50).
  void mark_frame(float dt = 0.1f) {
    bridge->timer.delta = dt;
    // Moving the anchor by more than the spacing makes the distance condition hold on each call,
    // so braking, speed and surface decide.
    car->tyre_anchors[0].z += 60.0f;
    car->update_tyre_marks();
  }
  int marks() const { return static_cast<int>(ctrl->marks.size()); }
  // The divisor turns centimetres a second into miles an hour and is about 0.02237, so 25 mph
  // gives about 1118.
  static float cm_per_s(float mph) { return mph / (0.01f * 0.0006213711f * 3600.0f); }

  fx_car_t* car = nullptr;
};

// Below 500 the idle loop plays alone. Between 1600 and 2000 both loops play, fading with the
// distance from their inner ends: at 1800 that is 200 of 400, so both have exp(-0.5), about 0.61.
TEST_F(car_effects_test, engine_loops_follow_the_engine_speed) {
  const float w = 400.0f;  // |2000 - 1600|
  struct row_t {
    float rpm;
    bool low, high, idle;
    float low_volume, high_volume, low_rate, high_rate;
  } rows[] = {
      {200, false, false, true, 0, 0, 0, 0},
      {500, true, false, false, 1, 0, 0.7f, 0},
      {1800, true, true, false, std::exp(-200 / w), std::exp(-200 / w), 0.7f + 1300 / 1500.0f * 0.6f,
       0.8f + 200 / 1500.0f * 0.5f},
      {2500, false, true, false, 0, 1, 0, 0.8f + 900 / 1500.0f * 0.5f},
      {9000, false, true, false, 0, 1, 0, 1.3f},
  };
  for (const row_t& r : rows) {
    SCOPED_TRACE(r.rpm);
    // Without this a loop left over from the row before could pass for one that this row started.
    stop_all();
    sounds_at(r.rpm);
    EXPECT_EQ(state(0).playing, r.low);
    EXPECT_EQ(state(1).playing, r.high);
    EXPECT_EQ(state(2).playing, r.idle);
    if (r.idle) {
      EXPECT_FLOAT_EQ(state(2).volume, 1.0f);
      EXPECT_FLOAT_EQ(state(0).volume, 0.0f);
    }
    if (r.low) {
      EXPECT_FLOAT_EQ(state(0).volume, r.low_volume);
      EXPECT_FLOAT_EQ(state(0).rate, r.low_rate);
    }
    if (r.high) {
      EXPECT_FLOAT_EQ(state(1).volume, r.high_volume);
      EXPECT_FLOAT_EQ(state(1).rate, r.high_rate);
    }
    // Slots 5 to 7 belong to the cabin view and must stay silent in the outside view.
    for (int cabin : {5, 6, 7}) EXPECT_FALSE(state(cabin).playing) << cabin;
  }
}

// There is no stop between the two updates: the sound update itself has to end the outside loop
// when the view changes.
TEST_F(car_effects_test, the_cabin_view_plays_the_cabin_loops_and_stops_the_outside_ones) {
  sounds_at(1000);
  EXPECT_TRUE(state(0).playing);
  car->camera_mode = 4;
  sounds_at(1000);
  EXPECT_FALSE(state(0).playing);
  EXPECT_TRUE(state(5).playing);
  EXPECT_FLOAT_EQ(state(5).volume, 1.0f);
}

// Both the spans and the overlap of the two loops are 0 here, so an unguarded division would give
// 0/0. The finite check catches a NaN rate.
TEST_F(car_effects_test, a_curve_without_span_plays_at_its_start_rate_and_full_volume) {
  set_curve(0, 800, 800, 0.9f, 0.9f);
  set_curve(1, 800, 800, 1.1f, 1.1f);
  sounds_at(800);
  for (int i : {0, 1}) {
    EXPECT_TRUE(state(i).playing) << i;
    EXPECT_FLOAT_EQ(state(i).volume, 1.0f) << i;
    EXPECT_TRUE(std::isfinite(state(i).rate)) << i;
  }
  EXPECT_FLOAT_EQ(state(0).rate, 0.9f);
  EXPECT_FLOAT_EQ(state(1).rate, 1.1f);
}

// At 1000 the low loop has full volume on its own, so the volume read back is the fade itself.
TEST_F(car_effects_test, a_start_fades_in_over_two_seconds_and_a_stop_fades_out_over_one) {
  car->engine_state = ENGINE_STARTING;
  car->engine_fade = 0.0f;
  sounds_at(1000, 0.5f);
  // 0.5 s of 2 is 0.25, and after 1.5 s it is 0.75. The step of 0.6 passes the end at 2.1, where
  // the volume has to stop at 1 and the engine counts as running.
  EXPECT_FLOAT_EQ(state(0).volume, 0.25f);
  sounds_at(1000, 0.5f);
  sounds_at(1000, 0.5f);
  EXPECT_FLOAT_EQ(state(0).volume, 0.75f);
  EXPECT_EQ(car->engine_state, ENGINE_STARTING);
  sounds_at(1000, 0.6f);
  EXPECT_EQ(car->engine_state, ENGINE_RUNNING);
  EXPECT_FLOAT_EQ(state(0).volume, 1.0f);

  car->engine_state = ENGINE_STOPPING;
  car->engine_fade = 0.0f;
  sounds_at(1000, 0.25f);
  // The stop runs twice as fast: 0.25 s leaves 0.75 and 0.75 s leaves 0.25. The next step passes
  // the end, which stops the loops and switches the engine off.
  EXPECT_FLOAT_EQ(state(0).volume, 0.75f);
  sounds_at(1000, 0.5f);
  EXPECT_FLOAT_EQ(state(0).volume, 0.25f);
  EXPECT_TRUE(state(0).playing);
  sounds_at(1000, 0.5f);
  EXPECT_EQ(car->engine_state, ENGINE_OFF);
  for (int i : {0, 1, 2}) EXPECT_FALSE(state(i).playing) << i;
  // One more update with the engine off must not start the loops again.
  sounds_at(1000, 0.5f);
  for (int i : {0, 1, 2}) EXPECT_FALSE(state(i).playing) << i;
}

// The fade also carries the engine from stopping to off, so it has to run its course when there is
// no sound to fade.
TEST_F(car_effects_test, a_truck_without_sounds_still_finishes_its_stop) {
  car->model->sounds.clear();
  car->engine_state = ENGINE_STOPPING;
  car->engine_fade = 0.0f;
  sounds_at(1000, 1.1f);
  EXPECT_EQ(car->engine_state, ENGINE_OFF);
}

// Damage and a crash sound need a speed above 800, and 800 itself is too slow. Category 0x100
// sounds without damage, 0x1000 damages without a sound.
TEST_F(car_effects_test, impacts_damage_and_crash_by_speed_and_category) {
  const float point[3] = {10, 20, 30};
  struct row_t {
    float speed;
    uint32_t category;
    bool damaged, crash;
  } rows[] = {
      {800, 0x80, false, false}, {801, 0x80, true, true},     {2000, 0x100, false, true},  {2000, 0x4000, true, true},
      {2000, 0x200, true, true}, {2000, 0x10000, true, true}, {2000, 0x1000, true, false},
  };
  for (const row_t& r : rows) {
    SCOPED_TRACE(testing::Message() << r.speed << " " << std::hex << r.category);
    stop_all();
    car->damage = 0.0f;
    // Set back to none, so that slot 13 can come from this row's impact alone.
    car->last_crash_sound = -1;
    car->contact = false;
    car->contact_begin = false;
    car->speed = r.speed;
    car->on_impact(point, r.category);
    EXPECT_TRUE(car->contact);
    EXPECT_EQ(car->damage > 0.0f, r.damaged);
    // The damage grows with speed: 801 gives about 0.00029 and 2000 gives 0.00072.
    if (r.damaged) {
      EXPECT_FLOAT_EQ(car->damage, r.speed * 3.6e-07f);
    }
    EXPECT_EQ(car->last_crash_sound, r.crash ? 13 : -1) << "a crash count of 2 always plays slot 13";
    EXPECT_EQ(state(13).playing, r.crash);
    EXPECT_FLOAT_EQ(car->impact_point.y, 20.0f);
  }
  // This slow, an impact is ignored altogether and does not even count as contact.
  car->speed = 100.0f;
  car->contact = false;
  car->on_impact(point, 0x80);
  EXPECT_FALSE(car->contact);
}

TEST_F(car_effects_test, seven_traffic_car_crashes_set_the_offence_and_restart_the_counter) {
  const float point[3] = {0, 0, 0};
  car->speed = 1500.0f;
  for (int i = 1; i <= 7; ++i) {
    // A crash that is still playing blocks the next one, which would then not be counted, so the
    // sound is stopped before each hit.
    stop_all();
    car->on_impact(point, 0x200);
    if (i < 7) {
      EXPECT_EQ(car->traffic_hits, i);
      EXPECT_FALSE(car->hit_offence);
    }
  }
  // The seventh hit turns the count into the offence and starts again from 0, so the counter is
  // never seen at 7.
  EXPECT_TRUE(car->hit_offence);
  EXPECT_EQ(car->traffic_hits, 0);
  // While the last crash still plays a new hit plays nothing and is not counted.
  car->on_impact(point, 0x200);
  EXPECT_EQ(car->traffic_hits, 0);
}

TEST_F(car_effects_test, slots_beyond_the_sound_count_are_never_played) {
  const float point[3] = {0, 0, 0};
  car->model->crash_sound_count = 60;  // thirds of 20 reach far past the 21 sounds
  car->model->scrape_sound_count = 90;
  car->speed = 3000.0f;
  car->contact_begin = true;
  car->on_impact(point, 0x200);
  // Counting goes with the crash sound: the chosen slot does not exist, so nothing plays and the
  // hit is not counted.
  EXPECT_EQ(car->traffic_hits, 0);
  // The contact is used up even though its scrape slot does not exist.
  EXPECT_FALSE(car->contact_begin);
  car->update_sounds();  // positions the last crash and scrape: must not reach past the sounds
  car->model->crash_sound_count = 0;
  // Cleared first, since the hit above may have left a slot behind and the check below would then
  // read that one.
  car->last_crash_sound = -1;
  car->on_impact(point, 0x80);
  EXPECT_EQ(car->last_crash_sound, -1) << "no crash range, no crash sound";
}

TEST_F(car_effects_test, a_scrape_starts_with_the_first_contact_and_stops_after_a_free_frame) {
  const float point[3] = {0, 0, 0};
  // Fast enough for contact but below the 800 of a crash, so the scrape is heard alone.
  car->speed = 300.0f;
  car->contact = false;
  car->contact_begin = true;
  car->on_impact(point, 0x1000);
  EXPECT_TRUE(car->contact_begin) << "a category without a third leaves the flag set";
  car->on_impact(point, 0x80);
  // The scrape range starts after 13 other sounds, 2 crash, 2 skid and 3 air-brake sounds, which
  // gives slot 20.
  EXPECT_EQ(car->last_scrape_sound, 13 + 2 + 2 + 3);
  EXPECT_TRUE(state(20).playing);
  EXPECT_FALSE(car->contact_begin);
  bridge->timer.delta = 0.033f;
  // It takes two frames: the first still sees the contact and clears it, the second finds none,
  // stops the scrape and arms the next one.
  car->handler();  // the contact flag of this frame is cleared
  EXPECT_TRUE(state(20).playing);
  car->handler();  // a frame without contact
  EXPECT_FALSE(state(20).playing);
  EXPECT_TRUE(car->contact_begin);
}

// Five frames of 0.09 s make 0.45 and lay nothing; the sixth makes 0.54, past the half second.
TEST_F(car_effects_test, hard_braking_on_asphalt_lays_marks_once_the_timer_passes_half_a_second) {
  mark_surface(0, 1.0f);
  car->rear_kinds[0] = 0;
  car->speed = cm_per_s(25.0f);
  car->brake_input = 1.0f;
  for (int i = 1; i <= 5; ++i) {
    mark_frame(0.09f);
    EXPECT_EQ(marks(), 0) << i;
  }
  mark_frame(0.09f);
  ASSERT_EQ(marks(), 2) << "one mark a side";
  EXPECT_EQ(car->tyre_mark_ring, 2);
  EXPECT_TRUE(ctrl->marks[0]->large);
  EXPECT_FLOAT_EQ(ctrl->marks[0]->half_extents[0], 50.0f);
  EXPECT_FLOAT_EQ(ctrl->marks[0]->half_extents[1], 1024.0f);
  EXPECT_EQ(car->tyre_mark_materials[0], reinterpret_cast<c_item_t*>(mark_material));
  // At 25 mph laying marks also sets the skid timers of both sides, unlike the 10 mph case on
  // gravel.
  EXPECT_FLOAT_EQ(car->skid_timers[0], 0.3f);
  EXPECT_FLOAT_EQ(car->skid_timers[1], 0.3f);
  // Laying a pair starts the distance to the next one from 0.
  EXPECT_FLOAT_EQ(car->tyre_mark_distance, 0.0f);
  car->brake_input = 0.0f;
  mark_frame();
  EXPECT_EQ(marks(), 2) << "released brake on full grip";
}

// With a grip below 1 the marks come after a single frame of 0.1 s, with no brake.
TEST_F(car_effects_test, loose_gravel_lays_marks_without_braking) {
  mark_surface(2, 0.8f);
  car->rear_kinds[0] = 2;
  car->speed = cm_per_s(10.0f);
  car->brake_input = 0.0f;
  // Both start at 0, so a later value other than 0 could come from this frame alone.
  car->skid_timers[0] = car->skid_timers[1] = 0.0f;
  mark_frame();
  EXPECT_EQ(marks(), 2);
  EXPECT_FLOAT_EQ(car->skid_timers[0], 0.0f) << "10 mph does not raise the skid timers";
}

TEST_F(car_effects_test, below_detail_two_no_mark_is_laid_but_the_ring_slot_is_still_released) {
  mark_surface(2, 0.8f);
  car->rear_kinds[0] = 2;
  car->speed = cm_per_s(30.0f);
  const float at[3] = {0, 0, 0}, size[3] = {1, 1, 1};
  car->tyre_mark_ring = 7;
  // Fills the slot the ring points at, so that its release can be seen.
  car->tyre_marks[7] = ctrl->project_onto_road(at, size, orvex::quat_t{}, true);
  set_var("g_game_details", "1");
  mark_frame();
  // The world double still lists the released mark, so a count of 1 means that no new one was
  // laid.
  EXPECT_EQ(marks(), 1);
  EXPECT_TRUE(ctrl->marks[0]->released);
  EXPECT_EQ(car->tyre_marks[7], nullptr);
  // The ring moves on with marks that are laid, so it stays at 7, while the skid timer is still
  // raised at 30 mph.
  EXPECT_EQ(car->tyre_mark_ring, 7);
  EXPECT_FLOAT_EQ(car->skid_timers[0], 0.3f);
}

// Both ends of the smoke range are exclusive. Sparks need contact as well as speed: 6 mph is
// enough and 4 mph is not.
TEST_F(car_effects_test, exhaust_smokes_between_2800_and_6000_and_sparks_fly_in_contact) {
  ASSERT_GE(car->model->smoke_point_count, 1.0f);
  bridge->timer.delta = 0.033f;
  struct row_t {
    float rpm;
    bool smoke;
  } rows[] = {{2800, false}, {2801, true}, {5999, true}, {6000, false}};
  for (const row_t& r : rows) {
    car->engine_speed = r.rpm;
    car->update_exhaust();
    EXPECT_EQ(car->pipe_smoke[0]->emitting, r.smoke) << r.rpm;
  }
  car->impact_point = {5, 6, 7};
  car->contact = true;
  car->speed = cm_per_s(6.0f);
  car->update_exhaust();
  EXPECT_TRUE(car->sparks->emitting);
  // The sparks are moved to the point of impact, whose z is 7.
  EXPECT_FLOAT_EQ(car->sparks->position[2], 7.0f);
  car->speed = cm_per_s(4.0f);
  car->update_exhaust();
  EXPECT_FALSE(car->sparks->emitting);
}

// Full sun cuts the beam's strength to a fifth. Word 23 follows the sun as (sun - 0.078431375) *
// 1.0851064 * 0.8 plus 0.2 for the high beam or 0.4 for the low: full sun gives 1.0 and 1.2, no
// sun about 0.132 and 0.332.
TEST_F(car_effects_test, headlight_words_follow_the_beam_and_the_sun) {
  struct row_t {
    bool high;
    float sun;
    float diffuse, word23;
  } rows[] = {
      {true, 1.0f, 0.9f * 0.2f, 1.0f * 0.8f + 0.2f},
      {false, 1.0f, 0.7f * 0.2f, 1.0f * 0.8f + 0.4f},
      {true, 0.0f, 0.9f, -0.078431375f * 1.0851064f * 0.8f + 0.2f},
      {false, 0.0f, 0.7f, -0.078431375f * 1.0851064f * 0.8f + 0.4f},
  };
  car->chassis_heading = {0, 0, -1};
  car->drawn.position = {100, 50, 0};
  for (const row_t& r : rows) {
    SCOPED_TRACE(testing::Message() << r.high << " " << r.sun);
    for (float& c : env_sun_diffuse) c = r.sun;
    car->high_beam_lit = r.high;
    car->low_beam_lit = !r.high;
    car->update_headlight();
    // The lit beam is the one checked, since one of the two flags is set in each row.
    const r_light_t& l = r.high ? *car->high_beam : *car->low_beam;
    // The light is read as a plain row of floats, so the indices below depend on the layout of
    // r_light_t.
    const float* words = reinterpret_cast<const float*>(&l);
    EXPECT_NEAR(words[6], r.diffuse, 1e-5f);
    EXPECT_NEAR(words[8], r.diffuse, 1e-5f);
    EXPECT_NEAR(words[23], r.word23, 1e-5f);
    EXPECT_FLOAT_EQ(words[14], 100.0f);
    // The light stands half the truck's length ahead of its centre, and ahead is -z with this
    // heading.
    EXPECT_FLOAT_EQ(words[16], -car->model->box_sizes[0].z * 0.5f);
    EXPECT_FLOAT_EQ(words[20], -1.0f);
  }
  // The sun's colour is a global that outlives the test, so it is put back to dark.
  for (float& c : env_sun_diffuse) c = 0.0f;
}

}  // namespace

// The sound is chosen at random, so many releases are needed to hear all three. If they are
// equally likely, the chance of missing one in 60 is below one in a billion.
TEST_F(car_effects_test, each_of_the_air_brake_sounds_plays_after_a_release) {
  // kt2000's three air-brake sounds sit after its 2 crash and 2 skid sounds: slots 17 to 19.
  ASSERT_EQ(car->model->airbrake_sound_count, 3);
  bool heard[3] = {};
  for (int k = 0; k < 60; ++k) {
    stop_all();
    // Less than one frame is left, so a single update ends the wait and plays the sound. The timer
    // then rests at -100, which marks it as idle.
    car->airbrake_timer = 0.01f;
    bridge->timer.delta = 0.033f;
    car->update_controls();
    ASSERT_EQ(car->airbrake_timer, -100.0f);
    int playing = 0;
    for (int i = 0; i < 3; ++i)
      if (state(17 + i).playing) heard[i] = true, ++playing;
    // stop_all ran at the top of the pass, so the sound counted here belongs to this release.
    ASSERT_EQ(playing, 1) << "one sound a release";
  }
  for (int i = 0; i < 3; ++i) EXPECT_TRUE(heard[i]) << "air-brake sound " << i;
}
