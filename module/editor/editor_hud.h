// The editor's screen: the HUD window over the editor view (map-file and
// dialog buttons, the tool, item-type and grid-step lists, the viewport that
// takes the mouse, the status line and the cursor read-out) and the help
// window.
#pragma once

#include <cstdint>
#include <string>

#include "ui/ui_game_handler.h"
#include "vx/entity.h"

class editor_ctrl_t;

// Element ids of the HUD window.
enum : int {
  HUD_NEW = 10,
  HUD_OPEN = 20,
  HUD_SAVE = 30,
  HUD_SAVE_ROUTES = 35,
  HUD_TEMPLATE = 40,
  HUD_PREVIEW = 50,
  HUD_HELP = 60,
  HUD_QUIT = 70,
  HUD_SETTINGS = 80,
  HUD_CURSOR = 100,
  HUD_TOOLS = 110,
  HUD_ITEM_TYPES = 120,
  HUD_STATUS = 130,
  HUD_GRID = 140,
  HUD_VIEWPORT = 6666,
};
// The help window's close button.
inline constexpr int help_close_button = 100;

class editor_hud_handler_t : public ui_game_handler_t {
 public:
  bool handle(ui_view_t* view, int type, ui_act_param_t* param) override;
  void on_wcreate() override;
  void pre_wdraw(r_queue_t* queue) override;
  const char* get_type() const override { return "ui.handler.editor.hud"; }

  // The row of drop-down 110, 120 or 140 whose data word is value; nothing without one.
  void select_tool(int32_t value);
  void select_item_type(int32_t value);
  void select_grid_step(int32_t value);
  // Element 130: at most 255 characters, quotes and accents left out.
  void show_status(const char* text);
  // Element 100: "[ x, z ] ", or "Height : [ y ] " in height mode.
  void show_cursor_position(const float p[3], bool height_mode);

  // The viewport holds the mouse capture.
  uint8_t capture = 0;

 private:
  void select_row(int list, int32_t value);
  editor_ctrl_t* controller() const;
};

class editor_help_handler_t : public ui_game_handler_t {
 public:
  bool handle(ui_view_t* view, int type, ui_act_param_t* param) override;
  const char* get_type() const override { return "ui.handler.editor.help"; }
};

// The status text as element 130 shows it.
std::string editor_status_text(const char* text);
// The cursor read-out's text.
std::string editor_cursor_text(const float p[3], bool height_mode);
// The help window, found or inserted, shown.
void show_editor_help();
// The world's editor HUD, or null.
editor_hud_handler_t* editor_hud();

extern const entity_reg_t editor_hud_handler_record;
extern const entity_reg_t editor_help_handler_record;
