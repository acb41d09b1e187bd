// What the game windows do to the views of their own window by element id.
#pragma once

#include <string>

#include "vx/ui.h"

class ui_handler_t;

// The view with the id in the handler's window, or null.
ui_view_t* window_view(const ui_handler_t* handler, int id);
// A published text field of the view ("value", "text"), through its editor
// so that the view rebuilds; nothing without the view.
void set_view_text(const ui_handler_t* handler, int id, const char* field, const std::string& text);
void show_view(const ui_handler_t* handler, int id, bool on);
bool view_visible(const ui_handler_t* handler, int id);
void move_view(const ui_handler_t* handler, int id, float x, float y);
// Sounds of the interface (tag 20) or of the world (tag 10).
void interface_sounds();
void world_sounds();
