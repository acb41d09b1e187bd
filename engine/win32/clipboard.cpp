// The clipboard (plain text) and the global memory blocks it trades in.
#include <cstring>
#include <string>

#include "win32/state.h"

using namespace w32i;

namespace {

// Keeps memory blocks in a table keyed by handle and lets one of them at a time be the
// clipboard's. A program allocates and locks a block, fills it, opens the clipboard and hands the
// block over with SetClipboardData; from then on the clipboard frees it. The exported functions
// pass their arguments to record and their result to done, while the w32 helpers reach the same
// state without either and without opening the clipboard.
global_t* global_of(HGLOBAL h) {
  auto& g = st().globals;
  auto it = g.find(reinterpret_cast<uintptr_t>(h));
  return it == g.end() ? nullptr : &it->second;
}

// Frees the block along with the ownership, so pointers that GlobalLock gave out for it die here,
// whatever its lock count.
void drop_clipboard() {
  state_t& s = st();
  if (s.clipboard) s.globals.erase(reinterpret_cast<uintptr_t>(s.clipboard));
  s.clipboard = nullptr;
}

std::string handle_text(const void* p) { return std::to_string(reinterpret_cast<uintptr_t>(p)); }

}  // namespace

namespace w32i {
void clipboard_reset() {
  drop_clipboard();
  st().clipboard_open = false;
}
}  // namespace w32i

extern "C" HGLOBAL GlobalAlloc(UINT flags, size_t size) {
  size_t call = record("GlobalAlloc", std::to_string(flags) + ", " + std::to_string(size));
  state_t& s = st();
  // Handles are numbers stepped by 8, not addresses; the bytes are reached through GlobalLock
  // only.
  uintptr_t h = s.next_global += 8;
  // Blocks are always zeroed; a zero-size block still has an address.
  s.globals[h].bytes.assign(size ? size : 1, '\0');
  return reinterpret_cast<HGLOBAL>(done(call, static_cast<intptr_t>(h)));
}

// The pointer stays good until the block is freed. The lock count does not protect it, as
// GlobalFree does not look at it.
extern "C" void* GlobalLock(HGLOBAL memory) {
  size_t call = record("GlobalLock", handle_text(memory));
  global_t* g = global_of(memory);
  if (!g) return reinterpret_cast<void*>(done(call, 0));
  ++g->locks;
  return reinterpret_cast<void*>(done(call, reinterpret_cast<intptr_t>(g->bytes.data())));
}

// Answers TRUE while locks remain: after two locks the first unlock gives TRUE and the second
// FALSE. A further unlock leaves the count at 0.
extern "C" BOOL GlobalUnlock(HGLOBAL memory) {
  size_t call = record("GlobalUnlock", handle_text(memory));
  global_t* g = global_of(memory);
  if (g && g->locks > 0) --g->locks;
  return static_cast<BOOL>(done(call, g && g->locks > 0));
}

// Null means success; a failure hands the same handle back.
extern "C" HGLOBAL GlobalFree(HGLOBAL memory) {
  size_t call = record("GlobalFree", handle_text(memory));
  global_t* g = global_of(memory);
  if (!g) return reinterpret_cast<HGLOBAL>(done(call, reinterpret_cast<intptr_t>(memory)));
  if (g->on_clipboard) {
    fail("GlobalFree of a block the clipboard owns");
    return reinterpret_cast<HGLOBAL>(done(call, reinterpret_cast<intptr_t>(memory)));
  }
  st().globals.erase(reinterpret_cast<uintptr_t>(memory));
  return reinterpret_cast<HGLOBAL>(done(call, 0));
}

// A block allocated with size 0 reports 1, the byte it really has.
extern "C" size_t GlobalSize(HGLOBAL memory) {
  global_t* g = global_of(memory);
  return static_cast<size_t>(
      done(record("GlobalSize", handle_text(memory)), g ? static_cast<intptr_t>(g->bytes.size()) : 0));
}

extern "C" BOOL OpenClipboard(HWND owner) {
  size_t call = record("OpenClipboard", describe(owner));
  // A second open fails until CloseClipboard, even for the same owner.
  if (st().clipboard_open) return static_cast<BOOL>(done(call, FALSE));
  st().clipboard_open = true;
  return static_cast<BOOL>(done(call, TRUE));
}

extern "C" BOOL CloseClipboard(void) {
  size_t call = record("CloseClipboard", "");
  bool was = st().clipboard_open;
  st().clipboard_open = false;
  return static_cast<BOOL>(done(call, was));
}

extern "C" BOOL EmptyClipboard(void) {
  size_t call = record("EmptyClipboard", "");
  if (!st().clipboard_open) return static_cast<BOOL>(done(call, FALSE));
  drop_clipboard();
  return static_cast<BOOL>(done(call, TRUE));
}

// Takes ownership of the block, and works only with the clipboard open, the CF_TEXT format and a
// known handle. On failure the caller still owns the block.
extern "C" HANDLE SetClipboardData(UINT format, HANDLE data) {
  size_t call = record("SetClipboardData", std::to_string(format) + ", " + handle_text(data));
  HGLOBAL h = static_cast<HGLOBAL>(data);
  global_t* g = global_of(h);
  if (!st().clipboard_open || format != CF_TEXT || !g) return reinterpret_cast<HANDLE>(done(call, 0));
  // Setting the block that is already there must not drop it, or the handle being stored would be
  // erased.
  if (h != st().clipboard) drop_clipboard();
  // Looked up again because the drop may have erased an entry of the same table.
  g = global_of(h);
  g->on_clipboard = true;
  st().clipboard = h;
  return reinterpret_cast<HANDLE>(done(call, reinterpret_cast<intptr_t>(h)));
}

// The block remains the clipboard's: the caller may lock and read it but not free it. An empty
// clipboard gives null.
extern "C" HANDLE GetClipboardData(UINT format) {
  size_t call = record("GetClipboardData", std::to_string(format));
  if (!st().clipboard_open || format != CF_TEXT) return reinterpret_cast<HANDLE>(done(call, 0));
  return reinterpret_cast<HANDLE>(done(call, reinterpret_cast<intptr_t>(st().clipboard)));
}

extern "C" BOOL IsClipboardFormatAvailable(UINT format) {
  return static_cast<BOOL>(
      done(record("IsClipboardFormatAvailable", std::to_string(format)), format == CF_TEXT && st().clipboard));
}

namespace w32 {

std::string clipboard_text() {
  global_t* g = global_of(st().clipboard);
  if (!g) return "";
  // Stops at the first zero byte or at the end of the block, because a program may have filled it
  // without a terminator.
  return std::string(g->bytes.data(), strnlen(g->bytes.data(), g->bytes.size()));
}

// Replaces the contents as a program would, with a block marked as owned by the clipboard. "abc"
// makes a 4-byte block, terminator included.
void set_clipboard_text(const std::string& text) {
  drop_clipboard();
  state_t& s = st();
  uintptr_t h = s.next_global += 8;
  global_t& g = s.globals[h];
  g.bytes.assign(text.begin(), text.end());
  g.bytes.push_back('\0');
  g.on_clipboard = true;
  s.clipboard = reinterpret_cast<HGLOBAL>(h);
}

}  // namespace w32
