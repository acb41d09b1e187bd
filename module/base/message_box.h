// The shared message box of the running world, in its registry
// ("dialog", "msgbox"): every subsystem may ask for a box.
#pragma once

#include <cstdint>

struct c_item_t;
class bridge_registry_t;

enum : uint32_t {
  MSGBOX_OK_CANCEL = 1,
  MSGBOX_CLOSE = 2,
  MSGBOX_YES_NO = 3,
  MSGBOX_YES_MENU_NO = 4,
};
// Answer words of message_box_answer.
enum : uint32_t {
  MSGBOX_CLOSED = 0,  // closed by Escape (or there is no box)
  MSGBOX_OPEN = 1,
  MSGBOX_FIRST = 2,
  MSGBOX_THIRD = 4,
  MSGBOX_SECOND = 8,
};

// The handler of the window ("dialog", "msgbox"); the window code provides it.
class msgbox_calls_t {
 public:
  virtual ~msgbox_calls_t() = default;
  virtual void fill_message_box(const char* title, const char* text, uint32_t buttons, bool pause) = 0;
  virtual uint32_t get_answer() const = 0;
};

// How the handler of a pinned message-box window is found; the window code
// of the message box installs it. Without one there is no message box.
using msgbox_handler_lookup_t = msgbox_calls_t* (*)(c_item_t* window);
void set_msgbox_handler_lookup(msgbox_handler_lookup_t lookup);

// The registry of the current client's world, or null.
bridge_registry_t* current_registry();

// Finds ("dialog", "msgbox") in the current registry or inserts it from
// "/ui/dialogs/msgbox.esc" with window flags 1, hands the texts, the button
// set and pause to its handler and shows it. False when there is no box.
bool show_message_box(const char* title, const char* text, uint32_t buttons, bool pause);
// 1 while open; 2, 8 or 4 for the first, second or third button; 0 when
// closed by Escape or when there is no box.
uint32_t message_box_answer();
// The same in a given registry.
bool show_message_box_in(bridge_registry_t* registry, const char* title, const char* text, uint32_t buttons,
                         bool pause);
uint32_t message_box_answer_in(bridge_registry_t* registry);
