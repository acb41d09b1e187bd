// The stand-in's one state, its call record and its failures.
#include "win32/state.h"

#include <cstdio>

#include "vx/api.h"

namespace w32i {

// Owns the one state object, built on first use, and the helpers that look up windows and log
// calls in it. record returns a running call number and done later uses that number to store the
// result, so calls may nest between the two.
state_t& st() {
  static state_t s;
  return s;
}

window_t* find(HWND hwnd) {
  auto& w = st().windows;
  auto it = w.find(reinterpret_cast<uintptr_t>(hwnd));
  return it == w.end() ? nullptr : it->second;
}

// Gives null when the handle is unknown or belongs to a control; if ids repeat, the first control
// wins.
window_t* control_of(HWND dialog, int id) {
  window_t* d = find(dialog);
  if (!d || !d->is_dialog()) return nullptr;
  for (auto& c : d->controls)
    if (c->id == id) return c.get();
  return nullptr;
}

uintptr_t new_handle() {
  // Handles are never reused: a stale one stays unknown.
  return st().next_handle += 4;
}

// A long host run must not grow the record without end.
constexpr size_t max_calls = size_t(1) << 16;

size_t record(const char* fn, std::string args) {
  state_t& s = st();
  // With 65536 entries and none dropped, the oldest 32768 go, and the new call sits at index 32768
  // but still gets number 65536.
  if (s.calls.size() >= max_calls) {
    s.calls.erase(s.calls.begin(), s.calls.begin() + max_calls / 2);
    s.calls_dropped += max_calls / 2;
  }
  s.calls.push_back({fn, std::move(args), 0});
  return s.calls_dropped + s.calls.size() - 1;
}

intptr_t done(size_t call, intptr_t result) {
  state_t& s = st();
  // The call may have been dropped since it started; its result is then returned but not stored.
  // The first test also keeps the unsigned subtraction from wrapping.
  if (call >= s.calls_dropped && call - s.calls_dropped < s.calls.size())
    s.calls[call - s.calls_dropped].result = result;
  return result;
}

void fail(const std::string& what) {
  st().failures.push_back(what);
  ::warning("[win32] %s", what.c_str());
}

std::string quote(const char* text) {
  if (!text) return "null";
  return "\"" + std::string(text) + "\"";
}

std::string describe(HWND hwnd) {
  if (!hwnd) return "0";
  if (hwnd == GetDesktopWindow()) return "desktop";
  window_t* w = find(hwnd);
  char buf[64];
  if (!w)
    std::snprintf(buf, sizeof buf, "%#lx", static_cast<unsigned long>(reinterpret_cast<uintptr_t>(hwnd)));
  else if (w->is_dialog())
    std::snprintf(buf, sizeof buf, "dialog %d", w->resource);
  else
    std::snprintf(buf, sizeof buf, "dialog %d/%d", w->dialog->resource, w->id);
  return buf;
}

// The dialog procedure runs before this returns, so it may already have changed the state the
// caller works on.
void notify(window_t* control, WORD code) {
  window_t* d = control->dialog;
  if (!d || !d->proc) return;
  d->proc(d->hwnd(), WM_COMMAND, MAKEWPARAM(static_cast<unsigned>(control->id), code),
          static_cast<LPARAM>(control->handle));
}

}  // namespace w32i
