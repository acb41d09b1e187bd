// A game world of the straight-road double with the real traffic
// controller, its car models written here (a sedan, a pickup and a
// motorcycle of boxes with their bones) and the sample makes at hand.
#pragma once

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "actors/traffic/traffic.h"
#include "base/class_record.h"
#include "box_text.h"
#include "doubles/straight_road_double.h"
#include "doubles/world_fixture.h"
#include "frame/game_client.h"
#include "zsm/model_file.h"

// The class named here is registered by SetUp, so the script can be spawned only after that. The
// inner def makes the traffic controller a child of the world.
inline const char* traffic_world_script =
    "def test.road_world {\n name:\"game\"\n def traffic { name:\"traffic\" }\n}\n";

// A car body of three detail parts; bones as a car of w x h x l has them.
inline std::string car_body_text(float w, float h, float l, int wheels, bool box_bones = true) {
  // Builds the text form that put_model parses. The root is at ground level, the front faces -z,
  // and the places follow from w, h and l.
  std::string t = "material -\nbone root - 0 0 0\n";
  const float hw = w * 0.5f, hl = l * 0.5f;
  auto bone = [&](const char* name, float x, float y, float z) {
    t += "bone " + std::string(name) + " root " + std::to_string(x) + " " + std::to_string(y) + " " +
         std::to_string(z) + "\n";
  };
  // Wheels 0 and 1 are the front pair and 2 and 3 the rear, at 0.6 of the half length: for the
  // sedan of 420 that is z = -126 and 126.
  const float wheel_z[4] = {-hl * 0.6f, -hl * 0.6f, hl * 0.6f, hl * 0.6f};
  const float wheel_x[4] = {-hw, hw, -hw, hw};
  for (int k = 0; k < wheels; ++k) {
    const char* names[4] = {"wheel0", "wheel1", "wheel2", "wheel3"};
    // Two wheels stand on the centre line, one ahead of the other.
    bone(names[k], wheels == 2 ? 0.0f : wheel_x[k], 30.0f, wheels == 2 ? (k == 0 ? -hl : hl) : wheel_z[k]);
  }
  bone("fl0", -hw, 60, -hl);
  bone("fl1", hw, 60, -hl);
  // Even numbers go to the left and odd ones to the right, so 0 and 2 share one place at the rear
  // and 1 and 3 the other.
  for (int k = 0; k < 4; ++k) bone(("bl" + std::to_string(k)).c_str(), (k % 2 ? hw : -hw), 60, hl);
  bone("dl0", -hw, 60, -hl);
  bone("dl1", -hw, 60, hl);
  bone("dr0", hw, 60, -hl);
  bone("dr1", hw, 60, hl);
  if (box_bones) {
    // The two bones are opposite corners of the body box, the lowest and the highest in x, y and
    // z.
    bone("bmn0", -hw, 0, -hl);
    bone("bmx0", hw, h, hl);
  }
  // The three parts are the same box, centred at half the height so that it stands on y = 0.
  for (int p = 0; p < 3; ++p)
    t += "part lod" + std::to_string(p) + " root 0\nbox 0 " + std::to_string(h * 0.5f) + " 0 " + std::to_string(w) +
         " " + std::to_string(h) + " " + std::to_string(l) + "\n";
  return t;
}

// The wheel is 60 high and the wheel bones are at y = 30, so it just reaches the ground.
inline const char* wheel_text = "material -\nbone hub - 0 0 0\npart wheel hub 0\nbox 0 0 0 20 60 60\n";

// SetUp prepares what a world reads when it is spawned: classes, variables, models and defs. A
// test then calls start, which spawns the world and fills the three pointers below.
class traffic_test : public world_test {
 protected:
  void SetUp() override {
    world_test::SetUp();
    static const entity_reg_t road = class_record<straight_road_double_t>("test.road_world", 0);
    entity_register(&road);
    // A class registered under this name earlier gives way to the real controller's record.
    if (const entity_reg_t* own = entity_find_class("traffic")) entity_unregister(own);
    entity_register(&traffic_record);
    std::filesystem::copy(KV_SOURCE_DIR "/data/makes", tree.base() + "/makes",
                          std::filesystem::copy_options::recursive | std::filesystem::copy_options::overwrite_existing);
    // Registers these four variables from the game's table, ahead of the set commands that give
    // two of them their values.
    for (const char* name : {"g_game_details", "g_traffic", "g_traffic_density", "g_colbox"})
      for (int i = 0; i < GAME_VARIABLE_COUNT; ++i)
        if (std::strcmp(game_variables[i].name, name) == 0) vxapi::_cvar_register_variable(&game_variables[i], 0);
    set_var("g_traffic", "1");
    set_var("g_traffic_density", "1.0");
    put_model("models/ai/wheel.zsm", wheel_text);
    put_car("sedan", car_body_text(180, 140, 420, 4), 0, 1.0f);
    put_car("pickup", car_body_text(200, 180, 500, 4), 1, 1.0f);
    put_car("bike", car_body_text(80, 120, 220, 2), 2, 1.0f);
    // The names must match the folders written by put_car, and car_count the number of entries.
    put("defs/ai/cars.def", "def cars {\n car_count:3\n car0:\"sedan\"\n car1:\"pickup\"\n car2:\"bike\"\n}\n");
  }
  static void set_var(const char* name, const char* value) {
    const std::string line = std::string("set ") + name + " " + value;
    vxapi::cmd_execute(line.c_str());
  }
  // Goes from text to model to binary file. The asserts leave this helper alone, not the test that
  // called it, so a model that cannot be built is reported here with its reason.
  void put_model(const std::string& rel, const std::string& text) {
    zsmf::model_t m;
    std::string why;
    ASSERT_TRUE(zsmtool::parse_model(text, rel, &m, &why)) << why;
    std::vector<uint8_t> bytes;
    ASSERT_TRUE(zsmf::write_model(m, &bytes, &why)) << why;
    put(rel, std::string(bytes.begin(), bytes.end()));
  }
  // One probability serves day, night, city and outback alike.
  void put_car(const std::string& name, const std::string& body, int snd, float prob) {
    put_model("models/ai/" + name + "/body.zsm", body);
    const std::string p = std::to_string(prob);
    put("models/ai/" + name + "/car.def",
        "def car {\n model:\"body.zsm\"\n wheel:\"wheel.zsm\"\n snd:" + std::to_string(snd) +
            "\n speed:20\n day_prob:" + p + "\n night_prob:" + p + "\n city_prob:" + p + "\n outback_prob:" + p +
            "\n happy_hour:0\n}\n");
  }
  // False when the world does not spawn or either entity is not of the expected type, so tests
  // wrap it in ASSERT_TRUE before they touch road or traffic.
  bool start(const char* script = traffic_world_script) {
    put("scripts/game/game.esc", script);
    bridge = new_bridge();
    if (!bridge->spawn_game_bridge("road", WORLD_GAME)) return false;
    road = dynamic_cast<straight_road_double_t*>(entity_of_item(bridge->registry->base_ctrl));
    traffic = dynamic_cast<traffic_t*>(entity_of_item(bridge->registry->traffic));
    return road && traffic;
  }
  // A car taken from the free stack and made active as the spawner does,
  // at a point of edge e in a lane, without its lane list.
  int32_t take_car(int32_t e, int32_t lane, float fraction) {
    // Pops the top of the stack, so free_count must be above 0; place in the lane tests checks
    // this first.
    const int32_t i = traffic->free_cars[--traffic->free_count];
    traffic_car_t& c = traffic->cars[static_cast<size_t>(i)];
    road->place_car_on_edge(c, e, 600.0f, lane, fraction);
    c.state = CAR_DRIVE;
    traffic->active_cars[traffic->active_count++] = i;
    return i;
  }

  // Null until start has succeeded; the entities are reached through these pointers and not owned
  // by them.
  game_bridge_t* bridge = nullptr;
  straight_road_double_t* road = nullptr;
  traffic_t* traffic = nullptr;
};
