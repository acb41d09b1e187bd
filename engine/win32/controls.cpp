// Control messages over the control models, with Win32's notification rules:
// setting an edit control's text says EN_CHANGE; a selection, check or
// trackbar position set by a message says nothing.
#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <string>

#include "win32/state.h"

namespace w32i {

namespace {

// Implements the window and dialog-item calls on top of in-memory window models. An exported
// function records its call, finds the model by handle or by dialog and id, and then either reads
// or sets a field or passes a message to control_message. That function answers text messages
// itself, sends a dialog's other messages to its procedure, and splits the rest by control kind,
// with combo and list boxes sharing list_message. Text changes meet in set_text, the one place
// here that notifies. Results go through done with the value record returned.
bool is_button(const window_t* w) { return w->kind == W32_CHECKBOX || w->kind == W32_RADIOBUTTON; }

// Cuts the text to fit and always terminates it; the count leaves out the terminator. "hello" into
// 4 bytes gives "hel" and 3.
int copy_text(const std::string& text, LPSTR buffer, size_t size) {
  if (!buffer || size == 0) return 0;
  size_t n = std::min(text.size(), size - 1);
  std::memcpy(buffer, text.data(), n);
  buffer[n] = '\0';
  return static_cast<int>(n);
}

// The casts to unsigned char matter: tolower is undefined for the negative values a plain char may
// hold.
bool same_text_nocase(const std::string& a, const char* b) {
  size_t n = std::strlen(b);
  if (a.size() != n) return false;
  for (size_t i = 0; i < n; ++i)
    if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i]))) return false;
  return true;
}

// CB_ and LB_ messages share their meanings (CB_ERR and LB_ERR are both -1).
constexpr LRESULT list_error = -1;

// One body serves both control kinds: combo decides which of the two message numbers is compared.
// It keeps selection at -1 or at an existing row, which control_message relies on when it reads a
// combo box's text.
LRESULT list_message(window_t* w, UINT m, WPARAM wp, LPARAM lp, bool combo) {
  // A caller's -1 arrives as a huge unsigned value; going through the signed type brings it back
  // to -1.
  const int index = static_cast<int>(static_cast<intptr_t>(wp));
  const bool valid = index >= 0 && static_cast<size_t>(index) < w->rows.size();
  auto is = [&](UINT cb, UINT lb) { return m == (combo ? cb : lb); };
  if (is(CB_ADDSTRING, LB_ADDSTRING)) {
    const char* text = reinterpret_cast<const char*>(lp);
    w->rows.push_back({text ? text : "", 0});
    // Rows are appended and never sorted, so the new row's index is the last one. Null text
    // becomes an empty row.
    return static_cast<LRESULT>(w->rows.size() - 1);
  }
  if (is(CB_DELETESTRING, LB_DELETESTRING)) {
    if (!valid) return list_error;
    w->rows.erase(w->rows.begin() + index);
    // The selection follows its row: with row 3 selected, deleting row 1 leaves 2 selected,
    // deleting row 3 leaves none, and deleting row 5 changes nothing.
    if (w->selection == index)
      w->selection = -1;
    else if (w->selection > index)
      --w->selection;
    return static_cast<LRESULT>(w->rows.size());
  }
  if (is(CB_RESETCONTENT, LB_RESETCONTENT)) {
    w->rows.clear();
    w->selection = -1;
    return 0;
  }
  if (is(CB_SETCURSEL, LB_SETCURSEL)) {
    // -1 or an index past the end clears the selection and answers "error".
    if (!valid) {
      w->selection = -1;
      return list_error;
    }
    w->selection = index;
    return index;
  }
  // No selection is stored as -1, which is also the error answer, so it needs no translation.
  if (is(CB_GETCURSEL, LB_GETCURSEL)) return w->selection;
  if (is(CB_GETCOUNT, LB_GETCOUNT)) return static_cast<LRESULT>(w->rows.size());
  // A row whose stored data is -1 looks the same as an error to the caller.
  if (is(CB_GETITEMDATA, LB_GETITEMDATA)) return valid ? w->rows[static_cast<size_t>(index)].data : list_error;
  if (is(CB_SETITEMDATA, LB_SETITEMDATA)) {
    if (!valid) return list_error;
    w->rows[static_cast<size_t>(index)].data = lp;
    return TRUE;
  }
  if (is(CB_GETLBTEXTLEN, LB_GETTEXTLEN))
    return valid ? static_cast<LRESULT>(w->rows[static_cast<size_t>(index)].text.size()) : list_error;
  if (is(CB_GETLBTEXT, LB_GETTEXT)) {
    // Win32 gives no size: the caller sized the buffer from the _TEXTLEN answer.
    if (!valid || !lp) return list_error;
    const std::string& t = w->rows[static_cast<size_t>(index)].text;
    // Copies the terminator too, so the buffer needs one byte more than the length answer.
    std::memcpy(reinterpret_cast<char*>(lp), t.c_str(), t.size() + 1);
    return static_cast<LRESULT>(t.size());
  }
  if (is(CB_FINDSTRINGEXACT, LB_FINDSTRINGEXACT)) {
    const char* text = reinterpret_cast<const char*>(lp);
    if (!text || w->rows.empty()) return list_error;
    // The search starts after the given row and wraps around.
    const size_t n = w->rows.size();
    // With 5 rows and index 2 the order is 3, 4, 0, 1, 2, so the given row is tried last. An index
    // of -1, or one past the end, starts at row 0.
    const size_t start = (index >= 0 && static_cast<size_t>(index) < n) ? static_cast<size_t>(index) + 1 : 0;
    for (size_t k = 0; k < n; ++k) {
      size_t i = (start + k) % n;
      if (same_text_nocase(w->rows[i].text, text)) return static_cast<LRESULT>(i);
    }
    return list_error;
  }
  return 0;
}

}  // namespace

// The text is stored before the notification, so a handler that reads the control sees the new
// value. EN_CHANGE is sent even when the text is the same as before.
void set_text(window_t* w, const char* text) {
  w->text = text ? text : "";
  if (w->kind == W32_EDIT && !w->is_dialog()) notify(w, EN_CHANGE);
}

// The order of the tests matters: text messages are handled before the dialog branch, so a
// dialog's procedure never sees them from here, and no control message is tried on a dialog.
LRESULT control_message(window_t* w, UINT m, WPARAM wp, LPARAM lp) {
  switch (m) {
    case WM_SETTEXT:
      set_text(w, reinterpret_cast<const char*>(lp));
      return TRUE;
    case WM_GETTEXT: {
      std::string text = w->text;
      // A combo box shows its selected row, so its text comes from the list and is empty without a
      // selection.
      if (w->kind == W32_COMBOBOX && !w->is_dialog())
        text = w->selection >= 0 ? w->rows[static_cast<size_t>(w->selection)].text : "";
      return copy_text(text, reinterpret_cast<LPSTR>(lp), wp);
    }
    case WM_GETTEXTLENGTH:
      if (w->kind == W32_COMBOBOX && !w->is_dialog())
        return w->selection >= 0 ? static_cast<LRESULT>(w->rows[static_cast<size_t>(w->selection)].text.size()) : 0;
      return static_cast<LRESULT>(w->text.size());
  }
  if (w->is_dialog()) {
    // Anything else sent to a dialog goes to its procedure.
    return w->proc ? w->proc(w->hwnd(), m, wp, lp) : 0;
  }
  if (m == BM_SETCHECK) {
    // Sets this one button only; clearing the others of a radio group is left to CheckRadioButton.
    // Other control kinds ignore the message.
    if (is_button(w)) w->check = static_cast<int>(wp);
    return 0;
  }
  if (m == BM_GETCHECK) return is_button(w) ? w->check : 0;
  // The range test picks the message family first, so a combo box message sent to another kind of
  // control gets -1 and not 0.
  if (m >= CB_ADDSTRING && m <= CB_FINDSTRINGEXACT)
    return w->kind == W32_COMBOBOX ? list_message(w, m, wp, lp, true) : list_error;
  if (m >= LB_ADDSTRING && m <= LB_FINDSTRINGEXACT)
    return w->kind == W32_LISTBOX ? list_message(w, m, wp, lp, false) : list_error;
  if (w->kind == W32_TRACKBAR) {
    // std::clamp needs its low bound not above its high one, which can fail between
    // TBM_SETRANGEMIN and TBM_SETRANGEMAX. Going from 0..100 to 200..300, the minimum is set first
    // and the position becomes 200 while the maximum is still 100.
    auto clamp = [w](int p) { return std::clamp(p, w->range_min, std::max(w->range_min, w->range_max)); };
    switch (m) {
      case TBM_GETPOS:
        return w->position;
      case TBM_GETRANGEMIN:
        return w->range_min;
      case TBM_GETRANGEMAX:
        return w->range_max;
      case TBM_SETPOS:
        w->position = clamp(static_cast<int>(lp));
        return 0;
      case TBM_SETRANGE:
        // Both ends come packed in one value: 0x00640000 gives a range of 0 to 100.
        w->range_min = LOWORD(static_cast<uintptr_t>(lp));
        w->range_max = HIWORD(static_cast<uintptr_t>(lp));
        w->position = clamp(w->position);
        return 0;
      case TBM_SETRANGEMIN:
        w->range_min = static_cast<int>(lp);
        w->position = clamp(w->position);
        return 0;
      case TBM_SETRANGEMAX:
        w->range_max = static_cast<int>(lp);
        w->position = clamp(w->position);
        return 0;
    }
  }
  return 0;
}

// Writes out only on success. " -12 " read as signed gives 0xFFFFFFF4, the bit pattern of -12;
// read as unsigned it fails at the minus sign.
bool parse_dialog_int(const std::string& text, bool is_signed, UINT* out) {
  // Blanks around, one sign for a signed field, decimal digits, nothing else.
  size_t i = 0, n = text.size();
  while (i < n && std::isspace(static_cast<unsigned char>(text[i]))) ++i;
  while (n > i && std::isspace(static_cast<unsigned char>(text[n - 1]))) --n;
  bool negative = false;
  if (is_signed && i < n && (text[i] == '-' || text[i] == '+')) negative = text[i++] == '-';
  // Catches empty text, blanks alone and a sign without digits.
  if (i >= n) return false;
  unsigned long long v = 0;
  for (; i < n; ++i) {
    if (text[i] < '0' || text[i] > '9') return false;
    v = v * 10 + static_cast<unsigned>(text[i] - '0');
    // Checked after each digit, so v never grows past 32 bits before the next multiplication and
    // the 64-bit sum cannot overflow, however long the text.
    if (v > 0xFFFFFFFFull) return false;
  }
  if (is_signed) {
    // The negative side reaches one further: -2147483648 is accepted, 2147483648 is not.
    if (negative ? v > 0x80000000ull : v > 0x7FFFFFFFull) return false;
    // Negated in 64 bits, since 2147483648 has no int value to negate.
    int s = negative ? static_cast<int>(-static_cast<long long>(v)) : static_cast<int>(v);
    *out = static_cast<UINT>(s);
  } else {
    *out = static_cast<UINT>(v);
  }
  return true;
}

}  // namespace w32i

using namespace w32i;

namespace {

// Formats a message's arguments for the call record. For the messages that carry a string in lp,
// the text is added, because the number alone would be just an address.
std::string message_args(HWND hwnd, UINT m, WPARAM wp, LPARAM lp) {
  char buf[96];
  std::snprintf(buf, sizeof buf, ", %#x, %lu, %ld", m, static_cast<unsigned long>(wp), static_cast<long>(lp));
  std::string s = describe(hwnd) + buf;
  if (m == WM_SETTEXT || m == CB_ADDSTRING || m == LB_ADDSTRING) s += " " + quote(reinterpret_cast<const char*>(lp));
  return s;
}

}  // namespace

extern "C" HWND GetDlgItem(HWND dialog, int id) {
  size_t c = record("GetDlgItem", describe(dialog) + ", " + std::to_string(id));
  window_t* w = control_of(dialog, id);
  HWND h = w ? w->hwnd() : nullptr;
  done(c, reinterpret_cast<intptr_t>(h));
  return h;
}

// Gives 0 for a dialog and for an unknown handle.
extern "C" int GetDlgCtrlID(HWND control) {
  window_t* w = find(control);
  return static_cast<int>(done(record("GetDlgCtrlID", describe(control)), w && !w->is_dialog() ? w->id : 0));
}

// A control's parent is its dialog; a dialog is reported as having none.
extern "C" HWND GetParent(HWND window) {
  window_t* w = find(window);
  HWND h = w && !w->is_dialog() ? w->dialog->hwnd() : nullptr;
  done(record("GetParent", describe(window)), reinterpret_cast<intptr_t>(h));
  return h;
}

extern "C" LRESULT SendMessageA(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  // Recorded before the message is handled, so calls that a dialog procedure makes in response are
  // recorded after this one.
  size_t c = record("SendMessageA", message_args(window, message, wparam, lparam));
  window_t* w = find(window);
  return done(c, w ? control_message(w, message, wparam, lparam) : 0);
}

// The same path as SendMessageA once the id is resolved; a missing control answers 0.
extern "C" LRESULT SendDlgItemMessageA(HWND dialog, int id, UINT message, WPARAM wparam, LPARAM lparam) {
  size_t c = record("SendDlgItemMessageA", std::to_string(id) + " of " + message_args(dialog, message, wparam, lparam));
  window_t* w = control_of(dialog, id);
  return done(c, w ? control_message(w, message, wparam, lparam) : 0);
}

extern "C" BOOL SetWindowTextA(HWND window, LPCSTR text) {
  size_t c = record("SetWindowTextA", describe(window) + ", " + quote(text));
  window_t* w = find(window);
  if (!w) return static_cast<BOOL>(done(c, FALSE));
  // For an edit control EN_CHANGE goes out inside this call, before it returns.
  set_text(w, text);
  return static_cast<BOOL>(done(c, TRUE));
}

extern "C" int GetWindowTextA(HWND window, LPSTR buffer, int size) {
  size_t c = record("GetWindowTextA", describe(window));
  window_t* w = find(window);
  // Emptied first, so a caller that ignores the result finds an empty string when the window does
  // not exist.
  if (buffer && size > 0) buffer[0] = '\0';
  if (!w || size <= 0) return static_cast<int>(done(c, 0));
  return static_cast<int>(
      done(c, control_message(w, WM_GETTEXT, static_cast<WPARAM>(size), reinterpret_cast<LPARAM>(buffer))));
}

// Asks through the message, so a combo box answers with the length of its selected row.
extern "C" int GetWindowTextLengthA(HWND window) {
  size_t c = record("GetWindowTextLengthA", describe(window));
  window_t* w = find(window);
  return static_cast<int>(done(c, w ? control_message(w, WM_GETTEXTLENGTH, 0, 0) : 0));
}

extern "C" BOOL SetDlgItemTextA(HWND dialog, int id, LPCSTR text) {
  size_t c = record("SetDlgItemTextA", describe(dialog) + ", " + std::to_string(id) + ", " + quote(text));
  window_t* w = control_of(dialog, id);
  if (!w) return static_cast<BOOL>(done(c, FALSE));
  set_text(w, text);
  return static_cast<BOOL>(done(c, TRUE));
}

extern "C" UINT GetDlgItemTextA(HWND dialog, int id, LPSTR buffer, int size) {
  size_t c = record("GetDlgItemTextA", describe(dialog) + ", " + std::to_string(id));
  window_t* w = control_of(dialog, id);
  // Done before the control is checked, so a wrong id still leaves a terminated string.
  if (buffer && size > 0) buffer[0] = '\0';
  if (!w || size <= 0) return static_cast<UINT>(done(c, 0));
  return static_cast<UINT>(
      done(c, control_message(w, WM_GETTEXT, static_cast<WPARAM>(size), reinterpret_cast<LPARAM>(buffer))));
}

// The same bits print differently by sign: 0xFFFFFFFF becomes "-1" when signed and "4294967295"
// otherwise. Both fit in 16 bytes, the longest being "-2147483648" with its terminator at 12.
extern "C" BOOL SetDlgItemInt(HWND dialog, int id, UINT value, BOOL is_signed) {
  char text[16];
  if (is_signed)
    std::snprintf(text, sizeof text, "%d", static_cast<int>(value));
  else
    std::snprintf(text, sizeof text, "%u", value);
  size_t c = record("SetDlgItemInt", describe(dialog) + ", " + std::to_string(id) + ", " + text);
  window_t* w = control_of(dialog, id);
  if (!w) return static_cast<BOOL>(done(c, FALSE));
  set_text(w, text);
  return static_cast<BOOL>(done(c, TRUE));
}

// A failed parse and a real zero both return 0; translated is what tells them apart, and it may be
// null.
extern "C" UINT GetDlgItemInt(HWND dialog, int id, BOOL* translated, BOOL is_signed) {
  size_t c =
      record("GetDlgItemInt", describe(dialog) + ", " + std::to_string(id) + (is_signed ? ", signed" : ", unsigned"));
  window_t* w = control_of(dialog, id);
  UINT v = 0;
  bool ok = w && parse_dialog_int(w->text, is_signed != FALSE, &v);
  if (translated) *translated = ok ? TRUE : FALSE;
  return static_cast<UINT>(done(c, ok ? v : 0));
}

// TRUE says that the control exists, not that it is a button; another kind ignores the check.
extern "C" BOOL CheckDlgButton(HWND dialog, int id, UINT check) {
  size_t c = record("CheckDlgButton", describe(dialog) + ", " + std::to_string(id) + ", " + std::to_string(check));
  window_t* w = control_of(dialog, id);
  if (!w) return static_cast<BOOL>(done(c, FALSE));
  control_message(w, BM_SETCHECK, check, 0);
  return static_cast<BOOL>(done(c, TRUE));
}

extern "C" UINT IsDlgButtonChecked(HWND dialog, int id) {
  size_t c = record("IsDlgButtonChecked", describe(dialog) + ", " + std::to_string(id));
  window_t* w = control_of(dialog, id);
  return static_cast<UINT>(done(c, w ? control_message(w, BM_GETCHECK, 0, 0) : 0));
}

extern "C" BOOL CheckRadioButton(HWND dialog, int first_id, int last_id, int check_id) {
  size_t c = record("CheckRadioButton", describe(dialog) + ", " + std::to_string(first_id) + ".." +
                                            std::to_string(last_id) + ", " + std::to_string(check_id));
  window_t* d = find(dialog);
  if (!d || !d->is_dialog()) return static_cast<BOOL>(done(c, FALSE));
  // Both ends of the id range count, and ids outside it are left alone. With 10..12 and 11, button
  // 11 is checked while 10 and 12 are cleared; a check_id outside the range clears the whole
  // group. The fields are set directly, so nothing is notified.
  for (auto& w : d->controls)
    if (w->id >= first_id && w->id <= last_id && is_button(w.get()))
      w->check = w->id == check_id ? BST_CHECKED : BST_UNCHECKED;
  return static_cast<BOOL>(done(c, TRUE));
}

extern "C" BOOL EnableWindow(HWND window, BOOL enable) {
  size_t c = record("EnableWindow", describe(window) + (enable ? ", 1" : ", 0"));
  window_t* w = find(window);
  if (!w) return static_cast<BOOL>(done(c, FALSE));
  bool was_disabled = !w->enabled;
  w->enabled = enable != FALSE;
  // Reports the state before the call: TRUE when the window had been disabled.
  return static_cast<BOOL>(done(c, was_disabled));
}

extern "C" BOOL IsWindowEnabled(HWND window) {
  window_t* w = find(window);
  // Reads the window's own flag; disabling a dialog does not change the answer for its controls.
  return static_cast<BOOL>(done(record("IsWindowEnabled", describe(window)), w && w->enabled));
}

extern "C" BOOL ShowWindow(HWND window, int command) {
  size_t c = record("ShowWindow", describe(window) + ", " + std::to_string(command));
  window_t* w = find(window);
  if (!w) return static_cast<BOOL>(done(c, FALSE));
  bool was_visible = w->visible;
  // Any command but SW_HIDE counts as showing; minimized or maximized states are not kept.
  w->visible = command != SW_HIDE;
  return static_cast<BOOL>(done(c, was_visible));
}

extern "C" BOOL IsWindowVisible(HWND window) {
  window_t* w = find(window);
  return static_cast<BOOL>(done(record("IsWindowVisible", describe(window)), w && w->visible));
}

// The desktop window is compared separately so that its handle counts as a window whether or not
// find knows it.
extern "C" BOOL IsWindow(HWND window) {
  return static_cast<BOOL>(
      done(record("IsWindow", describe(window)), find(window) != nullptr || window == GetDesktopWindow()));
}

extern "C" HWND SetActiveWindow(HWND window) {
  size_t c = record("SetActiveWindow", describe(window));
  window_t* w = find(window);
  HWND previous = st().active;
  // Only a dialog can become active; a control or an unknown handle gets null and the active
  // window stays.
  if (!w || !w->is_dialog()) {
    done(c, 0);
    return nullptr;
  }
  st().active = window;
  done(c, reinterpret_cast<intptr_t>(previous));
  return previous;
}

extern "C" HWND GetActiveWindow(void) {
  HWND h = st().active;
  done(record("GetActiveWindow", ""), reinterpret_cast<intptr_t>(h));
  return h;
}

extern "C" HWND SetFocus(HWND window) {
  size_t c = record("SetFocus", describe(window));
  HWND previous = st().focus;
  // Null is accepted and clears the focus, while an unknown handle is refused and leaves it where
  // it was. A null result can thus also mean that nothing had the focus before.
  if (window && !find(window)) {
    done(c, 0);
    return nullptr;
  }
  st().focus = window;
  done(c, reinterpret_cast<intptr_t>(previous));
  return previous;
}

extern "C" HWND GetFocus(void) {
  HWND h = st().focus;
  done(record("GetFocus", ""), reinterpret_cast<intptr_t>(h));
  return h;
}
