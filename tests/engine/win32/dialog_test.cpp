// Modal dialogs over the scripted backend: the messages a dialog procedure
// receives follow Win32's rules.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "support/log_capture.h"
#include "vx/win32_script.h"

namespace {

enum : int {
  ED_NAME = 1000,
  CB_KIND = 1020,
  LB_ROWS = 1070,
  CK_FLAG = 1040,
  RB_A = 1050,
  RB_B = 1051,
  RB_C = 1052,
  TB_SIZE = 1120,
  BT_MORE = 1060
};

// W32_CTL_GROUP starts a new radio group: A and B belong together and C stands apart. Control 1001
// is disabled so that a script can try to type into it and fail.
const w32_control_template_t controls[] = {
    {ED_NAME, W32_EDIT, "", 0},
    {CB_KIND, W32_COMBOBOX, nullptr, 0},
    {LB_ROWS, W32_LISTBOX, nullptr, 0},
    {CK_FLAG, W32_CHECKBOX, "Flag", 0},
    {RB_A, W32_RADIOBUTTON, "A", W32_CTL_GROUP},
    {RB_B, W32_RADIOBUTTON, "B", 0},
    {RB_C, W32_RADIOBUTTON, "C", W32_CTL_GROUP},
    {TB_SIZE, W32_TRACKBAR, nullptr, 0},
    {BT_MORE, W32_PUSHBUTTON, "More", 0},
    {1001, W32_EDIT, "", W32_CTL_DISABLED},
    {IDOK, W32_PUSHBUTTON, "OK", 0},
    {IDCANCEL, W32_PUSHBUTTON, "Cancel", 0},
};
const w32_dialog_template_t toy = {100, "Toy", controls, static_cast<int>(std::size(controls))};
// A second dialog that toy_proc opens from inside its own command handler.
const w32_control_template_t nested_controls[] = {{IDOK, W32_PUSHBUTTON, "OK", 0}};
const w32_dialog_template_t nested = {101, "Nested", nested_controls, 1};

// What the procedure saw, one line per message.
std::vector<std::string> seen;
// Kept past the end of the dialog, so a test can check that the handle is no longer a window.
HWND outer = nullptr;

// Messages of other kinds get a line too, so an unexpected one breaks the comparison with the
// wanted list and does not go unnoticed.
std::string line(UINT m, WPARAM wp) {
  if (m == WM_INITDIALOG) return "init";
  if (m == WM_HSCROLL) return "hscroll " + std::to_string(LOWORD(wp)) + " " + std::to_string(HIWORD(wp));
  if (m == WM_COMMAND) return "command " + std::to_string(LOWORD(wp)) + " " + std::to_string(HIWORD(wp));
  return "other " + std::to_string(m);
}

INT_PTR nested_proc(HWND dlg, UINT m, WPARAM wp, LPARAM) {
  if (m == WM_COMMAND && LOWORD(wp) == IDOK) EndDialog(dlg, 1);
  return 0;
}

// Notes the message before acting on it, so lines stand in order of arrival, and the result of a
// nested dialog follows the click that opened it.
INT_PTR toy_proc(HWND dlg, UINT m, WPARAM wp, LPARAM) {
  seen.push_back(line(m, wp));
  if (m == WM_INITDIALOG) {
    outer = dlg;
    // Programmatic changes: only the edit text says anything.
    SendDlgItemMessageA(dlg, CB_KIND, CB_RESETCONTENT, 0, 0);
    for (int i = 0; i < 3; ++i) {
      std::string t = "kind " + std::to_string(i);
      // The returned row index is where the item data goes: rows 0, 1 and 2 get 10, 11 and 12. The
      // list box gets the same texts without data.
      LRESULT row = SendDlgItemMessageA(dlg, CB_KIND, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(t.c_str()));
      SendDlgItemMessageA(dlg, CB_KIND, CB_SETITEMDATA, static_cast<WPARAM>(row), 10 + i);
      SendDlgItemMessageA(dlg, LB_ROWS, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(t.c_str()));
    }
    SendDlgItemMessageA(dlg, CB_KIND, CB_SETCURSEL, 0, 0);
    SendDlgItemMessageA(dlg, LB_ROWS, LB_SETCURSEL, 2, 0);
    CheckDlgButton(dlg, CK_FLAG, BST_CHECKED);
    // B and C can both stay checked because they are in different groups.
    CheckDlgButton(dlg, RB_B, BST_CHECKED);
    CheckDlgButton(dlg, RB_C, BST_CHECKED);
    // The range is packed into one parameter, low word 0 and high word 1000; position 400 lies
    // inside it.
    SendDlgItemMessageA(dlg, TB_SIZE, TBM_SETRANGE, TRUE, MAKELPARAM(0, 1000));
    SendDlgItemMessageA(dlg, TB_SIZE, TBM_SETPOS, TRUE, 400);
    SetDlgItemTextA(dlg, ED_NAME, "start");
    return TRUE;
  }
  if (m == WM_COMMAND) {
    // The nested dialog is modal, so this handler waits here until nested_proc ends it, and
    // "nested 1" is noted after that.
    if (LOWORD(wp) == BT_MORE)
      seen.push_back("nested " + std::to_string(DialogBoxParamA(nullptr, MAKEINTRESOURCEA(101), GetDesktopWindow(),
                                                                nested_proc, 0)));
    if (LOWORD(wp) == IDOK && HIWORD(wp) == BN_CLICKED) EndDialog(dlg, 1);
    if (LOWORD(wp) == IDCANCEL) EndDialog(dlg, 0);
  }
  return 0;
}

class dialog_test : public ::testing::Test {
 protected:
  void SetUp() override {
    w32_register_dialog(nullptr, &toy);
    w32_register_dialog(nullptr, &nested);
    // Started before any dialog runs, so that answers queued by a test are there when
    // DialogBoxParamA asks for them.
    w32::begin_script();
    seen.clear();
  }
  void TearDown() override {
    w32_unregister_dialog(nullptr, 100);
    w32_unregister_dialog(nullptr, 101);
    // The tests end the script themselves to read its failures; this call is for one that stopped
    // early.
    w32::end_script();
  }
  INT_PTR run() { return DialogBoxParamA(nullptr, MAKEINTRESOURCEA(100), GetDesktopWindow(), toy_proc, 0); }
};

TEST_F(dialog_test, messages_follow_win32_rules_and_ok_ends_with_1) {
  // Picks go by item data, so 12 means row 2 and the text "kind 2". Clicking the flag, checked at
  // the start, clears it, and clicking A clears B but leaves C. The scroll only sends a message:
  // moving the thumb is left to the procedure, which does nothing, so the position stays 400.
  w32::answer_dialog(w32::dialog_script_t(100)
                         .expect_text(ED_NAME, "start")
                         .expect_data(CB_KIND, 10)
                         .expect_check(RB_B, BST_CHECKED)
                         .type(ED_NAME, "250")
                         .pick(CB_KIND, 12)
                         .select(LB_ROWS, 1)
                         .click(CK_FLAG)
                         .click(RB_A)
                         .scroll(TB_SIZE, SB_PAGEUP, 0)
                         .expect_text(ED_NAME, "250")
                         .expect_text(CB_KIND, "kind 2")
                         .expect_check(CK_FLAG, BST_UNCHECKED)
                         .expect_check(RB_B, BST_UNCHECKED)
                         .expect_check(RB_C, BST_CHECKED)  // another group
                         .run([](HWND dlg) {
                           // the trackbar did not move by itself
                           EXPECT_EQ(SendDlgItemMessageA(dlg, TB_SIZE, TBM_GETPOS, 0, 0), 400);
                           // Starts as FALSE, so the check below shows that the call reported
                           // success.
                           BOOL ok = FALSE;
                           EXPECT_EQ(GetDlgItemInt(dlg, ED_NAME, &ok, TRUE), 250u);
                           EXPECT_TRUE(ok);
                         })
                         .ok());
  EXPECT_EQ(run(), 1);
  // 768 is EN_CHANGE, once from the procedure's own SetDlgItemTextA and once from typing. The
  // combo pick sends codes 1 and 9, the list box sends 1, clicks send 0 and scroll code 2 is
  // SB_PAGEUP. The other changes made during init leave no line.
  const std::vector<std::string> want = {"init",
                                         "command 1000 768",  // SetDlgItemTextA during init
                                         "command 1000 768",  // typing
                                         "command 1020 1",
                                         "command 1020 9",
                                         "command 1070 1",
                                         "command 1040 0",
                                         "command 1050 0",
                                         "hscroll 2 0",
                                         "command 1 0"};
  EXPECT_EQ(seen, want);
  // An empty list means that the expectations held and no action was left over.
  EXPECT_EQ(w32::end_script(), std::vector<std::string>{});
}

TEST_F(dialog_test, nested_dialog_returns_and_leaves_activation_to_the_game) {
  // The click on BT_MORE opens dialog 101 before the click returns, so the step after it runs once
  // the nested dialog has closed.
  w32::answer_dialog(w32::dialog_script_t(100)
                         .click(BT_MORE)
                         .run([](HWND dlg) {
                           // Closing the nested dialog does not hand activation back to the outer
                           // one. SetActiveWindow returns the window active before, hence null,
                           // and from then on dlg is active.
                           EXPECT_EQ(GetActiveWindow(), nullptr);
                           EXPECT_EQ(SetActiveWindow(dlg), nullptr);
                           EXPECT_EQ(GetActiveWindow(), dlg);
                         })
                         .ok());
  // Queued after the answer for 100, in the order the two dialogs open.
  w32::answer_dialog(w32::dialog_script_t(101).run([](HWND dlg) { EXPECT_EQ(GetActiveWindow(), dlg); }).ok());
  EXPECT_EQ(run(), 1);
  EXPECT_NE(std::find(seen.begin(), seen.end(), "nested 1"), seen.end());
  EXPECT_EQ(w32::end_script(), std::vector<std::string>{});
  EXPECT_FALSE(IsWindow(outer));  // handles die with their dialog
}

// Scripts that do not fit the dialog fail the test that wrote them.
TEST_F(dialog_test, misfitting_scripts_are_failures) {
  // result is what the dialog call returns, failure the first message the script reports. The two
  // are separate: a dialog can end normally with 1 and still have a failure.
  struct case_t {
    const char* name;
    w32::dialog_script_t script;
    INT_PTR result;
    const char* failure;
  };
  // A bad step does not stop a script, so the first three rows still reach OK and return 1. A
  // dialog left open, or one the script did not expect, returns -1. In "actions left" OK comes
  // first, which leaves the one type step unused.
  case_t cases[] = {
      {"disabled", w32::dialog_script_t(100).type(1001, "x").ok(), 1,
       "dialog 100 control 1001 is disabled: cannot type into"},
      {"no row", w32::dialog_script_t(100).pick(CB_KIND, 99).ok(), 1,
       "dialog 100 control 1020 has no row with data 99"},
      {"expectation", w32::dialog_script_t(100).expect_text(ED_NAME, "x").ok(), 1,
       "dialog 100 control 1000: text is \"start\", expected \"x\""},
      {"left open", w32::dialog_script_t(100).type(ED_NAME, "1"), -1, "dialog 100 is still open after its script"},
      {"actions left", w32::dialog_script_t(100).ok().type(ED_NAME, "1"), 1,
       "dialog 100 ended with 1 actions of its script left"},
      {"other dialog", w32::dialog_script_t(101).ok(), -1, "unexpected dialog 100 \"Toy\""},
  };
  for (case_t& c : cases) {
    SCOPED_TRACE(c.name);
    // A script of its own for each row, so the failures read below belong to that row.
    w32::begin_script();
    w32::answer_dialog(c.script);
    EXPECT_EQ(run(), c.result);
    std::vector<std::string> f = w32::end_script();
    ASSERT_FALSE(f.empty());
    // Just the first message is compared, since one misfit may lead to more.
    EXPECT_EQ(f[0], c.failure);
  }
}

TEST_F(dialog_test, host_run_cancels_and_logs) {
  // Ends the script begun in SetUp, so the dialog runs as it would in the game with nobody to
  // answer.
  w32::end_script();
  log_capture_t log;
  EXPECT_EQ(run(), 0);
  EXPECT_EQ(seen.front(), "init");
  // The cancel passes through the procedure as an ordinary click on IDCANCEL, which is 2, and the
  // procedure itself ends the dialog with 0.
  EXPECT_EQ(seen.back(), "command 2 0");
  EXPECT_TRUE(log.contains("[win32] dialog 100 \"Toy\": no one to answer, cancelled"));
  EXPECT_TRUE(w32::failures().empty());
}

// Stands outside the fixture, so it registers its own dialog and starts and ends its own script.
TEST(dialog_controls, get_dlg_item_int_reads_only_numbers) {
  static const w32_control_template_t one[] = {{7, W32_EDIT, "", 0}};
  static const w32_dialog_template_t t = {120, "Int", one, 1};
  // The limits depend on is_signed: 4294967295 is the largest unsigned value and one more fails,
  // while signed reading stops at 2147483647. -2147483648 still fits and comes back as the bits
  // 0x80000000. Spaces around a number are accepted, a trailing letter is not, and a failed read
  // gives 0.
  struct case_t {
    const char* text;
    BOOL is_signed;
    BOOL ok;
    UINT value;
  } cases[] = {
      {"250", TRUE, TRUE, 250},
      {" -3 ", TRUE, TRUE, static_cast<UINT>(-3)},
      {"-3", FALSE, FALSE, 0},
      {"12a", TRUE, FALSE, 0},
      {"", TRUE, FALSE, 0},
      {"4294967295", FALSE, TRUE, 4294967295u},
      {"4294967296", FALSE, FALSE, 0},
      {"2147483648", TRUE, FALSE, 0},
      {"-2147483648", TRUE, TRUE, 0x80000000u},
  };
  w32_register_dialog(nullptr, &t);
  w32::begin_script();
  w32::answer_dialog(w32::dialog_script_t(120)
                         .run([&](HWND dlg) {
                           for (const case_t& c : cases) {
                             SCOPED_TRACE(c.text);
                             SetDlgItemTextA(dlg, 7, c.text);
                             // Neither TRUE nor FALSE, so the check fails if the call leaves it
                             // untouched.
                             BOOL ok = 2;
                             EXPECT_EQ(GetDlgItemInt(dlg, 7, &ok, c.is_signed), c.value);
                             EXPECT_EQ(ok, c.ok);
                           }
                         })
                         .ok());
  // The queued step runs inside this call, while cases, which it captures by reference, is still
  // alive. The procedure is a lambda without captures because it has to convert to a plain
  // function pointer.
  EXPECT_EQ(DialogBoxParamA(
                nullptr, MAKEINTRESOURCEA(120), nullptr,
                [](HWND d, UINT m, WPARAM wp, LPARAM) -> INT_PTR {
                  if (m == WM_COMMAND && LOWORD(wp) == IDOK) EndDialog(d, 1);
                  return 0;
                },
                0),
            1);
  EXPECT_EQ(w32::end_script(), std::vector<std::string>{});
  w32_unregister_dialog(nullptr, 120);
}

}  // namespace
