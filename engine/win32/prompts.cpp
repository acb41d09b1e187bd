// Message boxes, file dialogs and the colour chooser: the answer is the next
// one queued (scripted) or the prompt's default (host run, logged).
#include <cstring>
#include <string>
#include <vector>

#include "vx/api.h"
#include "win32/buttons.h"
#include "win32/state.h"

using namespace w32i;

namespace {

// The table is indexed by the Win32 ids, IDOK 1 to IDNO 7, so its order must follow them. Anything
// outside gives "?".
const char* button_name(int b) {
  static const char* const names[] = {"0", "IDOK", "IDCANCEL", "IDABORT", "IDRETRY", "IDIGNORE", "IDYES", "IDNO"};
  return b >= 0 && b <= IDNO ? names[b] : "?";
}

// The next answer when it is of the kind asked for; otherwise the prompt
// was not expected.
bool take(answer_t::kind_t kind, const std::string& prompt, answer_t* out) {
  state_t& s = st();
  // On a mismatch the front answer stays queued, so a later prompt of its kind can still take it.
  if (s.answers.empty() || s.answers.front().kind != kind) {
    fail("unexpected " + prompt);
    return false;
  }
  *out = std::move(s.answers.front());
  s.answers.pop_front();
  return true;
}

// The filter list as one line: "Maps (*.mbd)|*.mbd|...".
std::string filter_text(LPCSTR filter) {
  // The filter is a run of strings, each ended by a NUL, closed by an empty one; without that last
  // NUL the loop would read on. "Maps\0*.mbd\0\0" gives "Maps|*.mbd".
  std::string out;
  if (!filter) return out;
  for (const char* p = filter; *p; p += std::strlen(p) + 1) {
    if (!out.empty()) out += '|';
    out += p;
  }
  return out;
}

// Serves both open and save; fn names the call in the record and tells the desk which one it is.
// The caller's buffers are written only after the full path is known to fit.
BOOL file_dialog(const char* fn, OPENFILENAMEA* ofn) {
  state_t& s = st();
  // Cleared first, so that after a FALSE return zero means the player cancelled and nonzero means
  // an error.
  s.dialog_error = 0;
  std::string args = ofn ? quote(ofn->lpstrTitle) + ", dir " + quote(ofn->lpstrInitialDir) + ", filter " +
                               quote(filter_text(ofn->lpstrFilter).c_str()) + ", ext " + quote(ofn->lpstrDefExt)
                         : "null";
  size_t call = record(fn, args);
  if (!ofn || ofn->lStructSize != sizeof(OPENFILENAMEA)) {
    s.dialog_error = CDERR_STRUCTSIZE;
    return static_cast<BOOL>(done(call, FALSE));
  }
  if (!ofn->lpstrFile || ofn->nMaxFile == 0) {
    s.dialog_error = CDERR_INITIALIZATION;
    return static_cast<BOOL>(done(call, FALSE));
  }
  answer_t a;
  const std::string prompt = std::string(fn) + " " + args;
  if (s.scripted) {
    if (!take(answer_t::FILE, prompt, &a)) return static_cast<BOOL>(done(call, FALSE));
  } else if (s.desk) {
    a.cancel = !s.desk->file(std::strcmp(fn, "GetSaveFileNameA") == 0, *ofn, &a.name);
  } else {
    ::message("[win32] %s: no one to answer, cancelled", prompt.c_str());
    a.cancel = true;
  }
  if (a.cancel) return static_cast<BOOL>(done(call, FALSE));

  std::string full = a.name;
  // Only a bare name is placed in the initial directory; a name containing a slash is used as it
  // stands.
  if (full.find('/') == std::string::npos && ofn->lpstrInitialDir && *ofn->lpstrInitialDir) {
    full = ofn->lpstrInitialDir;
    if (full.back() != '/') full += '/';
    full += a.name;
  }
  size_t title_at = full.rfind('/');
  title_at = title_at == std::string::npos ? 0 : title_at + 1;
  // The dot is searched from the title on, so one in a directory name does not count: "v1.2/town"
  // with extension "mbd" becomes "v1.2/town.mbd".
  if (full.find('.', title_at) == std::string::npos && ofn->lpstrDefExt && *ofn->lpstrDefExt)
    full += std::string(".") + ofn->lpstrDefExt;
  const std::string title = full.substr(title_at);
  // The extra 1 is for the closing NUL: "a.mbd" needs a buffer of 6. Both buffers are checked
  // before either is written.
  if (full.size() + 1 > ofn->nMaxFile || (ofn->lpstrFileTitle && title.size() + 1 > ofn->nMaxFileTitle)) {
    s.dialog_error = FNERR_BUFFERTOOSMALL;
    return static_cast<BOOL>(done(call, FALSE));
  }
  std::memcpy(ofn->lpstrFile, full.c_str(), full.size() + 1);
  if (ofn->lpstrFileTitle) std::memcpy(ofn->lpstrFileTitle, title.c_str(), title.size() + 1);
  ofn->nFileOffset = static_cast<WORD>(title_at);
  size_t dot = full.rfind('.');
  // Index just past the dot, or that of the closing NUL when the title has no dot. For
  // "maps/a.mbd" the file offset is 5 and the extension offset 7.
  ofn->nFileExtension = static_cast<WORD>(dot != std::string::npos && dot >= title_at ? dot + 1 : full.size());
  return static_cast<BOOL>(done(call, TRUE));
}

}  // namespace

namespace w32 {

// The low four bits choose the button set, and an unknown value gets a lone OK. The order matters:
// MessageBoxA picks the default button by its index here.
std::vector<int> message_box_buttons(UINT type) {
  switch (type & 0xF) {
    case MB_OKCANCEL:
      return {IDOK, IDCANCEL};
    case MB_ABORTRETRYIGNORE:
      return {IDABORT, IDRETRY, IDIGNORE};
    case MB_YESNOCANCEL:
      return {IDYES, IDNO, IDCANCEL};
    case MB_YESNO:
      return {IDYES, IDNO};
    case MB_RETRYCANCEL:
      return {IDRETRY, IDCANCEL};
    default:
      return {IDOK};
  }
}

}  // namespace w32

extern "C" int MessageBoxA(HWND owner, LPCSTR text, LPCSTR caption, UINT type) {
  if (!caption) caption = "Error";
  char flags[16];
  std::snprintf(flags, sizeof flags, "%#x", type);
  std::string args = describe(owner) + ", " + quote(text) + ", " + quote(caption) + ", " + flags;
  size_t call = record("MessageBoxA", args);
  const std::vector<int> buttons = w32::message_box_buttons(type);
  if (st().scripted) {
    answer_t a;
    if (!take(answer_t::MESSAGE_BOX, "message box " + quote(caption) + ": " + quote(text), &a))
      return static_cast<int>(done(call, 0));
    bool fits = false;
    // take has already removed the answer from the queue, so one that fits no button is used up as
    // well, and the game gets 0.
    for (int b : buttons) fits = fits || b == a.button;
    if (!fits) {
      fail(std::string("answer ") + button_name(a.button) + " is not a button of message box " + quote(text));
      return static_cast<int>(done(call, 0));
    }
    return static_cast<int>(done(call, a.button));
  }
  // Bits 8 to 11 hold the default button's index: MB_DEFBUTTON2 is 0x100, which gives 1, so with
  // MB_YESNO the answer is IDNO. An index beyond the buttons falls back to the first.
  size_t def = (type >> 8) & 0xF;
  int answer = def < buttons.size() ? buttons[def] : buttons[0];
  if (w32::desk_t* desk = st().desk)
    return static_cast<int>(done(call, desk->message_box(text, caption, type, answer)));
  // The icon only decides the log level of the line.
  const UINT icon = type & 0xF0;
  const char* fmt = "[win32] %s: %s -> %s (no one to answer)";
  if (icon == MB_ICONERROR)
    ::error(fmt, caption, text ? text : "", button_name(answer));
  else if (icon == MB_ICONWARNING)
    ::warning(fmt, caption, text ? text : "", button_name(answer));
  else
    ::message(fmt, caption, text ? text : "", button_name(answer));
  return static_cast<int>(done(call, answer));
}

extern "C" BOOL GetOpenFileNameA(OPENFILENAMEA* ofn) { return file_dialog("GetOpenFileNameA", ofn); }

extern "C" BOOL GetSaveFileNameA(OPENFILENAMEA* ofn) { return file_dialog("GetSaveFileNameA", ofn); }

// Reports on the latest file dialog or colour chooser, as each of them resets the value on entry.
extern "C" DWORD CommDlgExtendedError(void) { return st().dialog_error; }

extern "C" BOOL ChooseColorA(CHOOSECOLORA* cc) {
  state_t& s = st();
  s.dialog_error = 0;
  char args[64];
  std::snprintf(args, sizeof args, "%#08x, flags %#x", cc ? cc->rgbResult : 0u, cc ? cc->Flags : 0u);
  size_t call = record("ChooseColorA", args);
  if (!cc || cc->lStructSize != sizeof(CHOOSECOLORA)) {
    s.dialog_error = CDERR_STRUCTSIZE;
    return static_cast<BOOL>(done(call, FALSE));
  }
  answer_t a;
  if (s.scripted) {
    if (!take(answer_t::COLOR, std::string("colour chooser ") + args, &a)) return static_cast<BOOL>(done(call, FALSE));
  } else if (s.desk) {
    // The desk starts from the caller's colour only when CC_RGBINIT is set, otherwise from black.
    a.color = (cc->Flags & CC_RGBINIT) ? cc->rgbResult : 0;
    a.cancel = !s.desk->color(&a.color, cc->lpCustColors);
  } else {
    ::message("[win32] colour chooser: no one to answer, cancelled");
    a.cancel = true;
  }
  if (a.cancel) return static_cast<BOOL>(done(call, FALSE));
  // Written only when a colour was chosen, so a cancel leaves the caller's value as it was.
  cc->rgbResult = a.color;
  return static_cast<BOOL>(done(call, TRUE));
}
