// State of the Win32 stand-in: windows and their control models, the answer
// queue, the call record and the failures. One instance, like the desktop.
#pragma once

#include <deque>
#include <map>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "vx/win32.h"
#include "vx/win32_script.h"

namespace w32i {

struct row_t {
  std::string text;
  intptr_t data = 0;
};

// A dialog or one of its controls.
struct window_t {
  uintptr_t handle = 0;
  window_t* dialog = nullptr;  // a control's dialog; null for a dialog
  int id = 0;
  w32_control_kind_t kind = W32_STATIC;
  uint32_t flags = 0;
  std::string text;
  std::string caption;  // the template's, for what labels a control
  // The template's place, dialog units.
  int x = 0, y = 0, cx = 0, cy = 0, label = 0;
  bool enabled = true;
  bool visible = true;
  // list box and combo box
  std::vector<row_t> rows;
  int selection = -1;
  // check box and radio button
  int check = BST_UNCHECKED;
  // trackbar
  int range_min = 0;
  int range_max = 100;
  int position = 0;
  // dialog
  int resource = 0;
  DLGPROC proc = nullptr;
  bool ended = false;
  INT_PTR result = 0;
  std::vector<std::unique_ptr<window_t>> controls;

  bool is_dialog() const { return dialog == nullptr; }
  HWND hwnd() const { return reinterpret_cast<HWND>(handle); }
};

struct answer_t {
  enum kind_t { MESSAGE_BOX, DIALOG, FILE, COLOR } kind = MESSAGE_BOX;
  int button = 0;
  std::shared_ptr<w32::dialog_script_t> script;
  bool cancel = false;
  std::string name;
  COLORREF color = 0;
};

struct global_t {
  std::vector<char> bytes;
  int locks = 0;
  bool on_clipboard = false;
};

struct state_t {
  bool scripted = false;
  w32::desk_t* desk = nullptr;  // a person at the desktop, for runs with no script
  std::deque<answer_t> answers;
  std::vector<w32::call_t> calls;
  size_t calls_dropped = 0;  // the oldest calls go once the record is long
  std::vector<std::string> failures;
  std::map<std::pair<HINSTANCE, int>, const w32_dialog_template_t*> templates;
  std::unordered_map<uintptr_t, window_t*> windows;
  std::vector<std::unique_ptr<window_t>> open_dialogs;  // innermost last
  uintptr_t next_handle = 0x1000;
  HWND active = nullptr;
  HWND focus = nullptr;
  int cursor_count = 0;
  HCURSOR cursor = nullptr;
  std::map<int, std::string> folders;
  DWORD dialog_error = 0;
  bool clipboard_open = false;
  HGLOBAL clipboard = nullptr;
  std::unordered_map<uintptr_t, global_t> globals;
  uintptr_t next_global = 0x10000;
};

state_t& st();

// Null for a handle that is not a live window of ours.
window_t* find(HWND hwnd);
window_t* control_of(HWND dialog, int id);
uintptr_t new_handle();

// Calls are recorded when they start, so that the calls a modal dialog makes
// follow it in the record; the result is filled in when it returns.
size_t record(const char* fn, std::string args);
intptr_t done(size_t call, intptr_t result);
// A prompt that nobody scripted, a script that does not fit, a misuse: the
// call fails, the test sees it.
void fail(const std::string& what);

std::string quote(const char* text);
std::string describe(HWND hwnd);

// WM_COMMAND with the control's id and the notification to its dialog.
void notify(window_t* control, WORD code);
// Sets a window's text with Win32's rule: an edit control says EN_CHANGE.
void set_text(window_t* w, const char* text);
LRESULT control_message(window_t* w, UINT message, WPARAM wparam, LPARAM lparam);
// GetDlgItemInt's reading: blanks around, a sign only when signed, digits.
bool parse_dialog_int(const std::string& text, bool is_signed, UINT* out);
void clipboard_reset();

}  // namespace w32i
