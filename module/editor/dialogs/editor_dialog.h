// The editor's modal property dialogs: the base every dialog derives from,
// the routing of Win32 messages to its operations, the helpers on its
// controls, and running a dialog by its index with at most one nested
// dialog above it. Results: 0 Cancel, 1 OK, 2 "Use as defaults"; -1 when
// there is no dialog for the request.
#pragma once

#include <cstdint>

#include "editor/dialogs/dialog_tables.h"
#include "vx/win32.h"

class editor_ctrl_t;
struct c_item_t;

enum dialog_index_t : int32_t {
  DIALOG_TEMPLATE = -1,
  DIALOG_EDGE = 0,
  DIALOG_NODE = 1,
  DIALOG_SIGNS = 2,
  DIALOG_MODEL = 3,
  DIALOG_USED_STAMPS = 4,
  DIALOG_SELECT_STAMP = 5,
  DIALOG_FIND = 6,
  DIALOG_MISC_ITEM = 7,
  DIALOG_SETTINGS = 8,
  DIALOG_MISC_NODE = 9,
  DIALOG_SKY_SWITCH = 10,
  DIALOG_CITY_SKYBOX = 11,
};

enum : int { ID_USE_AS_DEFAULTS = 890 };

class editor_dialog_t {
 public:
  editor_dialog_t(editor_ctrl_t* ctrl, void* record);
  virtual ~editor_dialog_t() = default;
  editor_dialog_t(const editor_dialog_t&) = delete;
  editor_dialog_t& operator=(const editor_dialog_t&) = delete;

  // Modal, at level 1 when a level-0 dialog is open; the DialogBoxParamA result.
  virtual INT_PTR run();
  virtual void init_dialog() {}
  virtual void apply() {}
  virtual int get_resource_id() const { return 0; }
  // Combo selection ended with OK (CBN_SELENDOK).
  virtual void on_select_ok(int) {}
  // List or combo selection changed.
  virtual void on_select_change(int) {}
  virtual void on_edit_change(int) {}
  virtual void on_command_1050(int) {}
  virtual void on_command_1090(int) {}
  virtual void on_command_1130(int) {}
  virtual void on_hscroll(int, int, LPARAM) {}
  virtual void on_vscroll(int, int, LPARAM) {}

  // ---- control helpers, by control id; a missing control does nothing ----

  bool enable_control(int id, bool on);
  void show_control(int id, bool on);
  void set_control_caption(int id, const char* text);
  void activate_window(HWND window);
  void list_clear(int id);
  void list_add(int id, const char* text, intptr_t data);
  bool list_select_by_data(int id, intptr_t data);
  int32_t list_get_data(int id, int32_t* out);
  void combo_clear(int id);
  void combo_add(int id, const char* text, intptr_t data);
  // False when no row has the data; the selection is then left as it was.
  bool combo_select_by_data(int id, intptr_t data);
  // The selected row's data, -1 when nothing is selected (also stored).
  int32_t combo_get_data(int id, int32_t* out);
  // The same into a 16-bit field, 65535 (-1) when nothing is selected.
  void combo_get_data16(int id, int16_t* out);
  void combo_read_data(int id, int32_t* out) { combo_get_data(id, out); }
  // The selected row's data, -1 when nothing is selected.
  int32_t combo_selection(int id);
  bool combo_has_selection(int id);
  // The field is written only when the text is a number.
  bool get_int(int id, int32_t* out);
  bool get_uint(int id, uint32_t* out);
  bool get_short(int id, int16_t* out);
  // Empty or non-numeric text leaves the field.
  bool get_float(int id, float* out);
  void set_int(int id, int32_t value);
  void set_float(int id, float value);
  void set_text(int id, const char* text);
  void trackbar_set_range(int id, int min, int max);
  void trackbar_set_pos(int id, int pos);
  int trackbar_get_pos(HWND window);
  void set_check(int id, bool on);
  bool get_check(int id);
  void show_info_box(const char* title, const char* text);

  // The rows of a table into a combo, data = index + data_offset, at most
  // limit rows; a row without a name is left out.
  enum : uint32_t { FILL_FILE_NAMES = 1, FILL_SKIP_NOTFOUND = 2 };
  void combo_fill(int id, dialog_table_t table, uint32_t how = 0, int32_t data_offset = 0, int32_t limit = 65535);

  // The tables the dialog lists: the controller's, else the resource server's.
  const dialog_tables_t& tables() const;

  editor_ctrl_t* ctrl;
  void* record;
  uint32_t spare = 0;
  HWND hwnd = nullptr;
  uint32_t level = 0;
  int32_t extra = 0;

 private:
  bool select_row(int id, intptr_t data, bool combo);
  int32_t selected_data(int id, bool combo);
  resource_dialog_tables_t server_tables_;
};

// The dialogs open now, by level; null where none is.
editor_dialog_t* active_dialog(int level);

// Routes messages 272 to 277 to the level's dialog; 0 for any other.
INT_PTR editor_dialog_proc(HWND window, UINT message, WPARAM wparam, LPARAM lparam, int level);

// The module's instance: the dialog resources are registered under it.
HINSTANCE editor_module_instance();
// Registers resources 100 to 113 once.
void register_editor_dialogs();
const w32_dialog_template_t* editor_dialog_template(int resource_id);

// Shows the arrow cursor, constructs the dialog of the index for the
// record, runs it and frees it.
int run_property_dialog(void* record, editor_ctrl_t* ctrl, int32_t index, int32_t extra);
// The same with the controller pinned through its cache item.
int open_property_dialog(void* record, c_item_t* ctrl_item, int32_t index, int32_t extra);

// The editor's boxes captioned "Editor", with the arrow cursor shown.
bool ask_yes_no(const char* text);
void show_warning_box(const char* text);
