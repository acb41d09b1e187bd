// The player's truck on the physics-world double with a police car that
// keeps its pursuits, the game's impulses scripted frame by frame.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "actors/car_actor.h"
#include "actors/car_calls.h"
#include "frame/key_bindings.h"
#include "module/actors/vehicle_fixture.h"
#include "vx/inp.h"

// The truck with the texts its HUD would show kept.
class test_car_t : public car_actor_t {
 public:
  void show_center_text(const char* text) override { centre_texts.emplace_back(text ? text : "(hidden)"); }
  void show_message(const char* text) override { messages.emplace_back(text); }
  std::vector<std::string> centre_texts, messages;
};

// A police car that keeps the pursuits it was asked to begin.
class pursuing_police_t : public vehicle_t, public police_calls_t {
 public:
  pursuing_police_t() { engine_driven = police_car = true; }
  void update_cabin() override {}
  bool is_waiting() const override { return false; }
  void begin_pursuit(int32_t offence, int32_t fine, int32_t close, int32_t unused) override {
    pursuits.push_back({offence, fine, close, unused});
  }
  struct call_t {
    int32_t offence;
    int32_t fine;
    int32_t close;
    int32_t unused;
  };
  std::vector<call_t> pursuits;
};

// The vehicle world with the truck and a police car that pursues.
inline std::string car_world_script() {
  std::string s = vehicle_world_script;
  s.insert(s.rfind('}'), " def test.car { name:\"car\" }\n def test.pursuing_police { name:\"pursuer\" }\n");
  return s;
}

enum : int {
  FORWARD = 100, BACKWARD = 101, LEFT = 102, RIGHT = 103, MLEFT = 110, HANDBRAKE = 125,
  GEARUP = 150, LBLINKER = 153, FOURWAY = 164,
};

class car_test : public vehicle_test {
 protected:
  void SetUp() override {
    vehicle_test::SetUp();
    static const entity_reg_t records[] = {class_record<test_car_t>("test.car", 0),
                                           class_record<pursuing_police_t>("test.pursuing_police", 0)};
    for (const entity_reg_t& r : records) entity_register(&r);
    for (int i = 0; i < GAME_VARIABLE_COUNT; ++i) vxapi::_cvar_register_variable(&game_variables[i], 0);
    vx_inp_reset();
    vxapi::inp_init_input(game_impulses);
    vx_inp_ff_clear();
    add_classes();
    ASSERT_TRUE(start(world_script().c_str()));
    for (int i = 0; i < ctrl->child_count(); ++i) {
      if (auto* c = dynamic_cast<test_car_t*>(ctrl->child_at(i))) car = c;
      if (auto* p = dynamic_cast<pursuing_police_t*>(ctrl->child_at(i))) pursuer = p;
    }
    ASSERT_NE(car, nullptr);
    ASSERT_NE(pursuer, nullptr);
    ASSERT_TRUE(make_kt2000(car, {0, 400, -3000}));
    ASSERT_TRUE(car->place_on_ground());
    ctrl->vehicles = {car};
    run(20);
    car->engine_state = ENGINE_RUNNING;
    car->handbrake = false;
    car->key_cooldown = 0.0f;
  }
  // What a derived fixture adds to the world, its classes registered first.
  virtual void add_classes() {}
  virtual std::string world_script() { return car_world_script(); }
  void TearDown() override {
    release_all();
    vx_inp_reset();
    vehicle_test::TearDown();
  }
  // This frame's impulses: held ones have their value, pressed ones fire.
  void hold(int code, float value = 1.0f) {
    inp_impulse_t* i = vxapi::_inp_get_impulse_code(code);
    ASSERT_NE(i, nullptr) << code;
    i->value = value;
    i->fired = value != 0.0f;
    held_codes.push_back(code);
  }
  void release_all() {
    for (int code : held_codes)
      if (inp_impulse_t* i = vxapi::_inp_get_impulse_code(code)) {
        i->value = 0.0f;
        i->fired = false;
      }
    held_codes.clear();
  }
  // n frames of dt with a physics step between, the impulses held throughout.
  void frames(int n, float dt = 0.033f) {
    bridge->timer.delta = dt;
    for (int i = 0; i < n; ++i) {
      car->handler();
      run(1);
    }
  }
  void controls(float dt = 0.033f) {
    bridge->timer.delta = dt;
    car->update_controls();
  }
  static void set(const char* name, const char* value) { set_var(name, value); }

  test_car_t* car = nullptr;
  pursuing_police_t* pursuer = nullptr;
  std::vector<int> held_codes;
};
