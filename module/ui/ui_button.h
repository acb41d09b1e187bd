// "ui.comp.button": a push button, check box, radio button or menu entry,
// drawn from one of five markup looks by its state; its action 2 tells the
// window it was pressed.
#pragma once

#include <string>

#include "vx/ui.h"

enum : int { BUTTON_NORMAL = 0, BUTTON_CHECK = 1, BUTTON_RADIO = 2, BUTTON_MENU = 3 };

// The looks, by index; LOOK_HIDDEN while nothing is shown, LOOK_REBUILT
// after the shown look was rendered again.
enum : int {
  LOOK_NORMAL = 0,
  LOOK_FOCUSED = 1,
  LOOK_CHECKED_FOCUSED = 2,
  LOOK_CHECKED = 3,
  LOOK_DISABLED = 4,
  LOOK_COUNT = 5,
  LOOK_HIDDEN = -1,
  LOOK_REBUILT = -2,
};

class ui_button_t : public ui_view_t {
 public:
  ui_button_t();
  ~ui_button_t() override;

  const evalue_def_t* get_evalue_root() const override;
  void handler() override;
  void zml_precache() override;
  void handle_event(ui_event_t* ev) override;
  bool action(ui_view_t* sender, int type, ui_act_param_t* param) override;
  void offset(float dx, float dy, uint32_t mode) override;
  void notify(uint32_t what) override;
  void changed(uint32_t what) override;

  // Stores the check state and gives the previous one; a radio button set
  // checked unchecks its radio siblings. The look follows at the next step.
  bool set_checked(bool on);
  // As a click: toggles a check box, sets a radio button, pops others up;
  // then raises action 2 with the check state.
  void press();
  bool is_checked() const { return checked_; }
  int current_look() const { return look_; }

  std::string n_zml, s_zml, s2_zml, d_zml, p_zml;
  int32_t button_type = BUTTON_NORMAL;

  static const evalue_def_t evd_n_zml, evd_s_zml, evd_s2_zml, evd_d_zml, evd_p_zml, evd_button_type;

 protected:
  int choose_look() const;
  const std::string& look_markup(int look) const;

  bool checked_ = false;
  bool built_[LOOK_COUNT] = {};
  zml_buffer_t looks_[LOOK_COUNT];
  int look_ = LOOK_HIDDEN;
  bool armed_ = false;
  uint8_t change_[LOOK_COUNT] = {};  // of n_zml, s_zml, s2_zml, d_zml, p_zml
};
