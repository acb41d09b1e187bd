// "ui.handler.menu.options2": the controls page of the options. It shows the
// bindable driving actions with their keys and rebinds one through the
// key-capture prompt, and chooses the input device, the mouse sensitivity
// and a joystick's axes, dead zones, steering and force feedback.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "ui/ui_game_handler.h"

struct c_item_t;
struct inp_trigger_t;
struct def_pool_t;

struct binding_row_t {
  char key[64];         // the label's localisation key
  int32_t impulse;      // -1 for a command row
  const char* command;  // a command row's command, else null
  int32_t default_key;  // a scan code
};

inline constexpr int BINDING_ROW_COUNT = 40;
extern const binding_row_t binding_rows[BINDING_ROW_COUNT];

class menu_options2_handler_t : public ui_game_handler_t {
 public:
  menu_options2_handler_t();
  ~menu_options2_handler_t() override;

  void handler() override;
  bool handle(ui_view_t* view, int type, ui_act_param_t* param) override;
  void on_wshow() override;
  // The player's truck, in a running game, reads the control variables again.
  void on_whide() override;
  // The bindings and variables held when the page was shown come back.
  void discard_changes() override;
  const char* get_type() const override { return "ui.handler.menu.options2"; }

  void fill_bindings_list(bool keep);
  void fill_devices();
  void fill_mouse_joystick();
  void layout_control_rows(int device);
  void enable_joystick_rows(bool joystick);
  void fill_joystick_axes();
  void capture_key();
  void capture_axis(int axis_row);

  c_item_t* prompt_window = nullptr;
  uint8_t prompt_axis_mode = 0;
  int32_t capture_impulse = -1;
  const char* capture_command = nullptr;
  int32_t input_device = -1;  // -1 keyboard, -2 mouse, else the joystick

 private:
  // Opens the prompt; false when it cannot be inserted.
  bool open_prompt(bool axis, int axis_row);
  void finish_capture();

  // What on_wshow found: the player's bindings against the defaults, and
  // the kept texts of the variables the page writes.
  std::unique_ptr<def_pool_t> shown_bindings_;
};

// The keys text of a row: the first two triggers joined by " or ", or the
// red "@@ui_na@@" without one.
std::string binding_keys_text(const binding_row_t& row);

void set_cvar_int_by_name(const char* name, int value);
void set_cvar_float_by_name(const char* name, float value);

// The binding wrappers of the page.
void input_bind_command(int trigger_code, const char* command, int flag);
void input_bind_impulse_named(inp_trigger_t* trigger, const char* impulse_name);
void input_bind_trigger_impulse(int trigger_code, const char* impulse_name);
void input_bind_trigger_impulse_code(int trigger_code, int impulse_code);
void input_unbind_impulse(int impulse_code);
// The next trigger bound to the impulse after the given one (the first for null).
inp_trigger_t* test_impulse(int impulse_code, inp_trigger_t* after);
