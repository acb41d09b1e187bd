// A game world on the physics-world double with a truck, a police car and a
// trailer of plain vehicle kinds, the sample makes at hand, and small models
// built in code.
#pragma once

#include <ode/ode.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "actors/driven_vehicle.h"
#include "actors/environment/environment.h"
#include "actors/vehicle.h"
#include "base/class_record.h"
#include "base/draw_switches.h"
#include "base/makes.h"
#include "base/truck_model.h"
#include "doubles/physics_world_double.h"
#include "doubles/world_fixture.h"
#include "frame/game_client.h"
#include "vx/matter.h"

// Builds the world that vehicle tests run in: small vehicle classes, a script that places one of
// each, and a fixture that joins them. SetUp registers the classes, the console variables and the
// surfaces; start() then writes the script, spawns the bridge and fills the pointers to the world
// and its vehicles. Only after that can a test create a make, call environment() or run() the
// world. TearDown detaches the environment before the base fixture takes down the rest.
class test_truck_t : public vehicle_t {
 public:
  test_truck_t() { engine_driven = true; }
  void update_cabin() override { ++cabin_updates; }
  int cabin_updates = 0;
};

class test_police_t : public vehicle_t {
 public:
  test_police_t() { engine_driven = police_car = true; }
  void update_cabin() override {}
};

class test_computer_truck_t : public vehicle_t {
 public:
  test_computer_truck_t() { engine_driven = computer_truck = true; }
  void update_cabin() override {}
};

// The one kind here whose constructor does not set engine_driven; it keeps whatever the base class
// gives.
class test_trailer_t : public vehicle_t {
 public:
  void update_cabin() override {}
};

// A driven truck that keeps the messages its HUD would show.
class test_driven_t : public driven_vehicle_t {
 public:
  void update_cabin() override {}
  // The text is copied into a string, so a test can read it after the caller's buffer is gone.
  void show_center_text(const char* text) override { centre_texts.emplace_back(text); }
  void show_message(const char* text) override { messages.emplace_back(text); }
  std::vector<std::string> centre_texts, messages;
};

// The name after each def has to match a class registered in SetUp. The vehicles are nested in the
// world, which makes them the children start() searches; drop one and start() returns false.
inline const char* vehicle_world_script =
    "def test.physics_world {\n name:\"game\"\n"
    " def test.truck { name:\"truck\" }\n"
    " def test.police { name:\"police\" }\n"
    " def test.computer_truck { name:\"computer\" }\n"
    " def test.trailer { name:\"trailer\" }\n"
    " def test.driven { name:\"driven\" }\n"
    "}\n";

// A base of box 0 (w, 100, l) centred 100 up, wheels 60 up at +-w/2 and
// -+0.35 l; a trailer's coupling point ahead, its wheels behind.
inline void hand_model(truck_model_t& m, float w, float l, bool trailer) {
  m.box_sizes[0] = {w, 100.0f, l};
  m.box_sizes[1] = {w, 80.0f, 0.2f * l};
  m.box_centres[0] = {0.0f, 250.0f, 0.0f};
  // Ahead is negative z, so this second box sits over the front half: with l = 600 it is 120 long,
  // centred at -180, and spans -240 to -120.
  m.box_centres[1] = {0.0f, 380.0f, -0.3f * l};
  m.half_length = 0.5f * l;
  // A trailer's front wheel points are still filled in below, but a count of 0 keeps them out of
  // use for code that goes by the count.
  m.front_wheel_point_count = trailer ? 0 : 2;
  m.front_wheel_points[0] = {-0.5f * w, 60.0f, -0.35f * l};
  m.front_wheel_points[1] = {0.5f * w, 60.0f, -0.35f * l};
  m.wheel_point_count = 2;
  m.wheel_points[0] = {-0.5f * w, 60.0f, 0.35f * l};
  m.wheel_points[1] = {0.5f * w, 60.0f, 0.35f * l};
  m.truck_point = {10.0f, 200.0f, -0.45f * l};
  m.trailer_point = {0.0f, 230.0f, 0.3f * l};
  m.handling = 20.0f;
  m.fuel_tank = 300.0f;
  m.unfit = false;
}

// The sample truck's gearbox: reverse 13, neutral, eight gears from 14 to 1.8.
inline void add_transmission(truck_model_t& m) {
  auto part = std::make_unique<truck_part_t>();
  // Reverse comes first and neutral second, so forward gear n stands at index n + 1: gear 1 is 14
  // at index 2 and gear 8 is 1.8 at index 9. The 8 stored next counts only the forward gears, not
  // the ten entries.
  part->ratios = {13.0f, 0.0f, 14.0f, 10.5f, 7.9f, 5.9f, 4.4f, 3.3f, 2.4f, 1.8f};
  part->indices[0] = 8;
  m.parts.push_back(std::move(part));
  // Count and index are taken after the push, so they point at the part just added: on a model
  // without parts the count becomes 1 and the index 0. A second call would add another part and
  // make that one the transmission.
  m.part_count = static_cast<int>(m.parts.size());
  m.transmission_part = m.part_count - 1;
  m.has_transmission = true;
  m.brakes = 900.0f;
}

class vehicle_test : public world_test {
 protected:
  // The base SetUp runs first because the copies below need its file tree. The variables are
  // registered before they are set, and the matter list is written before the surfaces are
  // changed.
  void SetUp() override {
    world_test::SetUp();
    // Static, because registration receives the address of each record and the records must
    // outlive this function.
    static const entity_reg_t records[] = {
        class_record<physics_world_double_t>("test.physics_world", 0),
        class_record<test_truck_t>("test.truck", 0),
        class_record<test_police_t>("test.police", 0),
        class_record<test_computer_truck_t>("test.computer_truck", 0),
        class_record<test_trailer_t>("test.trailer", 0),
        class_record<test_driven_t>("test.driven", 0),
    };
    for (const entity_reg_t& r : records) entity_register(&r);
    std::filesystem::copy(KV_SOURCE_DIR "/data/makes", tree.base() + "/makes",
                          std::filesystem::copy_options::recursive | std::filesystem::copy_options::overwrite_existing);
    for (const char* name : {"g_game_details", "g_trans_auto", "g_colbox"})
      for (int i = 0; i < GAME_VARIABLE_COUNT; ++i)
        if (std::strcmp(game_variables[i].name, name) == 0) vxapi::_cvar_register_variable(&game_variables[i], 0);
    // Registered once a program; later calls only warn.
    register_draw_switches();
    // Set afresh for each test, since a value changed by an earlier test in the same program would
    // otherwise carry over.
    set_var("g_game_details", "2");
    set_var("g_trans_auto", "1");
    set_var("g_colbox", "0");
    // Three matters: two paved roads that smoke when a wheel skids, one
    // loose surface (the slope lane) that throws dust.
    std::filesystem::create_directories(tree.base() + "/defs/particles");
    std::filesystem::copy(KV_SOURCE_DIR "/data/defs/particles", tree.base() + "/defs/particles",
                          std::filesystem::copy_options::recursive | std::filesystem::copy_options::overwrite_existing);
    put("defs/matter.db", "matters 3\n0 asphalt\n1 concrete\n2 gravel\n");
    set_surface(0, 1.0f, 1.0f, 0.0f, "/defs/particles/tyre_smoke.def");
    set_surface(1, 1.0f, 1.0f, 0.0f, "/defs/particles/tyre_smoke.def");
    set_surface(2, 1.0f, 0.5f, 0.0f, "/defs/particles/dust.def");
  }
  // The registry holds a counted reference to the environment, so that is dropped and cleared
  // before the entity is deleted; otherwise the registry would keep a dangling pointer. This must
  // precede the base TearDown, while the bridge can still be reached. Tests that did not call
  // environment() skip the block.
  void TearDown() override {
    if (env_) {
      bridge_registry_t* r = bridge->registry;
      vxapi::ci_dec_refs(r->environment);
      r->environment = nullptr;
      entity_delete(env_);
      env_ = nullptr;
    }
    world_test::TearDown();
  }
  // The value goes into the command line without quotes, so pass a single word.
  static void set_var(const char* name, const char* value) {
    const std::string line = std::string("set ") + name + " " + value;
    vxapi::cmd_execute(line.c_str());
  }
  // Starts from the surface's present data, or from zeros if it has none, and replaces just the
  // three numbers. A null particle keeps the present particle name; a longer name than the field
  // holds is cut to fit.
  static void set_surface(int kind, float grip, float no_dust, float resistance, const char* particle = nullptr) {
    matter_data_t m = {};
    if (const matter_data_t* old = matter_get_data(kind)) m = *old;
    m.slippery = grip;
    m.brakery = no_dust;
    m.slowery = resistance;
    if (particle) std::snprintf(m.wheel_particle, sizeof m.wheel_particle, "%s", particle);
    matter_set_data(kind, &m);
  }
  // Returns false if the bridge does not spawn, the world is not the double, or one of the five
  // vehicles is missing, so wrap it in ASSERT_TRUE before using the pointers. The script is
  // written first because the spawn reads it.
  bool start(const char* script = vehicle_world_script) {
    put("scripts/game/game.esc", script);
    bridge = new_bridge();
    if (!bridge->spawn_game_bridge("road", WORLD_GAME)) return false;
    ctrl = dynamic_cast<physics_world_double_t*>(entity_of_item(bridge->registry->base_ctrl));
    if (!ctrl) return false;
    for (int i = 0; i < ctrl->child_count(); ++i) {
      entity_t* c = ctrl->child_at(i);
      // The test classes do not derive from one another, so a child matches one cast at most and
      // the order in the script is free. With two children of a class the later one is kept.
      if (auto* t = dynamic_cast<test_truck_t*>(c)) truck = t;
      if (auto* p = dynamic_cast<test_police_t*>(c)) police = p;
      if (auto* a = dynamic_cast<test_computer_truck_t*>(c)) computer = a;
      if (auto* t = dynamic_cast<test_trailer_t*>(c)) trailer = t;
      if (auto* d = dynamic_cast<test_driven_t*>(c)) driven = d;
    }
    return truck && police && computer && trailer && driven;
  }
  // The environment the step reads its rain from.
  environment_t* environment() {
    if (!env_) {
      // Another class may already hold this name; it is removed first so that entity_create builds
      // the real environment_t. The entity is made on the first call and reused after that, and
      // start() must have run, as the registry belongs to the bridge.
      if (const entity_reg_t* own = entity_find_class("environment")) entity_unregister(own);
      entity_register(&environment_record);
      env_ = dynamic_cast<environment_t*>(entity_create("environment"));
      bridge->registry->register_environment(env_->get_item());
    }
    return env_;
  }
  // The sample make with all its variants.
  bool make_kt2000(vehicle_t* v, const orvex::vec_t& at, const orvex::quat_t& q = {}) {
    make_name_t names[MAKE_NAMES];
    const int n = get_make_accessories(names, "kt2000", "truck");
    return v->create_truck("kt2000", names, n, 0xFFFFFFFF, at, q);
  }
  // Steps the world (and the listed vehicles) n times.
  void run(int n) {
    for (int i = 0; i < n; ++i) ctrl->step();
  }
  static orvex::vec_t body_position(dBodyID b) { return ode_vec(dBodyGetPosition(b)); }
  // Takes degrees; the angle is the second argument of set_ypr, the turn about the vertical.
  static orvex::quat_t yaw(float degrees) {
    orvex::quat_t q;
    q.set_ypr(0.0f, degrees, 0.0f);
    return q;
  }

  // These pointers stay null until start() fills them.
  game_bridge_t* bridge = nullptr;
  physics_world_double_t* ctrl = nullptr;
  test_truck_t* truck = nullptr;
  test_police_t* police = nullptr;
  test_computer_truck_t* computer = nullptr;
  test_trailer_t* trailer = nullptr;
  test_driven_t* driven = nullptr;
  truck_model_t models[4];

 private:
  // Created by environment() and deleted in TearDown; private, so tests get it through the
  // function and cannot find it null by asking too early.
  environment_t* env_ = nullptr;
};
