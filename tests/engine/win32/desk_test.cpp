// A person at the desktop answers the prompts of a run with no script: the
// answers reach the caller as a script's would, the dialog the person sees is
// the control model, and a script still wins over the desk.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "support/log_capture.h"
#include "vx/win32_script.h"

namespace {

enum : int { ED_NAME = 1000, CB_KIND = 1020, CK_FLAG = 1040, TB_SIZE = 1120 };

// The edit box alone has a place: 6, 8, 120 and 12 are its x, y, width and height, and 40 reaches
// the view as its label. The other rows leave these fields zero.
const w32_control_template_t controls[] = {
    {ED_NAME, W32_EDIT, "Name", W32_CTL_GROUP, 6, 8, 120, 12, 40},
    {CB_KIND, W32_COMBOBOX, "Kind", W32_CTL_GROUP},
    {CK_FLAG, W32_CHECKBOX, "Flag", W32_CTL_GROUP},
    {TB_SIZE, W32_TRACKBAR, "Size", W32_CTL_GROUP},
    {IDOK, W32_PUSHBUTTON, "OK", W32_CTL_GROUP},
    {IDCANCEL, W32_PUSHBUTTON, "Cancel", W32_CTL_GROUP},
};
const w32_dialog_template_t toy = {200, "Toy", controls, static_cast<int>(std::size(controls)), 180, 90};

// A global because the dialog procedure is a plain function with no object to write to; SetUp
// empties it for each test.
std::vector<std::string> seen;

// Notes commands and scrolls as "id code" or "hscroll code position". Changes made by the
// procedure itself during WM_INITDIALOG leave no entry, so the list starts with the person's first
// action.
INT_PTR toy_proc(HWND dlg, UINT m, WPARAM wp, LPARAM) {
  if (m == WM_INITDIALOG) {
    for (const char* t : {"alpha", "beta"})
      SendDlgItemMessageA(dlg, CB_KIND, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(t));
    // Row 0 is chosen at the start, so the later pick of row 1 is a real change.
    SendDlgItemMessageA(dlg, CB_KIND, CB_SETCURSEL, 0, 0);
    return TRUE;
  }
  if (m == WM_COMMAND) {
    seen.push_back(std::to_string(LOWORD(wp)) + " " + std::to_string(HIWORD(wp)));
    if (LOWORD(wp) == IDOK) EndDialog(dlg, 1);
    if (LOWORD(wp) == IDCANCEL) EndDialog(dlg, 0);
  }
  if (m == WM_HSCROLL) seen.push_back("hscroll " + std::to_string(LOWORD(wp)) + " " + std::to_string(HIWORD(wp)));
  return 0;
}

// The person: answers from a list, and in a dialog does what it is told.
struct person_t final : w32::desk_t {
  int button = IDNO;
  std::string file_path;
  COLORREF chosen = RGB(1, 2, 3);
  // Played in order by dialog(), each through w32::act.
  std::vector<w32::dialog_script_t::action_t> actions;
  std::vector<std::string> asked;
  std::vector<w32::control_view_t> view;
  std::string caption;
  int cx = 0, cy = 0;
  std::string first_text;  // the first control's text when the dialog opened

  // The default button is written down but not followed: the answer is whatever the test put in
  // button.
  int message_box(const char* text, const char* cap, UINT, int default_button) override {
    asked.push_back(std::string("box ") + cap + ": " + text + " default " + std::to_string(default_button));
    return button;
  }
  // An empty file_path stands for a person who pressed Cancel.
  bool file(bool save, const OPENFILENAMEA& ofn, std::string* path) override {
    asked.push_back(std::string(save ? "save " : "open ") + ofn.lpstrInitialDir);
    *path = file_path;
    return !file_path.empty();
  }
  bool color(COLORREF* c, COLORREF*) override {
    // Noted before it is overwritten, so the entry holds the colour the caller offered.
    asked.push_back("color " + std::to_string(*c));
    *c = chosen;
    return true;
  }
  // The view and the size are taken before the first action, so they describe the dialog as it
  // opened. The actions run on even after one of them ends the dialog, which lets a test show that
  // late ones have no effect.
  void dialog(HWND d) override {
    w32::dialog_view(d, &caption, &view);
    w32::dialog_units(d, &cx, &cy);
    first_text = view.empty() ? "?" : view[0].text;
    for (const auto& a : actions) w32::act(d, a);
    asked.push_back(w32::dialog_ended(d) ? "dialog ended" : "dialog open");
  }
};

using script_t = w32::dialog_script_t;

class desk_test : public ::testing::Test {
 protected:
  void SetUp() override {
    w32_register_dialog(nullptr, &toy);
    // The desk is a member of this fixture, so TearDown must detach it before the object goes
    // away.
    w32::set_desk(&person);
    seen.clear();
  }
  void TearDown() override {
    w32::set_desk(nullptr);
    w32_unregister_dialog(nullptr, 200);
  }
  INT_PTR run() { return DialogBoxParamA(nullptr, MAKEINTRESOURCEA(200), GetDesktopWindow(), toy_proc, 0); }
  person_t person;
};

TEST_F(desk_test, the_dialog_seen_is_the_model_and_the_persons_actions_send_the_scripts_messages) {
  // ED_NAME gets text, CB_KIND moves to row 1, CK_FLAG is clicked, TB_SIZE is dragged to 7 and OK
  // closes the dialog.
  person.actions = {
      {script_t::TYPE, ED_NAME, "Main", 0, 0, {}}, {script_t::PICK_ROW, CB_KIND, {}, 1, 0, {}},
      {script_t::CLICK, CK_FLAG, {}, 0, 0, {}},    {script_t::SCROLL, TB_SIZE, {}, SB_THUMBTRACK, 7, {}},
      {script_t::CLICK, IDOK, {}, 0, 0, {}},       {script_t::CLICK, CK_FLAG, {}, 0, 0, {}}};  // after the end: nothing
  log_capture_t log;
  EXPECT_EQ(run(), 1);
  EXPECT_EQ(person.caption, "Toy");
  ASSERT_EQ(person.view.size(), std::size(controls));
  EXPECT_EQ(person.view[0].caption, "Name");
  // The edit box's caption labels it: the box starts empty.
  EXPECT_EQ(person.first_text, "");
  // The template's places reach the desk, in dialog units.
  EXPECT_EQ(person.cx, 180);
  EXPECT_EQ(person.cy, 90);
  const w32::control_view_t& name = person.view[0];
  EXPECT_EQ(std::vector<int>({name.x, name.y, name.cx, name.cy, name.label}), std::vector<int>({6, 8, 120, 12, 40}));
  EXPECT_EQ(person.view[1].caption, "Kind");
  EXPECT_EQ(person.view[1].rows, (std::vector<std::string>{"alpha", "beta"}));
  EXPECT_EQ(person.view[1].selection, 0);
  // 768 is EN_CHANGE, 1 and 9 are CBN_SELCHANGE and CBN_SELENDOK for one pick, 0 is BN_CLICKED and
  // scroll code 5 is SB_THUMBTRACK. The list ends with OK ("1 0"), so the click after it sent
  // nothing.
  const std::vector<std::string> want = {"1000 768", "1020 1", "1020 9", "1040 0", "hscroll 5 7", "1 0"};
  EXPECT_EQ(seen, want);
  EXPECT_EQ(person.asked, (std::vector<std::string>{"dialog ended"}));
  EXPECT_TRUE(log.contains("dialog 200 \"Toy\" shown"));
  EXPECT_TRUE(log.contains("dialog 200 closed: 1"));
  EXPECT_FALSE(log.contains("no one to answer"));
}

TEST_F(desk_test, boxes_files_and_colours_are_the_persons_answers) {
  // With MB_YESNO the second button is No, so the person is told default 7, which is IDNO.
  EXPECT_EQ(MessageBoxA(nullptr, "Save?", "Editor", MB_YESNO | MB_DEFBUTTON2), IDNO);
  char file[64] = {}, title[32] = {};
  OPENFILENAMEA ofn{};
  ofn.lStructSize = sizeof ofn;
  ofn.lpstrFile = file;
  ofn.nMaxFile = sizeof file;
  ofn.lpstrFileTitle = title;
  ofn.nMaxFileTitle = sizeof title;
  ofn.lpstrInitialDir = "/home/maps/";
  ofn.lpstrDefExt = "mbd";
  // Has no extension, so "mbd" from lpstrDefExt is added to the path and the title alike.
  person.file_path = "/home/maps/new";
  ASSERT_TRUE(GetSaveFileNameA(&ofn));
  EXPECT_STREQ(file, "/home/maps/new.mbd");  // the default extension, as for a script
  EXPECT_STREQ(title, "new.mbd");
  // "/home/maps/" is 11 characters long, so the file name starts at index 11.
  EXPECT_EQ(ofn.nFileOffset, 11);
  person.file_path.clear();
  EXPECT_FALSE(GetOpenFileNameA(&ofn));  // Cancel
  CHOOSECOLORA cc{};
  cc.lStructSize = sizeof cc;
  cc.rgbResult = RGB(9, 9, 9);
  // CC_RGBINIT makes rgbResult the starting colour, which is why the person is shown 9, 9, 9
  // before answering 1, 2, 3.
  cc.Flags = CC_RGBINIT;
  ASSERT_TRUE(ChooseColorA(&cc));
  EXPECT_EQ(cc.rgbResult, RGB(1, 2, 3));
  const std::vector<std::string> want = {"box Editor: Save? default 7", "save /home/maps/", "open /home/maps/",
                                         "color " + std::to_string(RGB(9, 9, 9))};
  EXPECT_EQ(person.asked, want);
}

TEST_F(desk_test, a_script_wins_over_the_desk_and_without_either_prompts_are_cancelled) {
  // The desk from SetUp is still attached, so the empty asked list below proves that the script
  // answered both prompts.
  w32::begin_script();
  w32::answer_message_box(IDYES);
  w32::answer_dialog(script_t(200).cancel());
  EXPECT_EQ(MessageBoxA(nullptr, "Save?", "Editor", MB_YESNO), IDYES);
  EXPECT_EQ(run(), 0);
  // An empty result means that the script reported no failures.
  EXPECT_TRUE(w32::end_script().empty());
  EXPECT_TRUE(person.asked.empty());

  // With neither script nor desk the dialog returns 0 as if cancelled, while the message box gives
  // IDYES, the default button of MB_YESNO.
  w32::set_desk(nullptr);
  log_capture_t log;
  EXPECT_EQ(run(), 0);
  EXPECT_EQ(MessageBoxA(nullptr, "Save?", "Editor", MB_YESNO), IDYES);
  EXPECT_TRUE(log.contains("dialog 200 \"Toy\": no one to answer, cancelled"));
  EXPECT_TRUE(person.asked.empty());
}

}  // namespace
