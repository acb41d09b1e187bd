// A drop-down: a check-box button carrying the caption of the chosen row
// and a list child that opens under it while the button is checked. A row
// chosen closes the list, takes its caption to the button and goes on to the
// window as action 22. Not a class of its own: the common drop-down is.
#pragma once

#include <string>

#include "ui/ui_list.h"
#include "vx/ui.h"

class ui_button_t;

class ui_dropdown_t : public ui_group_t {
 public:
  ui_dropdown_t();
  ~ui_dropdown_t() override;

  const evalue_def_t* get_evalue_root() const override;
  void handler() override;
  void destroy(int code) override;
  const level_list_t* get_destroy_list() const override;
  void ui_setup() override;
  void handle_event(ui_event_t* ev) override;
  bool action(ui_view_t* sender, int type, ui_act_param_t* param) override;
  void changed(uint32_t what) override;
  bool public_component(c_item_t* item) override;

  void clear_list();
  virtual c_item_t* spawn_drop_button();
  virtual void set_button_markup(ui_button_t* button, const std::string& caption);

  // The window's own choice: the caption and the current row follow, but
  // the window does not hear it back as action 22.
  bool select_item(int row);

  ui_button_t* drop_button() const { return drop_.as<ui_button_t>(); }
  ui_list_t* list() const { return list_.as<ui_list_t>(); }
  bool is_open() const { return shown_; }
  bool has_choice() const { return has_choice_; }
  const ui_list_item_t& current_item() const { return current_; }

  bool list_management = false;
  std::string n_zml = "%s", s_zml = "%s", p_zml = "%s", d_zml = "%s";

  static const evalue_def_t evd_fitting_again, evd_list_management, evd_n_zml, evd_s_zml, evd_p_zml, evd_d_zml;

 protected:
  void build();
  void open(bool on);
  void close_and_release();
  // An open list lies above every other view of its window, so that its rows
  // draw over the controls after it and take the pointer there; closed, it
  // goes back to its own layer.
  void raise_list(bool on);

  held_item_t drop_;
  bool made_ = false;
  held_item_t list_;
  bool shown_ = false;
  bool rebuild_ = false;
  ui_list_item_t current_;
  bool has_choice_ = false;
  bool busy_ = false;
  bool raised_ = false;
  int list_layer_ = 0;  // the list's own layer while it is raised
  uint8_t list_change_ = 0, formats_change_ = 0;
};
