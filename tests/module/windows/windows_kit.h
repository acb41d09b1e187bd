// The kit of the game windows' tests: the view components' kit with the
// windows' handlers registered under their type names, a world of a given
// mode as the current registry (its bridge a process, so that pauses put it
// to sleep), and the sample data's window scripts.
#pragma once

#include <fstream>
#include <initializer_list>
#include <iterator>
#include <new>
#include <string>
#include <vector>

#include "base/bridge_registry.h"
#include "base/engine_api.h"
#include "base/item_lock.h"
#include "base/message_box.h"
#include "frame/game_bridge.h"
#include "frame/game_client.h"
#include "module/ui/ui_kit.h"
#include "ui/ui_common.h"
#include "windows/window_classes.h"

class windows_test : public ui_kit_test {
 protected:
  void SetUp() override {
    ui_kit_test::SetUp();
    // The real box in place of the kit's probe under its name.
    ASSERT_TRUE(entity_unregister(&probe_msgbox_record));
    for (const entity_reg_t* r : {&ui_common_list_record, &ui_common_slider_record, &msgbox_handler_record,
                                  &mbackground_handler_record, &menu_main_handler_record})
      ASSERT_TRUE(entity_register(r));
    install_window_services();
    for (const char* f : {"defs/car_colors.def", "defs/ui/btn.def", "defs/ui/txt.def", "defs/ui/frm.def", "ui/dialogs/msgbox.esc"})
      sample(f);
  }
  void TearDown() override {
    end_world();
    set_msgbox_handler_lookup(nullptr);
    ui_kit_test::TearDown();
  }

  // A world of the mode as the current registry.
  bridge_registry_t* world(int mode) {
    end_world();
    bridge = new game_bridge_t;
    vxapi::process_add(bridge, 0);
    bridge->lock();
    bridge->registry = new (vxapi::mem_sys_alloc(sizeof(bridge_registry_t))) bridge_registry_t(bridge, mode);
    client.bridge_is(bridge);
    return bridge->registry;
  }
  // The registry's windows go before the user interface does.
  void end_world() {
    if (!bridge) return;
    client.bridge_is(nullptr);
    if (bridge->registry) {
      bridge->registry->~bridge_registry_t();
      vxapi::mem_sys_free(bridge->registry);
      bridge->registry = nullptr;
    }
    frames(1);
    bridge = nullptr;
  }
  bridge_registry_t* registry() const { return bridge ? bridge->registry : nullptr; }
  // The sample background with the menu scene's view 300 (the test
  // library's double "ui.comp.model", its flight 2 s).
  void scene_background() {
    std::ifstream in(KV_SOURCE_DIR "/data/ui/mbackground.esc");
    std::string script((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // The sample's own scene line, or one before the intro pages.
    if (script.find("ui.comp.model") == std::string::npos) {
      const size_t at = script.find(" def ui.comp.text { id:250");
      ASSERT_NE(at, std::string::npos);
      script.insert(at, " def ui.comp.model { id:300 rect:\"0 800 600 0\" move_length:2.0 }\n");
    }
    put("ui/mbackground.esc", script);
  }

  // The handler of a registry window.
  template <class T>
  static T* handler_of(c_item_t* window) {
    ui_window_t* w = ui_window_of(window);
    return w ? dynamic_cast<T*>(w->get_handler()) : nullptr;
  }
  static bool shown(c_item_t* window) {
    ui_window_t* w = ui_window_of(window);
    return w && w->visible;
  }

  struct client_t : game_client {
    void bridge_is(game_bridge_t* b) { bridge = b; }
    // The video switch asked for, taken as done.
    bool take_video_switch(video_mode_request* out = nullptr) {
      if (!video_switch_pending) return false;
      if (out) *out = video_switch;
      video_switch_pending = false;
      return true;
    }
  };
  client_t client;
  game_bridge_t* bridge = nullptr;
};

// The console commands the windows run ("exit", "quit", "map", ...), noted
// in order instead of acted on.
inline std::vector<std::string>& commands_run() {
  static std::vector<std::string> c;
  return c;
}

class noted_commands_t {
 public:
  explicit noted_commands_t(std::initializer_list<const char*> names) {
    commands_run().clear();
    for (const char* n : names) cmds_.push_back({n, &note, nullptr});
    for (cmd_t& c : cmds_) vxapi::cmd_register_command(&c);
  }
  ~noted_commands_t() {
    for (cmd_t& c : cmds_) vxapi::cmd_unregister_command(c.name);
  }
  noted_commands_t(const noted_commands_t&) = delete;
  noted_commands_t& operator=(const noted_commands_t&) = delete;

 private:
  static void note() {
    std::string line = vxapi::cmd_argv(0);
    for (int i = 1; i < vxapi::cmd_argc(); ++i) line += std::string(" ") + vxapi::cmd_argv(i);
    commands_run().push_back(line);
  }
  std::vector<cmd_t> cmds_;
};
