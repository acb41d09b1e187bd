/*
 * Each request pins the box's window for the length of a block, reaches its handler through the
 * installed lookup and lets go again. Showing fills the handler first and calls wshow once the pin
 * is gone; asking for the answer takes the same way and reads it from the handler. Until a lookup
 * is installed no window is searched for or inserted, showing returns false and the answer is
 * MSGBOX_CLOSED.
 */
#include "base/message_box.h"

#include "base/bridge_registry.h"
#include "base/engine_api.h"
#include "base/item_lock.h"

namespace {

// The show mode of the message box (ui_wshow's modal word).
constexpr int msgbox_show_mode = 0x20000000;

msgbox_handler_lookup_t msgbox_lookup = nullptr;

// The box's window, pinned, and its handler; both null when there is none.
struct msgbox_pin_t {
  c_item_t* window = nullptr;
  msgbox_calls_t* handler = nullptr;
  explicit msgbox_pin_t(bridge_registry_t* reg) {
    if (!reg || !msgbox_lookup) return;
    c_item_t* w = reg->find_window("dialog", "msgbox");
    if (!w) w = reg->insert_window("dialog", "msgbox", 1, "/ui/dialogs/msgbox.esc");
    if (!w) vxapi::error("[msgbox] /ui/dialogs/msgbox.esc cannot be inserted: no message box");
    // A failed acquire leaves window null, so the destructor releases only what was really pinned.
    if (!w || !citem_acquire(w)) return;
    window = w;
    // The lookup may give null while the window stays pinned: callers test handler, the destructor
    // tests window.
    handler = msgbox_lookup(w);
  }
  ~msgbox_pin_t() {
    if (window) citem_release(window);
  }
  msgbox_pin_t(const msgbox_pin_t&) = delete;
  msgbox_pin_t& operator=(const msgbox_pin_t&) = delete;
};

}  // namespace

void set_msgbox_handler_lookup(msgbox_handler_lookup_t lookup) { msgbox_lookup = lookup; }

bridge_registry_t* current_registry() { return get_bridge_registry(); }

bool show_message_box_in(bridge_registry_t* registry, const char* title, const char* text, uint32_t buttons,
                         bool pause) {
  c_item_t* window = nullptr;
  {
    const msgbox_pin_t box(registry);
    if (!box.handler) return false;
    box.handler->fill_message_box(title ? title : "", text ? text : "", buttons, pause);
    window = box.window;
  }
  // The registry holds the window; it is shown after the handler let go of it.
  const registry_ui_calls_t* calls = registry_ui_calls();
  if (calls && calls->wshow) calls->wshow(window, msgbox_show_mode);
  return true;
}

// Asking can itself insert the window, since the pin does so when none is found.
uint32_t message_box_answer_in(bridge_registry_t* registry) {
  const msgbox_pin_t box(registry);
  return box.handler ? box.handler->get_answer() : MSGBOX_CLOSED;
}

bool show_message_box(const char* title, const char* text, uint32_t buttons, bool pause) {
  return show_message_box_in(current_registry(), title, text, buttons, pause);
}

uint32_t message_box_answer() { return message_box_answer_in(current_registry()); }
