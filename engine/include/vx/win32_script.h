// Who answers the Win32 prompts. In a host run nobody does: every prompt
// takes its default answer (a message box its default button, a dialog and a
// file or colour dialog Cancel) and logs a line. In a scripted run the answers
// come, in order, from one queue; a prompt with no fitting answer is a
// failure: the call fails and the failure is kept for the test to check.
// Every call of vx/win32.h is recorded in both modes.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "vx/win32.h"

#pragma GCC visibility push(default)

namespace w32 {

// What the player does in one modal dialog, in order. Each action sends the
// messages Windows would send for it.
class dialog_script_t {
 public:
  explicit dialog_script_t(int resource_id) : resource_id_(resource_id) {}

  // Replaces an edit control's text, then EN_CHANGE.
  dialog_script_t& type(int id, std::string text);
  // Picks the combo row whose data word is data (or whose text is text):
  // CBN_SELCHANGE, then CBN_SELENDOK.
  dialog_script_t& pick(int id, intptr_t data);
  dialog_script_t& pick_text(int id, std::string text);
  // Picks a combo row by index: CBN_SELCHANGE, then CBN_SELENDOK.
  dialog_script_t& pick_row(int id, int row);
  // Selects a list box row by index: LBN_SELCHANGE.
  dialog_script_t& select(int id, int row);
  // A check box toggles, a radio button checks and clears its group, then
  // BN_CLICKED. IDOK and IDCANCEL need no control (Enter and Escape).
  dialog_script_t& click(int id);
  // WM_HSCROLL (WM_VSCROLL for a vertical trackbar) with the code and
  // position; the control does not move by itself, the handler moves it.
  dialog_script_t& scroll(int id, int code, int position = 0);
  dialog_script_t& expect_text(int id, std::string text);
  dialog_script_t& expect_enabled(int id, bool enabled);
  dialog_script_t& expect_visible(int id, bool visible);
  dialog_script_t& expect_check(int id, int state);
  // The data word of the selected row (-1: nothing selected).
  dialog_script_t& expect_data(int id, intptr_t data);
  // Runs a test's own code with the open dialog.
  dialog_script_t& run(std::function<void(HWND dialog)> fn);
  dialog_script_t& ok() { return click(IDOK); }
  dialog_script_t& cancel() { return click(IDCANCEL); }

  enum kind_t {
    TYPE,
    PICK,
    PICK_TEXT,
    PICK_ROW,
    SELECT,
    CLICK,
    SCROLL,
    EXPECT_TEXT,
    EXPECT_ENABLED,
    EXPECT_VISIBLE,
    EXPECT_CHECK,
    EXPECT_DATA,
    RUN
  };
  struct action_t {
    kind_t kind;
    int id;
    std::string text;
    intptr_t value;
    int position;
    std::function<void(HWND)> fn;
  };
  int resource_id() const { return resource_id_; }
  const std::vector<action_t>& actions() const { return actions_; }

 private:
  dialog_script_t& add(action_t a);
  int resource_id_;
  std::vector<action_t> actions_;
};

// One recorded call: its name, its arguments as text and its result.
struct call_t {
  std::string fn;
  std::string args;
  intptr_t result;
};

// Scripted mode with empty queues, records and failures.
void begin_script();
// Back to the host mode. Result: every failure, including answers that
// were queued but never asked for.
std::vector<std::string> end_script();
bool scripted();

// Queued answers, taken in order by the prompts.
void answer_message_box(int button);
void answer_dialog(dialog_script_t script);
// A name alone is taken in the dialog's initial folder.
void answer_file(std::string name);
void cancel_file();
void answer_color(COLORREF color);
void cancel_color();

const std::vector<call_t>& calls();
// The recorded calls of one function, in order.
std::vector<call_t> calls_of(const std::string& fn);
std::vector<std::string> failures();
void clear_calls();

// A special folder's answer for tests; empty text restores the default.
void set_special_folder(int csidl, std::string path);
int cursor_display_count();
std::string clipboard_text();
void set_clipboard_text(const std::string& text);

}  // namespace w32

namespace w32 {

// What a person sees of one control of an open dialog.
struct control_view_t {
  int id = 0;
  w32_control_kind_t kind = W32_STATIC;
  uint32_t flags = 0;
  std::string text;     // its window text (an edit box's: what is typed in it)
  std::string caption;  // the template's
  // The template's place, dialog units.
  int x = 0, y = 0, cx = 0, cy = 0, label = 0;
  bool enabled = true;
  bool visible = true;
  std::vector<std::string> rows;
  int selection = -1;
  int check = BST_UNCHECKED;
  int range_min = 0, range_max = 100, position = 0;
};

// A person at the desktop answering the prompts of a host run that has no
// script: the host's window sets it. Each call is modal and returns when the
// person has answered.
class desk_t {
 public:
  virtual ~desk_t() = default;
  // The button pressed; default_button is the one Enter presses.
  virtual int message_box(const char* text, const char* caption, UINT type, int default_button) = 0;
  // The name chosen (a path in the dialog's initial folder or below); false: Cancel.
  virtual bool file(bool save, const OPENFILENAMEA& ofn, std::string* path) = 0;
  virtual bool color(COLORREF* color, COLORREF* custom_colors) = 0;
  // The dialog is built and initialised: shows it and passes the person's
  // actions to act() until dialog_ended().
  virtual void dialog(HWND dialog) = 0;
};

// Null: nobody at the desktop (prompts take their default and log a line).
void set_desk(desk_t* desk);
desk_t* desk();
// The open dialog as a person sees it; false for a handle that is not one.
bool dialog_view(HWND dialog, std::string* caption, std::vector<control_view_t>* controls);
bool dialog_ended(HWND dialog);
// The dialog's client size in dialog units; false when its template gives none.
bool dialog_units(HWND dialog, int* cx, int* cy);
// One action of the person, with the messages a script's action sends.
void act(HWND dialog, const dialog_script_t::action_t& action);

}  // namespace w32

// The host's --win32 FILE (its format beside the reader, engine/win32/host_answers.cpp):
// scripted mode with the file's answers queued; false (logged, nothing queued)
// when the file cannot be read or has a bad line.
extern "C" bool vx_win32_load_answers(const char* path);
// At the end of a run: every failure logged; their number (0 outside scripted mode).
extern "C" int vx_win32_finish(void);

#pragma GCC visibility pop
