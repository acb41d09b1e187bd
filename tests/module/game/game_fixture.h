// A game world on the frame fixtures' road map with the real game
// controller, a player truck that is a vehicle with a HUD, and a traffic
// controller that notes the roads it is given.
#pragma once

#include <string>
#include <vector>

#include <ode/ode.h>

#include "base/actor_calls.h"
#include "base/bridge_registry.h"
#include "base/class_record.h"
#include "doubles/world_fixture.h"
#include "game/economy_ctrl.h"
#include "game/game_ctrl.h"
#include "vx/host.h"

// Puts the real game controller in a world of recording doubles: the truck and the traffic
// controller answer from public fields a test sets and keep what they are told in others.
// game_world_test registers them under the class names its scripts use; start() writes the script,
// spawns the world and then the truck. The accessors go through the bridge that start() stores, so
// they work only after it has succeeded, and they read the registry afresh on each call.
class test_car_t : public double_moving_t, public car_actor_calls_t, public car_hud_calls_t {
 public:
  // car_actor_calls_t
  car_hud_calls_t* hud() override { return this; }
  edge_t* current_edge() const override { return edge; }
  void replace_truck(const char* make, const accessory_names_t, uint32_t) override { replaced_make = make; }
  void new_truck(const char*, const accessory_names_t, uint32_t, const float*, const orvex::quat_t&) override {}
  void rebuild_model(const char*, const accessory_names_t, uint32_t) override {}
  void reset_safe_placements() override {}
  void hitch_trailer(c_item_t* t) override {
    trailer = t;
    calls.push_back("hitch");
  }
  // Only the call is noted and the trailer field stays as it was; a test that needs get_trailer()
  // to give null afterwards clears the field itself.
  void unhitch_trailer() override { calls.push_back("unhitch"); }
  c_item_t* get_trailer() const override { return trailer; }
  job_t* get_trailer_job() const override { return trailer_job; }
  bool can_hitch_trailer() const override { return hitch_ready; }
  bool can_unhitch_trailer() const override { return unhitch_ready; }
  void show_message(const char*) override {}
  // car_hud_calls_t
  void add_message(const char* text, bool) override { messages.push_back(text); }
  void set_money(int32_t money, c_item_t*) override { money_shown = money; }
  void set_prestige(int32_t prestige, bool shown, c_item_t*) override {
    prestige_shown = prestige;
    prestige_visible = shown;
  }
  void cb_driver_chatter(driver_t*) override {}
  void set_clock(uint32_t minutes, c_item_t*) override { clock_shown = minutes; }
  void show_fatigue_panel(bool show) override { fatigue_panel = show; }
  void set_fatigue(float value) override { fatigue = value; }
  // The panel's four calls share one list, so a test can check their order as well as their text.
  void show_info_panel(bool show) override { info.push_back(show ? "shown" : "hidden"); }
  void set_info_title(const char* t) override { info.push_back(std::string("title ") + t); }
  void set_info_text(const char* t) override { info.push_back(std::string("text ") + t); }
  void set_info_footer(const char* t) override { info.push_back(std::string("footer ") + t); }
  void show_map(bool) override {}

  edge_t* edge = nullptr;
  c_item_t* trailer = nullptr;
  job_t* trailer_job = nullptr;
  bool hitch_ready = false, unhitch_ready = false;
  std::vector<std::string> calls;
  std::vector<std::string> messages;
  std::vector<std::string> info;  // the info panel's calls
  // Prestige starts at -1, so a shown 0 can be told from no call; money starts at 0 and cannot be
  // told apart that way.
  int32_t money_shown = 0, prestige_shown = -1;
  bool prestige_visible = false;
  std::string replaced_make;
  uint32_t clock_shown = 0;
  bool fatigue_panel = false;
  float fatigue = 0;
};

// Notes the roads it is given and the computer-driven trucks it is asked
// for ("spawn DRIVER MAKE next N"), answering spawn_answer.
class test_traffic_t : public double_traffic_t, public traffic_calls_t, public driver_truck_spawn_calls_t {
 public:
  bool spawn_ai_truck(driver_t* driver, truck_model_calls_t*, const char* make, const accessory_names_t,
                      uint32_t, const uint16_t*, uint16_t, bool, uint16_t next_index) override {
    // A null driver is written as an empty name. No truck is made; the caller only gets
    // spawn_answer.
    calls.push_back(std::string("spawn ") + (driver ? driver->name : "") + " " + make + " next " +
                    std::to_string(next_index));
    return spawn_answer;
  }
  bool spawn_answer = true;
  // The length is cut to a whole number, so 1000.0 is noted as "1000" and 7.9 would be "7". The
  // edge is not noted.
  void register_road(int32_t road, edge_t*, float length) override {
    calls.push_back("register " + std::to_string(road) + " " + std::to_string(static_cast<int>(length)));
  }
  void unregister_road(int32_t road, edge_t*, float length) override {
    calls.push_back("unregister " + std::to_string(road) + " " + std::to_string(static_cast<int>(length)));
  }
  // Counted apart from calls, so physics steps do not disturb tests that compare the whole list.
  void post_physics_step() override { ++post_steps; }
  void stop_car(int32_t car) override { calls.push_back("stop " + std::to_string(car)); }
  void remove_ai_truck_car() override { calls.push_back("drop the computer-driven truck"); }
  void force_lane(car_path_t&, int32_t) override {}
  void resume_car(car_path_t&) override {}
  void pop_lane_leader(car_path_t&) override {}
  void append_to_lane(car_path_t&, int32_t, int32_t) override {}
  std::vector<std::string> calls;
  int post_steps = 0;
};

// A controller whose collision walk gives every walked body a new moving
// box, as a segment's geoms join the spaces.
class test_game_ctrl_t : public game_ctrl_t {
 public:
  bool walk_collision_tree(aabb_node_t*, const bounds5_t&) override {
    // Raised before the body is placed, so the first body stands at x = 10000 and the second at
    // 20000, and no two share a place.
    ++walks;
    dBodyID body = dBodyCreate(world);
    dGeomID g = dCreateBox(collision_world, 10, 10, 10);
    dGeomSetBody(g, body);
    // Apart from everything, so no contact wakes or moves another body.
    dBodySetPosition(body, 10000.0 * walks, 0, 0);
    // The controller does not free these: the test that caused the walks destroys each geom and
    // its body while the world still stands.
    added.push_back(g);
    return true;
  }
  int walks = 0;
  std::vector<dGeomID> added;
};

// Scripts find a class by the name given here, so "test.car" has to match the def that SetUp
// writes.
inline const entity_reg_t test_car_record = class_record<test_car_t>("test.car", 0);
inline const entity_reg_t test_traffic_record = class_record<test_traffic_t>("traffic", 0);
inline const entity_reg_t test_game_ctrl_record = class_record<test_game_ctrl_t>("test.game_ctrl", 0);

class game_world_test : public world_test {
 protected:
  void SetUp() override {
    world_test::SetUp();
    // The real controller and the test traffic take names the doubles may already hold, so the old
    // records go before the new ones are registered.
    for (const char* name : {"game.ctrl", "traffic"})
      if (const entity_reg_t* r = entity_find_class(name)) entity_unregister(r);
    ASSERT_TRUE(entity_register(&game_ctrl_record));
    ASSERT_TRUE(entity_register(&test_traffic_record));
    ASSERT_TRUE(entity_register(&test_car_record));
    ASSERT_TRUE(entity_register(&test_game_ctrl_record));
    put("scripts/game/test_car.esc", "def test.car { name:\"truck\" }\n");
    ui_trace().clear();
  }
  // The module's economy in place of the doubles'.
  static void use_real_economy() {
    // Call this before start(), as the class is looked up by name while the world spawns, and
    // start with a script that has an economy.ctrl, such as economy_script.
    if (const entity_reg_t* r = entity_find_class("economy.ctrl")) entity_unregister(r);
    ASSERT_TRUE(entity_register(&economy_ctrl_record));
  }
  static constexpr const char* economy_script =
      "def game.ctrl {\n name:\"game\"\n def traffic { name:\"traffic\" }\n def economy.ctrl { name:\"economy\" }\n}\n";
  void TearDown() override {
    // The frame time a test fixes is not part of its world, so it is cleared here and the next
    // test does not inherit it.
    vx_clock_set_fixed_dt(0);
    vx_clock_reset();
    world_test::TearDown();
  }
  static constexpr const char* default_script =
      "def game.ctrl {\n name:\"game\"\n def traffic { name:\"traffic\" }\n}\n";
  // A game world on "road" with the truck as its avatar; null when it did not start.
  game_bridge_t* start(const char* script = default_script) {
    // The script has to be written before the spawn that reads it.
    put("scripts/game/game.esc", script);
    game_bridge_t* b = new_bridge();
    // On failure bridge is not set, so a test must check the result before it calls registry(),
    // car() or traffic().
    if (!b->spawn_game_bridge("road", WORLD_GAME)) return nullptr;
    b->spawn_avatar("/scripts/game/test_car.esc");
    bridge = b;
    return b;
  }
  static game_ctrl_t* ctrl_of(game_bridge_t* b) {
    // Takes a null bridge, so ctrl_of(start()) gives null when the world did not start and one
    // ASSERT_NE covers both.
    return b && b->registry ? static_cast<game_ctrl_t*>(entity_of_item(b->registry->base_ctrl)) : nullptr;
  }
  bridge_registry_t* registry() const { return bridge->registry; }
  // The cast is unchecked: do not call car() while the avatar is something other than a
  // test_car_t, as after set_avatar() with the traffic controller.
  test_car_t* car() const { return static_cast<test_car_t*>(entity_of_item(registry()->avatar)); }
  test_traffic_t* traffic() const { return static_cast<test_traffic_t*>(entity_of_item(registry()->traffic)); }

  game_bridge_t* bridge = nullptr;
};
