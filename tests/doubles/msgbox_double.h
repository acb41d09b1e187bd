// A double of the shared message box of the game windows (not built yet):
// a world of its own as the current registry, the box's window from a
// one-line script, and a handler that records what it was asked and gives
// the answer the test sets.
#pragma once

#include <new>
#include <string>

#include "base/bridge_registry.h"
#include "base/engine_api.h"
#include "base/message_box.h"
#include "engine/vfs/temp_tree.h"
#include "frame/game_bridge.h"
#include "frame/game_client.h"

class double_msgbox_t : public msgbox_calls_t {
 public:
  // Needs the file tree mounted at base (the window's script goes there).
  explicit double_msgbox_t(const std::string& base) {
    temp_tree_t::put(base, "ui/dialogs/msgbox.esc", "def ui.window { name:\"msgbox\" }\n");
    bridge_ = new game_bridge_t;
    bridge_->registry = new (vxapi::mem_sys_alloc(sizeof(bridge_registry_t))) bridge_registry_t(bridge_, WORLD_MENU);
    client_.bridge_is(bridge_);
    self() = this;
    set_msgbox_handler_lookup([](c_item_t*) -> msgbox_calls_t* { return self(); });
  }
  ~double_msgbox_t() override {
    set_msgbox_handler_lookup(nullptr);
    self() = nullptr;
    client_.bridge_is(nullptr);
    delete bridge_;
  }
  double_msgbox_t(const double_msgbox_t&) = delete;
  double_msgbox_t& operator=(const double_msgbox_t&) = delete;

  void fill_message_box(const char* t, const char* x, uint32_t b, bool p) override {
    title = t, text = x, buttons = b, pause = p;
    ++requests;
  }
  uint32_t get_answer() const override { return answer; }

  std::string title, text;
  uint32_t buttons = 0;
  bool pause = false;
  int requests = 0;
  uint32_t answer = MSGBOX_CLOSED;

 private:
  struct client_t : game_client {
    void bridge_is(game_bridge_t* b) { bridge = b; }
  };
  static double_msgbox_t*& self() {
    static double_msgbox_t* box = nullptr;
    return box;
  }
  client_t client_;
  game_bridge_t* bridge_ = nullptr;
};
