/*
 * Runs the modal property dialogs and gives them their control helpers. A dialog object is made
 * for an index and a record, placed in an active slot and kept there while the system's dialog
 * loop runs; the window procedure finds it by level and passes messages to its handlers. Two slots
 * let one dialog open a second above it. The helpers address controls by id in the object's
 * window, so they work from the moment the init message has stored that window.
 */
#include "editor/dialogs/editor_dialog.h"

#include <algorithm>
#include <cstdio>
#include <limits>
#include <memory>
#include <strings.h>

#include "base/item_lock.h"
#include "editor/dialogs/edge_dialogs.h"
#include "editor/dialogs/find_settings_dialogs.h"
#include "editor/dialogs/misc_item_dialogs.h"
#include "editor/dialogs/node_dialogs.h"
#include "editor/dialogs/signs_dialog.h"
#include "editor/dialogs/stamp_dialogs.h"
#include "editor/editor_ctrl.h"
#include "vx/text.h"

namespace {

// Holds borrowed pointers, by level, to the dialogs now inside run; an empty slot makes the window
// procedure ignore messages.
editor_dialog_t* active[2] = {nullptr, nullptr};

// The system passes no level to a dialog procedure, so each level has a procedure of its own that
// adds it.
INT_PTR proc_level0(HWND w, UINT m, WPARAM wp, LPARAM lp) { return editor_dialog_proc(w, m, wp, lp, 0); }
INT_PTR proc_level1(HWND w, UINT m, WPARAM wp, LPARAM lp) { return editor_dialog_proc(w, m, wp, lp, 1); }

// The dialog of an edge or of the template of new edges of its type; a
// model edge has an index of its own.
std::unique_ptr<editor_dialog_t> edge_dialog(editor_ctrl_t* ctrl, edge_t* edge, bool is_template) {
  if (!edge) return nullptr;
  switch (edge->type) {
    case EDGE_BUILDINGS:
      return std::make_unique<buildings_edge_dialog_t>(ctrl, edge);
    case EDGE_ROAD:
      return std::make_unique<road_edge_dialog_t>(ctrl, edge, is_template);
    case EDGE_PREFAB:
      if (is_template) return std::make_unique<prefab_template_dialog_t>(ctrl, edge);
      return std::make_unique<prefab_edge_dialog_t>(ctrl, edge);
    case EDGE_MODEL:
      // For a placed model edge this gives null; its dialog is made under DIALOG_MODEL instead.
      if (is_template) return std::make_unique<model_item_dialog_t>(ctrl, edge);
      return nullptr;
  }
  return nullptr;
}

// The dialog of an index for its record; null where there is none.
std::unique_ptr<editor_dialog_t> make_dialog(void* record, editor_ctrl_t* ctrl, int32_t index) {
  // The cast is made for every index, though the record may be of another type. Only the edge
  // cases may read through this pointer; the others pass the record on or test it for null.
  auto* edge = static_cast<edge_t*>(record);
  switch (index) {
    case DIALOG_TEMPLATE:
    case DIALOG_EDGE:
      return edge_dialog(ctrl, edge, index == DIALOG_TEMPLATE);
    case DIALOG_NODE:
      return record ? std::make_unique<node_dialog_t>(ctrl, record) : nullptr;
    case DIALOG_MODEL:
      return edge && edge->type == EDGE_MODEL ? std::make_unique<model_item_dialog_t>(ctrl, record) : nullptr;
    case DIALOG_FIND:
      return std::make_unique<find_dialog_t>(ctrl);
    case DIALOG_SETTINGS:
      return std::make_unique<editor_settings_dialog_t>(ctrl);
    case DIALOG_MISC_NODE:
      return record ? std::make_unique<misc_node_dialog_t>(ctrl, record) : nullptr;
    case DIALOG_SIGNS:
      return edge ? std::make_unique<signs_dialog_t>(ctrl, record) : nullptr;
    case DIALOG_MISC_ITEM:
      return record ? std::make_unique<misc_item_dialog_t>(ctrl, record) : nullptr;
    case DIALOG_SKY_SWITCH:
    case DIALOG_CITY_SKYBOX:
      return record ? std::make_unique<sky_switch_dialog_t>(ctrl, record, index == DIALOG_CITY_SKYBOX ? 1 : 0) : nullptr;
    case DIALOG_USED_STAMPS:
      return edge ? std::make_unique<used_stamps_dialog_t>(ctrl, record) : nullptr;
    case DIALOG_SELECT_STAMP:
      return record ? std::make_unique<select_stamp_dialog_t>(ctrl, record) : nullptr;
    default:
      return nullptr;
  }
}

void show_arrow_cursor() {
  SetCursor(LoadCursorA(nullptr, IDC_ARROW));
  // The system counts show and hide calls and displays the cursor from 0 upwards. From -2 this
  // takes two calls and stops at 0, and the caller's single hide call then brings it to -1, hidden
  // again.
  while (ShowCursor(TRUE) < 0) {
  }
}

int editor_box(const char* text, UINT type) {
  show_arrow_cursor();
  int answer = MessageBoxA(nullptr, text, "Editor", type);
  ShowCursor(FALSE);
  return answer;
}

}  // namespace

// A null controller is accepted: the tables then have no server and count as empty.
editor_dialog_t::editor_dialog_t(editor_ctrl_t* c, void* r)
    : ctrl(c), record(r), server_tables_(c ? c->resource_server : nullptr) {}

// Tables handed to the controller take precedence over those of the resource server.
const dialog_tables_t& editor_dialog_t::tables() const {
  return ctrl && ctrl->dialog_tables ? *ctrl->dialog_tables : server_tables_;
}

editor_dialog_t* active_dialog(int level) { return level == 0 || level == 1 ? active[level] : nullptr; }

INT_PTR editor_dialog_t::run() {
  register_editor_dialogs();
  // A dialog opened while another is running takes the second slot.
  level = active[0] ? 1 : 0;
  // Has to be set before the call below, because the init message arrives during that call and is
  // matched to this object through the slot.
  active[level] = this;
  INT_PTR result = DialogBoxParamA(editor_module_instance(), MAKEINTRESOURCEA(static_cast<unsigned>(get_resource_id())),
                                   GetDesktopWindow(), level ? proc_level1 : proc_level0, 0);
  active[level] = nullptr;
  // Both dialogs have the desktop window as owner, so the focus is handed back to the first one
  // explicitly.
  if (level == 1 && active[0]) active[0]->activate_window(active[0]->hwnd);
  return result;
}

INT_PTR editor_dialog_proc(HWND window, UINT message, WPARAM wparam, LPARAM lparam, int level) {
  // The range takes in the init, command and scroll messages handled below; a return of 0 leaves
  // the others to default processing.
  if (message < WM_INITDIALOG || message > WM_VSCROLL) return 0;
  editor_dialog_t* d = active_dialog(level);
  if (!d) return 0;
  switch (message) {
    case WM_INITDIALOG:
      // The control helpers used by init_dialog need the window, so it is stored first.
      d->hwnd = window;
      d->init_dialog();
      return 1;
    case WM_COMMAND: {
      const int id = LOWORD(wparam);
      // The notification is handled first and the id ranges below are tested as well, whatever the
      // notification code. A combo or edit with an id in one of those ranges would therefore reach
      // the command handlers too.
      switch (HIWORD(wparam)) {
        case CBN_SELCHANGE:
          d->on_select_change(id);
          break;
        case CBN_SELENDOK:
          d->on_select_ok(id);
          break;
        case EN_CHANGE:
          d->on_edit_change(id);
          break;
      }
      if (id == IDOK || id == ID_USE_AS_DEFAULTS) {
        d->hwnd = window;
        // The controls are read before the dialog is ended. The result tells the caller which
        // button it was: 1 for OK, 2 for use as defaults, 0 for cancel, which skips apply.
        d->apply();
        EndDialog(window, id == IDOK ? 1 : 2);
      } else if (id == IDCANCEL) {
        EndDialog(window, 0);
      } else if (id >= 1050 && id <= 1069) {
        d->on_command_1050(id);
      } else if (id >= 1090 && id <= 1109) {
        d->on_command_1090(id);
      } else if (id >= 1130 && id <= 1139) {
        d->on_command_1130(id);
      }
      return 0;
    }
    case WM_HSCROLL:
      d->on_hscroll(LOWORD(wparam), HIWORD(wparam), lparam);
      return 0;
    case WM_VSCROLL:
      d->on_vscroll(LOWORD(wparam), HIWORD(wparam), lparam);
      return 0;
  }
  return 0;
}

// Returns -1 when the index has no dialog for the record, and otherwise the dialog's own result.
// The cursor is hidden once at the end in both cases, to match the call that showed it.
int run_property_dialog(void* record, editor_ctrl_t* ctrl, int32_t index, int32_t extra) {
  show_arrow_cursor();
  std::unique_ptr<editor_dialog_t> d = make_dialog(record, ctrl, index);
  int result = -1;
  if (d) {
    // Set before run, so that the value is in place when init_dialog is called.
    d->extra = extra;
    result = static_cast<int>(d->run());
  }
  ShowCursor(FALSE);
  return result;
}

// Keeps the controller item locked for as long as the modal dialog is open, since the dialog works
// on the controller throughout. An item that is not an editor controller gives -1.
int open_property_dialog(void* record, c_item_t* ctrl_item, int32_t index, int32_t extra) {
  citem_lock_t lock;
  citem_lock(lock, ctrl_item);
  auto* ctrl = lock.data ? dynamic_cast<editor_ctrl_t*>(static_cast<entity_t*>(lock.data)) : nullptr;
  int result = ctrl ? run_property_dialog(record, ctrl, index, extra) : -1;
  citem_unlock(lock);
  return result;
}

bool ask_yes_no(const char* text) { return editor_box(text, MB_YESNO | MB_ICONQUESTION) == IDYES; }

void show_warning_box(const char* text) { editor_box(text, MB_OK | MB_ICONWARNING); }

// ---- control helpers ----

bool editor_dialog_t::enable_control(int id, bool on) {
  // The result tells whether the dialog has such a control, not whether its state changed.
  HWND c = GetDlgItem(hwnd, id);
  if (!c) return false;
  EnableWindow(c, on ? TRUE : FALSE);
  return true;
}

void editor_dialog_t::show_control(int id, bool on) {
  if (HWND c = GetDlgItem(hwnd, id)) ShowWindow(c, on ? SW_SHOW : SW_HIDE);
}

void editor_dialog_t::set_control_caption(int id, const char* text) {
  if (HWND c = GetDlgItem(hwnd, id)) SetWindowTextA(c, text);
}

void editor_dialog_t::activate_window(HWND window) {
  SetActiveWindow(window);
  SetFocus(window);
}

void editor_dialog_t::list_clear(int id) { SendDlgItemMessageA(hwnd, id, LB_RESETCONTENT, 0, 0); }

void editor_dialog_t::list_add(int id, const char* text, intptr_t data) {
  LRESULT row = SendDlgItemMessageA(hwnd, id, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text ? text : ""));
  // The data goes to the row index that the insertion returned, because a sorted list may place
  // the text anywhere. A negative index means the row was not added.
  if (row >= 0) SendDlgItemMessageA(hwnd, id, LB_SETITEMDATA, static_cast<WPARAM>(row), data);
}

bool editor_dialog_t::list_select_by_data(int id, intptr_t data) { return select_row(id, data, false); }

int32_t editor_dialog_t::list_get_data(int id, int32_t* out) {
  const int32_t data = selected_data(id, false);
  if (out) *out = data;
  return data;
}

// List boxes and combo boxes answer the same requests under their own names.
bool editor_dialog_t::select_row(int id, intptr_t data, bool combo) {
  // Takes the first row whose data matches. If there is none, the present selection stays as it is
  // and the result is false.
  const LRESULT n = SendDlgItemMessageA(hwnd, id, combo ? CB_GETCOUNT : LB_GETCOUNT, 0, 0);
  for (LRESULT i = 0; i < n; ++i)
    if (SendDlgItemMessageA(hwnd, id, combo ? CB_GETITEMDATA : LB_GETITEMDATA, static_cast<WPARAM>(i), 0) == data) {
      SendDlgItemMessageA(hwnd, id, combo ? CB_SETCURSEL : LB_SETCURSEL, static_cast<WPARAM>(i), 0);
      return true;
    }
  return false;
}

int32_t editor_dialog_t::selected_data(int id, bool combo) {
  // A message to a missing control returns 0, which would pass for row 0, so the control is
  // checked first.
  if (!GetDlgItem(hwnd, id)) return -1;
  const LRESULT row = SendDlgItemMessageA(hwnd, id, combo ? CB_GETCURSEL : LB_GETCURSEL, 0, 0);
  // A result of -1 means either no selection or a selected row whose data is -1;
  // combo_has_selection tells the two apart.
  return row < 0 ? -1
                 : static_cast<int32_t>(SendDlgItemMessageA(hwnd, id, combo ? CB_GETITEMDATA : LB_GETITEMDATA,
                                                            static_cast<WPARAM>(row), 0));
}

void editor_dialog_t::combo_clear(int id) { SendDlgItemMessageA(hwnd, id, CB_RESETCONTENT, 0, 0); }

void editor_dialog_t::combo_add(int id, const char* text, intptr_t data) {
  LRESULT row = SendDlgItemMessageA(hwnd, id, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text ? text : ""));
  if (row >= 0) SendDlgItemMessageA(hwnd, id, CB_SETITEMDATA, static_cast<WPARAM>(row), data);
}

bool editor_dialog_t::combo_select_by_data(int id, intptr_t data) { return select_row(id, data, true); }

int32_t editor_dialog_t::combo_selection(int id) { return selected_data(id, true); }

bool editor_dialog_t::combo_has_selection(int id) {
  return GetDlgItem(hwnd, id) && SendDlgItemMessageA(hwnd, id, CB_GETCURSEL, 0, 0) >= 0;
}

// Writes -1 to out when nothing is selected, so it suits fields where -1 is a valid value.
int32_t editor_dialog_t::combo_get_data(int id, int32_t* out) {
  const int32_t data = combo_selection(id);
  if (out) *out = data;
  return data;
}

void editor_dialog_t::combo_get_data16(int id, int16_t* out) {
  if (out) *out = static_cast<int16_t>(combo_selection(id));
}

// Text that is empty, not a number or out of range clears ok, and out then keeps its former value.
bool editor_dialog_t::get_int(int id, int32_t* out) {
  BOOL ok = FALSE;
  UINT v = GetDlgItemInt(hwnd, id, &ok, TRUE);
  if (ok && out) *out = static_cast<int32_t>(v);
  return ok;
}

bool editor_dialog_t::get_uint(int id, uint32_t* out) {
  BOOL ok = FALSE;
  UINT v = GetDlgItemInt(hwnd, id, &ok, FALSE);
  if (ok && out) *out = v;
  return ok;
}

bool editor_dialog_t::get_short(int id, int16_t* out) {
  // An entry of 40000 is stored as 32767; text that get_int refuses leaves the field unchanged.
  int32_t v = 0;
  if (!get_int(id, &v)) return false;
  // A number past the field's range stops at its end rather than wrapping.
  v = std::clamp<int32_t>(v, std::numeric_limits<int16_t>::min(), std::numeric_limits<int16_t>::max());
  if (out) *out = static_cast<int16_t>(v);
  return true;
}

bool editor_dialog_t::get_float(int id, float* out) {
  char text[128];
  GetDlgItemTextA(hwnd, id, text, sizeof text);
  // Checked before the conversion, so that unfinished or wrong text is refused and the field keeps
  // its value instead of taking a meaningless number.
  if (!text[0] || !v_is_real(text)) return false;
  if (out) *out = static_cast<float>(v_atof(text));
  return true;
}

// The last argument marks the value as signed, so that -5 is shown as -5 and not as a large
// positive number.
void editor_dialog_t::set_int(int id, int32_t value) { SetDlgItemInt(hwnd, id, static_cast<UINT>(value), TRUE); }

void editor_dialog_t::set_float(int id, float value) {
  char text[64];
  // Five decimals are all that survives a round trip through the edit: 0.3333333 comes back as
  // 0.33333.
  std::snprintf(text, sizeof text, "%.5f", static_cast<double>(value));
  SetDlgItemTextA(hwnd, id, text);
}

void editor_dialog_t::set_text(int id, const char* text) { SetDlgItemTextA(hwnd, id, text ? text : ""); }

void editor_dialog_t::trackbar_set_range(int id, int min, int max) {
  // Both ends share one message parameter, so each is cut to 16 bits.
  SendDlgItemMessageA(hwnd, id, TBM_SETRANGE, TRUE, MAKELPARAM(static_cast<unsigned>(min), static_cast<unsigned>(max)));
}

void editor_dialog_t::trackbar_set_pos(int id, int pos) { SendDlgItemMessageA(hwnd, id, TBM_SETPOS, TRUE, pos); }

int editor_dialog_t::trackbar_get_pos(HWND window) { return static_cast<int>(SendMessageA(window, TBM_GETPOS, 0, 0)); }

void editor_dialog_t::set_check(int id, bool on) {
  SendDlgItemMessageA(hwnd, id, BM_SETCHECK, on ? BST_CHECKED : BST_UNCHECKED, 0);
}

// A missing control answers 0 and therefore reads as not ticked.
bool editor_dialog_t::get_check(int id) { return SendDlgItemMessageA(hwnd, id, BM_GETCHECK, 0, 0) == BST_CHECKED; }

// Adds to the rows already there, so a " None" row put in beforehand stays. The limit caps the
// table rows looked at, not the rows added.
void editor_dialog_t::combo_fill(int id, dialog_table_t table, uint32_t how, int32_t data_offset, int32_t limit) {
  const dialog_tables_t& t = tables();
  const int32_t n = std::min(t.count(table), limit);
  for (int32_t i = 0; i < n; ++i) {
    const char* name = t.name(table, i);
    // A skipped row does not shift the ones after it: if row 2 has no name, row 3 still carries 3
    // plus the offset.
    if (!name) continue;
    if (how & FILL_FILE_NAMES) name = file_name_of(name);
    // Compares the name as shortened above, so a path is recognised in any folder only when
    // FILL_FILE_NAMES is given as well.
    if ((how & FILL_SKIP_NOTFOUND) && strcasecmp(name, "notfound.mat") == 0) continue;
    combo_add(id, name, i + data_offset);
  }
}

void editor_dialog_t::show_info_box(const char* title, const char* text) {
  // The box is owned by this dialog's window, which stays blocked until the box is closed.
  MessageBoxA(hwnd, text, title, MB_OK | MB_ICONINFORMATION);
}
