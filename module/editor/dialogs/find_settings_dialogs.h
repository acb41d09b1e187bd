// The Find dialog (to an edge by index or to a city) and the Editor
// Settings dialog (background colour, light time, far plane).
#pragma once

#include "editor/dialogs/editor_dialog.h"

class find_dialog_t : public editor_dialog_t {
 public:
  explicit find_dialog_t(editor_ctrl_t* ctrl) : editor_dialog_t(ctrl, nullptr) {}
  void init_dialog() override;
  void apply() override;
  int get_resource_id() const override { return 108; }
  void on_select_ok(int id) override;
};

class editor_settings_dialog_t : public editor_dialog_t {
 public:
  explicit editor_settings_dialog_t(editor_ctrl_t* ctrl) : editor_dialog_t(ctrl, nullptr) {}
  void init_dialog() override;
  void apply() override;
  int get_resource_id() const override { return 111; }
  void on_select_ok(int id) override;
  void on_command_1050(int id) override;
};
