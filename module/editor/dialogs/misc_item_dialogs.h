// The Misc Item dialog (the type of a new item, the type's own fields of an
// existing one, on one shared set of controls) and the Sky Switch dialog (the
// layer mask of a sky switch's end or of a city's skybox).
#pragma once

#include "editor/dialogs/editor_dialog.h"
#include "road/base_ctrl.h"
#include "road/map/map_records.h"

class misc_item_dialog_t : public editor_dialog_t {
 public:
  misc_item_dialog_t(editor_ctrl_t* ctrl, void* record)
      : editor_dialog_t(ctrl, record), item(static_cast<misc_item_t*>(record)) {}
  void init_dialog() override;
  void apply() override;
  int get_resource_id() const override { return 109; }
  void on_select_ok(int id) override;
  void on_command_1050(int id) override;

  void show_group(bool on);
  void layout_for_type(int32_t type);
  void fill_type_fields(int32_t type);

  misc_item_t* item;
  int32_t type_at_open = 0;

 private:
  // The item's live instance goes (when the item is on the map); listed: off its live list too.
  void release_instance(live_list_t* list);
};

class sky_switch_dialog_t : public editor_dialog_t {
 public:
  // mode 0: an end of a sky switch; 1: a city's skybox.
  sky_switch_dialog_t(editor_ctrl_t* ctrl, void* record, uint8_t mode)
      : editor_dialog_t(ctrl, record), mode(mode), item(static_cast<misc_item_t*>(record)) {}
  void init_dialog() override;
  void apply() override;
  int get_resource_id() const override { return 113; }

  // The mask the dialog edits.
  uint32_t& mask() const;

  uint8_t mode;
  misc_item_t* item;
};
