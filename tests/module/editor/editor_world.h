// An editor world of the real editor classes over a fresh file tree, with a
// test environment that records what the editor hands it and a test
// area-map view for the overview map.
#pragma once

#include <string>
#include <vector>

#include "base/bridge_registry.h"
#include "base/class_record.h"
#include "base/environment_calls.h"
#include "doubles/world_fixture.h"
#include "editor/editor_camera.h"
#include "editor/editor_ctrl.h"
#include "ui/area_map_view.h"
#include "vx/host.h"

class test_editor_env_t : public game_entity_t, public environment_editor_calls_t {
 public:
  int init(int code) override {
    if (code == -10)
      if (bridge_registry_t* r = registry_of(this)) r->register_environment(get_item());
    return game_entity_t::init(code);
  }
  void set_editor_mode(bool on) override { calls.push_back(std::string("editor mode ") + (on ? "1" : "0")); }
  void set_time_of_day(int32_t minutes, int flag) override {
    calls.push_back("time " + std::to_string(minutes) + " flag " + std::to_string(flag));
  }
  std::vector<std::string> calls;
};

class test_area_map_t : public entity_t, public area_map_view_t {
 public:
  void rebuild(const bounds5_t& box) override { rebuilds.push_back(box); }
  std::vector<bounds5_t> rebuilds;
};

inline const entity_reg_t test_editor_env_record = class_record<test_editor_env_t>("test.editor_env", 0);
inline const entity_reg_t test_area_map_record = class_record<test_area_map_t>("test.area_map", 0);

inline const char* editor_script_with_env =
    "def editor.ctrl {\n name:\"editor\"\n def test.editor_env { name:\"env\" }\n}\n";
inline const char* editor_script_alone = "def editor.ctrl {\n name:\"editor\"\n}\n";

class editor_world_test : public world_test {
 protected:
  void SetUp() override {
    world_test::SetUp();
    // The real editor classes in place of the doubles of the same names.
    vx_entity_classes_reset();
    for (const entity_reg_t* r : {&editor_ctrl_record, &editor_top_camera_record, &editor_free_camera_record,
                                  &test_editor_env_record, &test_area_map_record})
      ASSERT_TRUE(entity_register(r));
    put("scripts/editor/top_camera.esc", "def editor.camera.top { name:\"top_camera\" }\n");
    put("scripts/editor/free_camera.esc", "def editor.camera.free { name:\"free_camera\" }\n");
    overview_map_state() = overview_map_state_t{};
    ui_trace().clear();
  }
  void TearDown() override {
    if (area_map) {
      overview_map_state_t& s = overview_map_state();
      if (s.map == area_map->get_item()) {
        vxapi::ci_dec_refs(s.map);
        s.map = nullptr;
      }
      entity_delete(area_map);
      area_map = nullptr;
    }
    vx_clock_set_fixed_dt(0);
    vx_clock_reset();
    world_test::TearDown();
  }
  // An editor world from the script; null when it did not start.
  game_bridge_t* start(const char* script = editor_script_with_env) {
    put("scripts/editor/edit.esc", script);
    bridge = new_bridge();
    return bridge->spawn_editor_bridge("") ? bridge : nullptr;
  }
  editor_ctrl_t* ctrl() const {
    return bridge && bridge->registry ? dynamic_cast<editor_ctrl_t*>(entity_of_item(bridge->registry->base_ctrl))
                                      : nullptr;
  }
  editor_top_camera_t* top() const {
    editor_ctrl_t* c = ctrl();
    return c ? dynamic_cast<editor_top_camera_t*>(entity_of_item(c->top_camera)) : nullptr;
  }
  editor_free_camera_t* free_cam() const {
    editor_ctrl_t* c = ctrl();
    return c ? dynamic_cast<editor_free_camera_t*>(entity_of_item(c->free_camera)) : nullptr;
  }
  test_editor_env_t* env() const {
    return bridge && bridge->registry ? dynamic_cast<test_editor_env_t*>(entity_of_item(bridge->registry->environment))
                                      : nullptr;
  }
  // A test view as the overview map's component.
  test_area_map_t* install_area_map() {
    area_map = static_cast<test_area_map_t*>(entity_create("test.area_map"));
    // The state holds a reference of its component, as when it finds one.
    vxapi::ci_inc_refs(area_map->get_item());
    overview_map_state().map = area_map->get_item();
    return area_map;
  }

  game_bridge_t* bridge = nullptr;
  test_area_map_t* area_map = nullptr;
};
