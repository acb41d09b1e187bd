// A module test over a fresh file tree holding the world fixtures, with the
// singleton doubles registered, the double window calls installed and a
// guard process counting the module's live instances.
#pragma once

#include <filesystem>
#include <string>

#include "doubles/singletons.h"
#include "engine/vfs/temp_tree.h"
#include "frame/game_bridge.h"
#include "frame/guard_proc.h"
#include "frame/module_state.h"
#include "module/frame/module_fixture.h"
#include "render/render_queues.h"
#include "support/log_capture.h"
#include "vx/entity.h"
#include "vx/item.h"
#include "vx/lcl.h"

class world_test : public module_test {
 protected:
  void SetUp() override {
    module_test::SetUp();
    tree.mount();
    std::filesystem::copy(KV_SOURCE_DIR "/tests/module/frame/fixtures", tree.base(),
                          std::filesystem::copy_options::recursive | std::filesystem::copy_options::overwrite_existing);
    register_double_classes();
    install_double_ui();
    doubles_trace().clear();
    // As the module starts: the queues, then the guard (which registers the
    // shader records and instances); the guard's shutdown gives back both.
    register_render_queues();
    guard = new game_guard_proc;
    guard_process = guard;
    items_before = vx_mm_item_count();
  }
  void TearDown() override {
    module_test::TearDown();
    remove_double_ui();
    guard->deliver_system(SYS_MSG_SHUTDOWN);
    lcl_callback(nullptr);
    delete guard;
    vx_entity_classes_reset();
    vx_mm_reset();
    temp_tree_t::unmount();
  }
  // As the mode handler makes one: added as a process and locked once.
  game_bridge_t* new_bridge() {
    auto* b = new game_bridge_t;
    vxapi::process_add(b, 0);
    b->lock();
    return b;
  }
  void put(const std::string& path, const std::string& text) { temp_tree_t::put(tree.base(), path, text); }

  temp_tree_t tree;
  game_guard_proc* guard = nullptr;
  int items_before = 0;
};
