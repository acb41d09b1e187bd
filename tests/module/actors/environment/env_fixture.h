// A game world of a controller with a clock set by hand and the real
// environment, over the sample sky, sun and fog definitions.
#pragma once

#include <filesystem>
#include <string>

#include "actors/environment/environment.h"
#include "base/class_record.h"
#include "base/light_values.h"
#include "doubles/world_fixture.h"

// The game controller's clock and area type as a test sets them.
class clock_ctrl_t : public double_base_ctrl_t, public player_area_source_t {
 public:
  int32_t get_day_minutes() const override { return minutes; }
  int32_t get_player_area_type(int32_t previous) const override { return area < 0 ? previous : area; }
  void set_clock_next_day(uint32_t m) override { clock_set = static_cast<int64_t>(m); }
  int64_t clock_set = -1;
  int32_t minutes = 600;
  int32_t area = -1;
};

inline const char* env_world_script = "def test.clock_ctrl {\n name:\"game\"\n def environment { name:\"environment\" }\n}\n";

class env_test : public world_test {
 protected:
  void SetUp() override {
    world_test::SetUp();
    static const entity_reg_t ctrl = class_record<clock_ctrl_t>("test.clock_ctrl", 0);
    entity_register(&ctrl);
    // The real record in place of the double.
    if (const entity_reg_t* own = entity_find_class("environment")) entity_unregister(own);
    entity_register(&environment_record);
    for (const char* path : {"defs/world/skybox.def", "defs/sun.def", "defs/fog.def", "materials/sky",
                             "materials/effects", "textures/sky", "models/world/sky.zsm", "models/world/sky.zsa",
                             "models/world/sky_box.zsm"}) {
      const std::string to = tree.base() + "/" + path;
      std::filesystem::create_directories(std::filesystem::path(to).parent_path());
      std::filesystem::copy(std::string(KV_SOURCE_DIR "/data/") + path, to,
                            std::filesystem::copy_options::recursive |
                                std::filesystem::copy_options::overwrite_existing);
    }
    vegetation_light_colour = 0xFFFFFFFFu;
    lightning_flash = 0;
  }
  // The world on the fixture map; false when it did not start.
  bool start(const char* script = env_world_script) {
    put("scripts/game/game.esc", script);
    bridge = new_bridge();
    return bridge->spawn_game_bridge("road", WORLD_GAME);
  }
  environment_t* env() const {
    return bridge && bridge->registry ? dynamic_cast<environment_t*>(entity_of_item(bridge->registry->environment))
                                      : nullptr;
  }
  clock_ctrl_t* ctrl() const {
    return bridge && bridge->registry ? dynamic_cast<clock_ctrl_t*>(entity_of_item(bridge->registry->base_ctrl))
                                      : nullptr;
  }
  game_bridge_t* bridge = nullptr;
};

// The same with the world started and its environment at hand.
class started_env_test : public env_test {
 protected:
  void SetUp() override {
    env_test::SetUp();
    ASSERT_TRUE(start());
    e = env();
    ASSERT_NE(e, nullptr);
  }
  environment_t* e = nullptr;
};
