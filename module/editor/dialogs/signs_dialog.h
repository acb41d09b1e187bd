// The Signs dialog: the signs of one road edge, each control writing the
// selected sign at once; Add and Remove go through the controller.
#pragma once

#include "editor/dialogs/editor_dialog.h"
#include "road/map/map_records.h"

class signs_dialog_t : public editor_dialog_t {
 public:
  using editor_dialog_t::editor_dialog_t;
  void init_dialog() override;
  int get_resource_id() const override { return 104; }
  void on_select_ok(int id) override;
  void on_select_change(int id) override;
  void on_edit_change(int id) override;
  void on_command_1050(int id) override;
  void on_command_1090(int id) override;
  void on_hscroll(int code, int position, LPARAM control) override;

  void fill_sign_list();
  void enable_sign_controls(bool on);
  void disable_for_non_road();
  void show_sign();
  void show_board(int32_t board);
  void set_board_arrow(int32_t arrow);
  void set_board_direction(int32_t direction);
  // The list's selection becomes the current sign.
  void select_sign(int32_t sign);

  edge_t& edge() const { return *static_cast<edge_t*>(record); }
  // The current sign's record; null without one.
  sign_t* sign() const;

  int32_t current_sign = -1;
  int32_t current_board = -1;
};
