// What the game windows do to the views of their own window by element id.
#pragma once

#include <string>

#include "vx/ui.h"

class ui_handler_t;
class ui_dropdown_t;
struct ui_list_query_t;

// The view with the id in the handler's window, or null.
ui_view_t* window_view(const ui_handler_t* handler, int id);
// A published text field of the view ("value", "text"), through its editor
// so that the view rebuilds; nothing without the view.
void set_view_text(const ui_handler_t* handler, int id, const char* field, const std::string& text);
void show_view(const ui_handler_t* handler, int id, bool on);
// The drop-down with the id in the handler's window, or null.
ui_dropdown_t* window_dropdown(const ui_handler_t* handler, int id);
// Selects the row the query finds, else the selected row again, else row 0,
// without telling the window; nothing without a list.
void select_dropdown_row(ui_dropdown_t* drop, const ui_list_query_t& query);
bool view_visible(const ui_handler_t* handler, int id);
void move_view(const ui_handler_t* handler, int id, float x, float y);
// Sounds of the interface (tag 20) or of the world (tag 10).
void interface_sounds();
void world_sounds();
