// The property dialogs of map edges and of the templates of new edges:
// road, buildings, prefab (template and placed edge) and model.
#pragma once

#include "editor/dialogs/editor_dialog.h"
#include "road/map/map_records.h"

class road_edge_dialog_t : public editor_dialog_t {
 public:
  // template_mode: the record is the Road template, no edge of the map.
  road_edge_dialog_t(editor_ctrl_t* ctrl, void* record, bool template_mode)
      : editor_dialog_t(ctrl, record), template_mode(template_mode) {}
  void init_dialog() override;
  void apply() override;
  int get_resource_id() const override { return 100; }
  void on_select_ok(int id) override;
  void on_command_1050(int id) override;
  void on_command_1090(int id) override;

  // The centre shader follows the chosen look's divided option.
  void update_controls();
  // 1 Road, 2 City road, 3 Terrain.
  void update_side_labels(int kind);

  edge_t& edge() const { return *static_cast<edge_t*>(record); }
  const bool template_mode;
};

class buildings_edge_dialog_t : public editor_dialog_t {
 public:
  using editor_dialog_t::editor_dialog_t;
  void init_dialog() override;
  void apply() override;
  int get_resource_id() const override { return 110; }
  void on_select_ok(int) override {}

  edge_t& edge() const { return *static_cast<edge_t*>(record); }
};

class prefab_template_dialog_t : public editor_dialog_t {
 public:
  using editor_dialog_t::editor_dialog_t;
  void init_dialog() override;
  void apply() override;
  int get_resource_id() const override { return 103; }
  void on_select_ok(int id) override;

  // The chosen prefab's nodes in the Origin combo, then the selection.
  void fill_origin_nodes(int32_t look, int32_t selection);

  edge_t& edge() const { return *static_cast<edge_t*>(record); }
};

class prefab_edge_dialog_t : public editor_dialog_t {
 public:
  using editor_dialog_t::editor_dialog_t;
  void init_dialog() override;
  void apply() override;
  int get_resource_id() const override { return 101; }
  void on_select_ok(int id) override;
  void on_edit_change(int id) override;
  void on_command_1130(int id) override;

  // The terrain controls of node slot k.
  void show_node(int32_t k);

  edge_t& edge() const { return *static_cast<edge_t*>(record); }
  // The prefab node listed as slot j.
  int32_t prefab_node(int32_t j) const;

  int32_t current_node = 0;
  dialog_prefab_t prefab;
};

class model_item_dialog_t : public editor_dialog_t {
 public:
  using editor_dialog_t::editor_dialog_t;
  void init_dialog() override;
  void apply() override;
  int get_resource_id() const override { return 105; }

  edge_t& edge() const { return *static_cast<edge_t*>(record); }
  // The record's node 0 (the guard node for a template); null without one.
  node_t* node0() const;
};

// (a mod n) in 0 .. n - 1 for any a; 0 for n of 0 or less.
int32_t wrap_index(int32_t a, int32_t n);
// What a dialog lists for a path: the text after its last "/".
const char* file_name_of(const char* path);
