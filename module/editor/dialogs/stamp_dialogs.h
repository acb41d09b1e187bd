// The stamp dialogs: the four stamp entries of a road edge, edited at once,
// and the brush's choice of stamp and terrain material.
#pragma once

#include "editor/dialogs/editor_dialog.h"
#include "road/map/map_records.h"

struct brush_choice_t;

class used_stamps_dialog_t : public editor_dialog_t {
 public:
  using editor_dialog_t::editor_dialog_t;
  void init_dialog() override;
  int get_resource_id() const override { return 106; }
  void on_select_ok(int id) override;
  void on_select_change(int id) override;
  void on_command_1050(int id) override;

  void show_stamp();
  // The current entry of the edge's block; null without a block.
  stamp_t* entry() const;
  edge_t& edge() const { return *static_cast<edge_t*>(record); }

  int32_t current_entry = 0;
};

class select_stamp_dialog_t : public editor_dialog_t {
 public:
  using editor_dialog_t::editor_dialog_t;
  void init_dialog() override;
  int get_resource_id() const override { return 107; }
  void on_select_change(int id) override;

  brush_choice_t& choice() const { return *static_cast<brush_choice_t*>(record); }
};
