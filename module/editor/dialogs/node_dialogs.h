// The property dialogs of a road-network node and of the points of a misc item.
#pragma once

#include "editor/dialogs/editor_dialog.h"
#include "road/map/map_records.h"

class node_dialog_t : public editor_dialog_t {
 public:
  node_dialog_t(editor_ctrl_t* ctrl, void* record) : editor_dialog_t(ctrl, record), node(static_cast<node_t*>(record)) {}
  void init_dialog() override;
  void apply() override;
  int get_resource_id() const override { return 102; }

  // "None" for -1, else the edge's type name.
  const char* show_edge_type(int32_t edge) const;
  // A junction prefab or a state border beside the node: its sign data counts.
  bool carries_sign_data() const;
  // One of its edges is a road.
  bool on_road() const;

  node_t* node;
};

class misc_node_dialog_t : public editor_dialog_t {
 public:
  misc_node_dialog_t(editor_ctrl_t* ctrl, void* record)
      : editor_dialog_t(ctrl, record), item(static_cast<misc_item_t*>(record)) {}
  void init_dialog() override;
  void apply() override;
  int get_resource_id() const override { return 112; }
  void on_select_ok(int id) override;
  void on_edit_change(int) override { edited = 1; }

  void show_node(int32_t k);
  void read_node(int32_t k);
  // Points listed: a mover's path points, three for particles, else two.
  int32_t point_count() const;

  uint8_t edited = 0;
  int32_t current_point = -1;
  misc_item_t* item;
};
