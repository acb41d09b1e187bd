// Message boxes, file dialogs, the colour chooser and the other calls: the
// answers come from the queue, the host run takes defaults, all is recorded.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <vector>

#include "support/log_capture.h"
#include "vx/win32_script.h"

namespace {

// Exercises the Win32 dialog, cursor, shell and clipboard calls against answers queued beforehand,
// then checks the results, the recorded calls and the list of failures. A test opens a script with
// begin_script, queues its answers, makes the calls and ends with end_script, which hands back the
// failures as strings. A script ended before the call gives the host run instead, where a message
// box answers itself and writes a log line. The call record outlives end_script, so calls_of can
// still be read after it.
TEST(win32_prompts, message_boxes) {
  struct case_t {
    const char* name;
    bool scripted;
    int answer;  // 0: nothing queued
    UINT type;
    int result;
    const char* failure;  // or the host's log line
  } cases[] = {
      {"yes", true, IDYES, MB_YESNO | MB_ICONQUESTION, IDYES, nullptr},
      {"no", true, IDNO, MB_YESNO | MB_ICONQUESTION, IDNO, nullptr},
      {"not a button", true, IDYES, MB_OK, 0, "answer IDYES is not a button of message box \"Save?\""},
      {"unexpected", true, 0, MB_OK, 0, "unexpected message box \"Editor\": \"Save?\""},
      {"host default", false, 0, MB_YESNO, IDYES, "[win32] Editor: Save? -> IDYES (no one to answer)"},
      {"host second default", false, 0, MB_YESNO | MB_DEFBUTTON2, IDNO, "[win32] Editor: Save? -> IDNO"},
  };
  for (const case_t& c : cases) {
    SCOPED_TRACE(c.name);
    log_capture_t log;
    w32::begin_script();
    // Button identifiers start at 1 (IDOK), which leaves 0 free to mean that nothing is queued.
    if (c.answer) w32::answer_message_box(c.answer);
    // Ending the script early puts the call below in the host run: MB_YESNO gives the first
    // button, IDYES, and MB_DEFBUTTON2 the second, IDNO. The second end_script then has to return
    // an empty list.
    if (!c.scripted) w32::end_script();
    EXPECT_EQ(MessageBoxA(nullptr, "Save?", "Editor", c.type), c.result);
    std::vector<std::string> f = w32::end_script();
    if (c.scripted && c.failure) {
      ASSERT_EQ(f.size(), 1u);
      EXPECT_EQ(f[0], c.failure);
    } else {
      EXPECT_TRUE(f.empty());
      if (c.failure) {
        EXPECT_TRUE(log.contains(c.failure));
      }
    }
    // One record, although earlier rows made the same call: the record starts afresh with each
    // script.
    ASSERT_EQ(w32::calls_of("MessageBoxA").size(), 1u);
    EXPECT_EQ(w32::calls_of("MessageBoxA")[0].result, c.result);
  }
}

TEST(win32_prompts, file_dialogs) {
  struct case_t {
    const char* name;
    const char* answer;  // null: cancel
    DWORD size;
    DWORD max_file;
    BOOL result;
    const char* file;
    const char* title;
    DWORD error;
  } cases[] = {
      {"default extension", "road", sizeof(OPENFILENAMEA), 256, TRUE, "/dev/maps/road.mbd", "road.mbd", 0},
      {"own extension", "road.bug", sizeof(OPENFILENAMEA), 256, TRUE, "/dev/maps/road.bug", "road.bug", 0},
      {"full path", "/other/x.mbd", sizeof(OPENFILENAMEA), 256, TRUE, "/other/x.mbd", "x.mbd", 0},
      {"cancel", nullptr, sizeof(OPENFILENAMEA), 256, FALSE, "", "", 0},
      {"small buffer", "road", sizeof(OPENFILENAMEA), 10, FALSE, "", "", FNERR_BUFFERTOOSMALL},
      {"32-bit size", "road", 76, 256, FALSE, "", "", CDERR_STRUCTSIZE},
  };
  for (const case_t& c : cases) {
    SCOPED_TRACE(c.name);
    w32::begin_script();
    if (c.answer)
      w32::answer_file(c.answer);
    else
      w32::cancel_file();
    char file[256] = "", title[256] = "";
    OPENFILENAMEA ofn{};
    ofn.lStructSize = c.size;
    // Pairs of label and pattern, each string ended by a NUL and the whole list by an empty
    // string. The literal's own terminator supplies that last NUL. The recorded arguments show the
    // NULs as bars.
    ofn.lpstrFilter = "Map Binary Data Files (*.mbd)\0*.mbd\0All Files (*.*)\0*.*\0";
    ofn.lpstrFile = file;
    // The size told to the call, not the real one of 256. With 10, "/dev/maps/road.mbd" (18
    // characters and a NUL) does not fit, and both outputs must stay empty.
    ofn.nMaxFile = c.max_file;
    ofn.lpstrFileTitle = title;
    ofn.nMaxFileTitle = sizeof title;
    ofn.lpstrInitialDir = "/dev/maps/";
    ofn.Flags = OFN_HIDEREADONLY | OFN_NOCHANGEDIR;
    ofn.lpstrDefExt = "mbd";
    EXPECT_EQ(GetOpenFileNameA(&ofn), c.result);
    EXPECT_STREQ(file, c.file);
    EXPECT_STREQ(title, c.title);
    EXPECT_EQ(CommDlgExtendedError(), c.error);
    if (c.result) {
      // The offset counts from the start of the path: 10 for /dev/maps/road.mbd, 7 for
      // /other/x.mbd.
      EXPECT_STREQ(file + ofn.nFileOffset, c.title);
    }
    std::vector<std::string> f = w32::end_script();
    // the struct-size refusal never reaches the player, so its answer stays
    EXPECT_EQ(f.size(), c.error == CDERR_STRUCTSIZE ? 1u : 0u);
  }
  // What is left here is the record of the last row, so a call refused for its structure size is
  // recorded with its filter too.
  EXPECT_NE(w32::calls_of("GetOpenFileNameA")[0].args.find("Map Binary Data Files (*.mbd)|*.mbd|All Files"),
            std::string::npos);
}

TEST(win32_prompts, colour_chooser_and_mismatched_answers) {
  w32::begin_script();
  w32::answer_color(RGB(1, 2, 3));
  w32::cancel_color();
  // Queued behind the two colour answers and never taken. It is there to make the save dialog
  // below meet an answer of the wrong kind, and to be reported as left over by end_script.
  w32::answer_message_box(IDOK);
  CHOOSECOLORA cc{};
  cc.lStructSize = sizeof cc;
  cc.rgbResult = RGB(9, 9, 9);
  cc.Flags = CC_RGBINIT | CC_FULLOPEN;
  EXPECT_TRUE(ChooseColorA(&cc));
  EXPECT_EQ(cc.rgbResult, RGB(1, 2, 3));
  // The cancel leaves rgbResult at the colour chosen by the call before.
  EXPECT_FALSE(ChooseColorA(&cc));
  EXPECT_EQ(cc.rgbResult, RGB(1, 2, 3));
  // A file dialog where a message box was expected is a failure and takes nothing.
  char file[64] = "";
  OPENFILENAMEA ofn{};
  ofn.lStructSize = sizeof ofn;
  ofn.lpstrFile = file;
  ofn.nMaxFile = sizeof file;
  EXPECT_FALSE(GetSaveFileNameA(&ofn));
  std::vector<std::string> f = w32::end_script();
  ASSERT_EQ(f.size(), 2u);
  // A search from the right limited to position 0 can match at the start alone, so this tests the
  // prefix.
  EXPECT_EQ(f[0].rfind("unexpected GetSaveFileNameA", 0), 0u) << f[0];
  EXPECT_EQ(f[1], "the answer for a message box was never asked for");
}

TEST(win32_shell, special_folders_cursor_shell_and_clipboard) {
  w32::begin_script();
  char tmpl[] = "/tmp/w32_home_XXXXXX";
  ASSERT_NE(mkdtemp(tmpl), nullptr);
  std::string home = tmpl;
  const char* old_home = getenv("HOME");
  // Copied, because the setenv below may invalidate the pointer getenv returned.
  std::string saved_home = old_home ? old_home : "";
  setenv("HOME", home.c_str(), 1);
  unsetenv("XDG_DOCUMENTS_DIR");
  char path[MAX_PATH];
  EXPECT_FALSE(SHGetSpecialFolderPathA(nullptr, path, CSIDL_PERSONAL, FALSE));  // not there, not asked to create
  EXPECT_TRUE(SHGetSpecialFolderPathA(nullptr, path, CSIDL_PERSONAL, TRUE));
  EXPECT_EQ(std::string(path), home + "/Documents");
  struct stat sb;
  EXPECT_EQ(stat(path, &sb), 0);
  w32::set_special_folder(CSIDL_PERSONAL, home);
  EXPECT_TRUE(SHGetSpecialFolderPathA(nullptr, path, CSIDL_PERSONAL, FALSE));
  EXPECT_EQ(std::string(path), home);
  // rmdir takes empty directories only, so the inner one goes first.
  rmdir((home + "/Documents").c_str());
  rmdir(home.c_str());
  setenv("HOME", saved_home.c_str(), 1);

  // The cursor shows while its count is not negative.
  SetCursor(LoadCursorA(nullptr, IDC_ARROW));
  // ShowCursor returns the new count: 0 goes to -1 and back to 0, which leaves the count as it was
  // found.
  EXPECT_EQ(ShowCursor(FALSE), -1);
  EXPECT_EQ(ShowCursor(TRUE), 0);
  EXPECT_NE(LoadCursorA(nullptr, IDC_ARROW), nullptr);
  EXPECT_EQ(LoadCursorA(nullptr, MAKEINTRESOURCEA(1)), nullptr);

  // ShellExecute reports success by a value above 32, not by a real handle, hence the cast.
  EXPECT_GT(reinterpret_cast<intptr_t>(
                ShellExecuteA(nullptr, "open", "http://example.invalid/", nullptr, nullptr, SW_MAXIMIZE)),
            32);
  EXPECT_EQ(w32::calls_of("ShellExecuteA")[0].args, "0, \"open\", \"http://example.invalid/\", null, null, 3");

  // Copy and paste through global memory.
  ASSERT_TRUE(OpenClipboard(nullptr));
  EXPECT_FALSE(OpenClipboard(nullptr));
  EXPECT_TRUE(EmptyClipboard());
  HGLOBAL g = GlobalAlloc(GMEM_MOVEABLE, 6);
  std::memcpy(GlobalLock(g), "hello", 6);
  GlobalUnlock(g);
  EXPECT_EQ(SetClipboardData(CF_TEXT, g), g);
  // GlobalFree returns null on success and the handle on failure, so getting g back means it was
  // refused.
  EXPECT_EQ(GlobalFree(g), g);  // the clipboard owns it now
  EXPECT_TRUE(CloseClipboard());
  EXPECT_TRUE(IsClipboardFormatAvailable(CF_TEXT));
  EXPECT_EQ(GetClipboardData(CF_TEXT), nullptr);  // closed
  ASSERT_TRUE(OpenClipboard(nullptr));
  EXPECT_STREQ(static_cast<const char*>(GlobalLock(GetClipboardData(CF_TEXT))), "hello");
  CloseClipboard();
  EXPECT_EQ(w32::clipboard_text(), "hello");
  std::vector<std::string> f = w32::end_script();
  // The refused free is the one failure. The second OpenClipboard and the read from a closed
  // clipboard just return their error values and add nothing.
  ASSERT_EQ(f.size(), 1u);
  EXPECT_EQ(f[0], "GlobalFree of a block the clipboard owns");
}

}  // namespace
