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

// The host's --win32 FILE (its format beside the reader, engine/win32/host_answers.cpp):
// scripted mode with the file's answers queued; false (logged, nothing queued)
// when the file cannot be read or has a bad line.
extern "C" bool vx_win32_load_answers(const char* path);
// At the end of a run: every failure logged; their number (0 outside scripted mode).
extern "C" int vx_win32_finish(void);

#pragma GCC visibility pop
